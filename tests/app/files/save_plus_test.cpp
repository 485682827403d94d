// The save dialog's options without the dialog: which depth button a
// document gets, what each button puts into the save parameters, the
// optimiser's choices, the type change and the recent folders.
#include "files/save_plus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "check_box.h"
#include "combo_box.h"
#include "document/udbuffer.h"
#include "files/image_io.h"
#include "app/files/image_io_support.h"
#include "files/save_optimiser.h"
#include "radio_button.h"
#include "scroll_bar.h"
#include "spin_edit.h"

namespace {

// Masks of a format offering the given colour depths (bits per pixel).
uint32_t Colours(std::initializer_list<int> depths) {
    // Depth d is bit d - 1, so {1, 4, 8, 24} sets bits 0, 3, 7 and 23 and gives 0x800089. A depth
    // has to lie between 1 and 32, since 0 would shift by a negative count.
    uint32_t mask = 0;
    for (int d : depths) mask |= 1u << (d - 1);
    return mask;
}

// expected is filled by position, in the column order of the heading above the table: TC24 first,
// AD last. A changed button order means reordering the rows too.
struct EnableCase {
    const char* name;
    uint32_t colourMask;
    uint8_t greyMask;
    DepthButtonSet expected;
};

class DepthButtonsEnabled : public ::testing::TestWithParam<EnableCase> {};

// The adaptive button needs more than one palette depth. {8} leaves AD off, while {1, 2} turns it
// on, although the 2 has no button of its own. A grey mask of 0x80 adds GS and leaves the colour
// buttons alone.
TEST_P(DepthButtonsEnabled, FollowTheFormatsMasks) {
    const EnableCase& c = GetParam();
    EXPECT_EQ(DepthButtonsFor(c.colourMask, c.greyMask), c.expected);
}

//                                  TC24   HC16   HC15   B8     B4     GS     MC     AD
INSTANTIATE_TEST_SUITE_P(
    Masks, DepthButtonsEnabled,
    ::testing::Values(
        EnableCase{"Bitmap", Colours({1, 4, 8, 24}), 0, {true, false, false, true, true, false, true, true}},
        EnableCase{"TrueColourAndGrey", Colours({24}), 0x80, {true, false, false, false, false, true, false, false}},
        EnableCase{"HighColour", Colours({15, 16}), 0, {false, true, true, false, false, false, false, false}},
        EnableCase{"OnePaletteDepthIsNotAdaptive", Colours({8}), 0,
                   {false, false, false, true, false, false, false, false}},
        EnableCase{"TwoBitsCountForAdaptive", Colours({1, 2}), 0,
                   {false, false, false, false, false, false, true, true}},
        EnableCase{"Nothing", 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Besides real depths, bpp takes two special values: -1 for an adaptive document and 0 for best.
// With the full mask both land on B4RB.
struct NearestCase {
    const char* name;
    uint32_t colourMask;
    uint8_t greyMask;
    int bpp;
    bool grey;
    int expected;
};

class NearestDepth : public ::testing::TestWithParam<NearestCase> {};

// For 15 bits with {1, 16, 24} on offer, 1 is too small and 16 is the smallest that holds it, so
// HC16RB. For 24 bits with {15, 16} nothing is large enough and the largest, HC16RB, is taken.
TEST_P(NearestDepth, ChoosesTheSmallestThatHoldsTheDocumentElseTheLargest) {
    const NearestCase& c = GetParam();
    // The set comes from DepthButtonsFor rather than being written out, so a mistake there fails
    // these cases as well as its own.
    EXPECT_EQ(NearestDepthButton(DepthButtonsFor(c.colourMask, c.greyMask), c.bpp, c.grey), c.expected);
}

const uint32_t kPaletteOnly = Colours({1, 4, 8});
const uint32_t kAll = Colours({1, 4, 8, 15, 16, 24});

// Two results differ from the general rule. 32 bits checks no button even when 24 is on offer, and
// an empty set still answers MCRB, so the answer can be a button that is not enabled. A grey
// document looks for GSRB first and otherwise counts as 8 bits whatever its bpp: 24 grey gives
// B8RB.
INSTANTIATE_TEST_SUITE_P(
    Documents, NearestDepth,
    ::testing::Values(
        NearestCase{"TrueColourToPaletteFormat", kPaletteOnly, 0, 24, false, B8RB},
        NearestCase{"TwoBitsTo16Colours", kPaletteOnly, 0, 2, false, B4RB},
        NearestCase{"OneBitToMonochrome", kPaletteOnly, 0, 1, false, MCRB},
        NearestCase{"OneBitWithoutMonochromeGoesUp", Colours({4, 24}), 0, 1, false, B4RB},
        NearestCase{"AdaptiveDocumentStartsLow", kAll, 0, -1, false, B4RB},
        NearestCase{"BestDocumentStartsLow", kAll, 0, 0, false, B4RB},
        NearestCase{"ThirtyTwoBitsChecksNothing", kAll, 0, 32, false, kNoDepthButton},
        NearestCase{"FifteenBitsExact", kAll, 0, 15, false, HC15RB},
        NearestCase{"FifteenBitsWithoutItGoesUp", Colours({1, 16, 24}), 0, 15, false, HC16RB},
        NearestCase{"SixteenWithOnlyTrueColour", Colours({24}), 0, 16, false, TC24RB},
        NearestCase{"TrueColourOnlyHighColourComesDown", Colours({15, 16}), 0, 24, false, HC16RB},
        NearestCase{"EightBitsOnlyMonochromeComesDown", Colours({1}), 0, 8, false, MCRB},
        NearestCase{"NothingOfferedStillMonochrome", 0, 0, 24, false, MCRB},
        NearestCase{"GreyDocumentGetsGreyscale", kAll, 0x80, 8, true, GSRB},
        NearestCase{"GreyDocumentWithoutGreyAsEightBits", kAll, 0, 24, true, B8RB},
        NearestCase{"GreyDocumentToTrueColourOnly", Colours({24}), 0, 1, true, TC24RB}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DepthButtonOfCode, MapsTheOptimisersCodes) {
    // Negative codes are the special ones, -8 for greyscale and -1 for adaptive. A depth without a
    // button, such as 2 or 32, is not rounded to a neighbour as NearestDepthButton would do.
    const std::vector<std::pair<int, int>> cases = {{1, MCRB},   {4, B4RB},  {8, B8RB}, {15, HC15RB}, {16, HC16RB},
                                                    {24, TC24RB}, {-8, GSRB}, {-1, ADRB}, {0, kNoDepthButton},
                                                    {2, kNoDepthButton}, {32, kNoDepthButton}};
    for (auto [code, button] : cases) EXPECT_EQ(DepthButtonOfCode(code), button) << code;
}

// The form built but not lent to a dialog: its handlers work on the controls.
class SavePlusForm : public ::testing::Test {
protected:
    // Starts each test from cleared parameters at 24 bits, so a test sets just what it is about.
    // The form keeps a pointer to the document, and later changes to document are seen at the next
    // type change.
    void SetUp() override {
        form = std::make_unique<TSavePlus>(nullptr);
        document.saveParams = GFXSaveParams{};
        document.saveParams.bpp = 24;
        form->Document = &document;
    }
    // Type indexes count from 1 here, 0 being the sign that no format was found. EXPECT is used
    // because ASSERT cannot leave a function that returns a value, so after a failure the caller
    // goes on with 0.
    int SaveIndexOf(const char* name) {
        int index = 0;
        FindSaveFormat(name, index);
        EXPECT_NE(index, 0) << name;
        return index;
    }
    // b has to be a real button index; kNoDepthButton must not be passed.
    TRadioButton* Button(int b) { return form->DepthButtons[size_t(b)]; }

    // Declared before form so that it is destroyed after it, and the form's Document pointer stays
    // valid for the form's whole life.
    UDBuffer document;
    std::unique_ptr<TSavePlus> form;
};

TEST_F(SavePlusForm, EachButtonPutsItsDepthIntoTheParameters) {
    struct Case {
        int button;
        int8_t bpp;
        bool grey;
    };
    const Case cases[] = {{TC24RB, 24, false}, {HC16RB, 16, false}, {HC15RB, 15, false}, {B8RB, 8, false},
                          {B4RB, 4, false},    {GSRB, 8, true},     {MCRB, 1, false},    {ADRB, -1, false}};
    for (const Case& c : cases) {
        // The handler is called directly with the button as sender, and nothing else here checks
        // it, so CheckedDepth shows that BPPClick does the checking itself.
        form->BPPClick(Button(c.button));
        EXPECT_EQ(form->CheckedDepth(), c.button);
        const GFXSaveParams p = form->SaveParams();
        EXPECT_EQ(p.bpp, c.bpp) << DepthButtonAt(c.button).name;
        // B8RB and GSRB both give bpp 8; the grey flag is what tells them apart.
        EXPECT_EQ(p.grey, c.grey) << DepthButtonAt(c.button).name;
        EXPECT_EQ(p.format, nullptr);
        EXPECT_EQ(p.palette, nullptr);
    }
}

TEST_F(SavePlusForm, PaletteDepthsEnableTheColourLimitAndDither) {
    struct Case {
        int button;
        bool limit;
        bool ditherAndTransparent;
    };
    // The cases run on one form, so their order counts: GSRB comes after depths that enabled
    // dither and has to switch it off again. Monochrome can dither but takes no colour limit.
    const Case cases[] = {{TC24RB, false, false}, {HC16RB, false, false}, {B8RB, true, true},
                          {B4RB, true, true},     {ADRB, true, true},     {MCRB, false, true},
                          {GSRB, false, false}};
    for (const Case& c : cases) {
        form->BPPClick(Button(c.button));
        const char* name = DepthButtonAt(c.button).name;
        EXPECT_EQ(form->LimitColsCB->Enabled(), c.limit) << name;
        EXPECT_EQ(form->Dither->Enabled(), c.ditherAndTransparent) << name;
        EXPECT_EQ(form->Transparent->Enabled(), c.ditherAndTransparent) << name;
    }
}

// Once a type is shown, it decides: a format that keeps transparency offers
// it at every depth it writes, true colour too; one that cannot has none,
// whatever the picture had.
TEST_F(SavePlusForm, TransparencyIsOfferedWhereTheFormatKeepsIt) {
    // The document asks for transparency throughout, so an unticked box can come from the format
    // alone. A 24-bit document starts GIF at B8RB, the largest depth it offers.
    document.saveParams.transparent = true;
    struct Case {
        const char* type;
        int depth;
        bool offered;
    } cases[] = {{"x.png", TC24RB, true}, {"x.gif", B8RB, true}, {"x.bmp", TC24RB, false}, {"x.jpg", TC24RB, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        form->SavePicDlgTypeChange(nullptr, SaveIndexOf(c.type));
        EXPECT_EQ(form->CheckedDepth(), c.depth);
        EXPECT_EQ(form->Transparent->Checked(), c.offered);
        EXPECT_EQ(form->SaveParams().transparent, c.offered);
        for (int b = 0; b < kDepthButtonCount; ++b) {
            // A disabled button cannot be clicked by the user, so its effect on the other controls
            // is not checked.
            if (!Button(b)->Enabled()) continue;
            form->BPPClick(Button(b));
            EXPECT_EQ(form->Transparent->Enabled(), c.offered) << DepthButtonAt(b).name;
        }
    }
}

TEST_F(SavePlusForm, ParametersTakeTheOtherOptions) {
    // Chosen first because 8 bits is a depth at which the limit, dither and transparency boxes are
    // all enabled.
    form->BPPClick(Button(B8RB));
    form->LimitColsCB->SetChecked(true);
    form->LimitCols->SetValue(100);
    form->Dither->SetChecked(true);
    form->Transparent->SetChecked(true);
    form->MultiPass->SetChecked(true);
    form->Quality->SetPosition(42);
    GFXSaveParams p = form->SaveParams();
    EXPECT_EQ(p.colours, 100);
    EXPECT_TRUE(p.dither);
    EXPECT_TRUE(p.transparent);
    EXPECT_TRUE(p.interlaced);
    EXPECT_EQ(p.quality, 42);
    // Nothing changes the 100 in the number box; unticking alone makes colours 0, which stands for
    // no limit.
    form->LimitColsCB->SetChecked(false);
    EXPECT_EQ(form->SaveParams().colours, 0);
}

// A 32-bit picture in a format that writes 32 bits: no button names that
// depth, and none checked leaves the format's best.
TEST_F(SavePlusForm, NoCheckedButtonLeavesTheBestDepth) {
    document.saveParams.bpp = 32;
    form->SavePicDlgTypeChange(nullptr, SaveIndexOf("x.frm"));
    EXPECT_EQ(form->CheckedDepth(), kNoDepthButton);
    EXPECT_EQ(form->SaveParams().bpp, 0);
}

// A picture loaded with alpha or 16-bit samples, in a format that writes
// neither: the button of the depth the save writes, true colour; a grey
// picture in a format without grey is colour.
TEST_F(SavePlusForm, ADepthNoButtonHasChecksTheOneTheFormatWrites) {
    struct Case {
        const char* type;
        int8_t bpp;
        bool grey;
    } cases[] = {{"x.bmp", 32, false}, {"x.png", 32, false}, {"x.png", 48, false},
                 {"x.png", 64, false}, {"x.png", 16, true},  {"x.png", 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.bpp) + (c.grey ? " grey" : ""));
        // The document is changed before the type change, because that handler is where the form
        // reads it. The 16-bit grey case must not end at HC16RB: its 16 bits are one grey sample,
        // not a high-colour pixel.
        document.saveParams.bpp = c.bpp;
        document.saveParams.grey = c.grey;
        form->SavePicDlgTypeChange(nullptr, SaveIndexOf(c.type));
        EXPECT_EQ(form->CheckedDepth(), TC24RB);
        EXPECT_EQ(form->SaveParams().bpp, 24);
        EXPECT_FALSE(form->SaveParams().grey);
    }
}

TEST_F(SavePlusForm, TypeChangeEnablesWhatTheFormatOffers) {
    const int jpeg = SaveIndexOf("x.jpg");
    const GFXFile* format = SaveFormatAt(jpeg);
    ASSERT_NE(format, nullptr);
    form->SavePicDlgTypeChange(nullptr, jpeg);
    // The expected buttons are worked out from the format's own masks, so the test still holds if
    // the JPEG format gains or loses a depth.
    const DepthButtonSet on = DepthButtonsFor(format->colourMask, format->greyMask);
    for (int b = 0; b < kDepthButtonCount; ++b) EXPECT_EQ(Button(b)->Enabled(), on[size_t(b)]) << b;
    EXPECT_TRUE(form->Quality->Enabled());
    EXPECT_EQ(form->MultiPass->Enabled(), format->multipass);
    EXPECT_EQ(form->CheckedDepth(), NearestDepthButton(on, 24, false));

    const int bmp = SaveIndexOf("x.bmp");
    // The same form goes on from JPEG to BMP, so Quality has to be switched off again, not merely
    // left off.
    form->SavePicDlgTypeChange(nullptr, bmp);
    EXPECT_FALSE(form->Quality->Enabled());
    EXPECT_EQ(form->CheckedDepth(), TC24RB);
}

TEST_F(SavePlusForm, TypeChangeTakesTheDocumentsLimitAndRenamesTheFile) {
    document.saveParams.bpp = 8;
    document.saveParams.colours = 16;
    document.saveParams.transparent = true;
    // Set before the type change, which renames whatever name the dialog holds at that moment.
    form->SavePicDlg->FileName = "C:\\pics\\cat.bmp";
    form->SavePicDlgTypeChange(nullptr, SaveIndexOf("x.gif"));
    EXPECT_TRUE(form->LimitColsCB->Checked());
    EXPECT_EQ(form->LimitCols->Value(), 16);
    EXPECT_TRUE(form->LimitCols->Enabled());
    EXPECT_TRUE(form->Transparent->Checked());
    EXPECT_EQ(form->SavePicDlg->FileName, "C:\\pics\\cat.GIF");

    // The tick and the 16 from the first change are still on the form; a document limit of 0 has
    // to clear them.
    document.saveParams.colours = 0;
    form->SavePicDlgTypeChange(nullptr, SaveIndexOf("x.bmp"));
    EXPECT_FALSE(form->LimitColsCB->Checked());
    EXPECT_FALSE(form->LimitCols->Enabled());
    EXPECT_EQ(form->SavePicDlg->FileName, "C:\\pics\\cat.BMP");
}

// A name that already carries one of the type's extensions keeps it as the
// user typed it; any other name takes the type's first extension.
TEST(SaveTypeName, TheTypedExtensionOfTheTypeIsKept) {
    // The rows show that case is ignored when matching, that .jpeg counts for the type found
    // through .jpg, that the dot in the folder pics.d is left alone and that an empty name stays
    // empty.
    struct Case {
        const char* name;
        const char* type;  // a name of the type's format
        const char* result;
    } cases[] = {
        {"C:\\pics\\u2.png", "x.png", "C:\\pics\\u2.png"},
        {"C:\\pics\\u2.Png", "x.png", "C:\\pics\\u2.Png"},
        {"C:\\pics\\u2.jpeg", "x.jpg", "C:\\pics\\u2.jpeg"},
        {"C:\\pics\\u2.png", "x.bmp", "C:\\pics\\u2.BMP"},
        {"C:\\pics\\u2", "x.gif", "C:\\pics\\u2.GIF"},
        {"C:\\pics.d\\u2.xyz", "x.png", "C:\\pics.d\\u2.PNG"},
        {"", "x.png", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int index = 0;
        const GFXFile* format = FindSaveFormat(c.type, index);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(WithExtension(c.name, format), c.result);
    }
}

// After the optimiser the tick follows limitOn: a remembered limit must not
// cut a true-colour or JPEG save to a palette.
TEST_F(SavePlusForm, OptimiserChoiceTicksTheLimitFromLimitOn) {
    const int jpeg = SaveIndexOf("x.jpg");
    const int gif = SaveIndexOf("x.gif");
    struct Case {
        int typeIndex;
        int depth, limitOn, limit, quality;
        int button;
        int16_t colours;
    };
    // The optimiser counts types from 0 and the dialog from 1, hence the - 1. In the first row the
    // remembered limit of 234 is off, so colours must be 0; in the second, limitOn lets the 100
    // through.
    const Case cases[] = {{jpeg - 1, 24, 0, 234, 55, TC24RB, 0},
                          {gif - 1, 8, 1, 100, 75, B8RB, 100},
                          {gif - 1, -1, 0, 64, 75, ADRB, 0}};
    for (const Case& c : cases) {
        OptimPaneSetting choice;
        choice.typeIndex = c.typeIndex;
        choice.depth = c.depth;
        choice.limitOn = c.limitOn;
        choice.limit = c.limit;
        choice.dither = 1;
        choice.quality = c.quality;
        form->ApplyOptimChoice(choice);
        EXPECT_EQ(form->CheckedDepth(), c.button) << c.depth;
        EXPECT_EQ(form->LimitColsCB->Checked(), c.limitOn != 0) << c.depth;
        const GFXSaveParams p = form->SaveParams();
        EXPECT_EQ(p.colours, c.colours) << c.depth;
        EXPECT_EQ(p.quality, c.quality) << c.depth;
        // Dither is expected in the 24-bit JPEG case too, so SaveParams passes the choice on at a
        // depth without a palette.
        EXPECT_TRUE(p.dither) << c.depth;
    }
}

TEST(SaveRecentFolders, NinthFolderPushesOutTheOldest) {
    // Made before the delete so that it meets the key as it was, and declared first so that it
    // outlives both forms.
    RegistryKeySnapshot keep(L"Software\\Brenmor\\QX");
    // Folders left from earlier use would take up places in the list and change the expected
    // order.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Brenmor\\QX\\SF Items");
    TSavePlus form(nullptr);
    // AddSaveRecentFolder is given no form and works through this global. It is cleared again
    // below, before the local form is destroyed, so that it does not dangle.
    SavePlus = &form;
    // Newest goes first and the list holds eight: after f9 the order is f9 down to f2, with f1
    // dropped. Adding f5 again moves it to the top and pushes nothing out.
    for (int i = 1; i <= 9; ++i) AddSaveRecentFolder("C:\\f" + std::to_string(i) + "\\pic.png");
    AddSaveRecentFolder("C:\\f5\\other.png");  // already there: moves to the top
    SavePlus = nullptr;
    const std::vector<std::string> expected = {"C:\\f5\\", "C:\\f9\\", "C:\\f8\\", "C:\\f7\\",
                                               "C:\\f6\\", "C:\\f4\\", "C:\\f3\\", "C:\\f2\\"};
    EXPECT_EQ(form.RecFolders->Items(), expected);
    // A second form that saw none of the additions must load the same list, which shows that both
    // the folders and their order were stored.
    TSavePlus later(nullptr);
    later.LoadRecentFolders();
    EXPECT_EQ(later.RecFolders->Items(), expected);
}

}  // namespace
