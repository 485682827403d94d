// The colour depth each save starts from: a format's own last choice, or
// the depth that keeps every colour, never the reduction chosen for another
// format. Through File > Save As and the program's own save dialog, with the
// written files read back.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/files/save_dialog_fixture.h"
#include "app/small_drive.h"
#include "check_box.h"
#include "document/save_choices.h"
#include "windows/image_forms.h"

namespace {

GFXFile* FormatOfName(const char* name) {
    int index = 0;
    return FindSaveFormat(name, index);
}

GFXSaveParams Depth(int8_t bpp, int16_t colours = 0) {
    GFXSaveParams p;
    p.bpp = bpp;
    p.colours = colours;
    return p;
}

// What a picture's save in a format starts from, as its history of loads
// and saves leaves it.
TEST(SaveChoicesOffer, EachFormatStartsFromItsOwnChoiceOrTheFullDepth) {
    GFXFile* gif = FormatOfName("x.gif");
    GFXFile* png = FormatOfName("x.png");
    GFXFile* bmp = FormatOfName("x.bmp");
    ASSERT_TRUE(gif && png && bmp);
    const GFXSaveParams own = Depth(4);
    struct Case {
        const char* name;
        std::vector<std::pair<GFXFile*, GFXSaveParams>> remembered;
        GFXFile* asked;
        int8_t bpp;
        int16_t colours;
    };
    const Case cases[] = {
        {"nothing remembered: the picture's own", {}, png, 4, 0},
        {"the format's own choice", {{gif, Depth(8, 16)}}, gif, 8, 16},
        {"another format's choice is not carried", {{gif, Depth(8, 16)}}, png, 24, 0},
        {"the last of two choices of a format", {{bmp, Depth(8, 100)}, {gif, Depth(1)}, {bmp, Depth(4)}}, bmp, 4, 0},
        {"a format of no choice among others", {{bmp, Depth(1)}, {gif, Depth(8)}}, png, 24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveChoices choices;
        for (const auto& [format, params] : c.remembered) choices.Remember(format, params);
        const GFXSaveParams offered = choices.OfferFor(c.asked, own);
        EXPECT_EQ(offered.bpp, c.bpp);
        EXPECT_EQ(offered.colours, c.colours);
        EXPECT_EQ(offered.palette, nullptr);
    }
}

// A format never chosen takes the picture's transparency and interlacing
// where it has them, at a depth that carries them; only another format's
// colour reduction stays behind.
TEST(SaveChoicesOffer, AnUntriedFormatTakesThePicturesTransparencyWhereItKeepsIt) {
    GFXFile* gif = FormatOfName("x.gif");
    GFXFile* png = FormatOfName("x.png");
    GFXFile* bmp = FormatOfName("x.bmp");
    GFXFile* jpeg = FormatOfName("x.jpg");
    ASSERT_TRUE(gif && png && bmp && jpeg);
    ASSERT_TRUE(gif->keepsTransparency && png->keepsTransparency);
    ASSERT_FALSE(bmp->keepsTransparency || jpeg->keepsTransparency);
    GFXSaveParams own = Depth(8, 16);
    own.transparent = true;
    own.interlaced = true;
    GFXSaveParams loaded = Depth(24);
    loaded.transparent = true;
    SaveChoices choices;
    choices.Remember(png, loaded);
    struct Case {
        GFXFile* asked;
        int8_t bpp;
        bool transparent, interlaced;
    } cases[] = {
        {gif, 8, true, true},      // its deepest palette, with the transparent entry
        {bmp, 24, false, false},   // no transparency, no interlacing there
        {jpeg, 24, false, true},   // progressive, but no transparency
        {png, 24, true, false},    // its own choice, as the file was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked->name);
        const GFXSaveParams offered = choices.OfferFor(c.asked, own);
        EXPECT_EQ(offered.bpp, c.bpp);
        EXPECT_EQ(offered.colours, 0) << "the colour reduction is the picture's own format's";
        EXPECT_EQ(offered.transparent, c.transparent);
        EXPECT_EQ(offered.interlaced, c.interlaced);
    }
    // Saved without transparency: no remembered choice brings it back.
    choices.ForgetTransparency();
    EXPECT_FALSE(choices.OfferFor(png, own).transparent);
    EXPECT_EQ(choices.OfferFor(png, own).bpp, 24);
}

using SaveDepth = SaveDialogTest;

// A true-colour picture saved as GIF with 16 colours, then as PNG: the PNG
// dialog offers true colour and the file keeps every colour; GIF's own
// dialog still offers its 16 colours, and BMP, never chosen, true colour.
TEST_F(SaveDepth, AReductionChosenForGifIsNotCarriedIntoPng) {
    UDBuffer& doc = NewGradientDocument(64, 48);
    const size_t colours = DistinctColours(doc);
    ASSERT_GT(colours, 256u);
    ImageDir = folder;

    const Offer gif = SaveAs("x.gif", "many.gif", [](TSavePlus& f) {
        f.LimitColsCB->SetChecked(true);
        f.LimitCols->SetValue(16);
        f.LimitColsCBClick(f.LimitColsCB);
    });
    EXPECT_EQ(gif.depth, B8RB);
    ASSERT_EQ(doc.fileName, folder + "many.gif");
    EXPECT_LE(DistinctColours(ReadPicture(doc.fileName)), 16u);
    EXPECT_EQ(DistinctColours(doc), colours) << "without the reload the picture keeps its colours";

    const Offer png = SaveAs("x.png", "many.png");
    EXPECT_EQ(png.depth, TC24RB);
    EXPECT_FALSE(png.limit);
    ASSERT_EQ(doc.fileName, folder + "many.png");
    GFXFileDesc desc;
    EXPECT_EQ(ColoursOf(ReadPicture(doc.fileName, &desc)), ColoursOf(doc));
    EXPECT_EQ(desc.bpp, 24);

    const Offer gifAgain = SaveAs("x.gif", "");
    EXPECT_EQ(gifAgain.depth, B8RB);
    EXPECT_TRUE(gifAgain.limit);
    EXPECT_EQ(gifAgain.limitValue, 16);

    const Offer bmp = SaveAs("x.bmp", "");
    EXPECT_EQ(bmp.depth, TC24RB);
    EXPECT_FALSE(bmp.limit);
    CloseCancelled = false;
}

// A picture opened from a 16-colour BMP: BMP's dialog offers its 16 colours,
// PNG's true colour.
TEST_F(SaveDepth, AnOpenedFileOffersItsDepthForItsOwnFormatOnly) {
    Buffer picture;
    ASSERT_TRUE(picture.Alloc({32, 16}));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) *picture.At(x, y) = (x / 2) * 0x00111111u;
    const std::string name = folder + "sixteen.bmp";
    WritePicture(name, picture, Depth(4));
    OpenFile(name);
    ASSERT_EQ(ActiveImage->fileName, name);
    ASSERT_EQ(ActiveImage->saveParams.bpp, 4);

    EXPECT_EQ(SaveAs("x.bmp", "").depth, B4RB);
    EXPECT_EQ(SaveAs("x.png", "").depth, TC24RB);
    CloseCancelled = false;
}

// A GIF saved with 16 colours, then Save As GIF with 8 colours onto a full
// drive: nothing is written, and GIF's dialog still offers the 16 colours
// of the file that was written.
TEST_F(SaveDepth, ASaveAsThatFailsLeavesTheFormatsChoiceAsItWas) {
    SmallDrive drive(256);
    if (!drive.Ready()) GTEST_SKIP() << "no small drive could be mounted (needs the super-user)";
    UDBuffer& doc = NewGradientDocument(64, 48);
    ImageDir = folder;
    const auto limitTo = [](int colours) {
        return [colours](TSavePlus& f) {
            f.LimitColsCB->SetChecked(true);
            f.LimitCols->SetValue(colours);
            f.LimitColsCBClick(f.LimitColsCB);
        };
    };
    SaveAs("x.gif", "many.gif", limitTo(16));
    ASSERT_EQ(doc.fileName, folder + "many.gif");
    ASSERT_LE(DistinctColours(ReadPicture(doc.fileName)), 16u);

    ASSERT_TRUE(drive.Fill(0));
    boxes.clear();
    const Offer tried = SaveAs("x.gif", drive.Folder() + "many.gif", limitTo(8));
    EXPECT_TRUE(tried.limit);
    EXPECT_EQ(tried.limitValue, 16);
    EXPECT_EQ(boxes, std::vector<std::string>{LangText("ErrSaveImgFull")});
    EXPECT_EQ(FileNamesIn(drive.Folder()), (std::set<std::string>{"filler"})) << "nothing was written";
    EXPECT_EQ(doc.fileName, folder + "many.gif");

    const Offer again = SaveAs("x.gif", "");
    EXPECT_EQ(again.depth, B8RB);
    EXPECT_TRUE(again.limit);
    EXPECT_EQ(again.limitValue, 16) << "the failed save's 8 colours were never written";
    CloseCancelled = false;
}

}  // namespace
