#pragma once
// The text tool: multi-line text written into the picture from the text
// window, shown over the view as a live preview (the picture is not touched)
// until OK writes it for good.
#include <cstdint>
#include <string>
#include <vector>

#include "buffer.h"
#include "tool_manager/tool_base.h"

class TTextForm;

// Measures and draws one line of text. The program's draws with TextFont;
// tests put in one whose glyphs are plain boxes.
class TextRenderer {
public:
    virtual ~TextRenderer() = default;
    // Width and height of a line in font pixels.
    virtual Pair<int> Extent(const std::string& line) = 0;
    // Writes a line in exactly `colour` with its top-left at `at`.
    virtual void Draw(Buffer& target, Pair<int> at, const std::string& line, uint32_t colour) = 0;
};
// Installs a renderer (null puts the one of TextFont back); returns the previous.
TextRenderer* SetTextRenderer(TextRenderer* renderer);
TextRenderer& CurrentTextRenderer();

// Bits of P_text::style.
namespace textstyle {
constexpr int32_t Bold = 1, Italic = 2, Underline = 4, Outline = 8, Shadow = 16;
}

// Lines of a text; CR LF ends a line (a lone CR or LF too), and one at the
// very end adds no empty line. An empty text is one empty line.
std::vector<std::string> SplitTextLines(const std::string& text);

// The character set a font takes for a keyboard layout (its language id).
int CharsetOfLayout(int languageId);

// How far the text block reaches from its position on each side.
struct TextHandleOffsets {
    int up, down, left, right;
    bool operator==(const TextHandleOffsets&) const = default;
};
// Offsets of handle cell 0..8 (row × 3 + column) for a block width × height.
TextHandleOffsets HandleOffsetsOf(int handle, int width, int height);
// The block's rectangle (inclusive) for a position.
Rect TextBlockRect(int px, int py, const TextHandleOffsets& o);

// Where each word of a justified line goes: the line's words (each with its
// trailing space) and their pen positions in font pixels, spread over `target`.
struct PlacedWord {
    std::string text;
    int x;
    bool operator==(const PlacedWord&) const = default;
};
std::vector<PlacedWord> JustifyLine(const std::string& line, int target, TextRenderer& renderer);

class P_text : public P_icon {
public:
    P_text();
    void MouseMove() override;
    void HidePreview() override;
    void Click() override;
    void Activate() override;
    void Deactivate(P_icon* next) override;

    // Measuring (font pixels scaled to image pixels, effects included).
    int MeasureWidth(const std::string& text) const;
    int MeasureHeight(const std::string& text) const;
    int LineHeight() const;
    TextHandleOffsets HandleOffsets() const;
    // Takes the preview off the view.
    void InvalidateArea();
    // Shows the text at the position over the view, or with `commit` draws it
    // into the picture; false when the copy of the area under it could not be
    // made or a line found no memory (nothing drawn).
    bool Render(bool repaint, bool commit);
    // Writes the lines into `target` (image coordinates) with the block's
    // top-left at (x0, y0); false when a line buffer found no memory.
    bool DrawLines(Buffer& target, int x0, int y0);
    // OK of the text window: writes the text for good with an undo step.
    // False (and "NoMem" told) when it could not be written: the text stays.
    bool Commit();

    // What the window shows, kept between uses.
    std::string text;
    int32_t x = 0, y = 0;
    int32_t fontIndex = -1;
    int32_t fontSize = 16;
    int32_t spacing = 0;
    int32_t style = 0;
    uint32_t shadowColour = 0x808080;  // pixel value
    int32_t shadowDepth = 2;
    float widthScale = 100, heightScale = 100;
    int32_t handle = 4;
    int32_t alignment = 1;
    bool updating = false;
    int32_t mode = 1;  // 1 placing the text, 0 picking the shadow colour

private:
    int Outline() const { return (style & textstyle::Outline) ? 1 : 0; }
    int ShadowDepth() const { return (style & textstyle::Shadow) ? shadowDepth : 0; }
    int AA() const;
    double ScaleX() const;
    double ScaleY() const;
    Rect BlockAt(int px, int py) const;
    void MoveTo(int px, int py);
    // Selects every pixel of the block that differs from `before`.
    void SelectChanged(const Rect& block, const Buffer& before);
};

extern P_text TextTool;
extern TTextForm* TextForm;
extern int TextBoxWidth, TextBoxHeight;
extern int TextPosX, TextPosY;
extern int TextFormLeft, TextFormTop;
