// The next-disk dialog, asking for the folder that holds the next setup data
// disk, and the folder choosers its Browse button opens.
#pragma once

#include <string>

#include <windows.h>

#include "form.h"
#include "gdi_objects_win.h"

class TButton;
class TEdit;
class TLabel;
class TPaintBox;

namespace setup {

class TNewDirectoryListBox;
class TNewDriveComboBox;

class TNewDiskForm : public TForm {
public:
    explicit TNewDiskForm(TComponent* owner);

    std::string Filename;  // the disk file that must be found in the folder
    TPaintBox* DiskPaintBox;
    TLabel *SelectDiskLabel, *PathLabel;
    TEdit* PathEdit;
    TButton *BrowseButton, *OKButton, *CancelButton;

    // The full name of the disk file in the folder typed.
    std::string FullFilename() const;
    void FormCloseQuery(bool& canClose);
    void BrowseButtonClick();

private:
    GdiObject<HBITMAP> diskBitmap_;
};

// The old shell's folder dialog.
class TSelDirForm : public TForm {
public:
    explicit TSelDirForm(TComponent* owner);

    TLabel* SelectDirectoryLabel;
    TEdit* DirEdit;
    TNewDirectoryListBox* DirList;
    TNewDriveComboBox* DriveList;
    TButton *OKButton, *CancelButton;
};

// Asks for the folder holding the disk's file; true with the folder (and its
// trailing backslash) when the user confirmed.
bool AskForDisk(int disk, const std::string& fileName, std::string& folder);
// The shell's folder browser on the newer shell, the installer's own dialog
// on the old one; true with the chosen folder.
bool SelectFolder(std::string& folder, HWND owner);

} // namespace setup
