#include "picture_transform.h"

#include <cmath>

#include "document/undo.h"
#include "lang/lang.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "shell/stretch_options.h"
#include "tool_manager/option_bar.h"
#include "tool_manager/tool_host.h"
#include "view/view_control.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr int kHourglass = -11;
constexpr double kRadiansPerDegree = 0.017453292519943295;

namespace rotateoption {
constexpr int KeepSize = 0, Angle = 1, Preview = 2, Ok = 3;
}
namespace stretchbar {
constexpr int Preview = 5, Ok = 6;
}

void ReportNoMemory() { LangMessageBox("NoMem", "Err", MB_ICONEXCLAMATION); }

// The active view shows the hourglass while a transform runs.
class Hourglass {
public:
    explicit Hourglass(int normal) : normal_(normal) { CurrentToolHost().SetActiveViewCursor(kHourglass); }
    ~Hourglass() { CurrentToolHost().SetActiveViewCursor(normal_); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

private:
    int normal_;
};

// The backup's coordinates moved so that its middle pixel is (0, 0), for as
// long as the rotation reads it.
class CentredCoordinates {
public:
    explicit CentredCoordinates(Buffer& b) : buffer_(b), saved_(b.bounds) {
        const int w = b.Width(), h = b.Height();
        b.bounds = Rect{-(w >> 1), -(h >> 1), w - 1 - (w >> 1), h - 1 - (h >> 1)};
    }
    ~CentredCoordinates() { buffer_.bounds = saved_; }
    CentredCoordinates(const CentredCoordinates&) = delete;
    CentredCoordinates& operator=(const CentredCoordinates&) = delete;

private:
    Buffer& buffer_;
    Rect saved_;
};

// The selection was dropped: the backup's marks do not come along. Averaged
// pixels carry no tag byte, and a source without marks passes none on.
void DropSelectionMarks(const Buffer& source, int mode, Buffer& target) {
    if (mode == 0 && source.CheckMask(PixelTag::Selected)) target.Bool(1, ~PixelTag::Selected);
}

bool PushWhole(UDBuffer& backup, const char* key) {
    return ActiveImage && PushUndo(backup, key, ActiveImage, -1, -1, -1, -1);
}

int ModeSetting() { return AntiAlias ? 1 : 0; }

P_filter* CurrentFilter() { return dynamic_cast<P_filter*>(CurrentTool); }

void BindButtons(int preview, int ok) {
    SetOptionHandler(preview, [](TObject* sender) {
        if (MainForm) MainForm->FilterPreviewBtnClick(sender);
    });
    SetOptionHandler(ok, [](TObject* sender) {
        if (MainForm) MainForm->FilterOkBtnClick(sender);
    });
}

}  // namespace

Pair<int64_t> RotatedSize(int width, int height, double radians) {
    const double c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
    const double w = c * width + s * height, h = s * width + c * height;
    // Past the largest side the size is refused anyway; NaN reads as nothing.
    auto side = [](double v) { return v >= 0 && v < 1e12 ? int64_t(v) : v >= 1e12 ? int64_t(1e12) : 0; };
    return {side(w), side(h)};
}

bool AllocPicture(Buffer& picture, Pair<int64_t> size) {
    const bool fits = size.x >= 1 && size.y >= 1 && size.x <= kMaxPictureSide && size.y <= kMaxPictureSide &&
                      size.x * size.y <= kMaxPicturePixels;
    return fits && picture.Alloc({int(size.x), int(size.y)});
}

void TurnPicture(Buffer& source, double radians, uint32_t background, int mode, Buffer& turned,
                 const holes::Key& holes) {
    turned.Box(turned.bounds, background);
    const double c = std::cos(radians), s = std::sin(radians);
    const Matrix2D m{{{c, -s}, {s, c}}};
    {
        CentredCoordinates centred(source);
        turned.XFormLin(source, m, {turned.Width() >> 1, turned.Height() >> 1}, kAll, mode, holes);
    }
    DropSelectionMarks(source, mode, turned);
}

void StretchPicture(Buffer& source, int32_t width, int32_t height, int mode, Buffer& stretched,
                    const holes::Key& holes) {
    // Scaling keyed by the transparent colour onto a picture filled with it
    // gives the key wherever the source has it, and averaging reads the key
    // as black either way: the plain scaling computes the same pixels faster.
    stretched.Scale(source, {width, height}, {0, 0}, kAll, mode, holes);
    DropSelectionMarks(source, mode, stretched);
}

int32_t StretchSide(double option) {
    if (std::isnan(option)) return 0;
    if (option >= kMaxPictureSide) return kMaxPictureSide;
    if (option <= -kMaxPictureSide) return -kMaxPictureSide;
    return int32_t(option);
}

