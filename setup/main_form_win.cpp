/*
 * Drives a wizard installation from start to end and paints the backdrop behind it. The first
 * activation sends WM_NEXTSTEP; NextStep finishes the current step and enters the following one:
 * wizard, installation, last page, close. StepNumber and Busy decide whether the window may close,
 * while Installer carries the user's choices from the wizard's controls to the installation and
 * the final clean-up. Child windows follow the main window's minimised state unless they were
 * dismissed. The gradient relies on a palette made in FormCreate; without one, PaintTo fills the
 * window with a single colour.
 */
#include "main_form_win.h"

#include <shellapi.h>

#include <vector>

#include "application.h"
#include "check_box.h"
#include "common_win.h"
#include "edit.h"
#include "file_ops_win.h"
#include "install_form_win.h"
#include "radio_button.h"
#include "setup_child_form_win.h"
#include "setup_state.h"
#include "setup_text.h"
#include "wizard_form_win.h"

namespace setup {

namespace {

constexpr UINT kAboutSeparatorId = 9998;
constexpr UINT kAboutId = 9999;
constexpr int kBands = 64;

const InstallHeader& Header() { return Installer.Data.Header; }
bool PlainBackground() { return (Header().Flags2 & HeaderFlag2::PlainBackground) != 0; }

// The negative height asks for a character height without internal leading. At 96 dots per inch,
// 29 points give MulDiv(29, 96, 72) = 39 pixels and 8 points give 11.
GdiObject<HFONT> CaptionFont(HDC dc, int points, bool boldItalic) {
    return GdiObject<HFONT>(CreateFontW(-MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0,
                                        boldItalic ? FW_BOLD : FW_NORMAL, boldItalic, FALSE, FALSE, DEFAULT_CHARSET,
                                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                        DEFAULT_PITCH | FF_DONTCARE, boldItalic ? L"Arial" : L"MS Sans Serif"));
}

// The text twice: in black offset by the shadow, then in white.
void DrawTwice(HDC dc, const std::wstring& text, RECT area, int shadow, UINT format) {
    RECT shifted = area;
    OffsetRect(&shifted, shadow, shadow);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextW(dc, text.c_str(), -1, &shifted, format);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, text.c_str(), -1, &area, format);
}

} // namespace

// Darkens each channel by 4/255 per band. The index must stay within 0 to 63: the scale runs from
// 255 down to 3 and would turn negative at 64. A blue of 128 stays 128 in band 0, becomes 128 *
// 127 / 255 = 63 in band 32 and 1 in band 63.
COLORREF GradientEntry(COLORREF background, int index) {
    const int scale = 255 - 4 * index;
    return RGB(GetRValue(background) * scale / 255, GetGValue(background) * scale / 255,
               GetBValue(background) * scale / 255);
}

