/*
 * Lays out, measures and draws multi-line text, first as a preview over the view and then, on
 * Commit, into the picture. Click and MouseMove set the position and call Render, which measures
 * the block, places it about the chosen handle and has DrawLines write into a copy of the area or
 * into ViewClip. The measured size travels through the globals TextBoxWidth and TextBoxHeight, so
 * Render must set them before the block is placed or a line is aligned. Measuring and drawing use
 * the same renderer, scales, pitch and effect sizes; a change to one side has to be made on the
 * other.
 */
#include "text_tool.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "brush_engine.h"
#include "colour_pick.h"
#include "document/udbuffer.h"
#include "document/undo.h"
#include "font.h"
#include "lang/lang.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "shell/startup.h"
#include "text_form.h"
#include "tool_manager/tool_host.h"

P_text TextTool;
TTextForm* TextForm = nullptr;
int TextBoxWidth = 0, TextBoxHeight = 0;
int TextPosX = 0, TextPosY = 0;
int TextFormLeft = -1, TextFormTop = 0;

namespace {

constexpr uint32_t kTransparent = PixelTag::Transparent;

// Lines in TextFont, the one the window sets.
class SystemTextRenderer : public TextRenderer {
public:
    Pair<int> Extent(const std::string& line) override { return Buffer::GetTextExtent(Font(), line); }
    void Draw(Buffer& target, Pair<int> at, const std::string& line, uint32_t colour) override {
        target.OutText(Font(), at, line, colour);
    }

private:
    // Looked up at each call, so a replaced TextFont takes effect at once; without a font the
    // handle is null.
    static HFONT Font() { return TextFont ? TextFont->Handle() : nullptr; }
};

SystemTextRenderer systemRenderer;
// Never null: SetTextRenderer turns a null argument into the system renderer, so callers use it
// unchecked. It is a borrowed pointer, and an installed renderer must outlive its use.
TextRenderer* renderer = &systemRenderer;

// A float to an int with the limits of the pictures, NaN as 0.
int Truncated(double v) {
    // Infinities give 0 too, not the limit. The clamp below comes before the cast because
    // converting a double outside int's range is undefined.
    if (!std::isfinite(v)) return 0;
    return int(std::trunc(std::clamp(v, -1e9, 1e9)));
}

}  // namespace

TextRenderer* SetTextRenderer(TextRenderer* r) {
    // The built-in renderer is reported as null, so handing the result back to this function
    // restores whatever was there before.
    TextRenderer* previous = renderer == &systemRenderer ? nullptr : renderer;
    renderer = r ? r : &systemRenderer;
    return previous;
}

TextRenderer& CurrentTextRenderer() { return *renderer; }

std::vector<std::string> SplitTextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        // Steps over the LF of a CR LF pair, which would otherwise count as a second line end.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        lines.push_back(std::move(line));
        // A moved-from string has unspecified contents, so it is emptied before the next line is
        // gathered.
        line.clear();
    }
    // "a\r\nb\n" gives "a" and "b". The result has at least one entry, which MeasureHeight relies
    // on for its line count.
    if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
    return lines;
}

int CharsetOfLayout(int languageId) {
    // Only the low word counts: 0x04190419 becomes 1049 and gives 204.
    switch (languageId & 0xFFFF) {
    case 1026: case 1049: case 1058: case 1059: case 3098: return 204;  // Cyrillic
    case 1029: case 1038: case 1045: case 1048: case 1050: case 1051: case 1052: case 1060: return 238;  // East European
    case 1032: return 161;  // Greek
    case 1055: return 162;  // Turkish
    case 1061: case 1062: case 1063: return 186;  // Baltic
    default: return 0;
    }
}

// The row sets up and down, the column left and right. In each case up + down is h and left +
// right is w, which gives TextBlockRect its exact size.
TextHandleOffsets HandleOffsetsOf(int handle, int w, int h) {
    TextHandleOffsets o{};
    switch (std::clamp(handle, 0, 8) / 3) {
    case 0: o.up = 1, o.down = h - 1; break;
    case 1: o.up = h / 2, o.down = h - h / 2; break;
    default: o.up = h - 1, o.down = 1; break;
    }
    switch (std::clamp(handle, 0, 8) % 3) {
    case 0: o.left = 1, o.right = w - 1; break;
    case 1: o.left = w / 2, o.right = w - w / 2; break;
    default: o.left = w - 1, o.right = 1; break;
    }
    return o;
}

Rect TextBlockRect(int px, int py, const TextHandleOffsets& o) {
    // The + 1 on the left and top makes the inclusive rectangle exactly w by h. With w = 7 and a
    // middle handle, left is 3 and right 4, so it runs from px - 2 to px + 4, seven pixels.
    return Rect{px - o.left + 1, py - o.up + 1, px + o.right, py + o.down};
}

