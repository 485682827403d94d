// PNG files with transparency, made and read back by ImageMagick: opened,
// painted on and saved again with File > Save. A picture keeps one key
// colour; the pixels that were fully transparent in the file come back
// transparent, and no other pixel does, whatever colours were painted.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/files/imagemagick_pictures.h"
#include "app/files/unix_command.h"
#include "convolution.h"
#include "dialogs/limit_colors_form.h"
#include "gfxfile.h"
#include "holes.h"
#include "picture_transform.h"
#include "shell/main_form.h"
#include "types.h"

namespace {

constexpr int kWidth = 40, kHeight = 30;

using Area = PixelArea;
using Square = DrawnSquare;

std::string DrawCommand(const std::vector<Square>& squares) { return ::DrawCommand(kWidth, kHeight, squares); }

// The colour type byte of the file's header.
int ColourTypeOf(const std::string& file) {
    const std::string bytes = ReadBytes(file);
    return bytes.size() > 25 ? uint8_t(bytes[25]) : -1;
}

using PngTransparency = FileCommandTest;

TEST_F(PngTransparency, FullyTransparentPixelsComeBackWhereTheyWereAndNowhereElse) {
    UnixFolder dir;
    if (!dir.Ready()) GTEST_SKIP() << "no shell of the machine";
    // Black is both the transparent ground's colour and an opaque square's,
    // except in the keyed RGB file, which cannot tell the two apart.
    const Square black{{5, 5, 14, 14}, "black", 0x000000, 255};
    const Square white{{20, 5, 29, 14}, "white", 0xFFFFFF, 255};
    const Square red{{5, 5, 14, 14}, "red", 0xFF0000, 255};
    struct Case {
        const char* what;
        const char* options;
        int colourType;
        std::vector<Square> squares;
    } cases[] = {
        {"RGBA", "PNG32:", 6, {black, white}},
        {"grey with alpha", "-colorspace gray -define png:color-type=4 -define png:bit-depth=8 PNG:", 4,
         {black, white}},
        {"palette with tRNS", "PNG8:", 3, {black, white}},
        {"RGB with a tRNS key", "-define png:color-type=2 -define png:bit-depth=8 PNG:", 2, {red, white}},
    };
    // What the user paints: the colour the transparent ground had in the
    // file, white, and, once black is picked as background colour, black.
    const std::vector<Square> strokes = {
        {{1, 18, 3, 27}, "", 0x000000, 255},
        {{32, 18, 35, 27}, "", 0xFFFFFF, 255},
        {{6, 20, 12, 22}, "", 0x000000, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = std::string("pic") + std::to_string(c.colourType) + ".png";
        ASSERT_EQ(RunUnix("convert " + DrawCommand(c.squares) + " " + c.options + dir.Unix(file)), 0);
        ASSERT_EQ(ColourTypeOf(dir.Windows(file)), c.colourType) << "the fixture is of the kind it should be";
        const std::vector<Rgba> before = ReadBackWithImageMagick(dir, file);
        ASSERT_EQ(before.size(), size_t(kWidth * kHeight));

        const int windows = ImageFormCount;
        boxes.clear();
        dialogs.Accept(dir.Windows(file));
        Click("OpenImage");
        ASSERT_EQ(ImageFormCount, windows + 1);
        EXPECT_TRUE(boxes.empty()) << "nothing is partly transparent";
        UDBuffer& doc = *ActiveImage;
        for (size_t i = 0; i < strokes.size(); ++i) {
            const Area& a = strokes[i].area;
            if (i == 2) form->BackCol->SetColor(ColorOfPixel(0x000000));
            doc.Buffer::Box(Rect{a.left, a.top, a.right, a.bottom}, strokes[i].pixel);
        }
        doc.changes = 1;
        Click("Save1");
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(doc.changes, 0);

        const std::vector<Rgba> after = ReadBackWithImageMagick(dir, file);
        ASSERT_EQ(after.size(), before.size());
        int wrong = 0;
        std::string first;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const Rgba was = before[size_t(y) * kWidth + x], now = after[size_t(y) * kWidth + x];
                const Square* painted = nullptr;
                for (const Square& s : strokes)
                    if (s.area.Holds(x, y)) painted = &s;
                const bool right = painted       ? now.alpha == 255 && now.pixel == painted->pixel
                                   : was.alpha == 0 ? now.alpha == 0
                                                    : now.alpha == 255 && now.pixel == was.pixel;
                if (!right && wrong++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y) + " alpha " + std::to_string(now.alpha);
            }
        EXPECT_EQ(wrong, 0) << "first at " << first;
        CloseAllImageWindows();
    }
}

TEST_F(PngTransparency, PartlyTransparentFileIsToldOnOpeningAndSavedOpaque) {
    UnixFolder dir;
    if (!dir.Ready()) GTEST_SKIP() << "no shell of the machine";
    const Area half{5, 5, 14, 14}, solid{20, 5, 29, 14};
    const std::string draw = DrawCommand({{half, "rgba(255,0,0,0.5)", 0xFF0000, 128}, {solid, "blue", 0x0000FF, 255}});
    ASSERT_EQ(RunUnix("convert " + draw + " PNG32:" + dir.Unix("half.png")), 0);
    const std::vector<Rgba> before = ReadBackWithImageMagick(dir, "half.png");
    ASSERT_EQ(before.size(), size_t(kWidth * kHeight));
    ASSERT_GT(before[5 * kWidth + 5].alpha, 0);
    ASSERT_LT(before[5 * kWidth + 5].alpha, 255);

    boxes.clear();
    dialogs.Accept(dir.Windows("half.png"));
    Click("OpenImage");
    ASSERT_NE(ActiveImage, nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{LangText("PartAlpha")});
    boxes.clear();
    ActiveImage->changes = 1;
    Click("Save1");
    EXPECT_TRUE(boxes.empty());

    const std::vector<Rgba> after = ReadBackWithImageMagick(dir, "half.png");
    ASSERT_EQ(after.size(), before.size());
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgba was = before[size_t(y) * kWidth + x], now = after[size_t(y) * kWidth + x];
            // Partly transparent pixels are opaque now, with their colour.
            wrong += was.alpha == 0 ? now.alpha != 0 : now.alpha != 255 || now.pixel != was.pixel;
        }
    EXPECT_EQ(wrong, 0);
}

