/*
 * Paints small named pictures, stored as text with one letter per pixel, into a bitmap. LoadGlyph
 * looks a name up in this file's table, then in the option bars' table, and hands what is left to
 * LoadToolGlyph. For the first two, DrawRows sizes the bitmap and ColorOf turns each letter into a
 * colour, with the caller's background standing in where the picture is empty. Nothing is cached:
 * a picture is drawn anew at each call, so a change of background only takes another call.
 */
#include "resources/glyphs.h"

#include <cstdint>
#include <vector>

#include "bitmap.h"
#include "resources/bar_glyphs.h"
#include "resources/tool_glyphs.h"

namespace {
// '.' background, '#' black outline, 'y' folder yellow, 'd' its shade, 'g' green,
// 'w' white, 'k' grey, 'b' dark blue, 'r' red, 'c' light blue glass.
struct Glyph {
    // Matched exactly, case included. It should differ from the names in the other tables too,
    // because LoadGlyph stops at the first match.
    const char* name;
    // Top row first. The number of rows sets the bitmap's height, while the width is fixed at 16
    // in DrawRows, so a picture of another width needs a change there as well.
    std::vector<const char*> rows;
};

// Built during start-up because of the vectors inside. A global in another source file that calls
// LoadGlyph from its own initialiser could run before this table exists; BarGlyphs avoids that by
// building its table at the first call.
const Glyph kGlyphs[] = {
    {"FOLDER", {
        "................",
        "................",
        "..#####.........",
        ".#yyyyy#........",
        "#yyyyyyy#######.",
        "#yyyyyyyyyyyyyd#",
        "#yyyyyyyyyyyyyd#",
        "#yyyyyyyyyyyyyd#",
        "#yyyyyyyyyyyyyd#",
        "#yyyyyyyyyyyyyd#",
        "#yyyyyyyyyyyyyd#",
        "#yyyyyyyyyyyyyd#",
        "#ddddddddddddddd#",
        ".###############",
        "................",
        "................",
    }},
    {"PARENTF", {
        "................",
        "................",
        "..#####.........",
        ".#yyyyy#........",
        "#yyyyyyy#######.",
        "#yyyyyygyyyyyyd#",
        "#yyyyyggggyyyyd#",
        "#yyyygggggyyyyd#",
        "#yyyyyggyggyyyd#",
        "#yyyyyygyyggyyd#",
        "#yyyyyyyyyggyyd#",
        "#yyyyyyyyyyyyyd#",
        "#ddddddddddddddd#",
        ".###############",
        "................",
        "................",
    }},
    // Undo and Redo on the Tools bar.
    {"UNDO", {
        "................",
        "................",
        "...#............",
        "..##............",
        ".#b#######......",
        "#bbbbbbbbb##....",
        ".#b#######bb#...",
        "..##......#bb#..",
        "...#.......#bb#.",
        "............#b#.",
        "............#b#.",
        "............#b#.",
        "...........#bb#.",
        "........####b#..",
        "........#####...",
        "................",
    }},
    {"REDO", {
        "................",
        "................",
        "............#...",
        "............##..",
        "......#######b#.",
        "....##bbbbbbbbb#",
        "...#bb#######b#.",
        "..#bb#......##..",
        ".#bb#.......#...",
        ".#b#............",
        ".#b#............",
        ".#b#............",
        ".#bb#...........",
        "..#b####........",
        "...#####........",
        "................",
    }},
    // The Standard bar's commands.
    {"NEW", {
        "................",
        "...#######......",
        "...#wwwww##.....",
        "...#wwwww#w#....",
        "...#wwwww####...",
        "...#wwwwwwww#...",
        "...#wwwwwwww#...",
        "...#wwwwwwww#...",
        "...#wwwwwwww#...",
        "...#wwwwwwww#...",
        "...#wwwwwwww#...",
        "...#wwwwwwww#...",
        "...#wwwwwwww#...",
        "...#wwwwwwww#...",
        "...##########...",
        "................",
    }},
    {"OPEN", {
        "................",
        "................",
        "..........###...",
        ".........#...#.#",
        "..............##",
        ".####........###",
        "#yyyy#######....",
        "#yyyyyyyyyy#....",
        "#yyy###########.",
        "#yy#ddddddddddd#",
        "#y#ddddddddddd#.",
        "#y#dddddddddd#..",
        "##dddddddddd#...",
        "#############...",
        "................",
        "................",
    }},
    {"SAVE", {
        "................",
        ".##############.",
        ".#b#wwwwwwww#b#.",
        ".#b#wwwwwwww#b#.",
        ".#b#wwwwwwww#b#.",
        ".#b#wwwwwwww#b#.",
        ".#bb########bb#.",
        ".#bbbbbbbbbbbb#.",
        ".#bbbbbbbbbbbb#.",
        ".#bb#########b#.",
        ".#bb#kk#kkkk#b#.",
        ".#bb#kk#kkkk#b#.",
        ".#bb#kk#kkkk#b#.",
        ".##############.",
        "................",
        "................",
    }},
    {"CLOSEALL", {
        "................",
        ".#############..",
        ".#bbbbbbbbbbb#..",
        ".#############..",
        ".#wwwwwwwwwww#..",
        ".#wrrwwwwwrrw#..",
        ".#wwrrwwwrrww#..",
        ".#wwwrrwrrwww#..",
        ".#wwwwrrrwwww#..",
        ".#wwwrrwrrwww#..",
        ".#wwrrwwwrrww#..",
        ".#wrrwwwwwrrw#..",
        ".#wwwwwwwwwww#..",
        ".#############..",
        "................",
        "................",
    }},
    {"CUT", {
        "................",
        "....#.....#.....",
        "....#.....#.....",
        "....##...##.....",
        ".....#...#......",
        ".....##.##......",
        "......#.#.......",
        "......###.......",
        ".......#........",
        "......#.#.......",
        "...rrr#.#rrr....",
        "..r..rr.rr..r...",
        "..r...r.r...r...",
        "..r...r.r...r...",
        "...rrr...rrr....",
        "................",
    }},
    {"COPY", {
        "................",
        ".########.......",
        ".#wwwwww#.......",
        ".#wkkkkw#.......",
        ".#wwwwww#.......",
        ".#wkk########...",
        ".#wwww#wwwwww#..",
        ".#wkkk#wkkkkw#..",
        ".#wwww#wwwwww#..",
        ".#wkkk#wkkkkw#..",
        ".######wwwwww#..",
        "......#wkkkkw#..",
        "......#wwwwww#..",
        "......#wkkkkw#..",
        "......########..",
        "................",
    }},
    {"PASTE", {
        "......####......",
        "..####kkkk####..",
        "..#dd#kkkk#dd#..",
        "..#dd######dd#..",
        "..#dddddddddd#..",
        "..#ddd#########.",
        "..#ddd#wwwwwww#.",
        "..#ddd#wkkkkkw#.",
        "..#ddd#wwwwwww#.",
        "..#ddd#wkkkkkw#.",
        "..#ddd#wwwwwww#.",
        "..#ddd#wkkkkkw#.",
        "..#####wwwwwww#.",
        "......#wwwwwww#.",
        "......#########.",
        "................",
    }},
    {"PASTEASNEW", {
        "......####......",
        "..####kkkk####..",
        "..#dd#kkkk#dd#..",
        "..#dd######dd#..",
        "..#dddddddddd#..",
        "..#ddd#########.",
        "..#ddd#wwwwwww#.",
        "..#ddd#wwwgwww#.",
        "..#ddd#wwwgwww#.",
        "..#ddd#wgggggw#.",
        "..#ddd#wwwgwww#.",
        "..#ddd#wwwgwww#.",
        "..#####wwwwwww#.",
        "......#wwwwwww#.",
        "......#########.",
        "................",
    }},
    {"DELETE", {
        "................",
        "................",
        "..rr.......rr...",
        "..rrr.....rrr...",
        "...rrr...rrr....",
        "....rrr.rrr.....",
        ".....rrrrr......",
        "......rrr.......",
        ".....rrrrr......",
        "....rrr.rrr.....",
        "...rrr...rrr....",
        "..rrr.....rrr...",
        "..rr.......rr...",
        "................",
        "................",
        "................",
    }},
    {"ACQUIRE", {
        "................",
        "................",
        "................",
        ".##############.",
        ".#kkkkkkkkkkkk#.",
        ".##############.",
        ".#cccccccccccc#.",
        ".#cccccccccccc#.",
        ".#cccccccccccc#.",
        ".##############.",
        ".#kkkkkkkkkgkk#.",
        ".#kkkkkkkkkkkk#.",
        ".##############.",
        "................",
        "................",
        "................",
    }},
    {"PRINT", {
        "................",
        "....########....",
        "....#wwwwww#....",
        "....#wkkkkw#....",
        "....#wwwwww#....",
        "..############..",
        ".#kkkkkkkkkkkk#.",
        ".#kkkkkkkkkgkk#.",
        ".#kkkkkkkkkkkk#.",
        ".##############.",
        ".#kk########kk#.",
        ".###wwwwwwww###.",
        "...#wkkkkkkw#...",
        "...#wwwwwwww#...",
        "...##########...",
        "................",
    }},
    {"HELP", {
        "................",
        "#...............",
        "##......bbbb....",
        "#w#....bb..bb...",
        "#ww#...bb..bb...",
        "#www#.....bb....",
        "#wwww#...bb.....",
        "#wwwww#..bb.....",
        "#www####........",
        "#w#w#....bb.....",
        "##.#w#...bb.....",
        "#...#w#.........",
        ".....#w#........",
        "......##........",
        "................",
        "................",
    }},
    {"CONTENTS", {
        "................",
        "...###########..",
        "..#bbbbbbbbb##..",
        ".#bbbbbbbbb#w#..",
        ".#bbbyyybbb#w#..",
        ".#bbbbbbbbb#w#..",
        ".#bbyyyyybb#w#..",
        ".#bbbbbbbbb#w#..",
        ".#bbbbbbbbb#w#..",
        ".#bbbbbbbbb#w#..",
        ".#bbbbbbbbb#w#..",
        ".#bbbbbbbbb#w#..",
        ".#bbbbbbbbb##...",
        ".###########....",
        "................",
        "................",
    }},
};

// Gives colours as 0x00RRGGBB, the same form as background. The letters are shared with the option
// bars' pictures, so a changed value here recolours both sets. A new letter needs its own case, or
// it is drawn as background.
uint32_t ColorOf(char c, uint32_t background) {
    switch (c) {
    case '#': return 0x000000;
    case 'y': return 0xFFE080;
    case 'd': return 0xC0A040;
    case 'g': return 0x008000;
    case 'w': return 0xFFFFFF;
    case 'k': return 0x808080;
    case 'b': return 0x000080;
    case 'r': return 0xC00000;
    case 'c': return 0x80C0FF;
    // Takes '.' and also letters without a case, so a mistyped letter shows up as a hole in the
    // picture, not as an error.
    default: return background;
    }
}
}  // namespace

