#include "application.h"

#include <algorithm>

#include "exception.h"
#include "form.h"
#include "menu.h"
#include "thread_windows.h"

namespace {
constexpr UINT WM_QX_SYNCHRONIZE = WM_APP + 1;
constexpr UINT WM_QX_RELEASE = WM_APP + 2;

LRESULT CALLBACK AppWindowProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_QX_RELEASE) {
        if (Application) Application->FreeReleasedForms();
        return 0;
    }
    return DefWindowProcW(h, msg, w, l);
}

bool Usable(HWND h) { return h && IsWindowVisible(h) && IsWindowEnabled(h); }

wchar_t Upper(wchar_t c) { return wchar_t(reinterpret_cast<UINT_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(UINT_PTR(c))))); }

// The letter after the first single '&' of a caption, in upper case; 0 when
// it has none.
wchar_t MnemonicOf(const wchar_t* text) {
    for (const wchar_t* p = text; p[0] && p[1]; ++p) {
        if (p[0] != L'&') continue;
        if (p[1] != L'&') return Upper(p[1]);
        ++p;  // "&&" shows one '&'
    }
    return 0;
}

// Whether a shown, enabled button or label of the window shows the letter:
// the dialog manager's mnemonic search would take it.
bool ControlHasMnemonic(HWND root, wchar_t letter) {
    struct Search {
        wchar_t letter;
        bool found;
    } search{letter, false};
    EnumChildWindows(
        root,
        [](HWND h, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            if (!IsWindowVisible(h) || !IsWindowEnabled(h)) return TRUE;
            const LRESULT code = SendMessageW(h, WM_GETDLGCODE, 0, 0);
            if (!(code & (DLGC_BUTTON | DLGC_STATIC))) return TRUE;
            if ((code & DLGC_STATIC) && (GetWindowLongW(h, GWL_STYLE) & SS_NOPREFIX)) return TRUE;
            wchar_t text[256] = {};
            GetWindowTextW(h, text, 256);
            s->found = MnemonicOf(text) == s->letter;
            return !s->found;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The keys an edit control with the focus keeps for itself: moving, selecting,
// deleting, the clipboard and undo. They go to it before any form's key
// handler or menu shortcut.
bool EditControlKey(HWND hwnd, WORD key, TShiftState shift) {
    if ((shift & ssAlt) || hwnd != GetFocus()) return false;
    if (!(SendMessageW(hwnd, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)) return false;
    const bool ctrl = shift & ssCtrl, shifted = shift & ssShift;
    switch (key) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
    case VK_HOME: case VK_END: case VK_DELETE: case VK_BACK: return true;
    case VK_INSERT: return ctrl != shifted;  // Ctrl+Insert copies, Shift+Insert pastes
    case 'A': case 'C': case 'V': case 'X': case 'Z': return ctrl && !shifted;
    default: return false;
    }
}

bool MenuBarHasMnemonic(HMENU bar, wchar_t letter) {
    for (int i = 0, n = GetMenuItemCount(bar); i < n; ++i) {
        wchar_t text[256] = {};
        if (GetMenuStringW(bar, UINT(i), text, 256, MF_BYPOSITION) > 0 && MnemonicOf(text) == letter) return true;
    }
    return false;
}
}  // namespace

TApplication* Application = nullptr;
std::exception_ptr TApplication::pending_;
bool TApplication::showing_ = false;

TApplication::TApplication() : TComponent(nullptr), uiThread_(std::this_thread::get_id()) {
    if (Application) throw EInvalidOperation("There is an application object already");
    Application = this;
    queue_ = std::make_unique<TSyncQueue>([this] {
        if (window_) PostMessageW(window_, WM_QX_SYNCHRONIZE, 0, 0);
        else PostThreadMessageW(uiThreadId_, WM_QX_SYNCHRONIZE, 0, 0);
    });
    uiThreadId_ = GetCurrentThreadId();
}

TApplication::~TApplication() {
    // The forms go first (last made first), while the window classes exist
    // and their destructors can still reach the application.
    releasing_.clear();
    while (!Components().empty()) delete Components().back();
    mainForm_ = nullptr;
    if (window_) DestroyWindow(window_);
    Application = nullptr;
}

void TApplication::EnsureWindow() {
    if (window_) return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = AppWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TApplication";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, L"TApplication", Utf8ToWide(title_).c_str(), WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
}

void TApplication::SetTitle(const std::string& title) {
    title_ = title;
    if (window_) SetWindowTextW(window_, Utf8ToWide(title).c_str());
}

void TApplication::FormCreated(TForm* form) {
    EnsureWindow();
    form->DoCreate();
}

void TApplication::KeepEscapingException(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const EAbort&) {
        return;  // a silent abort ends its command and nothing more
    } catch (...) {
    }
    if (!pending_ && !showing_) pending_ = e;
}

void TApplication::ReleaseForm(TForm* form) {
    if (std::find(releasing_.begin(), releasing_.end(), form) != releasing_.end()) return;
    releasing_.push_back(form);
    EnsureWindow();
    PostMessageW(window_, WM_QX_RELEASE, 0, 0);
}

// A form that goes is no longer to be freed, nor the main form.
void TApplication::ForgetRelease(TForm* form) {
    releasing_.erase(std::remove(releasing_.begin(), releasing_.end(), form), releasing_.end());
    if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::FreeReleasedForm(TForm* form) {
    auto at = std::find(releasing_.begin(), releasing_.end(), form);
    if (at == releasing_.end()) return;
    releasing_.erase(at);
    delete form;
}

void TApplication::FreeReleasedForms() {
    while (!releasing_.empty()) {
        TForm* form = releasing_.back();
        releasing_.pop_back();
        delete form;
    }
}

// An error ends the command that raised it, never the loop.
void TApplication::ShowPending() {
    if (!pending_) return;
    std::exception_ptr e = pending_;
    pending_ = nullptr;
    HandleException(e);
}

void TApplication::HandleException(std::exception_ptr e) {
    if (!e || showing_) return;
    showing_ = true;
    struct Reset {
        ~Reset() { showing_ = false; }
    } reset;
    try {
        try {
            std::rethrow_exception(e);
        } catch (const EAbort&) {
            return;
        } catch (...) {
        }
        if (OnException) {
            OnException(e);
            return;
        }
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            ShowException(x);
        } catch (...) {
            ShowException(Exception("Unknown error"));
        }
    } catch (...) {
        // Showing failed as well (no memory for the box): nothing is left to
        // tell, and the loop must go on.
    }
}

void TApplication::Run() {
    EnsureWindow();
    if (mainForm_ && !mainForm_->Visible()) mainForm_->Show();
    while (!terminated_) HandleMessage();
}

void TApplication::HandleMessage() {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        queue_->RunPending();
        ShowPending();
        if (terminated_) return;
        WaitMessage();
        return;
    }
    ProcessMessage(msg);
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ProcessMessage(msg);
}

