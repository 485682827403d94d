// The filter plug-in menu command on real image windows: undo, progress,
// selection, the document the result goes to, and a faulting filter.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "adobe_host.h"
#include "adobe_plugins.h"
#include "adobe_run.h"
#include "adobe_scan.h"
#include "app/main_form_fixture.h"
#include "document/undo.h"
#include "lang/lang.h"
#include "menu.h"
#include "shell/error_box.h"
#include "shell/long_operation.h"
#include "shell/progress.h"

namespace {

namespace fs = std::filesystem;

// A filter reference is the module's full path, a '#' and the entry name. The path starts from the
// running program's folder, so the current directory doesn't matter.
std::string ModuleRef(const char* module, const char* entry) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return (fs::path(path).parent_path() / "adobe_filters" / module).string() + "#" + entry;
}

// A window of the test's own that makes another image window's document the
// active one when its message arrives, as if the active window changed while
// the filter pumped messages.
UDBuffer* SwitchTarget = nullptr;
// The message is posted before the run starts, so this procedure acts only when the run itself
// pumps messages. With SwitchTarget null the message does nothing.
LRESULT CALLBACK SwitchProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_APP + 7 && SwitchTarget) ActiveImage = SwitchTarget;
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Each test gets its own scratch folder, a request file for the probe filter and a message box
// function that answers by itself. NewDocument opens the picture, Pixels copies it before and
// after, and ExpectCleanedUp checks what a run must release.
class AdobeCommandTest : public MainFormTest {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("qx_adobe_cmd_" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(folder_);
        SetEnvironmentVariableA("QX_ADOBE_PROBE", (folder_ / "probe.txt").string().c_str());
        std::ofstream(folder_ / "probe.txt") << "tile 3\n";
        // Answers every box with IDOK without showing it, so a failing run can't hang the test
        // waiting for a click. The former function is kept for TearDown.
        previousBox_ = SetLangMessageBoxFunc([](const std::string&, const std::string&, UINT) { return IDOK; });
    }
    void TearDown() override {
        SetLangMessageBoxFunc(previousBox_);
        SetEnvironmentVariableA("QX_ADOBE_PROBE", nullptr);
        // The pointer refers to the document of a window about to be closed, so it is cleared
        // first.
        SwitchTarget = nullptr;
        // Windows closed as at shutdown leave their undo files to the
        // program's exit: the states the runs pushed go here.
        for (int i = 0; i < ImageFormCount; ++i)
            while (ImageForms[i]->document.undoList) DropUndo(ImageForms[i]->document);
        // Comes after the undo loop because that loop needs the image windows to be still open.
        MainFormTest::TearDown();
        // With an error code, remove_all doesn't throw: a file still in use only leaves the folder
        // behind.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // Paints through ActiveImage, so it relies on the new window becoming the active one. Red
    // follows x and green follows y: pixel (2, 3) is 40, 90, 0x55, which is 0x285A55. The top
    // byte, where the tags are, starts at zero.
    UDBuffer& NewDocument(int w, int h) {
        NewImageWindow(w, h, "");
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) *ActiveImage->At(x, y) = uint32_t(x * 20) << 16 | uint32_t(y * 30) << 8 | 0x55;
        return *ActiveImage;
    }
    // Copies row by row, so pixel (x, y) is at y * width + x. The tag bits are copied too, so
    // comparing two copies also catches a changed tag. A copy is needed because the run changes
    // the document in place.
    static std::vector<uint32_t> Pixels(UDBuffer& doc) {
        std::vector<uint32_t> out;
        for (int y = 0; y < doc.Height(); ++y)
            for (int x = 0; x < doc.Width(); ++x) out.push_back(*doc.At(x, y));
        return out;
    }
    // What the windows look like once a run has ended, however it ended.
    void ExpectCleanedUp() {
        // These checks don't stop at the first failure, so one leftover can't hide another. They
        // apply after success, failure, cancelling and a fault alike.
        EXPECT_FALSE(LongOperationRunning());
        EXPECT_TRUE(IsWindowEnabled(form->Handle()));
        EXPECT_EQ(AdobeHost.handles, nullptr);
        EXPECT_FALSE(AdobeHost.caches.out.block);
    }

    fs::path folder_;
    LangMessageBoxFunc previousBox_;
};

