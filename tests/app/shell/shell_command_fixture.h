#pragma once
// The main window with no image windows, the window settings a test may
// change put back, and message boxes recorded instead of shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_form_fixture.h"
#include "lang/lang.h"
#include "menu.h"
#include "settings/settings.h"
#include "windows/image_forms.h"

class ShellCommandTest : public MainFormTest {
protected:
    void SetUp() override {
        UntitledCount = 1;
        AlwaysDock = false;
        MaxQX = false;
        Level = 1;
        workArea_ = WorkArea;
        previousBox_ = SetLangMessageBoxFunc([this](const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override {
        CloseAllImageWindows();
        SetLangMessageBoxFunc(previousBox_);
        WorkArea = workArea_;
        MainFormTest::TearDown();
    }

    void Click(const char* item) { form->Find<TMenuItem>(item)->Click(); }
    TMenuItem* Item(const char* name) { return form->Find<TMenuItem>(name); }

    std::vector<std::string> boxes;

private:
    RECT workArea_{};
    LangMessageBoxFunc previousBox_;
};
