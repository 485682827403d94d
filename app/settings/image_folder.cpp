/*
 * Settles the start folder for images: a non-empty setting is returned exactly as given, otherwise
 * the lookup is tried for Pictures, then Documents.
 */
#include "settings/image_folder.h"

#include <knownfolders.h>
#include <shlobj.h>

#include "settings/settings.h"
#include "utf8.h"

std::string ShellKnownFolder(const GUID& id) {
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
    std::string folder = SUCCEEDED(result) && path ? WideToUtf8(path) : std::string();
    // Freed on failure too, as the shell requires; a null pointer does nothing.
    CoTaskMemFree(path);
    // A drive root such as "D:\" already ends in one.
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder;
}

std::string ImageFolder(const std::string& imageDir, const KnownFolderLookup& lookup) {
    if (!imageDir.empty()) return imageDir;
    for (const GUID* id : {&FOLDERID_Pictures, &FOLDERID_Documents})
        if (std::string folder = lookup(*id); !folder.empty()) return folder;
    return {};
}

std::string ImageFolder() { return ImageFolder(ImageDir, ShellKnownFolder); }
