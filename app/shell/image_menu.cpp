// The Image menu's Crop: a new image of the selection.
#include <algorithm>
#include <exception>

#include "document/udbuffer.h"
#include "exception.h"
#include "lang/lang.h"
#include "shell/main_form.h"
#include "tool_manager/tool_base.h"
#include "view/view_control.h"
#include "windows/blank_image.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {
// The selection box clipped to the picture; empty when nothing of it is inside.
Rect CropBox(const UDBuffer& document) {
    return Rect{std::max(0, document.selLeft), std::max(0, document.selTop),
                std::min(document.Width() - 1, document.selRight), std::min(document.Height() - 1, document.selBottom)};
}

// Keeps the selected pixels without their mark; the rest of the box takes
// the background colour.
void KeepSelectedPixels(UDBuffer& crop, uint32_t background) {
    for (int y = 0; y < crop.Height(); ++y)
        for (int x = 0; x < crop.Width(); ++x) {
            uint32_t& p = *crop.At(x, y);
            p = (p & PixelTag::Selected) ? p & ~PixelTag::Selected : background;
        }
}
}  // namespace

void TMainForm::Crop2Click(TObject*) {
    if (!ActiveImageForm || !ActiveImage || !ActiveImage->outline || !ActiveImage->HasSelectionBox()) return;
    UDBuffer& source = *ActiveImage;
    const Rect box = CropBox(source);
    if (box.IsEmpty()) return;
    const uint32_t background = BackgroundColourPixel();
    ToolSuspension suspended;
    TImageForm* const sourceForm = ActiveImageForm;
    const bool untouchedStartup = source.startupBlank && source.changes == 0;
    NewWidth = box.right - box.left + 1;
    NewHeight = box.bottom - box.top + 1;

    const int windowsBefore = ImageFormCount;
    try {
        CreateBlankImage();
    } catch (const EAbort&) {
        // The window table said why already.
    } catch (const std::exception&) {
        LangMessageBox("NoMem", "Err", MB_ICONEXCLAMATION);
    }
    // Without a new active window the crop would land on the source picture.
    if (ActiveImageForm == sourceForm || ImageFormCount != windowsBefore + 1 || ActiveImage == &source) return;

    UDBuffer& crop = *ActiveImage;
    ++crop.changes;
    if (!untouchedStartup)
        for (int y = 0; y < NewHeight; ++y)
            std::copy_n(source.At(box.left, box.top + y), NewWidth, crop.At(0, y));
    KeepSelectedPixels(crop, background);
    ActiveImageForm->ShowBuf->Invalidate();
}
