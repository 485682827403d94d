/*
 * Checks the main form on a live window: what its creation sets up, how it and its tool bars
 * answer moves and docking, and what the start-up steps leave behind. The tests send window
 * messages or call the form and the startup functions directly, then read back positions, menu
 * states and globals. Several put the form into a differing state first, so that a step which does
 * nothing can't pass. Positions are given relative to WorkArea or to the form, which keeps them
 * independent of the screen in use.
 */
#include <gtest/gtest.h>

#include "application.h"
#include "lang/lang.h"
#include "app/main_form_fixture.h"
#include "shell/main_form.h"
#include "shell/program_folder.h"
#include "registry.h"
#include "screen.h"
#include "settings/settings.h"
#include "shortcut.h"
#include "shell/startup.h"

namespace {

using MainWindow = MainFormTest;

TEST_F(MainWindow, FormCreateLoadsCursorsGlyphsAndPalette) {
    TMainForm* f = form;
    for (int index = -59; index <= -44; ++index) EXPECT_TRUE(Screen->HasCursor(index)) << index;
    ASSERT_NE(FolderGlyph, nullptr);
    ASSERT_NE(ParentFolderGlyph, nullptr);
    EXPECT_EQ(FolderGlyph->Width(), 16);
    EXPECT_FALSE(ParentFolderGlyph->Empty());
    EXPECT_EQ(PaletteBuffer.Width(), 28);
    EXPECT_EQ(PaletteBuffer.Height(), 64);
    // Folded into one flag, so a palette that isn't blank gives a single failure and not up to 28
    // * 64 = 1792 of them.
    bool allZero = true;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 28; ++x) allZero = allZero && *PaletteBuffer.At(x, y) == 0;
    EXPECT_TRUE(allZero);
    EXPECT_EQ(f->ActivityTicks, 0);
    EXPECT_FALSE(f->ShuttingDown);
    EXPECT_TRUE(Application->OnActivate && Application->OnDeactivate && Application->OnMinimize);
}

// The intervals, enabled states and cycling must match the table. ActivityTimer alone starts
// enabled and ImageChangeTimer alone doesn't cycle, yet each of the four must already have a
// handler.
TEST_F(MainWindow, FourTimersAsTheFormDefinesThem) {
    TMainForm* f = form;
    struct Case {
        const char* name;
        unsigned interval;
        bool enabled;
        bool cycled;
    } cases[] = {{"ActivityTimer", 50, true, true},
                 {"IconTimer", 500, false, true},
                 {"DragTimer", 100, false, true},
                 {"ImageChangeTimer", 100, false, false}};
    for (const Case& c : cases) {
        auto* t = f->Find<TRxTimerEvent>(c.name);
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->Interval(), c.interval) << c.name;
        EXPECT_EQ(t->Enabled(), c.enabled) << c.name;
        EXPECT_EQ(t->Cycled, c.cycled) << c.name;
        EXPECT_TRUE(bool(t->OnTimer)) << c.name;
    }
    EXPECT_TRUE(f->RxTimerList->Active());
}

TEST_F(MainWindow, ControlsAreFoundByName) {
    TMainForm* f = form;
    for (const char* name : {"MainMenu", "P", "FuncDock", "Funcbar", "Dock", "Toolbar", "ToolPanel",
                                "UndoBtn", "RedoBtn", "Zoom", "ZoomLab", "Palettebar", "PalettePanel",
                                "PaletteHolder", "DrawCol", "BackCol", "Cap", "Contents", "File1", "Exit1",
                                "ToolbarVisib", "SelectSource1", "Acquire1"})
        EXPECT_NE(f->FindComponent(name), nullptr) << name;
    EXPECT_EQ(f->Toolbar->Caption(), "Tools");
    EXPECT_EQ(f->Palettebar->Caption(), "Palette");
    EXPECT_FALSE(f->Toolbar->CanDockTo(dpTop));
    EXPECT_TRUE(f->Toolbar->CanDockTo(dpLeft) && f->Palettebar->CanDockTo(dpRight));
}

// Maximising widens the strip to slightly more than the work area but leaves its height alone.
// Moving it near the left edge pulls it onto that edge.
TEST_F(MainWindow, MaximisedSizeKeepsHeightAndMovingSnaps) {
    TMainForm* f = form;
    MINMAXINFO info{};
    SendMessageW(f->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMaxPosition.x, WorkArea.left - 4);
    EXPECT_EQ(info.ptMaxPosition.y, WorkArea.top - 3);
    EXPECT_EQ(info.ptMaxSize.x, WorkArea.right - WorkArea.left + 10);
    EXPECT_EQ(info.ptMaxSize.y, f->Height());

    // 3 pixels from the left edge is within reach of the snap. The whole rectangle shifts, so
    // right goes from 403 to 400 past the edge and the width stays 400.
    RECT r{WorkArea.left + 3, WorkArea.top + 100, WorkArea.left + 403, WorkArea.top + 150};
    SendMessageW(f->Handle(), WM_MOVING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, WorkArea.left);
    EXPECT_EQ(r.right, WorkArea.left + 400);
    // One pixel further out, at 4, the rectangle must come back as it was sent; this pair of cases
    // fixes the limit of the snap.
    RECT away{WorkArea.left + 4, WorkArea.top + 100, WorkArea.left + 404, WorkArea.top + 150};
    SendMessageW(f->Handle(), WM_MOVING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&away));
    EXPECT_EQ(away.left, WorkArea.left + 4);
}

