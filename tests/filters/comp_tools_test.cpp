// The component tools on a real image window, with a component that lives in
// this test program: runs from the menu with and without a dialog, Preview,
// OK, Cancel, Stop, the close box, the brush, and the component's messages.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/tool_support/line_chain.h"
#include "app/tool_support/logging_tool.h"
#include "brush_engine.h"
#include "button.h"
#include "check_box.h"
#include "comp_call.h"
#include "comp_support.h"
#include "document/undo.h"
#include "input/key_dispatch.h"
#include "label.h"
#include "lang/lang.h"
#include "scroll_bar.h"
#include "shell/private_messages.h"
#include "shell/progress.h"
#include "spin_edit.h"
#include "tools/language_scope.h"
#include "tools/test_brushes.h"
#include "ui/pump.h"
#include "utf8.h"
#include "view/view_control.h"
#include "windows/image_forms.h"

namespace {

// What the component in this program saw and does.
struct TestComponentLog {
    // Codes in order of arrival. The tests read the ends of this list to see that a run is framed
    // by QXC_START and QXC_END, and Count searches it.
    std::vector<int32_t> codes;
    int imageRuns = 0;    // QXC_PROCESS on the picture
    int previewRuns = 0;  // QXC_PROCESS on the instant preview
    // A copy of the block, so a test can still read the values after the call that delivered them
    // has returned.
    std::vector<uint8_t> lastParams;
    CompHost lastHost{};
    // Run inside a process call on the picture, before the pixels are written.
    std::function<bool()> duringRun;  // false: stop without writing
    bool faultOnPreview = false;      // a process call on the instant preview writes through null
} Component;

}  // namespace

// Inverts the colour of the area (of the selected pixels when asked),
// keeping each pixel's tag byte.
extern "C" __declspec(dllexport) void QXCPROCESS(void* data, int32_t code) {
    // Logged before any branch, so codes that need no work here, such as QXC_START and QXC_END,
    // are recorded too.
    Component.codes.push_back(code);
    if (code == QXC_PARAMS) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Relies on the caller passing at least QXC_PARAM_BLOCK readable bytes with QXC_PARAMS.
        // For QXC_PROCESS the same pointer is taken as a CompHost instead.
        Component.lastParams.assign(bytes, bytes + QXC_PARAM_BLOCK);
        return;
    }
    if (code != QXC_PROCESS) return;
    const CompHost& h = *static_cast<const CompHost*>(data);
    Component.lastHost = h;
    // Counted before the fault and before duringRun, so a run that faults or is stopped still
    // counts as a run.
    if (h.preview)
        ++Component.previewRuns;
    else
        ++Component.imageRuns;
    if (h.preview && Component.faultOnPreview) {
        // The pointer itself is volatile as well as what it points to, so the compiler can neither
        // assume that it is null nor remove the store. The write therefore really raises an access
        // violation inside the call.
        volatile int* volatile nowhere = nullptr;
        *nowhere = code;
    }
    // A hook that returns false ends the call with dest untouched. Preview runs skip the hook, so
    // it cannot disturb the instant preview.
    if (!h.preview && Component.duringRun && !Component.duringRun()) return;
    // The area is inclusive on all four sides: left 0 and right 29 cover 30 columns.
    for (int y = h.top; y <= h.bottom; ++y)
        for (int x = h.left; x <= h.right; ++x) {
            // Rows follow each other without padding, so the index is y * width + x. The casts
            // make the multiplication in size_t and not in int.
            const size_t i = size_t(y) * size_t(h.width) + size_t(x);
            if (h.selectionOnly && !(h.source[i] & 0x4000000)) continue;
            // Reads source and writes dest, so a repeated run on the same source gives the same
            // result and does not invert back. Example: 0x00123456 becomes 0x00EDCBA9, and the top
            // byte passes through unchanged.
            h.dest[i] = (h.source[i] & 0xFF000000u) | (~h.source[i] & 0xFFFFFF);
        }
}

namespace {

// Path of the running executable in UTF-8. Entry uses it as the component's module name, which is
// how the host comes to call the QXCPROCESS exported here.
std::string ThisProgram() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return WideToUtf8(path);
}

// Copies the picture row by row, so pixel (x, y) is at y * width + x. The top byte is included,
// which makes comparisons of two copies sensitive to tags as well as colours.
std::vector<uint32_t> Pixels(const Buffer& b) {
    std::vector<uint32_t> v;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) v.push_back(*b.At(x, y));
    return v;
}

// The value expected after one run, by the same formula as QXCPROCESS. Applying it twice gives the
// original pixel, so an even number of accumulated runs would look like no run at all.
uint32_t Inverted(uint32_t p) { return (p & 0xFF000000u) | (~p & 0xFFFFFF); }

// Walks from the newest state along the older links. States on the redo list are not counted.
int UndoCount(const UDBuffer& d) {
    int n = 0;
    for (UndoEntry* e = d.undoList; e; e = e->older) ++n;
    return n;
}

