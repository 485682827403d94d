#include "files/file_names.h"

#include <windows.h>

#include "utf8.h"

std::string ExtractFilePath(const std::string& fileName) {
    size_t cut = fileName.find_last_of("\\:");
    return cut == std::string::npos ? std::string() : fileName.substr(0, cut + 1);
}

std::string ExtractFileDrive(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        // "\\server\share": up to the separator after the share name.
        size_t server = path.find('\\', 2);
        if (server == std::string::npos || server == 2) return {};
        size_t share = path.find('\\', server + 1);
        return share == std::string::npos ? path : path.substr(0, share);
    }
    return {};
}

int64_t FileSize(const std::string& fileName) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Utf8ToWide(fileName).c_str(), GetFileExInfoStandard, &data)) return -1;
    return int64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}
