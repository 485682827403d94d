#include "application.h"

#include <algorithm>

#include "exception.h"
#include "form.h"
#include "menu.h"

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
}  // namespace

TApplication* Application = nullptr;
std::exception_ptr TApplication::pending_;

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
    if (!pending_) pending_ = e;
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

void TApplication::FreeReleasedForms() {
    while (!releasing_.empty()) {
        TForm* form = releasing_.back();
        releasing_.pop_back();
        delete form;
    }
}

void TApplication::RaisePending() {
    if (!pending_) return;
    std::exception_ptr e = pending_;
    pending_ = nullptr;
    std::rethrow_exception(e);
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
        RaisePending();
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
        RaisePending();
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
            RaisePending();
            return true;
        }
    }
    if (!PreviewKey(msg) && !DialogKey(msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    RaisePending();
    return true;
}

// Key preview, then menu shortcuts: a form with KeyPreview sees keys before
// the control that has the focus; a key it zeroes goes no further.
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
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    auto* form = dynamic_cast<TForm*>(TControl::FromHandle(root));
    if (!form) return false;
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

int TApplication::MessageBox(const std::string& text, const std::string& caption, UINT flags) {
    HWND owner = GetActiveWindow();
    if (!owner && mainForm_ && mainForm_->HandleAllocated()) owner = mainForm_->Handle();
    return ::MessageBoxW(owner, Utf8ToWide(text).c_str(), Utf8ToWide(caption).c_str(), flags);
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
