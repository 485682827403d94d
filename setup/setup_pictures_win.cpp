/*
 * Makes GDI bitmaps from tables of text instead of picture resources. A name leads either to the
 * composed wizard picture or to a table in the map, whose characters become colours through its
 * palette and are written straight into the pixel memory of a new 32-bit section. The other
 * functions work on finished bitmaps: they measure one, draw it with one colour left out, or copy
 * it onto a plain background. Pixel memory holds 0x00RRGGBB while GDI calls take COLORREF values
 * as 0x00BBGGRR, so a colour cannot pass between the two unchanged.
 */
#include "setup_pictures_win.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace setup {

namespace {

// A picture as rows of characters; each character names a colour (0xRRGGBB).
struct PixelTable {
    // Keys are single characters matched exactly, so 'y' and 'Y' are two different colours.
    const char* Palette;  // pairs of a character and its colour, "c=RRGGBB;"
    // Every row must be as long as the first. The bitmap's width comes from row 0, while stamping
    // runs to each row's own end, so a longer row would spill into the next line or past the last
    // one.
    std::vector<const char*> Rows;
};

// The corner pixel's colour (magenta) is what the controls make transparent.
const char* const kSmallPalette =
    ".=FF00FF;#=000000;w=FFFFFF;g=808080;l=C0C0C0;y=F0D060;Y=C09020;b=2050C0;B=80A0F0;r=C02020;G=20A020;";

// The newer shell's set: drives in perspective, manila folders.
const char* const k95Palette =
    ".=FF00FF;#=000000;w=FFFFFF;l=C0C0C0;g=808080;d=404040;Y=FFFF80;o=808000;G=00FF00;c=00FFFF;";

// The map is built on the first call and lives until the program ends, so the tables found in it
// can be used by reference.
const std::map<std::string, PixelTable>& Tables() {
    static const std::map<std::string, PixelTable> tables = {
        {"NFC_FLOPPY", {kSmallPalette, {
            "................", "..############..", "..#gggwwwwggg#..", "..#gggwwwwggg#..", "..#gggwwwwggg#..",
            "..#ggggggggggg#.", "..#ggggggggggg#.", "..#gwwwwwwwwwg#.", "..#gw######wg#..", "..#gwwwwwwwwg#..",
            "..#gw######wg#..", "..#gwwwwwwwwg#..", "..############..", "................", "................",
            "................"}}},
        {"NFC_HARD", {kSmallPalette, {
            "................", "................", "................", "................", "...##########...",
            "..#llllllllll#..", ".#llllllllllll#.", ".##############.", ".#llllllllllGl#.", ".#llllllllllll#.",
            ".##############.", "................", "................", "................", "................",
            "................"}}},
        {"NFC_NETWORK", {kSmallPalette, {
            "................", "................", "...##########...", "..#llllllllll#..", ".#llllllllllll#.",
            ".##############.", ".#llllllllllGl#.", ".##############.", ".......##.......", ".......##.......",
            "..############..", ".......##.......", "................", "................", "................",
            "................"}}},
        {"NFC_CDROM", {kSmallPalette, {
            "................", ".....######.....", "...##wwwwww##...", "..#wwBBwwwwww#..", ".#wwBBwwwwwwww#.",
            ".#wBBwwwwwwwww#.", "#wwwwww##wwwwww#", "#wwwww#..#wwwww#", "#wwwww#..#wwwww#", "#wwwwww##wwwwww#",
            ".#wwwwwwwwwwww#.", ".#wwwwwwwwwwww#.", "..#wwwwwwwwww#..", "...##wwwwww##...", ".....######.....",
            "................"}}},
        {"NFC_RAM", {kSmallPalette, {
            "................", "................", "................", "..#.#.#.#.#.#...", ".#############..",
            ".#GGGGGGGGGGG#..", ".#G##G##G##GG#..", ".#G##G##G##GG#..", ".#GGGGGGGGGGG#..", ".#############..",
            "..#.#.#.#.#.#...", "................", "................", "................", "................",
            "................"}}},
        {"NFC_CLOSEDFOLDER", {kSmallPalette, {
            "................", "................", "..#####.........", ".#yyyyy#........", ".#yyyyyy######..",
            ".#yyyyyyyyyyyY#.", ".#yyyyyyyyyyyY#.", ".#yyyyyyyyyyyY#.", ".#yyyyyyyyyyyY#.", ".#yyyyyyyyyyyY#.",
            ".#yyyyyyyyyyyY#.", ".#YYYYYYYYYYYY#.", "..############..", "................", "................",
            "................"}}},
        {"NFC_OPENFOLDER", {kSmallPalette, {
            "................", "................", "..#####.........", ".#yyyyy#........", ".#yyyyyy#####...",
            ".#yyyyyyyyyyY#..", ".#yy############", ".#y#yyyyyyyyyyY#", ".#y#yyyyyyyyyY#.", ".##yyyyyyyyyyY#.",
            ".##yyyyyyyyyY#..", ".#yyyyyyyyyyY#..", ".############...", "................", "................",
            "................"}}},
        {"NFC_CURRENTFOLDER", {kSmallPalette, {
            "................", "................", "..#####.........", ".#yyyyy#........", ".#yyyyyy#####...",
            ".#yyyyyyyyyyY#..", ".#yy############", ".#y#yyyyyyyyyyY#", ".#y#yyyrryyyyyY#", ".##yyyyrryyyyY#.",
            ".##yyyyyyyyyY#..", ".#yyyyyyyyyyY#..", ".############...", "................", "................",
            "................"}}},
        {"NFC_FLOPPY95", {k95Palette, {
            "................", "................", "................", "................", "...###########..",
            "..#wwwwwwwwww##.", ".#wwwwwwwwww#l#.", ".############l#.", ".#llllllllll#l#.", ".#ld######dl#l#.",
            ".#lllllllllG##..", ".############...", "................", "................", "................",
            "................"}}},
        {"NFC_HARD95", {k95Palette, {
            "................", "................", "................", "................", "...###########..",
            "..#wwwwwwwwww##.", ".#wwwwwwwwww#l#.", ".############l#.", ".#llllllllll#l#.", ".#llllllllll#l#.",
            ".#gggggggGGl##..", ".############...", "................", "................", "................",
            "................"}}},
        {"NFC_NETWORK95", {k95Palette, {
            "................", "...###########..", "..#wwwwwwwwww##.", ".#wwwwwwwwww#l#.", ".############l#.",
            ".#llllllllll#l#.", ".#gggggggGGl##..", ".############...", "......#dd#......", "......#dd#......",
            "......#dd#......", "################", "#cccccccccccccc#", "################", "................",
            "................"}}},
        {"NFC_CDROM95", {k95Palette, {
            ".....######.....", "...##cwwwwc##...", "..#wwcwwwwwww#..", "..#wwww##wwww#..", "..#wwwc##wwww#..",
            "...##wwwwwc##...", "...###########..", "..#wwwwwwwwww##.", ".#wwwwwwwwww#l#.", ".############l#.",
            ".#llllllllll#l#.", ".#ld######dG#l#.", ".#llllllllll##..", ".############...", "................",
            "................"}}},
        {"NFC_RAM95", {k95Palette, {
            "................", "................", "................", "...#.#.#.#.#.#..", "..############..",
            "..#GGGGGGGGGG#..", "..#G##G##G##G#..", "..#G##G##G##G#..", "..#G##G##G##G#..", "..#GGGGGGGGGG#..",
            "..#oooooooooo#..", "..############..", "...#.#.#.#.#.#..", "................", "................",
            "................"}}},
        {"NFC_CLOSEDFOLDER95", {k95Palette, {
            "................", "................", "..#####.........", ".#YYYYY#........", "#YYYYYYY######..",
            "#wwwwwwwwwwwww#.", "#wYYYYYYYYYYYo#.", "#wYYYYYYYYYYYo#.", "#wYYYYYYYYYYYo#.", "#wYYYYYYYYYYYo#.",
            "#wYYYYYYYYYYYo#.", "#ooooooooooooo#.", "###############.", "................", "................",
            "................"}}},
        {"NFC_OPENFOLDER95", {k95Palette, {
            "................", "................", "..#####.........", ".#YYYYY#........", "#YYYYYYY#####...",
            "#YYYYYYYYYYYY#..", "#YYY###########.", "#YY#wwwwwwwwwwo#", "#Y#wYYYYYYYYYo#.", "#Y#wYYYYYYYYYo#.",
            "##wYYYYYYYYYo#..", "##ooooooooooo#..", "#############...", "................", "................",
            "................"}}},
        {"NFC_CURRENTFOLDER95", {k95Palette, {
            "................", "....#######.....", "..###wwwww#.....", ".#YY#w###w####..", "#YYY#wwwwww#....",
            "#YYY#w####w##...", "#YYY###########.", "#YY#wwwwwwwwwwo#", "#Y#wYYYYYYYYYo#.", "#Y#wYYYYYYYYYo#.",
            "##wYYYYYYYYYo#..", "##ooooooooooo#..", "#############...", "................", "................",
            "................"}}},
        // The next disk: a floppy disk going into a slot. Drawn 16 x 16, shown 48 x 48;
        // blue is the transparent colour.
        {"DISKIMAGE", {"b=0000FF;#=000000;g=606878;l=B0B8C8;w=FFFFFF;s=D0D0D0;r=C02020;", {
            "bbbbbbbbbbbbbbbb", "bb###########bbb", "bb#ggllllggg#bbb", "bb#ggllllggg#bbb", "bb#ggl##lggg#bbb",
            "bb#ggllllggg#bbb", "bb#gggggggggg#bb", "bb#gwwwwwwwwg#bb", "bb#gwrrrrrrwg#bb", "bb#gwwwwwwwwg#bb",
            "bb#gwwwwwwwwg#bb", "bb############bb", "bbbbbbbbbbbbbbbb", "b##############b", "b#ssssssssssss#b",
            "b##############b"}}},
    };
    return tables;
}

// The box with the arrow going in, as the wizard's picture shows it large.
const PixelTable kWizardBox = {
    ".=008080;#=000000;b=5096C8;d=28648C;l=90C8E8;g=20A020;G=106010;", {
        "......#gg#......", "......#gg#......", "......#gg#......", "...####gg####...", "....#gggggG#....",
        ".....#gggG#.....", "..#####gG#####..", ".#lllll##lllll#.", "#bbbbbbbbbbbbbd#", "#bbbbbbbbbbbbbd#",
        "#bbbbbbbbbbbbbd#", "#bbbbbl#bbbbbbd#", "#bbbbbbbbbbbbbd#", "#bbbbbbbbbbbbbd#", "#dddddddddddddd#",
        "################"}};

// Walks the palette entry by entry until the key matches. In "#=000000;y=F0D060;" a search for 'y'
// fails on '#', moves just past the ';' and then returns 0xF0D060. A character with no entry gives
// magenta, which stands out in any picture where magenta is not the transparent colour.
uint32_t ColourOf(const char* palette, char c) {
    for (const char* p = palette; *p; ) {
        const char key = p[0];
        // The number starts two characters in, after the key and '='. strtoul stops by itself at
        // the ';', so the entry need not be cut out first.
        const uint32_t value = uint32_t(std::strtoul(p + 2, nullptr, 16));
        if (key == c) return value;
        p = std::strchr(p, ';');
        // A last entry without its ';' ends the search here; stepping on from a null pointer must
        // not happen.
        if (!p) break;
        ++p;
    }
    return 0xFF00FF;
}

// A 32-bit top-down section of w x h; pixels in 0x00RRGGBB.
GdiObject<HBITMAP> NewSection(int w, int h, uint32_t*& bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // The negative height makes the section top-down: row 0 in memory is the top row, in the same
    // order as the rows of a table.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* data = nullptr;
    // With DIB_RGB_COLORS and no palette the section does not depend on a device context, so null
    // will do. At 32 bits a pixel fills a whole DWORD and the lines have no padding, which is why
    // callers can use the width as the stride.
    GdiObject<HBITMAP> bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &data, nullptr, 0));
    // The pixels belong to the section and are valid only as long as the bitmap is. If the section
    // could not be made this is null, and callers test it before they write.
    bits = static_cast<uint32_t*>(data);
    return bitmap;
}

