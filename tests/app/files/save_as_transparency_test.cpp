// Save As into another format keeps the picture's transparent parts where
// that format can hold them, in the program's own save dialog, with the
// files made and read back by ImageMagick; a format that cannot hold them is
// named before anything is written.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/files/box_answers.h"
#include "app/files/imagemagick_pictures.h"
#include "app/files/save_dialog_fixture.h"
#include "app/files/unix_command.h"
#include "files/save_plus.h"
#include "graphics/gif_builder.h"
#include "holes.h"
#include "lang/lang.h"
#include "windows/image_forms.h"

namespace {

constexpr int kWidth = 40, kHeight = 30;

// No square is black: ImageMagick gives the transparent entry of a GIF the
// colour black, and only a key no opaque pixel has tells the holes apart.
const std::vector<DrawnSquare> kSquares = {
    {{5, 5, 14, 14}, "red", 0xFF0000, 255},
    {{20, 5, 29, 14}, "white", 0xFFFFFF, 255},
    {{8, 18, 33, 25}, "blue", 0x0000FF, 255},
};

// How many pixels of `after` are not as `before` had them: holes where the
// holes were, and the colour of every other pixel. Without transparency in
// the file every pixel is opaque, the holes white.
int Differences(const std::vector<Rgba>& before, const std::vector<Rgba>& after, bool holesKept, std::string& first) {
    if (before.size() != after.size()) return -1;
    int wrong = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const Rgba was = before[i], now = after[i];
        bool right;
        if (was.alpha != 0) {
            right = now.alpha == 255 && now.pixel == was.pixel;
        } else if (holesKept) {
            right = now.alpha == 0;
        } else {
            right = now.alpha == 255 && now.pixel == holes::Paper;
        }
        if (!right && wrong++ == 0)
            first = std::to_string(i % kWidth) + "," + std::to_string(i / kWidth) + " alpha " +
                    std::to_string(now.alpha);
    }
    return wrong;
}

using SaveAsTransparency = SaveDialogTest;

