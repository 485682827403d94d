#include "form.h"

#include <vector>

#include "application.h"
#include "button.h"
#include "exception.h"
#include "menu.h"
#include "thread_windows.h"

TForm::TForm(TComponent* owner) : TControl(owner) {
    SetVisible(false);
    SetBounds(0, 0, 320, 240);
}

TForm::~TForm() {
    if (Application) Application->ForgetRelease(this);
    if (menu_ && HandleAllocated()) ::SetMenu(Handle(), nullptr);  // the menu has an owner of its own
}

void TForm::CreateParams(CreateParamsRec& p) {
    TControl::CreateParams(p);
    p.style &= WS_DISABLED;  // the border style decides the rest
    DWORD boxes = (MinimizeBox ? WS_MINIMIZEBOX : 0) | (MaximizeBox ? WS_MAXIMIZEBOX : 0);
    switch (borderStyle_) {
    case bsNone: p.style = (p.style & WS_DISABLED) | WS_POPUP; break;
    case bsSingle: p.style |= WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | boxes; break;
    case bsSizeable: p.style |= WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | boxes; break;
    case bsDialog:
        p.style |= WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        p.exStyle |= WS_EX_DLGMODALFRAME;
        break;
    case bsToolWindow:
        p.style |= WS_POPUP | WS_CAPTION | WS_SYSMENU;
        p.exStyle |= WS_EX_TOOLWINDOW;
        break;
    case bsSizeToolWin:
        p.style |= WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
        p.exStyle |= WS_EX_TOOLWINDOW;
        break;
    }
    p.style |= WS_CLIPCHILDREN;
    // Tab and Shift+Tab walk into panels and other containers.
    p.exStyle |= WS_EX_CONTROLPARENT;
    if (formStyle_ == fsStayOnTop) p.exStyle |= WS_EX_TOPMOST;
    if (menu_) p.menu = menu_->Handle();
}

HWND TForm::OwnerWindow() {
    TForm* main = Application ? Application->MainForm() : nullptr;
    if (main && main != this && main->HandleAllocated()) return main->Handle();
    return nullptr;
}

void TForm::SetBorderStyle(TFormBorderStyle s) {
    borderStyle_ = s;
    RecreateHandle();
}