TEST_F(AdobeCommandTest, RunChangesTheWholePictureAndOneUndoTakesItBack) {
    UDBuffer& doc = NewDocument(8, 7);
    const std::vector<uint32_t> before = Pixels(doc);
    ASSERT_EQ(RunAdobeFilterCommand(ModuleRef("adobe_probe.8bf", "ProbeEntry"), "Test Probe"), 0);
    ExpectCleanedUp();
    const std::vector<uint32_t> after = Pixels(doc);
    // The exclusive or inverts the three colour bytes and leaves the tag byte alone: 0x285A55
    // becomes 0xD7A5AA.
    for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], before[i] ^ 0xFFFFFFu) << i;
    ASSERT_NE(doc.undoList, nullptr);
    // One step has to bring back every pixel, so the whole run must be held in a single undo
    // state.
    EXPECT_TRUE(UndoStep(doc, false));
    EXPECT_EQ(Pixels(doc), before);
}

// The plug-in reads the key at a hole and writes its inverse there: that is
// dropped, and the hole stays.
TEST_F(AdobeCommandTest, WhatTheFilterWritesAtAHoleIsDropped) {
    constexpr uint32_t kKey = 0x0404FC;
    UDBuffer& doc = NewDocument(8, 7);
    doc.keyColour = kKey;
    // Puts one hole in each column, at rows 0, 3, 6, 2, 5, 1, 4, 0, so that every row has one too.
    // The hole in column 5 also carries a selection tag: the key must be recognised by the low 24
    // bits alone, and that lone tag must not limit the run to itself.
    for (int i = 0; i < 8; ++i) *doc.At(i, (i * 3) % 7) = i == 5 ? PixelTag::Selected | kKey : kKey;
    const std::vector<uint32_t> before = Pixels(doc);
    ASSERT_EQ(RunAdobeFilterCommand(ModuleRef("adobe_probe.8bf", "ProbeEntry"), "Test Probe"), 0);
    const std::vector<uint32_t> after = Pixels(doc);
    // No painted pixel can equal the key by chance, since their blue is 0x55 and the key's is
    // 0xFC.
    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], (before[i] & 0xFFFFFF) == kKey ? before[i] : before[i] ^ 0xFFFFFFu) << i;
}

TEST_F(AdobeCommandTest, SelectionLimitsTheChangeToSelectedPixels) {
    UDBuffer& doc = NewDocument(9, 6);
    // Tags 10 of the rectangle's 20 pixels like a chessboard, so a run that honoured only the
    // bounds would fail.
    for (int y = 1; y <= 4; ++y)
        for (int x = 2; x <= 6; ++x)
            if ((x + y) % 2) *doc.At(x, y) |= PixelTag::Selected;
    // The bounds are inclusive, matching the loops above. As the tags were written directly, the
    // bounds and the outline have to be brought into line by hand before the run.
    doc.selLeft = 2, doc.selTop = 1, doc.selRight = 6, doc.selBottom = 4;
    TraceSelection(doc, false);
    ASSERT_NE(doc.outline, nullptr);
    const std::vector<uint32_t> before = Pixels(doc);
    ASSERT_EQ(RunAdobeFilterCommand(ModuleRef("adobe_probe.8bf", "ProbeEntry"), "Test Probe"), 0);
    const std::vector<uint32_t> after = Pixels(doc);
    for (size_t i = 0; i < after.size(); ++i) {
        const bool selected = before[i] & PixelTag::Selected;
        ASSERT_EQ(after[i], selected ? before[i] ^ 0xFFFFFFu : before[i]) << i;
    }
}

TEST_F(AdobeCommandTest, ResultGoesToTheDocumentActiveAtTheStart) {
    // Opened first, so that the second document is the active one when the run starts.
    UDBuffer& other = NewDocument(8, 7);
    UDBuffer& doc = NewDocument(8, 7);
    // Both pictures are painted alike, so each is compared with its own earlier copy to show which
    // one was changed.
    const std::vector<uint32_t> before = Pixels(doc), otherBefore = Pixels(other);
    WNDCLASSW wc{};
    wc.lpfnWndProc = SwitchProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QxAdobeSwitch";
    RegisterClassW(&wc);
    // A message-only window receives posted messages but is never shown or activated, so creating
    // it doesn't disturb the active image.
    HWND switcher = CreateWindowW(L"QxAdobeSwitch", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(switcher, nullptr);
    SwitchTarget = &other;
    // Posted and not sent: sending would call SwitchProc at once, before the run has picked its
    // document.
    PostMessageW(switcher, WM_APP + 7, 0, 0);
    ASSERT_EQ(RunAdobeFilterCommand(ModuleRef("adobe_probe.8bf", "ProbeEntry"), "Test Probe"), 0);
    DestroyWindow(switcher);
    EXPECT_EQ(ActiveImage, &other);  // the switch did happen during the run
    const std::vector<uint32_t> after = Pixels(doc);
    for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], before[i] ^ 0xFFFFFFu) << i;
    EXPECT_EQ(Pixels(other), otherBefore);
    // An undo state here would mean the run had recorded its work on the wrong document.
    EXPECT_EQ(other.undoList, nullptr);
}

