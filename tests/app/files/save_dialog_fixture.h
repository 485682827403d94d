#pragma once
// File > Save As in the program's own save dialog, the system's dialog with
// our options lent in, driven from a timer while its modal loop runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/files/dialog_driver.h"
#include "app/files/file_test_support.h"
#include "check_box.h"
#include "files/save_plus.h"
#include "spin_edit.h"

class SaveDialogTest : public FileCommandTest {
protected:
    void SetUp() override {
        FileCommandTest::SetUp();
        scripted_ = SetFileDialogRunner(nullptr);
        AutoReload = false;
        TheSavePlusForTest();
    }
    void TearDown() override {
        SetFileDialogRunner(scripted_);
        FileCommandTest::TearDown();
    }
    static void TheSavePlusForTest() {
        if (!SavePlus) {
            SavePlus = new TSavePlus(Application);
            SavePlus->DoCreate();
        }
    }

    // Opens a file through File > Open, the open dialog scripted.
    void OpenFile(const std::string& name) {
        SetFileDialogRunner(&dialogs);
        dialogs.Accept(name);
        Click("OpenImage");
        SetFileDialogRunner(nullptr);
    }

    // What the options showed for the type chosen.
    struct Offer {
        int depth = kNoDepthButton;
        bool limit = false;
        int limitValue = 0;
        bool transparent = false;
        bool transparentEnabled = false;
        bool interlaced = false;
    };
    // Save As: the type of `name` chosen in the dialog, what its options
    // offer then, `change` applied to them, and the name typed. Without a
    // name the dialog is cancelled.
    Offer SaveAs(const char* type, const std::string& name, std::function<void(TSavePlus&)> change = {}) {
        Offer offer;
        int index = 0;
        FindSaveFormat(type, index);
        EXPECT_NE(index, 0) << type;
        DialogDriver driver(SavePlus->SavePicDlg->Ext(),
                            {{false,
                              [&](TCustomDialog& e) {
                                  e.SetSelFilterIndex(index);
                                  return true;
                              }},
                             {false, [&](TCustomDialog& e) {
                                  TSavePlus& f = *SavePlus;
                                  offer.depth = f.CheckedDepth();
                                  offer.limit = f.LimitColsCB->Checked();
                                  offer.limitValue = int(f.LimitCols->Value());
                                  offer.transparent = f.Transparent->Checked();
                                  offer.transparentEnabled = f.Transparent->Enabled();
                                  offer.interlaced = f.MultiPass->Checked();
                                  if (change) change(f);
                                  if (name.empty()) {
                                      e.Cancel();
                                      return true;
                                  }
                                  e.SetSelFileName(name);
                                  return PressOk(e);
                              }}});
        Click("Saveas1");
        EXPECT_TRUE(driver.AllStepsRan()) << type;
        EXPECT_FALSE(driver.GaveUp()) << type;
        return offer;
    }

private:
    FileDialogRunner* scripted_ = nullptr;
};
