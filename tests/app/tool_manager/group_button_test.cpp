// A selected tool shows on its group's button: the variant, its glyph, the
// hint, the pressed state.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/tool_support/logging_tool.h"
#include "app/tool_support/recording_tool_host.h"
#include "bitmap.h"
#include "tool_manager/tool_base.h"
#include "tool_manager/tool_registry.h"
#include "toolbar_button.h"

namespace {

// One group of three variants (line, arrow, curve) with a right-click tool
// (picker) and a one-shot command on a group of its own; the tables as they
// were come back afterwards.
class GroupButtonTest : public ::testing::Test {
protected:
    RecordingToolHost host{32, 32};
    ToolLog log;
    LoggingTool line{"line", log}, arrow{"arrow", log}, curve{"curve", log}, picker{"picker", log};
    LoggingTool flip{"flip", log};
    TToolbarButton97 button{nullptr};
    TToolbarButton97 flipButton{nullptr};
    std::array<std::unique_ptr<TBitmap>, 3> glyphs;

    // The whole fixed-size tables are copied, not just the part in use, because the constructor
    // writes slots 20 to 23, which may lie past the current counts. These initialisers run before
    // the constructor body, so they hold the values from before the test.
    std::vector<ToolVariant> savedVariants{ToolVariants, ToolVariants + kMaxToolVariants};
    std::vector<ToolGroup> savedGroups{ToolGroups, ToolGroups + kMaxToolGroups};
    int savedVariantCount = ToolVariantCount, savedGroupCount = ToolGroupCount;

    static constexpr int kGroup = 5, kFirst = 20;

    GroupButtonTest() {
        LoggingTool* variants[] = {&line, &arrow, &curve};
        for (int i = 0; i < 3; ++i) {
            glyphs[size_t(i)] = std::make_unique<TBitmap>();
            std::vector<uint32_t> pixels(26 * 26, 0x101010u * uint32_t(i + 1));
            glyphs[size_t(i)]->LoadFromPixels(26, 26, pixels.data());
            ToolVariants[kFirst + i] = {glyphs[size_t(i)].get(), variants[i]};
            variants[i]->button = &button;
        }
        ToolGroups[kGroup] = ToolGroup{&button, kFirst, kFirst, 3, 4, 'L', &picker, 'L' + 0x100};
        picker.button = &button;
        button.Tag = kGroup;
        ToolGroups[kGroup + 1] = ToolGroup{&flipButton, kFirst + 3, kFirst + 3, 1, 4, 0, nullptr, 0};
        ToolVariants[kFirst + 3] = {nullptr, &flip};
        flip.button = &flipButton;
        flip.Kind(toolkind::OneShot);
        flipButton.Tag = kGroup + 1;
        ToolGroupCount = std::max(ToolGroupCount, kGroup + 1);
        // The count is raised but not lowered: slots 20 to 23 are written here, so it must be at
        // least 24.
        ToolVariantCount = std::max(ToolVariantCount, kFirst + 4);
        line.key = "NoSuchLineKey";
        arrow.key = "NoSuchArrowKey";
    }
    // The destructor body runs before the members go, so the tables stop pointing at the glyphs,
    // tools and buttons before those are destroyed.
    ~GroupButtonTest() override {
        std::copy(savedVariants.begin(), savedVariants.end(), ToolVariants);
        std::copy(savedGroups.begin(), savedGroups.end(), ToolGroups);
        ToolVariantCount = savedVariantCount;
        ToolGroupCount = savedGroupCount;
    }

    // Row 13, column 13 lies well inside the 26 by 26 picture. A button without a glyph gives
    // 0xDEAD, which matches none of the three greys.
    uint32_t ButtonGlyphCentre() const { return button.Glyph ? button.Glyph->ScanLine(13)[13] : 0xDEADu; }
};

TEST_F(GroupButtonTest, LookedUpVariantGoesOnTheButton) {
    // With -1 no variant is given, so the selection has to find arrow's slot, 21, itself.
    SelectTool(&arrow, true, -1);
    EXPECT_EQ(ToolGroups[kGroup].current, kFirst + 1);
    EXPECT_EQ(ButtonGlyphCentre(), 0x202020u);
    EXPECT_NE(button.Glyph, glyphs[1].get()) << "the button shows a copy: the variant mark must not reach the table";
    std::string expectedHint = "NoSuchArrowKey";
    AppendShortcutText(expectedHint, 'L');
    EXPECT_EQ(button.Hint, expectedHint);
    EXPECT_TRUE(button.Down());
}

TEST_F(GroupButtonTest, GivenVariantIsTrustedOnlyWhenItIsTheTools) {
    SelectTool(&curve, true, kFirst + 2);
    EXPECT_EQ(ToolGroups[kGroup].current, kFirst + 2);
    // Slot 22 holds curve, while line sits in slot 20. Taking the index at its word would leave
    // the group at 22 with curve's glyph.
    SelectTool(&line, true, kFirst + 2);  // a stale variant index
    EXPECT_EQ(ToolGroups[kGroup].current, kFirst);
    EXPECT_EQ(ButtonGlyphCentre(), 0x101010u);
}

TEST_F(GroupButtonTest, RightClickToolLeavesTheVariant) {
    SelectTool(&curve, true, -1);
    const std::string hint = button.Hint;
    // Raised by hand, so the pressed state checked at the end can come from selecting the picker
    // and not from curve.
    button.SetDown(false);
    SelectTool(&picker, true, -1);
    EXPECT_EQ(ToolGroups[kGroup].current, kFirst + 2);
    EXPECT_EQ(ButtonGlyphCentre(), 0x303030u);
    EXPECT_EQ(button.Hint, hint);
    EXPECT_TRUE(button.Down()) << "the button is pressed in every case";
}

TEST_F(GroupButtonTest, OneShotButtonHintHasNoShortcut) {
    // Line becomes the current tool first, so the checks below can show that the one-shot command
    // takes neither its place nor its group's variant.
    SelectTool(&line, true, -1);
    flipButton.Hint = "old";
    SelectTool(&flip, true, -1);
    EXPECT_EQ(flipButton.Hint, "flip");
    EXPECT_EQ(CurrentTool, &line);
    EXPECT_EQ(ToolGroups[kGroup].current, kFirst);
}

TEST_F(GroupButtonTest, ToggleButtonFollowsItsState) {
    LoggingTool grid{"grid", log};
    grid.Kind(toolkind::Toggle).Steps(0);
    TToolbarButton97 gridButton{nullptr};
    grid.button = &gridButton;
    // Selecting the same toggle twice turns it on and then off, and the button goes down and up
    // with it. Its button is in none of the groups set up above.
    SelectTool(&grid, true, -1);
    EXPECT_TRUE(gridButton.Down());
    SelectTool(&grid, true, -1);
    EXPECT_FALSE(gridButton.Down());
}

}  // namespace
