/*
 * Runs the system's open and save dialogs for a FileDialogRequest and writes the answer back into
 * it. ProgramDialogRunner picks one of three ways: pictures to open get the preview form, pictures
 * to save get the format options form, and other files get a plain dialog. The two forms are made
 * once and used again, so each run first sets them up afresh and lets go of borrowed buffers and
 * documents afterwards. A cancelled dialog leaves the request as it was.
 */
#include "files/file_dialogs.h"

#include <memory>

#include "application.h"
#include "document/udbuffer.h"
#include "file_dialog.h"
#include "files/custom_dialog.h"
#include "files/file_menu.h"
#include "files/image_io.h"
#include "files/open_plus.h"
#include "files/save_plus.h"
#include "shell/main_form.h"
#include "view/view_control.h"

namespace {
// Assigns each of these properties on every run, even when empty, because the picture dialogs
// outlive a run and would otherwise show the last one's values.
void Prepare(TOpenDialog& dialog, const FileDialogRequest& request) {
    dialog.Title = request.title;
    dialog.Filter = request.filter;
    dialog.FilterIndex = request.filterIndex;
    dialog.DefaultExt = request.defaultExt;
    dialog.InitialDir = request.initialDir;
    dialog.FileName = request.fileName;
    dialog.HelpContext = request.helpContext;
    dialog.OwnerWindow = MainForm ? MainForm->Handle() : nullptr;
}

// The tool bars go behind the dialog while it is open.
bool Execute(TOpenDialog& dialog) {
    if (MainForm) MainForm->SetBarsBehindDialogs(true);
    const bool accepted = dialog.Execute();
    if (MainForm) MainForm->SetBarsBehindDialogs(false);
    return accepted;
}

// Made at the first picture opened and kept in the global for later runs.
TOpenPlus& TheOpenPlus() {
    if (!OpenPlus) {
        OpenPlus = new TOpenPlus(Application);
        OpenPlus->DoCreate();
    }
    return *OpenPlus;
}

TSavePlus& TheSavePlus() {
    if (!SavePlus) {
        SavePlus = new TSavePlus(Application);
        SavePlus->DoCreate();
    }
    return *SavePlus;
}

// Other files (palettes): the system's dialogs with nothing lent in, whose
// Help button still takes the program's help path.
bool RunPlain(FileDialogRequest& request) {
    // Has no owner component, so it is destroyed when this function returns; the answer is copied
    // out before that.
    std::unique_ptr<TOpenDialog> dialog;
    if (request.forSave) {
        dialog = std::make_unique<TSaveDialogEx>(nullptr);
        dialog->Options = ofOverwritePrompt | ofHideReadOnly | ofShowHelp;
    } else {
        dialog = std::make_unique<TCustomOpenDialog>(nullptr);
        dialog->Options = ofHideReadOnly | ofShowHelp | ofFileMustExist;
    }
    Prepare(*dialog, request);
    if (!Execute(*dialog)) return false;
    request.fileName = dialog->FileName;
    request.filterIndex = dialog->FilterIndex;
    request.imageIndex = 0;
    return true;
}

bool RunOpen(FileDialogRequest& request) {
    TOpenPlus& form = TheOpenPlus();
    form.SetHeight(260);
    form.LoadRecentFolders();
    // A new run examines its first selection even when it is the last one.
    PreviewFileName.clear();
    OpenImageIndex = 0;
    TCustomOpenDialog& dialog = *form.CustomOpenDialog1;
    dialog.Ext().ParentForm = MainForm;
    Prepare(dialog, request);
    const bool accepted = Execute(dialog);
    // The view lets go of the preview's buffer before PreviewImage can be freed below or taken
    // over by the load that follows.
    form.PreviewBuf->SetBuffer(nullptr);
    form.PreviewBuf->SetWidth(0);
    // Only a cancelled run frees the preview. After an accepted one it stays, so that
    // LoadImageFile can take it over instead of reading the file again.
    if (!accepted) {
        PreviewImage.Free();
        PreviewThumb.Free();
        PreviewReady = 0;
        return false;
    }
    request.fileName = dialog.FileName;
    request.filterIndex = dialog.FilterIndex;
    // The image number was chosen for the previewed file. If the accepted name is another one,
    // that number means nothing there and image 0 is used.
    request.imageIndex = PreviewFileName == dialog.FileName ? OpenImageIndex : 0;
    return true;
}

bool RunSave(FileDialogRequest& request) {
    TSavePlus& form = TheSavePlus();
    form.LoadRecentFolders();
    // A borrowed pointer, cleared on both ways out so that the kept form does not hold on to a
    // document that may be closed later.
    form.Document = request.saveDocument;
    TSaveDialogEx& dialog = *form.SavePicDlg;
    dialog.Ext().ParentForm = MainForm;
    Prepare(dialog, request);
    form.SavePicDlgTypeChange(nullptr, dialog.FilterIndex);
    for (;;) {
        // Cleared before every run, as a value left from the last round would repeat the dialog
        // without end.
        form.Rerun = false;
        if (!Execute(dialog)) {
            form.Document = nullptr;
            return false;
        }
        if (!form.Rerun) break;
        // The typed extension names another format (or none): ask again
        // with that format chosen, or with the chosen format's extension.
        int typed = 0;
        // Gives the 1-based place among the formats that can be saved, or 0. If ".png" belongs to
        // the second of them, the filter index becomes 2 and the name stays; for "a.xyz", known to
        // none, the name gets the chosen format's extension instead.
        FindSaveFormat(dialog.FileName, typed);
        if (typed != 0) {
            dialog.FilterIndex = typed;
        } else if (GFXFile* chosen = SaveFormatAt(dialog.FilterIndex)) {
            dialog.FileName = ReplaceExtension(dialog.FileName, chosen->FirstExtension());
        }
        // Follows the filter index just settled, so that the next run does not add the former
        // format's extension.
        dialog.DefaultExt = DefaultExtension(SaveFormatAt(dialog.FilterIndex));
        form.SavePicDlgTypeChange(nullptr, dialog.FilterIndex);
    }
    request.fileName = dialog.FileName;
    request.filterIndex = dialog.FilterIndex;
    request.saveParams = form.SaveParams();
    form.Document = nullptr;
    return true;
}

class ProgramDialogRunner : public FileDialogRunner {
public:
    // A save without a document, or an open that is not for a picture, falls through to the plain
    // dialog.
    bool Run(FileDialogRequest& request) override {
        if (request.forSave && request.saveDocument) return RunSave(request);
        if (!request.forSave && request.imageOpen) return RunOpen(request);
        return RunPlain(request);
    }
};

ProgramDialogRunner programRunner;
// Not owned: whoever installs a runner keeps it alive until it is replaced.
FileDialogRunner* installedRunner = nullptr;
}  // namespace

FileDialogRunner& CurrentFileDialogRunner() { return installedRunner ? *installedRunner : programRunner; }

FileDialogRunner* SetFileDialogRunner(FileDialogRunner* runner) {
    FileDialogRunner* before = installedRunner;
    installedRunner = runner;
    return before;
}
