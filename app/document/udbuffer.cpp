/*
 * Holds the shared work documents and the operations on a document's selection outline, preview
 * and undo lists. A selection passes through TraceSelection, which builds outline from the pixels
 * in the box, then ScaleOutline, which builds viewOutline from that at the host's zoom, and
 * DrawMarchingAnts, which needs viewOutline alone. Views, timer and cursor are reached through the
 * current DocumentHost and undo states through DocumentUndo, so both can be replaced while the
 * program runs.
 */
#include "document/udbuffer.h"

#include <windows.h>

#include "lang/lang.h"
#include "shell/main_form.h"
#include "screen.h"

UDBuffer ViewClip;
UDBuffer BrushImage;
UDBuffer ColoredBrush;
UDBuffer PreviewImage;
UDBuffer PreviewThumb;

GFXtra32 PreviewExtra;
int PreviewResult = 0;
uint8_t PreviewReady = 0;

int MarchingAntsPhase = 0;

// Only null pointers at the start and no destructor to run, so the global documents above can
// still read it when they are destroyed at exit.
DocumentUndoHooks DocumentUndo;

namespace {

DocumentHost g_plainHost;
DocumentHost* g_host = &g_plainHost;

void ReleaseUndoList(UndoEntry*& head) {
    if (head != nullptr && DocumentUndo.releaseList != nullptr) DocumentUndo.releaseList(head);
}

// Back to the state of a new document: everything it owns released.
void Clear(UDBuffer& document) {
    document.palette.reset();
    ReleaseUndoList(document.redoList);
    ReleaseUndoList(document.undoList);
    document.fileName.clear();
    document.saveChoices.Clear();
    document.Free();
    document.noFile = 0;
    document.changes = 0;
    document.startupBlank = 0;
    document.imageIndex = 0;
    document.untitledNumber = 0;
    document.saveParams = GFXSaveParams{};
    document.saveParams.bpp = 24;
    document.keyColour.reset();
    document.partialAlpha = 0;
    document.deepSamples = 0;
    document.outline.reset();
    document.viewOutline.reset();
    document.ResetBox();
    document.undoMemKB = document.undoDiskKB = 0;
    document.redoMemKB = document.redoDiskKB = 0;
}

}  // namespace

UDBuffer::UDBuffer() { saveParams.bpp = 24; }

UDBuffer::~UDBuffer() {
    palette.reset();
    ReleaseUndoList(redoList);
    ReleaseUndoList(undoList);
    fileName.clear();
    Free();
}

void UDBuffer::ResetBox() {
    // The box is inverted on purpose: left 65536 is greater than right -1, so HasSelectionBox is
    // false.
    selLeft = 0x10000;
    selRight = -1;
    selTop = 0x10000;
    selBottom = -1;
}

float DocumentHost::ZoomFactor() { return 1.0f; }
void DocumentHost::InvalidateActiveView() {}
void DocumentHost::InvalidateImageRect(int, int, int, int) {}
void DocumentHost::DrawAntsOnView(UDBuffer&, bool) {}

void DocumentHost::SetActivityTimer(bool on) {
    if (MainForm != nullptr && MainForm->ActivityTimer != nullptr) MainForm->ActivityTimer->SetEnabled(on);
}

void DocumentHost::SetHourglass(bool on) {
    if (Screen != nullptr) Screen->SetCursor(on ? crHourGlass : crDefault);
}

