/*
 * Checks that AssignFont copies each property of one font to another and that the target's GDI
 * handle follows. The target's handle is requested before the copy, so a handle kept from the old
 * description would show up when GetObjectW reads the new one back.
 */
#include <gtest/gtest.h>

#include "font_dialog.h"

namespace {

TEST(AssignFont, CopiesEveryPropertyAndMakesAFreshHandle) {
    struct Case {
        const char* name;
        int size;
        bool bold, italic, underline;
        int charset;
        TColor colour;
    } cases[] = {
        {"Arial", 14, true, false, true, ANSI_CHARSET, 0x0000FF},
        {"Courier New", 9, false, true, false, DEFAULT_CHARSET, 0x123456},
        {"Times New Roman", 30, true, true, true, SYMBOL_CHARSET, clWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFont from;
        from.SetName(c.name);
        from.SetSize(c.size);
        from.SetBold(c.bold);
        from.SetItalic(c.italic);
        from.SetUnderline(c.underline);
        from.SetCharset(c.charset);
        from.Color = c.colour;
        TFont to;
        ASSERT_NE(to.Handle(), nullptr);  // made from the old description
        AssignFont(to, from);
        EXPECT_EQ(to.Name(), c.name);
        EXPECT_EQ(to.Size(), c.size);
        EXPECT_EQ(to.Bold(), c.bold);
        EXPECT_EQ(to.Italic(), c.italic);
        EXPECT_EQ(to.Underline(), c.underline);
        EXPECT_EQ(to.Charset(), c.charset);
        EXPECT_EQ(to.Color, c.colour);
        // The handle is made again from the new description.
        LOGFONTW made{};
        ASSERT_NE(GetObjectW(to.Handle(), sizeof made, &made), 0);
        // LOGFONTW holds italic and underline as bytes where nonzero means on, so they are turned
        // into bool before comparing.
        EXPECT_EQ(made.lfItalic != 0, c.italic);
        EXPECT_EQ(made.lfUnderline != 0, c.underline);
        // The weight is a number on a scale, with FW_BOLD at 700, so bold is tested as a
        // threshold.
        EXPECT_EQ(made.lfWeight >= FW_BOLD, c.bold);
    }
}

}  // namespace