TMainForm::TMainForm(TComponent* owner) : TForm(owner) {
    Name = "MainForm";
    SetColor(0x800000);  // navy
    SetBorderStyle(bsSizeable);
    OnCreate = [this](TObject*) { FormCreate(); };
    OnCloseQuery = [this](TObject*, bool& canClose) { FormCloseQuery(canClose); };
    OnClose = [this](TObject*, TCloseAction&) { Closing = true; };
    OnActivate = [this](TObject*) { FormActivate(); };
    OnResize = [this](TObject*) { Invalidate(); };
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate() {
    SetBounds(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    SetWindowState(wsMaximized);
    SetCaption("Setup - " + Header().AppName);
    HMENU systemMenu = GetSystemMenu(Handle(), FALSE);
    AppendMenuW(systemMenu, MF_SEPARATOR, kAboutSeparatorId, nullptr);
    AppendMenuW(systemMenu, MF_STRING, kAboutId, L"&About Setup...");
    if (!PlainBackground()) {
        // LOGPALETTE already holds one entry, so room is added for only kBands - 1 more.
        std::vector<uint8_t> storage(sizeof(LOGPALETTE) + (kBands - 1) * sizeof(PALETTEENTRY));
        auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
        palette->palVersion = 0x300;
        palette->palNumEntries = kBands;
        const COLORREF background = ColorToRGB(Header().BackColor);
        for (int i = 0; i < kBands; ++i) {
            const COLORREF entry = GradientEntry(background, i);
            palette->palPalEntry[i] = PALETTEENTRY{GetRValue(entry), GetGValue(entry), GetBValue(entry), 0};
        }
        palette_.Reset(CreatePalette(palette));
    }
    // Another program may have changed the system colours in the meantime; the repaint realizes
    // the palette again. A plain background has no palette and needs none of this.
    Application->OnActivate = [this](TObject*) {
        if (palette_) Invalidate();
    };
}

void TMainForm::Paint(HDC dc) {
    RECT client;
    GetClientRect(Handle(), &client);
    PaintTo(dc, client.right, client.bottom);
}

// Draws from the given size rather than the window's, so the device context need not be the
// window's own. The background goes first, then the program's name at the top left and the notice
// at the bottom right.
void TMainForm::PaintTo(HDC dc, int width, int height) {
    HPALETTE oldPalette = nullptr;
    if (palette_) {
        // The palette must be selected and realized before the bands are filled, because
        // PALETTERGB colours are matched against the palette in the device context. The old
        // palette is selected again at the end.
        oldPalette = SelectPalette(dc, palette_.Get(), FALSE);
        RealizePalette(dc);
    }
    if (!palette_) {
        GdiObject<HBRUSH> brush(CreateSolidBrush(ColorToRGB(Header().BackColor)));
        RECT all{0, 0, width, height};
        FillRect(dc, &all, brush.Get());
    } else {
        const COLORREF background = ColorToRGB(Header().BackColor);
        for (int i = 0; i < kBands; ++i) {
            const COLORREF entry = GradientEntry(background, i);
            GdiObject<HBRUSH> brush(CreateSolidBrush(PALETTERGB(GetRValue(entry), GetGValue(entry), GetBValue(entry))));
            // Each band ends where the next begins, computed from the same formula, so rounding
            // leaves no gaps. At a height of 630, band 0 covers 0 to 10 and band 1 covers 10 to
            // 20.
            RECT band{0, MulDiv(height, i, kBands - 1), width, MulDiv(height, i + 1, kBands - 1)};
            FillRect(dc, &band, brush.Get());
        }
    }
    SetBkMode(dc, TRANSPARENT);
    {
        GdiObject<HFONT> font = CaptionFont(dc, 29, true);
        // Declared after the font, so it is destroyed before the font is.
        Selection select(dc, font.Get());
        RECT area{8, 8, width - 8, height - 8};
        DrawTwice(dc, Utf8ToWide(Header().AppName), area, 4, DT_NOPREFIX | DT_WORDBREAK);
    }
    {
        GdiObject<HFONT> font = CaptionFont(dc, 8, false);
        Selection select(dc, font.Get());
        const std::wstring notice = Utf8ToWide(Header().Notice);
        RECT area{6, 6, width - 6, height - 6};
        RECT measured = area;
        // DT_CALCRECT only measures: the wrapped text's height sets the top of the real rectangle
        // so that the notice ends 6 pixels above the bottom edge. With a height of 600 and text 39
        // high, it is drawn from 555 to 594.
        DrawTextW(dc, notice.c_str(), -1, &measured, DT_NOPREFIX | DT_WORDBREAK | DT_RIGHT | DT_CALCRECT);
        area.top = area.bottom - (measured.bottom - measured.top);
        DrawTwice(dc, notice, area, 1, DT_NOPREFIX | DT_WORDBREAK | DT_RIGHT);
    }
    if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
}

void TMainForm::WndProc(TMessage& msg) {
    switch (msg.Msg) {
    case WM_ERASEBKGND:
        msg.Result = 1;  // the paint covers everything
        return;
    case WM_GETDLGCODE:
        TForm::WndProc(msg);
        // Asks for Tab as an ordinary key, so that it reaches WM_KEYDOWN below like other keys.
        msg.Result |= DLGC_WANTTAB;
        return;
    case WM_SYSCOMMAND:
        if ((msg.WParam & 0xFFF0) == kAboutId) {
            if (!Busy) ShowAbout();
            msg.Result = 0;
            return;
        }
        break;
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
        if (AnswerPaletteMessage(Handle(), palette_.Get(), msg)) return;
        break;
    case WM_NEXTSTEP:
        NextStep();
        msg.Result = 0;
        return;
    case WM_KEYDOWN:
        FormKeyDown();
        msg.Result = 0;
        return;
    case WM_WINDOWPOSCHANGED:
        // The base class handles the change first. The comparison with Minimized then lets the
        // child windows be updated only when the window was minimised or restored, not on each
        // move or resize.
        TForm::WndProc(msg);
        if (IsIconic(Handle()) != Minimized) {
            Minimized = IsIconic(Handle());
            UpdateChildForms(false);
        }
        return;
    default:
        break;
    }
    TForm::WndProc(msg);
}

void TMainForm::ShowAbout() {
    WizardMessageBox("Quillix Setup version 1.11e\r\n\r\nInstalls " + Header().AppName + " on this computer.",
                     "About Setup", mbInformation, MB_OK);
}

void TMainForm::FormActivate() {
    // Activation happens each time the user returns to the window, but the steps may be started
    // only once.
    if (activated_) return;
    activated_ = true;
    StepNumber = 0;
    SendMessageW(Handle(), WM_NEXTSTEP, 0, 0);
}

void TMainForm::FormKeyDown() {
    // A key on the background raises the wizard or the installation window.
    for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT))
        if (GetWindow(window, GW_OWNER) == Handle() && IsWindowVisible(window)) {
            BringWindowToTop(window);
            return;
        }
}