// Opened through the open dialog's preview, the file is read once, by the
// preview: what it learnt about transparency comes along.
TEST_F(PngTransparency, PreviewTakenOverKeepsTheKeyAndTheWarning) {
    UnixFolder dir;
    if (!dir.Ready()) GTEST_SKIP() << "no shell of the machine";
    const std::string draw =
        DrawCommand({{{5, 5, 14, 14}, "rgba(255,0,0,0.5)", 0, 0}, {{20, 5, 29, 14}, "black", 0, 0}});
    ASSERT_EQ(RunUnix("convert " + draw + " PNG32:" + dir.Unix("p.png")), 0);
    const std::string name = dir.Windows("p.png");
    CloseAllImageWindows();
    ASSERT_EQ(LoadImageFile(&PreviewImage, name, 0, true), kLoaded);
    ASSERT_TRUE(PreviewImage.keyColour.has_value());
    const uint32_t key = *PreviewImage.keyColour;
    EXPECT_NE(key, 0x000000u) << "black is an opaque square's colour";
    PreviewExtra = GFXtra32{0, 0, 0, key};
    PreviewResult = 0;
    PreviewReady = 1;
    PreviewFileName = name;
    OpenImageIndex = 0;
    boxes.clear();
    ASSERT_EQ(LoadImageFile(nullptr, name, 0, false), kLoaded);
    EXPECT_EQ(PreviewReady, 0);
    EXPECT_EQ(boxes, std::vector<std::string>{LangText("PartAlpha")});
    ASSERT_NE(ActiveImage, nullptr);
    EXPECT_EQ(ActiveImage->keyColour, std::optional<uint32_t>(key));
    EXPECT_EQ(*ActiveImage->At(0, 0) & PixelTag::ColorMask, key);
    EXPECT_EQ(*ActiveImage->At(25, 10) & PixelTag::ColorMask, 0x000000u);
}

// The pixels that are to be holes carry the transparent tag through the
// commands (filters and turns keep tags), so that a hole the key colour made
// by chance can be told from one the picture really has.
constexpr uint32_t kHoleTag = PixelTag::Transparent;

void TagHoles(Buffer& image, uint32_t key) {
    for (int y = 0; y <= image.bounds.bottom; ++y)
        for (int x = 0; x <= image.bounds.right; ++x)
            if ((*image.At(x, y) & PixelTag::ColorMask) == key) *image.At(x, y) |= kHoleTag;
}

