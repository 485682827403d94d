/*
 * Passes an expression run's progress calls on to the program's global progress functions. The one
 * environment is a function static, so the pointer registered at installation stays valid.
 */
#include "run_environment.h"

#include "application.h"
#include "document/udbuffer.h"
#include "shell/long_operation.h"
#include "shell/progress.h"
#include "windows/image_forms.h"

bool ProgramRunEnvironment::HasSelection() { return ActiveImage && ActiveImage->outline; }

void ProgramRunEnvironment::ProgressStart(const char* nameKey, int max) {
    SetProgressName(nameKey);
    ::ProgressStart(max);
}

bool ProgramRunEnvironment::ProgressStep(int position) {
    ::ProgressStep(position);
    // Messages are pumped before the flag is read, so a stop handled here already shows in this
    // call's answer.
    if (Application) Application->ProcessMessages();
    return LongOperationRunning();
}

void ProgramRunEnvironment::ProgressEnd() { ::ProgressEnd(); }

void InstallExprRunEnvironment() {
    static ProgramRunEnvironment environment;
    SetExprRunEnvironment(&environment);
}
