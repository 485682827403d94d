#include "files/file_names.h"

std::wstring ExtractFilePath(const std::wstring& fileName) {
    size_t cut = fileName.find_last_of(L"\\:");
    return cut == std::wstring::npos ? std::wstring() : fileName.substr(0, cut + 1);
}

std::wstring ExtractFileDrive(const std::wstring& path) {
    if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
    if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        // "\\server\share": up to the separator after the share name.
        size_t server = path.find(L'\\', 2);
        if (server == std::wstring::npos || server == 2) return {};
        size_t share = path.find(L'\\', server + 1);
        return share == std::wstring::npos ? path : path.substr(0, share);
    }
    return {};
}
