#include "files/file_dialogs.h"

#include <memory>

#include "file_dialog.h"
#include "shell/main_form.h"

namespace {
// The system's common dialogs, owned by the main window so that they stay in
// front of it. They have no room for the recent folders, which stay unused.
class CommonDialogRunner : public FileDialogRunner {
public:
    bool Run(FileDialogRequest& request) override {
        std::unique_ptr<TOpenDialog> dialog;
        if (request.forSave) {
            dialog = std::make_unique<TSaveDialog>(nullptr);
            dialog->Options = ofOverwritePrompt | ofHideReadOnly | ofShowHelp;
        } else {
            dialog = std::make_unique<TOpenDialog>(nullptr);
            dialog->Options = ofHideReadOnly | ofShowHelp | ofFileMustExist;
        }
        dialog->Title = request.title;
        dialog->Filter = request.filter;
        dialog->FilterIndex = request.filterIndex;
        dialog->DefaultExt = request.defaultExt;
        dialog->InitialDir = request.initialDir;
        dialog->FileName = request.fileName;
        dialog->HelpContext = request.helpContext;
        dialog->OwnerWindow = MainForm ? MainForm->Handle() : nullptr;
        if (MainForm) MainForm->SetBarsBehindDialogs(true);
        const bool accepted = dialog->Execute();
        if (MainForm) MainForm->SetBarsBehindDialogs(false);
        if (!accepted) return false;
        request.fileName = dialog->FileName;
        request.filterIndex = dialog->FilterIndex;
        // The common dialog shows one image of a file: the first.
        request.imageIndex = 0;
        return true;
    }
};

CommonDialogRunner commonRunner;
FileDialogRunner* installedRunner = nullptr;
}  // namespace

FileDialogRunner& CurrentFileDialogRunner() { return installedRunner ? *installedRunner : commonRunner; }

FileDialogRunner* SetFileDialogRunner(FileDialogRunner* runner) {
    FileDialogRunner* before = installedRunner;
    installedRunner = runner;
    return before;
}
