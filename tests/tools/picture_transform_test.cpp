// The picture rotate and stretch tools on a real image window with the
// program's undo history: the transformed pixels, Preview and OK, leaving
// the tool, and the failures that must leave the picture as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "app/main_form_fixture.h"
#include "app/tool_support/logging_tool.h"
#include "brush_deform.h"
#include "document/udbuffer.h"
#include "document/undo.h"
#include "history_tool_host.h"
#include "lang/lang.h"
#include "language_scope.h"
#include "picture_transform.h"
#include "settings/settings.h"
#include "shell/stretch_options.h"
#include "tool_manager/option_bar.h"
#include "toolbar_button.h"
#include "types.h"

namespace {

constexpr uint32_t kBack = 0x00ABCDEF;  // no pixel of the pattern has this value
// Unequal sides, so a quarter turn shows as 100 x 200 and a mix-up of width and height cannot
// pass.
constexpr int W = 200, H = 100;

// Every pixel tells where it came from.
uint32_t Src(int x, int y) { return uint32_t(x & 0xFFF) | (uint32_t(y & 0xFFF) << 12); }

// A copy that later changes to the image do not touch. Rows lie one after the other, so At(3, 2)
// in a picture 200 wide is pixels[403]; there is no range check. The defaulted == compares both
// sides and the pixels, so pictures of different shape do not match.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
    bool operator==(const Picture&) const = default;
};

// Reads from bounds.left and bounds.top, so the copy starts at 0,0 whatever origin the buffer's
// coordinates have, and two pictures compare by content.
Picture Take(const Buffer& b) {
    Picture p{b.Width(), b.Height(), {}};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) p.pixels.push_back(*b.At(b.bounds.left + x, b.bounds.top + y));
    return p;
}

