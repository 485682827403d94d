// The real system dialogs with our controls lent in, driven by messages from
// a timer while their own modal loop runs.
#include "files/custom_dialog.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <dlgs.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/dialog_test_support.h"
#include "button.h"
#include "files/file_dialogs.h"
#include "files/image_io.h"
#include "app/files/dialog_driver.h"
#include "app/files/image_io_support.h"
#include "files/save_plus.h"
#include "make.h"
#include "panel.h"
#include "scroll_bar.h"

namespace {

// Measures the whole window, caption and borders included.
int WindowHeight(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return r.bottom - r.top;
}

// A form that lends a visible panel with a button and a hidden panel.
class LendingForm : public TForm {
public:
    LendingForm() : TForm(nullptr) {
        SetBorderStyle(bsNone);
        SetClientWidth(300);
        // The client area ends at 60, just where the hidden panel begins. Growing it to 100 later
        // makes room for that panel's 40 pixels.
        SetClientHeight(60);
        dialog = new TCustomOpenDialog(this);
        shown = Make<TPanel>(this, this, "Shown", 10, 5, 200, 50);
        button = Make<TButton>(this, shown, "Press", 4, 4, 80, 24);
        button->OnClick = [this](TObject*) { ++clicks; };
        hidden = Make<TPanel>(this, this, "Hidden", 10, 60, 200, 40);
        hidden->Hide();
        // Moved far off the screen before Show, so the brief showing does not appear on the
        // desktop.
        SetTop(-20000);
        Show();
        Hide();
    }
    TCustomOpenDialog* dialog;
    TPanel* shown;
    TButton* button;
    TPanel* hidden;
    int clicks = 0;
};

class CustomDialogRun : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The dialog runs with ofFileMustExist, so the names typed in the tests need real files
        // behind them.
        WriteBytes(folder / "one.txt", "1");
        WriteBytes(folder / "two.txt", "2");
        form = std::make_unique<LendingForm>();
        // Filter types count from 1 here: text is 1, pictures 2 and all files 3.
        form->dialog->Filter = "Text (*.txt)|*.txt|Pictures (*.bmp)|*.bmp|All (*.*)|*.*|";
        form->dialog->InitialDir = folder.path();
        form->dialog->Options = ofHideReadOnly | ofFileMustExist;
    }
    void TearDown() override {
        // The form and its dialog go before the base class cleans up; the folder, a member, lasts
        // until the fixture itself is destroyed.
        form.reset();
        DialogTest::TearDown();
    }
    TCustomDialog& Ext() { return form->dialog->Ext(); }

    TempFolder folder;
    std::unique_ptr<LendingForm> form;
};

TEST_F(CustomDialogRun, FileOkReturningFalseKeepsTheDialogOpen) {
    int asked = 0;
    std::vector<std::string> seen;
    Ext().OnFileOk = [&](TObject* sender, const OFNOTIFYW*) {
        EXPECT_EQ(sender, form->dialog);
        seen.push_back(Ext().SelFileName);
        // The first call makes asked 1 and returns false, which refuses the file; the second makes
        // it 2 and accepts.
        return ++asked > 1;
    };
    bool stillOpen = false;
    std::string typed;
    // The driver must exist before Execute, which does not return until the dialog closes. What
    // the steps find is kept in locals and checked afterwards.
    DialogDriver driver(Ext(), {{false,
                                 [&](TCustomDialog& e) {
                                     e.SetSelFileName("one.txt");
                                     typed = e.GetSelFileName();
                                     return PressOk(e);
                                 }},
                                {false,
                                 [&](TCustomDialog& e) {
                                     // Reports false until the handler has refused the first OK,
                                     // so that the visibility check and the second OK come after
                                     // the refusal.
                                     if (asked < 1) return false;
                                     stillOpen = IsWindowVisible(e.DialogWindow) != 0;
                                     return PressOk(e);
                                 }}});
    const bool accepted = form->dialog->Execute();
    EXPECT_TRUE(driver.AllStepsRan());
    EXPECT_FALSE(driver.GaveUp());
    EXPECT_EQ(typed, "one.txt");
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(asked, 2);
    // The handler is given the full path both times, although the name was typed without its
    // folder.
    EXPECT_EQ(seen, (std::vector<std::string>{folder / "one.txt", folder / "one.txt"}));
    EXPECT_EQ(form->dialog->FileName, folder / "one.txt");
}

