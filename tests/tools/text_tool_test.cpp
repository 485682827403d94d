// The text tool: its layout arithmetic with glyphs that are plain boxes, its
// preview and OK through the tool host, and its window with the system's fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/main_form_fixture.h"
#include "text_fit.h"
#include "app/tool_support/event_script.h"
#include "app/tool_support/logging_tool.h"
#include "brush_engine.h"
#include "history_tool_host.h"
#include "lang/lang.h"
#include "settings/settings.h"
#include "text_form.h"
#include "text_tool.h"
#include "types.h"
#include "ui/pump.h"

namespace {

// Text, outline, shadow and page each have their own colour, so one pixel tells which drawing pass
// reached it last.
constexpr uint32_t kDraw = 0x112233, kBack = 0x445566, kShadow = 0x808080, kWhite = 0xFFFFFF;

// Every character advances 6 pixels; all but the blank draw a 5 x height box.
class BoxGlyphs : public TextRenderer {
public:
    int height = 14;
    // The width includes the blank column after the last character: "AB" is 12 wide, though its
    // last box ends at column 10. Empty text measures 0 by 0.
    Pair<int> Extent(const std::string& s) override {
        return s.empty() ? Pair<int>{0, 0} : Pair<int>{6 * int(s.size()), height};
    }
    // The box of character i covers columns 6i to 6i + 4 from the start, so "AB" at 0 fills 0 to 4
    // and 6 to 10 and leaves column 5 free.
    void Draw(Buffer& b, Pair<int> at, const std::string& s, uint32_t colour) override {
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i] != ' ') b.Box(Rect{at.x + 6 * int(i), at.y, at.x + 6 * int(i) + 4, at.y + height - 1}, colour);
    }
};

// The text tool's fields, taken and put back: the tool object lives on.
struct TextToolFields {
    std::string text;
    int32_t x, y, fontIndex, fontSize, spacing, style;
    uint32_t shadowColour;
    int32_t shadowDepth;
    float widthScale, heightScale;
    int32_t handle, alignment, mode;
    uint16_t kind;
    int left, top;

    static TextToolFields Take() {
        const P_text& t = TextTool;
        return {t.text, t.x, t.y, t.fontIndex, t.fontSize, t.spacing, t.style, t.shadowColour, t.shadowDepth,
                t.widthScale, t.heightScale, t.handle, t.alignment, t.mode, t.kind, TextFormLeft, TextFormTop};
    }
    // Also clears `updating`, which Take does not save, so the tool never comes out of here in the
    // middle of an update.
    void Put() const {
        P_text& t = TextTool;
        t.text = text, t.x = x, t.y = y, t.fontIndex = fontIndex, t.fontSize = fontSize, t.spacing = spacing;
        t.style = style, t.shadowColour = shadowColour, t.shadowDepth = shadowDepth;
        t.widthScale = widthScale, t.heightScale = heightScale, t.handle = handle, t.alignment = alignment;
        t.mode = mode, t.kind = kind, t.updating = false;
        TextFormLeft = left, TextFormTop = top;
    }
};

// The tool as the window leaves it at first use, on an 80 x 60 white picture.
class TextToolTest : public MainFormTest {
protected:
    explicit TextToolTest(int width = 80, int height = 60) : host(width, height) {
        // Drawing at plain size and in solid colours lets the tests compare single pixels. With
        // InstBrush off, OK leaves the text selected.
        AntiAlias = false;
        InstBrush = false;
        Clipping = false;
        form->DrawCol->SetColor(ColorOfPixel(kDraw));
        form->BackCol->SetColor(ColorOfPixel(kBack));
        // A harmless tool is current before the text tool is chosen, so there is a known one to
        // return to when the window closes.
        SelectTool(&plainTool, true, -1);
        // The font index of -1 marks the first use, for which the window picks a face and a place
        // itself. The line pitch of 20 is what the layout tests count with.
        TextToolFields{"", 0, 0, -1, 16, 20, 0, kShadow, 2, 100, 100, 0, 1, 1, toolkind::Transient, -1, 0}.Put();
        TextBoxWidth = TextBoxHeight = TextPosX = TextPosY = 0;
        SaveUnderBuf.Free();
    }
    // Before the main window goes: leaving the tool closes its window.
    void TearDown() override {
        // The window goes away only while messages are handled, so the test waits for that and
        // then frees the form. The saved fields are put back last, because a closing window leaves
        // its text in the tool.
        SelectTool(&plainTool, true, -1);
        PumpUntil([] { return TextForm == nullptr; }, 2000);
        Application->FreeReleasedForms();
        SaveUnderBuf.Free();
        saved_.Put();
        MainFormTest::TearDown();
    }

