#include <gtest/gtest.h>

#include "application.h"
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
    bool allZero = true;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 28; ++x) allZero = allZero && *PaletteBuffer.At(x, y) == 0;
    EXPECT_TRUE(allZero);
    EXPECT_EQ(f->ActivityTicks, 0);
    EXPECT_FALSE(f->ShuttingDown);
    EXPECT_TRUE(Application->OnActivate && Application->OnDeactivate && Application->OnMinimize);
}

TEST_F(MainWindow, FourTimersAsTheFormDefinesThem) {
    TMainForm* f = form;
    struct Case {
        const wchar_t* name;
        unsigned interval;
        bool enabled;
        bool cycled;
    } cases[] = {{L"ActivityTimer", 50, true, true},
                 {L"IconTimer", 500, false, true},
                 {L"DragTimer", 100, false, true},
                 {L"ImageChangeTimer", 100, false, false}};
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
    for (const wchar_t* name : {L"MainMenu", L"P", L"FuncDock", L"Funcbar", L"Dock", L"Toolbar", L"ToolPanel",
                                L"UndoBtn", L"RedoBtn", L"Zoom", L"ZoomLab", L"Palettebar", L"PalettePanel",
                                L"PaletteHolder", L"DrawCol", L"BackCol", L"Cap", L"Contents", L"File1", L"Exit1",
                                L"ToolbarVisib", L"SelectSource1", L"Acquire1"})
        EXPECT_NE(f->FindComponent(name), nullptr) << Narrow(name);
    EXPECT_EQ(f->Toolbar->Caption(), L"Tools");
    EXPECT_EQ(f->Palettebar->Caption(), L"Palette");
    EXPECT_FALSE(f->Toolbar->CanDockTo(dpTop));
    EXPECT_TRUE(f->Toolbar->CanDockTo(dpLeft) && f->Palettebar->CanDockTo(dpRight));
}

TEST_F(MainWindow, MaximisedSizeKeepsHeightAndMovingSnaps) {
    TMainForm* f = form;
    MINMAXINFO info{};
    SendMessageW(f->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMaxPosition.x, WorkArea.left - 4);
    EXPECT_EQ(info.ptMaxPosition.y, WorkArea.top - 3);
    EXPECT_EQ(info.ptMaxSize.x, WorkArea.right - WorkArea.left + 10);
    EXPECT_EQ(info.ptMaxSize.y, f->Height());

    RECT r{WorkArea.left + 3, WorkArea.top + 100, WorkArea.left + 403, WorkArea.top + 150};
    SendMessageW(f->Handle(), WM_MOVING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, WorkArea.left);
    EXPECT_EQ(r.right, WorkArea.left + 400);
    RECT away{WorkArea.left + 4, WorkArea.top + 100, WorkArea.left + 404, WorkArea.top + 150};
    SendMessageW(f->Handle(), WM_MOVING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&away));
    EXPECT_EQ(away.left, WorkArea.left + 4);
}

TEST_F(MainWindow, MovingAFloatingBarSnapsIt) {
    TMainForm* f = form;
    TToolbar97* bar = f->Palettebar;
    bar->Float(400, 400);
    bar->SetLeft(WorkArea.left + 6);  // its OnMove snaps it
    EXPECT_EQ(bar->Left(), WorkArea.left);
    bar->SetLeft(WorkArea.left + 7);
    EXPECT_EQ(bar->Left(), WorkArea.left + 7);
    int stripBottom = f->Top() + f->Height() - 1;
    bar->SetBounds(500, stripBottom + 5, bar->Width(), bar->Height());
    EXPECT_EQ(bar->Top(), stripBottom);
}

