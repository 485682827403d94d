/*
 * Copies pictures between the program and the files Windows uses for its wallpaper and its
 * start-up and shutdown screens. The paths are worked out afresh from DesktopPlaces on each call,
 * and an empty path means that the place does not exist here, so the command does nothing. Imports
 * go through LoadImageFile and exports through SaveImageFile, with the tool suspended meanwhile.
 * Screen files hold half the width they are shown at, so an import doubles the width and an export
 * scales to the fixed file size. The menu handlers at the end only choose the screen.
 */
#include "files/desktop_images.h"

#include <climits>
#include <utility>

#include "document/udbuffer.h"
#include "exception.h"
#include "files/image_io.h"
#include "holes.h"
#include "lang/lang.h"
#include "registry.h"
#include "shell/main_form.h"
#include "tool_manager/tool_base.h"
#include "utf8.h"
#include "windows/blank_image.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {
// The one set of places, built on the first call. Nothing read through it is kept, so a
// replacement by SetDesktopPlaces takes effect at the next lookup.
DesktopPlaces& Places() {
    static DesktopPlaces places;
    return places;
}

// A missing key, a missing value and a value of another type all give an empty string, which
// callers take as "not set up here".
std::string ReadRegistryString(HKEY root, const std::string& key, const std::string& value) {
    TRegistry reg;
    reg.RootKey = root;
    if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists(value)) return {};
    try {
        return reg.ReadString(value);
    } catch (const std::exception&) {
        return {};  // not a string
    }
}

std::string WindowsFolder() {
    std::string folder = Places().windowsFolder;
    if (folder.empty()) {
        wchar_t path[MAX_PATH];
        // With too small a buffer the call returns the size it needs instead of the length
        // written, so a result of MAX_PATH or more must not be used as a length.
        const UINT length = GetWindowsDirectoryW(path, MAX_PATH);
        if (length > 0 && length < MAX_PATH) folder = WideToUtf8(std::wstring_view(path, length));
    }
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
}

// An empty folder has to stay empty; joined to the file name it would give "\logow.sys", a path on
// the current drive's root.
std::string InWindowsFolder(const char* file) {
    const std::string folder = WindowsFolder();
    return folder.empty() ? std::string() : folder + "\\" + file;
}

bool SystemWallpaper(const std::string& fileName) {
    // The system call takes a non-const pointer, hence a local wide copy. The flags store the
    // setting in the user's profile and tell the running windows of the change.
    std::wstring name = Utf8ToWide(fileName);
    return SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, name.data(), SPIF_UPDATEINIFILE | SPIF_SENDWININICHANGE) != 0;
}

// Needed after quiet saves only, since SaveImageFile shows its own messages otherwise. A cancelled
// save matches neither case and passes in silence.
void ReportSaveFailure(int result) {
    if (result == kSaveRefused) LangMessageBox("ErrSaveImgForm", "Err", MB_OK | MB_ICONEXCLAMATION);
    else if (result == kSaveWriteError) LangMessageBox("ErrSaveImg", "Err", MB_OK | MB_ICONEXCLAMATION);
}

GFXFile* BmpFormat() { return GFXFile::GetDefaultFormat("*.bmp"); }
}  // namespace

// Handing back the old places lets a caller restore them with a second call.
DesktopPlaces SetDesktopPlaces(DesktopPlaces places) { return std::exchange(Places(), std::move(places)); }

std::string WallpaperFileName() {
    return ReadRegistryString(Places().userRoot, Places().desktopKey, "Wallpaper");
}

std::string ExportedWallpaperName() { return InWindowsFolder("Quillx.bmp"); }

std::string ScreenFileName(DesktopScreen screen) {
    switch (screen) {
        case DesktopScreen::Startup: {
            // The boot folder is stored with its closing backslash.
            const std::string boot = ReadRegistryString(Places().machineRoot, Places().setupKey, "BootDir");
            return boot.empty() ? std::string() : boot + "logo.sys";
        }
        case DesktopScreen::Waiting: return InWindowsFolder("logow.sys");
        case DesktopScreen::Shutdown: return InWindowsFolder("logos.sys");
    }
    return {};
}

