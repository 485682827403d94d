#include <gtest/gtest.h>

#include <string>

#include "app/main_form_fixture.h"
#include "application.h"
#include "lang/lang.h"
#include "registry.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "shell/startup.h"
#include "ui/pump.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

#include "ui/child_windows.h"

namespace {

int CountControls(TControl* root) {
    int n = 0;
    for (TControl* c : root->Controls()) n += 1 + CountControls(c);
    return n;
}

// The main form as the program's start-up leaves it with default settings
// (the bars docked into the untouched image window), from a settings key of
// the test's own; the image windows go afterwards.
class DockedBars : public MainFormTest {
protected:
    void SetUp() override {
        const std::string key = "Software\\QuillixDockingTest" + std::to_string(GetCurrentProcessId()) + "\\";
        SettingsEnvironment env = SettingsEnvironment::System();
        env.askLevel = [] { return 1; };
        // Their failed loads must not stop the run with a box.
        LangMessageBoxFunc previousBox =
            SetLangMessageBoxFunc([](const std::string&, const std::string&, UINT) { return IDNO; });
        {
            SettingsRedirect redirect(key, env);
            // The tip of the day that start-up posts would wait for a user.
            MainForm->PrivateActions.ShowTipOfTheDay = nullptr;
            StartUp(MainForm);
        }
        SetLangMessageBoxFunc(previousBox);
        TRegistry().DeleteKey("\\" + key);
        // The test program's own arguments are no images: make the untouched
        // window as a start-up without arguments does.
        if (ImageFormCount == 0 && startup::OpenStartupImages(MainForm, 0)) startup::ApplyZoomAndDock(MainForm);
        Application->ProcessMessages();
    }

    // Each bar's window holds a window for every control in it, at any depth,
    // and the named ones live inside the image window when docked.
    void ExpectAllButtons(const char* where) {
        SCOPED_TRACE(where);
        for (TToolbar97* bar : {MainForm->Toolbar, MainForm->Palettebar}) {
            SCOPED_TRACE(std::string(bar->Name.begin(), bar->Name.end()));
            ASSERT_TRUE(bar->HandleAllocated());
            EXPECT_EQ(CountChildWindows(bar->Handle()), CountControls(bar));
        }
        for (const char* name : {"UndoBtn", "RedoBtn", "Zoom", "ZoomLab", "PaletteHolder"}) {
            auto* c = MainForm->Find<TControl>(name);
            ASSERT_NE(c, nullptr);
            ASSERT_TRUE(c->HandleAllocated());
            EXPECT_TRUE(IsWindow(c->Handle()));
            EXPECT_TRUE(GetWindowLongPtrW(c->Handle(), GWL_STYLE) & WS_VISIBLE) << name;
        }
    }
};

TEST_F(DockedBars, DefaultStartUpDocksFullBarsAndDockingKeepsThem) {
    ASSERT_TRUE(AlwaysDock) << "default settings dock the bars";
    ASSERT_NE(ActiveImageForm, nullptr);
    // Bars with at least their undo, zoom and palette controls.
    EXPECT_GE(CountControls(MainForm->Toolbar), 6);
    EXPECT_GE(CountControls(MainForm->Palettebar), 2);
    EXPECT_EQ(MainForm->Toolbar->DockedTo(), ActiveImageForm->LeftDock);
    EXPECT_EQ(MainForm->Palettebar->DockedTo(), ActiveImageForm->RightDock);
    EXPECT_TRUE(IsChild(ActiveImageForm->Handle(), MainForm->Find<TControl>("UndoBtn")->Handle()));
    ExpectAllButtons("after start-up");

    MainForm->Toolbar->Float(300, 200);
    MainForm->Palettebar->Float(400, 200);
    EXPECT_TRUE(MainForm->Toolbar->Floating() && MainForm->Palettebar->Floating());
    EXPECT_FALSE(IsChild(ActiveImageForm->Handle(), MainForm->Find<TControl>("UndoBtn")->Handle()));
    ExpectAllButtons("floating");

    DockToolbars(ActiveImageForm, true);
    EXPECT_EQ(MainForm->Toolbar->DockedTo(), ActiveImageForm->LeftDock);
    ExpectAllButtons("docked again");

    // A second window takes the bars over from the first.
    TImageForm* first = ActiveImageForm;
    NewImageWindow(100, 80, "");
    ASSERT_NE(ActiveImageForm, first);
    DockToolbars(ActiveImageForm, true);
    EXPECT_EQ(MainForm->Palettebar->DockedTo(), ActiveImageForm->RightDock);
    EXPECT_TRUE(IsChild(ActiveImageForm->Handle(), MainForm->Find<TControl>("PaletteHolder")->Handle()));
    ExpectAllButtons("moved to another window");
}

}  // namespace
