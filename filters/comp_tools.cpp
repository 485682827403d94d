/*
 * Runs an external component module over the active document, either once, through a parameter
 * dialog, or as a brush. Activation takes a copy of the document, loads the module and sends
 * QXC_START; runs then send QXC_PROCESS with the copy as source and the document as destination,
 * and deactivation sends QXC_END before it unloads the module. CompHostRecord carries the pictures
 * and the area to the component, so it is filled before those runs. CompValues holds the current
 * parameters and LastPreviewValues those of the last completed run, which lets an unchanged run be
 * skipped. CompRunning guards against re-entry: a tool change during a run is put off until
 * RunComponent has unwound.
 */
#include "comp_tools.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "application.h"
#include "button.h"
#include "brush_engine.h"
#include "comp_call.h"
#include "comp_form.h"
#include "comp_rows.h"
#include "comp_table.h"
#include "document/undo.h"
#include "holes.h"
#include "lang/lang.h"
#include "screen.h"
#include "shell/long_operation.h"
#include "shell/main_form.h"
#include "shell/progress.h"
#include "utf8.h"
#include "tool_manager/tool_host.h"
#include "tool_manager/tool_registry.h"
#include "windows/image_forms.h"

P_component ComponentTool;
P_component_brush ComponentBrushTool;
bool CompDeactivateForBrowser = false;

// The first QXC_PARAM_VALUES bytes are the parameters kept in the component's entry. The byte
// after them belongs to ForceNextCompRun, and comparisons cover the whole block, so that byte
// alone can make two blocks differ.
uint8_t CompValues[QXC_PARAM_BLOCK] = {};
uint8_t LastPreviewValues[QXC_PARAM_BLOCK] = {};
uint8_t CompPreviewEnabled = 1;
TCompForm* CompForm = nullptr;
int CompFormLeft = -1, CompFormTop = 0;
uint8_t CompDialogAutoPlace = 1;

namespace {

constexpr uint32_t kSelectedBit = 0x4000000;
constexpr uint32_t kTransparentBrushPixel = 0x1000000;

// A deactivation that came while a run was inside the component: carried
// out once the run has unwound, so the module is never freed under its code.
bool EndPending = false;
// The argument of the postponed Deactivate, kept until RunComponent can pass it on.
P_icon* EndPendingNext = nullptr;

UDBuffer* Document() { return CurrentToolHost().ActiveDocument(); }

void NoMemory() { LangMessageBox("NoMem", "Err", MB_OK | MB_ICONEXCLAMATION); }

// Replaces the table of an earlier activation. At least one record is allocated, so with no open
// images the pointer is still non-null while the count is 0, and null means that memory ran out.
bool AllocCompImages() {
    std::free(CompImages);
    const int count = std::max(ImageFormCount, 0);
    CompImages = static_cast<CompImage*>(std::calloc(size_t(std::max(count, 1)), sizeof(CompImage)));
    CompImageCount = CompImages ? count : 0;
    return CompImages != nullptr;
}

void FreeCompImages() {
    std::free(CompImages);
    CompImages = nullptr;
    CompImageCount = 0;
}

// Both buffers have the same size.
void CopyPixels(Buffer& target, const Buffer& source) {
    // Rows are addressed through At from each buffer's own bounds, so the two may differ in origin
    // and in the distance between rows.
    const size_t row = size_t(source.Width()) * sizeof(uint32_t);
    for (int y = 0; y < source.Height(); ++y)
        std::memcpy(target.At(target.bounds.left, target.bounds.top + y),
                    source.At(source.bounds.left, source.bounds.top + y), row);
}

// The tool's copy of the document; false when it cannot be had.
bool TakeCopy(UDBuffer& copy, UDBuffer& document) {
    if (!copy.Alloc(Pair<int>{document.Width(), document.Height()})) return false;
    CopyPixels(copy, document);
    CopyAttributes(copy, document);
    return true;
}

// Puts the copy back into the document (each run starts from it).
bool RestoreFromCopy(UDBuffer& document, UDBuffer& copy) {
    if (copy.Empty()) return false;
    // A document whose size no longer matches is allocated anew at the copy's size, which can move
    // its pixels: pointers taken earlier must be set again afterwards.
    if (document.Width() != copy.Width() || document.Height() != copy.Height() || document.Empty()) {
        if (!document.Alloc(Pair<int>{copy.Width(), copy.Height()})) return false;
    }
    CopyPixels(document, copy);
    return true;
}

void ShowDocument() {
    CurrentDocumentHost().InvalidateActiveView();
    if (ActiveImageForm) ApplyZoom();
}

// Loads the component's module and its process function into its entry.
bool LoadComponentModule(QXCDSTR& entry) {
    const std::wstring path = Utf8ToWide(entry.fileName);
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) return false;
    auto process = reinterpret_cast<QxcProcessFn>(reinterpret_cast<void*>(GetProcAddress(module, "QXCPROCESS")));
    // A module without the entry point is released at once, so the entry's module and process are
    // set together or not at all.
    if (!process) {
        FreeLibrary(module);
        return false;
    }
    entry.module = module;
    entry.process = process;
    return true;
}

