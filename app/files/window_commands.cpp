/*
 * Carries out the File menu's window, browser and printer commands. The printer commands go
 * through CurrentPrinterAccess, so an installed replacement serves them in place of the system's
 * printers. Both ask for the current printer first and show a message when there is none; printing
 * also needs a printer that can stretch bitmaps.
 */
#include "files/window_commands.h"

#include <commdlg.h>
#include <winspool.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "lang/lang.h"
#include "print/printer_choice.h"
#include "shell/main_form.h"
#include "tool_manager/tool_base.h"
#include "utf8.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {
constexpr int kBrowserHelpContext = 1130;

PrinterAccess systemPrinters;
// Null means systemPrinters is used; the pointer is not owned here.
PrinterAccess* printerAccess = nullptr;

struct DcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
using OwnedDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

// Settings of the set-up dialog, freed whatever the dialog did with them.
struct PrintDlgBlocks {
    HGLOBAL devMode = nullptr;
    HGLOBAL devNames = nullptr;
    ~PrintDlgBlocks() {
        if (devMode) GlobalFree(devMode);
        if (devNames) GlobalFree(devNames);
    }
};

void NoPrinter() { LangMessageBox("NoPrinter", "Err", MB_OK | MB_ICONEXCLAMATION); }
}  // namespace

PrinterInfo PrinterAccess::CurrentPrinter() {
    PrinterInfo info;
    // The printer chosen in the set-up dialog, else the system's default.
    std::wstring name = Utf8ToWide(ChosenPrinter().name);
    if (name.empty()) {
        DWORD length = 0;
        // The first call only asks for the length; 0 means there is no default printer, and info
        // goes back as not installed.
        GetDefaultPrinterW(nullptr, &length);
        if (length == 0) return info;
        std::vector<wchar_t> buffer(length);
        if (!GetDefaultPrinterW(buffer.data(), &length)) return info;
        name = buffer.data();
    }
    info.installed = true;
    info.name = WideToUtf8(name);
    // If no device context can be made, the printer still counts as installed but not as able to
    // stretch bitmaps, so Print refuses it while Printer Setup opens.
    OwnedDc dc(CreateDCW(L"WINSPOOL", name.c_str(), nullptr, nullptr));
    info.stretchesDibs = dc && (GetDeviceCaps(dc.get(), RASTERCAPS) & RC_STRETCHDIB) != 0;
    return info;
}

void PrinterAccess::RunSetupDialog(HWND owner) {
    PRINTDLGW dialog{};
    PrintDlgBlocks blocks;
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.Flags = PD_PRINTSETUP;
    // Starts with the settings chosen before; the dialog may hand back other blocks.
    dialog.hDevMode = ChosenModeBlock();
    const bool confirmed = PrintDlgW(&dialog);
    // The handles are read back after the call because the dialog may have replaced them. They are
    // taken over even when the user cancels, so they are freed either way.
    blocks.devMode = dialog.hDevMode;
    blocks.devNames = dialog.hDevNames;
    // Both blocks are freed on return, so whatever is to be kept from them has to be taken here.
    if (confirmed) TakeSetupChoice(dialog.hDevMode, dialog.hDevNames);
}

PrinterAccess* SetPrinterAccess(PrinterAccess* access) {
    PrinterAccess* before = printerAccess;
    printerAccess = access;
    return before;
}

PrinterAccess& CurrentPrinterAccess() { return printerAccess ? *printerAccess : systemPrinters; }

void TMainForm::Browse1Click(TObject*) { ShowBrowserForm(kBrowserHelpContext); }

void TMainForm::Close1Click(TObject*) {
    if (ActiveImageForm) ActiveImageForm->Close();
}

void TMainForm::CloseAll1Click(TObject*) { CloseAllImages(); }

void TMainForm::Exit1Click(TObject*) { Close(); }

void TMainForm::Print1Click(TObject*) {
    const PrinterInfo printer = CurrentPrinterAccess().CurrentPrinter();
    if (!printer.installed || !printer.stretchesDibs) {
        NoPrinter();
        return;
    }
    // The tool's preview is hidden before the modal form opens, and the tool is notified once it
    // has closed.
    HideToolPreview();
    RunPrintForm(LangText("PrintImg") + " " + printer.name);
    NotifyToolMove();
}

void TMainForm::PrinterSetup1Click(TObject*) {
    PrinterAccess& printers = CurrentPrinterAccess();
    if (!printers.CurrentPrinter().installed) {
        NoPrinter();
        return;
    }
    printers.RunSetupDialog(Handle());
}
