/*
 * Paints with pixels copied from elsewhere in the active picture, masked by the opaque pixels of
 * the brush. An Alt-press stores a source point; the next plain press turns it into an offset, and
 * the moves that follow stamp through CloneAt. Each stamp saves its area before writing, and the
 * points stamped collect in DirtyRect. The end of the stroke cuts the undo state down to what
 * those points cover, or drops it when no pixel changed.
 */
#include "clone.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "brush_engine.h"
#include "document/udbuffer.h"
#include "document/undo.h"
#include "tool_manager/option_bar.h"
#include "tool_manager/tool_host.h"
#include "tool_manager/view_math.h"

P_clone CloneTool;

namespace {

// Clamps to 0..size - 1, so at size 100 a coordinate of 105 reads 99 and -3 reads 0. The sum comes
// in as 64 bits because point plus offset could overflow an int; size must be at least 1.
int Limit(int64_t v, int size) { return int(std::clamp<int64_t>(v, 0, size - 1)); }

// Keeps only what the stroke touched, or drops the state of a stroke that
// changed nothing.
void NarrowStrokeState(UDBuffer& doc, bool changed) {
    if (!changed || DirtyRect.left > DirtyRect.right) {
        ExtendUndo(doc, 0, 0, -1, -1);
        return;
    }
    ++doc.changes;
    // DirtyRect holds pointer positions, not painted pixels, so it is widened by the brush's
    // footprint before the undo state is cut to it.
    const Rect kept = BrushFootprint(DirtyRect, BrushImage);
    ExtendUndo(doc, kept.left, kept.top, kept.right, kept.bottom);
}

}  // namespace

P_clone::P_clone() {
    undo = true;
    outside = 2;
    help = 2700;
    barKey = "CLONEBAR";
    key = "CloneIcon";
}

bool P_clone::PressBeginsSteps() const { return (MouseShift & mouseshift::Alt) == 0; }

void P_clone::MarkerPoint(int& cx, int& cy) const {
    const double z = UsableZoom(CurrentToolHost());
    // A pending source is a fixed picture point; otherwise it is an offset and the marker travels
    // with the pointer. Half a zoomed pixel centres it: at zoom 8, x = 10 gives 84.
    const double x = sourcePending ? double(sourceX) : double(ToolX) + sourceX;
    const double y = sourcePending ? double(sourceY) : double(ToolY) + sourceY;
    cx = TruncToInt(x * z + z / 2);
    cy = TruncToInt(y * z + z / 2);
}

void P_clone::PaintOverlay() {
    int cx, cy;
    MarkerPoint(cx, cy);
    ToolHost& host = CurrentToolHost();
    host.XorLine(cx - 4, cy - 4, cx + 5, cy + 5);
    host.XorLine(cx + 4, cy - 4, cx - 5, cy + 5);
}

void P_clone::HidePreview() {
    if (OutsidePicture) return;
    if (ToolStep == 0) PreviewBrushOutline(ToolX, ToolY);
    int cx, cy;
    MarkerPoint(cx, cy);
    CurrentToolHost().InvalidateView(RECT{cx - 4, cy - 4, cx + 5, cy + 5});
    ToolOverlay = false;
}

void P_clone::Activate() {
    SetToolPrompt(this, "CloneIP");
    SetOptionValue(0, cloneMode);
    ResetDirtyRect();
}

void P_clone::Deactivate(P_icon*) { cloneMode = GetOptionValue(0) != 0 ? 1 : 0; }