// The component reads the untouched copy and writes the document. The record holds bare pointers
// into both buffers and is valid only while neither is reallocated or freed.
void SetHostPictures(UDBuffer& source, UDBuffer& dest) {
    CompHostRecord.source = source.pixels;
    CompHostRecord.dest = dest.pixels;
    CompHostRecord.width = dest.Width();
    CompHostRecord.height = dest.Height();
}

// All four edges are inclusive: a whole picture of 640 x 480 is 0, 0, 639, 479.
void SetHostArea(int left, int top, int right, int bottom) {
    CompHostRecord.left = left;
    CompHostRecord.top = top;
    CompHostRecord.right = right;
    CompHostRecord.bottom = bottom;
}

bool HasSelection(const UDBuffer& document) { return document.outline && document.HasSelectionBox(); }


// A line of one or two characters does not count as a parameter; a component with nothing longer
// runs without a dialog.
bool AnyParameterLine(const QXCDSTR& entry) {
    for (const std::string& line : entry.parLines)
        if (line.size() > 2) return true;
    return false;
}

}  // namespace

P_component::P_component() {
    kind = toolkind::Transient;
    undo = false;
    deselect = false;
    steps = 2;
    cursor = -59;
    help = 100;
}

P_component_brush::P_component_brush() { undo = true; }