void TForm::SetFormStyle(TFormStyle s) {
    formStyle_ = s;
    if (HandleAllocated())
        SetWindowPos(Handle(), s == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

TWindowState TForm::WindowState() {
    if (!HandleAllocated() || !Visible()) return pendingState_;
    if (IsZoomed(Handle())) return wsMaximized;
    if (IsIconic(Handle())) return wsMinimized;
    return wsNormal;
}

void TForm::SetWindowState(TWindowState s) {
    pendingState_ = s;
    if (HandleAllocated() && Visible())
        ShowWindow(Handle(), s == wsMaximized ? SW_SHOWMAXIMIZED : s == wsMinimized ? SW_MINIMIZE : SW_RESTORE);
}

void TForm::SetMenu(TMainMenu* menu) {
    menu_ = menu;
    if (HandleAllocated()) ::SetMenu(Handle(), menu ? menu->Handle() : nullptr);
    if (menu) menu->SetWindow(this);
}

void TForm::SetVisible(bool v) {
    bool was = Visible();
    if (!v || !HandleAllocated()) {
        if (!v && was && OnHide) OnHide(this);
        TControl::SetVisible(v);
        if (!v) return;
    }
    HWND h = Handle();
    TControl::SetVisible(true);
    int cmd = pendingState_ == wsMaximized ? SW_SHOWMAXIMIZED : pendingState_ == wsMinimized ? SW_SHOWMINIMIZED : SW_SHOW;
    ShowWindow(h, cmd);
    if (!was && OnShow) OnShow(this);
}

void TForm::BringToFront() {
    if (!HandleAllocated()) return;
    SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(Handle());
    SetActiveWindow(Handle());
}

void TForm::Release() {
    released_ = true;
    Application->ReleaseForm(this);
}

bool TForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::Close() {
    if (modal_) {
        ModalResult = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    if (action == caNone) return;
    if (Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    switch (action) {
    case caMinimize: SetWindowState(wsMinimized); break;
    default:
        // A form on its way out is not hidden first: its window goes with it
        // at once, where hiding costs seconds under Wine.
        if (!released_) Hide();  // a form is freed by its owner
        break;
    }
}

int TForm::ShowModal() {
    if (Visible() || modal_) throw EInvalidOperation("Cannot make a visible window modal");
    ModalResult = mrNone;
    HWND h = Handle();
    HWND previous = GetActiveWindow();
    TCloseAction action = caHide;
    {
        ThreadWindowsDisabled others(h);
        modal_ = true;
        struct Reset { bool& flag; ~Reset() { flag = false; } } reset{modal_};
        Show();
        BringToFront();
        for (;;) {
            Application->HandleMessage();
            if (Application->Terminated()) {
                if (ModalResult == mrNone) ModalResult = mrCancel;
                break;
            }
            if (ModalResult == mrNone) continue;
            if (!CloseQuery()) {
                ModalResult = mrNone;
                continue;
            }
            action = caHide;
            if (OnClose) OnClose(this, action);
            if (action == caNone) {
                ModalResult = mrNone;
                continue;
            }
            break;
        }
        DropPendingClicks();
    }
    // The window that was active takes the focus back before this one
    // hides, rather than the one a hide would hand it to.
    if (previous && IsWindow(previous) && IsWindowVisible(previous) && IsWindowEnabled(previous))
        SetActiveWindow(previous);
    // A form that frees itself on closing loses its window before it is
    // marked hidden: hiding a framed window makes Wine wait up to two seconds
    // for a window manager, and the window is not wanted again.
    if (action == caFree) DestroyHandle();
    Hide();
    return ModalResult;
}

void TForm::WndProc(TMessage& msg) {
    switch (msg.Msg) {
    case WM_CLOSE:
        Close();
        msg.Result = 0;
        return;
    case WM_ACTIVATE:
        if (LOWORD(msg.WParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            lastFocus_ = focus && IsChild(Handle(), focus) ? focus : nullptr;
            if (OnDeactivate) OnDeactivate(this);
        } else if (OnActivate) {
            OnActivate(this);
        }
        TControl::WndProc(msg);
        if (LOWORD(msg.WParam) != WA_INACTIVE && !HIWORD(msg.WParam)) RestoreFocus();
        return;
    case WM_GETDLGCODE:
        // Arrows and letters pressed on the form itself stay the form's.
        msg.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        return;
    case WM_NEXTDLGCTL:
        NextControl(msg.WParam, LOWORD(msg.LParam) != 0);
        msg.Result = 0;
        return;
    case DM_GETDEFID:
        if (TButton* b = DefaultButton()) msg.Result = MAKELRESULT(b->ControlId(), DC_HASDEFID);
        else msg.Result = 0;
        return;
    case DM_SETDEFID:
        for (TButton* b = ButtonWithId(int(msg.WParam)); b; b = nullptr) {
            // Only one button is the default.
            if (TButton* old = DefaultButton(); old && old != b) old->SetDefault(false);
            b->SetDefault(true);
        }
        msg.Result = TRUE;
        return;
    case WM_ACTIVATEAPP:
        if (Application) Application->ActivateApp(msg.WParam != 0);
        break;
    case WM_SYSCOMMAND:
        if ((msg.WParam & 0xFFF0) == SC_MINIMIZE && Application && Application->MainForm() == this)
            Application->Minimized();
        break;
    case WM_COMMAND:
        if (HIWORD(msg.WParam) == 0 && msg.LParam == 0 && menu_ && menu_->DispatchCommand(LOWORD(msg.WParam))) {
            msg.Result = 0;
            return;
        }
        if (DialogCommand(msg)) return;
        break;
    case WM_INITMENUPOPUP:
        if (menu_) menu_->PopupOpening(reinterpret_cast<HMENU>(msg.WParam));
        break;
    default:
        break;
    }
    TControl::WndProc(msg);
}

namespace {
template <typename T, typename Pred>
T* FindControl(const TControl* parent, Pred pred) {
    for (TControl* c : parent->Controls()) {
        if (auto* t = dynamic_cast<T*>(c); t && pred(t)) return t;
        if (T* found = FindControl<T>(c, pred)) return found;
    }
    return nullptr;
}

bool Pressable(TControl* c) {
    for (TControl* p = c; p; p = p->Parent())
        if (!p->Enabled() || (p != c && !p->Visible() && p->Parent())) return false;
    return c->Visible();
}
}  // namespace

TButton* TForm::DefaultButton() {
    if (HandleAllocated()) {
        HWND focus = GetFocus();
        if (auto* b = dynamic_cast<TButton*>(FromHandle(focus)); b && IsChild(Handle(), focus)) return b;
    }
    return FindControl<TButton>(this, [](TButton* b) { return b->Default() && Pressable(b); });
}

TButton* TForm::CancelButton() {
    return FindControl<TButton>(this, [](TButton* b) { return b->Cancel && Pressable(b); });
}

TButton* TForm::ButtonWithId(int id) {
    return FindControl<TButton>(this, [id](TButton* b) { return b->ControlId() == id; });
}

// What the dialog manager sends for Enter and Esc: IDOK or IDCANCEL without
// a window, or the default button's identifier when it could not find its
// window.
bool TForm::DialogCommand(TMessage& msg) {
    if (msg.LParam != 0 || HIWORD(msg.WParam) != BN_CLICKED) return false;
    int id = LOWORD(msg.WParam);
    TButton* b = id == IDOK ? DefaultButton() : id == IDCANCEL ? CancelButton() : ButtonWithId(id);
    if (!b) return id == IDOK || id == IDCANCEL;
    if (Pressable(b)) b->Click();
    msg.Result = 0;
    return true;
}

// Coming back to the form puts the focus where it was, or on the first
// control Tab stops at.
void TForm::RestoreFocus() {
    HWND h = Handle();
    HWND target = lastFocus_ && IsWindow(lastFocus_) && IsChild(h, lastFocus_) && IsWindowVisible(lastFocus_) &&
                          IsWindowEnabled(lastFocus_)
                      ? lastFocus_
                      : nullptr;
    if (target) {
        ::SetFocus(target);
        return;
    }
    HWND first = GetNextDlgTabItem(h, nullptr, FALSE);
    if (first && IsChild(h, first) && (GetWindowLongW(first, GWL_STYLE) & WS_TABSTOP))
        NextControl(reinterpret_cast<WPARAM>(first), true);
}

// Tab and Shift+Tab as the dialog manager asks for them: the next or previous
// control Tab stops at, or (named) a given one. A text box entered this way
// has its text selected, ready to be typed over.
void TForm::NextControl(WPARAM which, bool named) {
    HWND h = Handle();
    HWND target = named ? reinterpret_cast<HWND>(which) : nullptr;
    if (!named) {
        HWND focus = GetFocus();
        target = GetNextDlgTabItem(h, focus && IsChild(h, focus) ? focus : nullptr, which != 0);
    }
    if (!target || !IsChild(h, target)) return;
    if (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(target, EM_SETSEL, 0, -1);
    ::SetFocus(target);
}