TEST_F(SaveAsTransparency, HolesGoIntoTheOtherFormatWhereAndOnlyWhereTheyWere) {
    UnixFolder dir;
    if (!dir.Ready()) GTEST_SKIP() << "no shell of the machine";
    struct Case {
        const char* what;
        const char* source;
        const char* options;  // ImageMagick's format of the source
        const char* type;     // a name of the type chosen in the dialog
        const char* target;
        int depth;            // the button a depth that carries the holes
    } cases[] = {
        {"RGBA PNG to GIF", "rgba.png", "PNG32:", "x.gif", "rgba.gif", B8RB},
        {"transparent GIF to PNG", "holes.gif", "GIF:", "x.png", "holes.png", TC24RB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(RunUnix("convert " + DrawCommand(kWidth, kHeight, kSquares) + " " + c.options + dir.Unix(c.source)),
                  0);
        const std::vector<Rgba> before = ReadBackWithImageMagick(dir, c.source);
        ASSERT_EQ(before.size(), size_t(kWidth * kHeight));
        ASSERT_EQ(before[0].alpha, 0) << "the fixture has a transparent ground";

        OpenFile(dir.Windows(c.source));
        ASSERT_NE(ActiveImage, nullptr);
        ASSERT_TRUE(ActiveImage->keyColour.has_value());
        boxes.clear();
        const Offer offer = SaveAs(c.type, dir.Windows(c.target));
        EXPECT_EQ(offer.depth, c.depth);
        EXPECT_TRUE(offer.transparent);
        EXPECT_TRUE(offer.transparentEnabled) << "the user can still choose it away";
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(ActiveImage->fileName, dir.Windows(c.target));
        EXPECT_TRUE(ActiveImage->keyColour.has_value());

        std::string first;
        EXPECT_EQ(Differences(before, ReadBackWithImageMagick(dir, c.target), true, first), 0) << "first at " << first;
        CloseAllImageWindows();
    }
}

// A GIF whose first image is smaller than its screen, the background entry
// being the transparent one, as croppers and animation optimisers write it:
// the screen around the image is as transparent as ImageMagick shows it, and
// stays so in the PNG.
TEST_F(SaveAsTransparency, TheScreenAroundASmallFirstImageGoesIntoThePngAsHoles) {
    UnixFolder dir;
    if (!dir.Ready()) GTEST_SKIP() << "no shell of the machine";
    GifBuilder g;
    g.Header(kWidth, kHeight, 2, {0x000000, 0xFF0000, 0x00FF00, 0x808080}, 3);
    g.Control(0, true, 3);
    std::vector<uint8_t> indices(10 * 8, 1);
    for (size_t i = 0; i < indices.size(); i += 3) indices[i] = i % 2 ? 2 : 3;
    g.Image(12, 9, 10, 8, indices);
    g.Trailer();
    WriteBytes(dir.Windows("screen.gif"), std::string(g.bytes.begin(), g.bytes.end()));
    ASSERT_EQ(RunUnix("convert " + dir.Unix("screen.gif") + " -coalesce PNG32:" + dir.Unix("coalesced.png")), 0);
    const std::vector<Rgba> before = ReadBackWithImageMagick(dir, "coalesced.png");
    ASSERT_EQ(before.size(), size_t(kWidth * kHeight));
    ASSERT_EQ(before[0].alpha, 0) << "ImageMagick shows the screen transparent";

    OpenFile(dir.Windows("screen.gif"));
    ASSERT_NE(ActiveImage, nullptr);
    ASSERT_TRUE(ActiveImage->keyColour.has_value());
    boxes.clear();
    const Offer offer = SaveAs("x.png", dir.Windows("screen.png"));
    EXPECT_TRUE(offer.transparent);
    EXPECT_TRUE(boxes.empty());
    std::string first;
    EXPECT_EQ(Differences(before, ReadBackWithImageMagick(dir, "screen.png"), true, first), 0) << "first at " << first;
    CloseAllImageWindows();
}

// BMP holds no transparency: its options offer none, and the user is told
// before the file is written; the file has white at the holes, and the
// picture keeps them for a later save that can hold them.
TEST_F(SaveAsTransparency, AFormatWithoutTransparencyIsToldBeforeWriting) {
    UnixFolder dir;
    if (!dir.Ready()) GTEST_SKIP() << "no shell of the machine";
    ASSERT_EQ(RunUnix("convert " + DrawCommand(kWidth, kHeight, kSquares) + " PNG32:" + dir.Unix("rgba.png")), 0);
    const std::vector<Rgba> before = ReadBackWithImageMagick(dir, "rgba.png");
    ASSERT_EQ(before.size(), size_t(kWidth * kHeight));
    OpenFile(dir.Windows("rgba.png"));
    ASSERT_NE(ActiveImage, nullptr);
    ASSERT_TRUE(ActiveImage->keyColour.has_value());

    const std::string bmp = dir.Windows("rgba.bmp");
    Offer offer;
    std::vector<std::string> texts;
    std::vector<bool> fileThen;
    {
        BoxAnswers answers(IDOK, bmp);
        offer = SaveAs("x.bmp", bmp);
        texts = answers.texts;
        fileThen = answers.fileThen;
    }
    EXPECT_FALSE(offer.transparent);
    EXPECT_FALSE(offer.transparentEnabled);
    EXPECT_EQ(texts, std::vector<std::string>{LangText("NoTranspFmt")});
    EXPECT_EQ(fileThen, std::vector<bool>{false}) << "told before the file was written";
    ASSERT_EQ(ActiveImage->fileName, bmp);
    EXPECT_TRUE(ActiveImage->keyColour.has_value());
    std::string first;
    EXPECT_EQ(Differences(before, ReadBackWithImageMagick(dir, "rgba.bmp"), false, first), 0) << "first at " << first;

    // The PNG's choice from the load had transparency, and the holes are
    // still there to keep.
    const Offer png = SaveAs("x.png", "");
    EXPECT_TRUE(png.transparent);
    CloseCancelled = false;
}

// The picture's pixels and key as the program holds them.
std::vector<uint32_t> Held(const UDBuffer& picture) {
    std::vector<uint32_t> pixels;
    for (int y = picture.bounds.top; y <= picture.bounds.bottom; ++y)
        for (int x = picture.bounds.left; x <= picture.bounds.right; ++x) pixels.push_back(*picture.At(x, y));
    pixels.push_back(picture.keyColour.value_or(0xFFFFFFFFu));
    return pixels;
}

// Every way out without transparency: white at every hole, every other pixel
// its colour, and the picture in the program as it was.
TEST_F(SaveAsTransparency, AFileWithoutTransparencyHasWhiteAtTheHolesAndThePictureKeepsThem) {
    UnixFolder dir;
    if (!dir.Ready()) GTEST_SKIP() << "no shell of the machine";
    ASSERT_EQ(RunUnix("convert " + DrawCommand(kWidth, kHeight, kSquares) + " PNG32:" + dir.Unix("rgba.png")), 0);
    const std::vector<Rgba> before = ReadBackWithImageMagick(dir, "rgba.png");
    ASSERT_EQ(before.size(), size_t(kWidth * kHeight));
    struct Case {
        const char* type;
        const char* target;
        bool warned;
        std::function<void(TSavePlus&)> change;
    } cases[] = {
        {"x.bmp", "a.bmp", true, {}},
        {"x.pcx", "a.pcx", true, {}},
        {"x.tga", "a.tga", true, {}},
        {"x.iff", "a.iff", true, {}},
        {"x.png", "a.png", false, [](TSavePlus& f) { f.Transparent->SetChecked(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        OpenFile(dir.Windows("rgba.png"));
        ASSERT_NE(ActiveImage, nullptr);
        ASSERT_TRUE(ActiveImage->keyColour.has_value());
        const std::vector<uint32_t> held = Held(*ActiveImage);
        std::vector<std::string> texts;
        {
            BoxAnswers answers(IDOK, dir.Windows(c.target));
            SaveAs(c.type, dir.Windows(c.target), c.change);
            texts = answers.texts;
        }
        EXPECT_EQ(texts, c.warned ? std::vector<std::string>{LangText("NoTranspFmt")} : std::vector<std::string>{});
        ASSERT_EQ(ActiveImage->fileName, dir.Windows(c.target));
        EXPECT_EQ(Held(*ActiveImage), held);
        std::string first;
        EXPECT_EQ(Differences(before, ReadBackWithImageMagick(dir, c.target), false, first), 0) << "first at " << first;
        CloseAllImageWindows();
    }
}

// Peak signal to noise in decibels over the colour channels.
double Psnr(const std::vector<Rgba>& a, const std::vector<Rgba>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16}) {
            const double d = double((a[i].pixel >> shift) & 0xFF) - double((b[i].pixel >> shift) & 0xFF);
            sum += d * d;
        }
    const double mse = sum / double(a.size() * 3);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A JPEG of a picture with holes is as close to the picture on white as a
// JPEG of the picture on white is: the holes were white before the encoding,
// so no key colour runs into the edges.
TEST_F(SaveAsTransparency, AJpegIsAsGoodAsOfThePictureOnWhite) {
    UnixFolder dir;
    if (!dir.Ready()) GTEST_SKIP() << "no shell of the machine";
    const std::vector<DrawnSquare> squares = {
        {{3, 3, 16, 12}, "rgb(84,84,84)", 0x545454, 255},
        {{22, 4, 36, 20}, "rgb(200,40,40)", 0xC82828, 255},
        {{6, 17, 18, 27}, "black", 0x000000, 255},
    };
    ASSERT_EQ(RunUnix("convert " + DrawCommand(kWidth, kHeight, squares) + " PNG32:" + dir.Unix("rgba.png")), 0);
    ASSERT_EQ(RunUnix("convert " + dir.Unix("rgba.png") + " -background white -flatten PNG24:" + dir.Unix("flat.png")),
              0);
    const std::vector<Rgba> white = ReadBackWithImageMagick(dir, "flat.png");
    ASSERT_EQ(white.size(), size_t(kWidth * kHeight));
    for (const char* source : {"flat.png", "rgba.png"}) {
        OpenFile(dir.Windows(source));
        ASSERT_NE(ActiveImage, nullptr) << source;
        BoxAnswers answers(IDOK, "");
        SaveAs("x.jpg", dir.Windows(std::string(source) + ".jpg"));
        CloseAllImageWindows();
    }
    const double onWhite = Psnr(ReadBackWithImageMagick(dir, "flat.png.jpg"), white);
    const double withHoles = Psnr(ReadBackWithImageMagick(dir, "rgba.png.jpg"), white);
    EXPECT_GT(onWhite, 25) << "the JPEG of the picture on white is a fair one";
    EXPECT_GE(withHoles, onWhite - 0.5) << "on white " << onWhite;
}

// Cancel in the warning goes back to the save dialog; cancelling that
// writes nothing and leaves the picture bound to its file.
TEST_F(SaveAsTransparency, CancelInTheWarningChoosesAgain) {
    UnixFolder dir;
    if (!dir.Ready()) GTEST_SKIP() << "no shell of the machine";
    ASSERT_EQ(RunUnix("convert " + DrawCommand(kWidth, kHeight, kSquares) + " PNG32:" + dir.Unix("rgba.png")), 0);
    OpenFile(dir.Windows("rgba.png"));
    ASSERT_NE(ActiveImage, nullptr);
    const std::string bmp = dir.Windows("rgba.bmp");
    SetFileDialogRunner(&dialogs);
    const size_t before = dialogs.requests.size();
    dialogs.Accept(bmp, SaveIndexOf("x.bmp"));
    dialogs.Cancel();
    {
        BoxAnswers answers(IDCANCEL, bmp);
        Click("Saveas1");
        EXPECT_EQ(answers.texts, std::vector<std::string>{LangText("NoTranspFmt")});
    }
    SetFileDialogRunner(nullptr);
    ASSERT_EQ(dialogs.requests.size(), before + 2) << "the dialog came again";
    EXPECT_EQ(dialogs.requests[before + 1].fileName, bmp) << "with the name chosen before";
    EXPECT_FALSE(FileExists(bmp));
    EXPECT_EQ(ActiveImage->fileName, dir.Windows("rgba.png"));
    EXPECT_EQ(ActiveImage->noFile, 0);
    EXPECT_TRUE(ActiveImage->keyColour.has_value());
    CloseCancelled = false;
}

}  // namespace