    // Alignments 1 to 4 are left, centred, right and justified. Handles count row by row over a 3
    // x 3 grid, from 0 at the top left to 8 at the bottom right.
    void Set(const std::string& text, int style = 0, int alignment = 1, int handle = 0) {
        TextTool.text = text;
        TextTool.style = style;
        TextTool.alignment = alignment;
        TextTool.handle = handle;
    }
    // Reads the document itself with its tag bits, so a selected pixel does not equal its plain
    // colour.
    uint32_t Pixel(int x, int y) const { return *host.document.At(x, y); }
    // What the view shows: the picture with the text's preview over it.
    uint32_t Shown(int x, int y) const { return host.ShownAt(x, y); }

    // Initialized before the constructor body sets the tool's fields, so it keeps the values found
    // on entry.
    TextToolFields saved_ = TextToolFields::Take();
    ToolLog toolLog_;
    // Declared after the log that it is given, so the log already exists when this tool is built.
    LoggingTool plainTool{"plain", toolLog_};
    HistoryToolHost host;
};

// The layout with box glyphs.
class TextLayoutTest : public TextToolTest {
protected:
    // Puts the box glyphs in place of the system's fonts and keeps the renderer that was there.
    // The destructor body gives it back while `glyphs` still exists, so the tool is not left with
    // a pointer to a dead object.
    TextLayoutTest() { previous_ = SetTextRenderer(&glyphs); }
    ~TextLayoutTest() override { SetTextRenderer(previous_); }
    BoxGlyphs glyphs;

private:
    TextRenderer* previous_ = nullptr;
};

// A carriage return followed by a line feed is one line end, and either of them alone is one too.
// Text without any characters still gives one empty line, so the layout has a line to measure.
TEST(TextLines, SplitAtLineEnds) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {""}},
        {"AB", {"AB"}},
        {"AB\r\nC", {"AB", "C"}},
        {"AB\r\n", {"AB"}},  // a line end at the very end adds no line
        {"AB\r\n\r\nC", {"AB", "", "C"}},
        {"A\rB\nC", {"A", "B", "C"}},
        {"\r\n", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitTextLines(c.text), c.lines) << c.text;
}

// Layouts that are not in one of the groups give 0. In the last case 0x04190419 is cut to 0x0419,
// which is 1049, and so gives 204 like the first.
TEST(TextCharset, FromKeyboardLayout) {
    struct Case {
        int layout, charset;
    } cases[] = {
        {1049, 204}, {1026, 204}, {3098, 204}, {1058, 204}, {1059, 204},
        {1029, 238}, {1038, 238}, {1045, 238}, {1048, 238}, {1050, 238}, {1051, 238}, {1052, 238}, {1060, 238},
        {1032, 161}, {1055, 162}, {1061, 186}, {1062, 186}, {1063, 186},
        {1056, 0},   {1033, 0},   {0, 0},
        {0x04190419, 204},  // only the low 16 bits count
    };
    for (const Case& c : cases) EXPECT_EQ(CharsetOfLayout(c.layout), c.charset) << c.layout;
}

// The preferred face wins wherever it stands in the list, then the fallback, then index 0. An
// empty list gives -1, since there is no entry to choose.
TEST(TextFaces, PreferredThenTheMessageFaceThenFirstListed) {
    struct Case {
        std::vector<std::string> faces;
        const char* fallback;
        int index;
    } cases[] = {
        {{"Arial", "Times New Roman", "Verdana"}, "Verdana", 1},
        {{"Arial", "Tahoma", "Verdana"}, "Tahoma", 1},
        {{"Arial", "Tahoma", "Verdana"}, "Verdana", 2},
        {{"Arial", "Tahoma"}, "Segoe UI", 0},
        {{"Arial", "Tahoma"}, "", 0},
        {{"Arial", ""}, "", 0},  // an unknown message face matches no nameless entry
        {{}, "Tahoma", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fallback);
        EXPECT_EQ(PreferredFaceIndex(c.faces, "Times New Roman", c.fallback), c.index);
    }
}

// Under a system without the preferred face, the text tool starts in the
// face of the system's messages, which the system lists.
TEST(TextFaces, TheMessageFaceIsOneTheSystemLists) {
    const std::string face = MessageBoxFontFace();
    ASSERT_FALSE(face.empty());
    const std::vector<std::string> faces = SystemFontFaces();
    EXPECT_NE(std::find(faces.begin(), faces.end(), face), faces.end()) << face;
}

