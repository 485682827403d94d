#include "move_tool.h"

#include <algorithm>
#include <string>

#include "document/udbuffer.h"
#include "document/undo.h"
#include "tool_manager/tool_host.h"

P_move MoveTool;

namespace {

constexpr uint32_t kTagMask = 0xFF000000u;

bool HasSelection(const UDBuffer& d) { return d.outline != nullptr; }

bool RowSelected(const UDBuffer& d, int y, int left, int right) {
    for (int x = left; x <= right; ++x)
        if (*d.At(x, y) & PixelTag::Selected) return true;
    return false;
}

bool ColumnSelected(const UDBuffer& d, int x, int top, int bottom) {
    for (int y = top; y <= bottom; ++y)
        if (*d.At(x, y) & PixelTag::Selected) return true;
    return false;
}

void ClearTags(UDBuffer& d, int y, int x1, int x2) {
    for (int x = x1; x <= x2; ++x) *d.At(x, y) &= ~kTagMask;
}

void ShowOffset(const std::string& text) { CurrentToolHost().SetStatusText(2, text); }

}  // namespace

void MoveMarks(UDBuffer& d, const Rect& view, int32_t& lastX, int32_t& lastY, int toX, int toY) {
    const int dx = toX - lastX, dy = toY - lastY;
    if ((dx == 0 && dy == 0) || !HasSelection(d) || d.Empty()) return;
    // The ants must not read an outline that is being rebuilt.
    CurrentDocumentHost().SetActivityTimer(false);
    lastX = toX;
    lastY = toY;
    const int W = d.Width(), H = d.Height();
    const int vl = std::max(view.left, 0), vt = std::max(view.top, 0);
    const int vr = std::min(view.right, W - 1), vb = std::min(view.bottom, H - 1);
    auto limit = [](int64_t v, int hi) { return int(std::clamp<int64_t>(v, 0, hi)); };
    const int nl = limit(int64_t(d.selLeft) + dx, W - 1), nt = limit(int64_t(d.selTop) + dy, H - 1);
    const int nr = limit(int64_t(d.selRight) + dx, W - 1), nb = limit(int64_t(d.selBottom) + dy, H - 1);
    const int ol = std::max(d.selLeft, vl), ot = std::max(d.selTop, vt);
    const int orr = std::min(d.selRight, vr), ob = std::min(d.selBottom, vb);

    // Rows and columns are walked away from the move, so that every source
    // is read before it is overwritten.
    const int rowFirst = dy > 0 ? std::min(nb, vb) : std::max(nt, vt);
    const int rowLast = dy > 0 ? std::max(nt, vt + dy) : std::min(vb + dy, nb);
    const int rowStep = dy > 0 ? -1 : 1;
    const int colFirst = dx > 0 ? std::min(vr, nr) : std::max(nl, vl);
    const int colLast = dx > 0 ? std::max(vl + dx, nl) : std::min(vr + dx, nr);
    const bool anyRow = dy > 0 ? rowFirst >= rowLast : rowFirst <= rowLast;
    const bool anyCol = dx > 0 ? colFirst >= colLast : colFirst <= colLast;
    if (anyRow) {
        for (int y = rowFirst;; y += rowStep) {
            if (anyCol) {
                auto copy = [&](int x) {
                    uint32_t* p = d.At(x, y);
                    *p = (*p & ~kTagMask) | (*d.At(x - dx, y - dy) & kTagMask);
                };
                if (dx > 0)
                    for (int x = colFirst; x >= colLast; --x) copy(x);
                else
                    for (int x = colFirst; x <= colLast; ++x) copy(x);
            }
            // The old box's columns the marks left, within the view.
            if (dx > 0)
                ClearTags(d, y, ol, std::min(anyCol ? colLast - 1 : orr, orr));
            else
                ClearTags(d, y, std::max(anyCol ? colLast + 1 : ol, ol), orr);
            if (y == rowLast) break;
        }
    }
    // The old box's rows the copy did not reach, on the side the marks left.
    if (dy > 0) {
        const int from = std::min(anyRow ? rowLast - 1 : rowFirst, ob);
        for (int y = from; y >= ot; --y) ClearTags(d, y, ol, orr);
    } else {
        const int from = std::max(anyRow ? rowLast + 1 : rowFirst, ot);
        for (int y = from; y <= ob; ++y) ClearTags(d, y, ol, orr);
    }
    // The box grows toward the move only, holding both positions.
    if (dx < 0 && d.selLeft >= vl) d.selLeft = std::max(d.selLeft + dx, 0);
    if (dy < 0 && d.selTop >= vt) d.selTop = std::max(d.selTop + dy, 0);
    if (dx > 0 && d.selRight <= vr) d.selRight = std::min(d.selRight + dx, W - 1);
    if (dy > 0 && d.selBottom <= vb) d.selBottom = std::min(d.selBottom + dy, H - 1);
    TraceSelection(d, false);
    ScaleOutline(d);
}

