/*
 * Checks the drop shadow of a brush at two levels: CastDropShadow called directly on small
 * buffers, and the dialog that runs it on the global BrushImage. The direct tests compare whole
 * pictures, then progress steps, stops and refused memory. The dialog tests put a brush in place,
 * open the form, press OK or Cancel, and look at the pixels, the undo list and the recorded
 * messages. They work on shared globals such as BrushImage, BrushState and BrushMenuUndo, so the
 * fixture saves these before each test and puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "app/dialogs/dialog_test_support.h"
#include "brush_engine.h"
#include "brush_menu.h"
#include "brush_state.h"
#include "document/udbuffer.h"
#include "document/undo.h"
#include "drop_shadow.h"
#include "history_tool_host.h"
#include "lang/lang.h"
#include "menu.h"
#include "settings/settings.h"
#include "shell/long_operation.h"
#include "shell/progress.h"
#include "stream.h"
#include "test_brushes.h"
#include "language_scope.h"
#include "text_fit.h"
#include "types.h"

namespace {

// In an input brush T casts nothing; in a result it stands where neither the brush nor its shadow
// falls.
constexpr uint32_t T = PixelTag::Transparent;
constexpr uint32_t A = 0x00AA0000, B = 0x0000BB00;
constexpr uint32_t Ink = 0x00102030;  // the drawing swatch
constexpr uint32_t S = Ink;           // a shadow pixel
constexpr uint32_t Tagged = T | 0x05; // transparent bit, but not exactly transparent
constexpr uint32_t H = 0x000404FC;    // the picture's key: a hole

// A value copy of a buffer. The defaulted comparison takes in w and h as well as the pixels, so a
// 1 x 4 and a 2 x 2 picture with the same four values differ.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> px;  // row by row
    bool operator==(const Picture&) const = default;
};
// GoogleTest finds this by name and argument type and uses it to print both pictures when a
// comparison fails. The stream is set back to decimal so that later numbers in the same message
// are not shown in hex.
void PrintTo(const Picture& p, std::ostream* os) {
    *os << p.w << "x" << p.h << std::hex;
    for (uint32_t v : p.px) *os << " " << v;
    *os << std::dec;
}
// An empty buffer becomes the 0 x 0 picture, so a cast that gave no result can still be compared
// and printed.
Picture PictureOf(const Buffer& b) { return b.Empty() ? Picture{} : Picture{b.Width(), b.Height(), PixelsOf(b)}; }
// Index i runs row by row: with w = 3, i = 4 is column 1 of row 1. The ASSERT leaves this helper
// alone; the calling test goes on after a failed allocation.
void Fill(Buffer& b, const Picture& p) {
    ASSERT_TRUE(b.Alloc({p.w, p.h}));
    for (int i = 0; i < p.w * p.h; ++i) *b.At(i % p.w, i / p.w) = p.px[size_t(i)];
}

struct ShadowCase {
    const char* name;
    ShadowDirection direction;
    int depth;
    Picture brush;
    Picture result;
    bool holes = false;  // H is the key
};
// The shadow is the brush moved by the depth, and the brush is drawn over it. For the 2 x 2 brush
// cast south-east by 1, the shadow covers columns and rows 1 to 2 of a 3 x 3 result, but (1,1)
// stays A because the brush lies there. South-west has no room on the left, so the brush itself
// moves: {A, B} goes to columns 1 and 2 of row 0 and its shadow to columns 0 and 1 of row 1.
const ShadowCase kShadows[] = {
    {"south-east grows both sides", ShadowDirection::SouthEast, 1, {2, 2, {A, A, A, A}},
     {3, 3, {A, A, T,  A, A, S,  T, S, S}}},
    {"east keeps the height", ShadowDirection::East, 2, {1, 1, {A}}, {3, 1, {A, T, S}}},
    {"south keeps the width", ShadowDirection::South, 1, {1, 2, {A, B}}, {1, 3, {A, B, S}}},
    {"south-west moves the brush right", ShadowDirection::SouthWest, 1, {2, 1, {A, B}},
     {3, 2, {T, A, B,  S, S, T}}},
    {"a hole shows the shadow it reaches", ShadowDirection::East, 1, {3, 1, {A, T, B}}, {4, 1, {A, S, B, S}}},
    {"a tagged pixel that is not exactly transparent casts a shadow", ShadowDirection::East, 1, {1, 1, {Tagged}},
     {2, 1, {Tagged, S}}},
    {"a transparent brush casts none", ShadowDirection::South, 2, {1, 1, {T}}, {1, 3, {T, T, T}}},
    {"a deep shadow leaves a gap", ShadowDirection::East, 3, {2, 1, {A, B}}, {5, 1, {A, B, T, S, S}}},
    {"holes cast none, show the shadow they reach and stay holes elsewhere", ShadowDirection::East, 1,
     {3, 1, {A, H, H}}, {4, 1, {A, S, H, T}}, true},
    {"south-west past holes", ShadowDirection::SouthWest, 1, {2, 2, {H, A, A, H}}, {3, 3, {T, H, A,  T, A, H,  S, T, T}},
     true},
    {"without a key the key's colour is a colour", ShadowDirection::East, 1, {3, 1, {A, H, H}}, {4, 1, {A, H, H, S}}},
};

TEST(DropShadowCast, DirectionDepthAndBrushGiveThePixels) {
    for (const ShadowCase& c : kShadows) {
        SCOPED_TRACE(c.name);
        Buffer brush;
        Fill(brush, c.brush);
        const Picture before = PictureOf(brush);
        // A default Key means there are no holes. The same brush {A, H, H} therefore ends in T
        // with the key, as the last hole casts nothing, and in S without it.
        const holes::Key key = c.holes ? holes::Key(H) : holes::Key();
        EXPECT_EQ(PictureOf(CastDropShadow(brush, c.direction, c.depth, Ink, {}, key)), c.result);
        EXPECT_EQ(PictureOf(brush), before) << "the brush itself is read only";
    }
}

// The callback gets a percentage and answers whether to go on. A false answer must end the cast at
// once and give back an empty buffer, not a half-drawn one.
TEST(DropShadowCast, StepsRiseToTheEndAndAStopLeavesNoResult) {
    Buffer brush;
    // 40 rows plus a depth of 10 to the south make a result of 50 rows, which is where the lower
    // bound of 50 steps below comes from.
    Fill(brush, {3, 40, std::vector<uint32_t>(120, A)});
    struct Case {
        const char* name;
        int stopAt;  // the call that answers false; 0 never
        bool result;
    } cases[] = {{"to the end", 0, true}, {"stopped at once", 1, false}, {"stopped half way", 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> seen;
        const Buffer out = CastDropShadow(brush, ShadowDirection::South, 10, Ink, [&](int percent) {
            seen.push_back(percent);
            // The call is recorded before the comparison, so calls count from 1 and a stopAt of 0
            // can never match.
            return int(seen.size()) != c.stopAt;
        });
        EXPECT_EQ(!out.Empty(), c.result);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), 0);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        if (c.result) {
            EXPECT_EQ(seen.back(), 100);
            EXPECT_GE(seen.size(), 50u) << "one step a row";
        } else {
            EXPECT_EQ(int(seen.size()), c.stopAt) << "no step after the stop";
        }
    }
}

// With PassRelease this makes a pixel heap that has nothing to give: a request for any size gets a
// null block, which the cast has to turn into an exception.
void* RefusingGet(size_t) { return nullptr; }
void PassRelease(void* block) { std::free(block); }

TEST(DropShadowCast, TooLargeOrNoMemoryThrows) {
    Buffer wide;
    // The brush already has the greatest width allowed. East by 1 would need one column more and
    // must throw, while south by 1 adds a row and leaves the width at the limit.
    ASSERT_TRUE(wide.Alloc({int(kBrushSideLimit), 1}));
    EXPECT_THROW(CastDropShadow(wide, ShadowDirection::East, 1, Ink), EOutOfMemory) << "past the side limit";
    EXPECT_NO_THROW(CastDropShadow(wide, ShadowDirection::South, 1, Ink)) << "south keeps the width";

    Buffer small;
    // The brush is filled before the heap is exchanged, since its own allocation would be refused
    // too.
    Fill(small, {1, 1, {A}});
    const PixelHeap previous = Buffer::SetPixelHeap(PixelHeap{&RefusingGet, &PassRelease});
    // The outcome is kept in a flag so that the previous heap is back in place before the result
    // is checked and reported.
    bool threw = false;
    try {
        CastDropShadow(small, ShadowDirection::East, 1, Ink);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    Buffer::SetPixelHeap(previous);
    EXPECT_TRUE(threw) << "a refused block is out of memory";
}

// Takes the place of BrushMenuUndo.push and reports that no state was stored, without touching the
// buffer.
bool RefusingPush(UDBuffer&, const std::string&, UDBuffer*, int, int, int, int) { return false; }

// The dialog over the brush: the brush, its attributes and history put back
// afterwards. No language is loaded here: the other tools tests read keys.
class DropShadowDialog : public MainFormTest {
protected:
    void SetUp() override {
        // The casts pick Buffer's own move assignment, so the pixels change hands while whatever
        // UDBuffer adds to a Buffer is left where it is. TearDown moves them back the same way.
        static_cast<Buffer&>(savedImage_) = std::move(static_cast<Buffer&>(BrushImage));
        static_cast<Buffer&>(savedColored_) = std::move(static_cast<Buffer&>(ColoredBrush));
        savedState_ = BrushState;
        history_ = BrushMenuUndo;
        // The first callback gives a fixed number, so the undo code gets the same answer on each
        // run. The environment that was set before is returned and kept for TearDown.
        environment_ = SetUndoEnvironment({[] { return int64_t(1) << 30; }, {}});
        // Off by default, because trimming the empty border would change the sizes the tests
        // expect; the one test about trimming turns it on itself.
        optim_ = std::exchange(OptimBrush, false);
        // Message boxes are recorded and answered with IDOK, so a report from the command neither
        // waits for a user nor goes unnoticed.
        previousBox_ = SetLangMessageBoxFunc([this](const std::string& text, const std::string&, UINT) {
            messages.push_back(text);
            return IDOK;
        });
        // The dialog takes the shadow's colour from this swatch, which is why the expected
        // pictures hold Ink or S.
        form->DrawCol->SetColor(ColorOfPixel(Ink));
        BrushState = BrushStateRec{};
        DropShFormLeft = -1;
    }
    void TearDown() override {
        static_cast<Buffer&>(ColoredBrush) = std::move(static_cast<Buffer&>(savedColored_));
        BrushState = savedState_;
        BrushMenuUndo = history_;
        OptimBrush = optim_;
        SetUndoEnvironment(environment_);
        // The recorder captures this fixture, so it has to be taken out before the fixture is
        // destroyed.
        SetLangMessageBoxFunc(previousBox_);
        DropShFormLeft = left_, DropShFormTop = top_;
        static_cast<Buffer&>(BrushImage) = std::move(static_cast<Buffer&>(savedImage_));
        MainFormTest::TearDown();
    }
    // Walks from the newest state to the oldest; a brush without history counts 0. Redo states are
    // not counted.
    int BrushStates() const {
        int n = 0;
        for (UndoEntry* e = BrushImage.undoList; e; e = e->older) ++n;
        return n;
    }
    // The dialog made and filled in, as the user leaves it before OK.
    std::unique_ptr<TDropShForm> Open(ShadowDirection direction, int depth) {
        auto dialog = std::make_unique<TDropShForm>(Application);
        dialog->DoCreate();
        // The enum value doubles as the row in the list, so both orders must stay the same.
        // EnterCastsFromTheMenu picks row 2 by number and expects a shadow to the south.
        dialog->ShDir->SetItemIndex(int(direction));
        dialog->ShDepth->SetValue(depth);
        return dialog;
    }

    std::vector<std::string> messages;

private:
    UndoHistoryScope undoHistory_;
    UDBuffer savedImage_, savedColored_;
    BrushStateRec savedState_;
    BrushMenuHistory history_;
    UndoEnvironment environment_;
    LangMessageBoxFunc previousBox_;
    bool optim_ = false;
    // These initialisers run when the fixture is constructed, before SetUp sets DropShFormLeft to
    // -1, so TearDown gets the values from before the test.
    int left_ = DropShFormLeft, top_ = DropShFormTop;
};

TEST_F(DropShadowDialog, OpensAtEastAndOneEveryTime) {
    // The first dialog is given other values and destroyed, to show that the second one does not
    // take over the last choice.
    auto dialog = Open(ShadowDirection::South, 7);
    dialog.reset();
    dialog = std::make_unique<TDropShForm>(Application);
    dialog->DoCreate();
    EXPECT_EQ(dialog->ShDir->ItemIndex(), 0);
    EXPECT_EQ(dialog->ShDepth->Value(), 1);
    EXPECT_EQ(dialog->ShDepth->MinValue(), 1);
    EXPECT_EQ(dialog->ShDepth->MaxValue(), 999);
    EXPECT_EQ(dialog->ShDir->Items().size(), 4u);
    EXPECT_EQ(dialog->HelpContext, 1210);
    EXPECT_GE(dialog->ClientWidth(), 151) << "wider only where a text needs it";
    EXPECT_EQ(dialog->ClientHeight(), 82);
}

// Under the English texts and the font in use, every label and box shows its
// text whole, and the boxes stay right of the labels and inside the dialog.
TEST_F(DropShadowDialog, EveryTextShowsWhole) {
    // The language has to be in place before the dialog is made, as the captions and the layout
    // measured below come from it.
    EnglishLanguageScope english;
    auto dialog = std::make_unique<TDropShForm>(Application);
    dialog->DoCreate();
    ASSERT_EQ(dialog->ShDepthLab->Caption(), "Depth in &pixels") << "the English file's text";
    for (TLabel* label : {dialog->ShDirLab, dialog->ShDepthLab}) {
        SCOPED_TRACE(label->Caption());
        EXPECT_GE(label->Width(), LabelWidthFor(label->Caption()));
        EXPECT_LE(label->Left() + label->Width(), dialog->ShDir->Left());
    }
    EXPECT_GE(dialog->ShDir->Width(), ComboWidthFor(dialog->ShDir->Items()));
    // 999 is the box's MaxValue, so its three digits are the longest number it has to show.
    EXPECT_GE(dialog->ShDepth->Width(), SpinEditWidthFor("999"));
    for (TControl* c : {static_cast<TControl*>(dialog->ShDir), static_cast<TControl*>(dialog->ShDepth),
                        static_cast<TControl*>(dialog->HelpBtn)})
        EXPECT_LE(c->Left() + c->Width(), dialog->ClientWidth()) << c->Name;
}

TEST_F(DropShadowDialog, OkCastsTheShadowAsOneBrushUndoStep) {
    SetCustomBrush(10, 10, std::vector<uint32_t>(100, A));
    const Picture before = PictureOf(BrushImage);
    auto dialog = Open(ShadowDirection::SouthEast, 3);
    dialog->OkBtnClick(dialog->OkBtn);
    EXPECT_EQ(dialog->ModalResult, mrOk);

    ASSERT_EQ(BrushImage.Width(), 13);
    ASSERT_EQ(BrushImage.Height(), 13);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 13; ++x) {
            // The brush wins where both overlap: (5,5) is A, (12,12) is Ink, and (12,0) is reached
            // by neither and is T.
            const bool brush = x < 10 && y < 10, shadow = x >= 3 && y >= 3;
            const uint32_t want = brush ? A : shadow ? Ink : T;
            ASSERT_EQ(*BrushImage.At(x, y), want) << x << "," << y;
        }
    EXPECT_EQ(ColoredBrush.Width(), 13) << "the working brush is rebuilt";
    ASSERT_NE(BrushImage.undoList, nullptr);
    EXPECT_EQ(BrushImage.undoList->key, "ShadBr");
    EXPECT_TRUE(messages.empty());

    ASSERT_TRUE(UndoStep(BrushImage, true));
    EXPECT_EQ(PictureOf(BrushImage), before);
}

// The brush paints into the active picture: that picture's holes cast no shadow.
TEST_F(DropShadowDialog, HolesOfTheActivePictureCastNoShadow) {
    NewImageWindow(4, 4, "");
    ASSERT_NE(ActiveImage, nullptr);
    // The key belongs to the picture, not to the brush. With it, A alone casts: its shadow lands
    // on the hole at (1,1) and shows there, while the other two holes keep H and the third row
    // stays transparent.
    ActiveImage->keyColour = H;
    SetCustomBrush(2, 2, {A, H, H, H});
    auto dialog = Open(ShadowDirection::SouthEast, 1);
    dialog->OkBtnClick(dialog->OkBtn);
    EXPECT_EQ(PictureOf(BrushImage), (Picture{3, 3, {A, H, T, H, S, T, T, T, T}}));
    CloseAllImageWindows();
}

// The cast shows its progress while it runs, and a stop (Esc or Cancel on
// the image window) leaves the brush and its history as they were.
TEST_F(DropShadowDialog, TheCastShowsProgressAndAStopLeavesTheBrush) {
    struct Case {
        const char* name;
        int stopAtRead;  // the clock read that stops the run; 0 never
    } cases[] = {{"run to the end", 0}, {"stopped at the first step", 2}, {"stopped among the rows", 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, because the run that finishes leaves a brush 5 rows higher.
        SetCustomBrush(4, 30, std::vector<uint32_t>(120, A));
        const Picture before = PictureOf(BrushImage);
        // States are compared with this count and not with a fixed number, since the history can
        // still hold the state from an earlier case.
        const int statesBefore = BrushStates();
        int reads = 0;
        bool runningAtRead = false;
        // The clock serves as a hook into the running cast. Each read moves time on by 1000, notes
        // whether a long operation is under way, and asks for the stop at the chosen read.
        SetProgressSources({[&]() -> uint32_t {
                                ++reads;
                                runningAtRead = runningAtRead || LongOperationRunning();
                                if (reads == c.stopAtRead) StopLongOperation();
                                return uint32_t(reads) * 1000;
                            },
                            {}});
        auto dialog = Open(ShadowDirection::South, 5);
        dialog->OkBtnClick(dialog->OkBtn);
        // The clock refers to locals of this loop round, so it must be taken out before they go.
        SetProgressSources({});
        EXPECT_TRUE(runningAtRead) << "the run reports while it runs";
        EXPECT_FALSE(LongOperationRunning()) << "the run is over";
        EXPECT_EQ(dialog->ModalResult, mrOk);
        if (c.stopAtRead == 0) {
            EXPECT_EQ(BrushImage.Height(), 35);
            EXPECT_EQ(BrushStates(), statesBefore + 1);
            EXPECT_GT(reads, 30) << "a step for each row";
        } else {
            EXPECT_EQ(PictureOf(BrushImage), before);
            EXPECT_EQ(BrushStates(), statesBefore) << "no state of a shadow not cast";
        }
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(DropShadowDialog, OptimisedBrushLosesItsEmptyBorder) {
    OptimBrush = true;
    // The cast alone would give 3 x 2 with an empty top row and an empty left column. Trimming
    // these leaves the 2 x 1 picture of the brush pixel and its shadow.
    SetCustomBrush(2, 2, {T, T, T, A});
    auto dialog = Open(ShadowDirection::East, 1);
    dialog->OkBtnClick(dialog->OkBtn);
    EXPECT_EQ(PictureOf(BrushImage), (Picture{2, 1, {A, S}}));
}

TEST_F(DropShadowDialog, TooLargeBrushIsReportedAndRolledBack) {
    SetCustomBrush(int(kBrushSideLimit), 1, std::vector<uint32_t>(size_t(kBrushSideLimit), B));
    // An older state lies below the one the command pushes, so a rollback that took one state too
    // many would show.
    ASSERT_TRUE(PushUndo(BrushImage, "Older", nullptr, -1, 0, 0, 0));
    const Picture before = PictureOf(BrushImage);
    auto dialog = Open(ShadowDirection::East, 1);
    dialog->OkBtnClick(dialog->OkBtn);
    EXPECT_EQ(dialog->ModalResult, mrOk) << "the dialog closes";
    EXPECT_EQ(messages, std::vector<std::string>{LangText("BrTooBig")});
    EXPECT_EQ(PictureOf(BrushImage), before);
    EXPECT_EQ(BrushStates(), 1) << "the state pushed for the shadow is gone, the older one stays";
    ASSERT_NE(BrushImage.undoList, nullptr);
    EXPECT_EQ(BrushImage.undoList->key, "Older");
    EXPECT_EQ(BrushImage.redoList, nullptr) << "no redo state is made";
}

TEST_F(DropShadowDialog, RefusedPushChangesNothing) {
    SetCustomBrush(int(kBrushSideLimit), 1, std::vector<uint32_t>(size_t(kBrushSideLimit), B));
    ASSERT_TRUE(PushUndo(BrushImage, "Older", nullptr, -1, 0, 0, 0));
    const Picture before = PictureOf(BrushImage);
    BrushMenuUndo.push = &RefusingPush;
    // South would fit within the limit and east would not. That east brings no message either
    // shows that the command gives up at the refused push, before the size matters.
    for (ShadowDirection direction : {ShadowDirection::South, ShadowDirection::East}) {
        SCOPED_TRACE(int(direction));
        auto dialog = Open(direction, 2);
        dialog->OkBtnClick(dialog->OkBtn);
        EXPECT_EQ(PictureOf(BrushImage), before);
        EXPECT_EQ(BrushStates(), 1) << "a state the command did not push is not rolled back";
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(DropShadowDialog, CancelAndEscLeaveTheBrush) {
    SetCustomBrush(2, 2, {A, B, B, A});
    const Picture before = PictureOf(BrushImage);
    // Key 0 stands for a click on the Cancel button; the other round sends Esc.
    for (WORD key : {WORD(VK_ESCAPE), WORD(0)}) {
        SCOPED_TRACE(key);
        // The menu click does not return until the dialog closes, so the action that closes it has
        // to be set up first.
        DuringModal act([key] {
            TDropShForm* shown = ActiveFormOf<TDropShForm>();
            if (!shown) return;
            shown->ShDepth->SetValue(5);
            // Posted and not sent, so that the key goes through the dialog's message loop as a
            // typed one would.
            if (key) PostMessageW(GetFocus() ? GetFocus() : shown->Handle(), WM_KEYDOWN, key, 0);
            else shown->CancelBtnClick(shown->CancelBtn);
        });
        auto* item = form->Find<TMenuItem>("DropShadow1");
        ASSERT_TRUE(item && item->OnClick);
        item->OnClick(item);
        // Without this check the test would also pass if the dialog had never opened, since the
        // brush would be unchanged then too.
        EXPECT_TRUE(DuringModal::Ran());
        EXPECT_EQ(PictureOf(BrushImage), before);
        EXPECT_EQ(BrushStates(), 0);
    }
}

TEST_F(DropShadowDialog, EnterCastsFromTheMenu) {
    SetCustomBrush(1, 1, {A});
    DuringModal act([] {
        TDropShForm* shown = ActiveFormOf<TDropShForm>();
        if (!shown) return;
        // Row 2 is south, so a depth of 2 under a one-pixel brush gives three rows: the brush, a
        // gap and the shadow.
        shown->ShDir->SetItemIndex(2);
        shown->ShDepth->SetValue(2);
        PostMessageW(GetFocus() ? GetFocus() : shown->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    });
    auto* item = form->Find<TMenuItem>("DropShadow1");
    ASSERT_TRUE(item && item->OnClick);
    item->OnClick(item);
    EXPECT_TRUE(DuringModal::Ran());
    EXPECT_EQ(PictureOf(BrushImage), (Picture{1, 3, {A, T, Ink}}));
}

}  // namespace
