// The tool panel's tables as registration leaves them on the real main
// window: groups, variants, buttons, hints, glyphs and the variant mark.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/main_form_fixture.h"
#include "app/tool_support/logging_tool.h"
#include "bitmap.h"
#include "lang/lang.h"
#include "resources/cursors.h"
#include "resources/glyphs.h"
#include "resources/tool_glyphs.h"
#include "tool_manager/tool_registry.h"
#include "toolbar_button.h"
#include "brush_presets.h"
#include "brush_size.h"
#include "tool_objects.h"

namespace {

// Copies the bitmap row by row, since ScanLine gives a pointer to one row at a time. The result
// runs left to right and top to bottom without recording the width, so two bitmaps of different
// shape but equal area could compare equal; check sizes separately where that matters.
std::vector<uint32_t> Pixels(const TBitmap& b) {
    std::vector<uint32_t> out;
    for (int y = 0; y < b.Height(); ++y) out.insert(out.end(), b.ScanLine(y), b.ScanLine(y) + b.Width());
    return out;
}

struct ShortcutCase {
    // The low byte is the key; 256 adds Shift, 512 Ctrl and 1024 Alt. So 0x343 is 512 + 256 +
    // 0x43, which reads as Shift+Ctrl+C.
    int code;
    std::string expected;  // with the modifier names untranslated
};

TEST(AppendShortcutText, AppendsModifiersInAltShiftCtrlOrderAndTheLowByte) {
    const ShortcutCase cases[] = {
        {0, ""},
        {'P', " (P)"},
        {0x343, " (Shift+Ctrl+C)"},
        {256 + '3', " (Shift+3)"},
        {1024 + 'X', " (Alt+X)"},
        {512 + 'Z', " (Ctrl+Z)"},
        {1024 + 512 + 256 + 'A', " (Alt+Shift+Ctrl+A)"},
    };
    // The modifier names come out in the current language, so each translated name is turned back
    // into its key before comparing. The search resumes one character past the last hit: where a
    // translation equals its key, the replacement changes nothing and searching from the same
    // place would never end.
    auto untranslated = [](std::string s) {
        for (const char* key : {"Alt", "Shift", "Ctrl"})
            for (size_t at = s.find(LangText(key)); at != std::string::npos; at = s.find(LangText(key), at + 1))
                s.replace(at, LangText(key).size(), key);
        return s;
    };
    for (const ShortcutCase& c : cases) {
        // The text is appended to in place, so a non-empty start also proves that the existing
        // hint survives. Code 0 must leave it as "Hint", without empty brackets.
        std::string text = "Hint";
        AppendShortcutText(text, c.code);
        EXPECT_EQ(untranslated(text), "Hint" + c.expected) << std::hex << c.code;
    }
}

// The panel as the registration table describes it.
struct ExpectedGroup {
    // Glyph name and tool, in registration order. The first entry is the one whose picture the
    // group's button shows after registration.
    std::vector<std::pair<const char*, P_icon*>> variants;
    int shortcut;
    int columns;
    // Buttons sharing a non-zero index release one another. The grid has index 2 to itself, so it
    // can stay down beside a drawing tool, and the clear command has 0, which belongs to no such
    // set.
    int buttonGroupIndex;
};

// The position in this list is the group number, so reordering the rows changes what the tests
// below mean by group 0, 4, 8 or 16. Only addresses of the tool objects are stored.
const std::vector<ExpectedGroup>& ExpectedGroups() {
    static const std::vector<ExpectedGroup> groups = {
        {{{"BRUSH1", &BrushCrcTool}, {"BRUSH11", &BrushCrc1Tool}, {"BRUSH12", &BrushCrc2Tool},
          {"BRUSH13", &BrushCrc3Tool}, {"BRUSH14", &BrushCrc4Tool}, {"BRUSH2", &BrushBoxTool},
          {"BRUSH21", &BrushBox1Tool}, {"BRUSH22", &BrushBox2Tool}, {"BRUSH23", &BrushBox3Tool},
          {"BRUSH24", &BrushBox4Tool}},
         0, 5, 1},
        {{{"PEN1", &PenContTool}, {"PEN2", &PenDiscTool}, {"PEN3", &PenOneTool}}, 'P', 4, 1},
        {{{"LINE1", &LineTool}, {"LINE2", &LineContTool}}, 'L', 4, 1},
        {{{"SPLINE1", &SplineTool}, {"SPLINE2", &SplineContTool}}, 'U', 4, 1},
        {{{"RECT1", &BoxRectfTool}, {"RECT2", &BoxRectTool}, {"RECT3", &BoxSqrfTool}, {"RECT4", &BoxSqrTool}},
         'R', 4, 1},
        {{{"CRC1", &CircleTool}, {"CRC2", &CirclefTool}, {"CRC3", &EllipseTool}, {"CRC4", &EllipsefTool}},
         'C', 4, 1},
        {{{"FILLDRAW", &FillDrawTool}, {"FILLPOLY", &FillPolyTool}}, 'D', 4, 1},
        {{{"SPRAY1", &SprayTool}, {"SPRAY2", &AirbrushTool}}, 'S', 4, 1},
        {{{"FILL1", &FillSolidTool}, {"FILL2", &FillPatternTool}}, 'F', 4, 1},
        {{{"TEXT", &TextTool}}, 'T', 4, 1},
        {{{"CUT1", &CutBoxTool}, {"CUT2", &CutResizeTool}, {"CUT3", &CutDrawTool}, {"CUT4", &CutPolyTool},
          {"CUT5", &CutWandTool}},
         'B', 5, 1},
        {{{"CLONE", &CloneTool}}, 'O', 4, 1},
        {{{"GETCOL", &GetColTool}}, 'G', 4, 1},
        {{{"CHCOL", &ChColTool}}, 'H', 4, 1},
        {{{"GRID", &GridTool}}, 0x133, 4, 2},
        {{{"MOVE", &MoveTool}}, 'V', 4, 1},
        {{{"CLEAR", &ClearTool}}, 0x343, 4, 0},
    };
    return groups;
}

class ToolTables : public MainFormTest {
protected:
    // The base fixture is constructed first, so the main window already exists when the tools are
    // registered on it.
    ToolTables() { RegisterTools(form); }
    void TearDown() override {
        // Clearing comes before the base teardown, while the window that owns the buttons is still
        // there. Several tests have cleared the tables themselves by then, so clearing empty
        // tables has to be harmless.
        ClearToolTables();
        MainFormTest::TearDown();
    }
};

TEST_F(ToolTables, SeventeenGroupsOfFortyThreeVariantsAsTheTableSays) {
    const auto& expected = ExpectedGroups();
    // ToolGroupCount is the index of the last group, not a count: 16 stands for seventeen groups,
    // and the loops therefore run with <=.
    ASSERT_EQ(ToolGroupCount + 1, int(expected.size()));
    ASSERT_EQ(ToolVariantCount, 43);
    // Running index into ToolVariants. Groups must occupy consecutive runs without gaps: the ten
    // brushes take 0 to 9, so the pens start at 10 and the lines at 13.
    int next = 0;
    for (int g = 0; g <= ToolGroupCount; ++g) {
        const ToolGroup& group = ToolGroups[g];
        const ExpectedGroup& want = expected[size_t(g)];
        EXPECT_EQ(group.first, next) << g;
        EXPECT_EQ(group.current, group.first) << g;
        EXPECT_EQ(group.count, int(want.variants.size())) << g;
        EXPECT_EQ(group.columns, want.columns) << g;
        EXPECT_EQ(group.shortcut, want.shortcut) << g;
        ASSERT_NE(group.button, nullptr) << g;
        EXPECT_EQ(group.button->GroupIndex, want.buttonGroupIndex) << g;
        for (size_t i = 0; i < want.variants.size(); ++i) {
            EXPECT_EQ(ToolVariants[next].tool, want.variants[i].second) << want.variants[i].first;
            // All variants of a group point back to the same button, not just the one currently
            // shown.
            EXPECT_EQ(want.variants[i].second->button, group.button) << want.variants[i].first;
            ++next;
        }
    }
    EXPECT_EQ(ToolGroups[0].rightTool, &BrushResizeTool);
    EXPECT_EQ(ToolGroups[0].rightShortcut, 0);
    // The right-click tool is not among the counted variants, yet it has to know the group's
    // button as well.
    EXPECT_EQ(BrushResizeTool.button, ToolGroups[0].button);
    for (int g = 1; g <= ToolGroupCount; ++g) EXPECT_EQ(ToolGroups[g].rightTool, nullptr) << g;
    EXPECT_EQ(FillGroup, 8);
    EXPECT_EQ(ToolVariants[ToolGroups[FillGroup].first].tool, &FillSolidTool);
}

TEST_F(ToolTables, ButtonsStandInTwoColumnsOfTheToolPanelWithTheirHints) {
    std::set<std::string> names;
    for (int g = 0; g <= ToolGroupCount; ++g) {
        TToolbarButton97* b = ToolGroups[g].button;
        EXPECT_EQ(b->Parent(), form->ToolPanel) << g;
        EXPECT_EQ(b->Owner(), form) << g;
        EXPECT_EQ(b->Tag, g);
        // Even groups go left and odd ones right, with a new row after each pair. Group 5 stands
        // at left 28 and top 5 / 2 * 28 = 56, by integer division.
        EXPECT_EQ(b->Left(), g % 2 == 0 ? 0 : 28) << g;
        EXPECT_EQ(b->Top(), g / 2 * 28) << g;
        EXPECT_EQ(b->Width(), 28);
        EXPECT_EQ(b->Height(), 28);
        EXPECT_EQ(b->Flat(), FlatIcons) << g;
        // A one-variant button may be released by a second click; a group's may not.
        EXPECT_EQ(b->AllowAllUp, ToolGroups[g].count == 1) << g;
        // This compares pointers: the button shows the very bitmap held in the variant table, so
        // that bitmap has to outlive its use by the button.
        EXPECT_EQ(b->Glyph, ToolVariants[ToolGroups[g].first].glyph) << g;
        EXPECT_TRUE(names.insert(b->Name).second) << "two buttons named " << b->Name;
        std::string hint = LangText(ToolVariants[ToolGroups[g].first].tool->key);
        AppendShortcutText(hint, ToolGroups[g].shortcut);
        EXPECT_EQ(b->Hint, hint) << g;
    }
    EXPECT_EQ(ToolGroups[0].button->Hint.find(" ("), std::string::npos) << "the brush group has no key";
    const std::string clear = ToolGroups[16].button->Hint;
    // Only the tail is compared because the modifier names before it depend on the language.
    EXPECT_EQ(clear.substr(clear.size() - 3), "+C)");
}

TEST_F(ToolTables, OnlyGroupsWithSeveralVariantsCarryTheMark) {
    const uint32_t face = PixelOfColor(clBtnFace);
    const uint32_t mark = PixelOfColor(clSystemColor | COLOR_3DDKSHADOW);
    // A small triangle in the lower right corner: one pixel in row 24's neighbour 22, two in row
    // 23 and three in row 24. It ends at column and row 24, one pixel short of the edge of a 26
    // pixel glyph.
    const std::set<std::pair<int, int>> markPixels = {{22, 24}, {23, 24}, {24, 24}, {24, 23}, {24, 22}, {23, 23}};
    const auto& expected = ExpectedGroups();
    for (int g = 0; g <= ToolGroupCount; ++g) {
        const char* name = expected[size_t(g)].variants[0].first;
        TBitmap plain;
        // A fresh copy on the same face colour, so any difference from the button's picture was
        // drawn by the registration.
        ASSERT_TRUE(LoadGlyph(plain, name, face)) << name;
        const TBitmap& shown = *ToolGroups[g].button->Glyph;
        ASSERT_EQ(shown.Width(), plain.Width());
        ASSERT_EQ(shown.Height(), plain.Height());
        std::set<std::pair<int, int>> changed;
        for (int y = 0; y < shown.Height(); ++y)
            for (int x = 0; x < shown.Width(); ++x)
                if (shown.ScanLine(y)[x] != plain.ScanLine(y)[x]) changed.insert({x, y});
        // The two checks are separate because a glyph pixel may already have the mark's colour. It
        // would then be missing from the changed set although the mark is complete.
        if (ToolGroups[g].count > 1) {
            for (auto [x, y] : markPixels) EXPECT_EQ(shown.ScanLine(y)[x], mark) << name << " at " << x << "," << y;
            for (const auto& p : changed) EXPECT_TRUE(markPixels.count(p)) << name << " changed outside the mark";
        } else {
            EXPECT_TRUE(changed.empty()) << name << " is marked although it stands alone";
        }
    }
    // The variants behind the shown one keep their plain pictures.
    TBitmap plain;
    ASSERT_TRUE(LoadGlyph(plain, "RECT2", face));
    // Group 4 starts at variant 10 + 3 + 2 + 2 = 17, so this is variant 18, the second rectangle.
    EXPECT_EQ(Pixels(*ToolVariants[ToolGroups[4].first + 1].glyph), Pixels(plain));
}

TEST_F(ToolTables, AGroupTakesThirtyTwoVariantsAndRefusesMore) {
    ToolLog extraLog;
    LoggingTool extra{"Extra", extraLog};
    // The last argument is the number of columns. A non-zero value opens a new group here, while
    // the 0 in the loop below adds to the group opened last.
    int g = AddToolButton("PEN1", &extra, 'I', 1, nullptr, 8);
    ASSERT_EQ(g, 17);
    const int before = ToolVariantCount;
    // Of these 39 calls, 31 fill the group up to 32 and the last 8 add nothing. The refused calls
    // still return the group's index, so the return value does not tell whether a variant was
    // added.
    for (int i = 1; i < 40; ++i) EXPECT_EQ(AddToolButton("PEN2", &extra, 0, 1, nullptr, 0), 17) << i;
    EXPECT_EQ(ToolGroups[17].count, 32);
    EXPECT_EQ(ToolVariantCount, before + 31);
    EXPECT_EQ(ToolGroups[17].columns, 8);
    // Group 17 continues the two-column layout: row 17 / 2 = 8, right column.
    EXPECT_EQ(ToolGroups[17].button->Top(), 8 * 28);
    EXPECT_EQ(ToolGroups[17].button->Left(), 28);
    EXPECT_EQ(extra.button, ToolGroups[17].button);
    // The next registration opens its own group again.
    EXPECT_EQ(AddToolButton("PEN3", &extra, 0, 1, nullptr, 4), 18);
    EXPECT_EQ(ToolGroups[18].count, 1);
    ClearToolTables();  // before `extra` goes
    EXPECT_EQ(extra.button, nullptr);
}

TEST_F(ToolTables, AMissingPictureStillMakesAWorkingButton) {
    ToolLog extraLog;
    LoggingTool extra{"Extra", extraLog};
    struct Case {
        const char* name;
        HINSTANCE instance;
    };
    // The two cases take different routes: a null instance looks among the program's own glyphs, a
    // module handle among that module's bitmap resources. Both must end in a bitmap of the usual
    // width.
    const Case cases[] = {{"NOSUCHGLYPH", nullptr}, {"NOSUCHBITMAP", GetModuleHandleW(nullptr)}};
    for (const Case& c : cases) {
        int g = AddToolButton(c.name, &extra, 0, 1, c.instance, 4);
        ASSERT_GE(g, 0) << c.name;
        // The newest variant is the last entry of the table.
        const TBitmap* glyph = ToolVariants[ToolVariantCount - 1].glyph;
        ASSERT_NE(glyph, nullptr) << c.name;
        EXPECT_EQ(glyph->Width(), 26) << c.name;
        EXPECT_EQ(ToolGroups[g].button->Glyph, glyph) << c.name;
    }
    // The tool is a local object and TearDown runs only after it has been destroyed. Clearing
    // resets the button pointer inside each tool, so it must happen here.
    ClearToolTables();
}

TEST_F(ToolTables, AModulesBitmapResourceBecomesTheGlyph) {
    // The common controls' standard button strip stands in for a plug-in's icon.
    HMODULE module = GetModuleHandleW(L"comctl32.dll");
    // GetModuleHandle does not load anything, so the test depends on the library already being in
    // the process.
    ASSERT_NE(module, nullptr);
    ToolLog extraLog;
    LoggingTool extra{"Extra", extraLog};
    // A name of # and digits is the Windows way to write a numeric resource identifier as a
    // string, here 120.
    int g = AddToolButton("#120", &extra, 'I', 1, module, 8);
    ASSERT_EQ(g, 17);
    const TBitmap* glyph = ToolVariants[ToolGroups[g].first].glyph;
    ASSERT_GT(glyph->Width(), 26) << "a strip of buttons, wider than a tool glyph";
    std::vector<uint32_t> pixels = Pixels(*glyph);
    std::set<uint32_t> colours(pixels.begin(), pixels.end());
    EXPECT_GT(colours.size(), 3u) << "a picture, not an empty face";
    for (uint32_t p : colours) EXPECT_EQ(p & 0xFF000000u, 0u) << "no tag bits in a glyph";
    ClearToolTables();
}

TEST_F(ToolTables, ClearingForgetsButtonsAndGlyphs) {
    // The panel may hold other buttons of the same class, so the test compares counts before and
    // after clearing instead of expecting none to remain.
    size_t buttons = 0;
    for (TControl* c : form->ToolPanel->Controls()) buttons += dynamic_cast<TToolbarButton97*>(c) ? 1 : 0;
    ClearToolTables();
    EXPECT_EQ(ToolGroupCount, -1);
    EXPECT_EQ(ToolVariantCount, 0);
    EXPECT_EQ(FillGroup, -1);
    EXPECT_EQ(PenContTool.button, nullptr);
    EXPECT_EQ(BrushResizeTool.button, nullptr);
    size_t left = 0;
    for (TControl* c : form->ToolPanel->Controls()) left += dynamic_cast<TToolbarButton97*>(c) ? 1 : 0;
    EXPECT_EQ(buttons - left, 17u);
    // Registering again gives the same panel, not a second one beside it.
    RegisterTools(form);
    // The first call fills empty tables and this one meets full ones. It has to replace the
    // entries, since appending would give 34 groups and 86 variants.
    RegisterTools(form);
    EXPECT_EQ(ToolGroupCount, 16);
    EXPECT_EQ(ToolVariantCount, 43);
}

TEST_F(ToolTables, TheTablesForgetAMainWindowThatGoes) {
    delete form;
    // TearDown still runs after this test, and the fixture must not be left with a dangling
    // pointer. The tables are not cleared by hand here: the window's destruction alone has to
    // reset them.
    form = nullptr;
    EXPECT_EQ(ToolGroupCount, -1);
    EXPECT_EQ(ToolVariantCount, 0);
    EXPECT_EQ(PenContTool.button, nullptr);
}

TEST_F(ToolTables, StartUpLaysTheUndoButtonsOutBelowTheLastRow) {
    startup::LayOutToolPanel(form);
    EXPECT_EQ(startup::LastToolGroupIndex(), ToolGroupCount);
    const TToolbarButton97* last = ToolGroups[ToolGroupCount].button;
    // Group 16 is registered at top 224 with height 28, so the undo button may start at 252 at the
    // earliest.
    EXPECT_GE(form->UndoBtn->Top(), last->Top() + last->Height());
    EXPECT_GE(form->ToolPanel->Height(), form->Zoom->Top() + form->Zoom->Height());
}

TEST(ToolGlyphs, FortyThreeDistinctPicturesOfTwentySixSquare) {
    const uint32_t face = 0x123456;
    // Keyed by the pixels themselves, so a second glyph with the same picture fails to insert and
    // the entry found names its double.
    std::map<std::vector<uint32_t>, std::string> seen;
    int count = 0;
    for (const ExpectedGroup& g : ExpectedGroups())
        for (const auto& [name, tool] : g.variants) {
            TBitmap b;
            ASSERT_TRUE(LoadToolGlyph(b, name, face)) << name;
            ASSERT_EQ(b.Width(), 26) << name;
            ASSERT_EQ(b.Height(), 26) << name;
            std::vector<uint32_t> pixels = Pixels(b);
            size_t background = size_t(std::count(pixels.begin(), pixels.end(), face));
            EXPECT_GT(background, 0u) << name << " fills its whole square";
            EXPECT_GT(pixels.size() - background, 0u) << name << " is empty";
            auto [at, added] = seen.emplace(pixels, name);
            EXPECT_TRUE(added) << name << " looks like " << at->second;
            ++count;
        }
    EXPECT_EQ(count, 43);
    TBitmap none;
    // The loader reports an unknown name as a failure; the substitute picture tested above comes
    // from the registration.
    EXPECT_FALSE(LoadToolGlyph(none, "NOSUCH", face));
}

TEST(ToolObjects, EveryToolShowsACursorOfTheScreenTableAndKindsAreWhereTheyBelong) {
    std::set<int> cursors;
    for (const ProgramCursor& c : ProgramCursors) cursors.insert(c.index);
    for (const ExpectedGroup& g : ExpectedGroups())
        for (const auto& [name, tool] : g.variants) {
            EXPECT_TRUE(cursors.count(tool->cursor)) << name << " shows cursor " << tool->cursor;
            EXPECT_FALSE(tool->key.empty()) << name;
            // For a toggle, steps may be 0, which means off; other tools need at least one.
            EXPECT_GE(tool->steps, tool->IsToggle() ? 0 : 1) << name;
            EXPECT_LE(tool->steps, 3) << name;
        }
    // Commands are the brush presets, the drag-to-size entry and the clear
    // command; the grid is the one toggle.
    for (const auto& [name, tool] : ExpectedGroups()[0].variants) EXPECT_TRUE(tool->IsOneShot()) << name;
    EXPECT_TRUE(BrushResizeTool.IsOneShot());
    EXPECT_TRUE(ClearTool.IsOneShot());
    EXPECT_TRUE(GridTool.IsToggle());
    EXPECT_EQ(GridTool.steps, 0) << "the grid starts off";
    EXPECT_EQ(StartTool(), &PenContTool);
    EXPECT_TRUE(TakesTypedInput(&TextTool));
    EXPECT_FALSE(TakesTypedInput(&PenContTool));
    // No tool at all is a valid question and answers no.
    EXPECT_FALSE(TakesTypedInput(nullptr));
}

}  // namespace
