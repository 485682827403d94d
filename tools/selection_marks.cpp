// What the selection tools share: turning marked pixels into the selection
// or the brush, the key colour of such a brush, the selection box's
// shrinking and the marks they draw on the view.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "brush_engine.h"
#include "brush_menu.h"
#include "brush_state.h"
#include "document/undo.h"
#include "lang/lang.h"
#include "selection_tools.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "tool_manager/tool_host.h"
#include "tool_manager/view_math.h"

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;

// Reads the row through one pointer, from left to right inclusive, with no range check of its own;
// ShrinkToTag clips the box to the image before it calls this.
bool RowHas(const Buffer& b, int y, int left, int right, uint32_t tag) {
    const uint32_t* p = b.At(left, y);
    for (int x = left; x <= right; ++x)
        if (p[x - left] & tag) return true;
    return false;
}

bool ColumnHas(const Buffer& b, int x, int top, int bottom, uint32_t tag) {
    for (int y = top; y <= bottom; ++y)
        if (*b.At(x, y) & tag) return true;
    return false;
}

// Moves the edges of `box` inward while their row or column holds no pixel
// with `tag`; the box is empty when there is none.
Rect ShrinkToTag(const Buffer& b, Rect box, uint32_t tag) {
    // Rows go first, so the column scans that follow read just the rows left over. With tagged
    // pixels at (3, 2) and (5, 7) in a 10 x 10 image, top stops at 2, bottom at 7, left at 3 and
    // right at 5.
    box = box.Intersect(b.bounds);
    while (box.top <= box.bottom && !RowHas(b, box.top, box.left, box.right, tag)) ++box.top;
    while (box.bottom >= box.top && !RowHas(b, box.bottom, box.left, box.right, tag)) --box.bottom;
    // Without a tagged pixel top has run past bottom, and the column scans have nothing to look
    // at.
    if (box.IsEmpty()) return Rect::Empty();
    while (box.left <= box.right && !ColumnHas(b, box.left, box.top, box.bottom, tag)) ++box.left;
    while (box.right >= box.left && !ColumnHas(b, box.right, box.top, box.bottom, tag)) --box.right;
    return box.IsEmpty() ? Rect::Empty() : box;
}

bool Held(uint8_t bit) { return (MouseShift & bit) != 0; }

// The marked pixels become the brush; false when nothing was changed.
bool MarkedPixelsToBrush(UDBuffer& doc, const Rect& box) {
    ToolHost& host = CurrentToolHost();
    const std::string key = CurrentTool ? CurrentTool->key : std::string();
    // The old brush is pushed before anything else happens, so a refused push leaves both brush
    // and image as they were.
    if (!BrushMenuUndo.push(BrushImage, key, nullptr, -1, 0, 0, 0)) return false;
    Buffer pixels, colored;
    const bool fits = box.Width() * box.Height() <= kBrushPixelLimit;
    // Colours come from the undo state, not from the document, which may show outlines drawn
    // during the marking; the document supplies just the Mark bits in the loop below.
    if (fits) ReadUndoImage(doc, pixels, box.left, box.top, box.right, box.bottom);
    if (!fits || pixels.Empty() || !colored.Alloc({pixels.Width(), pixels.Height()})) {
        LangMessageBox("BrTooBig", "Err", MB_ICONEXCLAMATION);
        BrushMenuUndo.undo(BrushImage, false);
        return false;
    }
    for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x) {
            // The copy counts from 0 while the document uses image coordinates: with box.left 40,
            // image column 42 is column 2 here. Unmarked pixels turn transparent, so the brush
            // keeps the shape of the marked area and not its box.
            uint32_t& p = *pixels.At(x - box.left, y - box.top);
            p = (*doc.At(x, y) & PixelTag::Mark) ? BrushPixelOfImage(p) : PixelTag::Transparent;
        }
    // The copy has to be made before the next line moves the pixels away.
    colored.Copy(pixels, {0, 0}, kAll);
    static_cast<Buffer&>(BrushImage) = std::move(pixels);
    static_cast<Buffer&>(ColoredBrush) = std::move(colored);
    // FindUnusedColour reads ColoredBrush, so the new one must be in place by now.
    BrushState.keyColour = FindUnusedColour(BrushImage.Width() * BrushImage.Height());
    ++BrushImage.changes;

    if (Held(mouseshift::Right)) {
        // The marked pixels are cut out of the image: the entry pushed for
        // the marks stays as the undo step of the cut.
        const uint8_t colourise = FillSolidTool.colourise;
        // The fill tool is a shared object: its colourise setting is put aside for this one fill
        // and given back right after it.
        FillSolidTool.colourise = 0;
        SetClipView();
        FillSolidTool.Apply(BackgroundColourPixel());
        FillSolidTool.colourise = colourise;
        // Marks the clip view did not reach are not left for later fills.
        Buffer view;
        view.Alloc(doc, box, true);
        view.Bool(1, ~PixelTag::Mark);
        ++doc.changes;
        ExtendDirtyRect(box.left, box.top, box.right, box.bottom);
        ExtendUndo(doc, DirtyRect.left, DirtyRect.top, DirtyRect.right, DirtyRect.bottom);
        InvalidateImageRect(box.left, box.top, box.right + 1, box.bottom + 1);
    } else {
        // Nothing is cut, so rolling back the state pushed for the marks leaves the image as it
        // was before the marking.
        host.RollBackNewest(doc);
    }
    BrushState.hotX = int16_t(box.left);
    BrushState.hotY = int16_t(box.top);
    BrushState.custom = 1;
    int ax = 0, ay = 0;
    BrushAnchorOffset(ax, ay);
    MoveCursorTo(box.left + ax, box.top + ay);
    CropBrush();
    SetBrushPaintMode();
    return true;
}