// Gives each test installed undo hooks, a recorded message box, a cleared component log and a
// plain tool as the current one. Since the plain tool is selected before a component is chosen, a
// test can tell that a command has ended by finding it current again.
class CompToolsTest : public CompDialogTest {
protected:
    void SetUp() override {
        CompDialogTest::SetUp();
        // Saved before InstallDocumentUndo replaces them, because TearDown puts this copy back.
        hooks_ = DocumentUndo;
        InstallDocumentUndo();
        UndoMem = 1 << 20;
        UndoDisk = 1 << 20;
        startup::InstallProgressCallbacks();
        // Stands in for the real box: the text is recorded and answered with IDOK at once, so a
        // test never waits for a user and can count the boxes shown.
        previousBox_ = SetLangMessageBoxFunc([this](const std::string& text, const std::string&, UINT) {
            messages.push_back(text);
            return IDOK;
        });
        // The log is a global shared by all tests, so counts and a leftover duringRun from an
        // earlier test have to go before any tool is selected.
        Component = TestComponentLog{};
        SelectTool(&plain, true, -1);
    }
    void TearDown() override {
        // A test may end, or fail, with the component still chosen. Its tool is left first, while
        // the picture and the dialog still exist.
        if (CurrentTool == &ComponentTool || CurrentTool == &ComponentBrushTool) SelectTool(&plain, true, -1);
        Application->FreeReleasedForms();
        // The states are dropped while the hooks installed by SetUp are still in force.
        if (ActiveImage) {
            while (ActiveImage->undoList) DropUndo(*ActiveImage);
            while (ActiveImage->redoList) DropRedo(*ActiveImage);
        }
        // The replacement captures this fixture, so it must not stay installed once the fixture is
        // gone.
        SetLangMessageBoxFunc(previousBox_);
        Component = TestComponentLog{};
        CompDialogTest::TearDown();
        // Comes after the base class has torn down, so the installed hooks stay in force until
        // then.
        DocumentUndo = hooks_;
    }

    // Opens a window and fills its picture directly, without an undo state. The fixed seed gives
    // the same pixels on every run, and the mask clears the top byte, so no pixel starts with a
    // tag.
    UDBuffer& Image(int width, int height) {
        NewImageWindow(width, height, "");
        std::mt19937 rng(11);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) *ActiveImage->At(x, y) = uint32_t(rng()) & 0x00FFFFFF;
        return *ActiveImage;
    }
    // Makes a table entry that calls back into this program. Tests that expect a visible Preview
    // button pass "P", and those that watch the instant preview pass "W".
    QXCDSTR& Entry(const std::vector<std::string>& lines, const std::string& options = "") {
        QXCDSTR& e = MakeComponentEntry(lines, options);
        e.fileName = ThisProgram();
        return e;
    }
    // Selects the component as the menu does. Without parameters the whole run is over when this
    // returns; otherwise the dialog is open.
    void Choose() { SelectTool(&ComponentTool, true, -1); }
    int Count(int32_t code) const {
        int n = 0;
        for (int32_t c : Component.codes) n += c == code;
        return n;
    }

    std::vector<std::string> messages;
    ToolLog log;
    // Declared after log because its constructor takes log, and members are built in the order of
    // their declaration.
    LoggingTool plain{"plainTool", log};

private:
    DocumentUndoHooks hooks_;
    LangMessageBoxFunc previousBox_;
};

TEST_F(CompToolsTest, WithoutParametersItRunsOnceAndHandsBack) {
    UDBuffer& doc = Image(30, 20);
    const std::vector<uint32_t> before = Pixels(doc);
    const int changes = doc.changes;
    Entry({"", "I"});  // no line longer than two characters
    Choose();
    EXPECT_EQ(Component.imageRuns, 1);
    EXPECT_EQ(doc.changes, changes + 1);
    EXPECT_EQ(CurrentTool, &plain);
    EXPECT_EQ(CompForm, nullptr);
    // Row 4, column 3 of a picture 30 wide is index 4 * 30 + 3 = 123 in the copy.
    EXPECT_EQ(*doc.At(3, 4), Inverted(before[4 * 30 + 3]));
    EXPECT_EQ(UndoCount(doc), 1);
    // At least the start, one process call and the end.
    ASSERT_GE(Component.codes.size(), 3u);
    EXPECT_EQ(Component.codes.front(), QXC_START);
    EXPECT_EQ(Component.codes.back(), QXC_END);
    // One undo gives the picture from before.
    ASSERT_TRUE(UndoStep(doc, true));
    EXPECT_EQ(Pixels(doc), before);
}