bool CanReadFile(const std::string& fileName) {
    if (fileName.empty()) return false;
    HANDLE file = CreateFileW(Utf8ToWide(fileName).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    // If the attributes cannot be read the call returns a value with all bits set, the directory
    // bit among them, so that case also counts as not readable.
    return !(GetFileAttributesW(Utf8ToWide(fileName).c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

void ImportWallpaper() {
    const std::string name = WallpaperFileName();
    if (name.empty()) return;
    // Held until the function returns, so the tool stays suspended for the whole load. The null
    // target below makes the loader open a new image window.
    ToolSuspension suspended;
    LoadImageFile(nullptr, name, 0, false);
}

void ExportWallpaper() {
    if (!ActiveImage || ActiveImage->Empty()) return;
    const std::string name = ExportedWallpaperName();
    if (name.empty()) return;
    ToolSuspension suspended;
    // Quiet: the document keeps its own name and change state.
    GFXSaveParams params = ActiveImage->saveChoices.OfferFor(BmpFormat(), ActiveImage->saveParams);
    params.format = BmpFormat();
    // A quiet save returns before the document's name, change count and recent-files entry are
    // touched, and it makes no backup. It shows no message either, so the failure is reported
    // here, and the wallpaper setting is changed only after a complete save.
    const int result = SaveImageFile(name, ActiveImage, &params, true);
    if (result != kSaved) {
        ReportSaveFailure(result);
        return;
    }
    if (Places().setWallpaper) Places().setWallpaper(name);
    else SystemWallpaper(name);
}

// Loads into a local buffer first, so that a window is opened only for a picture that was read. A
// 320 x 400 file ends up as a 640 x 400 picture.
void ImportScreen(DesktopScreen screen) {
    const std::string name = ScreenFileName(screen);
    if (name.empty()) return;
    ToolSuspension suspended;
    // A load that fails can leave this buffer at a default size, not empty, which is why the file
    // name is tested below as well. The width limit keeps the doubling within an int.
    UDBuffer loaded;
    LoadImageFile(&loaded, name, 0, false);
    // The loader names the document only when it kept what it read; it has
    // told the user otherwise.
    if (loaded.fileName.empty() || loaded.Empty() || loaded.Width() > INT_MAX / 2) return;
    const int width = loaded.Width() * 2, height = loaded.Height();
    // Must be read before NewImageWindow, which makes another form the active one.
    const bool maximized = ActiveImageForm && ActiveImageForm->Maximized();
    try {
        NewImageWindow(width, height, loaded.fileName);
    } catch (const EAbort&) {
        return;  // the window table told the user
    }
    // ActiveImage is now the new window's document; the loaded picture is stretched over its full
    // size.
    ActiveImage->Scale(loaded, {width, height}, {0, 0}, 0xFFFFFFFFu, 1);
    ActiveImage->fileName = loaded.fileName;
    ApplyZoom();
    PresentNewImageWindow(maximized);
}

void ExportScreen(DesktopScreen screen) {
    // In the order of DesktopScreen, whose value is the index: a new screen needs its question at
    // the same place.
    static const char* const questions[] = {"SureStartupScr", "SureWfShutdownScr", "SureShutdownScr"};
    const std::string name = ScreenFileName(screen);
    if (name.empty() || !ActiveImage || ActiveImage->Empty()) return;
    if (LangMessageBox(questions[int(screen)], "Err", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    ToolSuspension suspended;
    // The scaled copy is a separate document, so the picture being edited keeps its pixels and
    // size.
    UDBuffer screenImage;
    if (!screenImage.Alloc({kScreenFileWidth, kScreenFileHeight})) {
        LangMessageBox("NoMem", "Err", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // A screen file has no transparency: holes as paper, none of the key mixed in.
    if (ActiveImage->keyColour)
        holes::Resample(screenImage, *ActiveImage, holes::Key(ActiveImage->keyColour), holes::Paper);
    else
        screenImage.Scale(*ActiveImage, {kScreenFileWidth, kScreenFileHeight}, {0, 0}, 0xFFFFFFFFu, 1);
    GFXSaveParams params = ActiveImage->saveChoices.OfferFor(BmpFormat(), ActiveImage->saveParams);
    // Set after OfferFor, so that the depth and format here win over whatever choices the picture
    // brought along.
    params.bpp = 8;
    params.format = BmpFormat();
    // Not quiet, so a backup is made if the setting asks for one. The new name and change state go
    // to screenImage and end with it; ActiveImage keeps its own.
    SaveImageFile(name, &screenImage, &params, false);  // it reports its own failures
}

// Sets the menu items from the present state of the system. Import needs a file that can be read,
// while export needs only a name, as the file may not exist yet. For the wallpaper the two look at
// different files: the one the setting names, and the one an export would write.
void TMainForm::Desktop1Click(TObject*) {
    struct Row {
        const char* import;
        const char* exportItem;
        std::string file;
        bool canExport;
    };
    // A screen without a name has no folder here: nothing to import or write.
    const std::string startup = ScreenFileName(DesktopScreen::Startup);
    const std::string waiting = ScreenFileName(DesktopScreen::Waiting);
    const std::string shutdown = ScreenFileName(DesktopScreen::Shutdown);
    const Row rows[] = {
        {"Import1", "Export1", WallpaperFileName(), !ExportedWallpaperName().empty()},
        {"Import2", "Export2", startup, !startup.empty()},
        {"Import3", "Export3", waiting, !waiting.empty()},
        {"Import4", "Export4", shutdown, !shutdown.empty()},
    };
    for (const Row& row : rows) {
        // A menu without one of these items is accepted; its row is then skipped for that item.
        if (auto* item = Find<TMenuItem>(row.import)) item->SetEnabled(CanReadFile(row.file));
        if (auto* item = Find<TMenuItem>(row.exportItem)) item->SetEnabled(row.canExport);
    }
}

void TMainForm::Import1Click(TObject*) { ImportWallpaper(); }
void TMainForm::Export1Click(TObject*) { ExportWallpaper(); }
void TMainForm::Import2Click(TObject*) { ImportScreen(DesktopScreen::Startup); }
void TMainForm::Export2Click(TObject*) { ExportScreen(DesktopScreen::Startup); }
void TMainForm::Import3Click(TObject*) { ImportScreen(DesktopScreen::Waiting); }
void TMainForm::Export3Click(TObject*) { ExportScreen(DesktopScreen::Waiting); }
void TMainForm::Import4Click(TObject*) { ImportScreen(DesktopScreen::Shutdown); }
void TMainForm::Export4Click(TObject*) { ExportScreen(DesktopScreen::Shutdown); }
