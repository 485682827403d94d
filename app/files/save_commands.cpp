// File > Save, File > Save As and Brush > Save.
#include <memory>

#include "brush_state.h"
#include "document/udbuffer.h"
#include "document/undo.h"
#include "files/file_dialogs.h"
#include "files/file_menu.h"
#include "files/file_names.h"
#include "files/image_io.h"
#include "files/save_plus.h"
#include "files/save_questions.h"
#include "lang/lang.h"
#include "settings/image_folder.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "tool_manager/tool_base.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

constexpr int kSaveHelpContext = 1140;

// A reduced depth or a lossy format changes what the file holds: the picture
// is read back so that the user sees it.
bool ReloadWanted(int8_t bpp, const GFXFile* format) {
    return AutoReload && (bpp < 24 || (format && format->lossy != 0));
}

// The undo state that lets the user go back to the pixels before a reload.
// Its push may fail; the save goes on, but then nothing may be reloaded.
class ReloadGuard {
public:
    ReloadGuard(UDBuffer& document, bool wanted)
        : document_(document), pushed_(wanted && PushUndo(document, "AutoReload", nullptr, -1, -1, -1, -1)) {}

    // After the save: reloads what was written, or drops the state again.
    void Finish(int result, const std::string& fileName) {
        if (!pushed_) return;
        if (result != kSaved) {
            // Nothing was written: the state would restore the same pixels.
            DropUndo(document_);
            return;
        }
        Deselect(document_, true);
        LoadImageFile(&document_, fileName, 0, true);
    }
    bool Reloads() const { return pushed_; }

private:
    UDBuffer& document_;
    bool pushed_;
};

int CountSavingFormatsBefore(const GFXFile* stop) {
    int n = 0;
    for (GFXFile* f = GFXFile::Formats(); f && f != stop; f = f->next)
        if (f->colourMask != 0) ++n;
    return n;
}

GFXFile* FormatAtPosition(int position) {
    if (position < 0) return nullptr;
    GFXFile* f = GFXFile::Formats();
    for (int i = 0; f && i < position; ++i) f = f->next;
    return f;
}

// The parameters of a save without the options dialog: the document's own
// with the chosen format, or the format's best when it cannot write those.
GFXSaveParams ChooseSaveParams(const GFXSaveParams& own, GFXFile* format) {
    GFXSaveParams params = own;
    params.palette = nullptr;
    params.region = nullptr;
    params.format = format;
    if (!format) return params;
    try {
        format->Normalise(params);
    } catch (const EInvalidImage&) {
        params = GFXSaveParams{};
        params.format = format;
        try {
            format->Normalise(params);
        } catch (const EInvalidImage&) {
            // The format's best is refused too: the saver reports it.
        }
    }
    return params;
}

// Runs the save dialog until its name and its type agree. A typed extension
// of another saving format chooses that format; one that no saving format
// claims asks again with the selected type's extension.
bool RunSaveDialog(FileDialogRequest& request) {
    FileDialogRunner& runner = CurrentFileDialogRunner();
    for (;;) {
        if (!runner.Run(request)) return false;
        GFXFile* selected = SaveFormatAt(request.filterIndex);
        const std::string extension = FileExtension(request.fileName);
        if (extension.empty()) {
            if (selected) request.fileName = ReplaceExtension(request.fileName, selected->FirstExtension());
            return true;
        }
        int typed = 0;
        FindSaveFormat(request.fileName, typed);
        if (typed != 0) {
            request.filterIndex = typed;
            return true;
        }
        // No type to fall back on: the saver judges the name.
        if (!selected) return true;
        request.fileName = ReplaceExtension(request.fileName, selected->FirstExtension());
        request.defaultExt = DefaultExtension(selected);
    }
}

// The save dialog until the user agrees to what the save would lose of the
// document (none for the brush), or gives up.
bool RunSaveDialogAsking(FileDialogRequest& request, UDBuffer* document) {
    for (;;) {
        if (!RunSaveDialog(request)) return false;
        if (!document) return true;
        SaveAnswer answer = AskBeforeLosingTransparency(*document, SaveFormatAt(request.filterIndex));
        if (answer == SaveAnswer::Save) answer = AskBeforeLosingPrecision(*document, request.fileName);
        if (answer != SaveAnswer::ChooseAgain) return answer == SaveAnswer::Save;
    }
}

// The options the user chose in the save dialog, when the format takes them;
// otherwise as without the dialog's options.
GFXSaveParams ChosenSaveParams(const GFXSaveParams& chosen, const GFXSaveParams& own, GFXFile* format) {
    GFXSaveParams params = chosen;
    params.palette = nullptr;
    params.region = nullptr;
    params.format = format;
    if (!format) return params;
    try {
        format->Normalise(params);
        return params;
    } catch (const EInvalidImage&) {
        return ChooseSaveParams(own, format);
    }
}

}  // namespace

