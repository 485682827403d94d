#pragma once
#include <windows.h>

#include <functional>
#include <string>

// The folder the open and save dialogs and the thumbnail browser start in:
// "ImageDir", or while it is empty the user's own pictures folder (the
// shell's Pictures folder, or Documents when there is none). The setting
// itself stays empty, so that it follows the user's folder.
using KnownFolderLookup = std::function<std::string(const GUID& id)>;
std::string ImageFolder();
std::string ImageFolder(const std::string& imageDir, const KnownFolderLookup& lookup);
// The shell's folder with a trailing '\'; empty when the shell has none or
// it does not exist.
std::string ShellKnownFolder(const GUID& id);