TEST_F(AdobeCommandTest, FailedAndFaultingRunsLeaveThePictureAndTheUndoListAsBefore) {
    struct Case {
        const char* what;
        std::string reference;
        // True when the run must end in an exception and not in a result code.
        bool faults;
    } cases[] = {
        {"module missing", ModuleRef("no_such.8bf", "ProbeEntry"), false},
        {"cancelled in its dialog", ModuleRef("adobe_errors.8bf", "ErrorEntry"), false},
        {"faulting", ModuleRef("adobe_fault.8bf", "FaultEntry"), true},
    };
    // Makes the filter answer its first selector with -128. The command turns that into -1, before
    // any pixel has been processed.
    SetEnvironmentVariableA("QX_ADOBE_ERROR", "1 -128");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new document for each case, so an undo state left by one case can't be mistaken for
        // another's.
        UDBuffer& doc = NewDocument(6, 5);
        const std::vector<uint32_t> before = Pixels(doc);
        // The fault passes through the command as an exception, so the checks below also prove
        // that the clean-up happens while it unwinds.
        if (c.faults)
            EXPECT_THROW(RunAdobeFilterCommand(c.reference, "Test"), EFilterPlugInFault);
        else
            EXPECT_EQ(RunAdobeFilterCommand(c.reference, "Test"), -1);
        ExpectCleanedUp();
        EXPECT_EQ(Pixels(doc), before);
        EXPECT_EQ(doc.undoList, nullptr);
    }
    // TearDown clears only the probe's variable, and this one would otherwise stay set for later
    // tests in the same process.
    SetEnvironmentVariableA("QX_ADOBE_ERROR", nullptr);
}

}  // namespace

