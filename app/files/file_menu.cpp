// File > Open (and Brush > Open), the recent-files list, and the pieces the
// open and save commands share.
#include "files/file_menu.h"

#include <charconv>

#include "document/udbuffer.h"
#include "files/file_dialogs.h"
#include "files/file_names.h"
#include "files/image_io.h"
#include "lang/lang.h"
#include "settings/image_folder.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "tool_manager/tool_base.h"

std::string FormatFilter;
int OpenFilterIndex = -1;

namespace {
constexpr int kOpenHelpContext = 1120;

// The open dialog's preview is not to be taken over by any later load.
void ForgetPreview() {
    PreviewImage.Free();
    PreviewThumb.Free();
    PreviewReady = 0;
}
}  // namespace

// A null sender, or one that is not a component, fails the cast and gives false.
bool SenderIs(TObject* sender, const char* name) {
    auto* component = dynamic_cast<TComponent*>(sender);
    return component && component->Name == name;
}

std::string FileExtension(const std::string& fileName) {
    const size_t slash = fileName.find_last_of("\\/:");
    const size_t dot = fileName.rfind('.');
    // A dot before the last separator belongs to a folder: "C:\a.b\c" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return fileName.substr(dot);
}

std::string ReplaceExtension(const std::string& fileName, const std::string& extension) {
    const std::string old = FileExtension(fileName);
    // Only the last extension is cut off: "a.tar.gz" with ".BMP" gives "a.tar.BMP".
    return fileName.substr(0, fileName.size() - old.size()) + extension;
}

void TMainForm::OpenImageClick(TObject* sender) {
    const bool brush = SenderIs(sender, "LoadBrush");
    SelectPreviousTool(true);

    FileDialogRequest request;
    request.defaultExt = DefaultExtension(GFXFile::Formats());
    request.title = LangText(brush ? "Open Brush" : "Open Image");
    request.initialDir = brush ? BrushDir : ImageFolder();
    // The place of the entry for all formats, which comes last: with ten formats it is 11. It
    // serves until a dialog has been accepted once; from then on pictures and brushes share the
    // index last used.
    const int allEntry = BuildFormatFilter(&FormatFilter, false);
    request.filter = FormatFilter;
    request.filterIndex = OpenFilterIndex == -1 ? allEntry : OpenFilterIndex;
    request.helpContext = kOpenHelpContext;
    request.imageOpen = true;
    // A preview left from before must not pass for one made in this run.
    PreviewReady = 0;

    if (CurrentFileDialogRunner().Run(request)) {
        (brush ? BrushDir : ImageDir) = ExtractFilePath(request.fileName);
        OpenFilterIndex = request.filterIndex;
        // Set before the load, which compares it and the file name with the preview to decide
        // whether the preview can be taken over.
        OpenImageIndex = request.imageIndex;
        LoadImageFile(brush ? &BrushImage : nullptr, request.fileName, OpenImageIndex, false);
    }
    // Has to follow the load, which may still need the preview; after a cancelled dialog it drops
    // what is left.
    ForgetPreview();
    NotifyToolMove();
}

RecentEntry SplitRecentEntry(const std::string& entry) {
    RecentEntry result{entry, 0};
    // The space matters: the colon of "C:\pics\a.ico: 2" after the drive letter is followed by a
    // backslash, so the split falls before the 2.
    const size_t split = entry.find(": ");
    if (split == std::string::npos) return result;
    result.fileName = entry.substr(0, split);
    const char* first = entry.data() + split + 2;
    const char* last = entry.data() + entry.size();
    auto [end, ec] = std::from_chars(first, last, result.imageIndex);
    // The whole rest must be a number: "2x", an overflowing number and "-1" all give image 0,
    // while the file name stays cut at the split.
    if (ec != std::errc() || end != last || result.imageIndex < 0) result.imageIndex = 0;
    return result;
}

void TMainForm::MRUFileList1MRUItemClick(TObject*, const std::string& entry) {
    const RecentEntry recent = SplitRecentEntry(entry);
    SuspendTool();
    LoadImageFile(nullptr, recent.fileName, recent.imageIndex, false);
    ResumeTool();
}
