// Stand-ins for work whose units are not written yet, called from the main
// window, start-up, shutdown and the private messages. This is the only place
// such stand-ins live: each unit that brings the work takes its functions out
// of this file, and the file goes when it is empty.
#include <algorithm>
#include <utility>

#include "input/mouse_dispatch.h"
#include "input/key_dispatch.h"
#include "shell/main_form.h"
#include "shell/private_messages.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "tool_manager/tool_panel.h"
#include "brush_state.h"
#include "files/window_commands.h"
#include "document/udbuffer.h"
#include "brush_menu.h"
#include "brush_engine.h"
#include "document/undo.h"
#include "windows/image_forms.h"

// Spray, airbrush and the polygon tools.
void SprayBurst() {}
void AirbrushDab() {}
bool IsNearStart(P_icon*) { return false; }

// Selection tools.
void DecCutWidth() {}
void IncCutWidth() {}
void DecCutHeight() {}
void IncCutHeight() {}
void ShrinkCutSize() {}
void GrowCutSize() {}

// The brush's selection hand-over: until the selection tools come, only the
// left-button instant brush is made; the key colour stays as it was.
void BrushFromSelection() {
    if (ActiveImage == nullptr || ActiveImage->undoList == nullptr) return;
    UDBuffer& doc = *ActiveImage;
    int left = doc.Width(), top = doc.Height(), right = -1, bottom = -1;
    for (int y = 0; y < doc.Height(); ++y)
        for (int x = 0; x < doc.Width(); ++x)
            if (*doc.At(x, y) & PixelTag::Mark) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right >= 0 && BrushMenuUndo.push(BrushImage, "", nullptr, -1, 0, 0, 0)) {
        Buffer pixels;
        ReadUndoImage(doc, pixels, left, top, right, bottom);
        if (!pixels.Empty()) {
            for (int y = top; y <= bottom; ++y)
                for (int x = left; x <= right; ++x) {
                    uint32_t& p = *pixels.At(x - left, y - top);
                    p = (*doc.At(x, y) & PixelTag::Mark) ? p & ~(PixelTag::Mark | PixelTag::Selected)
                                                         : PixelTag::Transparent;
                }
            static_cast<Buffer&>(BrushImage) = std::move(pixels);
            BrushState.hotX = int16_t(left);
            BrushState.hotY = int16_t(top);
            BrushState.custom = 1;
            ++BrushImage.changes;
            CropBrush();
            SetBrushPaintMode();
        } else {
            BrushMenuUndo.undo(BrushImage, false);
        }
    }
    BrushMenuUndo.undo(doc, false);
}
P_icon* BrushDragTool(BrushDrag) { return nullptr; }  // the brush tools
void ShowDropShadowDialog() {}

// The thumbnail browser.
void ShowBrowserForm(int) {}
void BrowseCompEffects(TMenuItem*) {}
void ReshowBrowserForm() {}

// The print form.
void RunPrintForm(const std::string&) {}

// The grid tool.
void SnapToGrid(int&, int&) {}

// The plug-in component host and the filter plug-in host.
void startup::ScanComponents(TMainForm*) {}
void startup::ScanAdobePlugIns(TMainForm*) {}
void shutdown::DeleteComponentGroups() {}
void HandleComponentMessage(TMessage& msg) { msg.Result = 0; }