// The offsets are up, down, left and right, and each pair adds up to the height or width. The
// block runs from x - left + 1 to x + right. Centred with a width of 31, the halves are 15 and 16,
// so at x = 10 it covers -4 to 26; the odd pixel goes to the right or to the bottom.
TEST(TextHandles, OffsetsAndBlock) {
    struct Case {
        int handle, w, h;
        TextHandleOffsets offsets;
        Rect block;  // at (10, 20)
    } cases[] = {
        {0, 30, 21, {1, 20, 1, 29}, {10, 20, 39, 40}},    // top-left pixel on the position
        {1, 30, 21, {1, 20, 15, 15}, {-4, 20, 25, 40}},
        {2, 30, 21, {1, 20, 29, 1}, {-18, 20, 11, 40}},
        {3, 30, 21, {10, 11, 1, 29}, {10, 11, 39, 31}},
        {4, 30, 21, {10, 11, 15, 15}, {-4, 11, 25, 31}},  // centred
        {4, 31, 20, {10, 10, 15, 16}, {-4, 11, 26, 30}},
        {5, 30, 21, {10, 11, 29, 1}, {-18, 11, 11, 31}},
        {6, 30, 21, {20, 1, 1, 29}, {10, 1, 39, 21}},
        {8, 30, 21, {20, 1, 29, 1}, {-18, 1, 11, 21}},    // bottom-right pixel at (x + 1, y + 1)
    };
    for (const Case& c : cases) {
        const TextHandleOffsets o = HandleOffsetsOf(c.handle, c.w, c.h);
        EXPECT_EQ(o, c.offsets) << "handle " << c.handle;
        const Rect r = TextBlockRect(10, 20, o);
        EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<int>{c.block.left, c.block.top, c.block.right, c.block.bottom}))
            << "handle " << c.handle;
        // Both edges belong to the block, hence the 1 added to each difference.
        EXPECT_EQ(r.right - r.left + 1, c.w);
        EXPECT_EQ(r.bottom - r.top + 1, c.h);
    }
}

// With glyphs 14 high, the line height is the scaled glyph height plus 1, and the block is the
// pitch times the lines after the first, plus the glyph height, plus 2. Two lines give 20 + 14 + 2
// = 36. An outline adds 2 to width, line height and block height; a shadow adds its depth to width
// and block height only.
TEST_F(TextLayoutTest, MeasuresWithEffectsScalesAndSpacing) {
    constexpr int O = textstyle::Outline, S = textstyle::Shadow;
    struct Case {
        const char* name;
        const char* text;
        int style, depth;
        float sx, sy;
        bool antiAlias;
        int width, lineHeight, height;
    } cases[] = {
        {"two lines, pitch 20, line height 15", "AB\r\nC", 0, 2, 100, 100, false, 12, 15, 36},
        {"shadow 2: two wider and higher", "AB\r\nC", S, 2, 100, 100, false, 14, 15, 38},
        {"outline: two wider, line height two more", "AB\r\nC", O, 2, 100, 100, false, 14, 17, 38},
        {"outline and shadow 3", "AB\r\nC", O | S, 3, 100, 100, false, 17, 17, 41},
        {"a line end at the end adds no line", "AB\r\n", 0, 2, 100, 100, false, 12, 15, 16},
        {"the longest line sets the width", "A\r\nABCDE\r\nAB", 0, 2, 100, 100, false, 30, 15, 56},
        {"empty text: one pixel wide, one line", "", 0, 2, 100, 100, false, 1, 15, 16},
        {"half as wide, twice as high", "ABCD", 0, 2, 50, 200, false, 12, 29, 30},
        {"anti-aliased: drawn at twice the size", "ABCD", 0, 2, 100, 100, true, 12, 8, 9},
        {"shadow depth counts only with the shadow on", "AB", 0, 9, 100, 100, false, 12, 15, 16},
    };
    for (const Case& c : cases) {
        AntiAlias = c.antiAlias;
        TextTool.style = c.style;
        TextTool.shadowDepth = c.depth;
        TextTool.widthScale = c.sx;
        TextTool.heightScale = c.sy;
        // The pitch stays at 20 while the scales change, so the half-width, double-height case
        // shows the glyph scaling alone: 24 becomes 12 and 14 becomes 28, for a line height of 29.
        TextTool.spacing = 20;
        EXPECT_EQ(TextTool.MeasureWidth(c.text), c.width) << c.name;
        EXPECT_EQ(TextTool.LineHeight(), c.lineHeight) << c.name;
        EXPECT_EQ(TextTool.MeasureHeight(c.text), c.height) << c.name;
    }
}

