// The wizard and the installer's own controls inside this process: page
// walk by its buttons, the folder and group pages, the gauge's pixels, the
// path label and the folder list on a real folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "application.h"
#include "button.h"
#include "check_box.h"
#include "edit.h"
#include "folder_controls_win.h"
#include "install_form_win.h"
#include "label.h"
#include "list_box.h"
#include "main_form_win.h"
#include "new_disk_form_win.h"
#include "new_gauge_win.h"
#include "new_path_label_win.h"
#include "notebook.h"
#include "radio_button.h"
#include "setup_pictures_win.h"
#include "setup_state.h"
#include "setup_text.h"
#include "win_fixture.h"
#include "wizard_form_win.h"

using namespace setup;
using namespace setup_test;

namespace {

// Puts the process's current folder back; declared after a test folder, it
// runs first, so the folder is not in use when it is removed.
class CurrentFolderScope {
public:
    // Reading the folder changes nothing, so a scope can be set up early; the destructor puts the
    // folder back on every way out of a test, also when a failed ASSERT returns from the middle of
    // it.
    CurrentFolderScope() { GetCurrentDirectoryW(MAX_PATH, saved_); }
    ~CurrentFolderScope() { SetCurrentDirectoryW(saved_); }
    // A copy would put the folder back a second time, when the copy dies, so copying is ruled out.
    CurrentFolderScope(const CurrentFolderScope&) = delete;
    CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;

private:
    wchar_t saved_[MAX_PATH] = {};
};

// One message box as the recorder caught it. Nothing appears on the screen; the tests compare
// these fields and the number of entries.
struct Box {
    std::string Text, Caption;
    MessageKind Kind;
};

// A fresh application, program state and box recorder for each test.
class WizardTest : public ::testing::Test {
protected:
    // Installer is global, so its value is kept in saved_ and replaced by a fresh one. Tests then
    // add their own flags and texts before they call MakeWizard(), because the forms take their
    // first texts from it when they are made.
    void SetUp() override {
        saved_ = Installer;
        Installer = SetupState{};
        Installer.Data.Header.AppName = "Quillix";
        Installer.Data.Header.AppVerName = "Quillix 2.0";
        Installer.Data.Header.DefaultDirName = "C:\\Apps\\Quillix";
        Installer.Data.Header.DefaultGroupName = "Quillix";
        // 1.5 times 1048576 bytes, so the disk-space label reads "1.5 MB" without any rounding.
        Installer.Data.TotalSize = 1572864;
        Installer.Folders.WinDir = WindowsFolder();
        // The recorder stands in for the real box, which would block the run. It reads answer when
        // a box is asked for, not when it is installed, so a test can change its reply between two
        // clicks.
        SetWizardMessageBox([this](const std::string& text, const std::string& caption, MessageKind kind, UINT) {
            boxes.push_back({text, caption, kind});
            return answer;
        });
        application_ = std::make_unique<TApplication>();
    }
    void TearDown() override {
        // The application goes first, while the recorder and the test's own Installer are still in
        // place, so whatever runs during its destruction does not meet the restored state or a
        // real box.
        application_.reset();
        // A test that closed the main window leaves the loop's quit message;
        // it must not end the next modal loop of this thread.
        MSG quit;
        // The filter names WM_QUIT at both ends, so other posted messages stay in the queue.
        // Taking the message out is all that is needed, hence the empty body.
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        // The recorder holds a pointer to this fixture, so it must be gone before the fixture
        // object is destroyed.
        SetWizardMessageBox(nullptr);
        Installer = saved_;
    }

    // The main window (not shown) and the wizard on its first page.
    TWizardForm* MakeWizard() {
        // The main window is made before the wizard and is given its pointer to it before Show(),
        // so both are connected by the time a test presses a button. Tests use the returned
        // pointer but do not delete it.
        application_->CreateForm(mainForm);
        application_->CreateForm(wizard);
        mainForm->WizardForm = wizard;
        wizard->Show();
        return wizard;
    }

