/*
 * Reads in two steps: WIN.INI yields a file name, and that file, if named, yields the default
 * image size and font folder, kept in statics of Buffer and RFont.
 */
#include "libsettings.h"

#include "buffer.h"
#include "rfont.h"

std::string Buffer::config_file;
// The pointer is good only until config_file next changes.
const char* Buffer::GetConfigFile() {
    LoadLibrarySettings();
    return config_file.c_str();
}

#ifndef _WIN32
void LoadLibrarySettings() {}
#endif

std::string FontFolderFromModule(const std::string& modulePath) {
    const size_t slash = modulePath.find_last_of('\\');
    if (slash == std::string::npos) return std::string();
    std::string folder = modulePath.substr(0, slash + 1);
    if (slash >= 5) {
        // For C:\APP\BIN\Q.DLL slash is 10, so tail is the four characters from 6, \BIN, and the
        // folder becomes C:\APP\FONTS\.
        std::string tail = modulePath.substr(slash - 4, 4);
        for (char& c : tail)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (tail == "\\BIN") folder = modulePath.substr(0, slash - 3) + "FONTS\\";
    }
    return folder;
}

void ApplyLibrarySettings(ProfileReader& reader, const std::string& modulePath) {
    Buffer::config_file = reader.String(std::string(), "RQT", "config");
    const std::string file = Buffer::config_file;
    if (!file.empty()) {
        std::string setup = reader.String(file, "config", "setup");
        if (!setup.empty()) {
            setup += ".setup";
            // The current size goes in as the fallback for a missing key.
            Buffer::default_x = reader.Integer(file, setup.c_str(), "width", Buffer::default_x);
            Buffer::default_y = reader.Integer(file, setup.c_str(), "height", Buffer::default_y);
        }
        std::string fonts = reader.String(file, "dirs", "fonts");
        if (!fonts.empty() && fonts.back() != '\\') fonts += '\\';
        RFont::path = fonts;
    }
    // Also reached when the named file has no fonts entry, which has just emptied the path.
    if (RFont::path.empty()) RFont::path = FontFolderFromModule(modulePath);
}
