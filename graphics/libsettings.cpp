#include "libsettings.h"

#include <cstring>

#include "buffer.h"
#include "rfont.h"

char Buffer::config_file[260] = {};
char* Buffer::GetConfigFile() { return config_file; }


namespace {
void CopyText(char (&to)[260], const std::string& from) {
    const size_t n = from.size() < sizeof to - 1 ? from.size() : sizeof to - 1;
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}
}  // namespace

std::string FontFolderFromModule(const std::string& modulePath) {
    const size_t slash = modulePath.find_last_of('\\');
    if (slash == std::string::npos) return std::string();
    std::string folder = modulePath.substr(0, slash + 1);
    if (slash >= 5) {
        std::string tail = modulePath.substr(slash - 4, 4);
        for (char& c : tail)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (tail == "\\BIN") folder = modulePath.substr(0, slash - 3) + "FONTS\\";
    }
    return folder;
}

void ApplyLibrarySettings(ProfileReader& reader, const std::string& modulePath) {
    CopyText(Buffer::config_file, reader.String(std::string(), "RQT", "config", 259));
    const std::string file = Buffer::config_file;
    if (!file.empty()) {
        std::string setup = reader.String(file, "config", "setup", 127);
        if (!setup.empty()) {
            setup += ".setup";
            Buffer::default_x = reader.Integer(file, setup.c_str(), "width", Buffer::default_x);
            Buffer::default_y = reader.Integer(file, setup.c_str(), "height", Buffer::default_y);
        }
        std::string fonts = reader.String(file, "dirs", "fonts", 259);
        if (!fonts.empty() && fonts.back() != '\\') fonts += '\\';
        CopyText(RFont::path, fonts);
    }
    if (RFont::path[0] == '\0') CopyText(RFont::path, FontFolderFromModule(modulePath));
}
