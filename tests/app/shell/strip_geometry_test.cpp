/*
 * Checks the arithmetic that places and sizes the strip and the floating bars, and the cutting of
 * a program path to its folder. Plain rectangles and numbers go in and results are compared, so no
 * window is opened. Most tests walk a table whose rows sit in pairs on either side of a limit,
 * with the row's text printed on failure.
 */
#include <gtest/gtest.h>

#include "shell/program_folder.h"
#include "shell/strip_geometry.h"

namespace {

// RECT's right and bottom lie just outside the area, so the last pixel column is 1279 and the last
// row 993.
const RECT kWork{0, 0, 1280, 994};

// The rectangle is taken by value: SnapStripMoving changes this copy in place, and the table row
// stays as written.
RECT Moved(RECT r, std::vector<int> imageTops = {}) {
    SnapStripMoving(r, kWork, imageTops);
    return r;
}

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(StripGeometry, MovingStripSnapsWithinThreePixels) {
    // Every row is a strip of 420 by 50, and a snap shifts both opposite edges so that the size
    // holds. With the right edge at 1277, 3 short of 1280, the strip moves from 857 to 860.
    struct Case {
        const char* what;
        RECT proposed;
        // Tops of image windows, compared with the strip's bottom edge. Order counts: with the
        // bottom at 250, both 248 and 252 are 2 away, and the first one listed is taken.
        std::vector<int> imageTops;
        RECT expected;
    } cases[] = {
        {"3 px right of the left edge snaps", {3, 200, 423, 250}, {}, {0, 200, 420, 250}},
        {"4 px right of the left edge stays", {4, 200, 424, 250}, {}, {4, 200, 424, 250}},
        {"left of the work area is pulled back", {-50, 200, 370, 250}, {}, {0, 200, 420, 250}},
        {"3 px below the top snaps", {100, 3, 520, 53}, {}, {100, 0, 520, 50}},
        {"4 px below the top stays", {100, 4, 520, 54}, {}, {100, 4, 520, 54}},
        {"3 px short of the right edge snaps", {857, 200, 1277, 250}, {}, {860, 200, 1280, 250}},
        {"4 px short of the right edge stays", {856, 200, 1276, 250}, {}, {856, 200, 1276, 250}},
        {"past the right edge is pulled back", {900, 200, 1320, 250}, {}, {860, 200, 1280, 250}},
        {"3 px above the bottom snaps", {100, 941, 520, 991}, {}, {100, 944, 520, 994}},
        {"4 px above the bottom stays", {100, 940, 520, 990}, {}, {100, 940, 520, 990}},
        {"bottom 3 px above an image window parks on it", {100, 200, 520, 250}, {253}, {100, 203, 520, 253}},
        {"bottom 3 px below an image window's top parks on it", {100, 200, 520, 250}, {247}, {100, 197, 520, 247}},
        {"4 px from an image window stays", {100, 200, 520, 250}, {254, 246}, {100, 200, 520, 250}},
        {"the first image window in table order wins", {100, 200, 520, 250}, {248, 252}, {100, 198, 520, 248}},
    };
    for (const Case& c : cases) EXPECT_TRUE(Same(Moved(c.proposed, c.imageTops), c.expected)) << c.what;
}

TEST(StripGeometry, MaximisedStripSpansTheWorkAreaAndKeepsItsHeight) {
    RECT work{10, 20, 1010, 700};
    // The strip starts 4 left of and 3 above the work area, and runs from 6 to 1016, so it passes
    // both side edges at 10 and 1010.
    StripMaxPlacement p = StripMaximized(work, 67);
    EXPECT_EQ(p.position.x, 6);
    EXPECT_EQ(p.position.y, 17);
    EXPECT_EQ(p.size.x, 1010);
    EXPECT_EQ(p.size.y, 67);
}

TEST(StripGeometry, FloatingBarSticksWithinSixPixels) {
    // A box is left, top, width and height, and its edges are the last pixels inside: 0 + 60 - 1 =
    // 59.
    const WindowBox strip{100, 0, 420, 60};  // bottom edge at 59
    const WindowBox image{300, 300, 200, 150};  // right edge 499, bottom 449
    struct Case {
        const char* what;
        WindowBox bar;
        // Distances run from edge pixel to edge pixel. A bar at 505 is 6 from the image's 499 and
        // lands beside it at 500. A bar at 235, 60 wide, ends at 294, 6 from 300, and moves to
        // 240.
        POINT expected;
    } cases[] = {
        {"6 px right of an image window's right edge sticks", {505, 320, 60, 100}, {500, 320}},
        {"7 px right of it does not", {506, 320, 60, 100}, {506, 320}},
        {"right edge 6 px left of an image window's left edge sticks", {235, 320, 60, 100}, {240, 320}},
        {"right edge 7 px left of it does not", {234, 320, 60, 100}, {234, 320}},
        {"6 px below an image window's bottom sticks", {600, 455, 60, 100}, {600, 450}},
        {"6 px from the work area's left edge sticks", {6, 500, 60, 100}, {0, 500}},
        {"7 px from the work area's left edge does not", {7, 500, 60, 100}, {7, 500}},
        {"6 px from the work area's right edge sticks", {1215, 500, 60, 100}, {1220, 500}},
        {"7 px from the work area's right edge does not", {1214, 500, 60, 100}, {1214, 500}},
        {"near the strip's bottom it overlaps that edge by one pixel", {700, 64, 60, 100}, {700, 59}},
        {"7 px from the strip's bottom it does not", {700, 66, 60, 100}, {700, 66}},
        {"6 px below the top edge sticks to it", {700, 6, 60, 100}, {700, 0}},
    };
    for (const Case& c : cases) {
        // The strip goes in apart from the image windows because the bar lands differently: on the
        // strip's last row, 59, but on the row after an image's last, 450.
        POINT at = SnapFloatingBar(c.bar, kWork, strip, {image});
        EXPECT_EQ(at.x, c.expected.x) << c.what;
        EXPECT_EQ(at.y, c.expected.y) << c.what;
    }
}

TEST(StripGeometry, StripWidthIsMenuItemsFrameAnd32) {
    std::vector<RECT> items{{4, 24, 33, 42}, {33, 24, 63, 42}, {63, 24, 104, 42}};
    // (29 + 1) + (30 + 1) + (41 + 1) = 103, frame 6, and 32.
    EXPECT_EQ(StripWidth(items, 440, 434), 141);
    // With no items only the frame, 440 - 434 = 6, and the 32 remain.
    EXPECT_EQ(StripWidth({}, 440, 434), 38);
}

TEST(StripGeometry, FitToToolbars) {
    struct Case {
        const char* what;
        // The least client width: the contents or a docked bar can widen the strip beyond it, but
        // narrower ones leave it at 420.
        int tag;
        bool standardVisible;
        int contentsRight;
        std::vector<SIZE> bars;
        // The contents' right edge counts with 4 more, so 500 gives 504 while 300 stays under 420.
        // Docked bars count with their plain width, and their heights add up: 24 + 30 + 26 = 80.
        StripFit expected;
    } cases[] = {
        {"strip width rules, Standard dock height", 420, true, 300, {}, {420, 24}},
        {"a wide Standard bar widens it", 420, true, 500, {}, {504, 24}},
        {"hidden Standard dock gives no height", 420, false, 300, {}, {420, 0}},
        {"bars docked at the bottom add height and may widen", 420, true, 300, {{300, 30}, {600, 26}}, {600, 80}},
    };
    for (const Case& c : cases) {
        StripFit fit = FitStripToToolbars(c.tag, c.standardVisible, 24, c.contentsRight, c.bars);
        EXPECT_EQ(fit.clientWidth, c.expected.clientWidth) << c.what;
        EXPECT_EQ(fit.clientHeight, c.expected.clientHeight) << c.what;
    }
}

TEST(ProgramFolder, CutAfterTheLastColonOrBackslash) {
    struct Case {
        const char* path;
        // The separator itself is kept. Whichever of the two comes last decides, so a colon inside
        // a folder name doesn't cut the path short, and a bare file name gives an empty folder.
        const char* folder;
    } cases[] = {
        {"C:\\Program Files\\Quillix\\QUILLX.EXE", "C:\\Program Files\\Quillix\\"},
        {"C:QUILLX.EXE", "C:"},
        {"\\\\server\\share\\QUILLX.EXE", "\\\\server\\share\\"},
        {"D:\\odd:name\\x.exe", "D:\\odd:name\\"},
        {"QUILLX.EXE", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CutToProgramFolder(c.path), c.folder) << c.path;
}

}  // namespace
