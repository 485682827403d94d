// Windows whose stored places came from another screen layout are pulled
// back where the user can reach them.
#include <gtest/gtest.h>

#include <string>

#include "shell/on_screen.h"

namespace {

// RECT has no equality operator or printer for the test macros; as text, both rectangles can be
// compared and a failure shows their numbers.
std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// 1280 x 1024 with a task bar of 30 at the bottom.
const MonitorAreas kScreen{{0, 0, 1280, 1024}, {0, 0, 1280, 994}};

// Staying is judged against the whole monitor, moving uses the work area, and the size is kept. A
// window 500 wide at 1030 has 250 columns on the monitor, exactly half, and stays; at 1031 it has
// 249 and moves to 1280 - 500 = 780. The row at 1000 to 1100 shows 24 of its 100 rows, so it goes
// up to 994 - 100 = 894. When the window is larger than the work area, the left and top edges win
// and it overhangs at the right and bottom.
TEST(OnScreen, AWindowMostlyOffItsMonitorIsPulledIntoTheWorkArea) {
    struct Case {
        const char* what;
        RECT window;
        RECT expected;
    } cases[] = {
        {"inside stays", {100, 200, 600, 300}, {100, 200, 600, 300}},
        {"half off the right edge stays", {1030, 200, 1530, 300}, {1030, 200, 1530, 300}},
        {"more than half off the right is pulled in", {1031, 200, 1531, 300}, {780, 200, 1280, 300}},
        {"half above the top stays", {100, -50, 600, 50}, {100, -50, 600, 50}},
        {"more than half above the top comes down", {100, -51, 600, 49}, {100, 0, 600, 100}},
        {"a monitor that is gone (5000, 4000)", {5000, 4000, 5600, 4090}, {680, 904, 1280, 994}},
        {"far left and above", {-3000, -2000, -2500, -1900}, {0, 0, 500, 100}},
        {"on the monitor but under the task bar keeps its place", {100, 950, 600, 1024}, {100, 950, 600, 1024}},
        {"mostly below the monitor goes above the task bar", {100, 1000, 600, 1100}, {100, 894, 600, 994}},
        {"larger than the work area starts at its corner", {2000, 50, 3500, 1150}, {0, 0, 1500, 1100}},
        {"no size: by its corner, on", {300, 300, 300, 300}, {300, 300, 300, 300}},
        {"no size: by its corner, off", {5000, 4000, 5000, 4000}, {1280, 994, 1280, 994}},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(KeepOnMonitor(c.window, kScreen)), Text(c.expected)) << c.what;
}

// Unlike an ordinary window, a strip that has to move loses its vertical place: it goes to row 0
// whatever its old top was. Sideways it goes only as far as needed, so 610 columns from the right
// end at 1280 - 610 = 670, and from the left at 0.
TEST(OnScreen, TheStripPulledInGoesToTheTopOfTheWorkArea) {
    struct Case {
        const char* what;
        RECT strip;
        RECT expected;
    } cases[] = {
        {"mostly on stays, at the bottom too", {600, 940, 1210, 1008}, {600, 940, 1210, 1008}},
        {"a monitor that is gone (5000, 4000)", {5000, 4000, 5610, 4068}, {670, 0, 1280, 68}},
        {"off to the right", {3000, 100, 3610, 168}, {670, 0, 1280, 68}},
        {"off to the left", {-3000, 500, -2390, 568}, {0, 0, 610, 68}},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(KeepStripOnMonitor(c.strip, kScreen)), Text(c.expected)) << c.what;
}

TEST(OnScreen, ASecondMonitorsWorkAreaIsUsedForItsWindows) {
    // A monitor to the right of the first, with its task bar on the left.
    const MonitorAreas right{{1280, 0, 2560, 1024}, {1340, 0, 2560, 1024}};
    EXPECT_EQ(Text(KeepOnMonitor({1300, 100, 1800, 200}, right)), Text({1300, 100, 1800, 200}))
        << "on the monitor, under its task bar, it stays";
    // Only the column changes: 2560 - 500 = 2060, while the top of 100 already fits and is kept.
    EXPECT_EQ(Text(KeepOnMonitor({3000, 100, 3500, 200}, right)), Text({2060, 100, 2560, 200}));
}

TEST(OnScreen, TheSystemsMonitorHoldsWhatItSays) {
    // Whatever the display: a window far off it comes back wholly inside the
    // work area of a present monitor, and one inside that area stays.
    const RECT off{50000, 40000, 50400, 40080};
    const RECT back = KeepOnPresentMonitor(off);
    // The limits come from the monitor nearest to the result, since the test cannot know which
    // display it runs on.
    const MonitorAreas m = NearestMonitor(back);
    EXPECT_GE(back.left, m.work.left);
    EXPECT_GE(back.top, m.work.top);
    EXPECT_LE(back.right, m.work.right);
    EXPECT_LE(back.bottom, m.work.bottom);
    EXPECT_EQ(back.right - back.left, 400);
    EXPECT_EQ(back.bottom - back.top, 80);
    // Placing the result again must change nothing, or a window would creep each time its place
    // was restored.
    EXPECT_EQ(Text(KeepOnPresentMonitor(back)), Text(back));
}

// The work area comes first and the menu band second. The last row shows why: the bar from -500 is
// pulled to 0 to 200, which now covers the band at 100 to 145, and so it goes on to the strip's
// last row, 190 - 1 = 189. Overlapping the strip below the band is allowed.
TEST(OnScreen, AFloatingBarStaysInTheWorkAreaAndOffTheMenu) {
    const RECT work{0, 0, 1280, 994};
    // The strip at (200, 100): caption and menu down to 145, its last row 189.
    const RECT band{200, 100, 900, 145};
    const int stripBottom = 190;
    struct Case {
        const char* what;
        RECT bar;
        RECT expected;
    } cases[] = {
        {"clear of the strip stays", {0, 300, 60, 500}, {0, 300, 60, 500}},
        {"below the menu, over the strip's bars, stays", {300, 150, 360, 350}, {300, 150, 360, 350}},
        {"over the menu goes below the strip", {300, 120, 360, 320}, {300, 189, 360, 389}},
        {"over the caption goes below the strip", {850, 60, 910, 260}, {850, 189, 910, 389}},
        {"off the screen comes into the work area", {5000, 4000, 5060, 4200}, {1220, 794, 1280, 994}},
        {"half off the left edge comes all the way in", {-30, 600, 30, 800}, {0, 600, 60, 800}},
        {"pulled in onto the menu, then below the strip", {300, -500, 360, -300}, {300, 189, 360, 389}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(PlaceFloatingBar(c.bar, work, band, stripBottom)), Text(c.expected)) << c.what;
}

// The room is tested before a side is chosen: 789 + 250 = 1039 is past 994, so the bar keeps its
// top and takes the band's right edge, 900. With the band ending at 1280 there is no room on the
// right, and the bar goes to 580 - 60 = 520.
TEST(OnScreen, ABarWithNoRoomBelowTheStripGoesBesideIt) {
    const RECT work{0, 0, 1280, 994};
    const RECT band{200, 700, 900, 745};
    const int stripBottom = 790;
    // 250 high: below the strip it would end at 1039.
    EXPECT_EQ(Text(PlaceFloatingBar({300, 720, 360, 970}, work, band, stripBottom)), Text({900, 720, 960, 970}));
    // With the strip at the right edge, left of it.
    const RECT rightBand{580, 700, 1280, 745};
    EXPECT_EQ(Text(PlaceFloatingBar({700, 720, 760, 970}, work, rightBand, stripBottom)), Text({520, 720, 580, 970}));
}

// Left of the covered bar is tried first, then right of it. A bar 68 wide over tools goes to 1216
// - 68 = 1148; if another bar starts at 1150 it is covered in turn, and the bar moves on to 1150 -
// 68 = 1082. A place outside the work area or on the menu band does not count, and with none left
// the bar stays where it was, overlap included.
TEST(OnScreen, AMovedBarLandsBesideTheBarsPlacedBefore) {
    const RECT work{0, 0, 1280, 1024};
    const RECT band{670, 0, 1280, 41};
    const RECT tools{1216, 694, 1280, 1024};
    struct Case {
        const char* what;
        RECT bar;
        std::vector<RECT> placed;
        RECT expected;
    } cases[] = {
        {"clear of the others stays", {0, 819, 68, 1024}, {tools}, {0, 819, 68, 1024}},
        {"under another goes left of it", {1212, 819, 1280, 1024}, {tools}, {1148, 819, 1216, 1024}},
        {"at the left edge goes right of it", {0, 100, 60, 300}, {{0, 50, 64, 380}}, {64, 100, 124, 300}},
        {"left of two bars side by side", {1212, 819, 1280, 1024}, {tools, {1150, 700, 1216, 1024}},
         {1082, 819, 1150, 1024}},
        {"no room either side keeps its place", {0, 100, 1280, 300}, {{0, 50, 1280, 380}}, {0, 100, 1280, 300}},
        {"beside it would be on the menu: stays", {1212, 10, 1280, 200}, {{1216, 41, 1280, 400}}, {1212, 10, 1280, 200}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(BesideOtherBars(c.bar, c.placed, work, band)), Text(c.expected)) << c.what;
}

}  // namespace
