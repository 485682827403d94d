/*
 * Checks that each entry of the ProgramCursors table decodes to its own 32 by 32 picture with the
 * hotspot inside it and loads as a real cursor, and that an unknown name gives an empty picture
 * and a null handle.
 */
#include <gtest/gtest.h>

#include <set>

#include "resources/cursors.h"

TEST(ProgramCursors, SixteenDistinctDrawnCursorsUnderTheirNumbers) {
    std::set<int> numbers;
    std::set<std::string> pictures;
    for (const ProgramCursor& c : ProgramCursors) {
        numbers.insert(c.index);
        int hx = -1, hy = -1;
        std::string pic = CursorPicture(c.name, &hx, &hy);
        ASSERT_EQ(pic.size(), 32u * 32u) << c.name;
        EXPECT_NE(pic.find('#'), std::string::npos) << c.name << " has black pixels";
        EXPECT_NE(pic.find('-'), std::string::npos) << c.name << " has white pixels";
        EXPECT_TRUE(hx >= 0 && hx < 32 && hy >= 0 && hy < 32) << c.name;
        pictures.insert(pic);
        HCURSOR h = LoadProgramCursor(c.name);
        EXPECT_NE(h, nullptr) << c.name;
        if (h) DestroyCursor(h);
    }
    EXPECT_EQ(numbers.size(), 16u);
    // Sixteen different numbers between these two ends leave no gap, since -59 to -44 holds
    // exactly sixteen integers.
    EXPECT_EQ(*numbers.begin(), -59);
    EXPECT_EQ(*numbers.rbegin(), -44);
    EXPECT_EQ(pictures.size(), 16u) << "every cursor looks different";
    EXPECT_TRUE(CursorPicture("NOSUCH", nullptr, nullptr).empty());
    EXPECT_EQ(LoadProgramCursor("NOSUCH"), nullptr);
}