    std::vector<Box> boxes;
    // Questions are answered with Yes unless a test sets something else first.
    int answer = IDYES;
    TMainForm* mainForm = nullptr;
    TWizardForm* wizard = nullptr;

private:
    SetupState saved_;
    // As a member this lives until the fixture object is destroyed, which is after TearDown() and
    // so after the application has gone.
    CurrentFolderScope folder_;
    std::unique_ptr<TApplication> application_;
};

// Each row gives the setup data's flags and the captions expected in order. Next is pressed once
// for each caption after the first, then Back just as often, which must end on the first page
// again. The licence row shows that NoFolderPage and NoGroupPage win over UseAppFolder and
// NeedsIcons.
TEST_F(WizardTest, NextAndBackWalkThePagesTheSetupDataAsksFor) {
    const struct {
        const char* Name;
        uint8_t Flags;
        bool License, NeedsIcons;
        std::vector<const char*> Captions;
    } cases[] = {
        {"bare", 0, false, false, {"Welcome", "Ready to Install"}},
        {"folder and group", HeaderFlag::UseAppFolder, false, true,
         {"Welcome", "Select Destination Directory", "Select Program Group", "Ready to Install"}},
        {"licence", HeaderFlag::UseAppFolder | HeaderFlag::NoFolderPage | HeaderFlag::NoGroupPage, true, true,
         {"Welcome", "License Agreement", "Ready to Install"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The framework calls this pair once per test, but each row needs a fresh application and
        // state. TearDown() must come first: it restores Installer, so the SetUp() after it saves
        // the real original and not the last row's values.
        TearDown();
        SetUp();
        Installer.Data.Header.Flags = c.Flags;
        Installer.NeedsIcons = c.NeedsIcons;
        if (c.License) Installer.Data.LicenseText = "Terms";
        TWizardForm* w = MakeWizard();
        std::vector<std::string> seen{w->Caption()};
        for (size_t i = 1; i < c.Captions.size(); ++i) {
            w->NextButton->Click();
            seen.push_back(w->Caption());
        }
        EXPECT_EQ(seen, std::vector<std::string>(c.Captions.begin(), c.Captions.end()));
        EXPECT_EQ(w->NextButton->Caption(), "&Install");
        EXPECT_TRUE(w->BackButton->Visible());
        for (size_t i = 1; i < c.Captions.size(); ++i) w->BackButton->Click();
        EXPECT_EQ(w->Caption(), "Welcome");
        EXPECT_EQ(w->CurPage, wpWelcome);
        EXPECT_FALSE(w->BackButton->Visible());
        // No box also means that the folder page took its default without a question, so this test
        // counts on C:\Apps\Quillix not existing on the machine.
        EXPECT_TRUE(boxes.empty());
    }
}

// On this page the Cancel button reads "&No", yet it still leads to the exit question. The
// scripted answer is the reply to that question, not to the licence: IDNO keeps the wizard open,
// IDYES closes the main window.
TEST_F(WizardTest, LicencePageAsksYesOrNoAndNoEndsAfterTheExitQuestion) {
    Installer.Data.LicenseText = "Terms";
    TWizardForm* w = MakeWizard();
    w->NextButton->Click();
    ASSERT_EQ(w->CurPage, wpLicense);
    EXPECT_EQ(w->NextButton->Caption(), "&Yes");
    EXPECT_EQ(w->CancelButton->Caption(), "&No");
    EXPECT_EQ(w->Notebook1->PageIndex(), 1);
    answer = IDNO;
    w->CancelButton->Click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, "Exit Setup");
    EXPECT_EQ(boxes[0].Kind, mbConfirmation);
    EXPECT_FALSE(mainForm->Closing);
    EXPECT_TRUE(w->Visible());
    answer = IDYES;
    w->CancelButton->Click();
    EXPECT_TRUE(mainForm->Closing);
}

TEST_F(WizardTest, FolderAndGroupPagesStartFromTheCommandLineAndCheckTheirText) {
    TestFolder folder;
    // The fixture's own scope would act too late here: the test folder is removed when this body
    // ends, before TearDown(). This one is destroyed just before the folder is.
    CurrentFolderScope keepFolder;
    Installer.Data.Header.Flags = HeaderFlag::UseAppFolder | HeaderFlag::OfferNoIcons;
    Installer.NeedsIcons = true;
    Installer.Command.DirParam = folder / "Target";
    Installer.Command.GroupParam = "Tools\\Paint";
    Installer.Folders.SysDrive = "C:";
    TWizardForm* w = MakeWizard();
    EXPECT_EQ(w->DirEdit->Text(), folder / "Target");
    EXPECT_EQ(w->GroupEdit->Text(), "Tools\\Paint");
    // "Target" was never created, so the list stands on its parent, the test folder. Case is
    // ignored because Windows paths may come back in another spelling.
    EXPECT_TRUE(SameTextIgnoringCase(w->DirList->Directory(), folder.Path()));
    EXPECT_TRUE(w->NoIconsCheck->Visible());

    w->NextButton->Click();
    ASSERT_EQ(w->CurPage, wpSelectDir);
    EXPECT_EQ(w->Notebook2->PageIndex(), 1);
    // The root of a drive is not accepted as a destination. The page stays where it is and one
    // error box explains why.
    w->DirEdit->SetText("C:\\");
    w->NextButton->Click();
    EXPECT_EQ(w->CurPage, wpSelectDir);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Kind, mbError);
    EXPECT_NE(boxes[0].Text.find("full path with drive letter"), std::string::npos);

    // An existing folder asks first; the trimmed text loses its trailing backslash.
    boxes.clear();
    answer = IDNO;
    // The cleaned text goes back into the edit even though the question is then answered with No,
    // so the next click starts from the cleaned path.
    w->DirEdit->SetText("  " + folder.Path() + "\\ ");
    w->NextButton->Click();
    EXPECT_EQ(w->CurPage, wpSelectDir);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, "Directory Exists");
    EXPECT_EQ(w->DirEdit->Text(), folder.Path());
    boxes.clear();
    answer = IDYES;
    // The same folder is asked about again, and this time the answer is Yes. That box is not
    // cleared, which is why the group check below expects two boxes: this question and the error.
    w->NextButton->Click();
    ASSERT_EQ(w->CurPage, wpSelectProgramGroup);