// The first pixel that differs from what `expected` says, or success.
template <class Expected>
::testing::AssertionResult PixelsAre(const Picture& p, Expected expected) {
    // Walks the picture's own size, so callers check width and height first; a picture that is too
    // small could otherwise pass.
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.At(x, y) != expected(x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex << p.At(x, y)
                                                     << ", expected " << expected(x, y);
    return ::testing::AssertionSuccess();
}

// A pixel heap that refuses blocks from a size up, for the memory failures.
PixelHeap gHeap;
size_t gRefuseFrom = SIZE_MAX;
void* RefusingGet(size_t bytes) { return bytes >= gRefuseFrom ? nullptr : gHeap.get(bytes); }
// Blocks come from and go back to the heap in gHeap, so one taken before the swap may be freed
// during it and the other way round.
void PassRelease(void* block) { gHeap.release(block); }

// Swaps the pixel heap for one that gives null from a chosen size up, and puts the old heap back
// at the end of the scope. Two of them must not live at once: the second would store RefusingGet
// in gHeap, and RefusingGet would then call itself without end.
class RefusedBlocks {
public:
    explicit RefusedBlocks(size_t from) {
        gRefuseFrom = from;
        gHeap = Buffer::SetPixelHeap(PixelHeap{&RefusingGet, &PassRelease});
    }
    ~RefusedBlocks() {
        Buffer::SetPixelHeap(gHeap);
        gRefuseFrom = SIZE_MAX;
    }
    RefusedBlocks(const RefusedBlocks&) = delete;
    RefusedBlocks& operator=(const RefusedBlocks&) = delete;
};

// Opens a 200 x 100 image filled with Src and chooses a plain logging tool, so that a transform
// tool has a tool to hand back to. The undo environment, the message box function and the tools'
// options are globals: their old values are kept here and restored in TearDown.
class PictureTransform : public MainFormTest {
protected:
    void SetUp() override {
        environment_ = SetUndoEnvironment({[] { return int64_t(1) << 30; }, {}});
        // Answers each message box at once and keeps its text and caption, so a failure can be
        // checked and no dialog holds up the run.
        previousBox_ = SetLangMessageBoxFunc([this](const std::string& text, const std::string& caption, UINT) {
            messages.push_back(text + "/" + caption);
            return IDOK;
        });
        // Off, so that each result pixel is a copy of one source pixel or the background and can
        // be compared exactly.
        AntiAlias = false;
        form->BackCol->SetColor(ColorOfPixel(kBack));
        NewImageWindow(W, H, "");
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) *ActiveImage->At(x, y) = Src(x, y);
        original = Take(*ActiveImage);
        SelectTool(&plain, true, -1);
    }
    void TearDown() override {
        // Leaving the tool comes first, so a preview still showing is taken back while its image
        // is open.
        SelectTool(&plain, true, -1);
        CloseAllImageWindows();
        RotatePictureTool.angleOption = rotate_.angleOption;
        RotatePictureTool.keepSizeOption = rotate_.keepSizeOption;
        StretchPictureTool.percentX = stretch_.percentX;
        StretchPictureTool.percentY = stretch_.percentY;
        StretchPictureTool.keepProportions = stretch_.keepProportions;
        SetUndoEnvironment(environment_);
        SetLangMessageBoxFunc(previousBox_);
        MainFormTest::TearDown();
    }

    // Clicks a button of the current bar by its index: for the rotate tool 2 is Preview and 3 is
    // OK, for the stretch tool 5 and 6. A wrong index fails here with a message, as dynamic_cast
    // gives null for a control of another type.
    static void PressButton(int option) {
        auto* button = dynamic_cast<TToolbarButton97*>(OptionControls[option]);
        ASSERT_NE(button, nullptr) << "option " << option << " is no button";
        ASSERT_TRUE(button->OnClick) << "option " << option << " has no handler";
        button->OnClick(button);
    }
    static int States() {
        int n = 0;
        for (UndoEntry* e = ActiveImage->undoList; e; e = e->older) ++n;
        return n;
    }
    // One entry, so comparing messages with it also fails when the box came up twice.
    static std::vector<std::string> NoMemory() { return {LangText("NoMem") + "/" + LangText("Err")}; }
    static std::string NewestKey() { return ActiveImage->undoList ? ActiveImage->undoList->key : "(none)"; }

    // Chooses the rotate tool and sets its options.
    void Rotate(double degrees, bool keepSize) {
        form->Rotate1Click(nullptr);
        // If the tool did not come up, the options below would go to another tool's bar, so the
        // helper stops here.
        ASSERT_EQ(CurrentTool, &RotatePictureTool);
        SetOptionValue(0, keepSize ? 1 : 0);
        SetOptionValue(1, degrees);
    }
    // Chooses the stretch tool and types a size in pixels.
    void Stretch(int width, int height) {
        form->StretchMirror1Click(nullptr);
        ASSERT_EQ(CurrentTool, &StretchPictureTool);
        SetOptionValue(4, 0);  // keep proportions off, so the sides are free
        SetOptionValue(0, width);
        SetOptionValue(1, height);
    }

public:
    // The choices a table of cases points at.
    void RotateBy90() { Rotate(90, false); }
    // Public because a test takes &PictureTransform::MirrorLeftToRight: the test class derives
    // from the fixture, and C++ does not let it form such a pointer to a protected member through
    // the base class's name.
    void MirrorLeftToRight() { Stretch(-W, H); }

protected:
    // Must stay above plain, whose constructor takes it: members are built in the order they are
    // declared.
    ToolLog log;
    LoggingTool plain{"plainTool", log};
    Picture original;
    std::vector<std::string> messages;

private:
    MessageTableScope bars_{EnglishEntries({"ROTATEBAR", "STRETCHBAR", "NoMem", "Err"})};
    UndoHistoryScope undoHistory_;
    UndoEnvironment environment_;
    LangMessageBoxFunc previousBox_;
    // Filled when the fixture is built, before a test has touched the options; TearDown writes
    // these values back.
    struct {
        double angleOption;
        bool keepSizeOption;
    } rotate_{RotatePictureTool.angleOption, RotatePictureTool.keepSizeOption};
    struct {
        float percentX, percentY;
        bool keepProportions;
    } stretch_{StretchPictureTool.percentX, StretchPictureTool.percentY, StretchPictureTool.keepProportions};
};

using Expect = uint32_t (*)(int x, int y);

struct RotateCase {
    const char* name;
    double degrees;
    bool keepSize;
    int width, height;
    Expect pixel;
};