void P_clone::CloneAt(int x, int y) {
    UDBuffer* doc = CurrentToolHost().ActiveDocument();
    if (!doc || doc->Empty() || BrushImage.Empty()) return;
    SetClipView();
    if (ViewClip.Empty()) return;
    const Rect stamp = BrushFootprint(Rect{x, y, x, y}, BrushImage);
    const int x0 = stamp.left, y0 = stamp.top;
    const int left = std::max(x0, 0), right = std::min(stamp.right, ViewClip.bounds.right);
    const int top = std::max(y0, 0), bottom = std::min(stamp.bottom, ViewClip.bounds.bottom);
    const int W = doc->Width(), H = doc->Height();
    const int ox = sourceX, oy = sourceY;
    // Maps a picture point back into the brush from the unclipped corner x0, y0, so a stamp cut
    // off at the picture's edge keeps its shape in place.
    auto brushOpaque = [&](int k, int j) {
        return *BrushImage.At(BrushImage.bounds.left + (k - x0), BrushImage.bounds.top + (j - y0)) !=
               PixelTag::Transparent;
    };
    // Only a differing value counts as a change; a stroke that copies identical pixels therefore
    // leaves no undo state.
    auto put = [&](int k, int j, uint32_t value) {
        uint32_t* p = doc->At(k, j);
        if (*p != value) strokeChanged_ = true;
        *p = value;
    };
    if (left <= right && top <= bottom) {
        // The old pixels must be saved before the first write; if that fails, nothing is painted.
        if (!SaveBeforeChange(*doc, Rect{left, top, right, bottom})) return;
        if (fromSnapshot_) {
            // The picture as the press found it; a source past an edge
            // repeats the edge pixel, as the live source does.
            const int sx1 = Limit(int64_t(left) + ox, W), sx2 = Limit(int64_t(right) + ox, W);
            // Both ends are clamped, so the rectangle stays inside the picture. With W = 100, ox =
            // 5 and columns 90 to 99, it spans 95 to 99, and column 97 reads snapshot column 4.
            const int sy1 = Limit(int64_t(top) + oy, H), sy2 = Limit(int64_t(bottom) + oy, H);
            Buffer snapshot;
            ReadUndoImage(*doc, snapshot, sx1, sy1, sx2, sy2);
            if (snapshot.Empty()) return;
            for (int j = top; j <= bottom; ++j)
                for (int k = left; k <= right; ++k)
                    if (brushOpaque(k, j))
                        put(k, j,
                            *snapshot.At(snapshot.bounds.left + Limit(int64_t(k) + ox, W) - sx1,
                                         snapshot.bounds.top + Limit(int64_t(j) + oy, H) - sy1));
        } else {
            // Row by row from the top: a stamp may read what it has just painted.
            for (int j = top; j <= bottom; ++j)
                for (int k = left; k <= right; ++k)
                    if (brushOpaque(k, j)) put(k, j, *doc->At(Limit(int64_t(k) + ox, W), Limit(int64_t(j) + oy, H)));
        }
    }
    InvalidateImageRect(x0, y0, stamp.right + 1, stamp.bottom + 1);
}

void P_clone::EndStroke() {
    if (UDBuffer* doc = CurrentToolHost().ActiveDocument()) NarrowStrokeState(*doc, strokeChanged_);
    strokeChanged_ = false;
}

void P_clone::Click() {
    if (ToolStep != 0) {
        EndStroke();
        return;
    }
    if (MouseShift & mouseshift::Alt) {
        sourcePending = 1;
        sourceX = MouseX;  // the press point; ToolX/Y follow only moves
        sourceY = MouseY;
        HideToolPreview();
        PaintOverlay();
        ToolStep = 1;
        return;
    }
    // The first plain press fixes the offset: source (50, 40) and press (70, 45) give (-20, -5).
    // It then serves later strokes too, until another Alt-press.
    if (sourcePending) {
        sourcePending = 0;
        sourceX -= MouseX;
        sourceY -= MouseY;
    }
    // Read once per press, so the source cannot switch during a stroke. Reading live with offset
    // (0, -1), an opaque brush drags the row above the stamp down through all its rows.
    fromSnapshot_ = GetOptionValue(0) == 0;
    strokeChanged_ = false;
}

void P_clone::MouseMove() {
    if (OutsidePicture) return;
    // While the source is pending, this shows the offset that a press at the pointer would set.
    const int dx = sourcePending ? sourceX - ToolX : sourceX;
    const int dy = sourcePending ? sourceY - ToolY : sourceY;
    CurrentToolHost().SetStatusText(2, "[" + std::to_string(dx) + "," + std::to_string(dy) + "]");
    switch (ToolStep) {
    case 0:
        StampBrush(ToolX, ToolY);
        break;
    case 3:
        CloneAt(ToolX, ToolY);
        ExtendDirtyRect(ToolX, ToolY, ToolX, ToolY);
        break;
    // The last stamp joins DirtyRect before EndStroke reads it, and the rectangle is emptied only
    // afterwards, ready for the next stroke.
    case 1:
        CloneAt(ToolX, ToolY);
        ExtendDirtyRect(ToolX, ToolY, ToolX, ToolY);
        EndStroke();
        StampBrush(ToolX, ToolY);
        ToolStep = 0;
        SetToolPrompt(this, "CloneIP");
        ResetDirtyRect();
        break;
    default:
        break;
    }
    PaintOverlay();
    ToolOverlay = true;
}