// Writes each table character as a square of scale x scale pixels, with the table's top-left
// corner at left, top. The stride is counted in pixels, not bytes. With stride 48 and scale 3, the
// character at x = 2, y = 1 fills columns 6 to 8 of rows 3 to 5, starting at index 3 * 48 + 6 =
// 150. Nothing is clipped, so the target must be large enough.
void Stamp(const PixelTable& table, uint32_t* bits, int stride, int left, int top, int scale) {
    for (size_t y = 0; y < table.Rows.size(); ++y)
        for (size_t x = 0; table.Rows[y][x]; ++x) {
            // Looked up once per character rather than once per pixel, as the lookup searches the
            // palette text.
            const uint32_t colour = ColourOf(table.Palette, table.Rows[y][x]);
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    bits[(top + int(y) * scale + dy) * stride + left + int(x) * scale + dx] = colour;
        }
}

// The bitmap is exactly as large as the scaled table: 16 characters by 16 rows at scale 3 give 48
// x 48. Background characters are painted like the rest and become transparent only when the
// bitmap is drawn.
GdiObject<HBITMAP> FromTable(const PixelTable& table, int scale) {
    const int w = int(std::strlen(table.Rows[0])) * scale, h = int(table.Rows.size()) * scale;
    uint32_t* bits = nullptr;
    GdiObject<HBITMAP> bitmap = NewSection(w, h, bits);
    if (bits) Stamp(table, bits, w, 0, 0, scale);
    return bitmap;
}