void P_component::Activate() {
    EndPending = false;
    BeginCompCommand();
    if (CurComponent < 0 || CurComponent >= CompCount) {
        SelectPreviousTool(true);
        return;
    }
    QXCDSTR& entry = CompTable[size_t(CurComponent)];
    // Cleared before the later exits, because Deactivate takes a non-null process as the sign that
    // the module is loaded and must get QXC_END.
    entry.process = nullptr;
    CompFinalRun = 0;
    CompHasDialog = 0;
    // Later steps find the entry through this index, so a change of CurComponent while the tool is
    // active does not redirect them.
    CompIndex = CurComponent;
    UDBuffer* document = Document();
    if (!document || document->Empty()) {
        SelectPreviousTool(true);
        return;
    }
    // Runs before OK go into the picture: a stroke's state still open closes
    // while the picture is the one it was pushed for.
    CurrentToolHost().EndStrokeUndo(*document);
    if (!AllocCompImages() || !TakeCopy(CompImage, *document)) {
        NoMemory();
        SelectPreviousTool(true);
        return;
    }
    CompPreviewEnabled = 1;
    key = CompDescText(entry.name);
    if (!LoadComponentModule(entry)) {
        SelectPreviousTool(true);
        return;
    }
    SetHostPictures(CompImage, *document);
    if (HasSelection(*document))
        SetHostArea(document->selLeft, document->selTop, document->selRight, document->selBottom);
    else
        SetHostArea(0, 0, document->Width() - 1, document->Height() - 1);
    CompHostRecord.selectionOnly = HasSelection(*document) ? 1 : 0;
    CompHostRecord.preview = 0;
    CompHostRecord.progress = 0;
    CallCompProcess(QXC_START);
    // The component's code may have led to a tool change. The copy and the module may then be gone
    // already, so nothing of this activation may be touched.
    if (CurrentTool != this) return;

    // The values stored by the last accepted use become the starting values. The forced run below
    // is needed because they can equal LastPreviewValues, left over from that use, and the first
    // run would be skipped.
    std::memcpy(CompValues, entry.values.data(), QXC_PARAM_VALUES);
    SendCompParams(CompValues);
    ForceNextCompRun();

    if (AnyParameterLine(entry)) {
        CompHasDialog = 1;
        CompForm = new TCompForm(Application);
        BuildCompDialog(CompForm, true);
        UpdateCompPreview(CompForm);
        CompForm->Show();
        prompt = entry.name;
        return;
    }
    // Without parameters there is nothing to preview, so the single run is final at once:
    // RunComponent pushes the undo state and Deactivate keeps the result.
    CompFinalRun = 1;
    if (RunComponent()) ++document->changes;
    // A postponed deactivation may have been carried out inside RunComponent; selecting the
    // previous tool now would override the tool chosen meanwhile.
    if (CurrentTool != this) return;
    SelectPreviousTool(true);
    HideToolPreview();
}

void P_component::Click() {
    UDBuffer* document = Document();
    if (document && !CompRunning) {
        CompClick click = MakeCompClick(MouseX, MouseY, document->Width(), document->Height(),
                                        (MouseShift & mouseshift::Right) != 0, false);
        CallCompGuarded(QXC_CLICK, &click);
    }
    ToolStep = 0;
}

void P_component::Deactivate(P_icon* next) {
    if (CompRunning) {
        // The run is still inside the module: stop it, end when it returns.
        EndPending = true;
        EndPendingNext = next;
        // The stop flag asks the run to end early, and a final run becomes a provisional one, so
        // the postponed call puts the copy back instead of keeping a half-finished picture.
        OpStopped = true;
        CompFinalRun = 0;
        return;
    }
    EndPending = false;
    QXCDSTR& entry = CompTable[size_t(std::clamp(CompIndex, 0, MaxComponents - 1))];
    const bool forBrowser = CompDeactivateForBrowser;
    // QXC_END goes out while the copy, the dialog and the module still exist, as the host record
    // still points at the copy's pixels.
    if (entry.process) CallCompGuarded(QXC_END, nullptr);
    if (CompHasDialog) {
        DestroyCompRows();
        if (!forBrowser) {
            if (TCompForm* form = CompForm) {
                // The global pointer is cleared and closing is set before Close, so code reached
                // from closing finds no current form and does not close it a second time. A form
                // that is already closing is left to finish.
                CompForm = nullptr;
                if (!form->closing) {
                    form->closing = true;
                    form->Close();
                }
            }
        }
        PreviewSource.Free();
        PreviewDest.Free();
        CompHasDialog = 0;
    }
    UDBuffer* document = Document();
    // Leaving without a final run takes the previews back from the copy. After a final run the
    // picture stays and the values go into the entry for the next activation.
    if (!CompImage.Empty() && CompFinalRun == 0) {
        if (document && RestoreFromCopy(*document, CompImage)) ShowDocument();
    } else if (!forBrowser) {
        std::memcpy(entry.values.data(), CompValues, QXC_PARAM_VALUES);
    }
    CompImage.Free();
    if (!forBrowser) FreeCompImages();
    entry.process = nullptr;
    // The module goes last, once its process pointer is cleared and QXC_END has returned.
    if (entry.module) {
        FreeLibrary(entry.module);
        entry.module = nullptr;
    }
}