// The component inverts every pixel, holes too: what it writes at a hole is
// dropped, by the tool's run and by the brush's stamps.
TEST_F(CompToolsTest, WhatTheComponentWritesAtAHoleIsDropped) {
    constexpr uint32_t kKey = 0x0404FC;
    UDBuffer& doc = Image(30, 20);
    doc.keyColour = kKey;
    // One hole in each of the 30 columns, spread over the rows: column 3 gets row 21 % 20 = 1.
    for (int i = 0; i < 30; ++i) *doc.At(i, (i * 7) % 20) = kKey;
    const std::vector<uint32_t> before = Pixels(doc);
    Entry({"", "I"});
    Choose();
    EXPECT_EQ(Component.imageRuns, 1);
    const std::vector<uint32_t> after = Pixels(doc);
    // The expectation is decided by the old pixel value and not by position, so a random pixel
    // that happened to equal the key would be judged correctly too.
    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], before[i] == kKey ? kKey : Inverted(before[i])) << i;
}

TEST_F(CompToolsTest, PreviewTwiceRunsOnceAndOkAddsOneUndoStateWithoutRunning) {
    UDBuffer& doc = Image(40, 30);
    const std::vector<uint32_t> before = Pixels(doc);
    Entry({"S,Amount,0,255,10"}, "P");
    Choose();
    ASSERT_NE(CompForm, nullptr);
    EXPECT_EQ(CurrentTool, &ComponentTool);
    EXPECT_TRUE(CompForm->PreviewBtn->Visible());
    CompForm->PreviewBtnClick(CompForm->PreviewBtn);
    // Nothing has changed since the first click, so the result already on the picture is reused
    // and the run count stays at 1.
    CompForm->PreviewBtnClick(CompForm->PreviewBtn);
    EXPECT_EQ(Component.imageRuns, 1);
    EXPECT_EQ(UndoCount(doc), 0);
    EXPECT_EQ(*doc.At(5, 5), Inverted(before[5 * 40 + 5]));
    // Taken after the previews, so the difference checked below belongs to OK alone.
    const int changes = doc.changes;
    CompForm->OkBtnClick(CompForm->OkBtn);
    EXPECT_EQ(Component.imageRuns, 1);
    EXPECT_EQ(UndoCount(doc), 1);
    EXPECT_EQ(doc.changes, changes + 1);
    EXPECT_EQ(CurrentTool, &plain);
    EXPECT_EQ(*doc.At(5, 5), Inverted(before[5 * 40 + 5]));
    // The values of a final run are kept for the next time.
    EXPECT_EQ(GetInt(CompTable[0].values.data()), 10);
}

// A new drawing colour or a moved visible part goes to the component with
// the next run, although the values did not change.
TEST_F(CompToolsTest, ColourChangeAndMovedViewMakeTheNextPreviewRunAgain) {
    Image(40, 30);
    Entry({"S,Amount,0,255,10"}, "P");
    Choose();
    ASSERT_NE(CompForm, nullptr);
    CompForm->PreviewBtnClick(CompForm->PreviewBtn);
    ASSERT_EQ(Component.imageRuns, 1);
    // Announces the drawing colours anew, which is enough to make the last result out of date even
    // though the slider still stands at 10.
    RefreshToolColors();
    CompForm->PreviewBtnClick(CompForm->PreviewBtn);
    EXPECT_EQ(Component.imageRuns, 2);
    // The counter-check: with nothing new since the last run, the count stays at 2.
    CompForm->PreviewBtnClick(CompForm->PreviewBtn);
    EXPECT_EQ(Component.imageRuns, 2);
    CurrentImageWindowHost().MarkPreviewsStale();
    CompForm->PreviewBtnClick(CompForm->PreviewBtn);
    EXPECT_EQ(Component.imageRuns, 3);
}

TEST_F(CompToolsTest, CancelAfterPreviewPutsThePictureBackWithoutUndoState) {
    UDBuffer& doc = Image(25, 25);
    const std::vector<uint32_t> before = Pixels(doc);
    QXCDSTR& e = Entry({"I,Radius,0,100,5"}, "P");
    Choose();
    ASSERT_NE(CompForm, nullptr);
    // Differs from the default 5, so the last check can tell whether the cancelled value leaked
    // into the kept ones.
    dynamic_cast<TRxSpinEdit*>(e.paramControls[0].first)->SetValue(77);
    CompForm->PreviewBtnClick(CompForm->PreviewBtn);
    // Makes sure the preview really altered the picture; otherwise the comparison after Cancel
    // would prove nothing.
    EXPECT_NE(Pixels(doc), before);
    CompForm->CancelBtnClick(CompForm->CancelBtn);
    EXPECT_EQ(CurrentTool, &plain);
    EXPECT_EQ(Pixels(doc), before);
    EXPECT_EQ(UndoCount(doc), 0);
    // Values of a cancelled run are not kept.
    EXPECT_EQ(GetInt(CompTable[0].values.data()), 5);
}