// The room left over is shared among the gaps, and each word keeps its trailing blank. "a b c" is
// 12 + 12 + 6 = 30 wide, so a target of 40 leaves 10, or 5 per gap: the words start at 0, 17 and
// 34.
TEST_F(TextLayoutTest, JustifiedWordsSpreadOverTheTarget) {
    struct Case {
        const char* line;
        int target;
        std::vector<PlacedWord> words;
    } cases[] = {
        {"a b", 29, {{"a ", 0}, {"b", 23}}},
        {"a b c", 40, {{"a ", 0}, {"b ", 17}, {"c", 34}}},
        {"ccccc", 29, {{"ccccc", 0}}},  // one word stays at the left
        {"a b", 18, {{"a ", 0}, {"b", 12}}},  // no room to spare: no gap
    };
    for (const Case& c : cases) EXPECT_EQ(JustifyLine(c.line, c.target, glyphs), c.words) << c.line;
}

TEST_F(TextLayoutTest, JustifiedBlockSpreadsEveryLineToItsWidth) {
    Set("a b\r\nccccc", 0, 4, 0);
    TextTool.x = 5, TextTool.y = 5;
    ASSERT_TRUE(TextTool.Render(false, false));
    // The width comes from the longer line, five characters of 6 pixels.
    EXPECT_EQ(TextBoxWidth, 30);
    // "b" moved from 11 to 28; the last "c" of the second line ends at 33.
    EXPECT_EQ(Shown(5, 5), kDraw);
    EXPECT_EQ(Shown(16, 5), kWhite);
    // The short line is 18 wide and is spread to 29, one less than the block's width, so "b"
    // starts 12 + 11 = 23 from the left edge at 5. Its box ends at 32, which is why column 33 is
    // still white on this line.
    EXPECT_EQ(Shown(28, 5), kDraw);
    EXPECT_EQ(Shown(32, 5), kDraw);
    EXPECT_EQ(Shown(33, 5), kWhite);
    // The second line lies one pitch of 20 below the first. It has no gap to widen, so it keeps
    // its natural place.
    EXPECT_EQ(Shown(5, 25), kDraw);
    EXPECT_EQ(Shown(33, 25), kDraw);
}

TEST_F(TextLayoutTest, AlignmentPlacesEachLine) {
    struct Case {
        // The short line is 12 wide, which leaves 12 free: none of it goes before the line for
        // left, 6 for centred and 12 for right.
        int alignment, firstColumn;  // of the short line "AB" in a block 24 wide at x 10
    } cases[] = {{1, 10}, {2, 16}, {3, 22}};
    for (const Case& c : cases) {
        Set("AB\r\nABCD", 0, c.alignment, 0);
        TextTool.x = 10, TextTool.y = 10;
        ASSERT_TRUE(TextTool.Render(false, false));
        // The column before the line must be blank, which together with the next check fixes the
        // exact start and not just some pixel inside the first box.
        EXPECT_EQ(Shown(c.firstColumn - 1, 10), kWhite) << c.alignment;
        EXPECT_EQ(Shown(c.firstColumn, 10), kDraw) << c.alignment;
        EXPECT_EQ(Shown(10, 30), kDraw) << "the long line fills the block";
        // Takes this case's text off the view, so that the next one is not checked against
        // leftovers.
        TextTool.InvalidateArea();
    }
}

