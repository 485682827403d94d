#include "application.h"
#include "document/undo.h"
#include "shell/debug_log.h"
#include "shell/main_form.h"
#include "shell/shutdown.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

// The main window's close query: the image windows are closed from the last
// to the first; a refused close stops the shutdown.
void TMainForm::ShutDownRequest(TObject*, bool& canClose) {
    canClose = false;
    if (!shutdown::CloseAllImages()) return;
    FinishShutDown();
    canClose = true;
}

// The tool is put away and the settings are saved (their failures do not
// stop the shutdown), help is told to quit, the language (with its temporary
// file) and the component tables go. Once only.
void TMainForm::FinishShutDown() {
    if (finishedShutDown_) return;
    finishedShutDown_ = true;
    try {
        shutdown::DeactivateTool();
        shutdown::SaveSettingsStep(this);
    } catch (...) {
    }
    Application->HelpCommand(HELP_QUIT, 0);
    shutdown::DeleteLanguage();
    shutdown::DeleteComponentGroups();
    ShuttingDown = true;
    WriteLog("Application closed.");
}

// The system asks whether the session may end: each changed picture is asked
// about as Exit asks. "Not now" (0) when the user cancels, or when a dialog
// or question of the program is up: the user is in the middle of it, and
// its window may be one that would be closed. Nothing is kept for the end:
// the system may never send it (another program refused), and a picture made
// in between is asked about on the next query.
void TMainForm::WMQueryEndSession(TMessage& msg) {
    msg.Result = FALSE;
    if (!HandleAllocated() || !IsWindowEnabled(Handle())) return;
    if (shutdown::CloseAllImages()) msg.Result = TRUE;
}

// The session ends (or, refused by another program, goes on). The process
// may be ended as soon as this returns: the settings are saved, and the
// undo swap files and the language's temporary file removed now, as at a
// normal exit.
void TMainForm::WMEndSession(TMessage& msg) {
    msg.Result = 0;
    if (!msg.WParam) return;
    // An end the system forces without asking leaves pictures open: nothing
    // can be asked any more, but their undo states leave no files behind.
    for (int i = 0; i < ImageFormCount; ++i) {
        DropUndo(ImageForms[i]->document);
        DropRedo(ImageForms[i]->document);
    }
    FinishShutDown();
    Application->Terminate();
}

namespace shutdown {
bool CloseAllImages() { return ::CloseAllImages(); }
}  // namespace shutdown