// A floating bar snaps from further away than the form does: 6 pixels from the work area's left
// edge still snaps, 7 doesn't.
TEST_F(MainWindow, MovingAFloatingBarSnapsIt) {
    TMainForm* f = form;
    TToolbar97* bar = f->Palettebar;
    bar->Float(400, 400);
    bar->SetLeft(WorkArea.left + 6);  // its OnMove snaps it
    EXPECT_EQ(bar->Left(), WorkArea.left);
    bar->SetLeft(WorkArea.left + 7);
    EXPECT_EQ(bar->Left(), WorkArea.left + 7);
    // The form's last pixel row. A bar placed 5 pixels below it is pulled up until its top lies on
    // that row, overlapping the form by one pixel.
    int stripBottom = f->Top() + f->Height() - 1;
    bar->SetBounds(500, stripBottom + 5, bar->Width(), bar->Height());
    EXPECT_EQ(bar->Top(), stripBottom);
}

TEST_F(MainWindow, BarsFloatAboveAllFormsOrOnlyTheirOwn) {
    TMainForm* f = form;
    f->Toolbar->Float(200, 300);
    f->Palettebar->Float(300, 300);
    // Reads the style from the window itself, so the test sees what the system was told and not
    // just a flag kept by the form.
    auto topmost = [](TToolbar97* b) { return (GetWindowLongPtrW(b->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
    f->SetBarsBehindDialogs(true);
    EXPECT_FALSE(topmost(f->Toolbar));
    EXPECT_FALSE(topmost(f->Palettebar));
    f->SetBarsBehindDialogs(false);
    EXPECT_TRUE(topmost(f->Toolbar));
    EXPECT_TRUE(topmost(f->Palettebar));
}

// The whole layout moves with the height of the tool rows. For y = 28 the buttons sit at 28, the
// zoom picture and label at 60 and Zoom at 58; the panel's height is 58 plus Zoom's, so it ends
// exactly at Zoom's lower edge.
TEST_F(MainWindow, ToolPanelLayoutFollowsTheRowCount) {
    TMainForm* f = form;
    struct Case {
        bool useQXC;
        int y;  // no tool groups registered: last index -1
    } cases[] = {{true, 0}, {false, 28}};
    for (const Case& c : cases) {
        UseQXC = c.useQXC;
        startup::LayOutToolPanel(f);
        EXPECT_EQ(f->UndoBtn->Top(), c.y);
        EXPECT_EQ(f->RedoBtn->Top(), c.y);
        EXPECT_EQ(f->ZoomPic->Top(), c.y + 32);
        EXPECT_EQ(f->ZoomLab->Top(), c.y + 32);
        EXPECT_EQ(f->Zoom->Top(), c.y + 30);
        EXPECT_EQ(f->ToolPanel->Height(), c.y + f->Zoom->Height() + 30);
    }
}

// The client height must be the sum of the docked bars' heights. The width follows the widest bar
// and may not fall below the form's Tag.
TEST_F(MainWindow, FitToToolbarsCountsBarsDockedAtTheBottom) {
    TMainForm* f = form;
    f->FuncDock->Show();
    f->FitToToolbars();
    EXPECT_EQ(f->ClientHeight(), f->FuncDock->Height());
    EXPECT_GE(f->ClientWidth(), f->Tag);

    auto* bar = new TToolbar97(f, f);
    auto* panel = new TPanel(f);
    // A 700 pixel wide panel makes the new bar wide enough to decide the form's width, which is
    // then expected to equal the bar's.
    panel->SetBounds(0, 0, 700, 30);
    panel->SetParent(bar);
    bar->Show();
    ASSERT_TRUE(bar->DockTo(f->Dock));
    f->FitToToolbars();
    EXPECT_EQ(f->ClientHeight(), f->FuncDock->Height() + bar->Height());
    EXPECT_EQ(f->ClientWidth(), bar->Width());
    // Both are deleted here, the child before its parent, so that the next FitToToolbars call
    // shows the form shrinking back to one bar's height.
    delete panel;
    delete bar;
    f->FitToToolbars();
    EXPECT_EQ(f->ClientHeight(), f->FuncDock->Height());
}

TEST_F(MainWindow, StartUpStepsOnMenusAndBars) {
    TMainForm* f = form;
    startup::DisableScanWithoutTwain(f);  // no scanner library here
    EXPECT_FALSE(f->Find<TMenuItem>("SelectSource1")->Enabled());
    EXPECT_FALSE(f->Find<TMenuItem>("Acquire1")->Enabled());

    // One bar hidden and the other shown, so the two menu checks must come out different and can't
    // both pass by a fixed default.
    f->Palettebar->Hide();
    f->Toolbar->Show();
    startup::ShowStandardBar(f);
    EXPECT_TRUE(f->Find<TMenuItem>("ToolbarVisib")->Checked());
    EXPECT_FALSE(f->Find<TMenuItem>("PaletteVisib")->Checked());
    EXPECT_EQ(f->Find<TMenuItem>("StdFuncVisib")->Checked(), f->Funcbar->Visible());

    startup::SetNewImageSize(f);
    EXPECT_EQ(f->NewWidth, 416);
    EXPECT_EQ(f->NewHeight, 312);
    // F5 has to be known to the menu and the second combination not, which rules out a lookup that
    // accepts everything.
    EXPECT_TRUE(f->MainMenu->IsShortCut(TextToShortCut("F5")));
    EXPECT_FALSE(f->MainMenu->IsShortCut(TextToShortCut("Shift+Ctrl+F12")));
}

TEST_F(MainWindow, StripIsAsWideAsItsTag) {
    TMainForm* f = form;
    EXPECT_GT(f->Tag, 32);
    RECT r;
    GetWindowRect(f->Handle(), &r);
    // At least, not exactly, since the window rectangle includes the frame and the bars may need
    // more room.
    EXPECT_GE(r.right - r.left, f->Tag);
}

}  // namespace

namespace {

// With no image window after the images are opened, only the steps that need
// one are left out: the proposed new size, the scan items, the bars and the
// strip are still set up.
TEST_F(MainWindow, StartUpWithoutImageWindowRunsTheOtherSteps) {
    TMainForm* f = form;
    // The size, the scan item and the tool bar are set to the opposite of what start-up should
    // leave, so the checks after StartUp prove that it did the work.
    f->NewWidth = f->NewHeight = 0;
    f->Find<TMenuItem>("Acquire1")->SetEnabled(true);
    f->Toolbar->Hide();
    // Settings from a key of the test's own, the level given.
    std::string key = "Software\\QuillixStartUpTest" + std::to_string(GetCurrentProcessId()) + "\\";
    // The real environment apart from the level question, which is answered with 1 at once; Level
    // is expected to hold that answer afterwards.
    SettingsEnvironment env = SettingsEnvironment::System();
    env.askLevel = [] { return 1; };
    // The test program's own arguments reach start-up as file names: their
    // failed loads must not stop the run with a box.
    LangMessageBoxFunc previousBox = SetLangMessageBoxFunc([](const std::string&, const std::string&, UINT) { return IDNO; });
    {
        // Redirects the settings only inside this block. It has to end before the key is deleted
        // below, and StartUp has to run while it is in force.
        SettingsRedirect redirect(key, env);
        // The tip of the day that start-up posts would wait for a user.
        f->PrivateActions.ShowTipOfTheDay = nullptr;
        StartUp(f);
    }
    SetLangMessageBoxFunc(previousBox);
    TRegistry().DeleteKey("\\" + key);
    EXPECT_EQ(Level, 1);
    EXPECT_EQ(f->NewWidth, 416);
    EXPECT_EQ(f->NewHeight, 312);
    EXPECT_FALSE(f->Find<TMenuItem>("Acquire1")->Enabled());
    EXPECT_TRUE(f->Toolbar->Visible());
    EXPECT_TRUE(f->Palettebar->Visible());
    EXPECT_TRUE(f->Find<TMenuItem>("ToolbarVisib")->Checked());
    EXPECT_EQ(CaptionHeight, GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYBORDER) + 4);
    EXPECT_NE(TextFont, nullptr);
    EXPECT_GT(f->Tag, 32);
    // The length test comes first because size() - 4 on a shorter name would wrap round to a huge
    // position and make compare throw.
    EXPECT_TRUE(Application->HelpFile.size() > 4 &&
                Application->HelpFile.compare(Application->HelpFile.size() - 4, 4, ".HLP") == 0);
}

// Activation and deactivation must pick different colours, so the two globals get distinct values
// that show which one was used.
TEST_F(MainWindow, ActivationColoursTheStripCaption) {
    TMainForm* f = form;
    ActiveCaptionColor = 0x123456;
    InactiveCaptionColor = 0x654321;
    f->AppActivate(Application);
    EXPECT_EQ(f->Cap->ActiveEndColor, 0x123456);
    // While the program is active, the caption's inactive colours are the active ones too, so the
    // strip looks active whichever set is drawn. Deactivation then switches the inactive set to
    // the real inactive colours.
    EXPECT_EQ(f->Cap->InactiveEndColor, 0x123456);
    EXPECT_EQ(f->Cap->ActiveBeginColor, clActiveCaption);
    EXPECT_EQ(f->Cap->InactiveBeginColor, clActiveCaption);
    f->AppDeactivate(Application);
    EXPECT_EQ(f->Cap->InactiveEndColor, 0x654321);
    EXPECT_EQ(f->Cap->InactiveBeginColor, clInactiveCaption);
}

}  // namespace
