#pragma once
// The system's open and save dialogs. Texts are UTF-8 here and wide only at
// the call.
#include <string>

#include <windows.h>
#include <commdlg.h>

#include "component.h"

enum TOpenOption : unsigned {
    ofOverwritePrompt = 1,
    ofHideReadOnly = 2,
    ofShowHelp = 4,
    ofFileMustExist = 8,
    ofPathMustExist = 16,
    ofNoChangeDir = 32,
};
using TOpenOptions = unsigned;

class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* owner);

    std::string Filter;      // "Text|*.a;*.b|Text|*.c|"
    int FilterIndex = 1;     // 1-based; handed back as chosen
    std::string DefaultExt;  // without the dot
    std::string InitialDir;
    std::string FileName;    // given, and the full path chosen
    std::string Title;
    TOpenOptions Options = ofHideReadOnly;
    int HelpContext = 0;
    HWND OwnerWindow = nullptr;

    // True when the user accepted a file.
    bool Execute();

    // The filter as the system wants it: "|" becomes a null, two nulls end it.
    static std::wstring SystemFilter(const std::string& filter);

protected:
    virtual bool ForSave() const { return false; }
    // Last look at the system's record before the dialog runs (hooks, templates).
    virtual void TaskModalDialog(OPENFILENAMEW& ofn) {}
};

class TSaveDialog : public TOpenDialog {
public:
    explicit TSaveDialog(TComponent* owner);

protected:
    bool ForSave() const override { return true; }
};
