// The folder page's two linked controls: a drop-down list of the computer's
// drives and a list of the folders on the way to the current folder and of
// its sub-folders, each item with its picture.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "combo_box.h"
#include "folder_list.h"
#include "gdi_objects_win.h"
#include "label.h"
#include "list_box.h"

namespace setup {

class TNewDriveComboBox;

// A picture prepared twice: over the control's colour and over the highlight.
struct ItemPicture {
    GdiObject<HBITMAP> Normal, Selected;
    SIZE Size{0, 0};
};
void PreparePicture(ItemPicture& picture, const std::string& name, COLORREF background);

class TNewDirectoryListBox : public TListBox {
public:
    explicit TNewDirectoryListBox(TComponent* owner);
    ~TNewDirectoryListBox() override;

    const std::string& Directory() const { return directory_; }
    // Changes the process's current folder to the text resolved against it;
    // raises EInOutError for a folder that cannot be entered.
    void SetDirectory(const std::string& folder);
    char Drive() const { return directory_.size() >= 2 && directory_[1] == ':' ? directory_[0] : '\0'; }
    void SetDrive(char letter);
    TLabel* DirLabel() const { return dirLabel_; }
    void SetDirLabel(TLabel* label);
    TNewDriveComboBox* DriveList() const { return driveList_; }
    const std::vector<FolderItem>& FolderEntries() const { return entries_; }
    // What a double click or Enter on the item does: that folder becomes current.
    void OpenItem(int index);

    TNotifyEvent OnChange;

protected:
    std::string WindowClassName() const override { return "TNewDirectoryListBox"; }
    void CreateParams(CreateParamsRec& params) override;
    void CreateHandle() override;
    bool Reflected(TMessage& msg) override;
    void WndProc(TMessage& msg) override;

private:
    friend class TNewDriveComboBox;
    void Rebuild();
    void DrawItem(const DRAWITEMSTRUCT& item);
    void PreparePictures();

    std::string directory_;
    std::vector<FolderItem> entries_;
    TNewDriveComboBox* driveList_ = nullptr;
    TLabel* dirLabel_ = nullptr;
    bool keepsCase_ = true, caseSensitive_ = false;
    bool inDriveChange_ = false;
    std::array<ItemPicture, 3> pictures_;  // closed, open, current
};

enum TNewTextCase { tcLowerCase, tcUpperCase };

class TNewDriveComboBox : public TComboBox {
public:
    explicit TNewDriveComboBox(TComponent* owner);
    ~TNewDriveComboBox() override;

    char Drive() const { return drive_; }
    // Selects the drive's item and moves the linked folder list there; 0 clears.
    void SetDrive(char letter);
    TNewTextCase TextCase() const { return textCase_; }
    void SetTextCase(TNewTextCase c);
    TNewDirectoryListBox* DirList() const { return dirList_; }
    void SetDirList(TNewDirectoryListBox* list);
    void BuildList();

protected:
    std::string WindowClassName() const override { return "TNewDriveComboBox"; }
    DWORD ListStyle() const override { return CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS; }
    void CreateHandle() override;
    void WndProc(TMessage& msg) override;

private:
    friend class TNewDirectoryListBox;
    void DrawItem(const DRAWITEMSTRUCT& item);
    void PreparePictures();
    int ItemHeightForFont() const;

    char drive_ = '\0';
    TNewTextCase textCase_ = tcLowerCase;
    TNewDirectoryListBox* dirList_ = nullptr;
    std::vector<DriveKind> kinds_;
    std::array<ItemPicture, 5> pictures_;  // floppy, hard, network, CD-ROM, RAM
};

} // namespace setup