// A plain glyph fills columns 0 to 4 and rows 0 to 13. An outline moves it in by one pixel and
// rings it from 0 to 6 and 0 to 15. A shadow of depth 2 repeats the shape two pixels right and
// down, so with an outline it reaches (8, 17).
TEST_F(TextLayoutTest, ShadowAndOutlinePasses) {
    TextTool.shadowColour = kShadow;
    TextTool.shadowDepth = 2;
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    struct Case {
        const char* name;
        int style;
        std::vector<Probe> probes;
    } cases[] = {
        {"plain", 0, {{0, 0, kDraw}, {4, 13, kDraw}, {5, 0, kWhite}, {0, 14, kWhite}}},
        {"shadow below and right", textstyle::Shadow, {{0, 0, kDraw}, {4, 13, kDraw}, {6, 15, kShadow}, {5, 1, kWhite}}},
        {"outline in the background colour", textstyle::Outline,
         {{0, 0, kBack}, {6, 15, kBack}, {1, 1, kDraw}, {5, 14, kDraw}, {7, 0, kWhite}}},
        {"outline and shadow", textstyle::Outline | textstyle::Shadow,
         {{0, 0, kBack}, {1, 1, kDraw}, {8, 17, kShadow}, {2, 2, kDraw}}},
    };
    for (const Case& c : cases) {
        Set("X", c.style, 1, 0);
        ASSERT_TRUE(TextTool.Render(false, false)) << c.name;
        for (const Probe& p : c.probes)
            EXPECT_EQ(Shown(p.x, p.y), p.colour) << c.name << " at " << p.x << "," << p.y;
        TextTool.InvalidateArea();
    }
}

TEST_F(TextLayoutTest, PreviewLeavesNoTrace) {
    struct Case {
        int style, handle, x, y;
    } cases[] = {
        {0, 0, 10, 10}, {textstyle::Outline, 4, 40, 30}, {textstyle::Shadow, 8, 70, 50},
        {textstyle::Outline | textstyle::Shadow, 0, 70, 50},  // past the right and bottom edges
        {textstyle::Shadow, 8, 3, 3},                          // past the left and top edges
    };
    for (const Case& c : cases) {
        Set("Ab c\r\nxyz", c.style, 2, c.handle);
        TextTool.x = c.x, TextTool.y = c.y;
        // Set up before the text is rendered, so it compares with the picture as it was without a
        // preview.
        PreviewTraceCheck check(host);
        const std::vector<uint32_t> before = host.Pixels();
        ASSERT_TRUE(TextTool.Render(true, false));
        // The two checks belong together: the view must change while the document stays as it was.
        // Without the first, a preview that draws nothing would pass.
        EXPECT_NE(host.Shown(), before) << "the preview shows";
        EXPECT_EQ(host.Pixels(), before) << "over the view only";
        TextTool.InvalidateArea();
        EXPECT_TRUE(check.NoTrace()) << c.style << " " << c.handle;
    }
    EXPECT_TRUE(host.pushes.empty()) << "a preview pushes no state";
}

TEST_F(TextLayoutTest, OkWritesSelectsExactlyTheChangedPixelsAndMovesDown) {
    // This text with a shadow of depth 2 measures 14 x 38, from which the selection box and the
    // move down are worked out below.
    Set("AB\r\nC", textstyle::Shadow, 1, 0);
    TextTool.x = 10, TextTool.y = 8;
    // A pixel the text covers that already has the text's colour: not changed.
    host.document.PutPixel({11, 9}, kDraw);
    const std::vector<uint32_t> before = host.Pixels();
    // OK is pressed with a preview showing, so Commit has to take it away before it writes and
    // selects.
    ASSERT_TRUE(TextTool.Render(true, false));  // the preview before OK
    const int changes = host.document.changes;

    ASSERT_TRUE(TextTool.Commit());
    int selected = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            const uint32_t now = Pixel(x, y), old = before[size_t(y) * 80 + x];
            // The selection is kept as a tag bit in the pixel itself, so the tags are masked off
            // before the colour is compared with the old one.
            const bool changed = (now & PixelTag::ColorMask) != old;
            EXPECT_EQ((now & PixelTag::Selected) != 0, changed) << x << "," << y;
            selected += changed;
        }
    EXPECT_GT(selected, 0);
    EXPECT_EQ(Pixel(11, 9), kDraw) << "unchanged, so not selected";
    EXPECT_NE(host.document.outline, nullptr);
    const SelectionBox box = host.document.Box();
    // The box covers the whole text block, columns 10 to 23 and rows 8 to 45, although only the
    // pixels that changed inside it are selected.
    EXPECT_EQ((std::vector<int>{box.left, box.right, box.top, box.bottom}),
              (std::vector<int>{10, 10 + TextBoxWidth - 1, 8, 8 + TextBoxHeight - 1}));
    // The next text starts one block height lower, at 46, so that lines entered one after another
    // do not cover each other.
    EXPECT_EQ(TextTool.y, 8 + 38);
    EXPECT_TRUE(TextTool.text.empty());
    EXPECT_EQ(host.document.changes, changes + 1);
    EXPECT_TRUE(host.preview.empty()) << "the preview went before the text was written";
    // Hiding the preview after OK must not take the written text away with it.
    TextTool.InvalidateArea();
    EXPECT_EQ(Pixel(12, 10) & PixelTag::ColorMask, kDraw) << "still there after the tool looks away";

    EXPECT_EQ(host.pushes, std::vector<std::string>{"TextIcon"});
    ASSERT_EQ(host.UndoStates(), 1);
    ASSERT_TRUE(host.Undo());
    // The comparison is of whole pixels, so the undo has to remove the selection tags along with
    // the text.
    EXPECT_EQ(host.Pixels(), before) << "one undo restores the picture";
}