bool TApplication::ProcessMessage(MSG& msg) {
    if (msg.message == WM_QUIT) {
        terminated_ = true;
        return true;
    }
    if (msg.message == WM_QX_SYNCHRONIZE) {
        queue_->RunPending();
        ShowPending();
        return true;
    }
    if (OnMessage) {
        bool handled = false;
        try {
            OnMessage(msg, handled);
        } catch (...) {
            KeepEscapingException(std::current_exception());
        }
        if (handled) {
            ShowPending();
            return true;
        }
    }
    if (!PreviewKey(msg) && !DialogKey(msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    ShowPending();
    return true;
}

// Key preview, then menu shortcuts: a form with KeyPreview sees keys before
// the control that has the focus; a key it zeroes goes no further. An edit
// control's own keys skip both.
bool TApplication::PreviewKey(MSG& msg) {
    bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
    if (!down && !up && msg.message != WM_CHAR) return false;
    TForm* form = dynamic_cast<TForm*>(TControl::FromHandle(GetAncestor(msg.hwnd, GA_ROOT)));
    if (!form) return false;
    try {
        if (down) {
            WORD key = WORD(msg.wParam);
            TShiftState shift = KeyboardShiftState();
            if (EditControlKey(msg.hwnd, key, shift)) {
                // Not every version of the system's edit control selects
                // its whole text on Ctrl+A: this one does.
                if (key == 'A') {
                    SendMessageW(msg.hwnd, EM_SETSEL, 0, -1);
                    return true;
                }
                return false;
            }
            if (form->KeyPreview && form->OnKeyDown) {
                form->OnKeyDown(form, key, shift);
                if (key == 0) return true;
            }
            TShortCut sc = ShortCut(key, shift);
            if (form->Menu() && form->Menu()->IsShortCut(sc)) return true;
            // Floating bars and dialogs without a menu pass shortcuts to the main form.
            if (!form->Menu() && !form->Modal() && mainForm_ && mainForm_ != form && mainForm_->Menu() &&
                mainForm_->Menu()->IsShortCut(sc))
                return true;
        } else if (up) {
            WORD key = WORD(msg.wParam);
            if (form->KeyPreview && form->OnKeyUp) {
                form->OnKeyUp(form, key, KeyboardShiftState());
                if (key == 0) return true;
            }
        } else if (form->KeyPreview && form->OnKeyPress) {
            wchar_t ch = wchar_t(msg.wParam);
            form->OnKeyPress(form, ch);
            if (ch == 0) return true;
            msg.wParam = ch;
        }
    } catch (...) {
        KeepEscapingException(std::current_exception());
        return true;
    }
    return false;
}

// The dialog manager's keys for forms: Tab and Shift+Tab, Enter for the
// default button, Esc for the cancel button, Alt+letter for mnemonics. It
// translates and dispatches whatever it does not use itself.
bool TApplication::DialogKey(MSG& msg) {
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
    if (MainMenuKey(msg)) return true;
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    auto* form = dynamic_cast<TForm*>(TControl::FromHandle(root));
    if (!form) return false;
    // The dialog manager searches the form from the window the key came to,
    // and a search that starts in a hidden or disabled window need not come
    // back: only a shown, enabled form that holds the focus, with the key in
    // a shown, enabled window, is handed to it. (Without a focus window, keys
    // come to the active form itself.)
    HWND focus = GetFocus();
    const bool holdsFocus = focus ? focus == root || IsChild(root, focus) : msg.hwnd == root;
    if (!Usable(root) || !Usable(msg.hwnd) || !holdsFocus) {
        // A key that reached a hidden window of ours moves the focus where
        // the next keys are seen.
        if (msg.hwnd == focus && !Usable(focus)) ::SetFocus(FocusHome(focus));
        return false;
    }
    // Tab is the form's own: the dialog manager moves the focus of a window
    // that is not one of its dialogs and then lets the key through as well.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && !(GetKeyState(VK_CONTROL) & 0x8000)) {
        LRESULT wants = SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
        if (!(wants & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) {
            form->Perform(WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) != 0, 0);
            return true;
        }
    }
    return IsDialogMessageW(root, &msg) != FALSE;
}

// Alt+letter in a window without a menu of its own opens the main form's
// menu, unless a button or label of that window shows the letter. While a
// modal form runs, the main form is disabled and its menu stays shut.
bool TApplication::MainMenuKey(const MSG& msg) {
    if (msg.message != WM_SYSCHAR || !(HIWORD(msg.lParam) & KF_ALTDOWN)) return false;
    if (!mainForm_ || !mainForm_->HandleAllocated()) return false;
    HWND main = mainForm_->Handle();
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    if (!root || root == main || GetMenu(root) || !TControl::FromHandle(root)) return false;
    HMENU bar = GetMenu(main);
    if (!bar || !Usable(main)) return false;
    const wchar_t letter = Upper(wchar_t(msg.wParam));
    if (letter == L' ' || !MenuBarHasMnemonic(bar, letter) || ControlHasMnemonic(root, letter)) return false;
    SendMessageW(main, WM_SYSCOMMAND, SC_KEYMENU, LPARAM(msg.wParam));
    return true;
}

HWND TApplication::FocusHome(HWND leaving) {
    auto fits = [leaving](HWND h) { return Usable(h) && h != leaving && !IsChild(leaving, h); };
    if (leaving && (GetWindowLongPtrW(leaving, GWL_STYLE) & WS_CHILD)) {
        HWND root = GetAncestor(leaving, GA_ROOT);
        if (fits(root)) return root;
    }
    if (OnFocusHome)
        if (HWND h = OnFocusHome(); fits(h)) return h;
    if (mainForm_ && mainForm_->HandleAllocated() && fits(mainForm_->Handle())) return mainForm_->Handle();
    return nullptr;
}

void TApplication::Terminate() {
    if (terminated_) return;
    terminated_ = true;
    PostQuitMessage(0);
}

void TApplication::Synchronize(std::function<void()> call) {
    if (std::this_thread::get_id() == uiThread_) {
        call();
        return;
    }
    queue_->Synchronize(std::move(call));
}

// The window a message box belongs to: the active one, unless it is hidden,
// disabled or a form on its way out (a box dies with its owner, and a
// released form goes from the box's own loop); else the main form; else none.
HWND TApplication::MessageBoxOwner() {
    auto fits = [](HWND h) {
        if (!Usable(h)) return false;
        for (HWND w = h; w; w = GetWindow(w, GW_OWNER))
            if (auto* form = dynamic_cast<TForm*>(TControl::FromHandle(w)); form && form->Releasing()) return false;
        return true;
    };
    if (HWND active = GetActiveWindow(); fits(active)) return active;
    if (mainForm_ && mainForm_->HandleAllocated() && fits(mainForm_->Handle())) return mainForm_->Handle();
    return nullptr;
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, UINT flags) {
    HWND owner = MessageBoxOwner();
    // The box disables its owner only; a click on its text, which the mouse
    // passes through, would reach a picture beneath it.
    int answer;
    {
        ThreadWindowsDisabled others(owner);
        answer = ::MessageBoxW(owner, Utf8ToWide(text).c_str(), Utf8ToWide(caption).c_str(), flags);
    }
    DropPendingClicks();
    return answer;
}

void TApplication::ShowException(const std::exception& e) {
    std::string text = e.what();
    if (!text.empty() && text.back() != '.') text += '.';
    MessageBox(text, title_, MB_OK | MB_ICONSTOP);
}

bool TApplication::HelpCommand(UINT command, ULONG_PTR data) {
    if (HelpFile.empty() || !mainForm_ || !mainForm_->HandleAllocated()) return false;
    // Without the file the help viewer would wait on a question of its own.
    const std::wstring file = Utf8ToWide(HelpFile);
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (command != HELP_QUIT && OnHelpMissing) OnHelpMissing(HelpFile);
        return false;
    }
    return WinHelpW(mainForm_->Handle(), file.c_str(), command, data) != FALSE;
}

void TApplication::ActivateApp(bool active) {
    if (active == active_) return;
    active_ = active;
    if (active && OnActivate) OnActivate(this);
    if (!active && OnDeactivate) OnDeactivate(this);
}
