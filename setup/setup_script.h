// The readable description of a setup, turned into setup data by the writer.
//
//   # comment
//   [Setup]
//   AppName = Quillix
//   MinVersion = 4.0,4.0          (Windows 95 family, Windows NT; 0 = not on that platform;
//                                  minor numbers as Windows counts them: 4.10 is Windows 98, 6.1 Windows 7)
//   Flags = UseAppFolder WithUninstaller
//   [Files]
//   Source="QUILLX.exe" DestName="{app}\QUILLX.exe" CopyMode=VersionCheck Flags=SharedFile
//
// [Setup] holds "Key = value" lines; every other section holds one entry per
// line as Key=Value pairs, values in double quotes when they hold blanks (a
// doubled quote stands for one). See ParseSetupScript for the keys.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "setup_writer.h"

namespace setup {

class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ScriptFile {
    Bytes Content;
    uint64_t LastWriteTime = 0;  // FILETIME
};
// Reads a file named by the description (relative names are the loader's business).
using ScriptFileLoader = std::function<ScriptFile(const std::string& name)>;

// Fills the writer from the description; raises ScriptError with the line number.
void ParseSetupScript(const std::string& text, const ScriptFileLoader& load, SetupWriter& writer);

// "4.0,3.51" -> the version pair word (Windows NT in the high 16 bits).
uint32_t ParseVersionPair(const std::string& text);
// "2026-12-17 02:00:00" -> FILETIME.
uint64_t ParseFileTime(const std::string& text);

} // namespace setup
