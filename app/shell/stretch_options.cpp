/*
 * Keeps the pixel and percent options of a picture's two sides in step. A pixel change sets its
 * percentage, a percentage change sets its pixels and, with proportions kept, the other side's
 * percentage. Since those writes run further handlers, all four share the bits in StretchBusy, and
 * a handler skips an option whose bit is already set, which ends the chain.
 */
#include "shell/stretch_options.h"

#include "document/udbuffer.h"
#include "picture_transform.h"
#include "shell/main_form.h"
#include "tool_manager/option_bar.h"
#include "windows/image_forms.h"

SIZE StretchPictureSize() {
    if (!StretchPictureTool.backup.Empty())
        return {StretchPictureTool.backup.Width(), StretchPictureTool.backup.Height()};
    if (!ActiveImage || ActiveImage->Empty()) return {0, 0};
    return {ActiveImage->Width(), ActiveImage->Height()};
}

namespace {
// Setting an option runs its handler, which may set the other options: each
// handler marks its own bit, and the outermost one clears them all at the end.
class StretchGuard {
public:
    // The test for an idle start must read busy before the bit is added. A nested guard leaves its
    // bit set, so later steps of the same change still see that option as done.
    StretchGuard(int& busy, int bit) : busy_(busy), outermost_(busy == 0) { busy_ |= bit; }
    ~StretchGuard() {
        if (outermost_) busy_ = 0;
    }
    StretchGuard(const StretchGuard&) = delete;
    StretchGuard& operator=(const StretchGuard&) = delete;

private:
    int& busy_;
    bool outermost_;
};

// A picture side of 0 has no percentage; the pixels stay as typed.
double PercentOf(double pixels, int side) { return side > 0 ? pixels * 100 / side : 100; }
}  // namespace

// With a 200 x 100 picture and proportions kept, typing 50 sets the width to 25 percent, which
// sets the height to 25 percent and so 25 pixels; the set bits stop every write back.
void TMainForm::StretchXChange(TObject*) {
    using namespace stretchoption;
    StretchGuard guard(StretchBusy, stretchbusy::WidthPixels);
    if (!(StretchBusy & stretchbusy::WidthPercent))
        SetOptionValue(WidthPercent, PercentOf(GetOptionValue(WidthPixels), StretchPictureSize().cx));
}

void TMainForm::StretchPercXChange(TObject*) {
    using namespace stretchoption;
    StretchGuard guard(StretchBusy, stretchbusy::WidthPercent);
    if (!(StretchBusy & stretchbusy::WidthPixels))
        SetOptionValue(WidthPixels, GetOptionValue(WidthPercent) * StretchPictureSize().cx * 0.01);
    // Equal percentages keep the proportions because both refer to sides of the same picture.
    if (GetOptionValue(KeepProportions) != 0 && !(StretchBusy & stretchbusy::HeightPercent))
        SetOptionValue(HeightPercent, GetOptionValue(WidthPercent));
}

void TMainForm::StretchYChange(TObject*) {
    using namespace stretchoption;
    StretchGuard guard(StretchBusy, stretchbusy::HeightPixels);
    if (!(StretchBusy & stretchbusy::HeightPercent))
        SetOptionValue(HeightPercent, PercentOf(GetOptionValue(HeightPixels), StretchPictureSize().cy));
}

void TMainForm::StretchPercYChange(TObject*) {
    using namespace stretchoption;
    StretchGuard guard(StretchBusy, stretchbusy::HeightPercent);
    if (!(StretchBusy & stretchbusy::HeightPixels))
        SetOptionValue(HeightPixels, GetOptionValue(HeightPercent) * StretchPictureSize().cy * 0.01);
    if (GetOptionValue(KeepProportions) != 0 && !(StretchBusy & stretchbusy::WidthPercent))
        SetOptionValue(WidthPercent, GetOptionValue(HeightPercent));
}