// Alt takes the marked pixels out of the selection, Ctrl adds them, and with neither they replace
// it. Alt wins when both are held.
void MarkedPixelsToSelection(UDBuffer& doc, const Rect& box) {
    const bool alt = Held(mouseshift::Alt);
    if (!alt && !Held(mouseshift::Ctrl) && doc.outline) {
        // The old selection's box joins the dirty area before Deselect drops the selection, so the
        // place it leaves is covered too.
        ExtendDirtyRect(doc.selLeft, doc.selTop, doc.selRight, doc.selBottom);
        Deselect(doc, false);
    }
    // The box may grow too large here, as with Alt, where marks can lie outside the selection.
    // FinishSelectionChange shrinks it again to the pixels that are really selected.
    doc.selLeft = std::min(doc.selLeft, box.left);
    doc.selTop = std::min(doc.selTop, box.top);
    doc.selRight = std::max(doc.selRight, box.right);
    doc.selBottom = std::max(doc.selBottom, box.bottom);
    ExtendDirtyRect(doc.selLeft, doc.selTop, doc.selRight, doc.selBottom);
    ExtendUndo(doc, DirtyRect.left, DirtyRect.top, DirtyRect.right, DirtyRect.bottom);

    // The saved pixels are those before the marks: outlines drawn for the
    // marking go with them.
    Buffer saved;
    ReadUndoImage(doc, saved, doc.selLeft, doc.selTop, doc.selRight, doc.selBottom);
    for (int y = doc.selTop; y <= doc.selBottom; ++y)
        for (int x = doc.selLeft; x <= doc.selRight; ++x) {
            uint32_t& p = *doc.At(x, y);
            if ((p & PixelTag::Mark) == 0) continue;
            // Without saved pixels the current colour stays and just the tags change.
            const uint32_t before = saved.Empty() ? p : *saved.At(x - doc.selLeft, y - doc.selTop);
            p = alt ? before & ~(PixelTag::Mark | PixelTag::Selected)
                    : (before & ~PixelTag::Mark) | PixelTag::Selected;
        }
    FinishSelectionChange(doc);
}

}  // namespace

// Tightens the selection box to the selected pixels and then rebuilds the outline from it. The
// search does not leave the old box, so callers must first widen it around every pixel they
// select. If no selected pixel is left, as when Alt removes the last one, the selection is dropped
// and no outline is traced.
void FinishSelectionChange(UDBuffer& doc) {
    const Rect box = ShrinkToTag(doc, Rect{doc.selLeft, doc.selTop, doc.selRight, doc.selBottom}, PixelTag::Selected);
    if (box.IsEmpty()) {
        Deselect(doc, false);
        doc.ResetBox();
        return;
    }
    doc.selLeft = box.left, doc.selTop = box.top, doc.selRight = box.right, doc.selBottom = box.bottom;
    TraceSelection(doc, true);
    ScaleOutline(doc);
}

// Looks for marks in the whole image, so the marking and the push of its undo state must come
// first. InstBrush decides whether the marks become the brush or the selection. The brush path
// settles that undo state itself on success; on failure it is rolled back here.
void BrushFromSelection() {
    ToolHost& host = CurrentToolHost();
    UDBuffer* doc = host.ActiveDocument();
    if (doc == nullptr || doc->Empty()) return;
    const Rect box = ShrinkToTag(*doc, doc->bounds, PixelTag::Mark);
    if (box.IsEmpty()) {
        // Nothing to take: the state pushed for the marks goes again.
        host.RollBackNewest(*doc);
        return;
    }
    if (InstBrush) {
        if (!MarkedPixelsToBrush(*doc, box)) host.RollBackNewest(*doc);
    } else {
        MarkedPixelsToSelection(*doc, box);
    }
}

