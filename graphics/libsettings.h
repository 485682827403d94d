#pragma once
// What the library reads on its first use: the private settings file that
// WIN.INI names, for the default new-image size and the font folder.
#include <string>

// Reads INI values, whole and in UTF-8; an empty file name means WIN.INI.
class ProfileReader {
public:
    virtual ~ProfileReader() = default;
    virtual std::string String(const std::string& file, const char* section, const char* key) = 0;
    virtual int Integer(const std::string& file, const char* section, const char* key, int fallback) = 0;
};

// Reads the settings once, the first time anything needs them (never while the
// loader runs the library's start-up); later calls return at once. Natively no
// WIN.INI exists and nothing is read.
void LoadLibrarySettings();

// Sets Buffer::config_file, the default size and RFont::path. modulePath is the
// library's own file; empty when unknown (the font folder then stays empty).
void ApplyLibrarySettings(ProfileReader& reader, const std::string& modulePath);

// The font folder beside a library at modulePath: its folder, or FONTS beside
// that folder when the library lies in a BIN folder.
std::string FontFolderFromModule(const std::string& modulePath);
