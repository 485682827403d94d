#include "application.h"
#include "comp_tools.h"
#include "custom_filter.h"
#include "document/undo.h"
#include "ff_filter.h"
#include "shell/debug_log.h"
#include "shell/main_form.h"
#include "shell/shutdown.h"
#include "text_tool.h"
#include "tool_manager/tool_base.h"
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
// about as Exit asks, but nothing is closed yet, since another program may
// still refuse and the session go on. "Not now" (0) when the user cancels,
// or when the user is in the middle of something of the program: a dialog
// or question (the main window is disabled) or a window whose work is not
// in the picture yet.
void TMainForm::WMQueryEndSession(TMessage& msg) {
    msg.Result = FALSE;
    if (!HandleAllocated() || shutdown::UserIsInTheMiddle(this)) return;
    if (shutdown::AskAboutChangedPictures()) msg.Result = TRUE;
}

// The session ends, or, refused by some program, goes on: then the pictures
// stay as they are and the answers are forgotten (the next query asks
// again). At the end the system may end the process at any moment, a few
// seconds into a question at the latest: what must not be left behind comes
// first. Every undo and redo state of the pictures and the brush is dropped
// with its swap file (the pictures' own pixels stay) and the settings are
// saved; only then is a picture the query did not settle (the system ends
// the session although the answer was "not now", or it changed since) asked
// about, and a save that kept a state for its reload gives it up again. The
// windows are not closed: a dialog may be up over them.
void TMainForm::WMEndSession(TMessage& msg) {
    msg.Result = 0;
    if (!msg.WParam) {
        shutdown::ForgetSessionEndAnswers();
        return;
    }
    // Out of service the tool takes its previews and windows off the pictures.
    ::SuspendTool();
    DropEveryState();
    try {
        shutdown::SaveSettingsStep(this);
    } catch (...) {
    }
    shutdown::AskAboutUnsettledPictures();
    DropEveryState();
    FinishShutDown();
    Application->Terminate();
}

namespace shutdown {

bool CloseAllImages() { return ::CloseAllImages(); }

bool WorkWindowOpen() { return FFactForm || CFilterForm || CompForm || TextForm; }

bool UserIsInTheMiddle(TMainForm* form) { return !IsWindowEnabled(form->Handle()) || WorkWindowOpen(); }

bool AskAboutChangedPictures() {
    ForgetSessionEndAnswers();
    for (int i = ImageFormCount - 1; i >= 0; --i) {
        if (i >= ImageFormCount) continue;  // a save may have closed windows
        TImageForm* form = ImageForms[i];
        bool discarded = false;
        if (!form->MayLetChangesGo(true, discarded)) return false;
        if (discarded) form->sessionEndDiscards = form->document.changes.Mark();
    }
    return true;
}

void AskAboutUnsettledPictures() {
    for (int i = ImageFormCount - 1; i >= 0; --i) {
        if (i >= ImageFormCount) continue;
        TImageForm* form = ImageForms[i];
        if (form->sessionEndDiscards == form->document.changes.Mark()) continue;
        // The end comes all the same: no Cancel.
        bool discarded = false;
        form->MayLetChangesGo(false, discarded);
    }
}

void ForgetSessionEndAnswers() {
    for (int i = 0; i < ImageFormCount; ++i) ImageForms[i]->sessionEndDiscards.reset();
}

}  // namespace shutdown
