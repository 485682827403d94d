// Commands that make a pixel from several, on a PNG with holes beside dark
// shapes, saved with File > Save and read back by ImageMagick: the holes
// come out where the command's rule puts them and the key colour never
// mixes into an opaque pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/files/imagemagick_pictures.h"
#include "app/files/unix_command.h"
#include "app/tool_support/logging_tool.h"
#include "convolution.h"
#include "custom_filter.h"
#include "custom_filter_form.h"
#include "ff_filter.h"
#include "ff_form.h"
#include "memo.h"
#include "picture_transform.h"
#include "shell/main_form.h"
#include "tool_manager/option_bar.h"
#include "toolbar_button.h"
#include "types.h"
#include "ui/pump.h"

namespace {

constexpr int kWidth = 40, kHeight = 30;

// Dark and grey shapes on a transparent ground, some touching each other,
// some the edge. Every opaque colour is a grey.
const std::vector<DrawnSquare> kShapes = {
    {{4, 4, 35, 6}, "black", 0, 0},          {{18, 2, 21, 27}, "black", 0, 0},
    {{8, 20, 30, 21}, "rgb(90,90,90)", 0, 0}, {{0, 12, 5, 16}, "white", 0, 0},
    {{30, 24, 39, 29}, "rgb(30,30,30)", 0, 0},
};

bool IsGrey(uint32_t p) { return (p >> 16 & 0xFF) == (p & 0xFF) && (p >> 8 & 0xFF) == (p & 0xFF); }

void PressOptionButton(int option) {
    auto* button = dynamic_cast<TToolbarButton97*>(OptionControls[option]);
    ASSERT_NE(button, nullptr) << "option " << option << " is no button";
    ASSERT_TRUE(button->OnClick);
    button->OnClick(button);
}

class HoleMixing : public FileCommandTest {
protected:
    void SetUp() override {
        FileCommandTest::SetUp();
        clipping_ = Clipping;
        antiAlias_ = AntiAlias;
        kernel_ = KernelMemory;
        Clipping = false;
        AntiAlias = true;  // smoothing on
        // The dialog tools hand back to the tool before them.
        SelectTool(&plain_, true, -1);
    }
    void TearDown() override {
        SelectTool(&plain_, true, -1);
        Application->FreeReleasedForms();
        Clipping = clipping_;
        AntiAlias = antiAlias_;
        KernelMemory = kernel_;
        RotatePictureTool.angleOption = rotateAngle_;
        FileCommandTest::TearDown();
    }

