// The Help menu's contents and home page, and the Standard bar's help button.
#include "shell/help_menu.h"

#include <shellapi.h>

#include <utility>

#include "application.h"
#include "lang/lang.h"
#include "shell/main_form.h"
#include "utf8.h"

#ifndef QX_HOMEPAGE
#error "The build sets QX_HOMEPAGE"
#endif

namespace {
constexpr int kMainHelpContext = 100;

// The returned handle is one in type only; it is turned into a number so that callers can compare
// it.
INT_PTR ShellOpen(HWND owner, const std::string& address) {
    return reinterpret_cast<INT_PTR>(
        ShellExecuteW(owner, nullptr, Utf8ToWide(address).c_str(), L"", L"", SW_SHOWNORMAL));
}

// Being local to the function, the opener is made at the first use, whatever the order of static
// initialisation. The reference lets SetShellOpenFunc exchange it in place.
ShellOpenFunc& CurrentShellOpen() {
    static ShellOpenFunc open = ShellOpen;
    return open;
}
}  // namespace

std::string HomePageAddress() { return QX_HOMEPAGE; }

ShellOpenFunc SetShellOpenFunc(ShellOpenFunc open) {
    // Null is replaced by ShellOpen before it is stored, so HomepageClick never calls an empty
    // function.
    return std::exchange(CurrentShellOpen(), open ? std::move(open) : ShellOpenFunc(ShellOpen));
}

void ShowMissingHelpFile(const std::string& helpFile) {
    LangMessageBoxWith("NoHelpFile", helpFile, "Err", MB_ICONEXCLAMATION);
}

void TMainForm::Contents1Click(TObject*) { Application->HelpCommand(HELP_FINDER, 0); }

void TMainForm::HelpBtnClick(TObject*) { Application->HelpCommand(HELP_CONTEXT, kMainHelpContext); }

void TMainForm::HomepageClick(TObject*) {
    TForm* main = Application->MainForm();
    // With no main form, or one whose window is not made yet, the address is opened without an
    // owner.
    HWND owner = main && main->HandleAllocated() ? main->Handle() : nullptr;
    if (CurrentShellOpen()(owner, HomePageAddress()) <= 32)
        LangMessageBox("CantOpenBrowser", "Err", MB_ICONEXCLAMATION);
}