    w->GroupEdit->SetText("a:b");
    w->NextButton->Click();
    EXPECT_EQ(w->CurPage, wpSelectProgramGroup);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].Text.find("group name cannot include"), std::string::npos);
    // No icons: the group is not looked at and its controls go grey.
    w->NoIconsCheck->SetChecked(true);
    // The handler is called by hand, so the test does not depend on whether SetChecked() raises
    // OnClick itself.
    if (w->NoIconsCheck->OnClick) w->NoIconsCheck->OnClick(w->NoIconsCheck);
    EXPECT_FALSE(w->GroupEdit->Enabled());
    EXPECT_FALSE(w->GroupList->Enabled());
    // The edit still holds "a:b", which was refused a moment ago. Passing now, with the box count
    // still at two, shows that the check was left out.
    w->NextButton->Click();
    EXPECT_EQ(w->CurPage, wpReady);
    EXPECT_EQ(boxes.size(), 2u);
}

// Covers both directions: text in the edit picks the matching list item, and a click in the list
// writes the item's name into the edit.
TEST_F(WizardTest, GroupListAndGroupEditFollowEachOther) {
    TestFolder programs;
    for (const char* name : {"Games", "Accessories", "Zeta"})
        CreateDirectoryW(Utf8ToWide(programs / name).c_str(), nullptr);
    // The group list is filled from the subfolders of this entry, so pointing it at the test
    // folder keeps the result free of the machine's real groups.
    Installer.Folders.SharedFolders[2] = programs.Path();
    Installer.Data.Header.DefaultGroupName = "games";
    Installer.NeedsIcons = true;
    TWizardForm* w = MakeWizard();
    // The folders were made as Games, Accessories, Zeta; the list sorts them. The default group
    // "games" then matches item 1.
    EXPECT_EQ(w->GroupList->Items(), (std::vector<std::string>{"Accessories", "Games", "Zeta"}));
    EXPECT_EQ(w->GroupList->ItemIndex(), 1);  // the edit's text, case ignored
    // A name that no item carries clears the selection instead of leaving the old one standing.
    w->GroupEdit->SetText("Other");
    EXPECT_EQ(w->GroupList->ItemIndex(), -1);
    w->GroupList->SetItemIndex(2);
    // Selecting an item from code is followed by the handler call a real click would make. The new
    // edit text then looks up the list again, and the selection has to stay on item 2.
    w->GroupList->OnClick(w->GroupList);
    EXPECT_EQ(w->GroupEdit->Text(), "Zeta");
    EXPECT_EQ(w->GroupList->ItemIndex(), 2);
}