namespace {

TEST_F(AdobeCommandTest, CancelDuringTheRunStopsItAndKeepsThePicture) {
    UDBuffer& doc = NewDocument(8, 30);
    const std::vector<uint32_t> before = Pixels(doc);
    // Kept before the run, so that the button checked at the end belongs to the window the run
    // started in.
    TImageForm* window = ActiveImageForm;
    ASSERT_NE(window, nullptr);
    // A press and release on the Cancel button, waiting for the filter's
    // first question.
    HWND cancel = window->CancelProgressBtn->Handle();
    PostMessageW(cancel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    PostMessageW(cancel, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    // 1 means stopped while processing. A filter that gives up in its first step yields -1, and a
    // completed run 0.
    EXPECT_EQ(RunAdobeFilterCommand(ModuleRef("adobe_probe.8bf", "ProbeEntry"), "Test Probe"), 1);
    ExpectCleanedUp();
    EXPECT_EQ(Pixels(doc), before);
    EXPECT_EQ(doc.undoList, nullptr);
    EXPECT_FALSE(window->CancelProgressBtn->Visible());
}

TEST_F(AdobeCommandTest, ProgressReportsTheFiltersCountOnTheWindowsBar) {
    NewDocument(4, 4);
    TImageForm* window = ActiveImageForm;
    // Called directly, without a run: the count and the total must reach the bar of the active
    // window unscaled.
    HostUpdateProgress(7, 40);
    EXPECT_TRUE(window->ProgressBar->Visible());
    EXPECT_EQ(window->ProgressBar->Max(), 40);
    EXPECT_EQ(window->ProgressBar->Position(), 7);
}

}  // namespace

namespace {

// The filter menu as a scan makes it, with the two test filters in it; the
// list and the menu go back as they were.
class AdobeMenuTest : public AdobeCommandTest {
protected:
    // Copies the globals before SetUp replaces them, for TearDown to put back.
    AdobeMenuTest() : savedPlugIns_(AdobePlugIns), savedFirst_(FirstAdobePlugIn) {}
    void SetUp() override {
        AdobeCommandTest::SetUp();
        // Set after the base SetUp, which would otherwise overwrite it. The base TearDown still
        // restores the function that was there before both.
        SetLangMessageBoxFunc([this](const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        // The list, the menu pointer and the flag go back to the start of a scan together, before
        // the two filters are added.
        MakeAdobePlugInsHead();
        AdobeCategoryMenus = nullptr;
        FirstAdobePlugIn = true;
        AddPlugInToMenu(ModuleRef("adobe_fault.8bf", "FaultEntry"), "Quillix Tests", "Test Fault");
        AddPlugInToMenu(ModuleRef("adobe_probe.8bf", "ProbeEntry"), "Quillix Tests", "Test Probe");
        previousHandler_ = Application->OnException;
        // An exception that leaves a menu command ends up here. ShowCommandError turns it into a
        // message box, whose text the function above collects.
        Application->OnException = ShowCommandError;
    }
    void TearDown() override {
        Application->OnException = previousHandler_;
        AdobePlugIns = savedPlugIns_;
        FirstAdobePlugIn = savedFirst_;
        AdobeCategoryMenus = nullptr;  // the items go with the main window
        AdobeCommandTest::TearDown();
    }
    // Chooses the item as the menu does: its command reaches the main window
    // through the message loop.
    void Choose(const std::string& caption) {
        // A failed assertion leaves only this helper. The calling test goes on and then fails in
        // its own wait.
        ASSERT_NE(AdobeCategoryMenus, nullptr);
        // The filters are two levels down, below their category. Captions are compared with their
        // '&': the filter added as "Test Fault" is found as "&Test Fault".
        TMenuItem* found = nullptr;
        for (int i = 0; i < AdobeCategoryMenus->Count(); ++i)
            for (int j = 0; j < AdobeCategoryMenus->Items(i)->Count(); ++j)
                if (AdobeCategoryMenus->Items(i)->Items(j)->Caption() == caption) found = AdobeCategoryMenus->Items(i)->Items(j);
        ASSERT_NE(found, nullptr) << caption;
        // Returns before the command has run, so callers must pump messages afterwards. A high
        // word of 0 marks the command as coming from a menu.
        PostMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(found->Command(), 0), 0);
    }
    // Handles messages until everything posted before has been handled.
    bool Drain() {
        // Posted messages leave the queue in order, so once the marker is handled, everything
        // posted ahead of it has been handled too. Callers must check the result, which is false
        // when the marker didn't arrive in time.
        constexpr UINT kMarker = WM_APP + 90;
        bool reached = false;
        form->HandleMessageNumber(kMarker, [&](TMessage&) { reached = true; });
        PostMessageW(form->Handle(), kMarker, 0, 0);
        return PumpUntil([&] { return reached; }, 20000);
    }

    std::vector<std::string> boxes;

private:
    std::vector<AdobePlugInDesc> savedPlugIns_;
    bool savedFirst_;
    std::function<void(std::exception_ptr)> previousHandler_;
};

TEST_F(AdobeMenuTest, AFaultingFilterFromTheMenuIsReportedOnceAndTheProgramGoesOn) {
    UDBuffer& doc = NewDocument(8, 7);
    const int changes = doc.changes;
    const std::vector<uint32_t> before = Pixels(doc);
    Choose("&Test Fault");
    // Waiting for the first box is not enough to prove a single report. Draining the queue next
    // gives a second one the chance to appear before the boxes are counted.
    ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }, 20000));
    ASSERT_TRUE(Drain());
    ASSERT_EQ(boxes.size(), 1u) << "reported once";
    const std::string fault = LangText("AdobeFault");
    // The text is a format, and what replaces its "%s" is not fixed, so only the part before it is
    // compared.
    EXPECT_EQ(boxes[0].substr(0, fault.find("%s")), fault.substr(0, fault.find("%s"))) << "the plug-in's fault";
    EXPECT_FALSE(Application->Terminated());
    ExpectCleanedUp();
    EXPECT_EQ(Pixels(doc), before);
    EXPECT_EQ(doc.changes, changes);
    EXPECT_EQ(doc.undoList, nullptr);

    // The next command works, on the same picture.
    Choose("&Test Probe");
    // A successful run shows no box, so the document's change counter is the sign that it has
    // finished.
    ASSERT_TRUE(PumpUntil([&] { return doc.changes != changes; }, 20000));
    ASSERT_TRUE(Drain());
    EXPECT_EQ(boxes.size(), 1u);
    const std::vector<uint32_t> after = Pixels(doc);
    for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], before[i] ^ 0xFFFFFFu) << i;
    EXPECT_NE(doc.undoList, nullptr);
}

}  // namespace