// The dialog's Help button takes the program's one help path, which says
// when the help file is missing, rather than calling the help viewer itself.
TEST_F(CustomDialogRun, HelpButtonTakesTheProgramsHelpPath) {
    // Application is shared by the whole program, so both settings are saved here and put back
    // after the run.
    const std::string savedFile = Application->HelpFile;
    auto savedMissing = Application->OnHelpMissing;
    std::vector<std::string> missing;
    // No such file is written to the folder, so the help request has to end in OnHelpMissing.
    Application->HelpFile = folder / "absent.hlp";
    Application->OnHelpMissing = [&](const std::string& file) { missing.push_back(file); };
    form->dialog->Options = form->dialog->Options | ofShowHelp;
    form->dialog->HelpContext = 1234;
    bool pressed = false;
    DialogDriver driver(Ext(), {{false,
                                 [&](TCustomDialog& e) {
                                     HWND help = GetDlgItem(e.DialogWindow, pshHelp);
                                     if (!help) return false;
                                     pressed = true;
                                     // Posted rather than sent, so the step returns before the
                                     // dialog acts on the button.
                                     PostMessageW(e.DialogWindow, WM_COMMAND, MAKEWPARAM(pshHelp, BN_CLICKED),
                                                  reinterpret_cast<LPARAM>(help));
                                     return true;
                                 }},
                                {false, [&](TCustomDialog& e) {
                                     // Cancels once the missing file has been reported; until then
                                     // the dialog stays up and the step has nothing to do.
                                     if (missing.empty()) return false;
                                     e.Cancel();
                                     return true;
                                 }}});
    form->dialog->Execute();
    // The handler refers to the local missing, so it must not stay installed after this test.
    Application->HelpFile = savedFile;
    Application->OnHelpMissing = savedMissing;
    EXPECT_TRUE(pressed) << "the dialog has its Help button";
    EXPECT_TRUE(driver.AllStepsRan());
    EXPECT_EQ(missing, std::vector<std::string>{folder / "absent.hlp"});
}

TEST_F(CustomDialogRun, LentControlsWorkGrowTheDialogAndReturnAfterClose) {
    // The place of the panel on its own form, to compare with once the dialog has given it back.
    const POINT before{form->shown->Left(), form->shown->Top()};
    HWND formWindow = form->Handle();
    bool parentWasChild = false, hiddenWasHidden = false, hiddenShown = false, clicked = false;
    int grownBy = 0;
    // The controls sit in the dialog only while it runs, so everything about the loan is noted
    // inside this step and judged after Execute.
    DialogDriver driver(Ext(), {{false, [&](TCustomDialog& e) {
                                     parentWasChild = GetParent(form->shown->Handle()) == e.ChildDialog;
                                     hiddenWasHidden = !IsWindowVisible(form->hidden->Handle());
                                     // The button's click reaches its handler through the foreign parent.
                                     SendMessageW(form->button->Handle(), BM_CLICK, 0, 0);
                                     clicked = form->clicks == 1;
                                     const int height = WindowHeight(e.DialogWindow);
                                     form->hidden->Show();
                                     // Going from 60 to 100 asks for 40 more pixels.
                                     // RefreshControls has to carry both this and the newly shown
                                     // panel over to the open dialog, hence the heights taken
                                     // before and after.
                                     form->SetClientHeight(100);
                                     e.RefreshControls();
                                     grownBy = WindowHeight(e.DialogWindow) - height;
                                     hiddenShown = IsWindowVisible(form->hidden->Handle()) != 0;
                                     e.Cancel();
                                     return true;
                                 }}});
    EXPECT_FALSE(form->dialog->Execute());
    EXPECT_TRUE(driver.AllStepsRan());
    EXPECT_TRUE(parentWasChild);
    EXPECT_TRUE(hiddenWasHidden);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(grownBy, 40);
    EXPECT_TRUE(hiddenShown);
    // Both panels must be back on the form, including the one shown halfway through, and the first
    // at its old position.
    EXPECT_EQ(GetParent(form->shown->Handle()), formWindow);
    EXPECT_EQ(GetParent(form->hidden->Handle()), formWindow);
    EXPECT_EQ(form->shown->Left(), before.x);
    EXPECT_EQ(form->shown->Top(), before.y);
    // Ext outlives the run, so its window handle must be cleared or later code would take a closed
    // dialog for an open one.
    EXPECT_EQ(Ext().DialogWindow, nullptr);
}

