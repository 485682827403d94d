#pragma once
// The system's Explorer-style open and save dialogs with the controls of a
// form of ours inside: the form that owns the dialog component lends its
// child controls to a child dialog of the common dialog while it is open, and
// gets them back, at their old places, when it closes. The dialog's
// notifications come out as events.
#include <windows.h>
#include <commdlg.h>

#include <functional>
#include <string>

#include "file_dialog.h"

// Exported by the program under their own names, as the view is.
#define QX_PROGRAM_EXPORT __declspec(dllexport)

class TForm;
class TControl;

using TFileOkEvent = std::function<bool(TObject* sender, const OFNOTIFYW* notify)>;
using TSelChangeEvent = std::function<void(TObject* sender, const OFNOTIFYW* notify)>;
using TTypeChangeEvent = std::function<void(TObject* sender, int filterIndex)>;

class QX_PROGRAM_EXPORT TCustomDialog {
public:
    static constexpr int MaxLent = 64;
    static constexpr int FileNameBox = 1152;  // edt1
    static constexpr int FileTypeBox = 1136;  // cmb1

    explicit TCustomDialog(TOpenDialog* dialog);
    ~TCustomDialog();
    TCustomDialog(const TCustomDialog&) = delete;
    TCustomDialog& operator=(const TCustomDialog&) = delete;

    TForm* ParentForm = nullptr;  // owns the dialog when set
    TOpenDialog* Dialog;
    LPOFNHOOKPROC OldHook = nullptr;
    POINT SavedPos[MaxLent]{};
    int SavedHeight = 0;
    std::string SelFileName;
    TFileOkEvent OnFileOk;
    TSelChangeEvent OnSelChange;
    TTypeChangeEvent OnTypeChange;
    bool ClearFileNameOnFolderChange = false;
    bool FolderSwitching = false;
    HWND ChildDialog = nullptr;
    HWND DialogWindow = nullptr;

    // Puts our hook and child template into the record before the dialog runs.
    void TaskModalDialog(OPENFILENAMEW& ofn);
    static UINT_PTR CALLBACK OFNHookProc(HWND child, UINT msg, WPARAM w, LPARAM l);
    static LRESULT CALLBACK WindowProc(HWND child, UINT msg, WPARAM w, LPARAM l);
    static LRESULT CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM w, LPARAM l);
    void ShowHelp();

    // Shows and hides the lent controls as they are now and grows or shrinks
    // the dialog by the change of the form's client height.
    void RefreshControls();
    std::string GetSelFileName();
    void SetSelFileName(const std::string& name);
    int GetSelFilterIndex();  // 1-based
    void SetSelFilterIndex(int index);
    void Cancel();
    void SetSelFolder(const std::string& folder);

    // The form that lends its controls: the dialog component's owner.
    TForm* LendingForm() const;

private:
    UINT_PTR Hook(HWND child, UINT msg, WPARAM w, LPARAM l);
    UINT_PTR CallOldHook(HWND child, UINT msg, WPARAM w, LPARAM l);
    void Lend(HWND child);
    void GiveBack();
    template <typename F>
    void ForEachLent(F f);
    void TakeSelection();

    WNDPROC childProc_ = nullptr;   // the child dialog's own procedure
    WNDPROC dialogProc_ = nullptr;  // the system dialog's own procedure
};

class QX_PROGRAM_EXPORT TCustomOpenDialog : public TOpenDialog {
public:
    explicit TCustomOpenDialog(TComponent* owner);
    TCustomDialog& Ext() { return ext_; }

protected:
    void TaskModalDialog(OPENFILENAMEW& ofn) override { ext_.TaskModalDialog(ofn); }

private:
    TCustomDialog ext_;
};

class QX_PROGRAM_EXPORT TSaveDialogEx : public TSaveDialog {
public:
    explicit TSaveDialogEx(TComponent* owner);
    TCustomDialog& Ext() { return ext_; }

protected:
    void TaskModalDialog(OPENFILENAMEW& ofn) override { ext_.TaskModalDialog(ofn); }

private:
    TCustomDialog ext_;
};
