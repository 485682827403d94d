#pragma once
// File names, and what the file system says of a file.
#include <cstdint>
#include <string>

// The folder part of a file name with its trailing separator: "C:\a\" of
// "C:\a\b.png", "C:" of "C:b.png", empty of "b.png".
std::string ExtractFilePath(const std::string& fileName);

// The drive part of a path: "C:" of "C:\x", "\\server\share" of a UNC name,
// empty otherwise.
std::string ExtractFileDrive(const std::string& path);

// The size of a file in bytes; -1 when it cannot be read.
int64_t FileSize(const std::string& fileName);

// Whether two names stand for one existing file: the same volume and file
// index, whatever short name, drive letter or link each goes through. When
// either cannot be opened the full names are compared, case aside.
bool SameFile(const std::string& a, const std::string& b);