TEST_F(CompToolsTest, StopDuringOkLeavesThePictureAndTheDialog) {
    UDBuffer& doc = Image(20, 20);
    const std::vector<uint32_t> before = Pixels(doc);
    Entry({"I,Radius,0,100,5"});
    Choose();
    ASSERT_NE(CompForm, nullptr);
    // The user presses Stop while the component works; it asks for progress.
    Component.duringRun = [] {
        // While a run is in progress the Preview button works as Stop, so this click requests the
        // stop and does not start a preview.
        CompForm->PreviewBtnClick(CompForm->PreviewBtn);
        // An answer of 0 means go on. After the stop the answer is not 0, so the lambda returns
        // false and the component leaves without writing.
        return SendMessageW(MainForm->Handle(), QXCM_PROGRESS, 1, 0) == 0;
    };
    CompForm->OkBtnClick(CompForm->OkBtn);
    EXPECT_EQ(Component.imageRuns, 1);
    EXPECT_EQ(CurrentTool, &ComponentTool);
    ASSERT_NE(CompForm, nullptr);
    EXPECT_EQ(Pixels(doc), before);
    EXPECT_EQ(UndoCount(doc), 0);
    // The button has changed back from Stop, and OK is usable again, so the dialog is ready for
    // another attempt.
    EXPECT_EQ(CompForm->PreviewBtn->Caption(), LangText("&Preview"));
    EXPECT_TRUE(CompForm->OkBtn->Enabled());
    // A later OK runs again and is kept.
    Component.duringRun = nullptr;
    CompForm->OkBtnClick(CompForm->OkBtn);
    EXPECT_EQ(Component.imageRuns, 2);
    EXPECT_EQ(CurrentTool, &plain);
    EXPECT_EQ(UndoCount(doc), 1);
    // Index 21 is pixel (1, 1) in a picture 20 wide: 1 * 20 + 1.
    EXPECT_EQ(*doc.At(1, 1), Inverted(before[21]));
}

TEST_F(CompToolsTest, StopDuringOkKeepsTheEarlierUndoHistory) {
    UDBuffer& doc = Image(16, 16);
    // Earlier work of the user.
    ASSERT_TRUE(PushUndo(doc, "Earlier", &doc, -1, -1, -1, -1));
    *doc.At(0, 0) = 0x123456;
    // Taken after the user's change, so a stop that went back one state too far would show as a
    // difference at (0, 0).
    const std::vector<uint32_t> before = Pixels(doc);
    Entry({"I,Radius,0,100,5"});
    Choose();
    Component.duringRun = [] {
        CompForm->PreviewBtnClick(CompForm->PreviewBtn);
        return false;
    };
    CompForm->OkBtnClick(CompForm->OkBtn);
    EXPECT_EQ(Pixels(doc), before);
    EXPECT_EQ(UndoCount(doc), 1);
    ASSERT_NE(doc.undoList, nullptr);
    // The count alone would not tell whose state is left. The key shows that it is the user's own
    // and not one made for the stopped run.
    EXPECT_EQ(doc.undoList->key, "Earlier");
}

TEST_F(CompToolsTest, CloseBoxActsAsCancelAndRemembersThePlace) {
    UDBuffer& doc = Image(20, 20);
    const std::vector<uint32_t> before = Pixels(doc);
    Entry({"I,Radius,0,100,5"}, "P");
    Choose();
    ASSERT_NE(CompForm, nullptr);
    CompForm->PreviewBtnClick(CompForm->PreviewBtn);
    CompForm->SetBounds(123, 77, CompForm->Width(), CompForm->Height());
    SendMessageW(CompForm->Handle(), WM_CLOSE, 0, 0);
    // The dialog may outlive the close message, so messages are pumped until CompForm is cleared;
    // only then are the released forms freed and the results checked.
    PumpUntil([] { return CompForm == nullptr; });
    Application->FreeReleasedForms();
    EXPECT_EQ(CurrentTool, &plain);
    EXPECT_EQ(CompFormLeft, 123);
    EXPECT_EQ(CompFormTop, 77);
    EXPECT_EQ(Pixels(doc), before);
    // Closing the dialog and leaving the tool together tell the component only once that it is
    // finished.
    EXPECT_EQ(Count(QXC_END), 1);
    // The next dialog opens there.
    Choose();
    ASSERT_NE(CompForm, nullptr);
    auto* fresh = new TCompForm(Application);
    EXPECT_EQ(fresh->Left(), 123);
    EXPECT_EQ(fresh->Top(), 77);
    fresh->closing = true;
    delete fresh;
}

TEST_F(CompToolsTest, InstantPreviewRunsOnTheScaledCopy) {
    Image(400, 100);
    Entry({"S,Amount,0,255,10"}, "W");
    Choose();
    ASSERT_NE(CompForm, nullptr);
    // The 400 by 100 picture is scaled by 0.3 on both sides, giving 120 by 30, so the proportions
    // are kept.
    EXPECT_EQ(PreviewSource.Width(), 120);
    EXPECT_EQ(PreviewSource.Height(), 30);
    EXPECT_GE(Component.previewRuns, 1);
    EXPECT_EQ(Component.lastHost.preview, 1);
    EXPECT_EQ(Component.lastHost.width, 120);
    // Only the colour bits are compared. PreviewSource stays as the unchanged input and
    // PreviewDest receives the inverted copy.
    EXPECT_EQ(*PreviewDest.At(3, 3) & 0xFFFFFF, ~*PreviewSource.At(3, 3) & 0xFFFFFF);
    const int runs = Component.previewRuns;
    // Moving the slider is enough to start a new preview run; no button is pressed.
    dynamic_cast<TScrollBar*>(CompTable[0].paramControls[0].first)->SetPosition(99);
    EXPECT_GT(Component.previewRuns, runs);
    ASSERT_EQ(Component.lastParams.size(), size_t(QXC_PARAM_BLOCK));
    // The first integer of the parameter block is the value of the first parameter, here the new
    // slider position.
    EXPECT_EQ(GetInt(Component.lastParams.data()), 99);
    EXPECT_EQ(Component.imageRuns, 0);
}

