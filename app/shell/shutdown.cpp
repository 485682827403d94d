#include "application.h"
#include "shell/debug_log.h"
#include "windows/image_forms.h"
#include "shell/main_form.h"
#include "shell/shutdown.h"

// The main window's close query: the image windows are closed from the last
// to the first; a refused close stops the shutdown. Then the tool is put away
// and the settings are saved (their failures do not stop the shutdown), help
// is told to quit, the language and component tables go, and the close is
// accepted.
void TMainForm::ShutDownRequest(TObject*, bool& canClose) {
    canClose = false;
    if (!shutdown::CloseAllImages()) return;
    try {
        shutdown::DeactivateTool();
        shutdown::SaveSettingsStep(this);
    } catch (...) {
    }
    Application->HelpCommand(HELP_QUIT, 0);
    shutdown::DeleteLanguage();
    shutdown::DeleteComponentGroups();
    canClose = true;
    ShuttingDown = true;
    WriteLog("Application closed.");
}

namespace shutdown {
bool CloseAllImages() { return ::CloseAllImages(); }
}  // namespace shutdown