// The wizard's picture: a teal sky fading to deep blue with the setup box on it.
GdiObject<HBITMAP> WizardPicture() {
    // The box is 16 x 16 characters at scale 5, so 80 x 80 pixels. Its corner at 16, 72 further
    // down centres it: (112 - 80) / 2 = 16 and (224 - 80) / 2 = 72. Changing one of these sizes
    // means changing the offsets too.
    constexpr int w = 112, h = 224, scale = 5;
    uint32_t* bits = nullptr;
    GdiObject<HBITMAP> bitmap = NewSection(w, h, bits);
    if (!bits) return bitmap;
    for (int y = 0; y < h; ++y) {
        // Multiplying before dividing matters, since y / h alone would be 0 in integers. Row 0
        // gets green 0x80 and blue 0xC0; row 223 gets 128 - 95 = 33 and 192 - 63 = 129. Red stays
        // 0.
        const uint32_t g = uint32_t(0x80 - 0x60 * y / h), b = uint32_t(0xC0 - 0x40 * y / h);
        for (int x = 0; x < w; ++x) bits[y * w + x] = (g << 8) | b;
    }
    // The box's own background is left out: only its drawn pixels are stamped.
    for (size_t y = 0; y < kWizardBox.Rows.size(); ++y)
        for (size_t x = 0; kWizardBox.Rows[y][x]; ++x) {
            // Stamp would paint these characters as well and put a plain square over the fading
            // sky, so this loop does the stamping itself.
            if (kWizardBox.Rows[y][x] == '.') continue;
            const uint32_t colour = ColourOf(kWizardBox.Palette, kWizardBox.Rows[y][x]);
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    bits[(72 + int(y) * scale + dy) * w + 16 + int(x) * scale + dx] = colour;
        }
    return bitmap;
}

} // namespace