// Returns true also when the run is skipped because the picture already shows the result; false
// means that a run was impossible, or that the undo state or the restored picture could not be
// had.
bool RunComponent() {
    P_component& tool = CurrentTool == &ComponentBrushTool ? ComponentBrushTool : ComponentTool;
    UDBuffer* document = Document();
    if (!document || tool.CompImage.Empty() || CompRunning) return false;
    QXCDSTR& entry = CompTable[size_t(std::clamp(tool.CompIndex, 0, MaxComponents - 1))];
    CompUndoPushed = false;
    // The undo state comes from the copy, since the document may already hold a preview. It is
    // pushed before the comparison below: accepting an unchanged preview skips the run but still
    // needs its undo step.
    if (tool.CompFinalRun == 1) {
        if (!PushUndo(tool.CompImage, tool.key, document, -1, -1, -1, -1)) return false;
        CompUndoPushed = true;
        if (HasSelection(*document) && !entry.HasOption('U'))
            ExtendUndo(*document, document->selLeft, document->selTop, document->selRight, document->selBottom);
    }
    // Equal blocks mean the last completed run used these values. After ForceNextCompRun the extra
    // byte is 0 here and 1 there, so the test fails and the component runs.
    if (std::memcmp(CompValues, LastPreviewValues, QXC_PARAM_BLOCK) == 0) return true;

    if (!RestoreFromCopy(*document, tool.CompImage)) return false;
    SetClipView();
    CurrentDocumentHost().InvalidateActiveView();

    // Set after the restore, which may have reallocated the document. The area is the selection's
    // box if there is one, else the visible part, else the whole picture.
    SetHostPictures(tool.CompImage, *document);
    if (HasSelection(*document))
        SetHostArea(document->selLeft, document->selTop, document->selRight, document->selBottom);
    else if (!ViewClip.Empty())
        SetHostArea(ViewClip.bounds.left, ViewClip.bounds.top, ViewClip.bounds.right, ViewClip.bounds.bottom);
    else
        SetHostArea(0, 0, document->Width() - 1, document->Height() - 1);
    CompHostRecord.selectionOnly = HasSelection(*document) ? 1 : 0;
    CompHostRecord.progress = 1;
    CompHostRecord.preview = 0;

    SetProgressName("Procin");
    // The edges are inclusive, so rows 10 to 19 give 10 progress steps.
    ProgressStart(CompHostRecord.bottom - CompHostRecord.top + 1);
    TCompForm* form = tool.CompHasDialog ? CompForm : nullptr;
    {
        // Whatever ends the run, the dialog and the windows come back.
        struct RunScope {
            TCompForm* form;
            explicit RunScope(TCompForm* f) : form(f) {
                CompRunning = true;
                if (form) EnableCompControls(form, false);
                if (Screen) Screen->SetCursor(crAppStart);
            }
            ~RunScope() {
                CompRunning = false;
                if (Screen) Screen->SetCursor(0);
                // The form is compared with the current one before it is touched, because the
                // saved pointer may no longer be the live dialog when the run ends.
                if (form && CompForm == form) EnableCompControls(form, true);
                ProgressEnd();
            }
        } scope(form);
        AllowDuringLongOperation stop(form ? form->PreviewBtn : nullptr);
        // Cleared just before the call, so that a stop left from an earlier operation does not end
        // this run.
        OpStopped = false;
        if (!CallCompProcess(QXC_PROCESS)) ProgressFailed();
        // What the component wrote at a hole is dropped.
        holes::Restore(*document, tool.CompImage, holes::Key(document->keyColour));
        if (ActiveImageForm) ApplyZoom();
        CurrentDocumentHost().InvalidateActiveView();
        CompRunStopped = OpStopped;
        // A stopped run is not recorded: the blocks stay different, and a retry with the same
        // values runs again instead of being skipped.
        if (!OpStopped) std::memcpy(LastPreviewValues, CompValues, QXC_PARAM_BLOCK);
    }
    // This stands outside the scope above because Deactivate would merely postpone itself again
    // while CompRunning is set. It frees the copy and the module, so callers check CurrentTool
    // after RunComponent returns.
    if (EndPending) {
        // A tool change came during the run: carry it out now.
        EndPending = false;
        tool.Deactivate(EndPendingNext);
    }
    return true;
}