// The pixel equals the plain colour with no tag bit, and there is no outline, so the text is
// simply painted in.
TEST_F(TextLayoutTest, OkWithInstantBrushSelectsNothing) {
    InstBrush = true;
    Set("AB", 0, 1, 0);
    ASSERT_TRUE(TextTool.Commit());
    EXPECT_EQ(Pixel(0, 0), kDraw);
    EXPECT_EQ(host.document.outline, nullptr);
}

TEST_F(TextLayoutTest, OkWithEmptyTextStillMakesAStep) {
    Set("", 0, 1, 4);
    TextTool.x = 30, TextTool.y = 30;
    const std::vector<uint32_t> before = host.Pixels();
    ASSERT_TRUE(TextTool.Commit());
    // Empty text still measures one pixel by one line, but nothing was written, so the position
    // does not move down.
    EXPECT_EQ(TextTool.y, 30);
    EXPECT_EQ(host.UndoStates(), 1);
    // Compares colours only, since the step may change tags without changing the picture.
    for (size_t i = 0; i < before.size(); ++i) ASSERT_EQ(host.Pixels()[i] & PixelTag::ColorMask, before[i]);
}

// Commit can fail at the undo state or at the memory for the text. Either way the text and
// position stay for another try, the history keeps just the older state, and the picture is
// unchanged.
TEST_F(TextLayoutTest, OkThatCannotWriteKeepsTheTextAndLeavesTheHistory) {
    std::vector<std::string> messages;
    // Collects the messages in place of showing a box that would wait for an answer. The function
    // refers to a local list, so the previous one is put back at the end of the test.
    const LangMessageBoxFunc previousBox = SetLangMessageBoxFunc([&](const std::string& text, const std::string&, UINT) {
        messages.push_back(text);
        return IDOK;
    });
    // An older state of another command, which the failure must not touch.
    ASSERT_TRUE(host.PushUndo(host.document, "Other", Rect{0, 0, 9, 9}));
    const std::vector<uint32_t> before = host.Pixels();

    struct Case {
        const char* name;
        bool failPush;
        std::string text;
        float widthScale;
        size_t messages;
    } cases[] = {
        {"no room for the undo state", true, "AB", 100, 0},
        // Over 32768 pixels wide: the area under it cannot be kept.
        {"no memory for the text", false, std::string(600, 'X'), 999.99f, 1},
    };
    for (const Case& c : cases) {
        messages.clear();
        // The first case fails at the push and is silent; in the second the push is not made to
        // fail, and the user is told about the memory.
        host.failNextPush = c.failPush;
        Set(c.text, 0, 1, 0);
        TextTool.widthScale = c.widthScale;
        TextTool.x = 2, TextTool.y = 2;
        EXPECT_FALSE(TextTool.Commit()) << c.name;
        EXPECT_EQ(TextTool.text, c.text) << c.name;
        EXPECT_EQ(TextTool.y, 2) << c.name;
        // The one state left is the older command's, so a state pushed for the failed text is not
        // left behind.
        EXPECT_EQ(host.UndoStates(), 1) << c.name;
        EXPECT_EQ(messages.size(), c.messages) << c.name;
        if (c.messages) EXPECT_EQ(messages[0], LangText("NoMem"));
        TextTool.InvalidateArea();
        EXPECT_EQ(host.Pixels(), before) << c.name;
    }
    SetLangMessageBoxFunc(previousBox);
}

// The window, with the system's fonts.
class TextFormTest : public TextToolTest {
protected:
    // A picture large enough for the tallest face the system may list first,
    // with the text centred on its position.
    TextFormTest() : TextToolTest(160, 120) {
        // Zero is no usable pitch, so a test can see that the window fills in the font's own line
        // height.
        TextTool.spacing = 0;
        TextTool.handle = 4;
    }
    // Choosing the tool is what opens the window. A fatal check cannot be used in a function that
    // returns a value, so each test checks the pointer again before using it.
    TTextForm* Open() {
        SelectTool(&TextTool, true, -1);
        EXPECT_NE(TextForm, nullptr);
        return TextForm;
    }
};