bool DocumentHost::ConfirmPartialPreview() {
    return LangMessageBox("ErrLoadImg", "Err", MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

// The plain host is reported as null, so a caller can hand the result back later to restore what
// was there. The host is not owned and must stay alive while installed.
DocumentHost* SetDocumentHost(DocumentHost* host) {
    DocumentHost* previous = g_host;
    g_host = host != nullptr ? host : &g_plainHost;
    return previous == &g_plainHost ? nullptr : previous;
}

DocumentHost& CurrentDocumentHost() { return *g_host; }

// The box is copied but no outline comes with it; the target needs TraceSelection and ScaleOutline
// before ants can show.
void CopyAttributes(UDBuffer& target, const UDBuffer& source) {
    target.noFile = source.noFile;
    target.changes = source.changes;
    target.fileName = source.fileName;
    target.imageIndex = source.imageIndex;
    target.selLeft = source.selLeft;
    target.selRight = source.selRight;
    target.selTop = source.selTop;
    target.selBottom = source.selBottom;
}

std::string DisplayName(const UDBuffer& document) {
    if (!document.fileName.empty()) return document.fileName;
    return LangText("Untitled") + " " + std::to_string(document.untitledNumber);
}

bool TakeOverPreview(UDBuffer& target, GFXtra32& extra) {
    // The user is asked only when the load result is not 0; a whole preview is taken without a
    // question.
    const bool take = PreviewResult == 0 || CurrentDocumentHost().ConfirmPartialPreview();
    if (take && &target != &PreviewImage) {
        // Only the Buffer part can be moved in one step, since UDBuffer cannot be assigned; its
        // own fields follow one by one, so a new field needs thought here and in Clear.
        static_cast<Buffer&>(target) = std::move(static_cast<Buffer&>(PreviewImage));
        target.noFile = PreviewImage.noFile;
        target.changes = PreviewImage.changes;
        target.startupBlank = PreviewImage.startupBlank;
        target.imageIndex = PreviewImage.imageIndex;
        target.untitledNumber = PreviewImage.untitledNumber;
        target.palette = std::move(PreviewImage.palette);
        target.fileName = std::move(PreviewImage.fileName);
        target.saveParams = PreviewImage.saveParams;
        target.keyColour = PreviewImage.keyColour;
        target.partialAlpha = PreviewImage.partialAlpha;
        target.deepSamples = PreviewImage.deepSamples;
        // The target's old outlines and box described the pixels just replaced.
        target.outline.reset();
        target.viewOutline.reset();
        target.ResetBox();
        extra = PreviewExtra;
    }
    Clear(PreviewImage);
    PreviewThumb.Free();
    PreviewReady = 0;
    return take;
}

void TraceSelection(UDBuffer& document, bool showHourglass) {
    DocumentHost& host = CurrentDocumentHost();
    host.SetActivityTimer(false);  // the caller's ScaleOutline starts it again
    if (showHourglass) host.SetHourglass(true);
    // Freed before tracing, so the old chain and the new one never take memory together.
    document.outline.reset();
    document.outline = TraceOutline(document, document.Box());
    // ScaleOutline leaves viewOutline alone when there is no outline, so without this the ants of
    // the old selection would go on being drawn.
    if (!document.outline) document.viewOutline.reset();
    if (showHourglass) host.SetHourglass(false);
}

void ScaleOutline(UDBuffer& document) {
    DocumentHost& host = CurrentDocumentHost();
    if (document.outline) {
        host.SetActivityTimer(false);
        document.viewOutline.reset();
        document.viewOutline = ScaleOutlineChain(*document.outline, host.ZoomFactor());
    }
    host.InvalidateActiveView();
    // Also reached without an outline, because TraceSelection has stopped the timer and relies on
    // this call to start it.
    host.SetActivityTimer(true);
}

void DrawMarchingAnts(UDBuffer& document, bool advance) {
    if (!document.viewOutline) return;
    CurrentDocumentHost().DrawAntsOnView(document, advance);
}

void DrawMarchingAnts(UDBuffer& document, bool advance, const AntsCanvas& canvas) {
    if (!document.viewOutline) return;
    // The phase runs 0 to 11 and then back to 0, one full black and white dash pair. It moves on
    // even when the canvas turns out to have nothing to paint.
    if (advance) MarchingAntsPhase = (MarchingAntsPhase + 1) % 12;
    if (canvas.dc == nullptr || canvas.clientSize.x < 1 || canvas.clientSize.y < 1) return;
    // The last visible pixel is inclusive: scroll 100 with a client width of 50 ends at 149. The
    // sum is made in 64 bits so that it cannot overflow.
    const Rect visible{canvas.scroll.x, canvas.scroll.y, int32_t(int64_t(canvas.scroll.x) + canvas.clientSize.x - 1),
                       int32_t(int64_t(canvas.scroll.y) + canvas.clientSize.y - 1)};
    HDC dc = canvas.dc;
    // Apart from the first corner of each run, only corners where phase + x + y is a multiple of 6
    // are painted. Those are the ones that change colour when the phase grows by one: a sum of 5
    // is black, 6 is white. The other corners keep what earlier calls painted.
    ForEachAntsCorner(*document.viewOutline, MarchingAntsPhase, visible, [&](int x, int y, uint32_t colour) {
        // Black and white read the same in either byte order.
        SetPixelV(dc, x - canvas.origin.x, y - canvas.origin.y, COLORREF(colour));
    });
}

void Deselect(UDBuffer& document, bool withUndo) {
    if (!document.outline) return;
    // The state is pushed before anything is cleared, while the document still has its outline,
    // box and pixel bits.
    if (withUndo && DocumentUndo.push != nullptr) {
        // The selection goes whether or not the state could be kept.
        DocumentUndo.push(document, "DelSel",
                          Rect{document.selLeft, document.selTop, document.selRight, document.selBottom});
    }
    DocumentHost& host = CurrentDocumentHost();
    host.SetActivityTimer(false);
    document.outline.reset();
    document.viewOutline.reset();
    document.Bool(1, ~PixelTag::Selected);
    document.ResetBox();
    host.SetActivityTimer(true);
    host.InvalidateActiveView();
}

void DottedCurve(Buffer& buffer, int x0, int y0, int xc, int yc, int x2, int y2, float spacing, int arrow) {
    // The extra callable picks the overload that takes an invalidation callback, so this does not
    // call itself. The host is looked up at each callback.
    DottedCurve(buffer, x0, y0, xc, yc, x2, y2, spacing, arrow,
                [](int left, int top, int right, int bottom) {
                    CurrentDocumentHost().InvalidateImageRect(left, top, right, bottom);
                });
}