void TrimSelectionBox(UDBuffer& d) {
    const int W = d.Width(), H = d.Height();
    int top = 0, bottom = H - 1, left = 0, right = W - 1;
    if (bottom > top) {
        int y = 0;
        while (y <= bottom - 1 && !RowSelected(d, y, 0, W - 1)) ++y;
        top = y <= bottom - 1 ? y : bottom - 1;
    }
    if (bottom > top) {
        int y = H - 1;
        while (y >= top + 1 && !RowSelected(d, y, 0, W - 1)) --y;
        bottom = y >= top + 1 ? y : top + 1;
    }
    if (right > left) {
        int x = 0;
        while (x <= right - 1 && !ColumnSelected(d, x, top, bottom)) ++x;
        left = x <= right - 1 ? x : right - 1;
    }
    if (right > left) {
        int x = W - 1;
        while (x >= left + 1 && !ColumnSelected(d, x, top, bottom)) --x;
        right = x >= left + 1 ? x : left + 1;
    }
    d.selLeft = left;
    d.selTop = top;
    d.selRight = right;
    d.selBottom = bottom;
}

P_move::P_move() {
    deselect = false;
    help = 3800;
    key = "MoveSelIcon";
    cursor = -53;
}

void P_move::Activate() {
    // The undo state is pushed at each press rather than here: a state
    // pushed now could be undone or buried under another command's before
    // the first move, and every move needs a state of its own.
    SetToolPrompt(this, "MoveDC");
}

void P_move::Begin() {
    // The press reaches the tool before any move: its point is MouseX/Y.
    lastX = startX = MouseX;
    lastY = startY = MouseY;
    ResetDirtyRect();
    statePushed_ = false;
    ToolHost& host = CurrentToolHost();
    UDBuffer* doc = host.ActiveDocument();
    if (!doc || !HasSelection(*doc)) return;
    if (!host.PushUndo(*doc, key, Rect{0, 0, doc->Width() - 1, doc->Height() - 1})) {
        // A move that could not be undone is not made: the steps end here.
        ToolStep = 2;
        return;
    }
    host.DropRedo(*doc);
    statePushed_ = true;
    if (doc->HasSelectionBox()) ExtendDirtyRect(doc->selLeft, doc->selTop, doc->selRight, doc->selBottom);
}

void P_move::Finish() {
    UDBuffer* doc = CurrentToolHost().ActiveDocument();
    if (doc && statePushed_) {
        if (HasSelection(*doc)) {
            SetClipView();
            MoveMarks(*doc, ViewClip.bounds, lastX, lastY, ToolX, ToolY);
            TrimSelectionBox(*doc);
            ExtendDirtyRect(doc->selLeft, doc->selTop, doc->selRight, doc->selBottom);
            ++doc->changes;
        }
        // An empty rectangle drops the state: nothing was changed.
        ExtendUndo(*doc, DirtyRect.left, DirtyRect.top, DirtyRect.right, DirtyRect.bottom);
    }
    statePushed_ = false;
    ShowOffset("");
}

void P_move::MouseMove() {
    if (ToolStep == 3) {
        if (UDBuffer* doc = CurrentToolHost().ActiveDocument(); doc && statePushed_) {
            SetClipView();
            MoveMarks(*doc, ViewClip.bounds, lastX, lastY, ToolX, ToolY);
        }
        ShowOffset("[" + std::to_string(ToolX - startX) + "," + std::to_string(ToolY - startY) + "]");
    } else if (ToolStep == 1) {
        Finish();
        ToolStep = 0;
    }
}

void P_move::Click() {
    if (ToolStep == 0) {
        Begin();
    } else {
        Finish();
        ToolStep = 2;
    }
}
