#pragma once
// What the File menu's commands keep for the program's run, and the pieces
// the open and save commands share.
#include <string>

class TObject;
class GFXFile;

extern std::string FormatFilter;  // the open dialog's filter, last built
extern int OpenFilterIndex;       // the open dialog's filter index; -1 until it was used

// True when the sender is the component of that name (a menu item).
bool SenderIs(TObject* sender, const char* name);

// "C:\pics\a.png" with the extension ".BMP" gives "C:\pics\a.BMP"; a name
// without an extension gets it appended.
std::string ReplaceExtension(const std::string& fileName, const std::string& extension);
// The extension with its dot, from the last dot of the name part; empty when none.
std::string FileExtension(const std::string& fileName);

// A recent-files entry: "path: 2" names image 2 of the file, a bare path image 0.
struct RecentEntry {
    std::string fileName;
    int imageIndex = 0;
};
// Splits at the first ": "; a number that cannot be read counts as 0.
RecentEntry SplitRecentEntry(const std::string& entry);
