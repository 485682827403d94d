#pragma once
#include <windows.h>

#include <functional>
#include <string>

// The maker's home page, set by the build.
std::string HomePageAddress();

// Opens an address with the shell on behalf of a window; the shell's result
// (32 or less is a failure). Tests put in their own; null restores the
// shell's. Returns the one it replaces.
using ShellOpenFunc = std::function<INT_PTR(HWND owner, const std::string& address)>;
ShellOpenFunc SetShellOpenFunc(ShellOpenFunc open);

// Tells the user that the help file is not there, naming it.
void ShowMissingHelpFile(const std::string& helpFile);