TEST_F(TextFormTest, OpensAtTheCentreWithTheFirstFaceAndClosesBackToThePreviousTool) {
    TTextForm* f = Open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(CurrentTool, &TextTool);
    EXPECT_EQ(TextTool.kind, 0) << "a two-step tool while the window is open";
    const std::vector<std::string> faces = SystemFontFaces();
    // Which faces exist depends on the system, so the expected one is worked out from the same
    // list that the window shows.
    const bool times = std::find(faces.begin(), faces.end(), "Times New Roman") != faces.end();
    ASSERT_GE(f->FontType->ItemIndex(), 0);
    EXPECT_EQ(f->FontType->Text(), times ? std::string("Times New Roman") : MessageBoxFontFace())
        << "Times New Roman, else the face of the system's messages";
    // Half of 160 and of 120: at first use the window proposes the picture's centre.
    EXPECT_EQ(f->TextXPos->Value(), 80);
    EXPECT_EQ(f->TextYPos->Value(), 60);
    EXPECT_EQ(f->Spacing->Value(), TextTool.LineHeight()) << "the natural pitch at first use";
    EXPECT_EQ(f->ClientWidth(), 382);
    EXPECT_EQ(f->ClientHeight(), 231);
    // The size boxes show their largest value whole, inside their frame.
    for (TRxSpinEdit* box : {f->SizeX, f->SizeY}) {
        EXPECT_GE(box->Width(), SpinEditWidthFor("999.99"));
        EXPECT_LE(box->Left() + box->Width(), f->SizeGroup->Left() + f->SizeGroup->Width());
    }

    const std::vector<uint32_t> before = host.Pixels();
    // Setting the text is enough to bring up the preview; no button is pressed.
    f->TextBox->SetText("Hello");
    EXPECT_NE(host.Shown(), before) << "the text shows at once";
    EXPECT_EQ(host.Pixels(), before) << "over the view only";
    f->CancelBtn->Click();
    // Cancel closes the window at once, so this test does not have to wait for it as those that
    // change tools do.
    EXPECT_EQ(TextForm, nullptr);
    EXPECT_EQ(CurrentTool, &plainTool);
    EXPECT_EQ(TextTool.kind, toolkind::Transient);
    EXPECT_EQ(host.Shown(), before) << "closing takes the preview away";
    EXPECT_EQ(host.Pixels(), before);
    EXPECT_EQ(TextTool.text, "Hello") << "the window's text is kept for the next use";
    EXPECT_TRUE(host.pushes.empty());
}

// Opened again, the window proposes the last place when it lies inside this
// picture, else the picture's centre, so that OK writes where it can be seen.
TEST_F(TextFormTest, ReopenedItProposesAPlaceInsideThePicture) {
    struct Case {
        // The picture is 160 x 120, so (159, 119) is the last place inside it. A coordinate of
        // 160, 120 or -1 is just outside, and one bad coordinate is enough for both to go back to
        // the centre.
        int x, y, wantX, wantY;
    } cases[] = {{30, 20, 30, 20}, {159, 119, 159, 119}, {208, 156, 80, 60}, {160, 10, 80, 60}, {10, 120, 80, 60},
                 {-1, 5, 80, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        TextTool.fontIndex = 0;  // not the first use
        TextTool.x = c.x;
        TextTool.y = c.y;
        TTextForm* f = Open();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->TextXPos->Value(), c.wantX);
        EXPECT_EQ(f->TextYPos->Value(), c.wantY);
        SelectTool(&plainTool, true, -1);
        // The old window has to be gone before the next case opens one, or that case would read
        // the boxes of the old window.
        ASSERT_TRUE(PumpUntil([] { return TextForm == nullptr; }, 2000));
        Application->FreeReleasedForms();
    }
}