// Looks for a colour missing from the first `count` pixels of ColoredBrush, one channel at a time.
// If the reds in use are 0, 1 and 255, red 2 is free and the result is 0x020000. If all 256 reds
// occur, the rarest is taken and green is counted among the pixels with that red alone, then blue
// in the same way.
uint32_t FindUnusedColour(int count) {
    const int w = ColoredBrush.Width();
    const int64_t all = ColoredBrush.Empty() ? 0 : int64_t(w) * ColoredBrush.Height();
    // An empty brush gives n = 0, so pixel() is not called and never divides by a zero width; the
    // result is then 0.
    const int64_t n = std::clamp<int64_t>(count, 0, all);
    auto pixel = [&](int64_t i) { return *ColoredBrush.At(ColoredBrush.bounds.left + int(i % w),
                                                          ColoredBrush.bounds.top + int(i / w)); };
    // Transparent pixels count as black, so black is not reported as free while one of them is
    // counted.
    auto channel = [](uint32_t v, int shift) { return (v & PixelTag::Transparent) ? 0u : (v >> shift) & 0xFFu; };
    // The least used value of one channel among the pixels `keep` accepts.
    auto leastUsed = [&](int shift, auto keep) {
        std::array<int64_t, 256> counts{};
        for (int64_t i = 0; i < n; ++i) {
            const uint32_t v = pixel(i);
            if ((v & PixelTag::Mark) == 0 && keep(v)) ++counts[channel(v, shift)];
        }
        // Among equally rare values the lowest wins, as min_element returns the first.
        const auto least = std::min_element(counts.begin(), counts.end());
        return std::pair<uint32_t, bool>{uint32_t(least - counts.begin()), *least == 0};
    };
    const auto [r, rFree] = leastUsed(16, [](uint32_t) { return true; });
    if (rFree) return r << 16;
    const auto [g, gFree] = leastUsed(8, [&](uint32_t v) { return channel(v, 16) == r; });
    if (gFree) return r << 16 | g << 8;
    const auto [b, bFree] =
        leastUsed(0, [&](uint32_t v) { return channel(v, 16) == r && channel(v, 8) == g; });
    if (bFree) return r << 16 | g << 8 | b;
    // Getting here takes at least 256 x 256 x 256 = 16,777,216 counted pixels, since even the
    // rarest red and green pair must hold every blue. The background colour may then occur in the
    // brush.
    return BackgroundColourPixel();
}

namespace {

struct ViewScale {
    double z;
    int w, h;  // of the active document
};

ViewScale Scale() {
    ToolHost& host = CurrentToolHost();
    UDBuffer* doc = host.ActiveDocument();
    return ViewScale{UsableZoom(host), doc ? doc->Width() : 0, doc ? doc->Height() : 0};
}

void Invalidate(int l, int t, int r, int b) { CurrentToolHost().InvalidateView(RECT{l, t, r, b}); }

}  // namespace

// Draws lines through the middle of image pixel (x, y) across the whole picture. At zoom 4, x = 10
// gives view column 10 * 4 + 2 = 42. Being exclusive or, a second call with the same pixel and
// zoom takes the cross away.
void XorCrossOnView(int x, int y) {
    const ViewScale s = Scale();
    const int vx = TruncToInt(x * s.z + s.z / 2), vy = TruncToInt(y * s.z + s.z / 2);
    ToolHost& host = CurrentToolHost();
    host.XorLine(vx, 0, vx, TruncToInt(s.z * s.h - 1));
    host.XorLine(0, vy, TruncToInt(s.z * s.w - 1), vy);
}

void InvalidateCrossOnView(int x, int y) {
    const ViewScale s = Scale();
    // The same centre as in XorCrossOnView; if one formula changes without the other, the strips
    // miss the lines.
    const int vx = TruncToInt(x * s.z + s.z / 2), vy = TruncToInt(y * s.z + s.z / 2);
    Invalidate(vx - 1, -1, vx + 1, TruncToInt(s.h * s.z));
    Invalidate(-1, vy - 1, TruncToInt(s.w * s.z), vy + 1);
}

void XorRectOnView(int x1, int y1, int x2, int y2) {
    const double z = Scale().z;
    const int l = TruncToInt(x1 * z), t = TruncToInt(y1 * z);
    // The far edges are the last view pixel of x2 and y2: at zoom 4, x1 = 2 and x2 = 5 give 8 and
    // 23.
    const int r = TruncToInt(x2 * z + z - 1), b = TruncToInt(y2 * z + z - 1);
    ToolHost& host = CurrentToolHost();
    if (l == r && t == b) return;
    // A box one view pixel wide or high is drawn as a single line, because two sides on the same
    // pixels would cancel each other out.
    if (l == r) {
        host.XorLine(l, t, l, b);
    } else if (t == b) {
        host.XorLine(l, t, r, t);
    } else {
        host.XorLine(l, t, r, t);
        host.XorLine(r, t, r, b);
        host.XorLine(r, b, l, b);
        host.XorLine(l, b, l, t);
    }
}

// Invalidates four thin strips along the edges XorRectOnView draws, so the inside need not be
// repainted. At zoom 4, x1 = 2 and x2 = 5 give a left strip from 7 to 9 and a right one from 23 to
// 24.
void InvalidateRectOnView(int x1, int y1, int x2, int y2) {
    const double z = Scale().z;
    const int l = TruncToInt(x1 * z - 1), t = TruncToInt(y1 * z - 1);
    const int r = TruncToInt(x2 * z + z), b = TruncToInt(y2 * z + z);
    Invalidate(l, t, r, TruncToInt(y1 * z + 1));
    Invalidate(l, t, TruncToInt(x1 * z + 1), b);
    Invalidate(l, TruncToInt(y2 * z + z - 1), r, b);
    Invalidate(TruncToInt(x2 * z + z - 1), t, r, b);
}
