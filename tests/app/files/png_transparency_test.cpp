// PNG files with transparency, made and read back by ImageMagick: opened,
// painted on and saved again with File > Save. A picture keeps one key
// colour; the pixels that were fully transparent in the file come back
// transparent, and no other pixel does, whatever colours were painted.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/files/imagemagick_pictures.h"
#include "app/files/unix_command.h"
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

}  // namespace
