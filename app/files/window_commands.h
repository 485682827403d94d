#pragma once
// What the File menu's window, browser and printer commands reach outside
// themselves: the printer, the browser form and the print form.
#include <windows.h>

#include <string>

// The current printer as the Print and Printer Setup commands need it.
struct PrinterInfo {
    bool installed = false;      // there is a current printer
    bool stretchesDibs = false;  // its raster capabilities hold RC_STRETCHDIB
    std::string name;
};

// The system's printers; tests put in their own.
class PrinterAccess {
public:
    virtual ~PrinterAccess() = default;
    virtual PrinterInfo CurrentPrinter();
    // The system's printer set-up dialog.
    virtual void RunSetupDialog(HWND owner);
};
// Installs an access (null: the system's); returns the one before.
PrinterAccess* SetPrinterAccess(PrinterAccess* access);
PrinterAccess& CurrentPrinterAccess();

// The thumbnail browser in image mode, shown modally.
void ShowBrowserForm(int helpContext);
// The print form with this caption, shown modally.
void RunPrintForm(const std::string& caption);
