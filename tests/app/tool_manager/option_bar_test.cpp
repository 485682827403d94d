/*
 * Checks the option bar of the main window from the description text to the pixels on the screen:
 * parsing under a comma locale, the controls built, their values and handlers, and how bars are
 * shown, hidden, reused and destroyed. The window tests put their own descriptions into the
 * message table, and a tool finds its description there through its barKey. Building a bar fills
 * OptionControls and OptionCount, and the value and handler functions then work by index on that
 * shared table. A tool change calls HideOptionBar with the old and the next tool, then
 * ShowOptionBar with the next, optionally between BeginBarUpdate and EndBarUpdate.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_form_fixture.h"
#include "bitmap.h"
#include "check_box.h"
#include "color_swatch.h"
#include "combo_box.h"
#include "input/key_dispatch.h"
#include "label.h"
#include "lang/lang.h"
#include "picture_button.h"
#include "resources/glyphs.h"
#include "settings/settings.h"
#include "spin_edit.h"
#include "test_data.h"
#include "tool_manager/option_bar.h"
#include "tool_manager/tool_base.h"
#include "toolbar_sep.h"
#include "ui/pump.h"

namespace {

// The C library and the thread set to a language that writes one half as
// "0,5", for one scope.
class CommaLocale {
public:
    // Passing null to setlocale queries without changing anything. The name is copied into a
    // string because a later setlocale call may overwrite the buffer it returns.
    CommaLocale() : before_(std::setlocale(LC_ALL, nullptr)), thread_(GetThreadLocale()) {
        // The Windows name of the locale is tried first, then the POSIX one. If both fail the old
        // locale stays in force, which is why callers ask Active() before they rely on the comma.
        if (!std::setlocale(LC_ALL, "German_Germany.1252")) std::setlocale(LC_ALL, "de_DE.UTF-8");
        SetThreadLocale(MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT));
    }
    ~CommaLocale() {
        std::setlocale(LC_ALL, before_.c_str());
        SetThreadLocale(thread_);
    }
    static bool Active() { return std::localeconv()->decimal_point[0] == ','; }

private:
    std::string before_;
    LCID thread_;
};

// A comma is the field separator, so "0,5" is two fields, never one half.
TEST(ParseOptionBar, ReadsAPointWhateverTheLocale) {
    CommaLocale comma;
    if (!CommaLocale::Active()) GTEST_SKIP() << "no locale with a decimal comma";
    // A number reader that follows the locale would stop at the point in "0.5" and give 0. The
    // expected 0.5 shows that the text is read the same way in both settings.
    const OptionBarDescription bar = ParseOptionBar("Half,F,Part,2,0,1,0.5,h");
    ASSERT_EQ(bar.items.size(), 1u);
    EXPECT_EQ(bar.items[0].value, 0.5);
}

// The tools read these option indices; the kinds are those their handlers
// and values need (a list for a choice of a few, a box for a number).
TEST(EnglishOptionBars, GiveEachToolTheOptionsItReads) {
    // The position of a letter is the option index. "CFBB" for ROTATEBAR means a check box at 0, a
    // decimal box at 1 and push buttons at 2 and 3.
    const std::map<std::string, std::string> kinds = {
        {"CUTBAR", "BIIBB"},  {"WANDBAR", "I"},     {"CIRCLEBAR", "LI"},   {"ELLIPSEBAR", "LI"},
        {"CLONEBAR", "L"},    {"LINEBAR", "LIL"},   {"CURVEBAR", "LIL"},   {"SFILLBAR", "IPP"},
        {"PFILLBAR", "IPPBL"}, {"SPRAYBAR", "BII"}, {"AIRBRUSHBAR", "BII"}, {"CHBAR", "I"},
        {"ROTATEBAR", "CFBB"}, {"STRETCHBAR", "IIFFCBB"},
    };
    std::ifstream in(SourcePath("app/lang/English.txt"), std::ios::binary);
    ASSERT_TRUE(in.good());
    std::map<std::string, OptionBarDescription> bars;
    std::string line;
    bool inMessages = false;
    while (std::getline(in, line)) {
        // The file is opened in binary, so a Windows line end leaves its carriage return here.
        // Left in place, it would end up in the last hint and make "[Messages]" fail to match.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') inMessages = line == "[Messages]";
        const size_t eq = line.find('=');
        // The test for a missing '=' comes before line[0] is read, so an empty line is skipped
        // without touching its first character.
        if (!inMessages || eq == std::string::npos || line[0] == ';') continue;
        const std::string key = line.substr(0, eq);
        if (key.size() > 3 && key.compare(key.size() - 3, 3, "BAR") == 0) bars[key] = ParseOptionBar(line.substr(eq + 1));
    }
    // The two loops cover both directions: a bar in the file that is not in the table, then a bar
    // in the table that the file lacks.
    for (const auto& [key, bar] : bars) EXPECT_TRUE(kinds.count(key)) << key << " is a bar no tool uses";
    for (const auto& [key, letters] : kinds) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(bars.count(key));
        const OptionBarDescription& bar = bars[key];
        EXPECT_FALSE(bar.title.empty());
        std::string found;
        for (const OptionItem& item : bar.items) {
            if (item.optionIndex < 0) continue;
            // At this point found holds one letter for each option met so far, so its length is
            // the index the next one must have. Separators and notes carry -1 and are skipped
            // above, so they leave no gap.
            EXPECT_EQ(item.optionIndex, int(found.size()));
            found += item.letter;
            EXPECT_FALSE(item.hint.empty()) << item.label;
            if (item.letter == 'I' || item.letter == 'F') {
                EXPECT_LT(item.minimum, item.maximum) << item.label;
                EXPECT_GE(item.value, item.minimum) << item.label;
                EXPECT_LE(item.value, item.maximum) << item.label;
            }
            if (item.letter == 'P') {
                TBitmap picture;
                // For a picture button the label is the name of a glyph. A name that does not load
                // would leave a null control at that index.
                EXPECT_TRUE(LoadGlyph(picture, item.label)) << item.label;
            }
        }
        EXPECT_EQ(found, letters);
    }
    // Lists whose index a tool takes as a number: spacing modes 0 to 2,
    // arrows 0 to 4, fill origins 0 to 2, clone sources 0 and 1.
    const struct {
        const char* bar;
        int option;
        size_t entries;
    } lists[] = {{"CIRCLEBAR", 0, 3}, {"ELLIPSEBAR", 0, 3}, {"LINEBAR", 0, 3}, {"LINEBAR", 2, 5},
                 {"CURVEBAR", 0, 3},  {"CURVEBAR", 2, 5},   {"PFILLBAR", 4, 3}, {"CLONEBAR", 0, 2}};
    for (const auto& l : lists) {
        // An index with no matching item would check nothing here, but the letters compared above
        // already fix which indices exist and which of them are lists.
        for (const OptionItem& item : bars[l.bar].items)
            if (item.optionIndex == l.option) EXPECT_EQ(item.items.size(), l.entries) << l.bar << " " << l.option;
    }
    // Mode 2 divides by the count less one on lines and curves, by the count on outlines.
    const struct {
        const char* bar;
        double least;
    } counts[] = {{"LINEBAR", 2}, {"CURVEBAR", 2}, {"CIRCLEBAR", 1}, {"ELLIPSEBAR", 1}, {"SPRAYBAR", 1}, {"AIRBRUSHBAR", 1}};
    // With a minimum of 2 the divisor on lines and curves is at least 2 - 1 = 1, and with a
    // minimum of 1 the count itself is at least 1, so neither can divide by zero.
    for (const auto& c : counts)
        for (const OptionItem& item : bars[c.bar].items)
            if (item.optionIndex == 1) EXPECT_GE(item.minimum, c.least) << c.bar;
}

// The main window with bar descriptions of the test's own in the message
// table; the table, the bar state and the level are put back afterwards.
class OptionBarTest : public MainFormTest {
protected:
    OptionBarTest() {
        // The global pointers are saved before they are turned to the test's own vectors. Those
        // vectors are members, so they already exist when this body runs.
        keys_ = MessageKeys, texts_ = MessageTexts;
        MessageKeys = &keys, MessageTexts = &texts;
        OptionCount = 0;
        // The tests use levels 0 and 1, so -1 matches neither and no bar counts as built for the
        // current level.
        BarLevel = -1;
        for (const auto& [key, text] : std::vector<std::pair<std::string, std::string>>{
                 {"TSIZE", "Size,I,Width,1,999,10,Brush width"},
                 {"TMODE", "Mode,L,Shape,2,Round,Square,Its shape,S,C,Filled,1,Fill it"},
                 {"TEXPERT", "Mode,L,Shape,2,Round,Square,Its shape,S,CC,Filled,1,Fill it"},
                 {"TCOLOUR", "Colour,O,Fill,FF0000,The fill"},
                 {"TALL", "All,B,Go,Start,C,Tick,0,Tick it,F,Part,2,0,1,0.5,A part,I,Count,0,10,3,How many,"
                          "L,Pick,3,a,b,c,Pick one,O,Paint,00FF00,The paint,P,DIAGONAL,Corners,S,T,Note,A note"},
                 {"TNOPIC", "Pics,P,NOSUCHPICTURE,Lost,I,After,0,9,7,Still here"},
                 {"TKEYS", "Keys,I,&Quantity,0,9,1,h,I,&Zeta,0,9,2,h"},
             }) {
            // Keys and texts are parallel: a description is found at the position of its key.
            // TSIZE comes first, so texts[0] is its description, and a later test replaces it
            // there.
            keys.push_back(key);
            texts.push_back(text);
        }
    }
    ~OptionBarTest() override {
        // The global pointers must go back here, before the two vectors they refer to are
        // destroyed with the fixture.
        MessageKeys = keys_, MessageTexts = texts_;
        OptionCount = 0;
        BarLevel = -1;
    }

    // The fixture owns the tools. Each lives in its own allocation, so a pointer handed out
    // earlier stays valid when the vector grows.
    P_icon* Tool(const std::string& barKey) {
        tools.push_back(std::make_unique<P_icon>());
        tools.back()->barKey = barKey;
        return tools.back().get();
    }
    // The shown bar's controls, the title aside.
    std::vector<TControl*> BarControls() {
        // With no bar shown there is no panel, and the result is empty. A loop over it then checks
        // nothing, so tests that need controls also check the count.
        TControl* panel = ShownOptionPanel();
        return panel ? panel->Controls() : std::vector<TControl*>{};
    }

    std::vector<std::string> keys, texts;
    std::vector<std::unique_ptr<P_icon>> tools;

private:
    std::vector<std::string>* keys_;
    std::vector<std::string>* texts_;
};

TEST_F(OptionBarTest, TheBarStartsHiddenInTheBottomDockWithItsTitle) {
    EXPECT_FALSE(form->Toolbar97->Visible());
    EXPECT_FALSE(form->GridBar->Visible());
    EXPECT_EQ(form->Toolbar97->DockedTo(), form->Dock);
    EXPECT_EQ(form->GridBar->DockedTo(), form->Dock);
    ASSERT_FALSE(form->Toolbar97->Controls().empty());
    EXPECT_EQ(form->Toolbar97->Controls()[0], form->Toolbar97Label);
}

TEST_F(OptionBarTest, ASpinBoxItemBuildsALabelAndTheBox) {
    BuildOptionBar("TSIZE");
    EXPECT_EQ(form->Toolbar97Label->Caption(), "Size");
    ASSERT_EQ(OptionCount, 1);
    std::vector<TControl*> controls = BarControls();
    ASSERT_EQ(controls.size(), 2u);
    auto* label = dynamic_cast<TLabel*>(controls[0]);
    auto* spin = dynamic_cast<TRxSpinEdit*>(controls[1]);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(spin, nullptr);
    // One item makes two controls but takes one index: the table refers to the box, and the label
    // is reached through the panel alone.
    EXPECT_EQ(OptionControls[0], spin);
    EXPECT_EQ(label->Caption(), "Width");
    EXPECT_EQ(label->FocusControl, spin);
    EXPECT_EQ(label->Height(), 14);
    EXPECT_EQ(label->Hint, "Brush width");
    EXPECT_EQ(spin->Hint, "Brush width");
    EXPECT_EQ(spin->MinValue(), 1);
    EXPECT_EQ(spin->MaxValue(), 999);
    EXPECT_EQ(spin->ValueType(), vtInteger);
    // The tag says which keys the focused box keeps for itself, here digits and navigation keys.
    // The label takes no keys, so its tag is 0.
    EXPECT_EQ(spin->Tag, optionkeys::Digits | optionkeys::Navigation);
    EXPECT_EQ(label->Tag, 0);
    EXPECT_EQ(GetOptionValue(0), 10);
    EXPECT_EQ(form->Find<TControl>(spin->Name), spin) << "found by name";
    EXPECT_LT(label->Left() + label->Width(), spin->Left()) << "left to right";
}

TEST_F(OptionBarTest, AListASeparatorAndACheckBox) {
    BuildOptionBar("TMODE");
    ASSERT_EQ(OptionCount, 2);
    auto* list = dynamic_cast<TComboBox*>(OptionControls[0]);
    auto* box = dynamic_cast<TCheckBox*>(OptionControls[1]);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(list->Items(), (std::vector<std::string>{"Round", "Square"}));
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_EQ(list->Tag, optionkeys::Navigation);
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(box->Tag, 0);
    std::vector<TControl*> controls = BarControls();
    // Two options give four controls. The separator is third in the row but takes no index, so the
    // check box after it is option 1.
    ASSERT_EQ(controls.size(), 4u);
    EXPECT_NE(dynamic_cast<TToolbarSep97*>(controls[2]), nullptr);
    EXPECT_EQ(GetOptionValue(0), 0);
    EXPECT_EQ(GetOptionValue(1), 1);
    std::set<std::string> names;
    for (TControl* c : controls) names.insert(c->Name);
    EXPECT_EQ(names.size(), controls.size()) << "every control has a name of its own";
    EXPECT_EQ(names.count(""), 0u);
}

TEST_F(OptionBarTest, AColourItemShowsARedSwatchAndReadsAsAPixelValue) {
    BuildOptionBar("TCOLOUR");
    auto* swatch = dynamic_cast<TColorSwatch*>(OptionControls[0]);
    ASSERT_NE(swatch, nullptr);
    // The option value keeps red in the high byte: 0xFF0000 is 255 * 65536 = 16711680. The swatch
    // uses a COLORREF, where red is the low byte, so the same colour there is 0x0000FF.
    EXPECT_EQ(GetOptionValue(0), 16711680);
    EXPECT_EQ(swatch->Color(), RGB(255, 0, 0));
    EXPECT_EQ(swatch->Width(), 28);
    EXPECT_EQ(swatch->Height(), 20);
}

TEST_F(OptionBarTest, ValuesAreWrittenAndReadByTheControlsClass) {
    BuildOptionBar("TALL");
    ASSERT_EQ(OptionCount, 7);
    // Each class has its own rule. A check box takes any non-zero number as ticked, so -0.5 reads
    // 1. Spin boxes clamp, 5 to 1 and 99 to 10, and the integer one rounds 7.6 to 8. A list cuts
    // 1.9 down to 1, and an index past its three entries, such as 9, leaves nothing selected and
    // reads -1.
    struct Case {
        int index;
        double set, get;
    } cases[] = {
        {0, 1, 1},     {0, 0, 0},       {1, 1, 1},         {1, -0.5, 1},      {1, 0, 0},
        {2, 0.25, 0.25}, {2, 5, 1},     {2, -1, 0},        {3, 7, 7},         {3, 7.6, 8},
        {3, 99, 10},   {4, 2, 2},       {4, 1.9, 1},       {4, 9, -1},        {5, 0x0000FF, 255},
        {5, 0x123456, 0x123456},        {6, 1, 1},         {6, 0, 0},
        // Outside the table: nothing happens and nothing is read.
        {7, 5, 0},     {-1, 5, 0},
    };
    for (const Case& c : cases) {
        SetOptionValue(c.index, c.set);
        EXPECT_EQ(GetOptionValue(c.index), c.get) << c.index << " := " << c.set;
    }
    SetOptionValue(5, 0x0000FF);
    EXPECT_EQ(dynamic_cast<TColorSwatch*>(OptionControls[5])->Color(), RGB(0, 0, 255)) << "bytes swapped for the swatch";
    auto* picture = dynamic_cast<TPictureButton*>(OptionControls[6]);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GroupIndex, 7);
    EXPECT_TRUE(picture->AllowAllUp);
    EXPECT_FALSE(picture->Picture.Empty());
    EXPECT_EQ(dynamic_cast<TRxSpinEdit*>(OptionControls[2])->ValueType(), vtFloat);
}

TEST_F(OptionBarTest, AClampedReadKeepsLimitsAndFallsBackWhenMissing) {
    BuildOptionBar("TALL");
    SetOptionValue(3, 7);
    // Option 3 holds 7: limits of 8 to 10 raise it to 8, and 0 to 5 lower it to 5. Index 7 is one
    // past the bar's seven options and kMaxOptionControls one past the table, and both read the
    // fallback.
    struct Case {
        int index;
        double minimum, maximum, fallback, read;
    } cases[] = {
        {3, 0, 10, -1, 7}, {3, 8, 10, -1, 8}, {3, 0, 5, -1, 5}, {3, 7, 7, -1, 7},
        {7, 0, 10, 4, 4},  {-1, 0, 10, 4, 4}, {kMaxOptionControls, 0, 10, 4, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetOptionValue(c.index, c.minimum, c.maximum, c.fallback), c.read) << c.index << " " << c.minimum;
    BuildOptionBar("TSIZE");
    // The new bar has one option, so index 3 lies past its end. The 7 set in the bar before must
    // not show through, hence 4.
    EXPECT_EQ(GetOptionValue(3, 0, 10, 4), 4) << "an index of the bar before reads the fallback";
}

TEST_F(OptionBarTest, AMissingPictureLeavesItsIndexEmpty) {
    BuildOptionBar("TNOPIC");
    ASSERT_EQ(OptionCount, 2);
    // The lost picture still uses up index 0, with a null in the table. Otherwise the box after it
    // would move from 1 to 0 and a tool would read the wrong option.
    EXPECT_EQ(OptionControls[0], nullptr);
    EXPECT_EQ(GetOptionValue(0, 0, 1, 0.5), 0.5);
    EXPECT_EQ(GetOptionValue(1), 7);
}

TEST_F(OptionBarTest, HandlersAreBoundToTheControlsEvents) {
    BuildOptionBar("TALL");
    std::map<int, int> calls;
    // Each handler captures its index by value and counts under it, so a handler bound to the
    // wrong control would show as a count under the wrong key.
    for (int i = 0; i < OptionCount; ++i) SetOptionHandler(i, [&calls, i](TObject*) { ++calls[i]; });
    SetOptionValue(3, 4);
    EXPECT_EQ(calls[3], 1) << "a new spin value runs the handler";
    auto* spin = dynamic_cast<TRxSpinEdit*>(OptionControls[2]);
    ASSERT_TRUE(spin->OnExit);
    auto* box = dynamic_cast<TCheckBox*>(OptionControls[1]);
    ASSERT_TRUE(box->OnExit && box->OnClick);
    auto* list = dynamic_cast<TComboBox*>(OptionControls[4]);
    ASSERT_TRUE(list->OnChange);
    int downs = 0;
    SetOptionMouseDown(5, [&downs](TObject*, int button, unsigned, int x, int y) { downs += button == 0 && x == 3 && y == 4; });
    // This second handler adds 100, so a final count of 1 shows that the click on the swatch ran
    // the swatch's own handler, once.
    SetOptionMouseDown(3, [&downs](TObject*, int, unsigned, int, int) { downs += 100; });
    // Asking for the handle creates the form's window, so that the messages below have a window to
    // go to.
    form->Handle();
    SendMessageW(OptionControls[5]->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
    EXPECT_EQ(downs, 1);
    SendMessageW(OptionControls[0]->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
    SendMessageW(OptionControls[0]->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(3, 4));
    EXPECT_EQ(calls[0], 1) << "the push button's click";
}

TEST_F(OptionBarTest, ToolsWithTheSameBarKeepItOnScreenWithFreshValues) {
    P_icon* a = Tool("TSIZE");
    P_icon* b = Tool("TSIZE");
    P_icon* other = Tool("TMODE");
    P_icon* none = Tool("");
    ShowOptionBar(a);
    EXPECT_TRUE(form->Toolbar97->Visible());
    EXPECT_TRUE(form->Toolbar97->Enabled());
    // The value 50 differs from the description's 10, so the read after the next show can tell a
    // fresh bar from one left as it was.
    SetOptionValue(0, 50);
    // The second argument is the tool that comes next. Its barKey is the same, so the bar stays up
    // and the dock has nothing to redraw.
    HideOptionBar(a, b);
    EXPECT_TRUE(form->Toolbar97->Visible()) << "the next tool uses the same bar";
    ShowOptionBar(b);
    EXPECT_TRUE(form->Toolbar97->Visible());
    EXPECT_EQ(GetOptionValue(0), 10) << "rebuilt with the description's value";
    HideOptionBar(b, other);
    EXPECT_FALSE(form->Toolbar97->Visible());
    EXPECT_FALSE(form->Toolbar97->Enabled());
    for (TControl* c : BarControls()) EXPECT_FALSE(c->Enabled()) << c->Name;
    ShowOptionBar(other);
    EXPECT_TRUE(form->Toolbar97->Visible());
    EXPECT_EQ(form->Toolbar97Label->Caption(), "Mode");
    for (TControl* c : BarControls()) EXPECT_TRUE(c->Enabled()) << c->Name;
    HideOptionBar(other, none);
    EXPECT_FALSE(form->Toolbar97->Visible());
    ShowOptionBar(none);
    EXPECT_FALSE(form->Toolbar97->Visible()) << "a tool without a bar shows none";
    HideOptionBar(none, other);
    EXPECT_FALSE(form->Toolbar97->Visible());
}

TEST_F(OptionBarTest, ExpertItemsShowOnlyAtTheExpertLevel) {
    P_icon* tool = Tool("TEXPERT");
    std::map<int, int> widths;
    // Level 0 comes round twice, so the last pass can compare its width with the first and show
    // that the expert layout leaves nothing behind.
    for (int level : {0, 1, 0}) {
        SCOPED_TRACE(level);
        HideOptionBar(tool, nullptr);
        Level = level;
        ShowOptionBar(tool);
        auto* box = dynamic_cast<TCheckBox*>(OptionControls[1]);
        ASSERT_NE(box, nullptr) << "index 1 at every level";
        // The item's level is kept in the tag from bit 12 upwards. The doubled letter CC gives
        // level 1, so the shift leaves 1.
        EXPECT_EQ(box->Tag >> 12, 1);
        EXPECT_EQ(box->Visible(), level == 1);
        EXPECT_EQ(box->Enabled(), level == 1);
        EXPECT_TRUE(OptionControls[0]->Visible());
        EXPECT_GT(form->Toolbar97->Width(), OptionControls[0]->Left() + OptionControls[0]->Width());
        if (widths.count(level)) {
            EXPECT_EQ(form->Toolbar97->Width(), widths[level]) << "the same layout again";
        }
        widths[level] = form->Toolbar97->Width();
    }
    // The last pass ran at level 0, yet the expert box is still in the table, hidden and with a
    // width, so it can serve as the measure here.
    EXPECT_GT(widths[1], widths[0] + dynamic_cast<TCheckBox*>(OptionControls[1])->Width()) << "room for the expert box";
    // Same bar, new level: the bar is built again rather than kept.
    ASSERT_TRUE(form->Toolbar97->Visible());
    // The bar on the screen was built for level 0. Although the old and the next tool are the
    // same, the changed level means that it may not be kept.
    Level = 1;
    HideOptionBar(tool, tool);
    EXPECT_FALSE(form->Toolbar97->Visible());
}

// The grid's bar sits in the row below the option bar, and it is the bar the
// grid tool (the toggle with a bar) hides.
TEST_F(OptionBarTest, TheGridBarStaysBelowTheOptionBar) {
    P_icon* grid = Tool("xxx");
    // Being a toggle with a non-empty barKey is what makes HideOptionBar act on GridBar and not on
    // the option bar.
    grid->kind = toolkind::Toggle;
    P_icon* tool = Tool("TSIZE");
    form->GridBar->Show();
    ShowOptionBar(tool);
    EXPECT_TRUE(form->GridBar->Visible());
    EXPECT_EQ(form->Toolbar97->DockRow, 0);
    EXPECT_EQ(form->GridBar->DockRow, 1);
    EXPECT_GE(form->GridBar->Top(), form->Toolbar97->Top() + form->Toolbar97->Height());
    HideOptionBar(grid, nullptr);
    EXPECT_FALSE(form->GridBar->Visible());
    EXPECT_FALSE(form->GridBar->Enabled());
    EXPECT_TRUE(form->Toolbar97->Visible());
    HideOptionBar(tool, nullptr);
    ShowOptionBar(tool);
    EXPECT_FALSE(form->GridBar->Visible()) << "the grid is off";
}

// Keys on a bar control: digits go into a number box, Tab to the next control;
// showing a bar leaves no control of it focused.
TEST_F(OptionBarTest, TheKeyboardTypesIntoTheBarAndTabsAlongIt) {
    P_icon* tool = Tool("TALL");
    form->Show();
    ShowOptionBar(tool);
    auto* part = dynamic_cast<TRxSpinEdit*>(OptionControls[2]);
    auto* count = dynamic_cast<TRxSpinEdit*>(OptionControls[3]);
    ASSERT_TRUE(part && count);
    count->SetFocus();
    ASSERT_TRUE(count->Focused());
    // Everything is selected first, so the typed 6 replaces the 3 in the box and does not join it
    // as a second digit.
    SendMessageW(count->EditHandle(), EM_SETSEL, 0, -1);
    PostMessageW(count->EditHandle(), WM_CHAR, L'6', 1);
    PumpUntil([&] { return count->Text() == "6"; }, 2000);
    EXPECT_EQ(GetOptionValue(3), 6);
    part->SetFocus();
    // The key is posted, not sent, so it passes through the message loop, where Tab can be turned
    // into a move to the next control.
    PostMessageW(part->EditHandle(), WM_KEYDOWN, VK_TAB, 1);
    EXPECT_TRUE(PumpUntil([&] { return count->Focused(); }, 2000)) << "Tab goes to the next box";
    // The count box has the focus at this moment, so this second show must take it away and not
    // just leave it alone.
    ShowOptionBar(tool);
    HWND focus = GetFocus();
    EXPECT_FALSE(focus && IsChild(form->Toolbar97->Handle(), focus)) << "no bar control keeps the focus";
}

}  // namespace

namespace {
// Alt and the marked letter of a label go to the label's box.
TEST_F(OptionBarTest, ALabelsLetterFocusesItsControl) {
    // The ampersands in "&Quantity" and "&Zeta" mark Q and Z as the letters. The messages below
    // carry them in lower case, so case must not matter.
    P_icon* tool = Tool("TKEYS");
    form->Show();
    ShowOptionBar(tool);
    auto* quantity = dynamic_cast<TRxSpinEdit*>(OptionControls[0]);
    auto* zeta = dynamic_cast<TRxSpinEdit*>(OptionControls[1]);
    ASSERT_TRUE(quantity && zeta);
    quantity->SetFocus();
    // Bit 29 of the last parameter is the flag for a held Alt key. The real message carries it, so
    // the test sets it too.
    PostMessageW(quantity->EditHandle(), WM_SYSCHAR, L'z', 1 << 29);
    EXPECT_TRUE(PumpUntil([&] { return zeta->Focused(); }, 2000));
    PostMessageW(zeta->EditHandle(), WM_SYSCHAR, L'q', 1 << 29);
    EXPECT_TRUE(PumpUntil([&] { return quantity->Focused(); }, 2000));
}
}  // namespace

namespace {
// Reads the window's own style bit, not the control's Visible(), so the two can be compared.
// Hidden parents do not count. HandleAllocated comes first because Handle() would create the
// window.
bool Shown(TControl* c) { return c->HandleAllocated() && (GetWindowLongPtrW(c->Handle(), GWL_STYLE) & WS_VISIBLE); }

// Building a bar draws it once at the end, and leaves a hidden bar hidden.
TEST_F(OptionBarTest, BuildingKeepsTheBarsVisibility) {
    form->Show();
    // The window must exist before the first pass. Without it Shown would return false for lack of
    // a window, and the hidden case would prove nothing.
    form->Toolbar97->Handle();
    for (bool shown : {false, true, false}) {
        SCOPED_TRACE(shown);
        form->Toolbar97->SetVisible(shown);
        BuildOptionBar("TALL");
        EXPECT_EQ(Shown(form->Toolbar97), shown);
        EXPECT_EQ(form->Toolbar97->Visible(), shown);
        // This holds for the hidden bar too, since Shown looks at the control's own style and not
        // at the bar around it.
        for (TControl* c : BarControls()) EXPECT_TRUE(Shown(c)) << c->Name;
    }
}

// What the screen shows in a rectangle of the screen.
std::vector<COLORREF> ScreenPixels(const RECT& r) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<COLORREF> out;
    if (w <= 0 || h <= 0) return out;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    // The negative height puts the top row first, and 32 bits a pixel need no padding at row ends,
    // so the bits can be read as one array of w * h values.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // GDI may queue drawing calls. The copy has to be finished before the bits are read straight
    // from memory.
    GdiFlush();
    for (int i = 0; i < w * h; ++i) {
        const uint32_t p = static_cast<uint32_t*>(bits)[i];
        // A pixel in the bitmap is 0x00RRGGBB but a COLORREF is 0x00BBGGRR, so the outer bytes
        // change places: 0x00FF0000 becomes 0x000000FF.
        out.push_back(RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF));
    }
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return out;
}

// A tool change from a wide bar to a narrower one, as selecting a tool makes
// it: on the screen, the part of the dock the wide bar covered shows the
// dock again, not the wide bar's last controls.
TEST_F(OptionBarTest, ANarrowerBarErasesWhatTheWiderOneDrewBesideIt) {
    struct Case {
        const char* from;
        const char* to;
    } cases[] = {{"TALL", "TSIZE"}, {"TALL", "TMODE"}, {"TMODE", "TSIZE"}};
    form->SetBounds(0, 0, 800, 120);
    form->Show();
    // The test reads the real screen, so the form is put above ordinary windows that could cover
    // the dock. It goes back at the end.
    SetWindowPos(form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        P_icon* wide = Tool(c.from);
        P_icon* narrow = Tool(c.to);
        ShowOptionBar(wide);
        form->Dock->ArrangeToolbars();
        // Waits until the dock has nothing left to paint. If the wide bar had not been drawn yet,
        // there would be no old pixels to erase.
        ASSERT_TRUE(PumpUntil([&] { return GetUpdateRect(form->Dock->Handle(), nullptr, FALSE) == FALSE; }));
        RECT wideOnScreen{};
        GetWindowRect(form->Toolbar97->Handle(), &wideOnScreen);
        BeginBarUpdate();
        HideOptionBar(wide, narrow);
        ShowOptionBar(narrow);
        EndBarUpdate();
        RECT narrowOnScreen{}, dockOnScreen{};
        GetWindowRect(form->Toolbar97->Handle(), &narrowOnScreen);
        GetWindowRect(form->Dock->Handle(), &dockOnScreen);
        ASSERT_LT(narrowOnScreen.right, wideOnScreen.right) << "the case needs a narrower bar";
        // The strip runs from the right edge of the new bar to that of the old one, but not past
        // the dock. One row is left out at the top and at the bottom.
        const RECT left{narrowOnScreen.right, wideOnScreen.top + 1, std::min(wideOnScreen.right, dockOnScreen.right),
                        wideOnScreen.bottom - 1};
        // A control's colour may be a system colour index, so it is turned into the real RGB value
        // before it is compared with screen pixels.
        const COLORREF dock = ColorToRGB(form->Dock->Color());
        size_t stale = 0;
        EXPECT_TRUE(PumpUntil([&] {
            std::vector<COLORREF> shot = ScreenPixels(left);
            stale = size_t(std::count_if(shot.begin(), shot.end(), [&](COLORREF p) { return p != dock; }));
            // An empty shot has no stale pixels either, so it must not count as success.
            return !shot.empty() && stale == 0;
        })) << stale << " pixels of the wide bar are left on the screen";
        HideOptionBar(narrow, nullptr);
    }
    SetWindowPos(form->Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Updates nest; the dock re-arranges and shows again at the outer end.
TEST_F(OptionBarTest, BarUpdatesNestAndEndWithTheDockArranged) {
    form->Show();
    ASSERT_TRUE(Shown(form->Dock));
    P_icon* tool = Tool("TMODE");
    BeginBarUpdate();
    BeginBarUpdate();
    ShowOptionBar(tool);
    EndBarUpdate();
    EndBarUpdate();
    // The depth is already 0 here. If it fell to -1, the next begin would only bring it back to 0
    // and the pair below would no longer work as an outer one.
    EndBarUpdate();  // one too many changes nothing
    EXPECT_TRUE(Shown(form->Dock));
    EXPECT_TRUE(Shown(form->Toolbar97));
    EXPECT_GE(form->Dock->Height(), form->Toolbar97->Height());
    EXPECT_EQ(form->Toolbar97->Top(), 0);
    BeginBarUpdate();
    EndBarUpdate();
    EXPECT_TRUE(Shown(form->Dock)) << "a pair after an extra end still balances";
}
}  // namespace

namespace {
TEST_F(OptionBarTest, ADecimalBoxReadsOneHalfUnderACommaLocale) {
    CommaLocale comma;
    if (!CommaLocale::Active()) GTEST_SKIP() << "no locale with a decimal comma";
    form->Show();
    BuildOptionBar("TALL");
    EXPECT_EQ(GetOptionValue(2), 0.5);
    // The description asks for two places, so one half shows as "0.50", with a point although the
    // C library and the thread use a comma.
    EXPECT_EQ(dynamic_cast<TRxSpinEdit*>(OptionControls[2])->Text(), "0.50");
    SetOptionValue(2, 0.25);
    EXPECT_EQ(GetOptionValue(2), 0.25);
}
}  // namespace

namespace {
// Values a user may type into TALL's controls, none of them the description's.
struct TypedValue {
    int index;
    double typed, description;
};
// Each typed value lies within its control's limits, such as 0.75 in 0 to 1 and 9 in 0 to 10, so
// clamping cannot turn it back into the description's value.
constexpr TypedValue kTallValues[] = {
    {0, 1, 0}, {1, 1, 0}, {2, 0.75, 0.5}, {3, 9, 3}, {4, 2, 0}, {5, 0x123456, 0x00FF00}, {6, 1, 0},
};

// Number and check boxes count as bound if either of their two events is set. A null pointer fails
// all the casts and gives false, as does a control of some other class.
bool Bound(TControl* c) {
    if (auto* list = dynamic_cast<TComboBox*>(c)) return bool(list->OnChange);
    if (auto* spin = dynamic_cast<TRxSpinEdit*>(c)) return spin->OnChange || spin->OnExit;
    if (auto* box = dynamic_cast<TCheckBox*>(c)) return box->OnClick || box->OnExit;
    if (auto* swatch = dynamic_cast<TColorSwatch*>(c)) return bool(swatch->OnMouseDown);
    if (auto* button = dynamic_cast<TToolbarButton97*>(c)) return bool(button->OnClick);
    return false;
}

// Whether the bar comes back through another bar or stays for a tool of the
// same bar, it shows the description's values with nothing bound.
TEST_F(OptionBarTest, ABarShownAgainHasTheDescriptionsValuesAndNoHandlers) {
    form->Show();
    P_icon* tall = Tool("TALL");
    P_icon* sameBar = Tool("TALL");
    P_icon* other = Tool("TMODE");
    struct Route {
        const char* name;
        P_icon* between;  // shown in between, or null for the same-bar case
    } routes[] = {{"through another bar", other}, {"kept for the same bar", nullptr}, {"twice through", other}};
    ShowOptionBar(tall);
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        int calls = 0, downs = 0;
        for (const TypedValue& v : kTallValues) {
            // The value is set before the handler is bound, so this write does not reach the
            // handler it is about to get.
            SetOptionValue(v.index, v.typed);
            SetOptionHandler(v.index, [&calls](TObject*) { ++calls; });
            SetOptionMouseDown(v.index, [&downs](TObject*, int, unsigned, int, int) { ++downs; });
        }
        if (route.between) {
            HideOptionBar(tall, route.between);
            ShowOptionBar(route.between);
            HideOptionBar(route.between, sameBar);
        } else {
            // On later rounds sameBar is the tool on show, but tall has the same barKey, so naming
            // it as the old tool hides or keeps the same bar.
            HideOptionBar(tall, sameBar);
            ASSERT_TRUE(form->Toolbar97->Visible());
        }
        ShowOptionBar(sameBar);
        ASSERT_EQ(OptionCount, 7);
        for (const TypedValue& v : kTallValues) {
            EXPECT_EQ(GetOptionValue(v.index), v.description) << v.index;
            EXPECT_FALSE(Bound(OptionControls[v.index])) << v.index;
        }
        EXPECT_EQ(dynamic_cast<TRxSpinEdit*>(OptionControls[2])->Text(), "0.50") << "the box shows the value too";
        // A new value and a full click are what a forgotten handler would answer to, so both
        // counts staying at 0 backs up the check of the event fields.
        SetOptionValue(3, 4);
        SendMessageW(OptionControls[5]->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
        SendMessageW(OptionControls[5]->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(3, 4));
        EXPECT_EQ(calls, 0) << "the tool before no longer hears its controls";
        EXPECT_EQ(downs, 0);
    }
}

// The table, the names and the screen all show the current tool's bar; a
// bar shown again is the one built before, not a second copy.
TEST_F(OptionBarTest, TheOptionTableRefersToTheShownBar) {
    form->Show();
    P_icon* tall = Tool("TALL");
    P_icon* size = Tool("TSIZE");
    ShowOptionBar(tall);
    TControl* tallPanel = ShownOptionPanel();
    ASSERT_NE(tallPanel, nullptr);
    // The pointers are copied out because the table itself is refilled for each bar. Comparing
    // them later shows that the same controls came back.
    std::vector<TControl*> tallOptions(OptionControls, OptionControls + OptionCount);
    const int tallWidth = form->Toolbar97->Width();
    for (P_icon* tool : {size, tall, size}) {
        HideOptionBar(tool == size ? tall : size, tool);
        ShowOptionBar(tool);
        TControl* panel = ShownOptionPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel == tallPanel, tool == tall);
        EXPECT_EQ(OptionCount, tool == tall ? 7 : 1);
        for (int i = 0; i < OptionCount; ++i) {
            // A slot can be null when its picture did not load, so it is skipped before it is
            // used.
            if (!OptionControls[i]) continue;
            EXPECT_EQ(OptionControls[i]->Parent(), panel) << i;
            EXPECT_TRUE(IsWindowVisible(OptionControls[i]->Handle())) << i;
            // Both bars exist in the form at once, so a name shared between them could make the
            // search return a control of the hidden bar.
            EXPECT_EQ(form->Find<TControl>(OptionControls[i]->Name), OptionControls[i]) << OptionControls[i]->Name;
        }
        for (TControl* c : form->Toolbar97->Controls()) {
            if (c != panel && c != form->Toolbar97Label) EXPECT_FALSE(IsWindowVisible(c->Handle())) << "another bar shows";
        }
        EXPECT_EQ(form->Toolbar97Label->Caption(), tool == tall ? "All" : "Size");
        if (tool == tall) {
            EXPECT_EQ(std::vector<TControl*>(OptionControls, OptionControls + OptionCount), tallOptions);
            EXPECT_EQ(form->Toolbar97->Width(), tallWidth) << "laid out as when built";
        } else {
            EXPECT_LT(form->Toolbar97->Width(), tallWidth) << "the smaller bar is sized to its own controls";
            // The fallback -1 lies outside 0 to 10, so it cannot be mistaken for a clamped value
            // from the other bar.
            EXPECT_EQ(GetOptionValue(3, 0, 10, -1), -1) << "the other bar's index reads nothing";
        }
    }
    // Three changes after the first show still leave three children: the title, the panel of TALL
    // and the panel of TSIZE.
    EXPECT_EQ(form->Toolbar97->Controls().size(), 3u) << "the title and one window per bar";
}

// A language change gives the same key another description: a bar of its
// own replaces the old one.
TEST_F(OptionBarTest, AChangedDescriptionBuildsItsBarAnew) {
    form->Show();
    P_icon* size = Tool("TSIZE");
    P_icon* other = Tool("TMODE");
    ShowOptionBar(size);
    const HWND before = OptionControls[0]->Handle();
    HideOptionBar(size, other);
    ShowOptionBar(other);
    // Counted while both bars exist. The same count at the end means that the new panel took the
    // place of the old one and was not added beside it.
    const size_t windows = form->Toolbar97->Controls().size();
    // The key stays TSIZE and its text alone changes, so a built bar found by key alone would
    // wrongly be shown again.
    texts[0] = "Grösse,I,Breite,1,50,20,Pinselbreite";
    HideOptionBar(other, size);
    ShowOptionBar(size);
    EXPECT_FALSE(IsWindow(before)) << "the old text's box is gone";
    EXPECT_EQ(form->Toolbar97Label->Caption(), "Grösse");
    EXPECT_EQ(GetOptionValue(0), 20);
    auto* spin = dynamic_cast<TRxSpinEdit*>(OptionControls[0]);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->MaxValue(), 50);
    EXPECT_EQ(spin->Hint, "Pinselbreite");
    EXPECT_EQ(form->Toolbar97->Controls().size(), windows) << "the old text's bar is gone";
}

// The bars belong to the main window: they go with it, and a new main
// window starts with none while the table no longer reads the old controls.
TEST_F(OptionBarTest, TheBarsGoWithTheMainWindow) {
    form->Show();
    P_icon* tall = Tool("TALL");
    P_icon* size = Tool("TSIZE");
    ShowOptionBar(tall);
    HideOptionBar(tall, size);
    ShowOptionBar(size);
    std::vector<HWND> windows;
    for (TControl* bar : form->Toolbar97->Controls()) {
        if (bar == form->Toolbar97Label) continue;
        // The controls have the form as owner, although their parent is the bar or its panel, so
        // destroying the form destroys them as well.
        EXPECT_EQ(bar->Owner(), form);
        windows.push_back(bar->Handle());
        for (TControl* c : bar->Controls()) {
            EXPECT_EQ(c->Owner(), form) << c->Name;
            windows.push_back(c->Handle());
        }
    }
    // Makes sure that the loops above collected something, since an empty list would pass the
    // check below without testing anything.
    ASSERT_GT(windows.size(), 10u);
    // The old form must be gone, with its windows, by the time this returns. The tools belong to
    // the fixture and live on, so tall can be shown in the new window.
    form = MakeStartUpMainForm();
    for (HWND h : windows) EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(ShownOptionPanel(), nullptr);
    EXPECT_EQ(GetOptionValue(0), 0);
    // No bar is built at this point, so these two calls must find no control to act on and must
    // not reach the destroyed ones.
    SetOptionValue(0, 5);
    SetOptionHandler(0, [](TObject*) {});
    ShowOptionBar(tall);
    EXPECT_EQ(GetOptionValue(3), 3);
    // The title and the panel of TALL: the bar of TSIZE built in the old window has not been
    // carried over.
    EXPECT_EQ(form->Toolbar97->Controls().size(), 2u);
}

// The key dispatch finds the tag of a focused bar control through the
// window that holds the bar's controls.
TEST_F(OptionBarTest, AFocusedBarControlLendsItsTagToTheKeys) {
    form->Show();
    ShowOptionBar(Tool("TALL"));
    auto* count = dynamic_cast<TRxSpinEdit*>(OptionControls[3]);
    auto* list = dynamic_cast<TComboBox*>(OptionControls[4]);
    ASSERT_TRUE(count && list);
    const struct {
        HWND window;
        // The child window of the combo box is what takes the keyboard focus, so the tag has to be
        // found from there by way of the list and the panel around it.
        int tag;
    } cases[] = {{count->EditHandle(), optionkeys::Digits | optionkeys::Navigation}, {GetWindow(list->Handle(), GW_CHILD), optionkeys::Navigation}};
    for (const auto& c : cases) {
        SetFocus(c.window);
        ASSERT_TRUE(PumpUntil([&] { return GetFocus() == c.window; }, 2000));
        EXPECT_EQ(MainWindowFocusTag(), FocusTag(c.tag));
    }
}
}  // namespace

namespace {
// Within a tool change the bar stays up for a next tool with a bar; at the
// change's end it is gone when no bar came, as if hidden at once.
TEST_F(OptionBarTest, ATurnOfToolsHidesTheBarOnlyWhenNoBarCame) {
    form->Show();
    P_icon* size = Tool("TSIZE");
    P_icon* mode = Tool("TMODE");
    struct Case {
        const char* name;
        bool showNext;
        bool shownAtEnd;
    } cases[] = {{"the next bar shown", true, true}, {"no bar shown after all", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes down whatever the case before left on the screen, so both cases start from a
        // hidden bar.
        HideOptionBar(mode, nullptr);
        ShowOptionBar(size);
        SetOptionValue(0, 50);
        BeginBarUpdate();
        // Inside an update, with a next tool that has a bar, the hiding waits. The old controls
        // stay in the table, so the old tool can still read its 50 while it is being left.
        HideOptionBar(size, mode);
        EXPECT_EQ(GetOptionValue(0), 50) << "the old tool still reads its options";
        if (c.showNext) ShowOptionBar(mode);
        // The outer end settles the matter: a bar shown since then stays, and without one the old
        // bar is hidden and its controls are disabled.
        EndBarUpdate();
        EXPECT_EQ(form->Toolbar97->Visible(), c.shownAtEnd);
        EXPECT_EQ(Shown(form->Toolbar97), c.shownAtEnd);
        EXPECT_EQ(form->Toolbar97->Enabled(), c.shownAtEnd);
        for (TControl* ctl : BarControls()) EXPECT_EQ(ctl->Enabled(), c.shownAtEnd) << ctl->Name;
        // When no bar came the title still reads "Size", because hiding the bar does not touch its
        // text.
        EXPECT_EQ(form->Toolbar97Label->Caption(), c.showNext ? "Mode" : "Size");
        EXPECT_TRUE(Shown(form->Dock));
    }
}
}  // namespace