// With restoring set, windows that were not dismissed are shown without looking at the main
// window's state; otherwise they show only while it is visible and not minimised. SetVisible is
// called only on a change, and windows without a handle are left alone.
void TMainForm::UpdateChildForms(bool restoring) {
    const bool iconic = IsIconic(Handle()) != 0;
    for (TComponent* component : Application->Components()) {
        auto* child = dynamic_cast<TSetupChildForm*>(component);
        if (!child || !child->HandleAllocated()) continue;
        const bool show = restoring ? !child->Dismissed : !iconic && Visible() && !child->Dismissed;
        if (child->Visible() != show) child->SetVisible(show);
    }
    // The installation window is the main window's own, not the application's.
    if (InstallForm && InstallForm->HandleAllocated()) {
        const bool show = restoring ? !InstallForm->Dismissed : !iconic && Visible() && !InstallForm->Dismissed;
        if (InstallForm->Visible() != show) InstallForm->SetVisible(show);
    }
}

// Programs being run block closing outright. During the installation the request is handed to the
// progress window, which may ask the run to stop; the main window itself stays open until
// StartInstallation closes it. Before step 2 the user is asked to confirm, and from then on
// closing needs no question.
void TMainForm::FormCloseQuery(bool& canClose) {
    if (Busy) {
        canClose = false;
        return;
    }
    if (StepNumber == 2 && InstallForm) {
        canClose = false;
        InstallForm->FormCloseQuery();
        return;
    }
    canClose = StepNumber >= 2 || ConfirmExit();
}

void TMainForm::RunProgramsAfterInstalling() {
    if (Installer.Data.RunAfterInstall.empty()) return;
    // Messages are processed while a program runs, so the user could otherwise close the window in
    // the middle of this loop. The flag is cleared on an exception too, or the window could no
    // longer be closed.
    Busy = true;
    try {
        for (const ExecItem& item : Installer.Data.RunAfterInstall) {
            const std::string file = ResolveBraces(item.Program);
            DWORD error = 0;
            // A program that cannot be started is reported and the loop goes on with the next.
            // ExecFlag::NoWait turns off the waiting argument.
            if (!RunProgram(file, ResolveBraces(item.Parameters), ResolveBraces(item.WorkingDir), error,
                            [] { Application->ProcessMessages(); }, (item.Flags & ExecFlag::NoWait) == 0)) {
                wchar_t* text = nullptr;
                // With ALLOCATE_BUFFER the system allocates the text and stores its address
                // through the pointer argument, hence the cast and the LocalFree. If no text is
                // found the pointer stays null and the reason is empty.
                FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                   FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
                const std::string reason = text ? Trim(WideToUtf8(text)) : std::string();
                if (text) LocalFree(text);
                WizardMessageBox("Unable to execute file:\r\n" + file + "\r\n\r\nError #" + std::to_string(error) +
                                     ": " + reason,
                                 "", mbCriticalError, MB_OK);
            }
        }
    } catch (...) {
        Busy = false;
        throw;
    }
    Busy = false;
    Application->MainForm()->BringToFront();
}

// Runs inside NextStep with StepNumber at 2, and returns only when the run is over.
void TMainForm::StartInstallation() {
    InstallForm = std::make_unique<TInstallForm>();
    Installed = InstallForm->RunInstallation();
    SkippedFiles = InstallForm->SkippedFiles;
    if (Installed) {
        // Posted, not sent, so that the NextStep call for step 2 returns before step 3 begins.
        PostMessageW(Handle(), WM_NEXTSTEP, 0, 0);
    } else {
        // Must come before Close: while InstallForm exists at step 2, FormCloseQuery refuses to
        // close.
        InstallForm.reset();
        Close();
    }
}

