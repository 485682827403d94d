#pragma once
#include <functional>

#include "control.h"

class TButton;
class TMainMenu;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TModalResult : int { mrNone = 0, mrOk = IDOK, mrCancel = IDCANCEL, mrAbort = IDABORT, mrRetry = IDRETRY,
                          mrIgnore = IDIGNORE, mrYes = IDYES, mrNo = IDNO };

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

// A top-level window. Made hidden; Show or ShowModal brings it up. Its window
// messages can be taken by number (HandleMessageNumber) or by overriding
// Dispatch.
class TForm : public TControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle s);
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle s);
    TWindowState WindowState();
    void SetWindowState(TWindowState s);
    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* menu);
    // Removes the minimise and maximise boxes (a dialog-like form).
    bool MaximizeBox = true;
    bool MinimizeBox = true;
    bool KeyPreview = false;
    int HelpContext = 0;
    // The program's dialog look: a tool-window border without minimise and
    // maximise boxes, keys seen by the form first, the help context given;
    // a floating dialog also stays on top of the main window.
    void MakeToolDialog(int helpContext, bool stayOnTop) {
        SetBorderStyle(bsToolWindow);
        if (stayOnTop) SetFormStyle(fsStayOnTop);
        MaximizeBox = false;
        MinimizeBox = false;
        KeyPreview = true;
        HelpContext = helpContext;
    }

    void SetVisible(bool v) override;
    // Brings the form to the front and gives it the focus.
    void BringToFront();
    void Close();
    // Frees the form from the message loop, after the handler that asks it.
    void Release();
    // Release was asked: the form is on its way out.
    bool Releasing() const { return released_; }
    bool CloseQuery();
    int ShowModal();
    int ModalResult = mrNone;
    bool Modal() const { return modal_; }

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

    // Runs OnCreate; the application calls it once the form is made.
    virtual void DoCreate() { if (OnCreate) OnCreate(this); }

protected:
    std::string WindowClassName() const override { return "TForm"; }
    void CreateParams(CreateParamsRec& params) override;
    void WndProc(TMessage& msg) override;
    HWND OwnerWindow() override;

private:
    // The button Enter presses: the focused one, else the Default one.
    TButton* DefaultButton();
    TButton* CancelButton();
    TButton* ButtonWithId(int id);
    bool DialogCommand(TMessage& msg);
    void RestoreFocus();
    void NextControl(WPARAM which, bool named);

    HWND lastFocus_ = nullptr;  // the control that had the focus when the form was left
    TFormBorderStyle borderStyle_ = bsSizeable;
    TFormStyle formStyle_ = fsNormal;
    TWindowState pendingState_ = wsNormal;
    TMainMenu* menu_ = nullptr;
    bool modal_ = false;
    bool released_ = false;
};
