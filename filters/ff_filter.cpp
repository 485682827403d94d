/*
 * Opens and closes the filter editor as a tool and keeps the backup from which the picture can be
 * put back. Open copies the active image, then prepares and shows the form; Close stores the
 * form's texts and, while restore is 1, copies the backup over the document. When Deactivate finds
 * a run going, the close waits until the form calls RunEnded. Texts outlive the editor in FFState,
 * slider values in FilterSliderValues.
 */
#include "ff_filter.h"

#include <cstring>

#include "application.h"
#include "button.h"
#include "expr_run.h"
#include "ff_form.h"
#include "lang/lang.h"
#include "shell/main_form.h"
#include "tool_manager/tool_host.h"
#include "windows/image_forms.h"

FFStoredState FFState;
P_FF_filter FFFilterTool;
TFFactForm* FFactForm = nullptr;

namespace {

// Both buffers have the same size.
void CopyPixels(Buffer& target, const Buffer& source) {
    // Each buffer is addressed from its own bounds, as the two origins may differ.
    const size_t row = size_t(source.Width()) * sizeof(uint32_t);
    for (int y = 0; y < source.Height(); ++y)
        std::memcpy(target.At(target.bounds.left, target.bounds.top + y),
                    source.At(source.bounds.left, source.bounds.top + y), row);
}

}  // namespace

AfsFilter StoredFilter() {
    AfsFilter filter = FFState.filter;
    for (size_t i = 0; i < 8; ++i) filter.sliders[i] = FilterSliderValues[i];
    return filter;
}

void StoreFilter(const AfsFilter& filter) {
    FFState.filter = filter;
    for (size_t i = 0; i < 8; ++i) FilterSliderValues[i] = filter.sliders[i];
}

P_FF_filter::P_FF_filter() {
    kind = toolkind::Transient;
    steps = 2;
    undo = false;
    help = 5000;
    cursor = -59;
}

void TMainForm::FilterFactory1Click(TObject*) { SelectTool(&FFFilterTool, true, -1); }

void P_FF_filter::Click() { ToolStep = 0; }

void P_FF_filter::Activate() {
    // Still closing after a run: open again once that close is done.
    if (closePending_) {
        reopenPending_ = true;
        return;
    }
    Open();
}

void P_FF_filter::Deactivate(P_icon*) {
    if (FFactForm && FFactForm->running) {
        // The run reads the backup and writes the document: stop it and
        // close when it has returned.
        closePending_ = true;
        FFactForm->StopRun();
        return;
    }
    reopenPending_ = false;
    Close();
}

void P_FF_filter::RunEnded() {
    if (!closePending_) return;
    closePending_ = false;
    Close();
    if (reopenPending_) {
        reopenPending_ = false;
        // The user may have moved on to another tool since asking for the editor again.
        if (CurrentTool == this) Open();
    }
}

void P_FF_filter::Open() {
    if (FFactForm) return;
    if (!ActiveImage || ActiveImage->Empty()) {
        SelectPreviousTool(true);
        return;
    }
    // Previews go into the picture: a stroke's state still open closes first.
    CurrentToolHost().EndStrokeUndo(*ActiveImage);
    if (!backup.Alloc(Pair<int>{ActiveImage->Width(), ActiveImage->Height()})) {
        LangMessageBox("NoMem", "Err", MB_OK | MB_ICONERROR);
        SelectPreviousTool(true);
        return;
    }
    document = ActiveImage;
    CopyPixels(backup, *document);
    CopyAttributes(backup, *document);
    FFactPreviewDone = 0;
    // Stays 0 until the editor is complete, so a failure on the way copies nothing back.
    restore = 0;

    auto* form = new TFFactForm(Application);
    FFactForm = form;
    form->running = false;
    if (!form->Prepare(*document)) {
        // Marked as closing so that FormClose would not change the tool as well.
        form->closing = true;
        form->Release();
        FFactForm = nullptr;
        backup.Free();
        document = nullptr;
        LangMessageBox("NoMem", "Err", MB_OK | MB_ICONERROR);
        SelectPreviousTool(true);
        return;
    }
    form->Show();
    form->OkBtn->SetFocus();
    // The first compile: Prepare filled the boxes with their change handling muted.
    form->ChChange(form);
    restore = 1;
}

void P_FF_filter::Close() {
    if (TFFactForm* form = FFactForm) {
        form->StoreTexts();
        form->FreePreviewBuffers();
        // Cleared before form->Close, so code run by that close finds no open editor.
        FFactForm = nullptr;
        // Already set when the window itself was closed: FormClose led here and finishes the job.
        if (!form->closing) {
            form->closing = true;
            form->Close();
        }
    }
    if (MainForm) MainForm->SetBarsBehindDialogs(false);
    // OK sets restore to 0, which keeps the filtered pixels.
    if (restore == 1 && document && !backup.Empty()) {
        CopyPixels(*document, backup);
        CurrentDocumentHost().InvalidateActiveView();
    }
    restore = 0;
    backup.Free();
    document = nullptr;
}