    // Writes the picture, opens it and returns the file as it was.
    std::vector<Rgba> OpenPicture(const UnixFolder& dir, const std::string& name) {
        EXPECT_EQ(RunUnix("convert " + DrawCommand(kWidth, kHeight, kShapes) + " PNG32:" + dir.Unix(name)), 0);
        std::vector<Rgba> file = ReadBackWithImageMagick(dir, name);
        EXPECT_EQ(file.size(), size_t(kWidth * kHeight));
        dialogs.Accept(dir.Windows(name));
        Click("OpenImage");
        EXPECT_NE(ActiveImage, nullptr);
        EXPECT_TRUE(ActiveImage && ActiveImage->keyColour.has_value()) << "the picture has holes";
        return file;
    }
    // Ctrl+S and the file as ImageMagick reads it.
    std::vector<Rgba> SaveAndReadBack(const UnixFolder& dir, const std::string& name) {
        boxes.clear();
        Click("Save1");
        EXPECT_TRUE(boxes.empty());
        return ReadBackWithImageMagick(dir, name);
    }
private:
    ToolLog log_;
    LoggingTool plain_{"plainTool", log_};
    bool clipping_ = false, antiAlias_ = false;
    KernelValues kernel_{};
    double rotateAngle_ = RotatePictureTool.angleOption;
};

// The first pixel whose hole-ness differs, or success.
::testing::AssertionResult SameHoles(const std::vector<Rgba>& file, const std::vector<bool>& holes, int width) {
    if (file.size() != holes.size())
        return ::testing::AssertionFailure() << file.size() << " pixels, expected " << holes.size();
    for (size_t i = 0; i < file.size(); ++i)
        if ((file[i].alpha == 0) != holes[i] || (file[i].alpha != 0 && file[i].alpha != 255))
            return ::testing::AssertionFailure() << "pixel " << i % size_t(width) << "," << i / size_t(width)
                                                 << " has alpha " << file[i].alpha << ", expected "
                                                 << (holes[i] ? "a hole" : "opaque");
    return ::testing::AssertionSuccess();
}

std::vector<bool> HolesOf(const std::vector<Rgba>& file) {
    std::vector<bool> holes;
    for (const Rgba& p : file) holes.push_back(p.alpha == 0);
    return holes;
}

TEST_F(HoleMixing, BoxBlurKeepsEveryHoleAndMakesEachOpaquePixelFromItsOpaqueNeighbours) {
    UnixFolder dir;
    if (!dir.Ready()) GTEST_SKIP() << "no shell of the machine";
    const std::vector<Rgba> before = OpenPicture(dir, "blur.png");
    ASSERT_FALSE(HasFatalFailure());

    Click("CustomFilter1");
    ASSERT_NE(CFilterForm, nullptr);
    for (int i = 0; i < kKernelCells; ++i) {
        const int r = i / 5, c = i % 5;
        CFilterForm->ShowCell(i, r >= 1 && r <= 3 && c >= 1 && c <= 3 ? 1 : 0);
    }
    CFilterForm->DivFactor->SetValue(9);
    CFilterForm->Bias->SetValue(0);
    CFilterForm->OkBtnClick(CFilterForm->OkBtn);
    Application->FreeReleasedForms();
    PumpUntil([] { return CFilterForm == nullptr; }, 2000);
    EXPECT_EQ(CFilterForm, nullptr);
    EXPECT_GT(ActiveImage->changes, 0) << "the result is kept";

    const std::vector<Rgba> after = SaveAndReadBack(dir, "blur.png");
    EXPECT_TRUE(SameHoles(after, HolesOf(before), kWidth));
    ASSERT_EQ(after.size(), before.size());
    // Beside holes a pixel is made from its opaque neighbours; away from
    // them the blur is what it always was (its border rounding included).
    KernelValues cells{};
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) cells[size_t(r * 5 + c)] = 1;
    const Convolution plain(cells, 9, 0);
    std::vector<uint32_t> colours;
    for (const Rgba& p : before) colours.push_back(p.pixel);
    const ConvolutionSource source{colours.data(), kWidth, kWidth, kHeight};
    int outside = 0, besideHoles = 0, changed = 0;
    std::string first;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgba now = after[size_t(y * kWidth + x)];
            if (now.alpha != 255) continue;
            changed += now.pixel != before[size_t(y * kWidth + x)].pixel;
            std::string wrong;
            bool holes = false;
            for (int shift : {0, 8, 16}) {
                int lo = 255, hi = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int sx = std::clamp(x + dx, 0, kWidth - 1), sy = std::clamp(y + dy, 0, kHeight - 1);
                        const Rgba n = before[size_t(sy * kWidth + sx)];
                        holes |= n.alpha == 0;
                        if (n.alpha == 0) continue;
                        lo = std::min(lo, int(n.pixel >> shift & 0xFF));
                        hi = std::max(hi, int(n.pixel >> shift & 0xFF));
                    }
                const int v = int(now.pixel >> shift & 0xFF);
                if (v < lo || v > hi)
                    wrong = "channel " + std::to_string(shift) + " is " + std::to_string(v) + ", neighbours " +
                            std::to_string(lo) + ".." + std::to_string(hi);
            }
            besideHoles += holes;
            if (!holes) wrong = now.pixel != plain.FilterPixel(source, x, y) ? "not the plain blur" : "";
            if (!wrong.empty() && outside++ == 0) first = std::to_string(x) + "," + std::to_string(y) + " " + wrong;
        }
    EXPECT_EQ(outside, 0) << "first at " << first;
    EXPECT_GT(besideHoles, 100) << "the shapes border on holes";
    EXPECT_GT(changed, 20) << "the blur ran";
}

// The hole map of the picture turned or stretched with smoothing, as the
// rule makes it: a pixel is a hole where at least three of its four samples
// are. Reckoned by the same transform on a map without a key, holes white
// and everything else black: the four samples average to 191 or more there.
// The turn fills its corners with the background colour, which is the key
// after a load: holes too.
using MapTransform = void (*)(Buffer& map, Buffer& out);

struct SmoothedCase {
    const char* name;
    void (*command)();
    MapTransform map;
    Pair<int64_t> size;
};

constexpr double kTurn = 10 * 0.017453292519943295;

