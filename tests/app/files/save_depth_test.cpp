// The colour depth each save starts from: a format's own last choice, or
// the depth that keeps every colour, never the reduction chosen for another
// format. Through File > Save As and the program's own save dialog, with the
// written files read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/files/imagemagick_pictures.h"
#include "app/files/save_dialog_fixture.h"
#include "app/files/unix_command.h"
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

// How ImageMagick reads a written PNG's header: "<colour type> <bit depth>".
std::string PngTypeOf(const UnixFolder& dir, const std::string& name) {
    if (RunUnix("identify -format '%[png:IHDR.color-type-orig] %[png:IHDR.bit-depth-orig]' " + dir.Unix(name) +
                " >" + dir.Unix(name + ".type")) != 0)
        return "unreadable";
    return ReadBytes(dir.Windows(name + ".type"));
}

// Pixels of `after` off those of `before` by more than `slack` in a channel,
// or not transparent exactly where `before` was.
int PixelsOff(const std::vector<Rgba>& before, const std::vector<Rgba>& after, int slack) {
    if (before.size() != after.size() || before.empty()) return -1;
    int off = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const Rgba was = before[i], now = after[i];
        if ((was.alpha == 0) != (now.alpha == 0)) {
            ++off;
            continue;
        }
        if (was.alpha == 0) continue;
        for (int shift : {0, 8, 16})
            if (std::abs(int((was.pixel >> shift) & 0xFF) - int((now.pixel >> shift) & 0xFF)) > slack) {
                ++off;
                break;
            }
    }
    return off;
}

// An opened file, whatever depth it was stored at, shows PNG's Save As with
// the depth button checked that the save writes: deep and alpha pictures
// true colour, their holes carried by Transparent; and OK writes that depth.
TEST_F(SaveDepth, EverySourceChecksTheDepthThatThePngSaveWrites) {
    UnixFolder dir;
    if (!dir.Ready()) GTEST_SKIP() << "no shell of the machine";
    const std::string squares = DrawCommand(40, 30,
                                            {{{5, 5, 14, 14}, "red", 0xFF0000, 255},
                                             {{20, 5, 29, 14}, "white", 0xFFFFFF, 255},
                                             {{8, 18, 33, 25}, "blue", 0x0000FF, 255}});
    const std::string gradient = "-size 40x30 gradient:red-blue";
    struct Case {
        const char* what;
        const char* source;
        std::string drawing;  // ImageMagick's arguments making the source
        const char* stored;   // a PNG source's colour type and bit depth
        int depth;            // the button checked for PNG
        bool transparent;
        std::string written;  // the PNG's colour type and bit depth
        int slack;            // 16-bit samples are rounded to 8
    } cases[] = {
        {"RGBA PNG", "rgba.png", squares + " PNG32:", "6 8", TC24RB, true, "", 0},
        {"16-bit RGBA PNG", "rgba16.png", squares + " -depth 16 PNG64:", "6 16", TC24RB, true, "", 1},
        {"16-bit RGB PNG", "rgb16.png", gradient + " -depth 16 PNG48:", "2 16", TC24RB, false, "2 8", 1},
        {"16-bit grey PNG", "grey16.png", gradient + " -colorspace Gray -depth 16 PNG:", "0 16", TC24RB, false, "2 8", 1},
        {"8-bit grey PNG", "grey8.png", gradient + " -colorspace Gray -depth 8 PNG:", "0 8", TC24RB, false, "2 8", 0},
        {"8-bit palette PNG", "palette.png", gradient + " -colors 20 PNG8:", "3 8", B8RB, false, "3 8", 0},
        {"24-bit BMP", "rgb.bmp", gradient + " BMP3:", nullptr, TC24RB, false, "2 8", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(RunUnix("convert " + c.drawing + dir.Unix(c.source)), 0);
        if (c.stored) ASSERT_EQ(PngTypeOf(dir, c.source), c.stored) << "the fixture";
        const std::vector<Rgba> before = ReadBackWithImageMagick(dir, c.source);
        ASSERT_EQ(before.size(), size_t(40 * 30));
        OpenFile(dir.Windows(c.source));
        ASSERT_NE(ActiveImage, nullptr);
        ASSERT_EQ(ActiveImage->fileName, dir.Windows(c.source));

        const std::string target = std::string("saved-") + c.source + ".png";
        boxes.clear();
        const Offer offer = SaveAs("x.png", dir.Windows(target));
        EXPECT_EQ(offer.depth, c.depth);
        EXPECT_EQ(offer.transparent, c.transparent);
        EXPECT_TRUE(boxes.empty());
        ASSERT_EQ(ActiveImage->fileName, dir.Windows(target));

        const std::string written = PngTypeOf(dir, target);
        if (c.transparent)
            EXPECT_TRUE(written == "6 8" || written == "2 8") << "true colour, not " << written;
        else
            EXPECT_EQ(written, c.written);
        EXPECT_EQ(PixelsOff(before, ReadBackWithImageMagick(dir, target), c.slack), 0);
        CloseAllImageWindows();
    }
}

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
