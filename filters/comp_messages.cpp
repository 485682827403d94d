// The messages a running component sends to the main window.
#include <algorithm>
#include <cstring>

#include "application.h"
#include "comp_call.h"
#include "comp_form.h"
#include "comp_rows.h"
#include "comp_table.h"
#include "comp_tools.h"
#include "shell/private_messages.h"
#include "shell/progress.h"
#include "progress_bar.h"
#include "tool_manager/tool_host.h"
#include "windows/image_forms.h"

namespace {

// The largest side a component may ask for; the document allocator has the
// last word.
constexpr int kMaxSide = 65535;

// The active document takes the new size; the host record follows it so the
// component never writes into the freed picture.
void ResizeDocument(WPARAM wParam, LPARAM lParam) {
    UDBuffer* document = CurrentToolHost().ActiveDocument();
    if (!document) return;
    const int width = int(wParam & 0xFFFF);
    const int64_t height = int64_t(lParam);
    if (width < 1 || height < 1 || height > kMaxSide) return;
    UDBuffer fresh;
    if (!fresh.Alloc(Pair<int>{width, int(height)})) return;
    for (int y = 0; y < fresh.Height(); ++y) std::memset(fresh.At(0, y), 0, size_t(width) * sizeof(uint32_t));
    const bool wasDest = CompHostRecord.dest == document->pixels;
    static_cast<Buffer&>(*document) = std::move(fresh);
    // A selection box beyond the new picture would lead writes outside it.
    if (document->HasSelectionBox() && (document->selRight >= width || document->selBottom >= height)) {
        document->outline.reset();
        document->ResetBox();
    }
    if (wasDest) {
        CompHostRecord.dest = document->pixels;
        CompHostRecord.width = document->Width();
        CompHostRecord.height = document->Height();
        CompHostRecord.right = std::min(CompHostRecord.right, document->Width() - 1);
        CompHostRecord.bottom = std::min(CompHostRecord.bottom, document->Height() - 1);
        CompHostRecord.left = std::min(CompHostRecord.left, CompHostRecord.right);
        CompHostRecord.top = std::min(CompHostRecord.top, CompHostRecord.bottom);
    }
    // The open-images table pointed at nothing of the document's own: the
    // active window's entry is the tool's copy, which stays.
    SetClipView();
    CurrentDocumentHost().InvalidateActiveView();
    if (ActiveImageForm) ApplyZoom();
}

}  // namespace

void HandleComponentMessage(TMessage& msg) {
    msg.Result = 0;
    if (CurrentTool != &ComponentTool && CurrentTool != &ComponentBrushTool) return;
    const bool menuRun = CurrentTool == &ComponentTool;
    switch (msg.Msg) {
    case QXCM_PREVIEW:
        if (CompForm && menuRun) CompForm->PreviewBtnClick(CompForm);
        break;
    case QXCM_OK:
        if (CompForm && menuRun && !CompRunning) CompForm->OkBtnClick(CompForm);
        break;
    case QXCM_CANCEL:
        if (CompForm && menuRun) CompForm->CancelBtnClick(CompForm);
        break;
    case QXCM_RESIZE:
        if (!CompRunning || menuRun) ResizeDocument(msg.WParam, msg.LParam);
        break;
    case QXCM_SET_PARAM: {
        const int number = int(msg.WParam & 0xFFFF);
        const int sub = int((msg.WParam >> 16) & 0xFFFF);
        if (number >= 1 && number <= 12) SetCompParamControl(number - 1, sub, msg.LParam);
        break;
    }
    case QXCM_PROGRESS:
        ProgressStep(int(msg.WParam & 0xFFFF));
        if (Application) Application->ProcessMessages();
        msg.Result = OpStopped ? 1 : 0;
        break;
    case QXCM_PROGRESS_MAX:
        if (TDSProgress* bar = CurrentProgressTarget().ProgressBar) bar->SetMax(int(msg.WParam & 0xFFFF));
        break;
    case QXCM_PREVIEW_ON: CompPreviewEnabled = 1; break;
    case QXCM_PREVIEW_OFF: CompPreviewEnabled = 0; break;
    default: break;
    }
}
