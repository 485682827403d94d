// The Standard bar's buttons show drawn glyphs, not captions that run into
// each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "application.h"
#include "resources/glyphs.h"
#include "shell/main_form.h"
#include "shell/program_folder.h"

namespace {

const char* const kStandardGlyphs[] = {"NEW", "OPEN", "SAVE", "CLOSEALL", "CUT",
                                          "COPY", "PASTE", "PASTEASNEW", "DELETE", "ACQUIRE",
                                          "PRINT", "HELP", "CONTENTS"};

std::vector<uint32_t> Pixels(TBitmap& b) {
    std::vector<uint32_t> out;
    for (int y = 0; y < b.Height(); ++y) out.insert(out.end(), b.ScanLine(y), b.ScanLine(y) + b.Width());
    return out;
}

TEST(StandardGlyphs, EachIsADistinctPictureOnTheGivenBackground) {
    const uint32_t face = 0x123456;  // a colour no glyph draws with
    std::set<std::vector<uint32_t>> seen;
    for (const char* name : kStandardGlyphs) {
        TBitmap b;
        ASSERT_TRUE(LoadGlyph(b, name, face)) << name;
        ASSERT_EQ(b.Width(), 16);
        ASSERT_EQ(b.Height(), 16);
        std::vector<uint32_t> pixels = Pixels(b);
        size_t background = size_t(std::count(pixels.begin(), pixels.end(), face));
        EXPECT_GT(background, 0u) << name << " fills its whole square";
        EXPECT_GT(pixels.size() - background, 40u) << name << " is too faint to read";
        EXPECT_TRUE(seen.insert(pixels).second) << name << " looks like another glyph";
    }
    TBitmap none;
    EXPECT_FALSE(LoadGlyph(none, "NOSUCH"));
}

TEST(StandardGlyphs, EveryStandardBarButtonShowsOneThatFits) {
    if (ProgramFolder().empty()) SetProgramFolder(CutToProgramFolder(ModuleFileName()));
    if (!MainForm) Application->CreateForm(MainForm);
    std::set<TBitmap*> glyphs;
    int buttons = 0;
    for (TControl* c : MainForm->Funcbar->Controls()) {
        auto* button = dynamic_cast<TToolbarButton97*>(c);
        if (!button) continue;
        ++buttons;
        ASSERT_NE(button->Glyph, nullptr) << button->Name;
        EXPECT_FALSE(button->Glyph->Empty()) << button->Name;
        EXPECT_LE(button->Glyph->Width(), button->Width() - 4) << button->Name;
        EXPECT_LE(button->Glyph->Height(), button->Height() - 4) << button->Name;
        glyphs.insert(button->Glyph);
    }
    EXPECT_EQ(buttons, int(std::size(kStandardGlyphs)));
    EXPECT_EQ(glyphs.size(), size_t(buttons)) << "each button has its own glyph";
}

}  // namespace