// A component that faults in its instant preview shows one box for the menu
// choice: neither a later preview nor OK runs it again in that command; the
// next choice of it calls it again.
TEST_F(CompToolsTest, AComponentThatFaultedIsNotRunAgainByTheSameCommand) {
    UDBuffer& doc = Image(400, 100);
    const std::vector<uint32_t> before = Pixels(doc);
    Entry({"S,Amount,0,255,10"}, "PW");
    Component.faultOnPreview = true;
    Choose();
    ASSERT_NE(CompForm, nullptr);
    EXPECT_EQ(Component.previewRuns, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(LangText("ErrQXC")), std::string::npos);
    EXPECT_TRUE(CompFaultedInCommand());

    // Without a fault this move would start another preview run and the click would start a run on
    // the picture. After one, both must do nothing for the rest of the command.
    dynamic_cast<TScrollBar*>(CompTable[0].paramControls[0].first)->SetPosition(99);
    CompForm->PreviewBtnClick(CompForm->PreviewBtn);
    EXPECT_EQ(Component.previewRuns, 1) << "no second preview run";
    EXPECT_EQ(Component.imageRuns, 0) << "no run on the picture";
    EXPECT_EQ(messages.size(), 1u) << "one box for the command";
    EXPECT_EQ(Pixels(doc), before);
    CompForm->CancelBtnClick(CompForm->CancelBtn);
    Application->FreeReleasedForms();
    EXPECT_EQ(CurrentTool, &plain);
    EXPECT_EQ(Pixels(doc), before);

    // The next command calls the component again.
    Component.faultOnPreview = false;
    messages.clear();
    Choose();
    ASSERT_NE(CompForm, nullptr);
    EXPECT_FALSE(CompFaultedInCommand());
    // One run that faulted in the first command plus one in the new command.
    EXPECT_EQ(Component.previewRuns, 2);
    EXPECT_TRUE(messages.empty());
}

// The dialog writes in "MS Sans Serif", its rows included, and its copyright
// line in a small Arial.
TEST_F(CompToolsTest, TheDialogsFonts) {
    Image(40, 30);
    Entry({"S,Amount,0,255,10", "C,Sharp,1"}, "PW");
    Choose();
    ASSERT_NE(CompForm, nullptr);
    ASSERT_NE(CompForm->CopyrightMessage->OwnFont(), nullptr);
    EXPECT_EQ(CompForm->CopyrightMessage->OwnFont()->Name(), "Arial");
    EXPECT_EQ(CompForm->CopyrightMessage->OwnFont()->Size(), 7);
    int checked = 0;
    for (TControl* c : CompForm->Controls()) {
        const TFont* font = nullptr;
        if (auto* s = dynamic_cast<TSystemControl*>(c)) font = s->OwnFont();
        else if (auto* l = dynamic_cast<TLabel*>(c); l && l != CompForm->CopyrightMessage) font = l->OwnFont();
        else continue;
        SCOPED_TRACE(c->Name);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->Name(), "MS Sans Serif");
        ++checked;
    }
    // Guards against an empty pass: if the loop matched too few controls, its font checks would
    // succeed without having tested the dialog.
    EXPECT_GE(checked, 8) << "the buttons, the check box and the rows";
}