const SmoothedCase kSmoothed[] = {
    {"rotate 10 degrees",
     [] {
         MainForm->Rotate1Click(nullptr);
         ASSERT_EQ(CurrentTool, &RotatePictureTool);
         SetOptionValue(0, 0);  // the turned box, not the old size
         SetOptionValue(1, 10);
         PressOptionButton(3);
     },
     [](Buffer& map, Buffer& out) {
         const bool keyed = (BackgroundColourPixel() & PixelTag::ColorMask) == *ActiveImage->keyColour;
         TurnPicture(map, kTurn, keyed ? 0xFFFFFF : 0x000000, 1, out);
     }, RotatedSize(kWidth, kHeight, kTurn)},
    {"stretch to 27 x 21",
     [] {
         MainForm->StretchMirror1Click(nullptr);
         ASSERT_EQ(CurrentTool, &StretchPictureTool);
         SetOptionValue(4, 0);  // the sides free
         SetOptionValue(0, 27);
         SetOptionValue(1, 21);
         PressOptionButton(6);
     },
     [](Buffer& map, Buffer& out) { StretchPicture(map, 27, 21, 1, out); }, {27, 21}},
    {"stretch to 61 x 44",
     [] {
         MainForm->StretchMirror1Click(nullptr);
         ASSERT_EQ(CurrentTool, &StretchPictureTool);
         SetOptionValue(4, 0);
         SetOptionValue(0, 61);
         SetOptionValue(1, 44);
         PressOptionButton(6);
     },
     [](Buffer& map, Buffer& out) { StretchPicture(map, 61, 44, 1, out); }, {61, 44}},
};

TEST_F(HoleMixing, SmoothedTurnsAndStretchesMakeHolesWhereMostIsHolesAndMixNoKey) {
    UnixFolder dir;
    if (!dir.Ready()) GTEST_SKIP() << "no shell of the machine";
    for (const SmoothedCase& c : kSmoothed) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("smooth") + std::to_string(&c - kSmoothed) + ".png";
        const std::vector<Rgba> before = OpenPicture(dir, name);
        ASSERT_FALSE(HasFatalFailure());

        Buffer map, mapped;
        ASSERT_TRUE(map.Alloc({kWidth, kHeight}));
        for (int i = 0; i < kWidth * kHeight; ++i) *map.At(i % kWidth, i / kWidth) = before[size_t(i)].alpha ? 0 : 0xFFFFFF;
        ASSERT_TRUE(AllocPicture(mapped, c.size));
        c.map(map, mapped);
        std::vector<bool> holes;
        for (int y = 0; y < mapped.Height(); ++y)
            for (int x = 0; x < mapped.Width(); ++x) holes.push_back((*mapped.At(x, y) & 0xFF) >= 191);

        c.command();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(ActiveImage->Width(), mapped.Width());
        ASSERT_EQ(ActiveImage->Height(), mapped.Height());
        const std::vector<Rgba> after = SaveAndReadBack(dir, name);
        EXPECT_TRUE(SameHoles(after, holes, mapped.Width()));
        int keyed = 0, opaque = 0;
        for (const Rgba& p : after)
            if (p.alpha == 255) {
                ++opaque;
                keyed += !IsGrey(p.pixel);
            }
        EXPECT_EQ(keyed, 0) << "opaque pixels of a colour no shape has";
        EXPECT_GT(opaque, 100);
        CloseAllImageWindows();
    }
}

TEST_F(HoleMixing, AFormulaThatPaintsEverythingRedLeavesTheHolesHoles) {
    UnixFolder dir;
    if (!dir.Ready()) GTEST_SKIP() << "no shell of the machine";
    const std::vector<Rgba> before = OpenPicture(dir, "formula.png");
    ASSERT_FALSE(HasFatalFailure());

    Click("FilterFactory1");
    ASSERT_NE(FFactForm, nullptr);
    FFactForm->RedCh->SetText("255");
    FFactForm->GreenCh->SetText("0");
    FFactForm->BlueCh->SetText("0");
    FFactForm->OkBtn->Click();
    Application->FreeReleasedForms();

    const std::vector<Rgba> after = SaveAndReadBack(dir, "formula.png");
    EXPECT_TRUE(SameHoles(after, HolesOf(before), kWidth));
    int red = 0;
    for (const Rgba& p : after) red += p.alpha == 255 && p.pixel == 0xFF0000;
    int opaque = 0;
    for (const Rgba& p : before) opaque += p.alpha != 0;
    EXPECT_EQ(red, opaque) << "every opaque pixel is red";
}

}  // namespace