// A 3 x 3 box blur of the custom filter's kind over the whole picture, with
// the picture's holes counted as absent as the filter counts them.
void Blur(Buffer& image, uint32_t key) {
    KernelValues cells{};
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) cells[size_t(r * 5 + c)] = 1;
    const Convolution blur(cells, 9, 0, holes::Key(key));
    std::vector<uint32_t> copy;
    for (int y = 0; y <= image.bounds.bottom; ++y) copy.insert(copy.end(), image.At(0, y), image.At(0, y) + image.Width());
    const ConvolutionSource source{copy.data(), image.Width(), image.Width(), image.Height()};
    for (int y = 0; y <= image.bounds.bottom; ++y) blur.FilterRow(source, image.At(0, y), y, 0, image.bounds.right, false);
}

// The picture turned with smoothing onto the key colour, as the rotate tool
// turns it onto the background colour (the key, after a load). A smoothed
// pixel is a hole where three or four of its four samples are: the same
// turn of a map without a key, tagged pixels white and the rest black,
// averages to 191 or more there. That map gives the tags of the turn.
void Turn(UDBuffer& doc, double degrees, uint32_t key) {
    Buffer source, map, mapped;
    ASSERT_TRUE(source.Alloc({doc.Width(), doc.Height()}));
    ASSERT_TRUE(map.Alloc({doc.Width(), doc.Height()}));
    source.Copy(doc, {0, 0}, 0xFFFFFFFF);
    for (int y = 0; y <= doc.bounds.bottom; ++y)
        for (int x = 0; x <= doc.bounds.right; ++x) *map.At(x, y) = (*doc.At(x, y) & kHoleTag) ? 0xFFFFFF : 0;
    const double radians = degrees * 3.14159265358979 / 180;
    const Pair<int64_t> size = RotatedSize(source.Width(), source.Height(), radians);
    ASSERT_TRUE(AllocPicture(doc, size));
    ASSERT_TRUE(AllocPicture(mapped, size));
    TurnPicture(source, radians, key, 1, doc, holes::Key(key));
    TurnPicture(map, radians, 0xFFFFFF, 1, mapped);
    for (int y = 0; y <= doc.bounds.bottom; ++y)
        for (int x = 0; x <= doc.bounds.right; ++x)
            *doc.At(x, y) = (*doc.At(x, y) & ~kHoleTag) | ((*mapped.At(x, y) & 0xFF) >= 191 ? kHoleTag : 0);
}

// Whether the pixels of the key colour are exactly the tagged ones.
::testing::AssertionResult HolesAreTheTaggedPixels(const Buffer& image, uint32_t key) {
    for (int y = 0; y <= image.bounds.bottom; ++y)
        for (int x = 0; x <= image.bounds.right; ++x) {
            const uint32_t p = *image.At(x, y);
            if (((p & kHoleTag) != 0) != ((p & PixelTag::ColorMask) == key))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex << p;
        }
    return ::testing::AssertionSuccess();
}

// A brightness change of everything but the ground, as a filter over a
// selection of the strokes makes it.
void Darken(Buffer& image, uint32_t key, int by) {
    for (int y = 0; y <= image.bounds.bottom; ++y)
        for (int x = 0; x <= image.bounds.right; ++x) {
            uint32_t& p = *image.At(x, y);
            if ((p & PixelTag::ColorMask) == key) continue;
            uint32_t out = p & 0xFF000000u;
            for (int shift : {0, 8, 16}) out |= uint32_t(std::max(0, int(p >> shift & 0xFF) - by)) << shift;
            p = out;
        }
}