namespace {
// Takes the bare rows instead of a Glyph so that BarGlyph, a separate type with the same layout,
// can use it too. The bitmap's former size and pixels are replaced: each of the 16 x h pixels is
// written, background included, so nothing of an earlier picture remains.
void DrawRows(TBitmap& bitmap, const std::vector<const char*>& rows, uint32_t background) {
    int h = int(rows.size()), w = 16;
    // Must come before ScanLine, since the loop below writes 16 pixels into each of h lines and
    // relies on the bitmap having that size.
    bitmap.SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        const char* row = rows[size_t(y)];
        // The line is written as 32-bit pixels, one uint32_t for each letter.
        uint32_t* line = bitmap.ScanLine(y);
        bool ended = false;
        for (int x = 0; x < w; ++x) {
            // Once the terminating zero has been seen, ended stays true and the || keeps row[x]
            // from being read again, which would run past the end of the string. For a row "###",
            // x = 0 to 2 are black, x = 3 meets the zero, and x = 4 to 15 are filled without
            // touching the row.
            ended = ended || row[x] == '\0';
            // '.' has no case in ColorOf, so the missing end of a short row comes out as
            // background. Letters after the sixteenth are not drawn.
            line[x] = ColorOf(ended ? '.' : row[x], background);
        }
    }
}
}  // namespace

// Searches the tables in a fixed order and stops at the first match, so a name used twice shows
// the picture of the earlier table. The bitmap is not touched while the first two tables are
// searched. Both searches are linear, which suits tables of this size.
bool LoadGlyph(TBitmap& bitmap, const std::string& name, uint32_t background) {
    for (const Glyph& g : kGlyphs) {
        if (name != g.name) continue;
        DrawRows(bitmap, g.rows, background);
        return true;
    }
    // The table has the same letters and 16-pixel width, so it goes through DrawRows unchanged.
    for (const BarGlyph& g : BarGlyphs()) {
        if (name != g.name) continue;
        DrawRows(bitmap, g.rows, background);
        return true;
    }
    // The last place to look, so its result also tells the caller whether the name is known at
    // all. These glyphs are 26 x 26, too wide for DrawRows, and have a loader of their own.
    return LoadToolGlyph(bitmap, name, background);
}
