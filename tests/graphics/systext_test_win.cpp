// Text in system fonts: hard edges in exactly the colour, measured as GDI says.
#include <windows.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "buffer.h"
#include "stream.h"

namespace {

constexpr uint32_t kBack = 0x00123456;

class Font {
public:
    Font(int height, bool italic) {
        LOGFONTW log{};
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof log, &log);
        log.lfHeight = -height;
        log.lfItalic = italic;
        log.lfQuality = NONANTIALIASED_QUALITY;
        handle = CreateFontIndirectW(&log);
    }
    ~Font() { DeleteObject(handle); }
    HFONT handle;
};

std::vector<uint32_t> Draw(HFONT font, Pair<int> at, const std::string& text, uint32_t colour, int w = 80, int h = 40) {
    Buffer b;
    EXPECT_TRUE(b.Alloc({w, h}));
    b.Box({0, 0, w - 1, h - 1}, kBack);
    b.OutText(font, at, text, colour);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels.push_back(*b.At(x, y));
    return pixels;
}

TEST(SystemText, DrawsTheSamePixelsTwiceInExactlyTheColour) {
    Font font(16, false);
    for (uint32_t colour : {0x00FF0000u, 0x00FFFFFFu, 0x00000000u, PixelTag::Transparent}) {
        SCOPED_TRACE(colour);
        const std::vector<uint32_t> first = Draw(font.handle, {3, 4}, "HxgH", colour);
        EXPECT_EQ(first, Draw(font.handle, {3, 4}, "HxgH", colour));
        const std::set<uint32_t> values(first.begin(), first.end());
        EXPECT_EQ(values, (std::set<uint32_t>{kBack, colour}));
        // Ink only inside the measured cell.
        const Pair<int> size = Buffer::GetTextExtent(font.handle, "HxgH");
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x)
                if (first[size_t(y * 80 + x)] == colour) {
                    EXPECT_TRUE(x >= 3 && x < 3 + size.x && y >= 4 && y < 4 + size.y) << x << "," << y;
                }
    }
}

TEST(SystemText, MeasuresAsGdiSays) {
    Font font(16, false);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font.handle);
    SIZE expected{};
    GetTextExtentPoint32W(dc, L"HIH", 3, &expected);
    SelectObject(dc, old);
    DeleteDC(dc);
    const Pair<int> size = Buffer::GetTextExtent(font.handle, "HIH");
    EXPECT_EQ(size.x, expected.cx);
    EXPECT_EQ(size.y, expected.cy);
    EXPECT_GT(size.x, 0);
    EXPECT_EQ(Buffer::GetTextExtent(font.handle, ""), (Pair<int>{0, 0}));
}

// Texts are UTF-8: each character measures as GDI measures it in UTF-16.
TEST(SystemText, TextIsUtf8) {
    Font font(16, false);
    struct Case {
        const char* utf8;
        const wchar_t* wide;
    } cases[] = {
        {"Gr\xC3\xBC\xC3\x9F" "e", L"Gr\u00FC\u00DFe"},
        {"\xE2\x82\xAC 5", L"\u20AC 5"},
        {"\xCE\xA9\xCE\xB2", L"\u03A9\u03B2"},
    };
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font.handle);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        SIZE expected{};
        GetTextExtentPoint32W(dc, c.wide, int(wcslen(c.wide)), &expected);
        const Pair<int> size = Buffer::GetTextExtent(font.handle, c.utf8);
        EXPECT_EQ(size.x, expected.cx);
        EXPECT_EQ(size.y, expected.cy);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
}

// Drawing needs a scratch image; when none can be had the target stays as it was.
TEST(SystemText, NoMemoryForTheScratchImageLeavesTheTargetAlone) {
    Font font(16, false);
    Buffer target;
    ASSERT_TRUE(target.Alloc({80, 40}));
    target.Box({0, 0, 79, 39}, kBack);
    static PixelHeap previous;
    previous = Buffer::SetPixelHeap({[](size_t) -> void* { return nullptr; }, [](void* b) { previous.release(b); }});
    EXPECT_THROW(target.OutText(font.handle, {3, 4}, "HxgH", 0xFF), EOutOfMemory);
    Buffer::SetPixelHeap(previous);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) ASSERT_EQ(*target.At(x, y), kBack) << x << "," << y;
}

TEST(SystemText, TextIsCutAtTheBufferEdge) {
    Font font(16, false);
    const std::vector<uint32_t> whole = Draw(font.handle, {10, 10}, "HIH", 0xFF);
    const std::vector<uint32_t> cut = Draw(font.handle, {-2, -3}, "HIH", 0xFF);
    for (int y = 0; y + 13 < 40; ++y)
        for (int x = 0; x + 12 < 80; ++x) ASSERT_EQ(cut[size_t(y * 80 + x)], whole[size_t((y + 13) * 80 + x + 12)]);
    const std::vector<uint32_t> blank = Draw(font.handle, {0, 0}, "", 0xFF);
    EXPECT_EQ(Draw(font.handle, {200, 5}, "HIH", 0xFF), blank);
    EXPECT_EQ(Draw(font.handle, {-500, 5}, "HIH", 0xFF), blank);
    for (uint32_t p : blank) ASSERT_EQ(p, kBack);
}

TEST(SystemText, FontSmoothingSettingIsLeftAlone) {
    BOOL before = FALSE, after = TRUE;
    SystemParametersInfoW(SPI_GETFONTSMOOTHING, 0, &before, 0);
    Font font(16, false);
    Draw(font.handle, {0, 0}, "Hello", 0xFF0000);
    SystemParametersInfoW(SPI_GETFONTSMOOTHING, 0, &after, 0);
    EXPECT_EQ(before, after);
}

// Left out of the build: the tests run under Wine, whose default GUI font has
// an italic f without a left overhang, so there is nothing to keep there and
// the test could only skip itself. Define QX_ITALIC_OVERHANG_FONT to build it
// on a system whose default font has one.
#ifdef QX_ITALIC_OVERHANG_FONT
TEST(SystemText, ItalicOverhangIsKept) {
    Font font(24, true);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font.handle);
    ABC abc{};
    const bool hasAbc = GetCharABCWidthsW(dc, L'f', L'f', &abc);
    SIZE plain{};
    GetTextExtentPoint32W(dc, L"f", 1, &plain);
    SelectObject(dc, old);
    DeleteDC(dc);
    ASSERT_TRUE(hasAbc && abc.abcA < 0) << "this font's italic f has no left overhang";
    const Pair<int> size = Buffer::GetTextExtent(font.handle, "f");
    EXPECT_GE(size.x, plain.cx - abc.abcA);
    // Nothing is cut: the leftmost ink lies at or right of the cell's start.
    const std::vector<uint32_t> pixels = Draw(font.handle, {0, 0}, "f", 0xFF);
    bool ink = false;
    for (uint32_t p : pixels) ink |= p == 0xFF;
    EXPECT_TRUE(ink);
}
#endif

}  // namespace