// --- P_filter

P_filter::P_filter() {
    kind = toolkind::Transient;
    help = 1300;
    deselect = false;
    steps = 2;
    outside = 0;
    grid = true;
    cursor = -59;
}

bool P_filter::TakeBackup(UDBuffer& backup) {
    UDBuffer* document = ActiveImage;
    if (document == nullptr || document->Empty()) return false;
    // The preview replaces the picture: a stroke's state still open must
    // close while the picture is the one it was pushed for.
    SealStrokeUndo(*document);
    if (!backup.Alloc({document->Width(), document->Height()})) {
        ReportNoMemory();
        return false;
    }
    backup.Copy(*document, {0, 0}, kAll);
    CopyAttributes(backup, *document);
    owner = document;
    return true;
}

void P_filter::RestoreBackup(UDBuffer& backup) {
    // A window switch suspends the tool first, so the owner is still active
    // here unless its window is gone; then there is nothing to put back.
    if (owner != nullptr && owner == ActiveImage && !backup.Empty()) {
        static_cast<Buffer&>(*owner) = std::move(static_cast<Buffer&>(backup));
        // Activation dropped the selection; its marks stay dropped.
        owner->Bool(1, ~PixelTag::Selected);
        ShowResult(*owner);
    }
    backup.Free();
    owner = nullptr;
}

void P_filter::ShowResult(Buffer& result) {
    UDBuffer* document = ActiveImage;
    if (document == nullptr) return;
    if (&result != document) static_cast<Buffer&>(*document) = std::move(result);
    ::SetClipView();
    if (ActiveImageForm && ActiveImageForm->ShowBuf) ActiveImageForm->ShowBuf->SetBuffer(document);
    ApplyZoom();
    CurrentDocumentHost().InvalidateActiveView();
}

// --- P_rotate_picture

P_rotate_picture::P_rotate_picture() {
    key = "Rotate";
    barKey = "ROTATEBAR";
    undo = true;
}

void P_rotate_picture::Activate() {
    if (!TakeBackup(backup)) {
        done = true;
        SelectPreviousTool(true);
        return;
    }
    unapplied = true;
    done = false;
    SetToolPrompt(this, "");
    SetOptionValue(rotateoption::KeepSize, keepSizeOption ? 1 : 0);
    SetOptionValue(rotateoption::Angle, angleOption);
    BindButtons(rotateoption::Preview, rotateoption::Ok);
    // The backup keeps the selection marks, so undo brings the selection back.
    Deselect(*ActiveImage, true);
}

void P_rotate_picture::Deactivate(P_icon*) {
    if (!done) RestoreBackup(backup);
    backup.Free();
    owner = nullptr;
    keepSizeOption = GetOptionValue(rotateoption::KeepSize) != 0;
    angleOption = GetOptionValue(rotateoption::Angle, -1e9, 1e9, angleOption);
}

bool P_rotate_picture::IsUnchanged() {
    return !unapplied && float(GetOptionValue(rotateoption::Angle)) == lastAngle &&
           (GetOptionValue(rotateoption::KeepSize) != 0) == lastKeepSize;
}

void P_rotate_picture::RememberOptions() {
    unapplied = false;
    lastAngle = float(GetOptionValue(rotateoption::Angle));
    lastKeepSize = GetOptionValue(rotateoption::KeepSize) != 0;
}

bool P_rotate_picture::Apply(bool withUndo) {
    if (ActiveImage == nullptr || backup.Empty()) return false;
    if (IsUnchanged()) return !withUndo || PushWhole(backup, "Rotate");

    const double a = GetOptionValue(rotateoption::Angle, -1e9, 1e9, 0) * kRadiansPerDegree;
    const int w = backup.Width(), h = backup.Height();
    const Pair<int64_t> size =
        GetOptionValue(rotateoption::KeepSize) != 0 ? Pair<int64_t>{w, h} : RotatedSize(w, h, a);
    // The new picture is had before the push, so that a refusal changes nothing.
    Buffer turned;
    if (!AllocPicture(turned, size)) {
        ReportNoMemory();
        done = false;
        SelectPreviousTool(true);
        return false;
    }
    if (withUndo && !PushWhole(backup, "Rotate")) return false;

    {
        Hourglass busy(cursor);
        TurnPicture(backup, a, BackgroundColourPixel() & PixelTag::ColorMask, ModeSetting(), turned,
                    holes::Key(ActiveImage->keyColour));
    }
    ShowResult(turned);
    RememberOptions();
    return true;
}

// --- P_stretch_picture

P_stretch_picture::P_stretch_picture() {
    key = "Stretch";
    barKey = "STRETCHBAR";
    undo = false;
}

