#pragma once
// What the library reads when a process loads it: the private settings file
// that WIN.INI names, for the default new-image size and the font folder.
#include <string>

// Reads INI values; an empty file name means WIN.INI.
class ProfileReader {
public:
    virtual ~ProfileReader() = default;
    virtual std::string String(const std::string& file, const char* section, const char* key, size_t maxLength) = 0;
    virtual int Integer(const std::string& file, const char* section, const char* key, int fallback) = 0;
};

// Sets Buffer::config_file, the default size and RFont::path. modulePath is the
// library's own file; empty when unknown (the font folder then stays empty).
void ApplyLibrarySettings(ProfileReader& reader, const std::string& modulePath);

// The font folder beside a library at modulePath: its folder, or FONTS beside
// that folder when the library lies in a BIN folder.
std::string FontFolderFromModule(const std::string& modulePath);