// For 90 degrees the target corner 0,0 shows Src(199, 0), the top right, and 0,199 shows Src(0,
// 0). With the size kept, target columns 50 to 149 show the source rows 0 to 99, and target row 0
// shows source column 149, so source columns 50 to 149 remain. The order matters: another test
// picks the 90 degree entry by its index.
const RotateCase kRotations[] = {
    {"0 degrees", 0, false, W, H, [](int x, int y) { return Src(x, y); }},
    // Counter-clockwise on screen: the left column becomes the bottom row.
    {"90 degrees", 90, false, H, W, [](int x, int y) { return Src(W - 1 - y, x); }},
    {"-90 degrees", -90, false, H, W, [](int x, int y) { return Src(y, H - 1 - x); }},
    {"180 degrees", 180, false, W, H, [](int x, int y) { return Src(W - 1 - x, H - 1 - y); }},
    {"270 degrees", 270, false, H, W, [](int x, int y) { return Src(y, H - 1 - x); }},
    // The turned picture is 100 wide in the middle; the sides are uncovered.
    {"90 degrees keeping the size", 90, true, W, H,
     [](int x, int y) { return x < 50 || x >= 150 ? kBack : Src(W - 51 - y, x - 50); }},
};

TEST_F(PictureTransform, RotatePreviewTurnsTheWholePictureAroundItsMiddle) {
    for (const RotateCase& c : kRotations) {
        SCOPED_TRACE(c.name);
        Rotate(c.degrees, c.keepSize);
        PressButton(2);
        const Picture p = Take(*ActiveImage);
        ASSERT_EQ(p.width, c.width);
        ASSERT_EQ(p.height, c.height);
        EXPECT_TRUE(PixelsAre(p, c.pixel));
        EXPECT_EQ(States(), 0) << "a preview keeps no state";
        SelectTool(&plain, true, -1);
        EXPECT_EQ(Take(*ActiveImage), original);
    }
}

