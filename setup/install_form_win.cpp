#include "install_form_win.h"

#include <commctrl.h>

#include <algorithm>

#include "new_disk_form_win.h"
#include "new_gauge_win.h"
#include "new_path_label_win.h"
#include "setup_text.h"
#include "wizard_form_win.h"
#include "../graphics/utf8.h"

namespace setup {

namespace {

constexpr wchar_t kClassName[] = L"QuillixInstallForm";
constexpr int kGaugeSteps = 10000;  // the control's range; the gauge's own maximum is 64-bit
constexpr int kCancelId = 2;

void RegisterFormClass() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;  // replaced per window once its object is known
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);
    registered = true;
}

// One of the installer's own controls as a child of this plain window.
template <typename Control>
class Hosted : public Control {
public:
    Hosted(HWND host, int x, int y, int w, int h) : Control(nullptr), host_(host) {
        this->SetBounds(x, y, w, h);
        this->Handle();
    }

protected:
    using typename Control::CreateParamsRec;
    void CreateParams(CreateParamsRec& p) override {
        Control::CreateParams(p);
        p.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    }
    HWND OwnerWindow() override { return host_; }

private:
    HWND host_;
};

HFONT MakeFont(int weight) {
    return CreateFontW(-11, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
}

} // namespace

TInstallForm::TInstallForm(HWND owner) {
    RegisterFormClass();
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    RECT frame{0, 0, 313, 113};
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT area{};
    if (owner) GetClientRect(owner, &area);
    else SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    int left = std::max(0, int((area.left + area.right) / 2 - width / 2));
    int top = std::max(0, int((area.top + area.bottom) / 2 - height / 2));
    if (owner) {
        POINT origin{left, top};
        ClientToScreen(owner, &origin);
        left = origin.x;
        top = origin.y;
    }
    handle_ = CreateWindowExW(WS_EX_DLGMODALFRAME, kClassName, L"Setup", style, left, top, width, height, owner,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TInstallForm::WindowProc));
    font_ = MakeFont(FW_NORMAL);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    auto child = [&](const wchar_t* cls, const wchar_t* text, DWORD extra, int x, int y, int w, int h, int id) {
        HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | extra, x, y, w, h, handle_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        return c;
    };
    status_ = child(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, 8, 8, 297, 16, 0);
    filename_ = std::make_unique<Hosted<TNewPathLabel>>(handle_, 8, 24, 297, 16);
    gauge_ = std::make_unique<Hosted<TNewGauge>>(handle_, 8, 50, 297, 21);
    gauge_->SetMaxValue(kGaugeSteps);
    cancel_ = child(L"BUTTON", L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, 120, 81, 73, 23, kCancelId);
    ShowWindow(handle_, SW_SHOWNORMAL);
    UpdateWindow(handle_);
}

TInstallForm::~TInstallForm() {
    filename_.reset();
    gauge_.reset();
    if (handle_) {
        SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
        DestroyWindow(handle_);
    }
    if (font_) DeleteObject(font_);
}

LRESULT CALLBACK TInstallForm::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* form = reinterpret_cast<TInstallForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form) {
        if (message == WM_CLOSE || (message == WM_COMMAND && LOWORD(w) == kCancelId)) {
            if (form->FormCloseQuery()) ShowWindow(window, SW_HIDE);
            return 0;
        }
    }
    return DefWindowProcW(window, message, w, l);
}

bool TInstallForm::FormCloseQuery() {
    if (Finished) return true;
    // The wizard's own exit question, with its caption.
    if (WizardMessageBox("Setup is not complete. If you quit now, the program will not be installed.\r\n\r\nYou "
                        "may run the Setup program again at another time to complete the installation.\r\n\r\nExit "
                        "Setup?",
                        "Exit Setup", mbConfirmation, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
        cancelRequested_ = true;
    return false;
}

bool TInstallForm::RunInstallation(InstallPlaces places) {
    InstallEngine engine(*this, std::move(places));
    bool ok = engine.RunInstallation();
    SkippedFiles = engine.SkippedFiles();
    Finished = true;
    ShowWindow(handle_, SW_HIDE);
    return ok;
}

void TInstallForm::SetText(HWND control, const std::string& text) {
    SetWindowTextW(control, Utf8ToWide(text).c_str());
    UpdateWindow(control);
}

void TInstallForm::ShowStatus(const std::string& text) { SetText(status_, text); }
void TInstallForm::ShowFilename(const std::string& path) {
    filename_->SetCaption(path);
    UpdateWindow(filename_->Handle());
}

std::string TInstallForm::FilenameShown() { return filename_->DisplayText(); }

void TInstallForm::SetGaugeMax(int64_t maximum) { gaugeMax_ = std::max<int64_t>(1, maximum); }

void TInstallForm::SetGaugePosition(int64_t position) {
    int step = int(std::clamp<int64_t>(position, 0, gaugeMax_) * kGaugeSteps / gaugeMax_);
    if (gauge_->Progress() != step) {
        gauge_->SetProgress(step);
        UpdateWindow(gauge_->Handle());
    }
}

void TInstallForm::PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!IsDialogMessageW(handle_, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

int TInstallForm::Message(const std::string& text, MessageKind kind, UINT flags) {
    return SetupMessageBox(text, "", kind, flags);
}

void TInstallForm::ShowException(const std::string& message) { ShowErrorBox(message); }

std::optional<std::string> TInstallForm::AskForDisk(int32_t disk, const std::string& fileName,
                                                     const std::string& proposedFolder) {
    std::string folder = proposedFolder;
    if (!setup::AskForDisk(disk, fileName, folder)) return std::nullopt;
    return folder;
}

} // namespace setup