// Black strokes on a transparent ground, blurred, turned by 10 degrees with
// smoothing, darkened, reduced to 16 colours with dithering and saved: the
// file has holes where the picture has its holes and nowhere else, whatever
// colours the commands made.
TEST_F(PngTransparency, CommandsThatMakeNewColoursNeverMakeHoles) {
    UnixFolder dir;
    if (!dir.Ready()) GTEST_SKIP() << "no shell of the machine";
    const std::string draw = DrawCommand({{{4, 4, 35, 6}, "black", 0, 0}, {{18, 2, 21, 27}, "black", 0, 0},
                                          {{8, 20, 30, 21}, "rgb(3,3,3)", 0, 0}});
    ASSERT_EQ(RunUnix("convert " + draw + " PNG32:" + dir.Unix("strokes.png")), 0);
    dialogs.Accept(dir.Windows("strokes.png"));
    Click("OpenImage");
    ASSERT_NE(ActiveImage, nullptr);
    UDBuffer& doc = *ActiveImage;
    ASSERT_TRUE(doc.keyColour.has_value());
    const uint32_t key = *doc.keyColour;
    TagHoles(doc, key);

    Blur(doc, key);
    EXPECT_TRUE(HolesAreTheTaggedPixels(doc, key)) << "after the blur";
    Turn(doc, 10, key);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(HolesAreTheTaggedPixels(doc, key)) << "after the turn";
    Darken(doc, key, 3);
    auto limit = std::make_unique<TLimitColorsForm>(Application);
    limit->DoCreate();
    limit->ColorLimit->SetValue(16);
    limit->Operation->SetItemIndex(TLimitColorsForm::PutToBar);
    limit->SaveBgndCB->SetChecked(false);
    limit->DitherCB->SetChecked(true);
    limit->OkBtnClick(limit->OkBtn);
    limit.reset();

    // What must come out: the tagged pixels are holes, exactly where the
    // picture had its holes (moved by the turn), every other pixel opaque in
    // its colour.
    EXPECT_TRUE(HolesAreTheTaggedPixels(doc, key)) << "after the reduction";
    const int w = doc.Width(), h = doc.Height();
    std::vector<uint32_t> expected;
    int holes = 0, dark = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = *doc.At(x, y);
            const bool hole = (p & kHoleTag) != 0;
            expected.push_back(hole ? 0xFFFFFFFFu : p & PixelTag::ColorMask);
            holes += hole;
            dark += !hole && (p & 0xFFFFFF) < 0x202020 && (p >> 8 & 0xFF) < 0x20 && (p >> 16 & 0xFF) < 0x20;
        }
    ASSERT_GT(holes, w * h / 2) << "the ground is still there";
    ASSERT_GT(dark, 50) << "the strokes are still there";
    Click("Save1");
    EXPECT_TRUE(boxes.empty());

    const std::vector<Rgba> file = ReadBackWithImageMagick(dir, "strokes.png");
    ASSERT_EQ(file.size(), expected.size());
    int wrong = 0;
    std::string first;
    for (size_t i = 0; i < file.size(); ++i) {
        const bool right = expected[i] == 0xFFFFFFFFu ? file[i].alpha == 0
                                                      : file[i].alpha == 255 && file[i].pixel == expected[i];
        if (!right && wrong++ == 0)
            first = std::to_string(i % size_t(w)) + "," + std::to_string(i / size_t(w)) + " alpha " +
                    std::to_string(file[i].alpha);
    }
    EXPECT_EQ(wrong, 0) << "first at " << first;
}

// A GIF whose transparent entry is black: black strokes painted on it and
// saved stay opaque, the ground stays transparent.
TEST_F(PngTransparency, GifWithABlackTransparentEntryKeepsBlackStrokesOpaque) {
    UnixFolder dir;
    if (!dir.Ready()) GTEST_SKIP() << "no shell of the machine";
    Buffer picture;
    ASSERT_TRUE(picture.Alloc({kWidth, kHeight}));
    picture.Box(Rect{0, 0, kWidth - 1, kHeight - 1}, 0x000000);
    picture.Box(Rect{20, 5, 29, 14}, 0xFF0000);
    uint8_t table[768] = {0, 0, 0, 255, 0, 0};
    GFXSaveParams params;
    params.bpp = 8;
    params.palette = table;
    params.colours = -2;
    params.transparent = true;
    GFXtra32 extra{0, 0, 0xFF0000, 0x000000};
    ASSERT_TRUE(GFXFile::Save(picture, dir.Windows("black.gif"), &extra, &params));
    const std::vector<Rgba> before = ReadBackWithImageMagick(dir, "black.gif");
    ASSERT_EQ(before.size(), size_t(kWidth * kHeight));
    ASSERT_EQ(before[0].alpha, 0) << "the fixture's black entry is transparent";

    dialogs.Accept(dir.Windows("black.gif"));
    Click("OpenImage");
    ASSERT_NE(ActiveImage, nullptr);
    UDBuffer& doc = *ActiveImage;
    ASSERT_TRUE(doc.keyColour.has_value());
    EXPECT_NE(*doc.keyColour, 0x000000u);
    const Area stroke{3, 18, 12, 22};
    doc.Buffer::Box(Rect{stroke.left, stroke.top, stroke.right, stroke.bottom}, 0x000000);
    doc.changes = 1;
    Click("Save1");
    EXPECT_TRUE(boxes.empty());

    const std::vector<Rgba> after = ReadBackWithImageMagick(dir, "black.gif");
    ASSERT_EQ(after.size(), before.size());
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgba was = before[size_t(y) * kWidth + x], now = after[size_t(y) * kWidth + x];
            wrong += stroke.Holds(x, y) ? now.alpha != 255 || now.pixel != 0x000000
                     : was.alpha == 0   ? now.alpha != 0
                                        : now.alpha != 255 || now.pixel != was.pixel;
        }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