TEST_F(CompToolsTest, MessagesOnlyReachARunningComponentTool) {
    UDBuffer& doc = Image(20, 10);
    Entry({"S,Amount,0,255,10"}, "P");
    // No component tool: ignored.
    TMessage m{QXCM_SET_PARAM, 1, 50, 0};
    HandleComponentMessage(m);
    EXPECT_EQ(m.Result, 0);
    Choose();
    ASSERT_NE(CompForm, nullptr);
    auto* bar = dynamic_cast<TScrollBar*>(CompTable[0].paramControls[0].first);
    // The low word of w is the parameter number, counted from 1, and the high word says which
    // property to set. So 1 | (QXCS_MIN << 16) with 20 sets the minimum of the first slider to 20.
    // For QXCM_RESIZE, w is the width and l the height.
    const struct {
        UINT msg;
        WPARAM w;
        LPARAM l;
    } steps[] = {
        {QXCM_SET_PARAM, 1 | (QXCS_MIN << 16), 20},
        {QXCM_SET_PARAM, 1 | (QXCS_DECIMALS << 16), 4},  // no decimals on a slider: nothing
        {QXCM_SET_PARAM, 13, 5},                         // no parameter 13
        {QXCM_PREVIEW_OFF, 0, 0},
        {QXCM_SET_PARAM, 1, 60},                         // value without preview updates
        {QXCM_RESIZE, 0, 50},                            // bad sizes do nothing
        {QXCM_RESIZE, 30, 0},
        {QXCM_RESIZE, 30, 70000},
        {QXCM_RESIZE, 0xFFFF0000 | 5, -3},
    };
    const int previews = Component.previewRuns;
    for (const auto& s : steps) {
        TMessage msg{s.msg, s.w, s.l, 0};
        HandleComponentMessage(msg);
    }
    // The valid steps took effect although invalid ones were mixed in between: the minimum is 20
    // and the last position is 60.
    EXPECT_EQ(bar->Min(), 20);
    EXPECT_EQ(bar->Position(), 60);
    EXPECT_EQ(CompPreviewEnabled, 0);
    EXPECT_EQ(Component.previewRuns, previews);
    EXPECT_EQ(doc.Width(), 20);
    EXPECT_EQ(doc.Height(), 10);
    // A good size takes effect and the host record follows the new picture.
    TMessage resize{QXCM_RESIZE, 33, 17, 0};
    HandleComponentMessage(resize);
    EXPECT_EQ(ActiveImage->Width(), 33);
    EXPECT_EQ(ActiveImage->Height(), 17);
    // The record holds a raw pointer to the pixels, so it has to follow the resized picture;
    // otherwise the next run would write to the old pixels.
    EXPECT_EQ(CompHostRecord.dest, ActiveImage->pixels);
    EXPECT_EQ(CompHostRecord.width, 33);
    EXPECT_EQ(CompHostRecord.height, 17);
    TMessage on{QXCM_PREVIEW_ON, 0, 0, 0};
    HandleComponentMessage(on);
    EXPECT_EQ(CompPreviewEnabled, 1);
    // Without a run in progress the progress step reports "stopped".
    TMessage step{QXCM_PROGRESS, 1, 0, 0};
    HandleComponentMessage(step);
    EXPECT_EQ(step.Result, 1);
}

TEST_F(CompToolsTest, APostedTextOrNumberIsReadGuardedAndABadPointerDoesNothing) {
    Image(20, 10);
    Entry({"F,Amount,1,0.5,0,10,2.5", "B,Go"}, "P");
    Choose();
    ASSERT_NE(CompForm, nullptr);
    auto* spin = dynamic_cast<TRxSpinEdit*>(CompTable[0].paramControls[0].first);
    TControl* go = CompTable[0].paramControls[1].first;
    ASSERT_TRUE(spin && go);
    // Memory that cannot be read: reserved, never committed.
    void* nowhere = VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(nowhere, nullptr);
    // A posted message carries only the address, so the text and the numbers must still exist when
    // the message loop gets to read them.
    static const char kStart[] = "Start";
    static const double kAmount = 7.5, kLimit = 4.0;
    struct Case {
        WPARAM w;
        LPARAM l;
        double value, maximum;
        std::string caption;
    };
    // The rows build on each other. The first three have unreadable addresses and leave everything
    // at 2.5, 10 and "Go". The readable ones then set the caption and the value 7.5, and the last
    // lowers the maximum to 4, which pulls the value down from 7.5 to 4 as well.
    const Case cases[] = {
        {1 | (QXCS_VALUE << 16), LPARAM(nowhere), 2.5, 10, "Go"},
        {2 | (QXCS_CAPTION << 16), LPARAM(nowhere), 2.5, 10, "Go"},
        {1 | (QXCS_MAX << 16), LPARAM(nowhere), 2.5, 10, "Go"},
        {2 | (QXCS_CAPTION << 16), LPARAM(kStart), 2.5, 10, "Start"},
        {1 | (QXCS_VALUE << 16), LPARAM(&kAmount), 7.5, 10, "Start"},
        {1 | (QXCS_MAX << 16), LPARAM(&kLimit), 4, 4, "Start"},
    };
    for (const Case& c : cases) {
        // Posted, as a component may: it is read later, from the message loop.
        ASSERT_TRUE(PostMessageW(MainForm->Handle(), QXCM_SET_PARAM, c.w, c.l));
        // The messages are handled here and not inside PostMessageW, so the checks have to come
        // after this call.
        Application->ProcessMessages();
        EXPECT_DOUBLE_EQ(spin->Value(), c.value) << std::hex << c.w;
        EXPECT_DOUBLE_EQ(spin->MaxValue(), c.maximum) << std::hex << c.w;
        EXPECT_EQ(go->Caption(), c.caption) << std::hex << c.w;
    }
    // MEM_RELEASE requires a size of 0 and gives back the whole reservation.
    VirtualFree(nowhere, 0, MEM_RELEASE);
}

