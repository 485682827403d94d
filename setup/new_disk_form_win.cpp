/*
 * Asks for the folder of the next disk and lets the user browse for it. AskForDisk shows
 * TNewDiskForm modally, and its OK button closes the dialog only when the wanted file exists in
 * the folder entered. Browse goes through SelectFolder, which uses the shell's folder dialog on
 * the new shell and TSelDirForm otherwise. In both functions the folder parameter is the starting
 * value and is overwritten only when the user accepts.
 */
#include "new_disk_form_win.h"

#include <shlobj.h>

#include <memory>

#include "application.h"
#include "button.h"
#include "common_win.h"
#include "edit.h"
#include "folder_controls_win.h"
#include "label.h"
#include "make.h"
#include "paint_box.h"
#include "platform.h"
#include "setup_pictures_win.h"
#include "setup_text.h"
#include "wizard_form_win.h"
#include "wizard_logic.h"

namespace setup {

namespace {

bool NewShell() { return CurrentPlatform().NewShell; }

void CentreOnScreen(TForm& form) {
    form.SetBounds((GetSystemMetrics(SM_CXSCREEN) - form.Width()) / 2,
                   (GetSystemMetrics(SM_CYSCREEN) - form.Height()) / 2, form.Width(), form.Height());
}

// The border style and client size are set before centring, which works from the resulting outer
// width and height.
void MakeDialog(TForm& form, const std::string& name, int clientWidth, int clientHeight) {
    form.Name = name;
    form.SetBorderStyle(bsDialog);
    form.MinimizeBox = false;
    form.MaximizeBox = false;
    form.SetClientWidth(clientWidth);
    form.SetClientHeight(clientHeight);
    CentreOnScreen(form);
}

TButton* MakeButton(TForm* form, const std::string& name, int left, int top, const std::string& caption,
                    int result) {
    auto* button = Make<TButton>(form, form, name, left, top, 73, 23);
    button->SetCaption(caption);
    button->ModalResult = result;
    return button;
}

} // namespace

TNewDiskForm::TNewDiskForm(TComponent* owner) : TForm(owner) {
    MakeDialog(*this, "NewDiskForm", 377, 169);
    SetCaption("Setup Needs the Next Disk");
    DiskPaintBox = Make<TPaintBox>(this, this, "DiskPaintBox", 8, 8, 48, 48);
    // The handler reads diskBitmap_ when it paints, so the picture can be loaded at the end of the
    // constructor.
    DiskPaintBox->OnPaint = [this](TObject*, HDC dc) {
        DrawTransparent(dc, diskBitmap_.Get(), 0, 0, RGB(0, 0, 255));
    };
    SelectDiskLabel = Make<TLabel>(this, this, "SelectDiskLabel", 72, 8, 297, 72);
    SelectDiskLabel->WordWrap = true;
    PathLabel = Make<TLabel>(this, this, "PathLabel", 8, 80, 30, 13);
    PathLabel->SetCaption("&Path:");
    PathEdit = Make<TEdit>(this, this, "PathEdit", 8, 96, 281, 21);
    // Lets the label's Alt+P shortcut move the focus to the edit box.
    PathLabel->FocusControl = PathEdit;
    // With mrNone a click leaves the dialog open; the results of OK and Cancel end it.
    BrowseButton = MakeButton(this, "BrowseButton", 296, 95, "&Browse...", mrNone);
    BrowseButton->OnClick = [this](TObject*) { BrowseButtonClick(); };
    OKButton = MakeButton(this, "OKButton", 216, 137, "OK", mrOk);
    OKButton->SetDefault(true);
    CancelButton = MakeButton(this, "CancelButton", 296, 137, "Cancel", mrCancel);
    CancelButton->Cancel = true;
    OnCloseQuery = [this](TObject*, bool& canClose) { FormCloseQuery(canClose); };
    diskBitmap_ = LoadSetupPicture("DISKIMAGE");
}

// Combines the text as currently typed with Filename, so the check on closing and the folder
// returned by AskForDisk come from the same path.
std::string TNewDiskForm::FullFilename() const {
    return DiskFileName(PathEdit->Text(), Filename, [](const std::string& path) { return ExpandedPath(path); });
}

// Only OK checks for the file, and a missing one keeps the dialog open for another try. Any other
// way of closing means leaving Setup, so it needs the user's confirmation.
void TNewDiskForm::FormCloseQuery(bool& canClose) {
    if (ModalResult == mrOk) {
        const std::string full = FullFilename();
        if (!PathExists(full)) {
            WizardMessageBox(DiskNotFoundText(Filename, full, NewShell()), "", mbError, MB_OK);
            canClose = false;
        }
        return;
    }
    canClose = ConfirmExit();
}

void TNewDiskForm::BrowseButtonClick() {
    std::string folder = Trim(PathEdit->Text());
    if (SelectFolder(folder, Handle())) PathEdit->SetText(folder);
}

TSelDirForm::TSelDirForm(TComponent* owner) : TForm(owner) {
    MakeDialog(*this, "SelDirForm", 257, 233);
    SetCaption("Select Directory");
    SelectDirectoryLabel = Make<TLabel>(this, this, "SelectDirectoryLabel", 8, 8, 241, 31);
    SelectDirectoryLabel->WordWrap = true;
    SelectDirectoryLabel->SetCaption("Please specify the location of the next disk.");
    DirEdit = Make<TEdit>(this, this, "DirEdit", 8, 40, 241, 21);
    SelectDirectoryLabel->FocusControl = DirEdit;
    DirList = Make<TNewDirectoryListBox>(this, this, "DirList", 8, 64, 241, 97);
    DirList->ItemHeight = 15;
    // Moving through the list overwrites the edit box. The edit box holds the result, so a path
    // typed there afterwards counts.
    DirList->OnChange = [this](TObject*) { DirEdit->SetText(DirList->Directory()); };
    DriveList = Make<TNewDriveComboBox>(this, this, "DriveList", 8, 168, 241, 22);
    DriveList->SetDirList(DirList);
    OKButton = MakeButton(this, "OKButton", 96, 201, "OK", mrOk);
    OKButton->SetDefault(true);
    CancelButton = MakeButton(this, "CancelButton", 176, 201, "Cancel", mrCancel);
    CancelButton->Cancel = true;
    // Fills in the starting folder, which the user sees even before the list changes.
    DirEdit->SetText(DirList->Directory());
}

bool AskForDisk(int disk, const std::string& fileName, std::string& folder) {
    auto form = std::make_unique<TNewDiskForm>(Application);
    form->Filename = fileName;
    form->SelectDiskLabel->SetCaption(SelectDiskText(disk, NewShell()));
    form->PathEdit->SetText(folder);
    const bool ok = form->ShowModal() == mrOk;
    // Taken from the full file name that passed the check, not from the raw text of the edit box.
    if (ok) folder = FilePathOf(form->FullFilename());
    return ok;
}

namespace {

// The shell's item list, freed with the shell's allocator.
struct ItemList {
    // Null when the user cancels; otherwise released on each way out of SelectFolder, including a
    // failed path lookup.
    PIDLIST_ABSOLUTE Items = nullptr;
    ~ItemList() {
        if (Items) CoTaskMemFree(Items);
    }
};

} // namespace

bool SelectFolder(std::string& folder, HWND owner) {
    if (NewShell()) {
        const std::wstring title = L"Please specify the location of the next disk.";
        BROWSEINFOW browse{};
        browse.hwndOwner = owner;
        browse.lpszTitle = title.c_str();
        // Restricts the choice to file system folders, since SHGetPathFromIDListW has no path for
        // other shell items.
        browse.ulFlags = BIF_RETURNONLYFSDIRS;
        ItemList chosen;
        chosen.Items = SHBrowseForFolderW(&browse);
        if (!chosen.Items) return false;
        wchar_t path[MAX_PATH] = {};
        if (!SHGetPathFromIDListW(chosen.Items, path)) return false;
        folder = WideToUtf8(path);
        return true;
    }
    auto form = std::make_unique<TSelDirForm>(Application);
    try {
        // A folder that cannot be opened must not prevent browsing, so the exception ends here and
        // the dialog is shown all the same.
        form->DirList->SetDirectory(folder);
    } catch (const std::exception&) {
        // The list stays where it was.
    }
    if (form->ShowModal() != mrOk) return false;
    folder = form->DirEdit->Text();
    return true;
}

} // namespace setup
