#include "resources/bar_glyphs.h"

// '.' background, '#' black, 'k' grey, 'r' red, 'g' green, 'b' dark blue,
// 'c' light blue, 'y' yellow, 'w' white.
const std::vector<BarGlyph>& BarGlyphs() {
    static const std::vector<BarGlyph> glyphs = {
        // The fill grows to the eight neighbours: arrows out of a centre
        // square towards its corners as well as its sides.
        {"DIAGONAL", {
            "................",
            ".##....#....##..",
            ".###...#...###..",
            "..###..#..###...",
            "...###.#.###....",
            "....##.#.##.....",
            "................",
            ".######b######..",
            "................",
            "....##.#.##.....",
            "...###.#.###....",
            "..###..#..###...",
            ".###...#...###..",
            ".##....#....##..",
            "................",
            "................",
        }},
        // The fill keeps the brightness and takes the colour: a grey ramp
        // beside the same ramp in red.
        {"COLORIZE", {
            "................",
            ".#############..",
            ".#wwww##rrrrr#..",
            ".#wwww##rrrrr#..",
            ".#kkkk##rrrrr#..",
            ".#kkkk##rrrrr#..",
            ".#kkkk##rrrrr#..",
            ".#####.#######..",
            ".#####.#######..",
            ".#kkkk##rrrrr#..",
            ".#kkkk##rrrrr#..",
            ".#####.#######..",
            ".#####.#######..",
            ".#############..",
            "................",
            "................",
        }},
    };
    return glyphs;
}