TEST_F(CompToolsTest, PreviewMessageRunsAndCancelMessageHandsBack) {
    UDBuffer& doc = Image(12, 12);
    const std::vector<uint32_t> before = Pixels(doc);
    Entry({"I,Radius,0,100,5"});
    Choose();
    TMessage preview{QXCM_PREVIEW, 0, 0, 0};
    HandleComponentMessage(preview);
    // The run is complete when the message handler returns, and it needs no Preview option in the
    // entry.
    EXPECT_EQ(Component.imageRuns, 1);
    TMessage cancel{QXCM_CANCEL, 0, 0, 0};
    HandleComponentMessage(cancel);
    EXPECT_EQ(CurrentTool, &plain);
    EXPECT_EQ(Pixels(doc), before);
}

TEST_F(CompToolsTest, AMissingModuleHandsBackWithoutAMessage) {
    Image(10, 10);
    QXCDSTR& e = Entry({"I,Radius,0,100,5"});
    // Names a file that is not there. The entry does have a parameter, so the missing dialog below
    // is due to the module and not to an empty parameter list.
    e.fileName = ThisProgram() + ".none";
    Choose();
    EXPECT_EQ(CurrentTool, &plain);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(CompForm, nullptr);
    // Not even QXC_START arrives, since there is no module to call.
    EXPECT_TRUE(Component.codes.empty());
}

}  // namespace

namespace {

TEST_F(CompToolsTest, BrushStampsDoNotAccumulateAndTheStrokeIsOneUndoState) {
    constexpr uint32_t kKey = 0x0404FC;
    UDBuffer& doc = Image(40, 20);
    // Holes under the stroke stay holes.
    doc.keyColour = kKey;
    *doc.At(11, 11) = kKey;
    *doc.At(13, 9) = kKey;
    const std::vector<uint32_t> before = Pixels(doc);
    QXCDSTR& e = Entry({"S,Amount,0,255,10"});
    e.toolVariant = 0;
    // The brush buffers are globals. Their contents are moved aside here and moved back at the
    // end, so later tests find their brush unchanged.
    Buffer savedBrush = std::move(static_cast<Buffer&>(BrushImage));
    Buffer savedWorking = std::move(static_cast<Buffer&>(ColoredBrush));
    ASSERT_TRUE(BrushImage.Alloc(Pair<int>{5, 5}));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) *BrushImage.At(x, y) = 0;
    // The working copy follows the brush, as after every change of the brush.
    ColorizeBrush(false);
    SelectTool(&ComponentBrushTool, true, 0);
    ASSERT_EQ(CurrentTool, &ComponentBrushTool);
    ASSERT_NE(CompForm, nullptr);
    // A stroke writes to the picture directly, so there is no final run for an OK button to start.
    EXPECT_FALSE(CompForm->OkBtn->Visible());
    int ax = 0, ay = 0;
    // A stamp begins at the mouse position minus this offset, so the expected area below is
    // computed from it and not from fixed numbers.
    BrushAnchorOffset(ax, ay);
    // The press as the dispatch makes it: the undo state, then the drag.
    ASSERT_TRUE(PushUndo(doc, ComponentBrushTool.key, &doc, -1, -1, -1, -1));
    // The step and the mouse position are set by hand, in place of the dispatch.
    ToolStep = 3;
    // The stamps are 5 wide and 2 apart, so they share 3 columns. Inverting those twice would
    // bring back the old colours, which is how accumulation would show.
    const int points[][2] = {{10, 10}, {12, 10}};
    for (const auto& p : points) {
        ToolX = p[0];
        ToolY = p[1];
        ComponentBrushTool.MouseMove();
    }
    ToolStep = 1;
    ComponentBrushTool.MouseMove();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            // The union of both stamps, 7 columns by 5 rows. With an offset of 2 and 2 it would be
            // columns 8 to 14 and rows 8 to 12, which contains both holes.
            const bool under = y >= 10 - ay && y < 15 - ay && x >= 10 - ax && x < 17 - ax;
            const uint32_t was = before[size_t(y) * 40 + size_t(x)];
            ASSERT_EQ(*doc.At(x, y), under && was != kKey ? Inverted(was) : was) << x << "," << y;
        }
    EXPECT_EQ(UndoCount(doc), 1);
    ASSERT_NE(doc.undoList, nullptr);
    EXPECT_EQ(doc.undoList->left, 10 - ax);
    // The last column is inclusive: the second stamp starts at 12 - ax and ends 4 columns further.
    // The undo state is thus narrowed to the stroke, although it was pushed before the stroke's
    // extent was known.
    EXPECT_EQ(doc.undoList->right, 12 + 4 - ax);
    ASSERT_TRUE(UndoStep(doc, true));
    EXPECT_EQ(Pixels(doc), before);
    // The brush tool is left before its brush buffers are freed and replaced.
    SelectTool(&plain, true, -1);
    BrushImage.Free();
    static_cast<Buffer&>(BrushImage) = std::move(savedBrush);
    static_cast<Buffer&>(ColoredBrush) = std::move(savedWorking);
}