void P_stretch_picture::Activate() {
    using namespace stretchoption;
    if (ActiveImage) Deselect(*ActiveImage, true);
    if (!TakeBackup(backup)) {
        done = true;
        SelectPreviousTool(true);
        return;
    }
    unapplied = true;
    done = false;
    auto bind = [](int option, void (TMainForm::*handler)(TObject*)) {
        SetOptionHandler(option, [handler](TObject* sender) {
            if (MainForm) (MainForm->*handler)(sender);
        });
    };
    // The check box first: with the bar's own start value the percentages
    // would be made equal while they are set, and the remembered pair lost.
    SetOptionHandler(KeepProportions, nullptr);
    SetOptionValue(KeepProportions, keepProportions ? 1 : 0);
    bind(WidthPixels, &TMainForm::StretchXChange);
    bind(HeightPixels, &TMainForm::StretchYChange);
    bind(WidthPercent, &TMainForm::StretchPercXChange);
    SetOptionValue(WidthPercent, percentX);
    bind(HeightPercent, &TMainForm::StretchPercYChange);
    SetOptionValue(HeightPercent, percentY);
    bind(KeepProportions, &TMainForm::StretchPercXChange);
    BindButtons(stretchbar::Preview, stretchbar::Ok);
    // The pixel sizes follow from the percentages of the backup's size.
    if (MainForm) {
        MainForm->StretchPercXChange(nullptr);
        MainForm->StretchPercYChange(nullptr);
    }
    SetToolPrompt(this, "");
}

void P_stretch_picture::Deactivate(P_icon*) {
    using namespace stretchoption;
    if (!done) RestoreBackup(backup);
    backup.Free();
    owner = nullptr;
    percentX = float(GetOptionValue(WidthPercent, -1e6, 1e6, percentX));
    percentY = float(GetOptionValue(HeightPercent, -1e6, 1e6, percentY));
    keepProportions = GetOptionValue(KeepProportions) != 0;
}

bool P_stretch_picture::IsUnchanged() {
    using namespace stretchoption;
    return !unapplied && StretchSide(GetOptionValue(WidthPixels)) == lastWidth &&
           StretchSide(GetOptionValue(HeightPixels)) == lastHeight && ModeSetting() == lastMode;
}

void P_stretch_picture::RememberOptions() {
    using namespace stretchoption;
    unapplied = false;
    lastWidth = StretchSide(GetOptionValue(WidthPixels));
    lastHeight = StretchSide(GetOptionValue(HeightPixels));
    lastMode = ModeSetting();
}

bool P_stretch_picture::Apply(bool withUndo) {
    using namespace stretchoption;
    if (ActiveImage == nullptr || backup.Empty()) return false;
    if (IsUnchanged()) return !withUndo || PushWhole(backup, "Stretch");

    const int32_t w = StretchSide(GetOptionValue(WidthPixels));
    const int32_t h = StretchSide(GetOptionValue(HeightPixels));
    Buffer stretched;
    if (!AllocPicture(stretched, {std::abs(int64_t(w)), std::abs(int64_t(h))})) {
        // What shows may be an earlier preview: the picture as it was comes
        // back, and the next Preview computes afresh.
        Buffer restored;
        if (restored.Alloc({backup.Width(), backup.Height()})) {
            restored.Copy(backup, {0, 0}, kAll);
            restored.Bool(1, ~PixelTag::Selected);
            ShowResult(restored);
            unapplied = true;
        }
        ReportNoMemory();
        return false;
    }
    if (withUndo && !PushWhole(backup, "Stretch")) return false;

    RememberOptions();
    {
        Hourglass busy(cursor);
        StretchPicture(backup, w, h, ModeSetting(), stretched, holes::Key(ActiveImage->keyColour));
    }
    ShowResult(stretched);
    return true;
}

// --- the tool objects and the main window's glue

P_rotate_picture RotatePictureTool;
P_stretch_picture StretchPictureTool;

void TMainForm::FilterPreviewBtnClick(TObject*) {
    if (P_filter* tool = CurrentFilter()) tool->Apply(false);
}

void TMainForm::FilterOkBtnClick(TObject*) {
    P_filter* tool = CurrentFilter();
    if (tool == nullptr) return;
    // Nothing kept: the tool stays (or has already handed back) as it is.
    if (!tool->Apply(true)) return;
    if (ActiveImage) ++ActiveImage->changes;
    tool->done = true;
    SelectPreviousTool(true);
}

void TMainForm::StretchMirror1Click(TObject*) { SelectTool(&StretchPictureTool, true, -1); }

void TMainForm::Rotate1Click(TObject*) { SelectTool(&RotatePictureTool, true, -1); }