TEST_F(MainWindow, BarsFloatAboveAllFormsOrOnlyTheirOwn) {
    TMainForm* f = form;
    f->Toolbar->Float(200, 300);
    f->Palettebar->Float(300, 300);
    auto topmost = [](TToolbar97* b) { return (GetWindowLongPtrW(b->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
    f->SetBarsBehindDialogs(true);
    EXPECT_FALSE(topmost(f->Toolbar));
    EXPECT_FALSE(topmost(f->Palettebar));
    f->SetBarsBehindDialogs(false);
    EXPECT_TRUE(topmost(f->Toolbar));
    EXPECT_TRUE(topmost(f->Palettebar));
}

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

TEST_F(MainWindow, FitToToolbarsCountsBarsDockedAtTheBottom) {
    TMainForm* f = form;
    f->FuncDock->Show();
    f->FitToToolbars();
    EXPECT_EQ(f->ClientHeight(), f->FuncDock->Height());
    EXPECT_GE(f->ClientWidth(), f->Tag);

    auto* bar = new TToolbar97(f, f);
    auto* panel = new TPanel(f);
    panel->SetBounds(0, 0, 700, 30);
    panel->SetParent(bar);
    bar->Show();
    ASSERT_TRUE(bar->DockTo(f->Dock));
    f->FitToToolbars();
    EXPECT_EQ(f->ClientHeight(), f->FuncDock->Height() + bar->Height());
    EXPECT_EQ(f->ClientWidth(), bar->Width());
    delete panel;
    delete bar;
    f->FitToToolbars();
    EXPECT_EQ(f->ClientHeight(), f->FuncDock->Height());
}

TEST_F(MainWindow, StartUpStepsOnMenusAndBars) {
    TMainForm* f = form;
    startup::DisableScanWithoutTwain(f);  // no scanner library here
    EXPECT_FALSE(f->Find<TMenuItem>(L"SelectSource1")->Enabled());
    EXPECT_FALSE(f->Find<TMenuItem>(L"Acquire1")->Enabled());

    f->Palettebar->Hide();
    f->Toolbar->Show();
    startup::ShowStandardBar(f);
    EXPECT_TRUE(f->Find<TMenuItem>(L"ToolbarVisib")->Checked());
    EXPECT_FALSE(f->Find<TMenuItem>(L"PaletteVisib")->Checked());
    EXPECT_EQ(f->Find<TMenuItem>(L"StdFuncVisib")->Checked(), f->Funcbar->Visible());

    startup::SetNewImageSize(f);
    EXPECT_EQ(f->NewWidth, 416);
    EXPECT_EQ(f->NewHeight, 312);
    EXPECT_TRUE(f->MainMenu->IsShortCut(TextToShortCut(L"F5")));
    EXPECT_FALSE(f->MainMenu->IsShortCut(TextToShortCut(L"Shift+Ctrl+F12")));
}

TEST_F(MainWindow, StripIsAsWideAsItsTag) {
    TMainForm* f = form;
    EXPECT_GT(f->Tag, 32);
    RECT r;
    GetWindowRect(f->Handle(), &r);
    EXPECT_GE(r.right - r.left, f->Tag);
}

}  // namespace

namespace {

// With no image window after the images are opened, only the steps that need
// one are left out: the proposed new size, the scan items, the bars and the
// strip are still set up.
TEST_F(MainWindow, StartUpWithoutImageWindowRunsTheOtherSteps) {
    TMainForm* f = form;
    f->NewWidth = f->NewHeight = 0;
    f->Find<TMenuItem>(L"Acquire1")->SetEnabled(true);
    f->Toolbar->Hide();
    // Settings from a key of the test's own, the level given.
    std::wstring key = L"Software\\QuillixStartUpTest" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    SettingsEnvironment env = SettingsEnvironment::System();
    env.askLevel = [] { return 1; };
    {
        SettingsRedirect redirect(key, env);
        StartUp(f);
    }
    TRegistry().DeleteKey(L"\\" + key);
    EXPECT_EQ(Level, 1);
    EXPECT_EQ(f->NewWidth, 416);
    EXPECT_EQ(f->NewHeight, 312);
    EXPECT_FALSE(f->Find<TMenuItem>(L"Acquire1")->Enabled());
    EXPECT_TRUE(f->Toolbar->Visible());
    EXPECT_TRUE(f->Palettebar->Visible());
    EXPECT_TRUE(f->Find<TMenuItem>(L"ToolbarVisib")->Checked());
    EXPECT_EQ(CaptionHeight, GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYBORDER) + 4);
    EXPECT_NE(TextFont, nullptr);
    EXPECT_GT(f->Tag, 32);
    EXPECT_TRUE(Application->HelpFile.size() > 4 &&
                Application->HelpFile.compare(Application->HelpFile.size() - 4, 4, L".HLP") == 0);
}

TEST_F(MainWindow, ActivationColoursTheStripCaption) {
    TMainForm* f = form;
    ActiveCaptionColor = 0x123456;
    InactiveCaptionColor = 0x654321;
    f->AppActivate(Application);
    EXPECT_EQ(f->Cap->ActiveEndColor, 0x123456);
    EXPECT_EQ(f->Cap->InactiveEndColor, 0x123456);
    EXPECT_EQ(f->Cap->ActiveBeginColor, clActiveCaption);
    EXPECT_EQ(f->Cap->InactiveBeginColor, clActiveCaption);
    f->AppDeactivate(Application);
    EXPECT_EQ(f->Cap->InactiveEndColor, 0x654321);
    EXPECT_EQ(f->Cap->InactiveBeginColor, clInactiveCaption);
}

}  // namespace
