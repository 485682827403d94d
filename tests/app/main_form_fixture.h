#pragma once
// The main window as start-up leaves it, made afresh for each test, and the
// program's globals that the tests change, put back afterwards, so that the
// app tests pass in any order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "shell/program_folder.h"
#include "shell/startup.h"
#include "app/tool_support/recording_tool_host.h"
#include "ui/pump.h"
#include "view/view_control.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

// Every setting in the settings table, and the globals of the window table
// that the tests change.
struct ProgramGlobals {
    std::vector<SettingValue> settings;  // in the table's order; swatches live in the main window
    bool MinToTaskbar;                   // fixed for the run by loading, beside the table's choice
    int UntitledCount, ViewMouseX, ViewMouseY;
    bool CloseCancelled;
    TColor ActiveCaptionColor, InactiveCaptionColor;

    static ProgramGlobals Take() {
        ProgramGlobals g{{}, ::MinToTaskbar, ::UntitledCount, ::ViewMouseX, ::ViewMouseY, ::CloseCancelled,
                         ::ActiveCaptionColor, ::InactiveCaptionColor};
        for (const Setting& s : SettingsTable())
            if (s.Type() != SettingType::Swatch) g.settings.push_back(CurrentValue(s, nullptr));
        return g;
    }
    void Put() const {
        size_t i = 0;
        for (const Setting& s : SettingsTable())
            if (s.Type() != SettingType::Swatch) AssignValue(s, nullptr, settings[i++]);
        ::MinToTaskbar = MinToTaskbar;
        ::UntitledCount = UntitledCount, ::ViewMouseX = ViewMouseX, ::ViewMouseY = ViewMouseY;
        ::CloseCancelled = CloseCancelled;
        ::ActiveCaptionColor = ActiveCaptionColor, ::InactiveCaptionColor = InactiveCaptionColor;
    }
};

// Closes every image window without questions, as at shutdown (no untouched
// window comes to replace the last), and drops the messages the closes posted.
inline void CloseAllImageWindows() {
    if (ImageFormCount == 0) return;
    bool wasShuttingDown = MainForm && MainForm->ShuttingDown;
    if (MainForm) MainForm->ShuttingDown = true;
    for (int i = ImageFormCount - 1; i >= 0; --i) {
        ImageForms[i]->document.changes = 0;
        ImageForms[i]->Close();
    }
    PumpUntil([] { return ImageFormCount == 0; });
    Application->FreeReleasedForms();
    if (MainForm) {
        MSG msg;
        while (PeekMessageW(&msg, MainForm->Handle(), WM_USER, WM_APP - 1, PM_REMOVE)) {
        }
        MainForm->ShuttingDown = wasShuttingDown;
    }
}

// A new main window as the program makes it, with the start-up steps that
// measure the screen and the menu bar.
inline TMainForm* MakeStartUpMainForm() {
    // A test without these helpers may have left the main window it made.
    CloseAllImageWindows();
    delete MainForm;
    // The tool state as at start-up: an earlier test's tools may be gone.
    ToolStateScope::Reset();
    // As the program does first: start-up reads its language file from there.
    if (ProgramFolder().empty()) SetProgramFolder(CutToProgramFolder(ModuleFileName()));
    Application->CreateForm(MainForm);
    startup::ReadWorkArea();
    startup::SetStripWidth(MainForm);
    startup::ComputeCaptionHeight();
    return MainForm;
}

// A main window for one scope, for tests with a fixture of their own.
class ScopedMainForm {
public:
    ScopedMainForm() : form_(MakeStartUpMainForm()) {}
    ~ScopedMainForm() {
        CloseAllImageWindows();
        delete form_;
        ToolStateScope::Reset();
    }
    ScopedMainForm(const ScopedMainForm&) = delete;
    ScopedMainForm& operator=(const ScopedMainForm&) = delete;
    TMainForm* operator->() const { return form_; }
    TMainForm* get() const { return form_; }

private:
    TMainForm* form_;
};

// Each test gets its own main window and finds the globals as they were.
// The window is made in the constructor, so that members of a derived fixture
// are made after it (forms are owned by the main window and go with it).
class MainFormTest : public ::testing::Test {
protected:
    MainFormTest() : globals_(ProgramGlobals::Take()), form(MakeStartUpMainForm()) {}
    void TearDown() override {
        // The tools are static objects: one left with its preview on the
        // picture would take it back from the next test's picture.
        HideToolPreview();
        CloseAllImageWindows();
        delete MainForm;
        form = nullptr;
        ToolStateScope::Reset();
        globals_.Put();
    }

private:
    ProgramGlobals globals_;

protected:
    TMainForm* form;
};
