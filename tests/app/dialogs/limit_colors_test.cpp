/*
 * Checks the command that reduces an image to a given number of colours, from the size of the
 * palette bar and the order of its entries to the mapped pixels. The dialog works on ActiveImage,
 * on the PaletteColors and Palette globals and on the undo hooks, so a test sets the bar, makes
 * its image, runs the dialog and compares pixels and bar with copies taken before. Run presses OK
 * on a dialog that is not shown, while RunFromMenu takes the real path through the menu item and
 * the modal loop. The fixture saves all the shared state and puts it back, since the dialog stores
 * its choices in globals.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/dialogs/dialog_test_support.h"
#include "dialogs/limit_colors_form.h"
#include "document/undo.h"
#include "menu.h"
#include "palette/limit_colors.h"
#include "palette/palette_bar.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "types.h"
#include "windows/image_forms.h"
#include "tools/language_scope.h"
#include "text_fit.h"

namespace {

TEST(LimitBarSize, RoundsByRange) {
    // A count that is already a bar size stays as it is, and others go up to the next one. The
    // steps widen with the range: 17 and 25 go up in eights to 24 and 32, while 33, 49 and 234 go
    // up in sixteens to 48, 64 and 240.
    struct Case {
        int n, m;
    } cases[] = {{2, 2},   {3, 4},   {15, 16}, {16, 16}, {17, 24}, {24, 24},  {25, 32},
                 {32, 32}, {33, 48}, {48, 48}, {49, 64}, {234, 240}, {255, 256}, {256, 256}};
    for (const Case& c : cases) EXPECT_EQ(LimitBarSize(c.n), c.m) << c.n;
}

using Rgb = std::array<uint8_t, 3>;
// Lays the entries out as three bytes each without gaps, the form in which SortLimitedPalette
// takes a palette.
std::vector<uint8_t> Flat(const std::vector<Rgb>& entries) {
    std::vector<uint8_t> bytes;
    for (const Rgb& e : entries) bytes.insert(bytes.end(), e.begin(), e.end());
    return bytes;
}

// One component exceeding by enough is sufficient. Dark green passes red by its hue although its
// value is only 100 against 255, and red passes pink by its saturation while both have the value
// 255. Between greys only the value differs: 29 against 0 moves and 28 against 0 does not.
TEST(SortLimitedPalette, MovesAnEntryAheadOnlyWhenItExceedsByMoreThan28) {
    const Rgb black{0, 0, 0}, grey28{28, 28, 28}, grey29{29, 29, 29}, grey50{50, 50, 50}, white{255, 255, 255};
    const Rgb red{255, 0, 0}, green{0, 255, 0}, darkGreen{0, 100, 0}, pink{255, 200, 200};
    struct Case {
        const char* name;
        std::vector<Rgb> before, after;
        int count;  // entries sorted; the rest must stay
    } cases[] = {
        {"value by 29 moves", {black, grey29}, {grey29, black}, 2},
        {"value by 28 stays", {black, grey28}, {black, grey28}, 2},
        {"brighter ones lead", {black, grey50, white}, {white, grey50, black}, 3},
        {"hue alone moves, though darker", {red, darkGreen}, {darkGreen, red}, 2},
        {"saturation alone moves", {pink, red}, {red, pink}, 2},
        {"a lower hue stays behind", {green, red}, {green, red}, 2},
        {"only the counted entries", {black, white, white}, {black, white, white}, 1},
        {"nothing to sort", {white}, {white}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = Flat(c.before);
        // The count is in entries, not bytes. With a count of 1 the two whites behind the black
        // are out of reach and stay there.
        SortLimitedPalette(bytes.data(), c.count);
        EXPECT_EQ(bytes, Flat(c.after));
    }
}

// Stands in for PushUndo through the LimitColorsPush pointer and reports that no undo step could
// be stored.
bool RefusingPush(UDBuffer&, const std::string&, UDBuffer*, int, int, int, int) { return false; }

constexpr uint32_t Paper = 0x00000010;  // the background swatch: dark, so a sort would move it back

// The main window with an image, the palette bar's colours, the remembered
// choices and the undo history put back afterwards.
class LimitColorsTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The bar's colours are copied before a test can build a bar of its own over them.
        std::copy(std::begin(PaletteColors), std::end(PaletteColors), savedColours_);
        InstallDocumentUndo();
        // The call hands back the environment it replaces, and TearDown needs that one to restore
        // it.
        environment_ = SetUndoEnvironment({[] { return int64_t(1) << 30; }, {}});
        // Fixed starting choices keep a test independent of the settings and of what an earlier
        // test confirmed with OK.
        LimitDither = 1, LimitKeepBackground = 0, LimitCount = 234, LimitOperation = 0;
        LimitFormLeft = -1, LimitFormTop = 0;
        LimitColorsPush = &PushUndo;
        form->BackCol->SetColor(ColorOfPixel(Paper));
    }
    void TearDown() override {
        // The image windows go first, while the undo hooks and environment their documents worked
        // with are still in place.
        CloseAllImageWindows();
        LimitDither = saved_.dither, LimitKeepBackground = saved_.keep, LimitCount = saved_.count;
        LimitOperation = saved_.operation, LimitFormLeft = saved_.left, LimitFormTop = saved_.top;
        LimitColorsPush = &PushUndo;
        SetUndoEnvironment(environment_);
        std::copy(std::begin(savedColours_), std::end(savedColours_), PaletteColors);
        // hooks_ took its value when the fixture was constructed, before SetUp installed the
        // document undo, so this brings back the earlier hooks.
        DocumentUndo = hooks_;
        DialogTest::TearDown();
    }

    // An image whose pixels cycle through the colours, one per pixel.
    UDBuffer& Image(int w, int h, const std::vector<uint32_t>& colours) {
        NewImageWindow(w, h, "");
        // Pixels are numbered row by row, i % w being the column and i / w the row. With five
        // colours and a width of 8 the second row therefore starts with the fourth colour.
        for (int i = 0; i < w * h; ++i) *ActiveImage->At(i % w, i / w) = colours[size_t(i) % colours.size()];
        // Filling the image is not to count as an edit, so a test can expect exactly 0 or 1
        // afterwards.
        ActiveImage->changes = 0;
        return *ActiveImage;
    }
    std::unique_ptr<TLimitColorsForm> Open(int n, int operation, bool keep, bool dither) {
        auto dialog = std::make_unique<TLimitColorsForm>(Application);
        dialog->DoCreate();
        // The remembered choices are in the controls once DoCreate has returned. The values are
        // set after it, as they might be overwritten otherwise.
        dialog->ColorLimit->SetValue(n);
        dialog->Operation->SetItemIndex(operation);
        dialog->SaveBgndCB->SetChecked(keep);
        dialog->DitherCB->SetChecked(dither);
        return dialog;
    }
    void Run(int n, int operation, bool keep = false, bool dither = false) {
        auto dialog = Open(n, operation, keep, dither);
        // The OK handler is called directly, without a modal loop, so the result is read from
        // ModalResult instead of from ShowModal.
        dialog->OkBtnClick(dialog->OkBtn);
        EXPECT_EQ(dialog->ModalResult, mrOk);
    }
    // Color > Limit Colors, the choices made in the dialog and OK pressed.
    void RunFromMenu(int n, int operation, bool keep, bool dither) {
        // The action may refer to the parameters by reference because the menu command below
        // returns only after the dialog has closed.
        DuringModal act([&] {
            TLimitColorsForm* shown = ActiveFormOf<TLimitColorsForm>();
            if (!shown) return;
            shown->ColorLimit->SetValue(n);
            shown->Operation->SetItemIndex(operation);
            shown->SaveBgndCB->SetChecked(keep);
            shown->DitherCB->SetChecked(dither);
            shown->OkBtnClick(shown->OkBtn);
        });
        auto* item = form->Find<TMenuItem>("LimitColors1");
        ASSERT_TRUE(item && item->OnClick);
        item->OnClick(item);
        EXPECT_TRUE(DuringModal::Ran());
    }
    void SetBar(const std::vector<int>& colours) {
        // The bar is built with its number of cells first, and then each cell gets its colour. The
        // callers pass eight colours, the smallest bar these tests meet.
        BuildPaletteBar(form, int(colours.size()), false);
        for (size_t i = 0; i < colours.size(); ++i) SetPaletteCell(form, int(i), colours[i]);
    }
    // PaletteColors has room for 256 entries, but only the first Palette of them are cells of the
    // current bar.
    std::vector<int> Bar() const { return std::vector<int>(PaletteColors, PaletteColors + Palette); }
    static std::vector<uint32_t> Pixels(const Buffer& b) {
        std::vector<uint32_t> p;
        // Each row is copied from its own start, so nothing is assumed about how one row follows
        // another in memory. The values keep their top byte, so comparing two copies compares the
        // tags too.
        for (int y = 0; y < b.Height(); ++y) p.insert(p.end(), b.At(0, y), b.At(0, y) + b.Width());
        return p;
    }

private:
    struct Choices {
        // These initialisers read the globals while the fixture is being constructed, which is
        // before SetUp overwrites them.
        uint8_t dither = LimitDither, keep = LimitKeepBackground;
        int32_t count = LimitCount, operation = LimitOperation, left = LimitFormLeft, top = LimitFormTop;
    } saved_;
    int savedColours_[256] = {};
    DocumentUndoHooks hooks_ = DocumentUndo;
    UndoEnvironment environment_;
};

// Under the English texts and the font in use, every text of the dialog
// shows whole: the label before its box, the check boxes, the operations.
TEST_F(LimitColorsTest, EveryTextShowsWhole) {
    // The scope must outlive the dialog's creation and the measurements, since the widths are
    // worked out for the texts then loaded.
    EnglishLanguageScope english;
    auto dialog = std::make_unique<TLimitColorsForm>(Application);
    dialog->DoCreate();
    ASSERT_EQ(dialog->Operation->Items().front(), "Make the palette bar and map") << "the English file's text";
    EXPECT_GE(dialog->LimitLab->Width(), LabelWidthFor(dialog->LimitLab->Caption()));
    // The label must be wide enough for its text and still end before the number box begins.
    EXPECT_LE(dialog->LimitLab->Left() + dialog->LimitLab->Width(), dialog->ColorLimit->Left());
    for (TCheckBox* box : {dialog->SaveBgndCB, dialog->DitherCB}) {
        SCOPED_TRACE(box->Caption());
        EXPECT_GE(box->Width(), CheckWidthFor(box->Caption()));
    }
    EXPECT_GE(dialog->Operation->Width(), RadioGroupWidthFor(dialog->Operation->Caption(), dialog->Operation->Items()));
    for (TControl* c : {static_cast<TControl*>(dialog->ColorLimit), static_cast<TControl*>(dialog->Operation),
                        static_cast<TControl*>(dialog->SaveBgndCB), static_cast<TControl*>(dialog->CancelBtn)})
        EXPECT_LE(c->Left() + c->Width(), dialog->ClientWidth()) << c->Name;
    // OK, Help and Cancel stand in this order from left to right with a gap between them.
    EXPECT_LT(dialog->OkBtn->Left() + dialog->OkBtn->Width(), dialog->HelpBtn->Left());
    EXPECT_LT(dialog->HelpBtn->Left() + dialog->HelpBtn->Width(), dialog->CancelBtn->Left());
}

TEST_F(LimitColorsTest, CountGivesBarSizeAndCells) {
    struct Case {
        // The cells follow LimitBarSize but never drop below 8: 2 and 5 both give 8, while 9 gives
        // 12 and 17 gives 24.
        int n, cells;
    } cases[] = {{2, 8}, {5, 8}, {9, 12}, {17, 24}, {32, 32}, {33, 48}, {234, 240}, {256, 256}};
    // The image has only two colours, so every count in the table is enough to keep both exactly
    // and the remaining cells have nothing to hold.
    Image(16, 16, {0x00FF0000, 0x000000FF});
    const std::vector<uint32_t> before = Pixels(*ActiveImage);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        Run(c.n, TLimitColorsForm::BarOnly);
        EXPECT_EQ(Palette, c.cells);
        const std::vector<int> bar = Bar();
        ASSERT_EQ(bar.size(), size_t(c.cells));
        // Compared as a set, because the order of the two colours is not what this test is about.
        EXPECT_EQ(std::set<int>(bar.begin(), bar.begin() + 2), (std::set<int>{0xFF0000, 0x0000FF}))
            << "the image's two colours lead the bar";
        EXPECT_TRUE(std::all_of(bar.begin() + 2, bar.end(), [](int v) { return v == 0; }))
            << "cells no colour was made for are black";
        EXPECT_EQ(Pixels(*ActiveImage), before) << "the bar alone changes";
        // Changing the bar alone leaves the document untouched, so there is neither an undo step
        // nor a counted change.
        EXPECT_EQ(ActiveImage->undoList, nullptr);
        EXPECT_EQ(ActiveImage->changes, 0);
    }
}

TEST_F(LimitColorsTest, PutToBarMapsTheImageAsOneUndoStep) {
    const uint32_t sel = PixelTag::Selected;
    // The five colours form three groups: two reds one level apart, two blues likewise, and white.
    // A limit of 3 can therefore serve each group with one entry. The second red is also selected,
    // to see what happens to its tag.
    UDBuffer& image = Image(8, 8, {0x00FF0000, 0x00FE0101 | sel, 0x000000FF, 0x000101FE, 0x00FFFFFF});
    const std::vector<uint32_t> before = Pixels(image);
    Run(3, TLimitColorsForm::PutToBar);
    EXPECT_EQ(Palette, 8);
    const std::vector<int> bar = Bar();
    const std::set<int> made(bar.begin(), bar.begin() + 3);
    const std::vector<uint32_t> after = Pixels(image);
    for (size_t i = 0; i < after.size(); ++i) {
        // The tag is masked off for the lookup, since the bar holds plain colours.
        EXPECT_TRUE(made.count(int(after[i] & 0xFFFFFF))) << std::hex << after[i];
        EXPECT_EQ(after[i] >> 24, before[i] >> 24) << "tags stay";
    }
    // These are whole values with their tags: the shared red once plain and once selected, then
    // blue and white.
    EXPECT_EQ(std::set<uint32_t>(after.begin(), after.end()).size(), 4u) << "three colours, one of them tagged too";
    EXPECT_EQ(image.changes, 1);
    ASSERT_NE(image.undoList, nullptr);
    EXPECT_EQ(image.undoList->key, "LimitCols");
    // A single step back must restore every pixel together with its tag.
    ASSERT_TRUE(UndoStep(image, true));
    EXPECT_EQ(Pixels(image), before);
}

TEST_F(LimitColorsTest, KeyColourKeepsEntryZeroAndItsPixels) {
    // nearKey is two levels of blue away from the background, so it would land on that entry if
    // the mapping were free to use it.
    const uint32_t nearKey = 0x00000012, light = 0x00F0F0F0;
    UDBuffer& image = Image(6, 6, {Paper, nearKey, light, Paper | PixelTag::Selected});
    const std::vector<uint32_t> before = Pixels(image);
    // With two colours and the background kept, one entry is the background and a single one is
    // left for everything else. The dark nearKey and the light grey must therefore share bar[1].
    Run(2, TLimitColorsForm::PutToBar, true);
    const std::vector<int> bar = Bar();
    // The light entry is brighter than the background by far more than 28, so a sort over the
    // whole palette would have put it in front.
    EXPECT_EQ(bar[0], int(Paper)) << "the sort leaves the key where the mapping skips it";
    const std::vector<uint32_t> after = Pixels(image);
    for (size_t i = 0; i < after.size(); ++i) {
        if ((before[i] & 0xFFFFFF) == Paper) EXPECT_EQ(after[i], before[i]) << "key pixels keep their colour";
        else EXPECT_EQ(int(after[i] & 0xFFFFFF), bar[1]) << "others never map onto the key entry";
    }
}

// A picture with holes, through the menu command: the holes stay exactly
// where they were and take none of the colours asked for, with or without
// dithering and "Save Background Color"; no other pixel takes the key, not
// even from a bar cell of that colour.
TEST_F(LimitColorsTest, HolesTakeNoneOfTheColoursAskedFor) {
    // The key is one level away from black and from 0x000002, both of which occur in the image, so
    // a mapping that is off by one level would make or fill holes.
    const uint32_t key = 0x00000001, sel = PixelTag::Selected;
    struct Case {
        const char* what;
        int operation;
        bool keepBackground, dither;
        int n;
        size_t opaque;  // the opaque colours after; 0: only the bar's cells
    } cases[] = {
        {"two colours", TLimitColorsForm::PutToBar, false, false, 2, 2},
        {"two colours dithered", TLimitColorsForm::PutToBar, false, true, 2, 2},
        {"sixteen colours", TLimitColorsForm::PutToBar, false, false, 16, 16},
        {"sixteen colours dithered", TLimitColorsForm::PutToBar, false, true, 16, 16},
        {"three colours, the background one of them", TLimitColorsForm::PutToBar, true, true, 3, 3},
        {"the bar only", TLimitColorsForm::BarOnly, false, false, 4, 0},
        {"the bar, the key among its cells", TLimitColorsForm::UseBar, false, true, 8, 0},
        {"the bar, background kept", TLimitColorsForm::UseBar, true, true, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bar contains the key itself as its first cell, which puts the UseBar cases to the
        // test. The other operations build a bar of their own or leave this one behind.
        const std::vector<int> cells = {int(key), 0x000003, 0x808080, 0xFFFFFF, 0x00FF00, 0xFF0000, 0x0000FF, 0xFFFF00};
        SetBar(cells);
        // Holes on a diagonal pattern, a column of the background, nearSide-key
        // blacks and a ramp of many colours elsewhere; some pixels selected.
        NewImageWindow(24, 24, "");
        UDBuffer& image = *ActiveImage;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                // No channel passes 230, reached at x or y = 23 and at x + y = 46, so none spills
                // into its neighbour. Blue is always a multiple of 5, so the ramp cannot produce
                // the key by accident.
                uint32_t p = uint32_t(x * 10) << 16 | uint32_t(y * 10) << 8 | uint32_t((x + y) * 5);
                // The holes are chosen first, so they also cut through the column of background
                // and the column of blacks.
                if ((x + 2 * y) % 7 == 0) p = key;
                else if (x == 3) p = Paper;
                else if (x == 5) p = y % 2 ? 0x000000 : 0x000002;
                *image.At(x, y) = p | ((x * y) % 5 == 1 ? sel : 0);
            }
        image.changes = 0;
        // From here on the pixels of this colour count as holes. The copy used for comparison is
        // taken before the command runs.
        image.keyColour = key;
        const std::vector<uint32_t> before = Pixels(image);
        RunFromMenu(c.n, c.operation, c.keepBackground, c.dither);

        const std::vector<uint32_t> after = Pixels(image);
        std::set<uint32_t> opaque;
        int holes = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            const uint32_t was = before[i] & 0xFFFFFF, now = after[i] & 0xFFFFFF;
            // Compared for holes as well, so a temporary mark in the top byte would be found on
            // any pixel.
            EXPECT_EQ(after[i] >> 24, before[i] >> 24) << "tags stay, no mark is left at " << i;
            if (was == key) {
                EXPECT_EQ(now, key) << "a hole stays a hole at " << i;
                ++holes;
                // A hole is not one of the opaque colours, so it must not enter the count below.
                continue;
            }
            EXPECT_NE(now, key) << std::hex << was << " became a hole at " << std::dec << i;
            if (c.keepBackground && was == Paper) {
                EXPECT_EQ(now, was) << "the background kept at " << i;
            }
            opaque.insert(now);
        }
        // Makes sure the pattern really produced holes, since the checks on them would otherwise
        // pass without being run.
        ASSERT_GT(holes, 50);
        const std::vector<int> bar = Bar();
        if (c.operation == TLimitColorsForm::UseBar) {
            for (uint32_t colour : opaque) {
                // A pixel drawn to the key's cell 0x000001 may come out as 0x000002, which is why
                // that colour is accepted although the bar does not have it.
                const bool onBar = std::find(cells.begin(), cells.end(), int(colour)) != cells.end();
                // The key cell is moved one level of blue; the background kept.
                const bool allowed = onBar || colour == 0x000002 || (c.keepBackground && colour == Paper);
                EXPECT_TRUE(allowed) << std::hex << colour << " is no colour of the bar";
            }
            EXPECT_EQ(bar, cells) << "the bar is only read";
        } else {
            // For 2 and 3 the bar size is 2 and 4 and is raised to 8; for 16 it is 16.
            EXPECT_EQ(Palette, LimitBarSize(c.n) < 8 ? 8 : LimitBarSize(c.n));
            const std::set<int> made(bar.begin(), bar.begin() + c.n);
            // The set drops duplicates, so n distinct values mean that no cell repeats a colour.
            EXPECT_EQ(made.size(), size_t(c.n)) << "the bar holds the colours asked for";
            EXPECT_EQ(made.count(int(key)), 0u) << "the holes spend no cell of the bar";
            if (c.keepBackground) {
                // A kept background is the first entry and one of the n, so with a count of 3 two
                // colours are left for the other pixels.
                EXPECT_EQ(bar[0], int(Paper));
            }
            if (c.operation == TLimitColorsForm::BarOnly) {
                EXPECT_EQ(after, before);
            } else {
                // Every entry made has to be in use as well, and the next line checks that no
                // pixel has a colour from outside the bar.
                EXPECT_EQ(opaque.size(), c.opaque) << "the opaque colours asked for";
                for (uint32_t colour : opaque) EXPECT_EQ(made.count(int(colour)), 1u) << std::hex << colour;
            }
        }
        // Closes this case's image so that the next one starts with a window of its own.
        CloseAllImageWindows();
    }
}

// Error diffusion treats holes as absent: no error goes into a hole or comes
// out of one, so what lies beyond a line of holes cannot change how the
// pixels on the other side are dithered.
TEST_F(LimitColorsTest, DitheringCarriesNoErrorAcrossHoles) {
    // The key is close to the bar's 0xFF00FF, so a hole handled as an ordinary pixel would have a
    // cell to go to and a small error to pass on.
    const uint32_t key = 0x00FE01FD;
    const std::vector<int> cells = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
    struct Case {
        const char* what;
        bool column;  // a column of holes at x = 6, else a row at y = 6
    } cases[] = {{"a column of holes", true}, {"a row of holes", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<uint32_t>> beyond;  // the far side, once for each near side
        // The three near sides would leave different errors at the line of holes. Against the
        // nearest grey end of the bar, 0x20 lies 32 above black and 0xE0 lies 31 below white, so a
        // leak would push the far side in opposite directions.
        for (const uint32_t nearSide : {0x00202020u, 0x00E0E0E0u, 0x00808080u}) {
            SCOPED_TRACE(nearSide);
            SetBar(cells);
            NewImageWindow(14, 14, "");
            UDBuffer& image = *ActiveImage;
            for (int y = 0; y < 14; ++y)
                for (int x = 0; x < 14; ++x) {
                    // One coordinate decides everything: 6 is the line of holes, below 6 the near
                    // side, above 6 the far side. The far side is a grey whose blue rises by at
                    // most 26, from 0x64 to 0x7E, and it is the same for all three near sides.
                    const int along = c.column ? x : y;
                    *image.At(x, y) = along == 6 ? key : along < 6 ? nearSide : 0x00646464u + uint32_t(x + y);
                }
            image.keyColour = key;
            RunFromMenu(8, TLimitColorsForm::UseBar, false, true);
            std::vector<uint32_t> farSide;
            for (int y = 0; y < 14; ++y)
                for (int x = 0; x < 14; ++x) {
                    const int along = c.column ? x : y;
                    const uint32_t p = *image.At(x, y) & 0xFFFFFF;
                    if (along == 6) EXPECT_EQ(p, key) << x << "," << y;
                    else if (along > 6) farSide.push_back(p);
                }
            const std::set<uint32_t> used(farSide.begin(), farSide.end());
            // A far side in a single flat colour would match in all three runs without proving
            // anything about the errors.
            EXPECT_GE(used.size(), 2u) << "the far side is dithered";
            beyond.push_back(farSide);
            CloseAllImageWindows();
        }
        // The first run serves as the reference, and the other two must agree with it pixel by
        // pixel.
        EXPECT_EQ(beyond[1], beyond[0]);
        EXPECT_EQ(beyond[2], beyond[0]);
    }
}

TEST_F(LimitColorsTest, UseBarMapsOnlyOntoTheBarsCells) {
    const std::vector<int> colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0x808080};
    SetBar(colours);
    UDBuffer& image = Image(4, 4, {0x00000000, 0x00FE0000, 0x00F0F0F0});
    // The number asked for is 256, yet only the eight cells can be used. Black is not among them,
    // so even that pixel has to change.
    Run(256, TLimitColorsForm::UseBar);
    EXPECT_EQ(Bar(), colours) << "the bar is only read";
    for (uint32_t p : Pixels(image))
        EXPECT_NE(std::find(colours.begin(), colours.end(), int(p & 0xFFFFFF)), colours.end())
            << std::hex << p << " is no colour of the bar";
    EXPECT_EQ(image.changes, 1);
}

TEST_F(LimitColorsTest, RefusedUndoChangesNothing) {
    const std::vector<int> colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0x808080};
    UDBuffer& image = Image(4, 4, {0x00123456, 0x00654321, 0x00000000});
    const std::vector<uint32_t> before = Pixels(image);
    // The pointer stays replaced for the rest of the test; TearDown sets it back to PushUndo.
    LimitColorsPush = &RefusingPush;
    // Only the two operations that change the image are tried, since BarOnly stores no undo step.
    for (int operation : {int(TLimitColorsForm::PutToBar), int(TLimitColorsForm::UseBar)}) {
        SCOPED_TRACE(operation);
        SetBar(colours);
        Run(2, operation);
        // The dialog still ends with OK, which Run checks, but neither pixels nor bar may differ.
        // For PutToBar this means that no new bar may remain when the undo step is refused.
        EXPECT_EQ(Pixels(image), before);
        EXPECT_EQ(Bar(), colours);
        EXPECT_EQ(image.changes, 0);
    }
}

TEST_F(LimitColorsTest, OkRemembersTheChoicesAndCancelDoesNot) {
    Image(2, 2, {0x00FFFFFF});
    // The second step differs from the first in every choice, so each of the checks after the loop
    // would notice a value that Esc had let through.
    struct Step {
        WORD key;  // VK_RETURN presses OK, VK_ESCAPE cancels
        int n, operation;
        bool keep, dither;
    } steps[] = {{VK_RETURN, 40, 2, true, false}, {VK_ESCAPE, 100, 1, false, true}};
    for (const Step& s : steps) {
        DuringModal act([&s] {
            TLimitColorsForm* shown = ActiveFormOf<TLimitColorsForm>();
            if (!shown) return;
            shown->ColorLimit->SetValue(s.n);
            shown->Operation->SetItemIndex(s.operation);
            shown->SaveBgndCB->SetChecked(s.keep);
            shown->DitherCB->SetChecked(s.dither);
            // The Esc key goes to the control with the focus, as it would from the keyboard, or to
            // the form if there is none. It is posted, so the dialog closes after this action has
            // returned.
            if (s.key == VK_RETURN) shown->OkBtnClick(shown->OkBtn);
            else PostMessageW(GetFocus() ? GetFocus() : shown->Handle(), WM_KEYDOWN, s.key, 0);
        });
        auto* item = form->Find<TMenuItem>("LimitColors1");
        ASSERT_TRUE(item && item->OnClick);
        item->OnClick(item);
        EXPECT_TRUE(DuringModal::Ran());
        EXPECT_EQ(LimitColorsForm, nullptr) << "the form lives only while the command runs";
    }
    EXPECT_EQ(LimitCount, 40);
    EXPECT_EQ(LimitOperation, 2);
    EXPECT_EQ(LimitKeepBackground, 1);
    EXPECT_EQ(LimitDither, 0);
    // A new dialog has only the globals to go by, so its controls show that the choices are read
    // back as well as stored.
    auto dialog = std::make_unique<TLimitColorsForm>(Application);
    dialog->DoCreate();
    EXPECT_EQ(dialog->ColorLimit->Value(), 40);
    EXPECT_EQ(dialog->Operation->ItemIndex(), 2);
    EXPECT_TRUE(dialog->SaveBgndCB->Checked());
    EXPECT_FALSE(dialog->DitherCB->Checked());
    EXPECT_EQ(dialog->Operation->Items().size(), 3u);
    EXPECT_EQ(dialog->HelpContext, 1410);
}

}  // namespace
