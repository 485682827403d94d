/*
 * Checks the zoom arithmetic with tables of inputs and expected results, calling free functions
 * without any window. A control position from -8 to 32 stands for a factor, and a factor can in
 * turn be snapped to a position or to a code that packs a fraction into one integer. Further tests
 * cover what is computed from factor or code: size limits, view size, scroll offset and fit. The
 * checks are EXPECT macros, so one failing row does not hide the rows after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "windows/zoom.h"

namespace {

// The reductions are not simply 1/|position|: that holds from -2 to -6, but -7 is 1/8 and -8 is
// 1/10.
TEST(Zoom, FactorsAndLabelsOfEveryPosition) {
    struct Case {
        int position;
        double factor;
        const char* label;
    } cases[] = {
        {32, 32.0, "32"}, {7, 7.0, "7"},          {1, 1.0, "1"},       {0, 0.75, "3/4"},
        {-1, 2.0 / 3, "2/3"}, {-2, 0.5, "1/2"},   {-3, 1.0 / 3, "1/3"}, {-4, 0.25, "1/4"},
        {-5, 0.2, "1/5"},  {-6, 1.0 / 6, "1/6"}, {-7, 0.125, "1/8"},   {-8, 0.1, "1/10"},
        // outside the control's range: its nearest end
        {-9, 0.1, "1/10"}, {-300, 0.1, "1/10"}, {33, 32.0, "32"},     {1000, 32.0, "32"},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ZoomFactorAt(c.position), c.factor) << c.position;
        EXPECT_EQ(ZoomLabelAt(c.position), c.label) << c.position;
    }
}

// A factor between levels goes down to the next smaller one, except that a reduction also takes
// factors up to 0.005 below it. Whole factors have no such margin: 0.999 gives position 0 (3/4),
// not 1.
TEST(Zoom, PositionForAFactor) {
    struct Case {
        double z;
        int position;
    } cases[] = {
        {0.4, -3},    // between 1/2 and 1/3: the smaller
        {0.504, -2},  // within 0.005 above 1/2
        {0.506, -2},  // 0.006 above 1/2 still below 2/3 - 0.005: the smaller
        {0.662, -1},  // 0.0047 below 2/3: within the margin
        {0.66, -2},   // 0.0067 below 2/3: the next smaller level
        {0.05, -8},   // below every level: the smallest
        {0.0, -8},    {-3.0, -8},
        {2.9, 2},     {1.0, 1},     {0.999, 0},   {0.75, 0},  {0.1, -8},  {0.125, -7},
        {32.0, 32},   {33.5, 32},   {1e12, 32},   // clamped to the control's range
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZoomPositionFor(c.z), c.position) << c.z;
    }
    // Converting NaN or infinity to int is undefined in C++, so both need an answer that does not
    // rest on such a cast.
    EXPECT_EQ(ZoomPositionFor(std::numeric_limits<double>::quiet_NaN()), -8);
    EXPECT_EQ(ZoomPositionFor(std::numeric_limits<double>::infinity()), 32);
}

// The code holds the numerator in its low 16 bits and the denominator above them: 3/4 is 3 + 4 *
// 65536 = 262147.
TEST(Zoom, EveryLevelMapsBackToItsOwnPositionAndCode) {
    // The reductions as fractions; from 1 up the factor is the position.
    struct Level {
        int position, numerator, denominator;
    } reductions[] = {{0, 3, 4},  {-1, 2, 3}, {-2, 1, 2}, {-3, 1, 3}, {-4, 1, 4},
                      {-5, 1, 5}, {-6, 1, 6}, {-7, 1, 8}, {-8, 1, 10}};
    for (const Level& l : reductions) {
        const double z = ZoomFactorAt(l.position);
        // Without the cast the integer division would make each expected reduction 0.
        EXPECT_DOUBLE_EQ(z, double(l.numerator) / l.denominator) << l.position;
        EXPECT_EQ(ZoomPositionFor(z), l.position) << l.position;
        EXPECT_EQ(ZoomCodeFor(z), l.numerator + 65536 * l.denominator) << l.position;
        EXPECT_EQ(ZoomCodeNumerator(ZoomCodeFor(z)), l.numerator) << l.position;
        EXPECT_EQ(ZoomCodeDenominator(ZoomCodeFor(z)), l.denominator) << l.position;
    }
    for (int p = 1; p <= 32; ++p) {
        EXPECT_EQ(ZoomPositionFor(double(p)), p);
        EXPECT_EQ(ZoomCodeFor(double(p)), p + 65536) << p;
    }
}

// The code snaps as the position does: 0.9 becomes 3/4, and 0.01 and 100 end at 1/10 and 32.
TEST(Zoom, CodeOfFactorsBetweenLevels) {
    struct Case {
        double z;
        int code;
    } cases[] = {
        {2.9, 2 + 65536},         {1.0, 1 + 65536},  {0.9, 3 + 4 * 65536}, {0.7, 2 + 3 * 65536},
        {0.3, 1 + 4 * 65536},     {0.01, 1 + 10 * 65536}, {100.0, 32 + 65536},
    };
    for (const Case& c : cases) EXPECT_EQ(ZoomCodeFor(c.z), c.code) << c.z;
}

// The position passed in is the one after the click's own step; shift adds a second step in the
// same direction, held within -8 to 32.
TEST(Zoom, ShiftClickMovesOneMoreStepWithinRange) {
    struct Case {
        int afterClick;
        bool up, shift;
        int expected;
    } cases[] = {
        {32, true, true, 32},   // 31 + up: 32 only
        {-8, false, true, -8},  // -7 + down: -8 only
        {5, true, true, 6},     {5, false, true, 4},  {0, false, true, -1}, {1, true, true, 2},
        {5, true, false, 5},    {-8, false, false, -8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZoomPositionAfterClick(c.afterClick, c.up, c.shift), c.expected) << c.afterClick << c.up << c.shift;
}

// The zoomed side decides: 2 * 16000 = 32000 stays, 2 * 16001 = 32002 does not. For 100000 wide,
// 1/3 still gives 33333, so 1/4 is taken. At 400000 even 1/10 gives 40000, yet the smallest level
// is accepted. A picture shrunk to almost nothing goes back to 1.
TEST(Zoom, LimitsForHugeAndTinyImages) {
    struct Case {
        const char* what;
        double z;
        int w, h;
        bool limited;
        double factor;
        int position;  // of the zoom control, when limited
    } cases[] = {
        {"20000 wide at 2 goes to 1", 2.0, 20000, 100, true, 1.0, 1},
        {"20000 high at 2 goes to 1", 2.0, 100, 20000, true, 1.0, 1},
        {"16000 wide at 2 stays", 2.0, 16000, 100, false, 2.0, 0},
        {"16001 wide at 2 goes to 1", 2.0, 16001, 100, true, 1.0, 1},
        {"40000 wide at 1 goes to 3/4", 1.0, 40000, 10, true, 0.75, 0},
        {"100000 wide at 1 goes to 1/4", 1.0, 100000, 10, true, 0.25, -4},
        {"400000 wide at 1/2 goes to the smallest level", 0.5, 400000, 10, true, 0.1, -8},
        {"2 x 2 at 1/2 goes to 1", 0.5, 2, 2, true, 1.0, 1},
        {"3 wide at 1/10 goes to 1", 0.1, 3, 500, true, 1.0, 1},
        {"4 x 4 at 1/2 stays", 0.5, 4, 4, false, 0.5, 0},
        {"2 x 2 at 8 stays", 8.0, 2, 2, false, 8.0, 0},
    };
    for (const Case& c : cases) {
        ZoomLimit l = LimitZoom(c.z, c.w, c.h);
        EXPECT_EQ(l.limited, c.limited) << c.what;
        EXPECT_DOUBLE_EQ(l.factor, c.factor) << c.what;
        // The position in the unlimited rows is only a filler.
        if (c.limited) {
            EXPECT_EQ(l.position, c.position) << c.what;
        }
    }
}

// Multiplies before dividing, then drops the fraction: 417 * 3 / 4 = 312.75 gives 312. A small
// side can become 0, as 9 at 1/10 does.
TEST(Zoom, ViewSizeTruncates) {
    struct Case {
        int code, w, h;
        LONG vw, vh;
    } cases[] = {
        {1 + 65536, 416, 312, 416, 312},       {3 + 65536, 416, 312, 1248, 936},
        {3 + 4 * 65536, 417, 313, 312, 234},   {2 + 3 * 65536, 10, 11, 6, 7},
        {1 + 10 * 65536, 9, 19, 0, 1},         {32 + 65536, 1000, 1, 32000, 32},
        {1 + 10 * 65536, 2000000000, 5, 200000000, 0},
    };
    for (const Case& c : cases) {
        SIZE s = ZoomedViewSize(c.code, c.w, c.h);
        EXPECT_EQ(s.cx, c.vw) << c.code << " " << c.w;
        EXPECT_EQ(s.cy, c.vh) << c.code << " " << c.h;
    }
}

// The offset is the point's own place in the picture at the old zoom, not the scroll position. The
// result is offset * new / old - anchor, at least 0: 250 * 1 / 2 - 20 = 105.
TEST(Zoom, ScrollKeepsTheAnchoredPoint) {
    struct Case {
        int offset;
        double newZoom, oldZoom;
        int anchor, expected;
    } cases[] = {
        {300, 2.0, 1.0, 100, 500},   // point 300 at zoom 1 is at 600 at zoom 2, shown at 100
        {300, 0.5, 1.0, 100, 50},
        {100, 0.5, 1.0, 100, 0},     // would be negative
        {250, 1.0, 2.0, 20, 105},
        {7, 1.0 / 3, 1.0, 0, 2},     // truncates
        {10, 2.0, 0.0, 0, 20},       // an unset old factor counts as 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollKeepingAnchor(c.offset, c.newZoom, c.oldZoom, c.anchor), c.expected) << c.offset << " " << c.newZoom;
}

// The window size comes first, then the picture's: 400/100 = 4 and 300/50 = 6 give 4. An empty
// picture side gives 1 instead of a division by zero.
TEST(Zoom, FitZoomTakesTheTighterSide) {
    EXPECT_DOUBLE_EQ(FitZoom(400, 300, 800, 300), 0.5);
    EXPECT_DOUBLE_EQ(FitZoom(400, 300, 100, 300), 1.0);
    EXPECT_DOUBLE_EQ(FitZoom(400, 300, 100, 50), 4.0);
    EXPECT_DOUBLE_EQ(FitZoom(400, 300, 0, 50), 1.0);
}

}  // namespace