void P_component_brush::Activate() {
    EndPending = false;
    BeginCompCommand();
    CompHasDialog = 0;
    if (!AllocCompImages()) {
        NoMemory();
        SelectPreviousTool(true);
        return;
    }
    // Strokes change the document directly, so the activation counts as final from the start and
    // Deactivate does not put the copy back.
    CompFinalRun = 1;
    int variant = TransientVariant;
    // A tool button that belongs to a group picks the variant by its offset: with first 40 and
    // current 42 the variant is 2. Otherwise TransientVariant stands.
    if (button) {
        const int group = button->Tag;
        if (group >= 0 && group < kMaxToolGroups && ToolGroups[group].button == button)
            variant = ToolGroups[group].current - ToolGroups[group].first;
    }
    // The first entry with this variant wins. If none has it, CurComponent keeps its earlier
    // value, which is range-checked below.
    for (int i = 0; i < CompCount; ++i)
        if (CompTable[size_t(i)].toolVariant == variant) {
            CurComponent = i;
            break;
        }
    UDBuffer* document = Document();
    if (!document || document->Empty() || CurComponent < 0 || CurComponent >= CompCount) {
        SelectPreviousTool(true);
        return;
    }
    CurrentToolHost().EndStrokeUndo(*document);
    if (!TakeCopy(CompImage, *document)) {
        NoMemory();
        SelectPreviousTool(true);
        return;
    }
    CompIndex = CurComponent;
    CompPreviewEnabled = 1;
    QXCDSTR& entry = CompTable[size_t(CurComponent)];
    entry.process = nullptr;
    if (!LoadComponentModule(entry)) {
        SelectPreviousTool(true);
        return;
    }
    CompForm = new TCompForm(Application);
    CompHasDialog = 1;
    BuildCompDialog(CompForm, false);
    SetHostPictures(CompImage, *document);
    SetHostArea(0, 0, document->Width() - 1, document->Height() - 1);
    CompHostRecord.selectionOnly = 0;
    CompHostRecord.progress = 0;
    CompHostRecord.preview = 0;
    CallCompProcess(QXC_START);
    if (CurrentTool != this) return;
    UpdateCompPreview(CompForm);
    CompForm->Show();
    if (MainForm && MainForm->HandleAllocated()) SetFocus(MainForm->Handle());
    prompt = entry.name;
    // The brush works anywhere: the selection goes, as a step of its own that
    // Undo brings back, and the copy strokes compute from forgets it too.
    if (document->outline) {
        // CompBrushStamp borrows the selection bit as its mask, so bits left from a real selection
        // would let the component work outside the brush shape.
        Deselect(*document, true);
        CompImage.Bool(1, ~PixelTag::Selected);
    }
    key = CompDescText(entry.name);
    ResetDirtyRect();
}

// ToolStep drives the stroke: 0 shows the brush at the pointer, 3 applies the component there, and
// 1 closes the stroke and returns to 0.
void P_component_brush::MouseMove() {
    UDBuffer* document = Document();
    if (!document) return;
    switch (ToolStep) {
    case 0:
        StampBrush(ToolX, ToolY);
        break;
    case 3:
        CompBrushStamp(ToolX, ToolY);
        // The dirty rectangle gathers pointer positions, not brush areas; the footprint of the
        // brush is added once, when the stroke closes.
        ExtendDirtyRect(ToolX, ToolY, ToolX, ToolY);
        break;
    case 1: {
        ++document->changes;
        if (DirtyRect.left <= DirtyRect.right) {
            const Rect kept = BrushFootprint(DirtyRect, BrushImage);
            ExtendUndo(*document, kept.left, kept.top, kept.right, kept.bottom);
        }
        ResetDirtyRect();
        ToolStep = 0;
        // The finished stroke becomes the source of the next one. During a stroke the copy keeps
        // its old colours, so overlapping stamps read the picture as it was before the stroke. The
        // sizes must match for CopyPixels.
        if (!CompImage.Empty() && CompImage.Width() == document->Width() && CompImage.Height() == document->Height())
            CopyPixels(CompImage, *document);
        StampBrush(ToolX, ToolY);
        break;
    }
    default:
        break;
    }
}