void TMainForm::SavePicture(TObject* sender) {
    if (!ActiveImage) return;
    UDBuffer& document = *ActiveImage;
    int index = 0;
    GFXFile* format = document.noFile ? nullptr : FindSaveFormat(document.fileName, index);
    // No file yet, or a name no saving format claims: writing it would put
    // another format under that name.
    if (!format) {
        SavePictureAs(sender);
        return;
    }
    int result = kSaveCancelled;
    SaveAnswer answer;
    {
        ToolSuspension suspended;
        answer = AskBeforeLosingPrecision(document, document.fileName);
        if (answer == SaveAnswer::Save) {
            GFXSaveParams params = document.saveParams;
            ReloadGuard reload(document, ReloadWanted(params.bpp, format));
            result = SaveImageFile(document.fileName, &document, &params, false);
            reload.Finish(result, document.fileName);
        }
    }
    if (answer == SaveAnswer::Stop) {
        CloseCancelled = true;
        return;
    }
    if (answer == SaveAnswer::ChooseAgain || result == kSaveRefused) SavePictureAs(sender);
}

void TMainForm::SavePictureAs(TObject* sender) {
    const bool brush = SenderIs(sender, "SaveBrush");
    if (!brush && !ActiveImage) return;
    ToolSuspension suspended;
    UDBuffer& target = brush ? BrushImage : *ActiveImage;

    FileDialogRequest request;
    request.forSave = true;
    BuildFormatFilter(&request.filter, true);
    request.title = LangText(brush ? "Save Brush" : "Save Image");
    request.fileName = target.fileName;
    request.helpContext = kSaveHelpContext;
    request.saveDocument = &target;

    int index = 0;
    FindSaveFormat(request.fileName, index);
    GFXFile* shown = SaveFormatAt(index != 0 ? index : 1);
    request.defaultExt = DefaultExtension(shown);
    const std::string imageFolder = ImageFolder();
    if (request.fileName.empty()) {
        request.initialDir = imageFolder;
    } else {
        request.initialDir = ExtractFilePath(request.fileName);
        // The image folder is offered on top of the dialog's recent folders.
        if (!imageFolder.empty())
            AddSaveRecentFolder(imageFolder.back() == '\\' || imageFolder.back() == '/' ? imageFolder : imageFolder + "\\");
    }
    if (!request.fileName.empty() && index != 0) {
        request.filterIndex = index;
    } else {
        GFXFile* preferred = FormatAtPosition(DefFileExt);
        if (preferred && preferred->colourMask != 0) {
            request.filterIndex = 1 + CountSavingFormatsBefore(preferred);
            request.defaultExt = DefaultExtension(preferred);
            shown = preferred;
        } else {
            request.filterIndex = 1;
            request.defaultExt = DefaultExtension(GFXFile::Formats());
            shown = SaveFormatAt(1);
        }
    }
    // The name follows the type shown.
    if (shown) request.fileName = WithExtension(request.fileName, shown);

    if (!RunSaveDialogAsking(request, brush ? nullptr : &target)) {
        CloseCancelled = true;
        return;
    }
    ImageDir = ExtractFilePath(request.fileName);
    GFXFile* format = SaveFormatAt(request.filterIndex);
    const GFXSaveParams offered = target.saveChoices.OfferFor(format, target.saveParams);
    GFXSaveParams params = request.saveParams ? ChosenSaveParams(*request.saveParams, offered, format)
                                              : ChooseSaveParams(offered, format);
    if (ActiveImageForm) ActiveImageForm->Repaint();

    if (brush) {
        // The working copy is what was written; the brush keeps the name.
        if (SaveImageFile(request.fileName, &ColoredBrush, &params, false) == kSaved) {
            target.saveChoices.Remember(format, params);
            BrushImage.fileName = request.fileName;
            MarkStatesChanged(BrushImage);
            BrushImage.changes = 0;
        }
        BrushImage.saveParams = params;
        ColorizeBrush(false);
        return;
    }
    UDBuffer& document = target;
    ReloadGuard reload(document, ReloadWanted(params.bpp, format));
    // Only a save that succeeds binds the document to the file again.
    document.noFile = 1;
    const int result = SaveImageFile(request.fileName, &document, &params, false);
    // A format's choice is what a file of it was written with, never a try.
    if (result == kSaved) document.saveChoices.Remember(format, params);
    document.saveParams = params;
    reload.Finish(result, request.fileName);
    if (!(reload.Reloads() && result == kSaved) && ActiveImageForm) UpdateCaption(ActiveImageForm, 0);
}