// Shares the spare room among the spaces still to come. With 10-pixel characters, "a b" is 30
// wide; for a target of 50 the gap is 20, so "a " stands at 0 and "b" at 40, ending at 50. A line
// wider than the target gets negative gaps, and one without spaces stays at 0.
std::vector<PlacedWord> JustifyLine(const std::string& line, int target, TextRenderer& r) {
    std::vector<PlacedWord> words;
    int k = int(std::count(line.begin(), line.end(), ' '));
    double pen = 0, rest = r.Extent(line).x, room = target;
    size_t from = 0;
    for (; k >= 0; --k) {
        // Worked out anew for each word from what is left, so the pixels lost by truncating the
        // pen are spread over later gaps. The last word has k = 0 and needs no gap.
        const double gap = k > 0 ? (room - rest) / k : 0;
        const size_t space = k > 0 ? line.find(' ', from) : std::string::npos;
        std::string word = space == std::string::npos ? line.substr(from) : line.substr(from, space - from + 1);
        from = space == std::string::npos ? line.size() : space + 1;
        const int ww = word.empty() ? 0 : r.Extent(word).x;
        words.push_back({std::move(word), Truncated(pen)});
        pen = Truncated(ww + gap + pen);
        room = Truncated(room - (ww + gap));
        rest -= ww;
    }
    return words;
}

P_text::P_text() {
    kind = toolkind::Transient;
    undo = false;
    deselect = false;
    outside = 0;
    grid = true;
    help = 3100;
    steps = 2;
    key = "TextIcon";
    cursor = -59;
}

int P_text::AA() const { return AntiAlias ? 1 : 0; }

// The scales as the window's limits allow.
double P_text::ScaleX() const {
    // A scale that is not finite counts as 100. The lower limit keeps the result above zero, as
    // DrawLines divides by it. With AntiAlias on the scale is halved, so a 200-pixel line at 100
    // comes out 100 wide.
    return std::clamp(std::isfinite(widthScale) ? double(widthScale) : 100.0, 0.01, 999.99) * 0.01 / (AA() + 1);
}
double P_text::ScaleY() const {
    return std::clamp(std::isfinite(heightScale) ? double(heightScale) : 100.0, 0.01, 999.99) * 0.01 / (AA() + 1);
}

int P_text::MeasureWidth(const std::string& s) const {
    int m = 1;
    for (const std::string& line : SplitTextLines(s))
        if (!line.empty()) m = std::max(m, renderer->Extent(line).x);
    // The outline adds a pixel on both sides, the shadow its depth on one. Empty text still
    // measures at least 1.
    return std::max(1, Truncated(ScaleX() * m + 2 * Outline() + ShadowDepth() + 0.5));
}

int P_text::LineHeight() const {
    const int h = renderer->Extent("X").y;
    return Truncated(ScaleY() * h + 2 * Outline() + 1);
}

int P_text::MeasureHeight(const std::string& s) const {
    // DrawLines clamps the pitch in the same way; if the two differed, the lines would not match
    // the measured block. The initial spacing of 0 acts as 1.
    const int pitch = std::clamp(spacing, 1, 512);
    const int64_t n = int64_t(SplitTextLines(s).size());
    const int64_t a = 1 + n * pitch;
    // One full line plus a pitch for each further one: three lines at pitch 20 with a line height
    // of 17 and no shadow give 17 - 20 + 61 = 58.
    return Truncated(double(ShadowDepth()) + double(LineHeight() - pitch + a));
}

TextHandleOffsets P_text::HandleOffsets() const { return HandleOffsetsOf(handle, TextBoxWidth, TextBoxHeight); }

Rect P_text::BlockAt(int px, int py) const { return TextBlockRect(px, py, HandleOffsets()); }

void P_text::InvalidateArea() { CurrentToolHost().ClearPreview(); }

