// The description reader alone: portable, so it also runs under the sanitizers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tool_manager/option_bar.h"

namespace {

// One item in a line: letter, level, option index, label, numbers, list items, hint.
std::string Describe(const OptionItem& item) {
    std::ostringstream out;
    out.precision(12);
    out << item.letter << item.level << '#' << item.optionIndex << '[' << item.label;
    switch (item.letter) {
    case 'F': out << '|' << item.decimals << '|' << item.minimum << '|' << item.maximum << '|' << item.value; break;
    case 'I': out << '|' << item.minimum << '|' << item.maximum << '|' << item.value; break;
    case 'C':
    case 'O': out << '|' << item.value; break;
    case 'L':
        for (const std::string& s : item.items) out << '|' << s;
        break;
    default: break;
    }
    out << "]" << item.hint;
    return out.str();
}

std::string Describe(const OptionBarDescription& bar) {
    std::string text = bar.title + ":";
    for (const OptionItem& item : bar.items) text += " " + Describe(item);
    return text;
}

TEST(ParseOptionBar, ReadsEachKindOfItem) {
    struct Case {
        const char* description;
        const char* items;
    } cases[] = {
        {"Size,I,Width,1,999,10,Brush width", "Size: I0#0[Width|1|999|10]Brush width"},
        {"Mode,L,Shape,2,Round,Square,Its shape,S,C,Filled,1,Fill it",
         "Mode: L0#0[Shape|Round|Square]Its shape S0#-1[] C0#1[Filled|1]Fill it"},
        {"Mode,L,Shape,2,Round,Square,Its shape,S,CC,Filled,1,Fill it",
         "Mode: L0#0[Shape|Round|Square]Its shape S0#-1[] C1#1[Filled|1]Fill it"},
        {"Colour,O,Fill,FF0000,The fill", "Colour: O0#0[Fill|16711680]The fill"},
        {"All,B,Go,Start,T,Note,A note,F,Angle,2,-1.5,2.25,0.5,Turn,P,DIAGONAL,Corners",
         "All: B0#0[Go]Start T0#-1[Note]A note F0#1[Angle|2|-1.5|2.25|0.5]Turn P0#2[DIAGONAL]Corners"},
        {"Levels,BBB,Deep,h", "Levels: B2#0[Deep]h"},
        // A check box is ticked by any non-zero integer.
        {"C,C,a,7,h,C,b,0,h", "C: C0#0[a|1]h C0#1[b|0]h"},
        // Empty fields and unknown letters are skipped one field at a time.
        {"Gaps,,X,Z9,S,,T,t,h", "Gaps: S0#-1[] T0#-1[t]h"},
        {"", ":"},
        {"Only a title", "Only a title:"},
        {"Tail,S,", "Tail: S0#-1[]"},
        // Missing fields at the end read empty.
        {"Short,I,Width", "Short: I0#0[Width|0|0|0]"},
        {"Short,O,Fill", "Short: O0#0[Fill|0]"},
        {"Short,O,Fill,,h", "Short: O0#0[Fill|0]h"},
        // A list whose count runs past the end takes what is there.
        {"List,L,Pick,5,a,b", "List: L0#0[Pick|a|b]"},
        {"List,L,Pick,0,h", "List: L0#0[Pick]h"},
        {"List,L,Pick,-2,h", "List: L0#0[Pick]h"},
        {"List,L,Pick,x,h", "List: L0#0[Pick]h"},
        // Malformed numbers: limits read 0 (a bad maximum takes the minimum),
        // a bad value the minimum, bad places none.
        {"Bad,I,W,one,9,4,h", "Bad: I0#0[W|0|9|4]h"},
        {"Bad,I,W,2,nine,4,h", "Bad: I0#0[W|2|2|4]h"},
        {"Bad,I,W,2,9,four,h", "Bad: I0#0[W|2|9|2]h"},
        {"Bad,I,W,2,9,4.5,h", "Bad: I0#0[W|2|9|2]h"},
        {"Bad,F,W,x,0.5,1e3,0.75,h", "Bad: F0#0[W|0|0.5|0.5|0.75]h"},
        {"Bad,F,W,3,0 5,1,0.5,h", "Bad: F0#0[W|3|0|1|0.5]h"},
        {"Bad,O,Fill,red,h", "Bad: O0#0[Fill|0]h"},
        {"Bad,O,Fill,1FF0000,h", "Bad: O0#0[Fill|16711680]h"},
        {"Bad,C,c,yes,h", "Bad: C0#0[c|0]h"},
        // Blanks around numbers are allowed, a plus sign too.
        {"Blank,I,W, 3 ,+9,  5,h", "Blank: I0#0[W|3|9|5]h"},
    };
    for (const Case& c : cases) EXPECT_EQ(Describe(ParseOptionBar(c.description)), c.items) << c.description;
}

TEST(ParseOptionBar, KeepsNoMoreValueItemsThanTheTableHolds) {
    std::string description = "Many";
    for (int i = 0; i < kMaxOptionControls + 3; ++i) description += ",I,n" + std::to_string(i) + ",0,9," + std::to_string(i % 10) + ",h";
    description += ",T,end,h";
    const OptionBarDescription bar = ParseOptionBar(description);
    ASSERT_EQ(bar.items.size(), size_t(kMaxOptionControls) + 1);
    for (int i = 0; i < kMaxOptionControls; ++i) {
        EXPECT_EQ(bar.items[size_t(i)].optionIndex, i);
        EXPECT_EQ(bar.items[size_t(i)].label, "n" + std::to_string(i));
    }
    EXPECT_EQ(bar.items.back().label, "end") << "items without a value still come after the extras";
}

}  // namespace
