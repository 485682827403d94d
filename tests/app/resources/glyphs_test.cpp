// The Standard bar's buttons show drawn glyphs, not captions that run into
// each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "app/main_form_fixture.h"
#include "application.h"
#include "resources/glyphs.h"
#include "shell/main_form.h"
#include "shell/program_folder.h"

namespace {

// The toolbar test compares the number of these names with the number of TToolbarButton97 controls
// on Funcbar, so a button added to or taken from the bar needs the same change here.
const char* const kStandardGlyphs[] = {"NEW",     "OPEN",    "SAVE",     "CLOSEALL", "CUT",      "COPY",
                                          "PASTE",   "PASTEASNEW", "DELETE", "ACQUIRE", "PRINT",    "STRETCH",
                                          "ROTATE",  "INFO",    "PREFS",    "CASCADE",  "HOMEPAGE", "HELP",
                                          "CONTENTS"};

// Copies row by row, top to bottom, because each row is reached through its own ScanLine pointer.
// The copy can be compared and kept in a set after the bitmap is gone.
std::vector<uint32_t> Pixels(TBitmap& b) {
    std::vector<uint32_t> out;
    for (int y = 0; y < b.Height(); ++y) out.insert(out.end(), b.ScanLine(y), b.ScanLine(y) + b.Width());
    return out;
}

TEST(StandardGlyphs, EachIsADistinctPictureOnTheGivenBackground) {
    const uint32_t face = 0x123456;  // a colour no glyph draws with
    std::set<std::vector<uint32_t>> seen;
    std::vector<const char*> names(std::begin(kStandardGlyphs), std::end(kStandardGlyphs));
    names.insert(names.end(), {"UNDO", "REDO"});
    for (const char* name : names) {
        TBitmap b;
        ASSERT_TRUE(LoadGlyph(b, name, face)) << name;
        ASSERT_EQ(b.Width(), 16);
        ASSERT_EQ(b.Height(), 16);
        std::vector<uint32_t> pixels = Pixels(b);
        size_t background = size_t(std::count(pixels.begin(), pixels.end(), face));
        // Of the 256 pixels at least one must stay background and at least 41 must be drawn, so 41
        // to 255 drawn pixels pass.
        EXPECT_GT(background, 0u) << name << " fills its whole square";
        EXPECT_GT(pixels.size() - background, 40u) << name << " is too faint to read";
        EXPECT_TRUE(seen.insert(pixels).second) << name << " looks like another glyph";
    }
    TBitmap none;
    EXPECT_FALSE(LoadGlyph(none, "NOSUCH"));
}

class BarGlyphs : public MainFormTest {};

TEST_F(BarGlyphs, EveryStandardBarButtonAndUndoRedoShowOneThatFits) {
    std::set<TBitmap*> glyphs;
    std::vector<TToolbarButton97*> buttons;
    for (TControl* c : MainForm->Funcbar->Controls())
        if (auto* button = dynamic_cast<TToolbarButton97*>(c)) buttons.push_back(button);
    // Counted before UndoBtn and RedoBtn join the list, since the table does not name their
    // glyphs.
    EXPECT_EQ(buttons.size(), std::size(kStandardGlyphs));
    buttons.push_back(MainForm->UndoBtn);
    buttons.push_back(MainForm->RedoBtn);
    for (TToolbarButton97* button : buttons) {
        ASSERT_NE(button->Glyph, nullptr) << button->Name;
        EXPECT_FALSE(button->Glyph->Empty()) << button->Name;
        // The 4 leaves room for the button's edges: a glyph 16 pixels wide needs a button at least
        // 20 wide.
        EXPECT_LE(button->Glyph->Width(), button->Width() - 4) << button->Name;
        EXPECT_LE(button->Glyph->Height(), button->Height() - 4) << button->Name;
        // The set holds pointers, not pictures, so two buttons sharing one bitmap object make it
        // smaller than the list.
        glyphs.insert(button->Glyph);
    }
    EXPECT_EQ(glyphs.size(), buttons.size()) << "each button has its own glyph";
}

}  // namespace