bool P_text::Render(bool repaint, bool commit) {
    ToolHost& host = CurrentToolHost();
    UDBuffer* doc = host.ActiveDocument();
    if (!doc || doc->Empty()) return false;
    TextBoxWidth = MeasureWidth(text);
    TextBoxHeight = MeasureHeight(text);
    TextPosX = x;
    TextPosY = y;
    const Rect r = BlockAt(TextPosX, TextPosY);
    // A copy of the picture under the block: the preview is drawn into it,
    // and a commit compares with it and falls back on it.
    const int64_t w = int64_t(r.right) - r.left + 1, h = int64_t(r.bottom) - r.top + 1;
    // Checked in 64 bits before allocating, so a huge text or scale is refused instead of
    // overflowing the product.
    if (w > kBrushSideLimit || h > kBrushSideLimit || w * h > kBrushPixelLimit) return false;
    Buffer copy;
    try {
        if (!copy.Alloc(Pair<int>{int(w), int(h)})) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Moves the copy to the block's place, so that image coordinates address it just as they do
    // the picture.
    copy.bounds = r;
    copy.Box(r, kTransparent);
    copy.Copy(*doc, Pair<int>{0, 0}, 0xFFFFFFFFu);
    if (!commit) {
        if (!DrawLines(copy, r.left, r.top)) return false;
        host.ShowPreviewPatch(std::move(copy));
    } else {
        SetClipView();
        if (!DrawLines(ViewClip, r.left, r.top)) {
            // A line that found no memory takes the ones before it back.
            doc->Copy(copy, Pair<int>{0, 0}, 0xFFFFFFFFu);
            InvalidateImageRect(r.left, r.top, r.right + 1, r.bottom + 1);
            return false;
        }
        if (!InstBrush) SelectChanged(Rect{r.left, r.top, r.left + TextBoxWidth - 1, r.top + TextBoxHeight - 1}, copy);
        InvalidateImageRect(r.left, r.top, r.right + 1, r.bottom + 1);
    }
    if (repaint) host.RepaintView();
    // Reached only after a successful drawing; Commit takes the area for its undo step from here.
    ExtendDirtyRect(r.left, r.top, r.right, r.bottom);
    return true;
}

bool P_text::DrawLines(Buffer& target, int x0, int y0) {
    const int O = Outline(), DS = ShadowDepth();
    const int A = AA();
    const double sx = ScaleX(), sy = ScaleY();
    const uint32_t draw = DrawingColourPixel() & PixelTag::ColorMask;
    const uint32_t back = BackgroundColourPixel() & PixelTag::ColorMask;
    const uint32_t shadow = shadowColour & PixelTag::ColorMask;
    const int pitch = std::clamp(spacing, 1, 512);
    double yy = y0;
    Buffer line;
    for (const std::string& s : SplitTextLines(text)) {
        const Pair<int> extent = s.empty() ? Pair<int>{0, 0} : renderer->Extent(s);
        const int w = extent.x, h = extent.y;
        int wScaled, hScaled = Truncated(h * sy + 0.5);
        bool made;
        if (alignment == 4) {
            // Undoes the scaling to get the room in font pixels. With sx 0.5, a box of 200,
            // outline and shadow depth 2: 196 / 0.5 - 0.5 gives 391, which scales back to 196.
            const int target = Truncated(Truncated(TextBoxWidth - 2 * O - DS) / sx - 0.5);
            made = target < 1 || h < 1 || line.Alloc({target, h});
            if (made && !line.Empty()) {
                line.Box(line.bounds, kTransparent);
                for (const PlacedWord& word : JustifyLine(s, target, *renderer))
                    if (!word.text.empty()) renderer->Draw(line, {word.x, 0}, word.text, draw);
            }
            wScaled = Truncated(target * sx + 0.5);
        } else {
            // An empty line needs no buffer and counts as made; it only moves yy on.
            made = w < 1 || h < 1 || line.Alloc({w, h});
            if (made && !line.Empty()) {
                line.Box(line.bounds, kTransparent);
                renderer->Draw(line, {0, 0}, s, draw);
            }
            wScaled = Truncated(w * sx + 0.5);
        }
        if (!made) return false;
        const int ty = Truncated(yy);
        if (!line.Empty() && wScaled > 0 && hScaled > 0 && !target.Empty()) {
            const int L = Truncated(double(DS) + 2 * O + wScaled);
            int t = x0;
            if (alignment == 2) t = x0 + (TextBoxWidth - L) / 2;
            else if (alignment == 3) t = x0 + TextBoxWidth - L;
            const Pair<int> size{wScaled, hScaled};
            auto put = [&](int px, int py, int mode) { target.Scale(line, size, {px, py}, kTransparent, mode); };
            // Layers go down back to front: shadow, outline, then the text again on top. One
            // buffer serves them all by recolouring, which works because the renderer writes in
            // exactly the colour given.
            put(t + O, ty + O, 0);
            if (DS) {
                line.ChColor(draw, shadow);
                if (O) {
                    // Nine stamps give the shadow the same thickened shape as the outlined text.
                    for (int i = 0; i <= 2; ++i)
                        for (int j = 0; j <= 2; ++j) put(t + DS + i, ty + DS + j, A);
                } else {
                    put(t + DS, ty + DS, A);
                }
            }
            if (O) {
                // The glyphs hold the shadow colour if a shadow was drawn, else still the drawing
                // colour. Stamps at offsets 0 to 2 around text at offset 1 leave a one-pixel rim.
                line.ChColor(DS ? shadow : draw, back);
                for (int i = 0; i <= 2; ++i)
                    for (int j = 0; j <= 2; ++j) put(t + i, ty + j, A);
                line.ChColor(back, draw);
            } else if (DS) {
                line.ChColor(shadow, draw);
            }
            put(t + O, ty + O, A);
        }
        // Without this a following empty line would find the old buffer and draw this line a
        // second time.
        line.Free();
        yy = Truncated(yy + pitch);
    }
    return true;
}

// Every pixel the text changed becomes selected, and the selection is
// outlined around them.
void P_text::SelectChanged(const Rect& block, const Buffer& before) {
    UDBuffer* doc = CurrentToolHost().ActiveDocument();
    if (!doc || doc->Empty() || before.Empty()) return;
    // Limits the loop to pixels that both the picture and the copy have, since the block may reach
    // beyond the picture.
    const Rect cut = block.Intersect(doc->bounds).Intersect(before.bounds);
    if (cut.left > cut.right || cut.top > cut.bottom) return;
    for (int py = cut.top; py <= cut.bottom; ++py)
        for (int px = cut.left; px <= cut.right; ++px) {
            uint32_t* p = doc->At(px, py);
            if (*p != *before.At(px, py)) *p |= PixelTag::Selected;
        }
    doc->selLeft = cut.left;
    doc->selTop = cut.top;
    doc->selRight = cut.right;
    doc->selBottom = cut.bottom;
    TraceSelection(*doc, true);
    ScaleOutline(*doc);
}

void P_text::MoveTo(int px, int py) {
    // Raised only around the window's update, so that code run by it can tell the tool's own move
    // from a user's change.
    updating = true;
    x = px;
    y = py;
    ShowTextPosition();
    updating = false;
}

void P_text::MouseMove() {
    if (mode == 0) {
        if (OutsidePicture || ViewClip.Empty()) return;
        if (ToolX < ViewClip.bounds.left || ToolX > ViewClip.bounds.right || ToolY < ViewClip.bounds.top ||
            ToolY > ViewClip.bounds.bottom)
            return;
        CurrentToolHost().SetStatusText(2, ColourReadout(*ViewClip.At(ToolX, ToolY), ColorInHex));
        return;
    }
    if (ToolStep != 3 && ToolStep != 1) return;
    MoveTo(ToolX, ToolY);
    Render(true, false);
    // Step 1 allows a single redraw, while step 3 goes on following the mouse.
    if (ToolStep == 1) ToolStep = 0;
}

void P_text::HidePreview() {
    if (ToolStep == 3) InvalidateArea();
}

void P_text::Click() {
    InvalidateArea();
    if (mode == 1) {
        MoveTo(ToolX, ToolY);
        if (MouseHeld) return;  // the drag redraws
        Render(true, false);
        return;
    }
    SetClipView();
    if (!ViewClip.Empty() && MouseX >= ViewClip.bounds.left && MouseX <= ViewClip.bounds.right &&
        MouseY >= ViewClip.bounds.top && MouseY <= ViewClip.bounds.bottom) {
        shadowColour = *ViewClip.At(MouseX, MouseY) & PixelTag::ColorMask;
        ShowShadowColour();
    }
    CurrentToolHost().SetStatusText(2, "");
    // Placing resumes even if the click missed the clip; the shadow colour then stays as it was.
    mode = 1;
    SetToolPrompt(this, "TextIP");
    Render(true, false);
}

void P_text::Activate() {
    SetToolPrompt(this, "TextIP");
    mode = 1;
    kind = 0;
    OpenTextForm();
    updating = false;
    TextSettingsChanged(true);
}

void P_text::Deactivate(P_icon*) {
    // The window goes first, so a preview drawn while it closes is cleared as well.
    CloseTextForm();
    InvalidateArea();
}

bool P_text::Commit() {
    ToolHost& host = CurrentToolHost();
    UDBuffer* doc = host.ActiveDocument();
    if (!doc) return false;
    InvalidateArea();
    // Done before PushUndo, so the text's own undo state starts from a picture without a
    // selection.
    if (doc->outline) host.Deselect(*doc);
    if (!host.PushUndo(*doc, "TextIcon", Rect{0, 0, doc->Width() - 1, doc->Height() - 1})) {
        Render(true, false);
        return false;
    }
    // Empties the area gathered by earlier previews, so ExtendUndo below gets only what this
    // commit drew.
    ResetDirtyRect();
    if (!Render(true, true)) {
        // Our state alone goes; a deselection's before it stays.
        host.RollBackNewest(*doc);
        LangMessageBox("NoMem", "Err", MB_ICONEXCLAMATION);
        Render(true, false);
        return false;
    }
    ExtendUndo(*doc, DirtyRect.left, DirtyRect.top, DirtyRect.right, DirtyRect.bottom);
    updating = true;
    // Moves the next text below this one: y = 40 and a height of 58 give 98. The height must be
    // taken before the text is cleared.
    if (!text.empty()) y += MeasureHeight(text);
    text.clear();
    updating = false;
    ++doc->changes;
    return true;
}
