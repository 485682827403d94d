/*
 * Runs the edit commands through the main form's menu items and buttons, then checks pixels,
 * selection box, clipboard bytes, undo calls and reported messages. The fixture swaps the undo
 * hooks for a logging fake and the message box for a recorder, and puts them back after each test.
 * The clipboard is the real one of the Windows session, so it is emptied before and after each
 * test and the helpers close it again once they have opened it. A typical test makes a document,
 * selects pixels, fills the clipboard, clicks and compares; the document must exist first because
 * commands act on the active image.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/main_form_fixture.h"
#include "app/tool_support/logging_tool.h"
#include "document/undo.h"
#include "edit/clipboard_dib.h"
#include "edit/edit_commands.h"
#include "lang/lang.h"
#include "menu.h"
#include "settings/settings.h"
#include "tool_manager/tool_base.h"
#include "types.h"
#include "ui/pump.h"

namespace {

// A history that keeps each pushed state as a full copy, narrows it as asked,
// can refuse pushes, and logs every call.
struct FakeHistory {
    // Static because the hooks are plain function pointers with no object to carry state. It
    // outlives a test, so SetUp has to reset both members.
    static inline bool refuse = false;
    static inline std::vector<std::string> calls;

    static std::string Rect4(int l, int t, int r, int b) {
        return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b);
    }
    // The call is logged before a refusal, so tests can tell a refused push from one that was
    // never tried. The new entry becomes the head of the document's list, which owns it until Undo
    // or Release deletes it.
    static bool Push(UDBuffer& doc, const std::string& key, UDBuffer*, int l, int t, int r, int b) {
        calls.push_back("push " + key + " " + Rect4(l, t, r, b));
        if (refuse) return false;
        auto* e = new UndoEntry;
        e->key = key;
        e->left = l, e->top = t, e->right = r, e->bottom = b;
        if (!e->snapshot.Alloc({doc.Width(), doc.Height()})) ADD_FAILURE() << "no memory for the fake history";
        // The snapshot has to hold the tag byte along with the colour, since tests compare whole
        // pixels after an undo.
        e->snapshot.Copy(doc, {0, 0}, 0xFFFFFFFFu);
        e->older = doc.undoList;
        doc.undoList = e;
        return true;
    }
    // Despite its name this intersects: the rectangle can shrink but not grow. A state of 0,0,7,7
    // extended by 2,2,5,4 becomes 2,2,5,4. With an empty list only the call is logged.
    static void Extend(UDBuffer& doc, int l, int t, int r, int b) {
        calls.push_back("extend " + Rect4(l, t, r, b));
        if (UndoEntry* e = doc.undoList) {
            e->left = std::max(e->left, l), e->top = std::max(e->top, t);
            e->right = std::min(e->right, r), e->bottom = std::min(e->bottom, b);
        }
    }
    // Gives back the state's rectangle only, so a wrong narrowing shows.
    static bool Undo(UDBuffer& doc, bool) {
        // Logged before the empty check, so an undo that finds no state still leaves a trace.
        calls.push_back("undo");
        UndoEntry* e = doc.undoList;
        if (!e) return false;
        // The bounds are inclusive, hence <= and the + 1 in the byte count; each pixel is 4 bytes.
        for (int y = e->top; y <= e->bottom; ++y)
            std::memcpy(doc.At(e->left, y), e->snapshot.At(e->left, y), size_t(e->right - e->left + 1) * 4);
        doc.undoList = e->older;
        delete e;
        return true;
    }
    // Undone states are deleted and not kept, so there is never anything to redo. The call only
    // has to show up in the log.
    static bool Redo(UDBuffer&) {
        calls.push_back("redo");
        return false;
    }
    // The head moves to the older entry before the current one is deleted, so the link is read
    // while it still exists. The caller's pointer ends up null.
    static void Release(UndoEntry*& head) {
        while (head) delete std::exchange(head, head->older);
    }
    // Fits Push to the document hook's signature, so states from either hook land in one list and
    // one log.
    static bool DocumentPush(UDBuffer& doc, const char* key, Rect r) {
        return Push(doc, key, nullptr, r.left, r.top, r.right, r.bottom);
    }
};

// The tool state the commands change, put back after each test.
struct SavedTool {
    // The initialisers read the globals when the object is built. As a fixture member it is built
    // before SetUp and destroyed after TearDown, so the values go back once the test's windows are
    // closed.
    P_icon* currentTool = CurrentTool;
    P_icon* suspendedTool = SuspendedTool;
    int toolStep = ToolStep, suspendCount = SuspendCount;
    ~SavedTool() {
        CurrentTool = currentTool, SuspendedTool = suspendedTool;
        ToolStep = toolStep, SuspendCount = suspendCount;
    }
};

// Returns void because ASSERT_TRUE needs that. A failure ends this helper, not the test that
// called it.
void EmptyTheClipboard() {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
}

// Puts a packed bitmap on the clipboard as another program would: no tag marker.
void PutForeignDib(const std::vector<uint8_t>& bytes) {
    // The clipboard needs a moveable block. Once SetClipboardData succeeds the system owns it, so
    // it is not freed here.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    ASSERT_NE(block, nullptr);
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Drops every format, including a tag marker left by an earlier Copy, so the next paste sees a
    // plain bitmap.
    EmptyClipboard();
    EXPECT_NE(SetClipboardData(CF_DIB, block), nullptr);
    CloseClipboard();
}

std::vector<uint8_t> DibOf(const Buffer& image) {
    const Rect all{0, 0, image.Width() - 1, image.Height() - 1};
    std::vector<uint8_t> bytes(size_t(ClipboardDibBytes(all)));
    WriteClipboardDib(image, all, false, bytes.data());
    return bytes;
}

// Serves both as input from another program and as the exact bytes expected after copying a
// document of one colour.
std::vector<uint8_t> FilledDib(int w, int h, uint32_t colour) {
    Buffer b;
    EXPECT_TRUE(b.Alloc({w, h}));
    b.Box(Rect{0, 0, w - 1, h - 1}, colour);
    return DibOf(b);
}

// The clipboard's CF_DIB as bytes; empty when there is none.
std::vector<uint8_t> ClipboardDib() {
    std::vector<uint8_t> bytes;
    // A clipboard that can't be opened also gives an empty result, the same as one without a
    // bitmap.
    if (!OpenClipboard(nullptr)) return bytes;
    // The handle still belongs to the clipboard, so the bytes are copied before it is closed and
    // the handle is not freed.
    if (HANDLE h = GetClipboardData(CF_DIB)) {
        const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
        bytes.assign(p, p + GlobalSize(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return bytes;
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Left, top, right, bottom of the selection box.
std::vector<int> BoxOf(const UDBuffer& doc) { return {doc.selLeft, doc.selTop, doc.selRight, doc.selBottom}; }

// Each row is fetched through At, so the result is tightly packed whatever the buffer's row step:
// pixel (x, y) is at y * width + x. Tags are included.
std::vector<uint32_t> PixelsOf(const Buffer& b) {
    std::vector<uint32_t> v;
    for (int y = 0; y < b.Height(); ++y) v.insert(v.end(), b.At(0, y), b.At(0, y) + b.Width());
    return v;
}

class EditCommands : public MainFormTest {
protected:
    void SetUp() override {
        // The real hooks must be saved before the fakes replace them, as TearDown restores from
        // these copies.
        history_ = EditUndo;
        documentUndo_ = DocumentUndo;
        EditUndo = EditHistory{&FakeHistory::Push, &FakeHistory::Extend, &FakeHistory::Undo, &FakeHistory::Redo};
        // Entries made by FakeHistory::Push have to be freed by its own Release, so both hooks are
        // replaced together.
        DocumentUndo.releaseList = &FakeHistory::Release;
        DocumentUndo.push = &FakeHistory::DocumentPush;
        FakeHistory::refuse = false;
        FakeHistory::calls.clear();
        // Keeps a modal box from stopping the run and records its text. The function captures the
        // fixture, so it must be removed before the fixture is destroyed, which TearDown does.
        previousBox_ = SetLangMessageBoxFunc([this](const std::string& text, const std::string&, UINT) {
            messages.push_back(text);
            return IDOK;
        });
        EmptyTheClipboard();
    }
    void TearDown() override {
        // Closing comes first, while the fake hooks are still installed, because open documents
        // may hold entries made by FakeHistory.
        CloseAllImageWindows();
        SetLangMessageBoxFunc(previousBox_);
        EditUndo = history_;
        DocumentUndo = documentUndo_;
        EmptyTheClipboard();
        MainFormTest::TearDown();
    }

    // The new window becomes the active image, so later clicks act on it. The fill value is a
    // whole pixel, so a test can set tags with it. The reference is valid only until the window is
    // closed.
    UDBuffer& NewDocument(int w, int h, uint32_t fill) {
        NewImageWindow(w, h, "");
        ActiveImage->Buffer::Box(Rect{0, 0, w - 1, h - 1}, fill);
        return *ActiveImage;
    }
    // Selects the pixels for which `inside` holds, within the given box.
    template <class Inside>
    void Select(UDBuffer& doc, Rect box, Inside inside) {
        // The tag is added with OR, so the pixel's other tags stay. The box is stored as given and
        // may be larger than the tagged pixels, which several tests use. Tags and box must be in
        // place before the outline is traced from them.
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x)
                if (inside(x, y)) *doc.At(x, y) |= PixelTag::Selected;
        doc.selLeft = box.left, doc.selTop = box.top, doc.selRight = box.right, doc.selBottom = box.bottom;
        TraceSelection(doc, false);
        ASSERT_NE(doc.outline, nullptr);
    }
    // Goes through the form's own menu item, so a missing link between item and handler fails the
    // test too.
    void Click(const char* item) { form->Find<TMenuItem>(item)->Click(); }
    std::string Text(const char* key) { return LangText(key); }

    std::vector<std::string> messages;
    SavedTool tool_;
    // A tool to see suspensions by; it outlives the windows closed after a test.
    ToolLog log;
    // Declared after the log because it is handed the log when built.
    LoggingTool pen{"pen", log};

private:
    EditHistory history_;
    DocumentUndoHooks documentUndo_;
    LangMessageBoxFunc previousBox_;
};

TEST_F(EditCommands, CopyWithoutSelectionPutsTheWholeImageBottomRowFirst) {
    UDBuffer& doc = NewDocument(3, 2, 0x00FFFFFF);
    *doc.At(0, 1) = 0x00123456;
    *doc.At(2, 0) = 0x00654321;
    // Opening the Edit menu is what refreshes the enabled states, so it is done again after the
    // copy. SetUp left the clipboard empty, hence the disabled item.
    form->Edit1Click(form->MainMenu);
    EXPECT_FALSE(form->Find<TMenuItem>("Paste1")->Enabled());
    Click("Copy1");
    const std::vector<uint8_t> dib = ClipboardDib();
    ASSERT_EQ(dib.size(), 64u);
    EXPECT_EQ(Get32(dib, 40), 0x00123456u);      // bottom row first
    EXPECT_EQ(Get32(dib, 40 + 20), 0x00654321u);  // last pixel of the top row
    EXPECT_TRUE(messages.empty());
    // Copying doesn't change the document, so it must not leave an undo state.
    EXPECT_TRUE(FakeHistory::calls.empty());
    form->Edit1Click(form->MainMenu);
    EXPECT_TRUE(form->Find<TMenuItem>("Paste1")->Enabled());
    EXPECT_TRUE(form->Find<TMenuItem>("PasteAsNew1")->Enabled());
}

TEST_F(EditCommands, CopyWithSelectionSendsOnlySelectedPixels) {
    UDBuffer& doc = NewDocument(6, 6, 0x00FF0000);
    // One tagged pixel in a 3 x 2 box: the size of the copied bitmap must follow the box and not
    // the tags.
    Select(doc, Rect{1, 2, 3, 3}, [](int x, int y) { return x == 1 && y == 2; });
    Click("Copy1");
    const std::vector<uint8_t> dib = ClipboardDib();
    ASSERT_EQ(dib.size(), 40u + 2 * 12);
    EXPECT_EQ(Get32(dib, 4), 3u);
    EXPECT_EQ(Get32(dib, 8), 2u);
    // Row 3 takes the first 12 bytes after the header, so row 2 starts at 52 and its first pixel
    // is (1, 2). The unselected neighbours are stored as 0x01000000 without their red.
    EXPECT_EQ(Get32(dib, 40 + 12), 0x00FF0000u);  // top-left of the box: second stored row
    EXPECT_EQ(Get32(dib, 40 + 16), 0x01000000u);
    EXPECT_EQ(Get32(dib, 40), 0x01000000u);
    EXPECT_NE(doc.outline, nullptr);
    EXPECT_EQ(*doc.At(1, 2), 0x04FF0000u);  // the document keeps its selection
}

TEST_F(EditCommands, CopyAndCutReportAHeldClipboardAndChangeNothing) {
    UDBuffer& doc = NewDocument(4, 4, 0x00336699);
    // Placed before the clipboard is blocked, so that the end of the test can show that neither
    // command replaced it.
    PutForeignDib(FilledDib(2, 2, 0x00ABCDEF));
    // 0 while the holder is still starting, 1 once it has the clipboard, 3 if it could not open
    // it.
    std::atomic<int> stage{0};
    // Set when the holder may let the clipboard go.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(release, nullptr);
    // The clipboard is held by another thread with a window of its own, since Windows refuses to
    // open it while another window has it open.
    std::thread holder([&] {
        HWND w = CreateWindowW(L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        if (OpenClipboard(w)) {
            stage = 1;
            // The time limit keeps the clipboard from being held for good if the event is never
            // set.
            WaitForSingleObject(release, 60000);
            CloseClipboard();
        } else {
            stage = 3;
        }
        DestroyWindow(w);
    });
    PumpUntil([&] { return stage != 0; });
    ASSERT_EQ(stage, 1);
    const std::vector<uint32_t> before = PixelsOf(doc);
    Click("Copy1");
    Click("Cut1");
    // The holder must be let go before the join, which would otherwise wait for its timeout, and
    // before ClipboardDib needs the clipboard again.
    SetEvent(release);
    holder.join();
    CloseHandle(release);
    // One message for each command. The empty log below also shows that Cut tries the copy before
    // it pushes a state.
    EXPECT_EQ(messages, (std::vector<std::string>{Text("ErrClp"), Text("ErrClp")}));
    EXPECT_EQ(PixelsOf(doc), before);
    EXPECT_TRUE(FakeHistory::calls.empty());
    EXPECT_EQ(ClipboardDib(), FilledDib(2, 2, 0x00ABCDEF));
    EXPECT_EQ(SuspendCount, 0);
}

TEST_F(EditCommands, DeleteWithSelectionFillsSelectedPixelsAndNarrowsTheState) {
    UDBuffer& doc = NewDocument(8, 8, 0x00808080);
    form->BackCol->SetColor(ColorOfPixel(0x000000FF));
    *doc.At(3, 3) = 0x03112233;  // other tags go with the colour
    Select(doc, Rect{2, 2, 5, 4}, [](int x, int y) { return (x + y) % 2 == 0; });
    const std::vector<uint32_t> before = PixelsOf(doc);
    Click("Delete1");
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint32_t old = before[size_t(y * 8 + x)];
            // The fill replaces colour and tags but leaves the pixel selected. Pixel (3, 3) goes
            // from 0x07112233 to 0x040000FF, losing its 0x03.
            const uint32_t want = (old & PixelTag::Selected) ? 0x040000FFu : old;
            EXPECT_EQ(*doc.At(x, y), want) << x << "," << y;
        }
    EXPECT_NE(doc.outline, nullptr);
    // The state is first pushed for the whole image and then narrowed to the selection box. The
    // undo below restores only that box, so a box narrowed too far would leave filled pixels
    // behind.
    EXPECT_EQ(FakeHistory::calls, (std::vector<std::string>{"push DeleteImg 0,0,7,7", "extend 2,2,5,4"}));
    EXPECT_EQ(doc.changes, 1);
    Click("Undo1");
    EXPECT_EQ(PixelsOf(doc), before);
}

TEST_F(EditCommands, DeleteWithoutSelectionFillsTheWholeImage) {
    // Every pixel carries the tag 0x04 although no selection was traced. The fill must still cover
    // the whole image, clear the tags and push a state that isn't narrowed.
    UDBuffer& doc = NewDocument(5, 4, 0x04808080);
    form->BackCol->SetColor(ColorOfPixel(0x0000FF00));
    const std::vector<uint32_t> before = PixelsOf(doc);
    Click("Delete1");
    EXPECT_EQ(PixelsOf(doc), std::vector<uint32_t>(20, 0x0000FF00));
    EXPECT_EQ(FakeHistory::calls, (std::vector<std::string>{"push DeleteImg 0,0,4,3"}));
    Click("Undo1");
    EXPECT_EQ(PixelsOf(doc), before);
}

TEST_F(EditCommands, CutCopiesThenDeletesUnderOneSuspensionAndOneState) {
    UDBuffer& doc = NewDocument(3, 3, 0x00445566);
    form->BackCol->SetColor(ColorOfPixel(0));
    // With a tool active and the count at zero, the first suspension deactivates the tool and the
    // last resume activates it, so nested suspensions would not add log entries but separate ones
    // would.
    CurrentTool = &pen;
    SuspendCount = 0;
    Click("Cut1");
    std::vector<std::string> changes;
    // Both words are searched for because "Deactivate" has a small "a" and does not contain
    // "Activate".
    for (const std::string& e : log.entries)
        if (e.find("Activate") != std::string::npos || e.find("Deactivate") != std::string::npos) changes.push_back(e);
    EXPECT_EQ(changes, (std::vector<std::string>{"pen.Deactivate(null)", "pen.Activate"}));
    EXPECT_EQ(CurrentTool, &pen);
    // A single state under Cut's own key: the delete step must not push a second one.
    EXPECT_EQ(FakeHistory::calls, (std::vector<std::string>{"push CutImg 0,0,2,2"}));
    EXPECT_EQ(PixelsOf(doc), std::vector<uint32_t>(9, 0));
    // The clipboard holds the old colour, which shows that the copy was taken before the fill.
    EXPECT_EQ(ClipboardDib(), FilledDib(3, 3, 0x00445566));
}

TEST_F(EditCommands, ACommandWhoseStateCannotBeKeptChangesNothing) {
    for (const char* command : {"Delete1", "Cut1", "Paste1", "InvertSel1"}) {
        UDBuffer& doc = NewDocument(10, 10, 0x00808080);
        // Tagged pixels end at x = 4 while the box ends at 6. A command that recomputed the box
        // before failing would be caught by the comparison below.
        Select(doc, Rect{2, 3, 6, 7}, [](int x, int) { return x < 5; });
        // Gives Paste1 a readable bitmap, so the refused push is the only thing that can stop it.
        PutForeignDib(FilledDib(4, 4, 0x00FF0000));
        const std::vector<uint32_t> before = PixelsOf(doc);
        FakeHistory::refuse = true;
        // Cleared after the document is set up, so the single call expected below is the command's
        // own refused push.
        FakeHistory::calls.clear();
        Click(command);
        EXPECT_EQ(PixelsOf(doc), before) << command;
        EXPECT_EQ(BoxOf(doc), (std::vector<int>{2, 3, 6, 7})) << command;
        EXPECT_NE(doc.outline, nullptr) << command;
        EXPECT_EQ(doc.changes, 0) << command;
        EXPECT_EQ(FakeHistory::calls.size(), 1u) << command;
        EXPECT_EQ(SuspendCount, 0) << command;
        CloseAllImageWindows();
    }
}

TEST_F(EditCommands, PasteLandsAtTheSelectionCornerAndBecomesTheSelection) {
    // With this off, the pasted pixels stay selected instead of being merged at once.
    InstBrush = false;
    UDBuffer& doc = NewDocument(100, 100, 0x00FFFFFF);
    Select(doc, Rect{10, 20, 30, 90}, [](int, int) { return true; });
    PutForeignDib(FilledDib(200, 50, 0x00FF0000));
    Click("Paste1");
    EXPECT_EQ(FakeHistory::calls, (std::vector<std::string>{"push PasteImg 0,0,99,99"}));
    // The 200 x 50 bitmap is placed at (10, 20). Its right edge would be 209 and is cut to 99; its
    // bottom is 20 + 49 = 69.
    EXPECT_EQ(BoxOf(doc), (std::vector<int>{10, 20, 99, 69}));
    EXPECT_NE(doc.outline, nullptr);
    const struct {
        int x, y;
        uint32_t pixel;
    } probes[] = {{10, 20, 0x04FF0000}, {99, 69, 0x04FF0000}, {9, 20, 0x00FFFFFF},
                  {10, 19, 0x00FFFFFF}, {10, 70, 0x00FFFFFF}, {20, 80, 0x00FFFFFF}};  // old selection dropped
    for (const auto& p : probes) EXPECT_EQ(*doc.At(p.x, p.y), p.pixel) << std::hex << p.x << "," << p.y;
    EXPECT_EQ(doc.changes, 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(EditCommands, InstantBrushPasteMergesWithoutSelection) {
    InstBrush = true;
    UDBuffer& doc = NewDocument(20, 20, 0x00FFFFFF);
    Select(doc, Rect{5, 6, 8, 9}, [](int, int) { return true; });
    PutForeignDib(FilledDib(3, 2, 0x0000FF00));
    Click("Paste1");
    EXPECT_EQ(doc.outline, nullptr);
    // The 3 x 2 bitmap covers x 5 to 7 and y 6 to 7. Pixel (8, 7) is outside it but was in the old
    // selection, so it keeps its colour and only loses the tag.
    EXPECT_EQ(*doc.At(5, 6), 0x0000FF00u);
    EXPECT_EQ(*doc.At(7, 7), 0x0000FF00u);
    EXPECT_EQ(*doc.At(8, 7), 0x00FFFFFFu);
    for (uint32_t p : PixelsOf(doc)) EXPECT_EQ(p & PixelTag::Selected, 0u);
}

TEST_F(EditCommands, ShapedSelectionRoundTripsThroughTheClipboard) {
    InstBrush = true;  // merged at (0, 0) without a selection of its own
    UDBuffer& source = NewDocument(4, 4, 0);
    // i + 1 makes every pixel distinct and nonzero, so a shifted paste or an unselected pixel
    // stored as black can't pass for the right one.
    for (int i = 0; i < 16; ++i) *source.At(i % 4, i / 4) = 0x00010000u * uint32_t(i + 1);
    auto shape = [](int x, int y) { return (x + y) % 2 == 0; };
    Select(source, Rect{0, 0, 3, 3}, shape);
    Click("Copy1");
    std::vector<uint8_t> copied = ClipboardDib();
    ASSERT_FALSE(copied.empty());

    // The second window becomes the active image and has no selection, so the paste lands at (0,
    // 0). Its green shows wherever the copied shape has a gap.
    UDBuffer& target = NewDocument(4, 4, 0x0000FF00);
    Click("Paste1");
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(*target.At(x, y), shape(x, y) ? 0x00010000u * uint32_t(y * 4 + x + 1) : 0x0000FF00u)
                << x << "," << y;

    // The same bytes from another program carry no tags: the shape is lost.
    PutForeignDib(copied);
    target.Buffer::Box(Rect{0, 0, 3, 3}, 0x0000FF00);
    Click("Paste1");
    // (1, 0) was not selected and was copied as 0x01000000. Without the marker the top byte means
    // nothing, so the pixel is pasted as opaque black over the green.
    EXPECT_EQ(*target.At(1, 0), 0u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(EditCommands, PasteWithoutReadableBitmapReportsOnlyWhatItCannotRead) {
    struct Case {
        const char* what;
        std::vector<uint8_t> dib;  // empty: no bitmap on the clipboard
        bool reported;
    };
    std::vector<uint8_t> truncated = FilledDib(2, 2, 0x00FF0000);
    // Shorter than the 40-byte header, so not even the size can be read.
    truncated.resize(30);
    std::vector<uint8_t> oddPlanes = FilledDib(2, 2, 0x00FF0000);
    // Byte 12 is the low byte of the plane count, which makes the block claim three planes.
    oddPlanes[12] = 3;
    std::vector<uint8_t> hugeTable = FilledDib(2, 2, 0x00FF0000);
    // Byte 35 is the top byte of the colour count at offset 32, giving 0x40000000 entries.
    hugeTable[35] = 0x40;
    // A block whose header or table can't be read is reported, and so is an empty clipboard. One
    // that only the decoder turns down is dropped without a message.
    const Case cases[] = {{"nothing", {}, true},
                          {"truncated header", truncated, true},
                          {"huge colour table", hugeTable, true},
                          {"refused by the decoder", oddPlanes, false}};
    for (const Case& c : cases) {
        UDBuffer& doc = NewDocument(5, 5, 0x00FFFFFF);
        if (c.dib.empty())
            EmptyTheClipboard();
        else
            PutForeignDib(c.dib);
        messages.clear();
        FakeHistory::calls.clear();
        Click("Paste1");
        EXPECT_EQ(PixelsOf(doc), std::vector<uint32_t>(25, 0x00FFFFFF)) << c.what;
        EXPECT_EQ(messages, c.reported ? std::vector<std::string>{Text("ErrClp")} : std::vector<std::string>{})
            << c.what;
        // The state stays in the list though nothing was pasted.
        EXPECT_EQ(FakeHistory::calls, (std::vector<std::string>{"push PasteImg 0,0,4,4"})) << c.what;
        // Every way out of a failed paste has to resume the tool that was suspended.
        EXPECT_EQ(SuspendCount, 0) << c.what;
        CloseAllImageWindows();
    }
}

TEST_F(EditCommands, PasteAsNewMakesAWindowOfTheBitmapWithOneState) {
    NewDocument(10, 10, 0x00FFFFFF);
    Buffer picture;
    ASSERT_TRUE(picture.Alloc({5, 3}));
    // Fifteen different greys, so swapped rows or columns would show.
    for (int i = 0; i < 15; ++i) *picture.At(i % 5, i / 5) = 0x00010101u * uint32_t(i);
    PutForeignDib(DibOf(picture));
    const int windows = ImageFormCount;
    Click("PasteAsNew1");
    ASSERT_EQ(ImageFormCount, windows + 1);
    UDBuffer& doc = *ActiveImage;
    ASSERT_EQ(doc.Width(), 5);
    ASSERT_EQ(doc.Height(), 3);
    EXPECT_EQ(PixelsOf(doc), PixelsOf(picture));
    EXPECT_EQ(doc.outline, nullptr);
    ASSERT_NE(doc.undoList, nullptr);
    EXPECT_EQ(doc.undoList->key, "PasteImgNew");
    // Creating the window must not leave a state of its own, so the paste is the only step to
    // undo.
    EXPECT_EQ(doc.undoList->older, nullptr);
    Click("Undo1");  // gives back the blank image of the window's creation
    // Only uniformity is checked, so the test doesn't depend on the colour of a blank image.
    for (uint32_t p : PixelsOf(doc)) EXPECT_EQ(p, PixelsOf(doc).front());
    EXPECT_NE(PixelsOf(doc), PixelsOf(picture));
}

TEST_F(EditCommands, PasteAsNewMakesNoWindowForAnUnusableBitmap) {
    std::vector<uint8_t> huge = FilledDib(2, 2, 0);
    // Bytes 6 and 10 are the third bytes of width and height, so each gains 65536 on top of its 2.
    huge[6] = 1, huge[10] = 1;  // 65538 x 65538 pixels in a 56-byte block
    for (const auto& dib : {std::vector<uint8_t>{}, huge}) {
        UDBuffer& doc = NewDocument(6, 6, 0x00FFFFFF);
        if (dib.empty())
            EmptyTheClipboard();
        else
            PutForeignDib(dib);
        messages.clear();
        FakeHistory::calls.clear();
        Click("PasteAsNew1");
        // Only the window made above may exist. The bitmap has to be judged before a window is
        // created or a state pushed, so there is nothing to take back on failure.
        EXPECT_EQ(ImageFormCount, 1);
        EXPECT_EQ(ActiveImage, &doc);
        EXPECT_EQ(messages, std::vector<std::string>{Text("ErrClp")});
        EXPECT_TRUE(FakeHistory::calls.empty());
        CloseAllImageWindows();
    }
}

TEST_F(EditCommands, InvertSelectionTwiceGivesBackEverySelectionBit) {
    UDBuffer& doc = NewDocument(9, 7, 0x00123456);
    Select(doc, Rect{1, 1, 4, 3}, [](int x, int y) { return x * y % 3 == 1; });
    const std::vector<uint32_t> before = PixelsOf(doc);
    Click("InvertSel1");
    const std::vector<uint32_t> inverted = PixelsOf(doc);
    // XOR with the one bit shows that each pixel's selection flips while its colour and other tags
    // stay.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(inverted[i], before[i] ^ PixelTag::Selected) << i;
    EXPECT_EQ(BoxOf(doc), (std::vector<int>{0, 0, 8, 6}));
    EXPECT_NE(doc.outline, nullptr);
    Click("InvertSel1");
    EXPECT_EQ(PixelsOf(doc), before);
    // The bits return to the first selection but the box does not shrink back to 1,1,4,3: each
    // inversion sets it to the whole image.
    EXPECT_EQ(BoxOf(doc), (std::vector<int>{0, 0, 8, 6}));
    EXPECT_EQ(FakeHistory::calls, (std::vector<std::string>{"push InvSel 0,0,8,6", "push InvSel 0,0,8,6"}));
}

TEST_F(EditCommands, ClearSelectionDropsTheSelectionWithItsState) {
    UDBuffer& doc = NewDocument(6, 6, 0x00123456);
    Select(doc, Rect{1, 2, 3, 4}, [](int, int) { return true; });
    Click("ClearSel1");
    EXPECT_EQ(doc.outline, nullptr);
    EXPECT_EQ(PixelsOf(doc), std::vector<uint32_t>(36, 0x00123456));
    // The state covers just the selection box, since no pixel outside it changes.
    EXPECT_EQ(FakeHistory::calls, (std::vector<std::string>{"push DelSel 1,2,3,4"}));
}

TEST_F(EditCommands, EditMenuShowsTheNewestStatesAndHoldsThemWhileAToolIsBetweenSteps) {
    UDBuffer& doc = NewDocument(4, 4, 0x00FFFFFF);
    TMenuItem* undo = form->Find<TMenuItem>("Undo1");
    TMenuItem* redo = form->Find<TMenuItem>("Redo1");
    form->Edit1Click(form->MainMenu);
    // Without a state the caption has no action name and the item is disabled.
    EXPECT_EQ(undo->Caption(), Text("UndoMenu"));
    EXPECT_FALSE(undo->Enabled());

    Click("Delete1");
    FakeHistory::calls.clear();
    struct Case {
        int toolStep;
        bool enabled;
    } cases[] = {{2, false}, {0, true}};
    for (const Case& c : cases) {
        ToolStep = c.toolStep;
        form->Edit1Click(form->MainMenu);
        // The name of the newest state stays in the caption even while a tool step disables the
        // item.
        EXPECT_EQ(undo->Caption(), Text("UndoMenu") + " " + Text("DeleteImg")) << c.toolStep;
        EXPECT_EQ(undo->Enabled(), c.enabled) << c.toolStep;
        EXPECT_EQ(redo->Caption(), Text("RedoMenu")) << c.toolStep;
        EXPECT_FALSE(redo->Enabled()) << c.toolStep;
    }
    // The menu was last refreshed at step 0, so Undo1 is still enabled here. The handlers must
    // check the step themselves, for the menu and the buttons alike.
    ToolStep = 2;
    Click("Undo1");
    form->UndoBtn->OnClick(form->UndoBtn);
    form->RedoBtn->OnClick(form->RedoBtn);
    EXPECT_TRUE(FakeHistory::calls.empty());
    ToolStep = 0;
    form->UndoBtn->OnClick(form->UndoBtn);
    form->RedoBtn->OnClick(form->RedoBtn);
    // One entry for each button: the three clicks made between steps left nothing behind.
    EXPECT_EQ(FakeHistory::calls, (std::vector<std::string>{"undo", "redo"}));
    EXPECT_EQ(doc.undoList, nullptr);
}

TEST_F(EditCommands, StandardBarButtonsGiveTheMenuCommands) {
    UDBuffer& doc = NewDocument(3, 3, 0x00445566);
    form->BackCol->SetColor(ColorOfPixel(0x00FF00FF));
    form->Find<TControl>("CopyBtn")->OnClick(form->Find<TControl>("CopyBtn"));
    EXPECT_EQ(ClipboardDib(), FilledDib(3, 3, 0x00445566));
    form->Find<TControl>("DeleteBtn")->OnClick(form->Find<TControl>("DeleteBtn"));
    EXPECT_EQ(PixelsOf(doc), std::vector<uint32_t>(9, 0x00FF00FF));
    form->Find<TControl>("PasteBtn")->OnClick(form->Find<TControl>("PasteBtn"));
    // The paste may leave the pixel selected, depending on the brush setting, so only the colour
    // is compared.
    EXPECT_EQ(*doc.At(1, 1) & PixelTag::ColorMask, 0x00445566u);
    const int windows = ImageFormCount;
    form->Find<TControl>("PasteAsNewBtn")->OnClick(form->Find<TControl>("PasteAsNewBtn"));
    EXPECT_EQ(ImageFormCount, windows + 1);
    // The window just made is now the active image, so Cut fills that one and not the first
    // document.
    form->Find<TControl>("CutBtn")->OnClick(form->Find<TControl>("CutBtn"));
    EXPECT_EQ(PixelsOf(*ActiveImage), std::vector<uint32_t>(9, 0x00FF00FF));
}

}  // namespace