TEST_F(WizardTest, ReadyAndFinishedTextsAreFilledIn) {
    Installer.NeedsIcons = true;
    TWizardForm* w = MakeWizard();
    EXPECT_EQ(w->DiskSpaceLabel->Caption(), "The program requires at least 1.5 MB of disk space.");
    EXPECT_NE(w->ReadyLabel->Caption().find("installing Quillix on your computer"), std::string::npos);
    EXPECT_NE(w->FinishedLabel->Caption().find("installed icons"), std::string::npos);
    EXPECT_EQ(w->DirEdit->Text(), Installer.Folders.WinDir);  // no application folder
    Installer.RestartPending = true;
    w->ShowRestartChoice();
    // The Next walk ends at the ready page, so the test sets the last page directly; UpdatePage()
    // then applies that page's captions and visible controls.
    w->CurPage = wpFinished;
    w->UpdatePage();
    EXPECT_TRUE(w->YesRadio->Visible());
    // With a restart pending, the last page offers the restart choice and hides the readme box.
    EXPECT_FALSE(w->ShowReadmeCheck->Visible());
    EXPECT_EQ(w->NextButton->Caption(), "&Finish");
    EXPECT_FALSE(w->CancelButton->Visible());
    EXPECT_NE(w->FinishedLabel->Caption().find("Setup must restart your computer"), std::string::npos);
}

// Every label shows its whole text in the font in use, with the texts the
// pages really get: a large disk-space figure, icons, skipped files, restart.
TEST_F(WizardTest, EveryLabelIsAsLargeAsItsText) {
    Installer.NeedsIcons = true;
    Installer.Data.TotalSize = 90287309;  // 86.1 MB
    Installer.Data.LicenseText = "Terms";
    TWizardForm* w = MakeWizard();
    const std::vector<std::string> skipped = {"C:\\Q\\QUILLX.exe", "C:\\Q\\QGFX.dll", "C:\\Q\\English.lng",
                                              "C:\\Q\\libstdc++-6.dll", "C:\\Q\\ffqxc.dll"};
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"as made", [] {}},
        {"files skipped",
         [&] {
             w->ShowSkippedFiles(skipped);
             EXPECT_NE(w->FinishedLabel->Caption().find("Click Finish to exit Setup."), std::string::npos);
         }},
        {"restart asked", [&] { w->ShowRestartChoice(); }},
    };
    // The rows run one after the other on the same wizard and are not undone, so the restart row
    // starts from a label that has already been resized for skipped files.
    for (const auto& c : cases) {
        c.change();
        for (TLabel* label : w->Labels()) {
            // The extent is measured from the label's current text, so each change is checked
            // against the size the label has after it.
            const SIZE need = LabelTextExtent(*label);
            EXPECT_LE(need.cy, label->Height()) << c.what << ": " << label->Name << " \"" << label->Caption() << "\"";
            EXPECT_LE(need.cx, label->Width()) << c.what << ": " << label->Name;
            // A label that is tall enough can still be cut off by its parent, so its lower edge
            // must lie inside the parent as well.
            EXPECT_LE(label->Top() + label->Height(), label->Parent()->Height()) << c.what << ": " << label->Name;
        }
        // The last page's choices come below its text.
        const int below = w->FinishedLabel->Top() + w->FinishedLabel->Height();
        // A longer final text makes its label taller, so the controls under it have to move down
        // too or they would overlap it.
        EXPECT_GE(w->YesRadio->Top(), below) << c.what;
        EXPECT_GE(w->ShowReadmeCheck->Top(), below) << c.what;
    }
    // 90287309 / 1048576 is about 86.105, and sizes are rounded up to one decimal, which gives
    // 86.2.
    EXPECT_EQ(w->DiskSpaceLabel->Caption(), "The program requires at least 86.2 MB of disk space.");
}

TEST_F(WizardTest, InstallWindowShowsThePathAndThePercentageAndAsksExitSetup) {
    // The wizard is not used further. The call is needed for the main window, which the
    // installation window takes as its owner.
    TWizardForm* w = MakeWizard();
    (void)w;
    TInstallForm form;
    const std::string path = "C:\\Program Files\\A rather long folder name\\And another one below it\\"
                             "Deeper still\\The file with a long name.dll";
    form.ShowFilename(path);
    // The shortened text loses folders from the middle; the dots mark the gap and the file name at
    // the end is kept whole.
    const std::string shown = form.FilenameShown();
    EXPECT_LT(shown.size(), path.size());
    EXPECT_NE(shown.find("..."), std::string::npos) << shown;
    EXPECT_NE(shown.find("The file with a long name.dll"), std::string::npos) << shown;
    // 100 of 400 is 25 %. The maximum is set first because progress is held within the bounds in
    // force.
    form.SetGaugeMax(400);
    form.SetGaugePosition(100);
    EXPECT_EQ(form.Gauge().Text(), "25 %");
    form.SetGaugePosition(400);
    EXPECT_EQ(form.Gauge().Text(), "100 %");
    answer = IDNO;
    // The query returns false for either answer. Yes just sets CancelRequested(), so the window
    // itself stays open and the request is left for the running installation to pick up.
    EXPECT_FALSE(form.FormCloseQuery());
    EXPECT_FALSE(form.CancelRequested());
    answer = IDYES;
    EXPECT_FALSE(form.FormCloseQuery());
    EXPECT_TRUE(form.CancelRequested());
    ASSERT_EQ(boxes.size(), 2u);
    for (const Box& b : boxes) EXPECT_EQ(b.Caption, "Exit Setup");
}