void TMainForm::PrepareLastPage() {
    // A pending restart takes the place of the README offer, and ReadmeFile is then not set here.
    // Otherwise the first file flagged as Readme is offered and the rest are not looked at.
    if (Installer.RestartPending) {
        WizardForm->ShowRestartChoice();
    } else {
        for (const FileItem& file : Installer.Data.Files)
            if (file.Flags & FileFlag::Readme) {
                WizardForm->ShowReadmeCheck->SetVisible(true);
                Installer.ReadmeFile = ResolveBraces(file.DestName);
                break;
            }
    }
    // The restart question keeps the page's text to itself.
    if (!SkippedFiles.empty() && !Installer.RestartPending) WizardForm->ShowSkippedFiles(SkippedFiles);
    WizardForm->CurPage = WizardForm->Conditions().HasInfoAfter ? wpInfoAfter : wpFinished;
    WizardForm->UpdatePage();
    WizardForm->Dismissed = false;
    WizardForm->Show();
    WizardForm->UpdatePage();  // the focus goes where the page wants it once it shows
}

// The first switch completes the step being left, the second starts the one being entered. From
// step 0 nothing is completed and the wizard is created. Leaving step 2 removes the progress
// window and runs the programs while StepNumber is still 2.
void TMainForm::NextStep() {
    switch (StepNumber) {
    case 1:
        // Read before the installation starts, since it takes its folder, group and icon choice
        // from Installer.
        Installer.Folders.AppDir = WizardForm->DirEdit->Text();
        Installer.Folders.GroupName = WizardForm->GroupEdit->Text();
        Installer.NoIcons = WizardForm->NoIconsCheck->Checked();
        break;
    case 2:
        InstallForm.reset();
        RunProgramsAfterInstalling();
        break;
    case 3:
        if (Installer.RestartPending) {
            // Only recorded here; the restart itself waits for FinalCleanUp.
            Installer.RestartChosen = WizardForm->YesRadio->Checked();
        } else if (!Installer.ReadmeFile.empty() && WizardForm->ShowReadmeCheck->Checked()) {
            const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
                Handle(), nullptr, Utf8ToWide(Installer.ReadmeFile).c_str(), nullptr, nullptr, SW_SHOW));
            // ShellExecuteW reports success with a value above 32.
            if (result <= 32)
                WizardMessageBox("An error occurred while trying to open the README file.", "", mbCriticalError,
                                 MB_OK);
        }
        break;
    default: break;
    }
    ++StepNumber;
    switch (StepNumber) {
    case 1:
        if (IsIconic(Handle())) ShowWindow(Handle(), SW_RESTORE);
        Application->CreateForm(WizardForm);
        WizardForm->Show();
        WizardForm->UpdatePage();
        break;
    case 2:
        if (IsIconic(Handle())) ShowWindow(Handle(), SW_RESTORE);
        Repaint();
        StartInstallation();
        break;
    case 3:
        if (IsIconic(Handle())) ShowWindow(Handle(), SW_RESTORE);
        Repaint();
        PrepareLastPage();
        break;
    case 4: Close(); break;
    default: break;
    }
}

// Temporary items go first, because a restart starts ending the running programs. An empty
// function means no restart, even if one was chosen.
void FinalCleanUp(const std::function<void()>& restart) {
    RemoveTemporaryItems();
    if (Installer.RestartChosen && restart) restart();
}

void RestartComputer() {
    bool ok = true;
    if (OnWindowsNT()) {
        HANDLE token = nullptr;
        // Windows NT lets a process restart the computer only with the shutdown privilege enabled
        // in its token.
        ok = OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token) != 0;
        if (ok) {
            TOKEN_PRIVILEGES privileges{};
            privileges.PrivilegeCount = 1;
            privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid);
            AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
            // AdjustTokenPrivileges can return success without granting the privilege, so the last
            // error decides. It is read before CloseHandle, which could change it.
            ok = GetLastError() == ERROR_SUCCESS;
            CloseHandle(token);
        }
    }
    if (ok) ok = ExitWindowsEx(EWX_REBOOT, 0) != 0;
    if (!ok)
        MessageBoxW(nullptr, L"Setup was unable to restart the computer. Please do this manually.", L"Error",
                    MB_ICONWARNING);
}

} // namespace setup