TEST_F(PictureTransform, RotateByAnOddAngleGrowsToTheTurnedBoxAndFillsItsCorners) {
    struct Case {
        const char* name;
        double degrees;
        bool keepSize;
        int width, height;
        int middleX;  // the source column that lands on the middle pixel
    };
    // The turned box is 200 * cos 30 + 100 * sin 30 = 223.2 wide and 200 * sin 30 + 100 * cos 30 =
    // 186.6 high, cut to whole pixels; 60 degrees swaps the two. Keeping the size holds it at 200
    // x 100.
    const Case cases[] = {{"30 degrees", 30, false, 223, 186, W >> 1},
                          {"-30 degrees", -30, false, 223, 186, W >> 1},
                          {"30 degrees keeping the size", 30, true, W, H, W >> 1},
                          {"60 degrees", 60, false, 186, 223, (W >> 1) - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rotate(c.degrees, c.keepSize);
        PressButton(2);
        const Picture p = Take(*ActiveImage);
        ASSERT_EQ(p.width, c.width);
        ASSERT_EQ(p.height, c.height);
        // With the size kept the corners are uncovered too: a corner lies about 100 and 50 pixels
        // from the middle, and turned back by 30 degrees it falls about 93 pixels above or below
        // the middle or 112 beside it, outside the source.
        for (auto [x, y] : {std::pair{0, 0}, {c.width - 1, 0}, {0, c.height - 1}, {c.width - 1, c.height - 1}})
            EXPECT_EQ(p.At(x, y), kBack) << "corner " << x << "," << y;
        EXPECT_EQ(p.At(c.width >> 1, c.height >> 1), Src(c.middleX, H >> 1)) << "the middle stays in the middle";
        SelectTool(&plain, true, -1);
    }
}

TEST_F(PictureTransform, OkAfterAPreviewKeepsOneStateAndDoesNotTurnAgain) {
    struct Case {
        const char* name;
        void (PictureTransform::*choose)();
        const char* key;
    };
    const Case cases[] = {{"rotate", &PictureTransform::RotateBy90, "Rotate"},
                          {"stretch", &PictureTransform::MirrorLeftToRight, "Stretch"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one picture, so counts are compared with their values at the start of
        // the case.
        const int changes = ActiveImage->changes;
        const int states = States();
        (this->*c.choose)();
        PressButton(c.name == std::string("rotate") ? 2 : 5);
        const Picture previewed = Take(*ActiveImage);
        ASSERT_NE(previewed, original);
        // A mark only a second transform would wipe out.
        *ActiveImage->At(0, 0) = kBack;
        PressButton(c.name == std::string("rotate") ? 3 : 6);
        EXPECT_EQ(*ActiveImage->At(0, 0), kBack) << "the transform ran again";
        EXPECT_EQ(States(), states + 1);
        EXPECT_EQ(NewestKey(), c.key);
        EXPECT_EQ(ActiveImage->changes, changes + 1);
        EXPECT_EQ(CurrentTool, &plain) << "OK hands back to the tool before";
        EXPECT_TRUE(RotatePictureTool.backup.Empty() && StretchPictureTool.backup.Empty()) << "backup released";
        EXPECT_TRUE(messages.empty());

        ASSERT_TRUE(UndoStep(*ActiveImage, true));
        EXPECT_EQ(Take(*ActiveImage), original) << "undo brings the picture back at its own size";
        ASSERT_TRUE(RedoStep(*ActiveImage));
        // Just the width is compared, because the mark at 0,0 was set after the preview was copied
        // and the pixels need not equal that copy.
        Picture redone = Take(*ActiveImage);
        EXPECT_EQ(redone.width, previewed.width);
        ASSERT_TRUE(UndoStep(*ActiveImage, true));
    }
}

TEST_F(PictureTransform, OkWithoutAPreviewTransformsOnce) {
    Rotate(90, false);
    PressButton(3);
    EXPECT_EQ(States(), 1);
    EXPECT_EQ(NewestKey(), "Rotate");
    const Picture p = Take(*ActiveImage);
    ASSERT_EQ(p.width, H);
    // kRotations[1] is the 90 degree case; turning a second time would give a picture 200 wide
    // again.
    EXPECT_TRUE(PixelsAre(p, kRotations[1].pixel));
}

TEST_F(PictureTransform, LeavingTheToolAnyOtherWayPutsThePictureBack) {
    struct Case {
        const char* name;
        bool rotate;
        bool suspend;  // a command that works outside the tool, instead of another tool
    };
    const Case cases[] = {{"rotate, another tool", true, false},
                          {"stretch, another tool", false, false},
                          {"rotate, suspended", true, true},
                          {"stretch, suspended", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rotate)
            Rotate(30, false);
        else
            Stretch(-2 * W, H / 3);
        PressButton(c.rotate ? 2 : 5);
        ASSERT_NE(Take(*ActiveImage), original);
        if (c.suspend) {
            // The picture must be the original both while the tool is suspended and after it
            // resumes, so a command run in between works on the real pixels and not on a preview.
            SuspendTool();
            EXPECT_EQ(Take(*ActiveImage), original);
            ResumeTool();
            EXPECT_EQ(CurrentTool, c.rotate ? static_cast<P_icon*>(&RotatePictureTool) : &StretchPictureTool);
            EXPECT_EQ(Take(*ActiveImage), original) << "back in the tool, nothing is shown yet";
        }
        SelectTool(&plain, true, -1);
        EXPECT_EQ(Take(*ActiveImage), original);
        EXPECT_EQ(States(), 0);
        EXPECT_EQ(ActiveImage->changes, 0);
    }
}

// width and height are what is typed, with a minus sign for a mirrored side; the expected sides
// are their absolute values.
struct StretchCase {
    const char* name;
    int width, height;
    int expectWidth, expectHeight;
    Expect pixel;
};

// Doubling repeats each column: target 0 and 1 show source 0, 2 and 3 show 1. Half the height
// mirrored takes every second row from the bottom: target row 0 shows 99, row 1 shows 97, and row
// 49 shows 1.
const StretchCase kStretches[] = {
    {"negative width mirrors", -W, H, W, H, [](int x, int y) { return Src(W - 1 - x, y); }},
    {"negative height mirrors", W, -H, W, H, [](int x, int y) { return Src(x, H - 1 - y); }},
    {"both negative", -W, -H, W, H, [](int x, int y) { return Src(W - 1 - x, H - 1 - y); }},
    {"double width", 2 * W, H, 2 * W, H, [](int x, int y) { return Src(x / 2, y); }},
    {"half height, mirrored", W, -H / 2, W, H / 2, [](int x, int y) { return Src(x, H - 1 - 2 * y); }},
    {"one pixel: the middle", 1, 1, 1, 1, [](int, int) { return Src(W / 2, H / 2); }},
};

TEST_F(PictureTransform, StretchPreviewResizesAndMirrorsByTheSignOfEachSide) {
    for (const StretchCase& c : kStretches) {
        SCOPED_TRACE(c.name);
        Stretch(c.width, c.height);
        PressButton(5);
        const Picture p = Take(*ActiveImage);
        ASSERT_EQ(p.width, c.expectWidth);
        ASSERT_EQ(p.height, c.expectHeight);
        EXPECT_TRUE(PixelsAre(p, c.pixel));
        SelectTool(&plain, true, -1);
    }
}

TEST_F(PictureTransform, ASizeThatCannotBeHadRestoresThePictureAndSaysNoMemory) {
    struct Case {
        const char* name;
        int width, height;
        size_t refuseFrom;  // blocks refused from this many bytes up
    };
    // In the last case the refusal starts at 200 * 100 * 4 * 2 = 160000 bytes. The 600 x 200
    // result needs 480000 and is refused, while a block of the original's 80000 still passes, so
    // the picture can be put back. The other cases refuse no block and fail on their size alone.
    const Case cases[] = {
        {"zero width", 0, H, SIZE_MAX},
        {"zero height", W, 0, SIZE_MAX},
        {"past the largest picture", 16384, 16384, SIZE_MAX},
        {"no memory", 3 * W, 2 * H, size_t(W) * H * 4 * 2},
    };
    for (bool ok : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (ok ? ", OK" : ", Preview"));
            messages.clear();
            // An earlier preview shows when the failing one comes.
            Stretch(W / 2, H / 2);
            PressButton(5);
            ASSERT_EQ(ActiveImage->Width(), W / 2);
            SetOptionValue(0, c.width);
            SetOptionValue(1, c.height);
            {
                // In a block of its own, so the normal heap is back when the later preview asks
                // for memory.
                RefusedBlocks refused(c.refuseFrom);
                PressButton(ok ? 6 : 5);
            }
            EXPECT_EQ(messages, NoMemory());
            EXPECT_EQ(Take(*ActiveImage), original);
            EXPECT_EQ(States(), 0) << "nothing to undo";
            EXPECT_EQ(ActiveImage->changes, 0);
            EXPECT_EQ(CurrentTool, &StretchPictureTool) << "the tool stays for another try";
            // The earlier size again is computed afresh, not taken as shown.
            SetOptionValue(0, W / 2);
            SetOptionValue(1, H / 2);
            PressButton(5);
            EXPECT_EQ(ActiveImage->Width(), W / 2);
            SelectTool(&plain, true, -1);
            EXPECT_EQ(Take(*ActiveImage), original);
        }
    }
}

