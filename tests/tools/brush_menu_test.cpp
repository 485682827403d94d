/*
 * Runs the main form's brush commands through their click handlers or menu items and compares
 * pixels, attributes, undo keys and windows with literal expectations. The brush, its working
 * copy, its attributes and the undo hooks are globals, so the fixture moves them aside before a
 * test and puts them back afterwards. A test usually fills both buffers with SetBrush, runs a
 * command, and reads the outcome back as a Pixels value. The head of the brush's undo list then
 * tells whether a state was pushed and under which key. Message texts are collected instead of
 * shown, and refused pushes and failed allocations are brought about through replaceable hooks.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/main_form_fixture.h"
#include "brush_engine.h"
#include "brush_menu.h"
#include "brush_state.h"
#include "document/udbuffer.h"
#include "document/undo.h"
#include "history_tool_host.h"
#include "lang/lang.h"
#include "language_scope.h"
#include "menu.h"
#include "settings/settings.h"
#include "tool_manager/tool_base.h"
#include "types.h"
#include "test_data.h"
#include "tool_objects.h"

namespace {

constexpr uint32_t T = PixelTag::Transparent;
// Six distinct values with a zero top byte, so they carry no tag bits and differ from the two
// swatch colours. A letter in an expected result therefore names exactly one source pixel.
constexpr uint32_t A = 0x00AA0000, B = 0x0000BB00, C = 0x000000CC, D = 0x00DDDD00, E = 0x00EE00EE, F = 0x0000FFFF;
constexpr uint32_t Ink = 0x00102030;     // the drawing swatch
constexpr uint32_t Paper = 0x00F0E0D0;   // the background swatch

struct Pixels {
    int w = 0, h = 0;
    std::vector<uint32_t> px;  // row by row
    // The size takes part as well as the pixels, so a 3 x 1 and a 1 x 3 brush with the same pixel
    // sequence are unequal.
    bool operator==(const Pixels&) const = default;
};

Pixels Uniform(int w, int h, uint32_t c) { return Pixels{w, h, std::vector<uint32_t>(size_t(w) * h, c)}; }

Pixels PixelsOf(const Buffer& b) {
    Pixels p{b.Width(), b.Height(), {}};
    if (b.Empty()) return Pixels{};
    // A row is read as Width() consecutive pixels from At(0, y); nothing is assumed about where
    // the next row begins.
    for (int y = 0; y < b.Height(); ++y) p.px.insert(p.px.end(), b.At(0, y), b.At(0, y) + b.Width());
    return p;
}

// GoogleTest finds this overload by argument-dependent lookup when an EXPECT_EQ on Pixels fails.
// Above 16 pixels only the size is printed, since some brushes here are thousands of pixels long.
void PrintTo(const Pixels& p, std::ostream* os) {
    *os << p.w << "x" << p.h;
    if (p.px.size() <= 16) {
        *os << " {";
        // std::hex stays set on the stream, which belongs to GoogleTest, so the line after the
        // loop must switch back to decimal.
        for (uint32_t v : p.px) *os << std::hex << " " << v;
        *os << std::dec << " }";
    }
}

// A failed ASSERT_TRUE in here leaves only this helper; the calling test is marked as failed but
// goes on.
void SetBrush(const Pixels& p) {
    ASSERT_TRUE(BrushImage.Alloc({p.w, p.h}));
    ASSERT_TRUE(ColoredBrush.Alloc({p.w, p.h}));
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) *BrushImage.At(x, y) = p.px[size_t(y) * p.w + x];
    // The working copy starts out equal to the brush, which the refusal tests rely on when they
    // compare both buffers with the same expected pixels.
    ColoredBrush.Copy(BrushImage, {0, 0}, 0xFFFFFFFFu);
}

// Comparing bytes brings in the whole record without listing its fields, so a field added later is
// covered too.
bool operator==(const BrushStateRec& a, const BrushStateRec& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Takes the place of BrushMenuUndo.push and reports failure without recording anything.
bool RefusingPush(UDBuffer&, const std::string&, UDBuffer*, int, int, int, int) { return false; }

// The brush, its attributes and its history as a test found them; the real
// undo history, kept in memory.
class BrushMenuTest : public MainFormTest {
protected:
    void SetUp() override {
        // The casts select the move assignment of the Buffer base, so only that part of the object
        // moves. The change counter is outside it and is saved on its own below.
        static_cast<Buffer&>(savedImage_) = std::move(static_cast<Buffer&>(BrushImage));
        static_cast<Buffer&>(savedColored_) = std::move(static_cast<Buffer&>(ColoredBrush));
        savedChanges_ = std::exchange(BrushImage.changes, 0);
        savedState_ = BrushState;
        history_ = BrushMenuUndo;
        // The first hook answers a fixed 1 << 30, which is 1073741824, so the undo code gets the
        // same number on whatever machine runs the test. The second hook is left empty.
        environment_ = SetUndoEnvironment({[] { return int64_t(1) << 30; }, {}});
        OptimBrush = false;
        AntiAlias = false;  // doubling copies pixels, so the table can name them
        // The lambda captures this fixture, so TearDown must put the previous function back before
        // the object goes away. Returning IDOK lets a command continue as if the box had been
        // confirmed.
        previousBox_ = SetLangMessageBoxFunc([this](const std::string& text, const std::string&, UINT) {
            messages.push_back(text);
            return IDOK;
        });
        form->DrawCol->SetColor(ColorOfPixel(Ink));
        form->BackCol->SetColor(ColorOfPixel(Paper));
        BrushState = BrushStateRec{};
        BrushState.custom = 1;
    }
    // The image windows close first, while the test's undo environment and message hook are still
    // installed, so whatever closing them asks for is answered there. The base class is torn down
    // last because the steps before it still work on the program's state.
    void TearDown() override {
        CloseAllImageWindows();
        static_cast<Buffer&>(BrushImage) = std::move(static_cast<Buffer&>(savedImage_));
        static_cast<Buffer&>(ColoredBrush) = std::move(static_cast<Buffer&>(savedColored_));
        BrushImage.changes = savedChanges_;
        BrushState = savedState_;
        BrushMenuUndo = history_;
        SetUndoEnvironment(environment_);
        SetLangMessageBoxFunc(previousBox_);
        MainFormTest::TearDown();
    }

    // Box takes inclusive edges, so a width of 40 fills columns 0 to 39. The result refers to the
    // active image and must not be used once its window is closed.
    UDBuffer& NewDocument(int w, int h, uint32_t fill) {
        NewImageWindow(w, h, "");
        ActiveImage->Buffer::Box(Rect{0, 0, w - 1, h - 1}, fill);
        return *ActiveImage;
    }
    // The head of the list is the newest entry. The text for an empty list lets a test compare a
    // refused command's outcome with a plain string instead of testing for null.
    std::string NewestBrushKey() const { return BrushImage.undoList ? BrushImage.undoList->key : "(none)"; }
    int BrushStates() const {
        int n = 0;
        for (UndoEntry* e = BrushImage.undoList; e; e = e->older) ++n;
        return n;
    }

    std::vector<std::string> messages;

private:
    // As a member it is constructed before SetUp runs and destroyed after TearDown, so it encloses
    // both.
    UndoHistoryScope undoHistory_;
    UDBuffer savedImage_, savedColored_;
    int savedChanges_ = 0;
    BrushStateRec savedState_;
    BrushMenuHistory history_;
    UndoEnvironment environment_;
    LangMessageBoxFunc previousBox_;
};

using Handler = void (TMainForm::*)(TObject*);

struct TransformCase {
    const char* name;
    Handler command;
    Pixels before;
    Pixels after;      // equal to `before` when the command refuses
    const char* key;   // the brush state pushed; null when refused
};

// Rotation runs counterclockwise: the pixel at (x, y) of a brush w wide goes to (y, w - 1 - x), so
// in the 3 x 2 case C at (2, 0) lands at (0, 0). The outline of A at (1, 1) of the grown brush
// colours its four direct neighbours only; if new ink counted as brush, (3, 1) would be coloured
// too. Doubling 16384 gives 32768 and is allowed, while 16385 would give 32770 and is refused.
// Halving both sides is refused as soon as one of them is 1.
const TransformCase kTransforms[] = {
    {"rotate 90 of A B C", &TMainForm::N90Degrees1Click, {3, 1, {A, B, C}}, {1, 3, {C, B, A}}, "Rot90Br"},
    {"rotate 90 of 3x2", &TMainForm::N90Degrees1Click, {3, 2, {A, B, C, D, E, F}}, {2, 3, {C, F, B, E, A, D}},
     "Rot90Br"},
    {"rotate 180 of 3x2", &TMainForm::N180Degrees1Click, {3, 2, {A, B, C, D, E, F}}, {3, 2, {F, E, D, C, B, A}},
     "Rot180Br"},
    {"rotate 180 of 2x3 (middle row)", &TMainForm::N180Degrees1Click, {2, 3, {A, B, C, D, E, F}},
     {2, 3, {F, E, D, C, B, A}}, "Rot180Br"},
    {"mirror left-to-right", &TMainForm::LefttoRight1Click, {3, 2, {A, B, C, D, E, T}}, {3, 2, {C, B, A, T, E, D}},
     "MirLRBr"},
    {"mirror top-to-bottom", &TMainForm::ToptoBottom1Click, {2, 3, {A, B, C, D, E, F}}, {2, 3, {E, F, C, D, A, B}},
     "MirTBBr"},
    {"outline of one pixel", &TMainForm::Outline1Click, {1, 1, {A}}, {3, 3, {T, Ink, T, Ink, A, Ink, T, Ink, T}},
     "OutlineBr"},
    {"outline does not grow from its own pixels", &TMainForm::Outline1Click, {2, 1, {A, T}},
     {4, 3, {T, Ink, T, T, Ink, A, Ink, T, T, Ink, T, T}}, "OutlineBr"},
    {"halve both of 1 wide", &TMainForm::Both1Click, {1, 3, {A, B, C}}, {1, 3, {A, B, C}}, nullptr},
    {"halve width of 1 wide", &TMainForm::Width1Click, {1, 2, {A, B}}, {1, 2, {A, B}}, nullptr},
    {"halve height of 1 high", &TMainForm::Height1Click, {3, 1, {A, B, C}}, {3, 1, {A, B, C}}, nullptr},
    {"double width of 16385", &TMainForm::Width2Click, Uniform(16385, 1, A), Uniform(16385, 1, A), nullptr},
    {"double both of 16385 high", &TMainForm::Both2Click, Uniform(1, 16385, A), Uniform(1, 16385, A), nullptr},
    {"double height of 16385", &TMainForm::Height2Click, Uniform(1, 16385, A), Uniform(1, 16385, A), nullptr},
    {"double width of 16384", &TMainForm::Width2Click, Uniform(16384, 1, A), Uniform(32768, 1, A), "DoubleXBr"},
    {"double height of 2", &TMainForm::Height2Click, {1, 2, {A, B}}, {1, 4, {A, A, B, B}}, "DoubleYBr"},
    {"halve both of 2x2 uniform", &TMainForm::Both1Click, Uniform(2, 2, B), Uniform(1, 1, B), "HalveBr"},
};

// Printing the name alone keeps the large uniform brushes out of the test listing.
void PrintTo(const TransformCase& c, std::ostream* os) { *os << c.name; }

class BrushTransforms : public BrushMenuTest, public ::testing::WithParamInterface<TransformCase> {};

// Runs one table row: the command, then undo and redo through the form's own handlers. A row
// without a key must leave pixels, counter and history as they were.
TEST_P(BrushTransforms, ChangeTheBrushAndUndoPutsItBack) {
    const TransformCase& c = GetParam();
    SetBrush(c.before);
    // Anchor and key colour get values other than the fixture's defaults, so undo bringing back a
    // cleared record would be noticed.
    BrushState.anchor = 3;
    BrushState.keyColour = 0x00123456;
    const BrushStateRec state = BrushState;
    (form->*c.command)(nullptr);
    EXPECT_EQ(PixelsOf(BrushImage), c.after);
    EXPECT_EQ(PixelsOf(ColoredBrush), c.after) << "the working copy follows in Paint mode";
    EXPECT_EQ(BrushState.anchor, 3) << "no transform moves the anchor";
    EXPECT_EQ(NewestBrushKey(), c.key ? c.key : "(none)");
    EXPECT_EQ(BrushImage.changes, c.key ? 1 : 0);
    // A refused command has pushed no state, so there is nothing for the undo and redo steps to
    // work on.
    if (!c.key) return;
    form->UndoBrush1Click(nullptr);
    EXPECT_EQ(PixelsOf(BrushImage), c.before);
    EXPECT_EQ(PixelsOf(ColoredBrush), c.before);
    EXPECT_TRUE(BrushState == state);
    form->RedoBrush1Click(nullptr);
    EXPECT_EQ(PixelsOf(BrushImage), c.after);
}

INSTANTIATE_TEST_SUITE_P(Table, BrushTransforms, ::testing::ValuesIn(kTransforms),
                         [](const ::testing::TestParamInfo<TransformCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, and the names must differ. Other characters become
                             // underscores one for one: "2x3 (middle row)" turns into
                             // "2x3__middle_row_".
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// Outline grows the brush by one pixel on every side and then crops it: the
// pointer follows so that the brush's pixels stay where they were in the image.
TEST_F(BrushMenuTest, OutlineKeepsTheBrushInItsPlaceUnderThePointer) {
    struct Case {
        const char* name;
        Pixels before;
        bool optimise;
        int anchor;
        ToolPoint pointer;  // where the pointer ends, from (20, 20)
    };
    const Pixels one{1, 1, {A}};
    const Pixels framed{3, 3, {T, T, T, T, A, T, T, T, T}};  // the grown border is cut again
    // With the left top anchor the pointer sits on brush pixel (0, 0). After growing, that pixel
    // is at (1, 1), so the pointer has to step back from 20 to 19 on both axes. The centre stays
    // put because both sides grow alike. For the framed brush, cropping takes off the one pixel
    // that growing added, so the two shifts cancel for each anchor.
    const Case cases[] = {
        {"one pixel, centre", one, true, 0, {20, 20}},
        {"one pixel, left top", one, true, 1, {19, 19}},
        {"one pixel, right top", one, true, 2, {21, 19}},
        {"one pixel, right bottom", one, true, 3, {21, 21}},
        {"one pixel, left bottom", one, false, 4, {19, 21}},
        {"framed, centre", framed, true, 0, {20, 20}},
        {"framed, left top", framed, true, 1, {20, 20}},
        {"framed, right top", framed, true, 2, {20, 20}},
        {"framed, right bottom", framed, true, 3, {20, 20}},
        {"framed, left bottom", framed, true, 4, {20, 20}},
    };
    NewDocument(40, 40, A);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetBrush(c.before);
        OptimBrush = c.optimise;
        BrushState.anchor = uint8_t(c.anchor);
        // The command moves the pointer, so each case has to start again from the same place.
        MouseX = 20, MouseY = 20;
        OutsidePicture = false;
        form->Outline1Click(nullptr);
        // Both starting brushes must end as the same 3 x 3 outline. The parentheses around the
        // braces keep their commas from splitting the macro's arguments.
        EXPECT_EQ(PixelsOf(BrushImage), (Pixels{3, 3, {T, Ink, T, Ink, A, Ink, T, Ink, T}}));
        EXPECT_EQ((ToolPoint{MouseX, MouseY}), c.pointer);
    }
}

// The keys the English language file gives a text.
std::set<std::string> EnglishKeys() {
    std::set<std::string> keys;
    for (const auto& [key, text] : EnglishFileEntries()) keys.insert(key);
    return keys;
}

// The Brush menu's Undo item names the newest brush state by its key's text:
// every state a brush command pushes has one in the language file.
TEST_F(BrushMenuTest, EveryBrushStateACommandPushesHasAText) {
    const std::set<std::string> keys = EnglishKeys();
    ASSERT_FALSE(keys.empty()) << "the language file is read";
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, which lets ResetBrush,
        // a free function that needs no form, share a table with the handlers.
        void (*command)(TMainForm*);
    };
    const Case cases[] = {
        {"reset", [](TMainForm*) { ResetBrush(); }},
        {"get all", [](TMainForm* f) { f->GetAll1Click(nullptr); }},
        {"outline", [](TMainForm* f) { f->Outline1Click(nullptr); }},
        {"halve", [](TMainForm* f) { f->Both1Click(nullptr); }},
        {"halve width", [](TMainForm* f) { f->Width1Click(nullptr); }},
        {"halve height", [](TMainForm* f) { f->Height1Click(nullptr); }},
        {"double", [](TMainForm* f) { f->Both2Click(nullptr); }},
        {"double width", [](TMainForm* f) { f->Width2Click(nullptr); }},
        {"double height", [](TMainForm* f) { f->Height2Click(nullptr); }},
        {"mirror left to right", [](TMainForm* f) { f->LefttoRight1Click(nullptr); }},
        {"mirror top to bottom", [](TMainForm* f) { f->ToptoBottom1Click(nullptr); }},
        {"rotate 90", [](TMainForm* f) { f->N90Degrees1Click(nullptr); }},
        {"rotate 180", [](TMainForm* f) { f->N180Degrees1Click(nullptr); }},
    };
    NewDocument(4, 4, A);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh 2 x 2 brush for each command: after an earlier halving the sides could be 1, and
        // the next halving would be refused and push nothing.
        SetBrush({2, 2, {A, B, C, D}});
        const int before = BrushStates();
        c.command(form);
        // The states pile up over the loop, so the count is compared with the one just before the
        // command. Without this stop the key check could read the entry of the previous case and
        // pass.
        ASSERT_EQ(BrushStates(), before + 1);
        EXPECT_EQ(keys.count(NewestBrushKey()), 1u) << NewestBrushKey();
    }
}

// A refused push leaves brush, working copy, attributes and counter alone.
TEST_F(BrushMenuTest, ARefusedPushChangesNothing) {
    const Handler commands[] = {&TMainForm::N90Degrees1Click, &TMainForm::N180Degrees1Click,
                                &TMainForm::LefttoRight1Click, &TMainForm::ToptoBottom1Click,
                                &TMainForm::Outline1Click,     &TMainForm::Both1Click,
                                &TMainForm::Both2Click,        &TMainForm::GetAll1Click};
    UDBuffer& doc = NewDocument(4, 4, A);
    const Pixels image = PixelsOf(doc);
    // Two pixels on each side, so halving is not already turned down for the size and it is the
    // refused push that stops it.
    const Pixels brush{2, 2, {A, B, C, T}};
    // Stays in force for the whole loop; TearDown puts the saved hooks back.
    BrushMenuUndo.push = &RefusingPush;
    for (Handler command : commands) {
        SetBrush(brush);
        const BrushStateRec state = BrushState;
        (form->*command)(nullptr);
        EXPECT_EQ(PixelsOf(BrushImage), brush);
        EXPECT_EQ(PixelsOf(ColoredBrush), brush);
        EXPECT_TRUE(BrushState == state);
        EXPECT_EQ(BrushImage.changes, 0);
        EXPECT_EQ(PixelsOf(doc), image);
        EXPECT_EQ(SuspendCount, 0) << "the tool is resumed after a refusal";
    }
    EXPECT_EQ(BrushStates(), 0);
    EXPECT_TRUE(messages.empty());
}

// Pixel blocks above a size are refused, as when memory runs out.
class RefusingPixelHeap {
public:
    // The hooks are plain functions, so the limit and the previous heap have to be static. Only
    // one object may exist at a time: a second would save Get itself as the previous heap, and Get
    // would then call itself without end.
    explicit RefusingPixelHeap(size_t largest) {
        // The limit is set before the hooks are installed, because Get may be called as soon as
        // they are.
        largest_ = largest;
        previous_ = Buffer::SetPixelHeap(PixelHeap{&Get, &Release});
    }
    ~RefusingPixelHeap() { Buffer::SetPixelHeap(previous_); }
    RefusingPixelHeap(const RefusingPixelHeap&) = delete;
    RefusingPixelHeap& operator=(const RefusingPixelHeap&) = delete;

private:
    static void* Get(size_t bytes) { return bytes > largest_ ? nullptr : previous_.get(bytes); }
    // Blocks obtained before this heap was installed may be released while it is, so releasing
    // goes to the heap that supplied them.
    static void Release(void* block) { previous_.release(block); }
    static inline size_t largest_ = 0;
    static inline PixelHeap previous_{};
};

TEST_F(BrushMenuTest, WithoutMemoryForTheLargerBrushTheOldOneStays) {
    struct Case {
        const char* item;
        int imageSide;
        std::vector<std::string> messages;
    };
    // GetAll1 needs room for 100 x 100 pixels and reports the failure; Outline1 fails without a
    // message. The outline case uses a 1 x 1 image because only the brush matters there.
    const Case cases[] = {{"GetAll1", 100, {"BrTooBig"}}, {"Outline1", 1, {}}};
    const Pixels brush = Uniform(40, 2, B);  // 40 x 4 outlined is larger than the heap allows
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        NewDocument(c.imageSide, c.imageSide, A);
        SetBrush(brush);
        const BrushStateRec state = BrushState;
        messages.clear();
        {
            // The limit covers the click alone; image and brush are allocated before it. At four
            // bytes a pixel the 40 x 2 brush takes 320 bytes and fits within 400, while one grown
            // to 42 x 4 takes 672 and does not.
            RefusingPixelHeap heap(400);
            form->Find<TMenuItem>(c.item)->Click();
        }
        EXPECT_EQ(PixelsOf(BrushImage), brush);
        EXPECT_EQ(PixelsOf(ColoredBrush), brush);
        EXPECT_TRUE(BrushState == state);
        // Neither list may hold an entry: a state for a change that never happened would give the
        // user an undo or redo step without effect.
        EXPECT_EQ(BrushStates(), 0);
        EXPECT_EQ(BrushImage.redoList, nullptr);
        // The box's text: the key's English text, as no language is loaded.
        std::vector<std::string> expected;
        for (const std::string& key : c.messages) expected.push_back(LangText(key));
        EXPECT_EQ(messages, expected);
        EXPECT_EQ(SuspendCount, 0);
        CloseAllImageWindows();
    }
}

// A 100 x 80 image whose background-coloured border is 10 pixels wide; its
// middle carries the selection and mark bits.
UDBuffer& BorderedImage(UDBuffer& doc) {
    // The caller must have filled the image with the background colour. The edges are inclusive,
    // so the box covers 80 x 60 pixels, the size expected of the cropped brush.
    doc.Buffer::Box(Rect{10, 10, 89, 69}, A);
    *doc.At(20, 20) = B | PixelTag::Selected;
    *doc.At(21, 20) = C | PixelTag::Mark | PixelTag::Selected;
    *doc.At(22, 20) = T | PixelTag::Selected;
    *doc.At(23, 20) = Paper | PixelTag::Selected;
    return doc;
}

TEST_F(BrushMenuTest, GetAllTakesTheWholeImageWithoutItsTags) {
    struct Case {
        bool optimise;
        int w, h, dx, dy;  // brush size, image point of brush (0, 0)
    };
    // Without cropping, image and brush coordinates agree. With it, the 10 pixel border goes, so
    // image point (20, 20) is found at (10, 10) in the brush.
    for (const Case c : {Case{false, 100, 80, 0, 0}, Case{true, 80, 60, 10, 10}}) {
        SCOPED_TRACE(c.optimise);
        UDBuffer& doc = BorderedImage(NewDocument(100, 80, Paper));
        const Pixels image = PixelsOf(doc);
        SetBrush({1, 1, {A}});
        // Each attribute differs from the value expected after the command, so the checks below
        // show that it was really set.
        BrushState.hotX = 5, BrushState.anchor = 2, BrushState.custom = 0, BrushState.mode = 1;
        OptimBrush = c.optimise;
        form->GetAll1Click(nullptr);
        ASSERT_EQ(BrushImage.Width(), c.w);
        ASSERT_EQ(BrushImage.Height(), c.h);
        EXPECT_EQ(*BrushImage.At(20 - c.dx, 20 - c.dy), B);
        EXPECT_EQ(*BrushImage.At(21 - c.dx, 20 - c.dy), C);
        EXPECT_EQ(*BrushImage.At(22 - c.dx, 20 - c.dy), T) << "a transparent pixel stays transparent";
        EXPECT_EQ(*BrushImage.At(23 - c.dx, 20 - c.dy), T) << "background colour under the selection";
        EXPECT_EQ(*BrushImage.At(50 - c.dx, 40 - c.dy), A);
        // In the cropped brush (0, 0) is image point (10, 10), which has the colour A, so this
        // check fits only the uncropped case.
        if (!c.optimise) {
            EXPECT_EQ(*BrushImage.At(0, 0), T) << "the border is kept, transparent";
        }
        EXPECT_EQ(PixelsOf(doc), image) << "the image is only read";
        EXPECT_EQ(BrushState.hotX, 0);
        EXPECT_EQ(BrushState.anchor, 0);
        EXPECT_EQ(BrushState.custom, 1);
        EXPECT_EQ(BrushState.mode, 0);
        EXPECT_EQ(BrushState.keyColour, Paper);
        EXPECT_EQ(NewestBrushKey(), "GetAllBr");
        EXPECT_EQ(CurrentTool, &PenDiscTool);
        CloseAllImageWindows();
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(BrushMenuTest, BrushUndoRestoresPixelsAndAttributesAndNamesTheStep) {
    auto* undo = form->Find<TMenuItem>("UndoBrush1");
    auto* redo = form->Find<TMenuItem>("RedoBrush1");
    // This handler refreshes the captions and the enabled state of both items, so it is called
    // again before each look at them.
    form->Brush1Click(nullptr);
    EXPECT_EQ(undo->Caption(), LangText("UndoMenu"));
    EXPECT_FALSE(undo->Enabled());
    EXPECT_FALSE(redo->Enabled());

    NewDocument(3, 2, A);
    const Pixels before{2, 1, {B, T}};
    SetBrush(before);
    // Distinct values in the attributes show up a field that undo forgets or mixes up with
    // another.
    BrushState.hotX = 7, BrushState.hotY = -3, BrushState.keyColour = E, BrushState.anchor = 4,
    BrushState.mode = 2, BrushState.presetSize = 9;
    const BrushStateRec state = BrushState;
    form->GetAll1Click(nullptr);
    // The attributes after the command are kept as well, since redo must restore these and not the
    // ones from before.
    const BrushStateRec taken = BrushState;
    const Pixels got = PixelsOf(BrushImage);
    ASSERT_EQ(got, Uniform(3, 2, A));

    form->Brush1Click(nullptr);
    EXPECT_EQ(undo->Caption(), LangText("UndoMenu") + " " + LangText("GetAllBr"));
    EXPECT_TRUE(undo->Enabled());
    form->UndoBrush1Click(nullptr);
    EXPECT_EQ(PixelsOf(BrushImage), before);
    EXPECT_EQ(PixelsOf(ColoredBrush).w, 2) << "the working copy is rebuilt";
    EXPECT_TRUE(BrushState == state);
    form->Brush1Click(nullptr);
    EXPECT_FALSE(undo->Enabled());
    EXPECT_EQ(redo->Caption(), LangText("RedoMenu") + " " + LangText("GetAllBr"));
    EXPECT_TRUE(redo->Enabled());

    form->RedoBrush1Click(nullptr);
    EXPECT_EQ(PixelsOf(BrushImage), got);
    EXPECT_TRUE(BrushState == taken);
}

TEST_F(BrushMenuTest, ConvertToImageMakesAWindowOfTheBrushWithTheKeyColour) {
    SetBrush({3, 2, {A, T, B, T, C, D}});
    // An image shows no transparent brush pixels here: both T pixels are expected as this colour,
    // F.
    BrushState.keyColour = F;
    const int windows = ImageFormCount;
    form->Conv2Image1Click(nullptr);
    ASSERT_EQ(ImageFormCount, windows + 1);
    ASSERT_NE(ActiveImage, nullptr);
    EXPECT_EQ(PixelsOf(*ActiveImage), (Pixels{3, 2, {A, F, B, F, C, D}}));
    EXPECT_GT(ActiveImage->changes, 0);
    EXPECT_EQ(BrushStates(), 0) << "the brush itself is not changed";
    EXPECT_EQ(SuspendCount, 0);
}

TEST_F(BrushMenuTest, HandleItemsSetTheAnchor) {
    // The corners count clockwise from the left top as 1 to 4. The centre comes last, so its 0 is
    // seen as a change from 4 and not as the value the fixture set.
    const std::pair<const char*, int> items[] = {
        {"LTCorner1", 1}, {"RTCorner1", 2}, {"RBCorner1", 3}, {"LBCorner1", 4}, {"Center1", 0}};
    SetBrush({1, 1, {A}});
    for (const auto& [item, anchor] : items) {
        form->Find<TMenuItem>(item)->Click();
        EXPECT_EQ(BrushState.anchor, anchor) << item;
    }
    EXPECT_EQ(BrushStates(), 0);
}

TEST_F(BrushMenuTest, TranspBackgroundLeavesOutBackgroundPixels) {
    struct Case {
        const char* item;
        const char* key;
        Pixels brush;
    };
    // The selection's box is 2 x 2 but holds three selected pixels; (1, 3) lies in the box
    // unselected and so becomes T. The two commands differ only in the selected Paper pixel, which
    // the first keeps and the second makes transparent.
    const Case cases[] = {{"GetCompSel", "GetCompSelBr", {2, 2, {B, Paper, T, C}}},
                          {"NoBackground", "GetSelNoBackBr", {2, 2, {B, T, T, C}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        UDBuffer& doc = NewDocument(5, 5, A);
        *doc.At(1, 2) = B | PixelTag::Selected;
        *doc.At(2, 2) = Paper | PixelTag::Selected;
        *doc.At(2, 3) = C | PixelTag::Selected;
        // Writing pixels does not move the selection's box, so the box is set by hand to enclose
        // the selected pixels, edges included.
        doc.selLeft = 1, doc.selTop = 2, doc.selRight = 2, doc.selBottom = 3;
        const Pixels image = PixelsOf(doc);
        SetBrush({1, 1, {D}});
        form->Find<TMenuItem>(c.item)->Click();
        HideToolPreview();  // the pen shows the new brush where it came from
        EXPECT_EQ(PixelsOf(BrushImage), c.brush);
        // The brush's hot spot is the left top corner of the selection's box in the image.
        EXPECT_EQ(BrushState.hotX, 1);
        EXPECT_EQ(BrushState.hotY, 2);
        EXPECT_EQ(NewestBrushKey(), c.key);
        EXPECT_EQ(PixelsOf(doc), image) << "the image is rolled back, selection and all";
        EXPECT_EQ(doc.undoList, nullptr);
        EXPECT_EQ(CurrentTool, &PenDiscTool);
        CloseAllImageWindows();
    }
}

// Whichever way the image becomes the brush, the image's tag bits (24 to 26)
// stay behind; only an exactly transparent pixel is transparent in the brush.
TEST_F(BrushMenuTest, EveryWayOfTakingTheImageLeavesItsTagBitsBehind) {
    // The transparent bit on top of a colour does not make a pixel transparent: B | T | Sel must
    // arrive as B, and only T | Sel as T.
    constexpr uint32_t Sel = PixelTag::Selected;
    const char* items[] = {"GetAll1", "GetCompSel", "NoBackground"};
    for (const char* item : items) {
        SCOPED_TRACE(item);
        UDBuffer& doc = NewDocument(4, 1, A);
        *doc.At(0, 0) = B | T | Sel;
        *doc.At(1, 0) = C | Sel;
        *doc.At(2, 0) = T | Sel;
        *doc.At(3, 0) = D | T | PixelTag::Mark | Sel;
        // All four pixels are selected, so the two selection commands take the same area as
        // GetAll1 and one expected result serves all three. None of the pixels has the background
        // colour, so NoBackground drops nothing.
        doc.selLeft = 0, doc.selTop = 0, doc.selRight = 3, doc.selBottom = 0;
        SetBrush({1, 1, {E}});
        form->Find<TMenuItem>(item)->Click();
        HideToolPreview();
        EXPECT_EQ(PixelsOf(BrushImage), (Pixels{4, 1, {B, C, T, D}}));
        CloseAllImageWindows();
    }
}

}  // namespace
