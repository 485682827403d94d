/*
 * Runs a drive drop-down and a folder list that keep each other in step. The folder list follows
 * the process's current folder: a change resolves the text, moves the drive list, enters the
 * folder, reads its sub-folders and then tells the label and OnChange. The drive list is filled
 * from the system's drive letters and passes a choice on to the folder list. The folder list's
 * inDriveChange_ flag marks a linked change under way on either side, so the two do not call each
 * other in a circle.
 */
#include "folder_controls_win.h"

#include <winnetwk.h>

#include <algorithm>
#include <cctype>

#include "platform.h"
#include "setup_errors.h"
#include "setup_pictures_win.h"
#include "setup_text.h"

namespace setup {

namespace {

std::string PictureName(const char* base) {
    std::string name = base;
    // With the new shell "NFC_HARD" becomes "NFC_HARD95".
    if (CurrentPlatform().NewShell) name += "95";
    return name;
}

int FontTextHeight() {
    HDC dc = GetDC(nullptr);
    TEXTMETRICW metrics{};
    {
        // The inner block ends the font's selection before the DC is released.
        Selection font(dc, GetStockObject(DEFAULT_GUI_FONT));
        GetTextMetricsW(dc, &metrics);
    }
    ReleaseDC(nullptr, dc);
    return metrics.tmHeight;
}

// Critical-error boxes stay away while a drive is asked about.
class QuietErrors {
public:
    // SetErrorMode returns the mode it replaces, which the destructor puts back. The object
    // therefore has to live as long as the drive access it covers.
    QuietErrors() : old_(SetErrorMode(SEM_FAILCRITICALERRORS)) {}
    ~QuietErrors() { SetErrorMode(old_); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    UINT old_;
};

std::string VolumeLabel(const std::string& root) {
    QuietErrors quiet;
    wchar_t label[MAX_PATH + 1] = {};
    // An empty drive or an unreadable volume gives an empty label, not an error.
    if (!GetVolumeInformationW(Utf8ToWide(root).c_str(), label, MAX_PATH, nullptr, nullptr, nullptr, nullptr, 0))
        return std::string();
    return WideToUtf8(label);
}

std::string NetworkName(char letter) {
    // The connection is looked up by device name, "e:" without a backslash, unlike the root "e:\"
    // that the volume calls take.
    const std::wstring local = Utf8ToWide(std::string(1, letter) + ":");
    wchar_t remote[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH;
    if (WNetGetConnectionW(local.c_str(), remote, &size) == NO_ERROR) return WideToUtf8(remote);
    return std::string();
}

void DrawItemText(HDC dc, const std::string& text, RECT area) {
    const std::wstring wide = Utf8ToWide(text);
    DrawTextW(dc, wide.c_str(), -1, &area, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
}

// Fills the item, draws its picture at x and its text 'gap' pixels after it.
void DrawPictureItem(const DRAWITEMSTRUCT& item, const ItemPicture& picture, int x, int gap,
                     const std::string& text) {
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    HDC dc = item.hDC;
    RECT area = item.rcItem;
    FillRect(dc, &area, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const HBITMAP bitmap = selected ? picture.Selected.Get() : picture.Normal.Get();
    if (bitmap) {
        MemoryDC memory(dc);
        Selection select(memory.Get(), bitmap);
        // Centres the picture in the item: with top 30, bottom 46 and a picture 12 high, y is (76
        // - 12) / 2 = 32.
        const int y = (area.top + area.bottom - picture.Size.cy) / 2;
        BitBlt(dc, area.left + x, y, picture.Size.cx, picture.Size.cy, memory.Get(), 0, 0, SRCCOPY);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    Selection font(dc, GetStockObject(DEFAULT_GUI_FONT));
    RECT textArea = area;
    // The text moves right by the picture's width even if there is no bitmap to draw. With x 4, a
    // width of 16 and a gap of 8 it starts 28 pixels in.
    textArea.left += x + picture.Size.cx + gap;
    DrawItemText(dc, text, textArea);
    if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &area);
}

} // namespace

// Both system and background colours are fixed into the bitmaps here, so the owners call this
// again on WM_SYSCOLORCHANGE.
void PreparePicture(ItemPicture& picture, const std::string& name, COLORREF background) {
    GdiObject<HBITMAP> source = LoadSetupPicture(name);
    picture.Size = BitmapSize(source.Get());
    picture.Normal = PictureOver(source.Get(), background);
    picture.Selected = PictureOver(source.Get(), GetSysColor(COLOR_HIGHLIGHT));
}

// ---- folder list ----

TNewDirectoryListBox::TNewDirectoryListBox(TComponent* owner) : TListBox(owner) {
    SetWidth(145);
    // At least 15 pixels, more when the GUI font is taller.
    ItemHeight = std::max(15, FontTextHeight());
    wchar_t current[MAX_PATH + 1] = {};
    if (GetCurrentDirectoryW(MAX_PATH, current)) directory_ = WideToUtf8(current);
}

TNewDirectoryListBox::~TNewDirectoryListBox() {
    // The link is held on both sides, so whichever control goes first clears the other's pointer
    // to it.
    if (driveList_) driveList_->dirList_ = nullptr;
}

void TNewDirectoryListBox::CreateParams(CreateParamsRec& p) {
    TListBox::CreateParams(p);
    p.style |= LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
}

void TNewDirectoryListBox::CreateHandle() {
    if (HandleAllocated()) return;
    // The pictures have to be ready before the window exists and can ask for items to be drawn.
    // Rebuild comes last because it fills that window.
    PreparePictures();
    TListBox::CreateHandle();
    Rebuild();
}

void TNewDirectoryListBox::PreparePictures() {
    const char* names[3] = {"NFC_CLOSEDFOLDER", "NFC_OPENFOLDER", "NFC_CURRENTFOLDER"};
    for (size_t i = 0; i < pictures_.size(); ++i)
        PreparePicture(pictures_[i], PictureName(names[i]), GetSysColor(COLOR_WINDOW));
}

void TNewDirectoryListBox::SetDirLabel(TLabel* label) {
    dirLabel_ = label;
    if (dirLabel_) dirLabel_->SetCaption(directory_);
}

// Reads the sub-folders of directory_ again and shows them. With no root or an unreadable volume
// the list ends up empty with nothing selected, and the case flags keep their last values.
void TNewDirectoryListBox::Rebuild() {
    entries_.clear();
    const std::string root = RootOfPath(directory_);
    DWORD flags = 0;
    bool readable = false;
    if (!root.empty()) {
        QuietErrors quiet;
        readable = GetVolumeInformationW(Utf8ToWide(root).c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0);
    }
    std::vector<std::string> names;
    if (readable) {
        keepsCase_ = (flags & FS_CASE_IS_PRESERVED) != 0;
        caseSensitive_ = (flags & FS_CASE_SENSITIVE) != 0;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(Utf8ToWide(WithBackslash(directory_) + "*.*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                // Files are dropped, but "." and ".." are directories too and go on to FolderItems
                // with the rest.
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) names.push_back(WideToUtf8(found.cFileName));
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        entries_ = FolderItems(directory_, names);
    }
    std::vector<std::string> shown;
    int current = -1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        // The shown items keep the order of entries_, so an item's index in the window is also its
        // index there; OpenItem and DrawItem depend on this.
        shown.push_back(DisplayFolderName(entries_[i].Name, keepsCase_, caseSensitive_));
        if (entries_[i].Kind == fkCurrent) current = int(i);
    }
    SetItems(shown);
    SetItemIndex(current);
}

void TNewDirectoryListBox::SetDirectory(const std::string& folder) {
    // The comparison uses the case rule of the volume last read by Rebuild. An equal folder
    // returns early, without OnChange.
    const bool same = caseSensitive_ ? folder == directory_ : SameTextIgnoringCase(folder, directory_);
    if (same) return;
    std::string text = folder;
    // Takes the brackets off a name, so "[docs]" is entered as "docs".
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    wchar_t full[MAX_PATH + 1] = {};
    if (!GetFullPathNameW(Utf8ToWide(text).c_str(), MAX_PATH, full, nullptr))
        throw EInOutError("I/O error " + std::to_string(GetLastError()));
    const std::string resolved = WideToUtf8(full);
    // The drive list moves first, with the flag set so that its SetDrive does not call back into
    // this list. If this call came from the drive list, the flag is already set and the step is
    // skipped.
    if (driveList_ && !inDriveChange_ && resolved.size() >= 2 && resolved[1] == ':') {
        inDriveChange_ = true;
        try {
            driveList_->SetDrive(resolved[0]);
        } catch (...) {
            // The flag must be cleared on this way out too, or the two controls would stay
            // unlinked.
            inDriveChange_ = false;
            throw;
        }
        inDriveChange_ = false;
    }
    {
        QuietErrors quiet;
        if (!SetCurrentDirectoryW(full)) throw EInOutError("I/O error " + std::to_string(GetLastError()));
    }
    wchar_t current[MAX_PATH + 1] = {};
    // The folder is read back, so directory_ holds what the system reports rather than what was
    // typed.
    GetCurrentDirectoryW(MAX_PATH, current);
    directory_ = WideToUtf8(current);
    // Without a window there is nothing to fill; CreateHandle does the Rebuild later.
    if (HandleAllocated()) Rebuild();
    if (dirLabel_) dirLabel_->SetCaption(directory_);
    if (OnChange) OnChange(this);
}

void TNewDirectoryListBox::SetDrive(char letter) {
    if (!letter || (Drive() && std::tolower(static_cast<unsigned char>(letter)) ==
                                   std::tolower(static_cast<unsigned char>(Drive()))))
        return;
    // "d:" without a backslash resolves to the process's current folder on that drive, which need
    // not be its root.
    SetDirectory(std::string(1, letter) + ":");
}

void TNewDirectoryListBox::OpenItem(int index) {
    // LB_GETCURSEL and ItemIndex give -1 when nothing is selected; that is ignored here.
    if (index < 0 || index >= int(entries_.size())) return;
    SetDirectory(FolderOfItem(entries_, size_t(index), directory_));
}

bool TNewDirectoryListBox::Reflected(TMessage& msg) {
    // Windows sends owner-draw and command messages to a control's parent; here they are dealt
    // with by the list itself.
    if (msg.Msg == WM_DRAWITEM) {
        DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(msg.LParam));
        msg.Result = TRUE;
        return true;
    }
    if (msg.Msg == WM_COMMAND && HIWORD(msg.WParam) == LBN_DBLCLK) {
        OpenItem(int(SendMessageW(Handle(), LB_GETCURSEL, 0, 0)));
        msg.Result = 0;
        return true;
    }
    return TListBox::Reflected(msg);
}

// Enter opens the selected folder rather than pressing the form's default button.
void TNewDirectoryListBox::WndProc(TMessage& msg) {
    // With a message in LParam, the dialog code asks whether the control wants that key. Claiming
    // Enter here is what lets the WM_KEYDOWN below arrive; other keys keep their usual handling.
    if (msg.Msg == WM_GETDLGCODE && msg.LParam) {
        const MSG* key = reinterpret_cast<const MSG*>(msg.LParam);
        if (key->message == WM_KEYDOWN && key->wParam == VK_RETURN) {
            msg.Result = DLGC_WANTALLKEYS;
            return;
        }
    }
    if (msg.Msg == WM_KEYDOWN && msg.WParam == VK_RETURN) {
        OpenItem(ItemIndex());
        msg.Result = 0;
        return;
    }
    if (msg.Msg == WM_SYSCOLORCHANGE) PreparePictures();
    TListBox::WndProc(msg);
}

void TNewDirectoryListBox::DrawItem(const DRAWITEMSTRUCT& item) {
    // The system passes -1 for an empty list that still has to show the focus.
    if (item.itemID == UINT(-1) || item.itemID >= entries_.size()) return;
    const FolderItem& entry = entries_[item.itemID];
    const ItemPicture& picture = pictures_[entry.Kind == fkClosed ? 0 : entry.Kind == fkOpen ? 1 : 2];
    // Each level indents by 4 pixels, so an item at level 3 has its picture at x = 16.
    DrawPictureItem(item, picture, 4 + 4 * entry.Level, 4,
                    DisplayFolderName(entry.Name, keepsCase_, caseSensitive_));
}

// ---- drive list ----

TNewDriveComboBox::TNewDriveComboBox(TComponent* owner) : TComboBox(owner) {}

TNewDriveComboBox::~TNewDriveComboBox() {
    if (dirList_) dirList_->driveList_ = nullptr;
}

void TNewDriveComboBox::SetDirList(TNewDirectoryListBox* list) {
    // The former list is released first, so it does not keep pointing at this control. Passing
    // null just unlinks.
    if (dirList_) dirList_->driveList_ = nullptr;
    dirList_ = list;
    if (dirList_) dirList_->driveList_ = this;
}

int TNewDriveComboBox::ItemHeightForFont() const { return std::max(16, FontTextHeight()); }

void TNewDriveComboBox::PreparePictures() {
    const char* names[5] = {"NFC_FLOPPY", "NFC_HARD", "NFC_NETWORK", "NFC_CDROM", "NFC_RAM"};
    for (size_t i = 0; i < pictures_.size(); ++i)
        PreparePicture(pictures_[i], PictureName(names[i]), GetSysColor(COLOR_WINDOW));
}

void TNewDriveComboBox::CreateHandle() {
    if (HandleAllocated()) return;
    PreparePictures();
    TComboBox::CreateHandle();
    if (HWND list = ListWindow()) {
        SendMessageW(list, CB_SETITEMHEIGHT, 0, ItemHeightForFont());
        // Index 0 sets the height of the items in the drop-down, index -1 that of the closed box.
        SendMessageW(list, CB_SETITEMHEIGHT, WPARAM(-1), ItemHeightForFont());
    }
    BuildList();
    if (!drive_) {
        wchar_t current[MAX_PATH + 1] = {};
        // If no drive was chosen before the window was made, the current folder's drive is taken.
        // A network path such as "\\server\share" has no letter and leaves the choice empty.
        if (GetCurrentDirectoryW(MAX_PATH, current) && current[0] && current[1] == L':') SetDrive(char(current[0]));
    }
}

// Fills the list with the drives present now and selects the earlier drive again. kinds_ gets one
// entry per item in the same order, which DrawItem uses to find the picture.
void TNewDriveComboBox::BuildList() {
    std::vector<std::string> items;
    kinds_.clear();
    const DWORD drives = GetLogicalDrives();
    const bool upper = textCase_ == tcUpperCase;
    for (int i = 0; i < 26; ++i) {
        // Bit 0 stands for a:, bit 1 for b: and so on; a mask of 12 gives c: and d:.
        if (!(drives & (1u << i))) continue;
        const char letter = char('a' + i);
        const std::string root = std::string(1, letter) + ":\\";
        DriveKind kind = dkFixed;
        std::string name;
        switch (GetDriveTypeW(Utf8ToWide(root).c_str())) {
        case DRIVE_REMOVABLE: kind = dkRemovable; break;  // its medium is not touched
        case DRIVE_REMOTE:
            kind = dkRemote;
            name = NetworkName(letter);
            // A remote drive shows its share's name, and its volume label only when there is no
            // such name.
            if (name.empty()) name = VolumeLabel(root);
            break;
        case DRIVE_CDROM: kind = dkCdRom; name = VolumeLabel(root); break;
        case DRIVE_RAMDISK: kind = dkRamDisk; name = VolumeLabel(root); break;
        default: name = VolumeLabel(root); break;
        }
        items.push_back(DriveItemText(letter, kind, name, upper));
        kinds_.push_back(kind);
    }
    const char keep = drive_;
    SetItems(items);
    // Cleared so that SetDrive cannot take the drive for already chosen and return before
    // selecting its item in the new list.
    drive_ = '\0';
    if (keep) SetDrive(keep);
}

void TNewDriveComboBox::SetTextCase(TNewTextCase c) {
    if (c == textCase_) return;
    textCase_ = c;
    // The case is part of the item texts, so they are all made again.
    if (HandleAllocated()) BuildList();
}

void TNewDriveComboBox::SetDrive(char letter) {
    auto lower = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
    // The same letter in either case is no change, provided its item is really selected.
    if (letter && drive_ && lower(letter) == lower(drive_) && ItemIndex() >= 0) return;
    if (!letter) {
        drive_ = '\0';
        SetItemIndex(-1);
        return;
    }
    // Kept for the way back, since drive_ and the selection change before the folder list has
    // accepted the drive.
    const char old = drive_;
    try {
        drive_ = textCase_ == tcUpperCase ? char(std::toupper(static_cast<unsigned char>(letter))) : lower(letter);
        int found = -1;
        for (int i = 0; i < int(Items().size()) && found < 0; ++i) {
            const std::string& item = Items()[size_t(i)];
            // The item is found by its leading letter and colon, whatever follows. A drive that is
            // not listed gives -1, no selection.
            if (item.size() >= 2 && lower(item[0]) == lower(letter) && item[1] == ':') found = i;
        }
        SetItemIndex(found);
        if (dirList_ && !dirList_->inDriveChange_) {
            // While this is set, the folder list's SetDirectory does not call SetDrive here again.
            // If the flag was already set, the folder list started the change and moves by itself.
            dirList_->inDriveChange_ = true;
            try {
                dirList_->SetDrive(letter);
            } catch (...) {
                dirList_->inDriveChange_ = false;
                throw;
            }
            dirList_->inDriveChange_ = false;
        }
        if (OnChange) OnChange(this);
    } catch (const std::exception&) {
        // A drive that cannot be entered: the old one stays chosen.
        drive_ = old;
        // With no earlier drive the loop does not run and the selection is cleared. The exception
        // ends here, so a caller learns of the refusal from Drive().
        int back = -1;
        for (int i = 0; i < int(Items().size()) && back < 0 && old; ++i)
            if (lower(Items()[size_t(i)][0]) == lower(old)) back = i;
        SetItemIndex(back);
    }
}

void TNewDriveComboBox::WndProc(TMessage& msg) {
    HWND list = ListWindow();
    // Windows asks for the height while the inner combo box is being created, so this is answered
    // without comparing windows.
    if (msg.Msg == WM_MEASUREITEM) {
        reinterpret_cast<MEASUREITEMSTRUCT*>(msg.LParam)->itemHeight = UINT(ItemHeightForFont());
        msg.Result = TRUE;
        return;
    }
    if (msg.Msg == WM_DRAWITEM && list && reinterpret_cast<const DRAWITEMSTRUCT*>(msg.LParam)->hwndItem == list) {
        DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(msg.LParam));
        msg.Result = TRUE;
        return;
    }
    if (msg.Msg == WM_COMMAND && list && HWND(msg.LParam) == list && HIWORD(msg.WParam) == CBN_SELCHANGE) {
        const int picked = int(SendMessageW(list, CB_GETCURSEL, 0, 0));
        // CB_GETCURSEL gives -1 for no selection, and an empty text has no letter to take.
        if (picked >= 0 && picked < int(Items().size()) && !Items()[size_t(picked)].empty()) {
            drive_ = '\0';  // the user's choice is always carried out
            SetDrive(Items()[size_t(picked)][0]);
        }
        msg.Result = 0;
        return;
    }
    // The prepared pictures contain the old colours and are made again before the base class
    // handles the change.
    if (msg.Msg == WM_SYSCOLORCHANGE) PreparePictures();
    TComboBox::WndProc(msg);
}

void TNewDriveComboBox::DrawItem(const DRAWITEMSTRUCT& item) {
    if (item.itemID == UINT(-1) || item.itemID >= Items().size()) {
        // An item without an entry, such as the closed box with nothing chosen, is just painted in
        // the window colour.
        FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_WINDOW));
        return;
    }
    const DriveKind kind = kinds_[item.itemID];
    // The numbers follow the order of the names in PreparePictures; the two must be changed
    // together.
    const ItemPicture& picture = pictures_[kind == dkRemovable ? 0
                                           : kind == dkFixed   ? 1
                                           : kind == dkRemote  ? 2
                                           : kind == dkCdRom   ? 3
                                                               : 4];
    DrawPictureItem(item, picture, 4, 8, Items()[item.itemID]);
}

} // namespace setup
