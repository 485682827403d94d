// File-system and registry operations shared by start-up, the installation,
// the uninstall run and the final steps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <windows.h>

namespace setup {

// Seeds the generator behind MakeTempName (once, at start-up).
void SeedRandom(uint32_t seed);
std::string MakeTempName(const std::string& folder, const std::string& extension);

// At the next restart the temporary file replaces the destination (or is
// deleted when the destination is empty). Raises Exception on failure.
void RestartReplace(const std::string& tempFile, const std::string& destination);
// The old-shell form: rewrites the given WININIT.INI.
void RestartReplaceInWininit(const std::string& wininit, const std::string& tempFile,
                             const std::string& destination);

using FolderRemover = std::function<bool(const std::string& folder)>;
// Never follows junctions or symbolic links: a linked folder loses the link, not its contents.
bool RemoveTree(const std::string& path, bool isFolder, bool deleteFiles, const FolderRemover& remover,
                bool recursive);

constexpr char kSharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
void AddSharedUse(const std::string& file, bool existedBefore);
// The same under any key (tests use their own).
void AddSharedUseIn(HKEY root, const std::string& subkey, const std::string& file, bool existedBefore);

bool ReadFileVersion(const std::string& file, VS_FIXEDFILEINFO& info);
bool GetLastWriteTime(const std::string& file, FILETIME& time);

using MessagePump = std::function<void()>;
bool RunProgram(const std::string& file, const std::string& parameters, const std::string& folder, DWORD& error,
                const MessagePump& pump, bool wait);

} // namespace setup