TEST_F(TextFormTest, OkSelectsExactlyTheChangedPixels) {
    TTextForm* f = Open();
    ASSERT_NE(f, nullptr);
    const std::vector<uint32_t> before = host.Pixels();
    f->FontSize->SetValue(20);
    f->TextBox->SetText("Wq\r\nM");
    // Position and height are read before the click, because OK empties the text box and moves the
    // position down by this height.
    const int y = int(f->TextYPos->Value());
    const int height = TextTool.MeasureHeight("Wq\r\nM");
    f->OkBtn->Click();
    int selected = 0;
    for (int py = 0; py < 120; ++py)
        for (int px = 0; px < 160; ++px) {
            const uint32_t now = Pixel(px, py), old = before[size_t(py) * 160 + px];
            // The shapes depend on the system's font, so no fixed points are checked; the rule
            // that exactly the changed pixels are selected holds for every font.
            EXPECT_EQ((now & PixelTag::Selected) != 0, (now & PixelTag::ColorMask) != old) << px << "," << py;
            selected += (now & PixelTag::Selected) != 0;
        }
    EXPECT_GT(selected, 0);
    EXPECT_EQ(f->TextBox->Text(), "");
    EXPECT_EQ(int(f->TextYPos->Value()), y + height);
    EXPECT_EQ(host.pushes, std::vector<std::string>{"TextIcon"});
    ASSERT_TRUE(host.Undo());
    EXPECT_EQ(host.Pixels(), before);
}

TEST_F(TextFormTest, FontChangesResetTheLinePitchTextAndPositionDoNot) {
    TTextForm* f = Open();
    ASSERT_NE(f, nullptr);
    // A pitch set by hand must survive changes of text and position, but a new font size replaces
    // it with that font's own line height.
    f->Spacing->SetValue(50);
    f->TextBox->SetText("a\r\nb");
    f->TextXPos->SetValue(12);
    EXPECT_EQ(f->Spacing->Value(), 50) << "a typed pitch stays";
    EXPECT_EQ(TextTool.spacing, 50);
    f->FontSize->SetValue(60);
    EXPECT_EQ(f->Spacing->Value(), TextTool.LineHeight());
    EXPECT_LT(f->Spacing->Value(), 512);
    // Makes sure the size change had something to replace; a line height of exactly 50 would hide
    // a pitch that was not reset.
    EXPECT_NE(f->Spacing->Value(), 50);
}

TEST_F(TextFormTest, ReopeningShowsTheChosenAlignmentAndHandle) {
    TTextForm* f = Open();
    ASSERT_NE(f, nullptr);
    f->AlBtnsClick(f->JustifiedBtn);
    // The handler is called directly with a point inside the handle picture; (40, 40) falls on the
    // last of the nine handles, the bottom right one.
    f->HandleImgMouseDown(f->HandleImg, 0, {}, 40, 40);
    EXPECT_EQ(TextTool.alignment, 4);
    EXPECT_EQ(TextTool.handle, 8);
    SelectTool(&plainTool, true, -1);
    ASSERT_TRUE(PumpUntil([] { return TextForm == nullptr; }, 2000));
    f = Open();
    ASSERT_NE(f, nullptr);
    // The new window has to take the pressed button from the tool's alignment, not from the
    // default that its own buttons start with.
    EXPECT_TRUE(f->JustifiedBtn->Down());
    EXPECT_FALSE(f->LeftAlBtn->Down());
    EXPECT_EQ(TextTool.handle, 8);
}

TEST_F(TextFormTest, ClickAndDragPlaceTheText) {
    TTextForm* f = Open();
    ASSERT_NE(f, nullptr);
    f->TextBox->SetText("T");
    // Held past the drag timer: the release places it.
    EventScript(host).Press(20, 15).Wait(400).Release();
    EXPECT_EQ(f->TextXPos->Value(), 20);
    EXPECT_EQ(f->TextYPos->Value(), 15);
    // The place is kept in the globals too, and has to agree with what the window's boxes show.
    EXPECT_EQ(TextPosX, 20);
    EXPECT_EQ(TextPosY, 15);
    EXPECT_TRUE(host.pushes.empty()) << "placing writes nothing";
}

TEST_F(TextFormTest, PickingTheShadowColourFromThePicture) {
    TTextForm* f = Open();
    ASSERT_NE(f, nullptr);
    host.document.PutPixel({5, 5}, 0x00AA00);
    f->PickaColor1Click(nullptr);
    // Mode 0 means the next click picks a colour from the picture; the click sets it back to 1, so
    // that later clicks place the text again.
    EXPECT_EQ(TextTool.mode, 0);
    EventScript(host).Press(5, 5).Release();
    EXPECT_EQ(TextTool.mode, 1);
    // The picked colour has to reach both the window's colour box and the tool's field, since the
    // text is drawn from the field.
    EXPECT_EQ(PixelOfColor(f->ShColor->Color()) & PixelTag::ColorMask, 0x00AA00u);
    EXPECT_EQ(TextTool.shadowColour, 0x00AA00u);
}

}  // namespace
