/*
 * Runs the closing, exiting and printing commands of the main form and checks which questions,
 * boxes and dialogs they bring up. The fixture puts recorders in place of the close question, the
 * printer and the message box. A test then sets the answers or the printer, calls a handler and
 * compares what was recorded. The closing tests let Settle run the message loop before they count
 * windows. One test goes back to the system's own printer access for its duration.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_form_fixture.h"
#include "files/window_commands.h"
#include "lang/lang.h"
#include "ui/pump.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

// Answers the changed-image question per window number ("[n]" in the text)
// and records who was asked.
class AnsweringHost : public ImageWindowHost {
public:
    std::vector<int> asked;
    std::vector<int> answers;  // by window number - 1
    // The number in the text picks the answer, so a text with "[2]" gets answers[1]. The index is
    // not checked: answers must hold an entry for any window that can be asked, and may stay empty
    // only where no question is expected.
    int ShowMessageBox(const std::string& text, const std::string&, unsigned) override {
        const size_t open = text.find('[');
        const int number = std::stoi(text.substr(open + 1));
        asked.push_back(number);
        return answers[size_t(number - 1)];
    }
};

class FakePrinters : public PrinterAccess {
public:
    PrinterInfo printer;
    std::vector<HWND> setupOwners;
    PrinterInfo CurrentPrinter() override { return printer; }
    // Records the owner and opens nothing, so a test neither waits on a modal dialog nor changes
    // the machine's printer settings.
    void RunSetupDialog(HWND owner) override { setupOwners.push_back(owner); }
};

class WindowCommands : public MainFormTest {
protected:
    void SetUp() override {
        previousHost_ = SetImageWindowHost(&host);
        previousPrinters_ = SetPrinterAccess(&printers);
        // Joins text, caption and flags into one string in the same form as NoPrinterBox, so a
        // single comparison covers all three. Returning IDOK at once keeps a box from blocking the
        // test.
        previousBox_ = SetLangMessageBoxFunc([this](const std::string& text, const std::string& caption, UINT flags) {
            boxes.push_back(text + "|" + caption + "|" + std::to_string(flags));
            return IDOK;
        });
    }
    // The windows go first, while the host that would answer for them is still installed. The
    // replacements are members of this fixture, so the previous ones must be back before it is
    // destroyed.
    void TearDown() override {
        CloseAllImageWindows();
        SetLangMessageBoxFunc(previousBox_);
        SetPrinterAccess(previousPrinters_);
        SetImageWindowHost(previousHost_);
        MainFormTest::TearDown();
    }
    // Three changed windows answering Yes-less: No closes, Cancel refuses.
    std::vector<TImageForm*> ThreeChangedWindows(std::vector<int> answers) {
        host.answers = std::move(answers);
        std::vector<TImageForm*> forms;
        for (int i = 0; i < 3; ++i) {
            NewImageWindow(20, 10, "");
            // Set by hand, without drawing, so that closing the window has a reason to ask.
            ActiveImage->changes = 1;
            forms.push_back(ActiveImageForm);
        }
        return forms;
    }
    static void Settle(int count) {
        // The result of the wait is dropped: a count that is not reached shows up in the caller's
        // own check of ImageFormCount. The extra message pass afterwards gives a close too many
        // the chance to show itself before that check.
        PumpUntil([&] { return ImageFormCount == count; }, 2000);
        Application->ProcessMessages();
    }
    static std::string NoPrinterBox() {
        return LangText("NoPrinter") + "|" + LangText("Err") + "|" + std::to_string(MB_OK | MB_ICONEXCLAMATION);
    }

    AnsweringHost host;
    FakePrinters printers;
    std::vector<std::string> boxes;

private:
    ImageWindowHost* previousHost_ = nullptr;
    PrinterAccess* previousPrinters_ = nullptr;
    LangMessageBoxFunc previousBox_;
};

TEST_F(WindowCommands, CloseAllStopsAtTheFirstRefusal) {
    // Closing runs from window 3 down. Window 3 answers No and goes, window 2 cancels, and window
    // 1 is not asked although it would have answered No, so asked is {3, 2} and two windows
    // remain.
    std::vector<TImageForm*> forms = ThreeChangedWindows({IDNO, IDCANCEL, IDNO});
    EXPECT_FALSE(CloseAllImages());
    Settle(2);
    EXPECT_EQ(host.asked, (std::vector<int>{3, 2}));
    ASSERT_EQ(ImageFormCount, 2);
    EXPECT_EQ(ImageForms[0], forms[0]);
    EXPECT_EQ(ImageForms[1], forms[1]);
    // A refused close must leave the picture counted as changed, or the next close would lose it
    // without asking.
    EXPECT_EQ(forms[1]->document.changes, 1);
}

TEST_F(WindowCommands, CloseAllAsksEveryWindowFromTheLast) {
    MainForm->ShuttingDown = true;  // no untouched window comes after the last
    ThreeChangedWindows({IDNO, IDNO, IDNO});
    MainForm->Find<TMenuItem>("CloseAll1")->OnClick(nullptr);
    Settle(0);
    EXPECT_EQ(host.asked, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(ImageFormCount, 0);
    MainForm->ShuttingDown = false;
}

TEST_F(WindowCommands, ExitWithARefusingWindowKeepsTheProgram) {
    // The refusal comes from window 1, the last to be asked, so windows 2 and 3 are already closed
    // when the exit is called off. The exit must then be undone as a whole: ShuttingDown is false
    // again and the main window still exists.
    std::vector<TImageForm*> forms = ThreeChangedWindows({IDCANCEL, IDNO, IDNO});
    // Compared with the state before the exit, so the test holds whether or not the fixture shows
    // the main window.
    const bool shown = MainForm->Visible();
    MainForm->Exit1Click(nullptr);
    Settle(1);
    EXPECT_EQ(host.asked, (std::vector<int>{3, 2, 1}));
    ASSERT_EQ(ImageFormCount, 1);
    EXPECT_EQ(ImageForms[0], forms[0]);
    EXPECT_FALSE(MainForm->ShuttingDown);
    EXPECT_TRUE(IsWindow(MainForm->Handle()));
    EXPECT_EQ(MainForm->Visible(), shown);
}

TEST_F(WindowCommands, CloseClosesTheActiveWindowOnly) {
    NewImageWindow(20, 10, "");
    TImageForm* first = ActiveImageForm;
    NewImageWindow(20, 10, "");
    // Makes the older window the active one, so that closing the active window and closing the
    // newest give different results. Neither window is changed, hence no question.
    ActivateImage(0);
    ASSERT_EQ(ActiveImageForm, first);
    MainForm->Close1Click(nullptr);
    Settle(1);
    ASSERT_EQ(ImageFormCount, 1);
    EXPECT_NE(ImageForms[0], first);
    EXPECT_TRUE(host.asked.empty());
}

TEST_F(WindowCommands, PrintNeedsAPrinterThatStretchesBitmaps) {
    // Print needs a printer that is installed and can stretch bitmaps, while Setup needs only an
    // installed one. "Plotter" tells the two apart: Print shows the box, yet Setup opens its
    // dialog.
    struct Case {
        const char* what;
        PrinterInfo printer;
        bool printRefused;
        bool setupRuns;
    } cases[] = {
        {"no printer", {false, false, ""}, true, false},
        {"printer without stretching", {true, false, "Plotter"}, true, true},
        {"good printer", {true, true, "Laser"}, false, true},
    };
    for (const Case& c : cases) {
        printers.printer = c.printer;
        // The recorders only append, so they are emptied for each case; boxes is emptied again
        // before Setup to keep its box apart from the one Print may have shown.
        printers.setupOwners.clear();
        boxes.clear();
        MainForm->Print1Click(nullptr);
        EXPECT_EQ(boxes, c.printRefused ? std::vector<std::string>{NoPrinterBox()} : std::vector<std::string>{})
            << c.what;
        EXPECT_TRUE(printers.setupOwners.empty()) << c.what;
        boxes.clear();
        MainForm->PrinterSetup1Click(nullptr);
        EXPECT_EQ(printers.setupOwners, c.setupRuns ? std::vector<HWND>{MainForm->Handle()} : std::vector<HWND>{})
            << c.what;
        EXPECT_EQ(boxes, c.setupRuns ? std::vector<std::string>{} : std::vector<std::string>{NoPrinterBox()})
            << c.what;
    }
}

TEST_F(WindowCommands, TheSystemsPrinterCheckAgreesWithItsAnswer) {
    // Under Wine there is usually no printer; whatever there is, a printer
    // that is not installed cannot print.
    SetPrinterAccess(nullptr);
    const PrinterInfo p = CurrentPrinterAccess().CurrentPrinter();
    EXPECT_EQ(p.name.empty(), !p.installed);
    // Fails only for a printer that claims to stretch bitmaps without being installed.
    EXPECT_TRUE(p.installed || !p.stretchesDibs);
    // Print is clicked only where it has to be refused; with a real printer the two checks above
    // are the whole test.
    if (!p.installed) {
        MainForm->Print1Click(nullptr);
        EXPECT_EQ(boxes, std::vector<std::string>{NoPrinterBox()});
    }
    SetPrinterAccess(&printers);
}

TEST_F(WindowCommands, FileCommandsAndTheirButtonsAreBuilt) {
    for (const char* name : {"Browse1", "Close1", "CloseAll1", "SelectSource1", "Acquire1", "Print1", "PrinterSetup1",
                             "Exit1"}) {
        auto* item = MainForm->Find<TMenuItem>(name);
        // An assertion rather than an expectation, because the next line dereferences the item.
        ASSERT_NE(item, nullptr) << name;
        EXPECT_TRUE(bool(item->OnClick)) << name;
    }
    for (const char* name : {"CloseAllBtn", "AcquireBtn", "PrintBtn"}) {
        auto* button = MainForm->Find<TToolbarButton97>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->Enabled()) << name;
    }
}

}  // namespace
