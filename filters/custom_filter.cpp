#include "custom_filter.h"

#include <algorithm>

#include "application.h"
#include "custom_filter_form.h"
#include "lang/lang.h"
#include "shell/main_form.h"
#include "tool_manager/tool_host.h"

P_custom_filter CustomFilterTool;

KernelValues KernelMemory = {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0};
int32_t CFilterFormLeft = -1;
int32_t CFilterFormTop = 0;
std::string CFilterFolder = ".";
uint8_t CFilterClipping = 0;
std::array<TEdit*, kKernelCells> KernelCells{};
TCFilterForm* CFilterForm = nullptr;

P_custom_filter::P_custom_filter() {
    kind = toolkind::Transient;
    help = 4000;
    key = "CustFilt";
}

void P_custom_filter::Click() { ToolStep = 0; }

void P_custom_filter::Activate() {
    UDBuffer* doc = CurrentToolHost().ActiveDocument();
    if (!doc || doc->Empty() || running_) {
        SelectPreviousTool(true);
        return;
    }
    // Previews go into the picture: a stroke's state still open closes first.
    CurrentToolHost().EndStrokeUndo(*doc);
    if (!backup.Alloc({doc->Width(), doc->Height()})) {
        LangMessageBox("NoMem", "Err", MB_ICONEXCLAMATION);
        SelectPreviousTool(true);
        return;
    }
    backup.Copy(*doc, {0, 0}, 0xFFFFFFFFu);
    CopyAttributes(backup, *doc);
    document_ = doc;
    CFilterPreviewDone = 0;

    auto* form = new TCFilterForm(Application);
    form->DoCreate();
    for (int i = 0; i < kKernelCells; ++i) form->ShowCell(i, KernelMemory[size_t(i)]);
    form->Show();
    form->OkBtn->SetFocus();
    restore = 1;
}

void P_custom_filter::Deactivate(P_icon*) {
    if (running_) {
        // The run reads the snapshot and writes the picture after every row:
        // it stops now and the tool is left when it has ended.
        leavePending_ = true;
        if (CFilterForm) CFilterForm->running = 0;
        return;
    }
    Leave();
}

void P_custom_filter::Leave() {
    if (TCFilterForm* form = CFilterForm) {
        KernelMemory = form->CellValues();
        if (!form->closing) {
            form->closing = 1;
            form->Close();
        }
    }
    UDBuffer* doc = CurrentToolHost().ActiveDocument();
    // Only the picture the snapshot was taken of gets it back.
    const bool same = doc && doc == document_ && !backup.Empty() && doc->Width() == backup.Width() &&
                      doc->Height() == backup.Height();
    if (same) {
        // The picture as it was becomes the undo state: the snapshot and the
        // result change places for the push. A result whose undo state could
        // not be kept is not kept either.
        doc->Swap(backup);
        if (!restore && CurrentToolHost().PushUndo(*doc, key, Rect{0, 0, doc->Width() - 1, doc->Height() - 1})) {
            doc->Swap(backup);
            ++doc->changes;
        }
        InvalidateImageRect(0, 0, doc->Width() - 1, doc->Height() - 1);
    }
    backup.Free();
    document_ = nullptr;
    restore = 0;
}

P_custom_filter::RunArea P_custom_filter::BeginRun(const Convolution& convolution) {
    convolution_ = &convolution;
    running_ = true;
    RunArea a;
    UDBuffer* doc = document_;
    if (!doc || backup.Empty()) return a;  // nothing to do: no rows
    const int w = doc->Width(), h = doc->Height();
    SetClipView();
    Rect visible = ViewClip.Empty() ? Rect{0, 0, w - 1, h - 1} : ViewClip.bounds;
    visible.left = std::max(visible.left, 0);
    visible.top = std::max(visible.top, 0);
    visible.right = std::min(visible.right, w - 1);
    visible.bottom = std::min(visible.bottom, h - 1);
    a.progressTop = visible.top;
    a.progressBottom = visible.bottom;
    if (doc->outline) {
        a.left = std::max(doc->selLeft, 0);
        a.right = std::min(doc->selRight, w - 1);
        a.top = std::max(doc->selTop, 0);
        a.bottom = std::min(doc->selBottom, h - 1);
        a.selectedOnly = true;
    } else {
        a.left = visible.left;
        a.right = visible.right;
        a.top = visible.top;
        a.bottom = visible.bottom;
    }
    area_ = a;
    return a;
}

void P_custom_filter::FilterRow(int y) {
    UDBuffer* doc = document_;
    if (!doc || !convolution_ || y < area_.top || y > area_.bottom) return;
    const ConvolutionSource source{backup.pixels, backup.stride, backup.Width(), backup.Height()};
    uint32_t* row = doc->At(0, y);
    convolution_->FilterRow(source, row, y, area_.left, area_.right, area_.selectedOnly);
}

void P_custom_filter::EndRun() {
    running_ = false;
    convolution_ = nullptr;
    if (document_) InvalidateImageRect(0, 0, document_->Width() - 1, document_->Height() - 1);
    if (leavePending_) {
        leavePending_ = false;
        Leave();
    }
}

void TMainForm::CustomFilter1Click(TObject*) { SelectTool(&CustomFilterTool, true, 0); }