// Starting the brush drops the selection as an undo step of its own: nothing
// of it stays for later commands, and Undo brings it back whole.
TEST_F(CompToolsTest, StartingTheBrushOnASelectionDeselectsWithUndo) {
    UDBuffer& doc = Image(30, 20);
    for (int y = 4; y <= 9; ++y)
        for (int x = 2; x <= 12; ++x) *doc.At(x, y) |= PixelTag::Selected;
    doc.outline = SelectionOutline::Create();
    doc.selLeft = 2, doc.selRight = 12, doc.selTop = 4, doc.selBottom = 9;
    // Taken with the selected marks in place, so the comparison after Undo checks that the marks
    // return along with the colours.
    const std::vector<uint32_t> before = Pixels(doc);
    QXCDSTR& e = Entry({"S,Amount,0,255,10"});
    e.toolVariant = 0;
    SelectTool(&ComponentBrushTool, true, 0);
    ASSERT_EQ(CurrentTool, &ComponentBrushTool);
    // A selection consists of the outline, the box and a mark on each pixel. Each part is checked
    // on its own, because one left behind would still affect later commands.
    EXPECT_EQ(doc.outline, nullptr);
    EXPECT_EQ(doc.viewOutline, nullptr);
    EXPECT_FALSE(doc.HasSelectionBox());
    int selected = 0;
    for (uint32_t p : Pixels(doc)) selected += (p & PixelTag::Selected) != 0;
    EXPECT_EQ(selected, 0) << "no pixel keeps the selected mark";
    int inCopy = 0;
    // The brush keeps a copy of the picture for its strokes, and marks left in that copy could
    // come back with a stamp.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) inCopy += (*ComponentBrushTool.CompImage.At(x, y) & PixelTag::Selected) != 0;
    EXPECT_EQ(inCopy, 0) << "the strokes' copy forgets it too";
    // No stroke has been made, so this one state is the deselection itself.
    EXPECT_EQ(UndoCount(doc), 1);
    SelectTool(&plain, true, -1);
    ASSERT_TRUE(UndoStep(doc, true));
    EXPECT_EQ(Pixels(doc), before);
    EXPECT_TRUE(doc.HasSelectionBox());
    EXPECT_EQ(doc.selLeft, 2);
    EXPECT_EQ(doc.selBottom, 9);
}

// A continuous line chain left waiting, a visit to another picture's window
// and back, then the component with Preview on the picture and OK: each Undo
// gives back exactly the picture before its step.
TEST_F(CompToolsTest, AfterAnInterruptedLineChainEachUndoGivesBackThePictureBeforeItsStep) {
    BrushScope brush;
    MessageTableScope bars{EnglishEntries({"LINEBAR"})};
    form->DrawCol->SetColor(ColorOfPixel(0x00C01020));
    SetOnePixelDrawingBrush();
    form->Show();
    // Two open pictures are needed for the visit: the first NextImage1Click goes to this one and
    // the second comes back.
    NewImageWindow(20, 20, "");  // the other picture
    UDBuffer& doc = Image(70, 45);
    ShowActiveForTheMouse(form);
    const PictureShot opened = Shot(doc);
    // Holds the picture as it was before each step, oldest first, so undoing must walk it from the
    // back.
    std::vector<PictureShot> history;
    DrawWaitingChain({{4, 4}, {60, 10}, {30, 40}}, history);
    ASSERT_EQ(history.front(), opened);
    form->NextImage1Click(nullptr);
    ASSERT_NE(ActiveImage, &doc);
    form->NextImage1Click(nullptr);
    ASSERT_EQ(ActiveImage, &doc);
    // The picture after the chain is also the one before the component's step, so it is what the
    // first Undo has to give back.
    history.push_back(Shot(doc));
    QXCDSTR& e = Entry({"I,Radius,0,100,5"}, "P");
    Choose();
    ASSERT_NE(CompForm, nullptr);
    dynamic_cast<TRxSpinEdit*>(e.paramControls[0].first)->SetValue(40);
    CompForm->PreviewBtnClick(CompForm->PreviewBtn);
    ASSERT_NE(Shot(doc), history.back()) << "the preview shows on the picture";
    CompForm->OkBtnClick(CompForm->OkBtn);
    // The component hands back to the tool that was in use before it, here the line chain and not
    // the plain tool of the fixture.
    ASSERT_EQ(CurrentTool, &LineContTool);
    ASSERT_NE(Shot(doc), history.back());
    // Tests i before lowering it, so the unsigned index runs from size - 1 down to 0 without
    // wrapping. The trace number counts up meanwhile: the first pass is Undo number 1.
    for (size_t i = history.size(); i-- > 0;) {
        SCOPED_TRACE("Undo number " + std::to_string(history.size() - i));
        form->Undo1Click(nullptr);
        ASSERT_TRUE(Shot(doc) == history[i]) << "the picture is not the one before the step";
    }
    // As many undos as there were pictures in the history leave no state over, so each step made
    // exactly one.
    EXPECT_EQ(UndoCount(doc), 0);
    // The streamed text is evaluated only when the check fails, that is, when messages has a first
    // element.
    EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
