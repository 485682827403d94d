#pragma once
// The printer and settings the printer set-up dialog chose, kept while the
// program runs, as the class library's printer object keeps them: the print
// form opens that printer with those settings.
#include <windows.h>
#include <commdlg.h>

#include <string>
#include <vector>

struct PrinterChoice {
    std::string name;        // empty: the system's default printer
    std::vector<BYTE> mode;  // DEVMODE with the driver's part; empty: the printer's own
};

const PrinterChoice& ChosenPrinter();
void SetChosenPrinter(PrinterChoice choice);

// Takes the choice out of the blocks a confirmed set-up dialog returned;
// blocks that are missing or too short leave the choice as it was.
void TakeSetupChoice(HGLOBAL devMode, HGLOBAL devNames);
// A movable block holding the chosen settings for the dialog to start with;
// null when there are none. The caller frees it.
HGLOBAL ChosenModeBlock();