TEST_F(PictureTransform, NoMemoryForTheBackupOrTheTurnedPictureLeavesThePictureAlone) {
    struct Case {
        const char* name;
        bool rotate;
        bool refuseOnActivation;
    };
    const Case cases[] = {{"rotate, backup", true, true},
                          {"stretch, backup", false, true},
                          {"rotate, turned picture", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        if (c.refuseOnActivation) {
            // Refuses from exactly the original's 80000 bytes, the size of the backup made on
            // activation, so the tool does not even start.
            RefusedBlocks refused(size_t(W) * H * 4);
            if (c.rotate)
                form->Rotate1Click(nullptr);
            else
                form->StretchMirror1Click(nullptr);
        } else {
            Rotate(45, false);
            // One byte more lets blocks of the original's size through, and the backup was made
            // when Rotate chose the tool. Turned by 45 degrees the picture is 212 x 212, about
            // 180000 bytes, and that block is refused.
            RefusedBlocks refused(size_t(W) * H * 4 + 1);
            PressButton(3);
        }
        EXPECT_EQ(messages, NoMemory());
        // Unlike a stretch to a size that cannot be had, these failures give up the tool.
        EXPECT_EQ(CurrentTool, &plain);
        EXPECT_EQ(Take(*ActiveImage), original);
        EXPECT_EQ(States(), 0);
        EXPECT_EQ(ActiveImage->changes, 0);
    }
}

TEST_F(PictureTransform, OnlyTheStretchRecomputesWhenTheAntiAliasSettingAloneChanged) {
    struct Case {
        const char* name;
        bool rotate;
        bool recomputes;
    };
    const Case cases[] = {{"rotate", true, false}, {"stretch", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntiAlias = false;
        if (c.rotate)
            Rotate(180, false);
        else
            Stretch(-W, H);
        PressButton(c.rotate ? 2 : 5);
        *ActiveImage->At(0, 0) = kBack;
        // The setting changes between Preview and OK while the options stay as they are. The
        // rotate tool then keeps the shown picture, so the mark survives; the stretch tool
        // computes it again and wipes the mark out.
        AntiAlias = true;
        PressButton(c.rotate ? 3 : 6);
        EXPECT_EQ(*ActiveImage->At(0, 0) != kBack, c.recomputes);
        EXPECT_EQ(NewestKey(), c.rotate ? "Rotate" : "Stretch");
        // The kept state holds the picture from before the preview, so the mark does not come back
        // with the undo.
        ASSERT_TRUE(UndoStep(*ActiveImage, true));
        EXPECT_EQ(Take(*ActiveImage), original);
    }
}

TEST_F(PictureTransform, TheOptionsComeBackAtTheNextActivation) {
    form->StretchMirror1Click(nullptr);
    SetOptionValue(4, 0);
    SetOptionValue(2, 50);
    SetOptionValue(3, 25);
    // Options 0 and 1 are the sides in pixels, 2 and 3 the percentages: 50 percent of 200 is 100
    // and 25 percent of 100 is 25.
    EXPECT_EQ(GetOptionValue(0), W / 2);
    EXPECT_EQ(GetOptionValue(1), H / 4);
    SelectTool(&plain, true, -1);
    form->Rotate1Click(nullptr);
    SetOptionValue(0, 1);
    SetOptionValue(1, 12.5);
    SelectTool(&plain, true, -1);

    form->StretchMirror1Click(nullptr);
    EXPECT_EQ(GetOptionValue(2), 50);
    EXPECT_EQ(GetOptionValue(3), 25);
    EXPECT_EQ(GetOptionValue(4), 0);
    EXPECT_EQ(GetOptionValue(0), W / 2) << "pixels follow the percentages of the picture";
    EXPECT_EQ(GetOptionValue(1), H / 4);
    SelectTool(&plain, true, -1);
    form->Rotate1Click(nullptr);
    EXPECT_EQ(GetOptionValue(0), 1);
    EXPECT_EQ(GetOptionValue(1), 12.5);
}

TEST_F(PictureTransform, TheStretchBarReckonsPercentagesOnThePictureAsItWas) {
    form->StretchMirror1Click(nullptr);
    SetOptionValue(4, 0);
    SetOptionValue(0, 2 * W);
    PressButton(5);
    ASSERT_EQ(ActiveImage->Width(), 2 * W);
    EXPECT_EQ(StretchPictureSize().cx, W) << "the backup's size, not the preview's";
    // 50 percent of the original's 200 is 100. Reckoned on the preview's 400 it would be 200.
    SetOptionValue(2, 50);
    EXPECT_EQ(GetOptionValue(0), W / 2);
}

TEST(PictureTransformArithmetic, RotatedSizeAndStretchSidesStayInRange) {
    constexpr double kDeg = 0.017453292519943295;
    EXPECT_EQ(RotatedSize(200, 100, 90 * kDeg), (Pair<int64_t>{100, 200}));
    EXPECT_EQ(RotatedSize(200, 100, 180 * kDeg), (Pair<int64_t>{200, 100}));
    EXPECT_EQ(RotatedSize(200, 100, 30 * kDeg), (Pair<int64_t>{223, 186}));
    EXPECT_EQ(RotatedSize(1, 1, 0), (Pair<int64_t>{1, 1}));
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // An angle that is no finite number gives 0 x 0, and AllocPicture refuses sides of 0.
    EXPECT_EQ(RotatedSize(200, 100, nan), (Pair<int64_t>{0, 0}));
    EXPECT_EQ(RotatedSize(200, 100, inf), (Pair<int64_t>{0, 0}));

    struct Case {
        double option;
        int32_t side;
    };
    // The fraction is cut toward zero, so 0.5 becomes 0 and -416.9 becomes -416. Values past the
    // range stop at the largest side with their sign kept; converting 1e300 straight to int32_t
    // would be undefined.
    const Case sides[] = {{416.9, 416}, {-416.9, -416}, {0.5, 0}, {nan, 0}, {inf, kMaxPictureSide},
                          {-inf, -kMaxPictureSide}, {1e300, kMaxPictureSide}};
    for (const Case& c : sides) EXPECT_EQ(StretchSide(c.option), c.side) << c.option;
}

// The transforms keep the transparency mark and drop the selection mark
// (the tools drop the selection); the stretch's key colour stays itself.
TEST(PictureTransformWork, TagsComeAlongButTheSelectionMark) {
    constexpr uint32_t T = PixelTag::Transparent, S = PixelTag::Selected;
    // Row by row. The tags sit in bits beside the colour, so one cell can carry both, as the last
    // one does.
    const uint32_t cells[4] = {0x112233 | S, 0x445566 | T, T, 0x778899 | S | T};  // 2 x 2
    Buffer source;
    ASSERT_TRUE(source.Alloc({2, 2}));
    for (int i = 0; i < 4; ++i) *source.At(i % 2, i / 2) = cells[i];
    struct Case {
        const char* name;
        bool turn;
        std::vector<uint32_t> expected;  // row by row
    };
    // A width of -2 swaps the two cells of each row. The selection tag goes in both transforms,
    // while the transparency tag moves with its cell.
    const Case cases[] = {
        {"turned by 0", true, {0x112233, 0x445566 | T, T, 0x778899 | T}},
        {"stretched to -2 x 2", false, {0x445566 | T, 0x112233, 0x778899 | T, T}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer target;
        ASSERT_TRUE(AllocPicture(target, {2, 2}));
        if (c.turn)
            TurnPicture(source, 0, kBack, 0, target);
        else
            StretchPicture(source, -2, 2, 0, target);
        EXPECT_EQ(Take(target).pixels, c.expected);
        EXPECT_EQ(source.bounds.left, 0) << "the source's coordinates come back";
        EXPECT_EQ(Take(source).pixels, std::vector<uint32_t>(cells, cells + 4)) << "the source is left alone";
    }
}

TEST(PictureTransformWork, AllocPictureRefusesSizesOutsideTheLimits) {
    struct Case {
        int64_t w, h;
        bool ok;
    };
    // The last case is 2^14 * (2^13 + 1) = 134234112 pixels, one row of 16384 more than 2^27, and
    // is refused.
    const Case cases[] = {{1, 1, true},  {0, 5, false},  {5, 0, false}, {-3, 4, false},
                          {kMaxPictureSide + 1, 1, false}, {kMaxPictureSide, 1, true},
                          {int64_t(1) << 14, (int64_t(1) << 13) + 1, false}};
    for (const Case& c : cases) {
        Buffer b;
        EXPECT_EQ(AllocPicture(b, {c.w, c.h}), c.ok) << c.w << " x " << c.h;
        // A refused size must leave the buffer empty, not half set up.
        EXPECT_EQ(b.Empty(), !c.ok);
        if (c.ok) {
            EXPECT_EQ(b.Width(), c.w);
        }
    }
}

}  // namespace

// Every undo caption comes from the language file: each turning and
// stretching tool's key, which names the state it pushes, has its English text.
TEST(TransformUndoTexts, EachTransformToolsUndoKeyHasAnEnglishText) {
    const std::vector<TextEntry> english = EnglishFileEntries();
    const P_icon* tools[] = {&RotatePictureTool, &StretchPictureTool, &RotateBrushTool, &StretchBrushTool,
                             &StretchBrushXTool, &StretchBrushYTool, &BendBrushUnDTool, &BendBrushLnRTool,
                             &ShearBrushUnDTool, &ShearBrushLnRTool};
    for (const P_icon* tool : tools) {
        SCOPED_TRACE(tool->key);
        ASSERT_FALSE(tool->key.empty());
        auto it = english.begin();
        while (it != english.end() && it->first != tool->key) ++it;
        // Must stop the test here, because the next line reads through the iterator.
        ASSERT_NE(it, english.end()) << "no text for the undo state";
        EXPECT_FALSE(it->second.empty());
    }
}
