#pragma once
// File-system calls the library needs, on Windows and natively. Names are UTF-8.
#include <string>

enum class FileState { Missing, Writable, ReadOnly, Folder };

FileState GetFileState(const std::string& fileName);
bool RemoveFile(const std::string& fileName);
// Puts source in the place of target, replacing a target that exists.
bool ReplaceFileWith(const std::string& source, const std::string& target);
// Whether another program holds the file open so that it cannot be replaced
// (natively never: nothing there keeps a file from being replaced).
bool FileHeldOpen(const std::string& fileName);
// Gives target's permission bits to file (natively; nothing to do on Windows).
void CopyFileMode(const std::string& target, const std::string& file);
// The folder part of a name, separator included; empty when there is none.
std::string FolderOf(const std::string& fileName);
