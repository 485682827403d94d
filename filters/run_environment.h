#pragma once
// The program's side of expression filter runs: the active document's
// selection, the progress bar on its window and the Stop of long operations.
#include "expr_run.h"

class ProgramRunEnvironment : public ExprRunEnvironment {
public:
    bool HasSelection() override;
    void ProgressStart(const char* nameKey, int max) override;
    // Reports the row and pumps messages so that Stop, Esc and Cancel reach the run.
    bool ProgressStep(int position) override;
    void ProgressEnd() override;
};

// Installs the program's environment (start-up).
void InstallExprRunEnvironment();