// The wizard picture is tested first because it has no entry in the map. Names must match exactly,
// including case, and each successful call makes a new bitmap.
GdiObject<HBITMAP> LoadSetupPicture(const std::string& name) {
    if (name == "WIZARDIMAGE") return WizardPicture();
    const auto& tables = Tables();
    const auto found = tables.find(name);
    if (found == tables.end()) return GdiObject<HBITMAP>();
    return FromTable(found->second, name == "DISKIMAGE" ? 3 : 1);
}

// A null handle, or one GetObjectW cannot describe as a bitmap, gives 0 x 0 so that callers can
// test the size alone.
SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP info{};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

// The transparent colour is a COLORREF. Magenta reads the same in both byte orders, but the blue
// written 0000FF in a palette must be passed as RGB(0, 0, 255), which is 0xFF0000.
void DrawTransparent(HDC dc, HBITMAP bitmap, int x, int y, COLORREF transparent) {
    const SIZE size = BitmapSize(bitmap);
    MemoryDC memory(dc);
    Selection select(memory.Get(), bitmap);
    // Source and target have the same size, so no stretching takes place that could change pixels
    // and spoil the exact colour match.
    TransparentBlt(dc, x, y, size.cx, size.cy, memory.Get(), 0, 0, size.cx, size.cy, transparent);
}

// Fills a new section with the background and draws the picture over it, leaving out one colour.
// That colour is read from the picture itself, so the same code serves magenta and blue
// backgrounds. Pixels of that colour inside the drawing are replaced as well.
GdiObject<HBITMAP> PictureOver(HBITMAP picture, COLORREF background) {
    const SIZE size = BitmapSize(picture);
    if (size.cx <= 0 || size.cy <= 0) return GdiObject<HBITMAP>();
    uint32_t* bits = nullptr;
    GdiObject<HBITMAP> copy = NewSection(size.cx, size.cy, bits);
    if (!bits) return copy;
    // The screen context serves only as the model for the two memory contexts; nothing is drawn on
    // it.
    HDC screen = GetDC(nullptr);
    {
        MemoryDC source(screen), target(screen);
        Selection a(source.Get(), picture), b(target.Get(), copy.Get());
        // Device coordinates run downwards, so the last y is the bottom row.
        const COLORREF corner = GetPixel(source.Get(), 0, size.cy - 1);
        GdiObject<HBRUSH> brush(CreateSolidBrush(background));
        RECT all{0, 0, size.cx, size.cy};
        // The fill must come first: TransparentBlt leaves the skipped pixels untouched, and they
        // have to show the background already.
        FillRect(target.Get(), &all, brush.Get());
        TransparentBlt(target.Get(), 0, 0, size.cx, size.cy, source.Get(), 0, 0, size.cx, size.cy, corner);
    }
    // The inner block has ended by now, so the selections and memory contexts made from this
    // context are destroyed before it is released.
    ReleaseDC(nullptr, screen);
    return copy;
}

} // namespace setup