void P_component_brush::HidePreview() {
    if (ToolStep == 0) PreviewBrushOutline(ToolX, ToolY);
}

// Replaces the base method, so a click with the brush is not sent to the component as QXC_CLICK.
void P_component_brush::Click() {
    if (ToolStep != 0) ToolStep = 0;
}

void CompBrushStamp(int x, int y) {
    P_component& tool = ComponentBrushTool;
    UDBuffer* document = Document();
    if (!document || tool.CompImage.Empty() || BrushImage.Empty()) return;
    if (tool.CompImage.Width() != document->Width() || tool.CompImage.Height() != document->Height()) return;
    const Rect stamp = BrushFootprint(Rect{x, y, x, y}, BrushImage);
    // The unclipped corner is kept for indexing the brush. With originX -3 the clipped left is 0,
    // and column 0 of the picture correctly reads brush column 3.
    const int originX = stamp.left, originY = stamp.top;
    int left = originX, top = originY;
    int right = stamp.right, bottom = stamp.bottom;
    if (!ViewClip.Empty()) {
        right = std::min(right, int(ViewClip.bounds.right));
        bottom = std::min(bottom, int(ViewClip.bounds.bottom));
    }
    right = std::min(right, document->Width() - 1);
    bottom = std::min(bottom, document->Height() - 1);
    left = std::max(left, 0);
    top = std::max(top, 0);
    if (left > right || top > bottom) return;

    // Pixels under the brush get the selection bit in both pictures; together with selectionOnly
    // this gives the component a rectangle to scan and a shape to respect.
    for (int py = top; py <= bottom; ++py)
        for (int px = left; px <= right; ++px) {
            const uint32_t brush = *BrushImage.At(BrushImage.bounds.left + px - originX,
                                                  BrushImage.bounds.top + py - originY);
            if (brush == kTransparentBrushPixel) continue;
            *tool.CompImage.At(px, py) |= kSelectedBit;
            *document->At(px, py) |= kSelectedBit;
        }
    SetHostPictures(tool.CompImage, *document);
    SetHostArea(left, top, right, bottom);
    CompHostRecord.selectionOnly = 1;
    CompHostRecord.progress = 0;
    CompHostRecord.preview = 0;
    CallCompProcess(QXC_PROCESS);
    holes::Restore(*document, tool.CompImage, holes::Key(document->keyColour), Rect{left, top, right, bottom});
    // The bit is cleared over the whole rectangle, not just where it was set. That loses nothing
    // because activation has already dropped the selection from both pictures.
    for (int py = top; py <= bottom; ++py)
        for (int px = left; px <= right; ++px) {
            *tool.CompImage.At(px, py) &= ~kSelectedBit;
            *document->At(px, py) &= ~kSelectedBit;
        }
    InvalidateImageRect(originX, originY, stamp.right + 1, stamp.bottom + 1);
}

// Gives the extra byte different values in the two blocks, so the next comparison fails whatever
// the parameters are. A completed run copies the whole block and so ends the effect.
void ForceNextCompRun() {
    CompValues[QXC_PARAM_VALUES] = 0;
    LastPreviewValues[QXC_PARAM_VALUES] = 1;
}

bool ComponentToolCurrent() { return CurrentTool == &ComponentTool || CurrentTool == &ComponentBrushTool; }