// The installation window is one of the setup's own forms: the main window
// owns it, its controls are found by name, Cancel asks through the real
// message loop, and the gauge's percentage is in bold "MS Sans Serif".
TEST_F(WizardTest, InstallWindowIsASetupChildFormOfTheMainWindow) {
    MakeWizard();
    TInstallForm form;
    EXPECT_EQ(form.Name, "InstallForm");
    EXPECT_EQ(GetWindow(form.Handle(), GW_OWNER), mainForm->Handle());
    EXPECT_TRUE(IsWindowVisible(form.Handle()));
    RECT client{};
    // The client area leaves out the border and title bar, whose sizes differ between Windows
    // themes.
    GetClientRect(form.Handle(), &client);
    EXPECT_EQ(client.right, 313);
    EXPECT_EQ(client.bottom, 113);
    for (const char* name : {"StatusLabel", "FilenameLabel", "ProgressGauge", "CancelButton"})
        EXPECT_NE(form.FindComponent(name), nullptr) << name;
    const LOGFONTW font = form.Gauge().TextFont();
    EXPECT_EQ(std::wstring(font.lfFaceName), L"MS Sans Serif");
    EXPECT_GE(font.lfWeight, FW_BOLD);

    answer = IDNO;
    // A posted click waits in the queue until PumpMessages() takes it out, so this goes through
    // the form's own message loop and not straight to the handler.
    PostMessageW(form.CancelButton->Handle(), BM_CLICK, 0, 0);
    // The loop is pumped again and again until the recorder has a box; after ten seconds the test
    // gives up instead of hanging.
    ASSERT_TRUE(PollUntil(
        [&] {
            form.PumpMessages();
            return !boxes.empty();
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(boxes[0].Caption, "Exit Setup");
    EXPECT_FALSE(form.CancelRequested());
    EXPECT_TRUE(IsWindowVisible(form.Handle())) << "the window stays until the run has stopped";

    // The wizard and the installation window are drawn in the main window's palette.
    ASSERT_NE(mainForm->GradientPalette(), nullptr);
    EXPECT_EQ(form.GetPalette(), mainForm->GradientPalette());
    EXPECT_EQ(wizard->GetPalette(), mainForm->GradientPalette());
    for (HWND window : {wizard->Handle(), form.Handle(), mainForm->Handle()}) {
        // TRUE tells Windows that the window has realised its palette. WM_PALETTECHANGED carries
        // the window that caused the change; the desktop's handle makes it a foreign change, which
        // a window must not mistake for its own.
        EXPECT_EQ(SendMessageW(window, WM_QUERYNEWPALETTE, 0, 0), TRUE);
        EXPECT_EQ(SendMessageW(window, WM_PALETTECHANGED, WPARAM(GetDesktopWindow()), 0), 0);
    }
}

TEST_F(WizardTest, MainWindowRefusesToCloseWhileBusyAndAsksBeforeInstalling) {
    MakeWizard();
    const struct {
        int Step;
        bool Busy;
        int Answer;
        bool Closes;
        size_t Boxes;
    } cases[] = {
        {1, true, IDYES, false, 0}, {0, false, IDNO, false, 1}, {1, false, IDYES, true, 1}, {3, false, IDNO, true, 0},
    };
    // While busy, the window refuses without asking. At steps 0 and 1 it asks and follows the
    // answer. At step 3 it closes without a question, even though the recorder would have said No.
    for (const auto& c : cases) {
        boxes.clear();
        mainForm->StepNumber = c.Step;
        mainForm->Busy = c.Busy;
        answer = c.Answer;
        EXPECT_EQ(mainForm->CloseQuery(), c.Closes) << c.Step;
        EXPECT_EQ(boxes.size(), c.Boxes) << c.Step;
    }
    mainForm->Busy = false;
}

TEST_F(WizardTest, NextDiskDialogStaysOpenUntilTheDiskFileIsThere) {
    TestFolder folder;
    const std::string disks = folder / "Disks";
    CreateDirectoryW(Utf8ToWide(disks).c_str(), nullptr);
    // An empty file is enough, because the dialog looks for its presence. The handle is closed
    // before the dialog searches for the file.
    HANDLE file = CreateFileW(Utf8ToWide(disks + "\\SETUP.2").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    TNewDiskForm form(nullptr);
    form.Filename = "SETUP.2";
    const struct {
        std::string Typed;
        bool Closes;
    } cases[] = {{folder.Path(), false}, {disks, true}, {disks + "\\", true}, {"  " + disks + "  ", true},
                 {disks + "\\missing", false}};
    for (const auto& c : cases) {
        boxes.clear();
        form.PathEdit->SetText(c.Typed);
        // The dialog is never shown; the test sets the result that the OK button would leave and
        // calls the close handler. canClose starts as true, so the handler has to veto actively.
        form.ModalResult = mrOk;
        bool canClose = true;
        form.FormCloseQuery(canClose);
        EXPECT_EQ(canClose, c.Closes) << c.Typed;
        EXPECT_EQ(boxes.size(), c.Closes ? 0u : 1u) << c.Typed;
        if (c.Closes) {
            // Every accepted spelling ends as the same folder with exactly one backslash.
            EXPECT_EQ(FilePathOf(form.FullFilename()), disks + "\\") << c.Typed;
        } else if (!boxes.empty()) {
            EXPECT_NE(boxes[0].Text.find("The file \"SETUP.2\" could not be located"), std::string::npos);
        }
    }
    // Cancel asks the exit question; No keeps the dialog open.
    for (int reply : {IDNO, IDYES}) {
        boxes.clear();
        answer = reply;
        form.ModalResult = mrCancel;
        bool canClose = true;
        form.FormCloseQuery(canClose);
        EXPECT_EQ(canClose, reply == IDYES);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Caption, "Exit Setup");
    }
}

// The three values fit a factor of (255 - 4 * i) / 255 on each channel: 255 at entry 0, 127 at
// entry 32 and 3 at entry 63. Divisions drop the remainder, so 200 becomes 99 at entry 32.
TEST(MainWindow, GradientDarkensFromTheBackgroundColour) {
    EXPECT_EQ(GradientEntry(RGB(0, 0, 255), 0), RGB(0, 0, 255));
    EXPECT_EQ(GradientEntry(RGB(0, 0, 255), 63), RGB(0, 0, 3));
    EXPECT_EQ(GradientEntry(RGB(200, 100, 50), 32), RGB(200 * 127 / 255, 100 * 127 / 255, 50 * 127 / 255));
}

// Paints a control into a bitmap and reads its pixels.
class PixelCanvas {
public:
    // The bitmap is made from the screen's context. A new memory context holds a monochrome
    // bitmap, and one made to match it would have no colours. screen_ is declared before dc_, so
    // it is ready when dc_ needs it.
    PixelCanvas(int w, int h) : screen_(GetDC(nullptr)), dc_(CreateCompatibleDC(screen_)) {
        bitmap_ = CreateCompatibleBitmap(screen_, w, h);
        old_ = SelectObject(dc_, bitmap_);
    }
    // The old bitmap is selected back first, since a bitmap must not be deleted while a context
    // still holds it.
    ~PixelCanvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
        ReleaseDC(nullptr, screen_);
    }
    HDC Dc() const { return dc_; }
    // The canvas has the screen's colour depth, so the exact comparisons in the tests count on a
    // true-colour display.
    COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }

private:
    HDC screen_, dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

TEST(Gauge, QuarterFilledBarAndItsText) {
    TApplication application;
    TNewGauge gauge(nullptr);
    gauge.SetMaxValue(200);
    gauge.SetProgress(50);
    gauge.SetForeColor(RGB(0, 0, 128));
    gauge.SetBackColor(RGB(255, 255, 255));
    // Without text, no letter can fall on the sampled points. Text() still gives the percentage.
    gauge.SetShowText(false);
    EXPECT_EQ(gauge.Text(), "25 %");
    PixelCanvas canvas(104, 24);
    gauge.PaintTo(canvas.Dc(), 104, 24);
    // The bar is 100 pixels wide from x = 2: 25 filled.
    EXPECT_EQ(canvas.At(2, 12), RGB(0, 0, 128));
    // The 25 filled columns run from x = 2 to x = 26; x = 27 is the first unfilled one and x = 101
    // the last of the bar.
    EXPECT_EQ(canvas.At(26, 12), RGB(0, 0, 128));
    EXPECT_EQ(canvas.At(27, 12), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(101, 12), RGB(255, 255, 255));
    // Minimum and maximum are now both 200. Such an empty range counts as 0 % and fills nothing,
    // and repainting on the same canvas must cover the old fill.
    gauge.SetMinValue(200);
    EXPECT_EQ(gauge.Text(), "0 %");
    gauge.PaintTo(canvas.Dc(), 104, 24);
    EXPECT_EQ(canvas.At(2, 12), RGB(255, 255, 255));
    EXPECT_THROW(gauge.SetMaxValue(100), EInvalidOperation);
}

TEST(Gauge, TextIsDrawnInBothColoursAcrossTheFill) {
    TApplication application;
    TNewGauge gauge(nullptr);
    gauge.SetProgress(50);
    gauge.SetForeColor(RGB(0, 0, 128));
    gauge.SetBackColor(RGB(255, 255, 255));
    PixelCanvas canvas(204, 24);
    gauge.PaintTo(canvas.Dc(), 204, 24);
    int inkOnFill = 0, inkOnRest = 0;
    for (int x = 2; x < 202; ++x)
        for (int y = 2; y < 22; ++y) {
            const COLORREF c = canvas.At(x, y);
            // The fill ends at x = 101, halfway through the 200 columns. On the left, whatever is
            // not the fill colour is text; on the right, whatever is not the background is.
            if (x < 102 && c != RGB(0, 0, 128)) ++inkOnFill;
            if (x >= 102 && c != RGB(255, 255, 255)) ++inkOnRest;
        }
    EXPECT_GT(inkOnFill, 0);  // "50 %" straddles the edge of the fill
    EXPECT_GT(inkOnRest, 0);
}

TEST(PathLabel, ShortensToItsWidth) {
    TApplication application;
    TNewPathLabel label(nullptr);
    const std::string path = "C:\\Program Files\\Setup Files\\Data\\file.bin";
    label.SetCaption(path);
    label.SetWidth(2000);
    EXPECT_EQ(label.DisplayText(), path);
    // Nothing fits into one pixel, and the file name is the shortest form the label falls back to.
    label.SetWidth(1);
    EXPECT_EQ(label.DisplayText(), "file.bin");
    // The exact result at this width depends on the font, so the checks look at its shape:
    // changed, with dots, and still ending in the eight characters of "file.bin".
    label.SetWidth(120);
    const std::string middle = label.DisplayText();
    EXPECT_NE(middle, path);
    EXPECT_NE(middle.find("...\\"), std::string::npos) << middle;
    EXPECT_EQ(middle.substr(middle.size() - 8), "file.bin");
}

TEST(FolderControls, ListShowsTheWayDownAndSortedSubfoldersAndRefusesAMissingFolder) {
    TestFolder folder;
    const std::string deep = folder / "Outer";
    CreateDirectoryW(Utf8ToWide(deep).c_str(), nullptr);
    for (const char* name : {"beta", "Alpha", "gamma"})
        CreateDirectoryW(Utf8ToWide(deep + "\\" + name).c_str(), nullptr);
    CurrentFolderScope keepFolder;
    {
        // The inner block destroys the form and the application before keepFolder puts the current
        // folder back, and that happens before the test folder is removed.
        TApplication application;
        TForm form(nullptr);
        auto* list = new TNewDirectoryListBox(&form);
        list->SetParent(&form);
        auto* drives = new TNewDriveComboBox(&form);
        drives->SetParent(&form);
        drives->SetDirList(list);
        int changes = 0;
        list->OnChange = [&](TObject*) { ++changes; };
        // Asking for the handles creates the windows, so the controls are live before the list is
        // given a folder.
        form.Handle();
        list->Handle();
        drives->Handle();
        list->SetDirectory(deep);
        EXPECT_EQ(changes, 1);
        // The entries run from the outermost folder down to the current one, followed by its
        // subfolders sorted without regard to case. The checks count from the end because the
        // depth of the test folder differs between machines.
        const auto& entries = list->FolderEntries();
        ASSERT_GE(entries.size(), 4u);
        EXPECT_EQ(entries[entries.size() - 4].Kind, fkCurrent);
        EXPECT_EQ(entries[entries.size() - 4].Name, "Outer");
        EXPECT_EQ(entries[entries.size() - 3].Name, "Alpha");
        EXPECT_EQ(entries[entries.size() - 2].Name, "beta");
        EXPECT_EQ(entries[entries.size() - 1].Name, "gamma");
        EXPECT_EQ(list->Items().size(), entries.size());
        EXPECT_EQ(list->ItemIndex(), int(entries.size()) - 4);
        EXPECT_TRUE(drives->Drive() != '\0');
        // The linked drive box follows the list to the folder's drive. Letters are compared in
        // lower case, as either side may use the other case.
        EXPECT_EQ(std::tolower(drives->Drive()), std::tolower(deep[0]));

        // A refused folder must leave no trace: the old folder stays and OnChange is not raised.
        EXPECT_THROW(list->SetDirectory(deep + "\\missing"), EInOutError);
        EXPECT_TRUE(SameTextIgnoringCase(list->Directory(), deep)) << list->Directory();
        EXPECT_EQ(list->FolderEntries().size(), entries.size());
        EXPECT_EQ(changes, 1);

        // "gamma" is the last entry. It has no subfolders, so once opened it is the last entry
        // again and its parent "Outer" is the one before it.
        list->OpenItem(int(list->FolderEntries().size()) - 1);
        EXPECT_TRUE(SameTextIgnoringCase(list->Directory(), deep + "\\gamma")) << list->Directory();
        list->OpenItem(int(list->FolderEntries().size()) - 2);  // the parent, an open item
        EXPECT_TRUE(SameTextIgnoringCase(list->Directory(), deep)) << list->Directory();
    }
}

} // namespace

namespace {

// A picture's pixels, top row first, as 0x00RRGGBB.
std::vector<uint32_t> PixelsOf(HBITMAP bitmap) {
    const SIZE size = BitmapSize(bitmap);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    // A negative height asks for the top row first; a positive one would give the bottom row
    // first.
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel the rows need no padding, so width times height values is the exact
    // buffer size.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(size_t(size.cx) * size_t(size.cy));
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, bitmap, 0, UINT(size.cy), pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // The fourth byte carries no colour and its content is not defined, so it is cleared before
    // pixels are compared.
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

} // namespace

// The newer shell's drive and folder pictures are drawings of their own, each
// with the transparent colour in its bottom-left corner as the controls expect.
TEST(SetupPictures, TheNewerShellsDriveAndFolderPicturesAreTheirOwn) {
    for (const char* name : {"NFC_FLOPPY", "NFC_HARD", "NFC_NETWORK", "NFC_CDROM", "NFC_RAM", "NFC_CLOSEDFOLDER",
                             "NFC_OPENFOLDER", "NFC_CURRENTFOLDER"}) {
        SCOPED_TRACE(name);
        // The newer picture has the plain one's name with "95" added, such as NFC_HARD95. The
        // holders release both bitmaps at the end of each round.
        GdiObject<HBITMAP> plain = LoadSetupPicture(name), newer = LoadSetupPicture(std::string(name) + "95");
        ASSERT_TRUE(plain && newer);
        const SIZE a = BitmapSize(plain.Get()), b = BitmapSize(newer.Get());
        EXPECT_EQ(a.cx, b.cx);
        EXPECT_EQ(a.cy, b.cy);
        const std::vector<uint32_t> p = PixelsOf(plain.Get()), n = PixelsOf(newer.Get());
        EXPECT_NE(p, n) << "the same drawing as the plain set";
        // Rows start at the top, so the bottom-left pixel is at width times (height - 1); in a 16
        // by 16 picture that would be 240.
        const uint32_t corner = n[size_t(b.cx) * size_t(b.cy - 1)];
        EXPECT_EQ(corner, 0xFF00FFu);
        // A picture filled with the transparent colour alone would pass the corner check, so more
        // than 20 other pixels are asked for.
        EXPECT_GT(std::count_if(n.begin(), n.end(), [&](uint32_t v) { return v != corner; }), 20)
            << "the picture draws something";
    }
    // A name without a picture gives an empty holder, which tests as false.
    EXPECT_FALSE(LoadSetupPicture("NFC_TAPE95"));
    EXPECT_FALSE(LoadSetupPicture("WIZARDIMAGE95"));
}