TEST_F(CustomDialogRun, SetSelFilterIndexMovesTheTypeListAndReportsIt) {
    std::vector<int> types;
    Ext().OnTypeChange = [&](TObject*, int index) { types.push_back(index); };
    int shown = 0;
    DialogDriver driver(Ext(), {{false, [&](TCustomDialog& e) {
                                     // Goes to 3 and reads it back before moving to 2, so both the
                                     // list itself and the order of the reports can be checked.
                                     e.SetSelFilterIndex(3);
                                     shown = e.GetSelFilterIndex();
                                     e.SetSelFilterIndex(2);
                                     e.Cancel();
                                     return true;
                                 }}});
    EXPECT_FALSE(form->dialog->Execute());
    EXPECT_TRUE(driver.AllStepsRan());
    EXPECT_EQ(shown, 3);
    // Calling front or back on an empty vector is undefined, so the test stops here if nothing was
    // reported. Only the first and last reports are compared, which allows repeats between them.
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front(), 3);
    EXPECT_EQ(types.back(), 2);
}

// Save As's dialog: a name typed with another format's extension asks again
// with that format and its options.
class SaveDialogRun : public DialogTest {
protected:
    void TearDown() override {
        // SavePlus is a global that a test may have created. Deleting a null pointer does nothing,
        // so a test that never made it is fine too.
        delete SavePlus;
        DialogTest::TearDown();
    }
    TempFolder folder;
};

TEST_F(SaveDialogRun, TypedJpegNameWithBitmapChosenRunsAgainAsJpeg) {
    int bmp = 0, jpeg = 0;
    // The format numbers are looked up rather than written out. Both start at 0 and must change,
    // or the later comparisons would mean nothing.
    FindSaveFormat("x.bmp", bmp);
    FindSaveFormat("x.jpg", jpeg);
    ASSERT_NE(bmp, 0);
    ASSERT_NE(jpeg, 0);
    UDBuffer document;
    document.saveParams.bpp = 24;
    FileDialogRequest request;
    request.forSave = true;
    request.saveDocument = &document;
    BuildFormatFilter(&request.filter, true);
    request.filterIndex = bmp;
    request.defaultExt = "BMP";
    request.initialDir = folder.path();

    int secondType = 0;
    bool qualityFirst = true, qualitySecond = false;
    // Clears any replacement runner and insists that there was none, so that the real dialogs are
    // what runs below.
    ASSERT_EQ(SetFileDialogRunner(nullptr), nullptr);
    FileDialogRunner& runner = CurrentFileDialogRunner();
    std::unique_ptr<DialogDriver> driver;
    // The runner makes the dialog host on first use; the driver needs it now.
    if (!SavePlus) {
        SavePlus = new TSavePlus(nullptr);
        SavePlus->DoCreate();
    }
    // Built only after SavePlus exists, because it takes the Ext of that form's dialog.
    driver = std::make_unique<DialogDriver>(
        SavePlus->SavePicDlg->Ext(),
        std::vector<DialogDriver::Step>{{false,
                                         [&](TCustomDialog& e) {
                                             // Quality is noted in both runs: it must be disabled
                                             // while bitmap is chosen and enabled once the dialog
                                             // has come back as JPEG.
                                             qualityFirst = SavePlus->Quality->Enabled();
                                             e.SetSelFileName("x.jpg");
                                             return PressOk(e);
                                         }},
                                        {true, [&](TCustomDialog& e) {
                                             secondType = e.GetSelFilterIndex();
                                             qualitySecond = SavePlus->Quality->Enabled();
                                             return PressOk(e);
                                         }}});
    // One call covers both dialogs. OK on "x.jpg" with bitmap chosen leads to the second, and OK
    // there ends the run.
    const bool accepted = runner.Run(request);
    EXPECT_TRUE(driver->AllStepsRan());
    EXPECT_FALSE(driver->GaveUp());
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(qualityFirst);
    EXPECT_EQ(secondType, jpeg);
    EXPECT_TRUE(qualitySecond);
    // The request went in with the bitmap index and must come out with the JPEG one, so the caller
    // saves in the format that was typed.
    EXPECT_EQ(request.filterIndex, jpeg);
    EXPECT_EQ(request.fileName, folder / "x.jpg");  // a name of the format keeps the case it was typed in
    // Stops the test before an empty optional is read. The 24 bits set on the document must
    // survive the change of format.
    ASSERT_TRUE(request.saveParams.has_value());
    EXPECT_EQ(request.saveParams->bpp, 24);
}

}  // namespace
