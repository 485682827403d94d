// The installer's wizard: welcome, licence, information before installing,
// destination folder, program group, ready, information after installing and
// finished pages, with Next, Back and Cancel.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common_win.h"
#include "gdi_objects_win.h"
#include "setup_child_form_win.h"
#include "wizard_logic.h"

class TButton;
class TCheckBox;
class TEdit;
class TLabel;
class TListBox;
class TMemo;
class TNotebook;
class TPaintBox;
class TRadioButton;

namespace setup {

class TNewDirectoryListBox;
class TNewDriveComboBox;

// The main window's private message: one step of the installation.
constexpr UINT WM_NEXTSTEP = 4924;

class TWizardForm : public TSetupChildForm {
public:
    explicit TWizardForm(TComponent* owner);
    ~TWizardForm() override;

    int CurPage = wpWelcome;
    bool InClose = false;

    void UpdatePage();
    bool ShouldSkip(int page) const;
    void NextButtonClick();
    void BackButtonClick();
    void CancelButtonClick();
    void FillGroupList();
    // The checks of the folder and the group page; they show their own boxes.
    bool CheckFolderPage();
    bool CheckGroupPage();
    // The last page's texts for a run that needs a restart.
    void ShowRestartChoice();
    // The last page after files were skipped: which, and what to do.
    void ShowSkippedFiles(const std::vector<std::string>& skipped);
    // Labels sized to their texts; the last page's choices below its text.
    void FitTexts();
    // Every label of the form.
    std::vector<TLabel*> Labels();

    // The conditions the page walk follows, from the setup data.
    PageConditions Conditions() const;

    TNotebook *Notebook1, *Notebook2;
    TPaintBox *PicturePaintBox, *WelcomeBox, *LicenseIcon, *ReadmeBeforeIcon, *ReadmeAfterIcon;
    TLabel *ClickLabel, *SelectFolderLabel, *DiskSpaceLabel, *IconsLabel, *ReadyLabel, *FinishedLabel;
    TLabel *LicenseLabel1, *LicenseLabel2, *InfoBeforeLabel, *InfoBeforeClickLabel, *InfoAfterLabel,
        *InfoAfterClickLabel;
    TMemo *LicenseMemo, *InfoBeforeMemo, *InfoAfterMemo;
    TEdit *DirEdit, *GroupEdit;
    TNewDirectoryListBox* DirList;
    TNewDriveComboBox* DriveList;
    TListBox* GroupList;
    TCheckBox *NoIconsCheck, *ShowReadmeCheck;
    TRadioButton *YesRadio, *NoRadio;
    TButton *BackButton, *NextButton, *CancelButton;

private:
    void BuildControls();
    void FormCreate();
    void FormShow();
    void FormCloseQuery(bool& canClose);
    void DirListChange();
    void GroupEditChange();
    void GroupListClick();
    void NoIconsCheckClick();
    void PicturePaintBoxPaint(HDC dc);
    void WelcomeBoxPaint(HDC dc);
    void SetupIconPaint(HDC dc);
    // Points the folder list at a folder; false when it cannot go there.
    bool TryDirectory(const std::string& folder);

    GdiObject<HBITMAP> wizardBitmap_;
    bool shown_ = false;
    bool inGroupChange_ = false;
};

// The wizard's boxes go through here; tests answer them instead of a user.
using WizardBoxFunction =
    std::function<int(const std::string& text, const std::string& caption, MessageKind kind, UINT flags)>;
// The size the label's caption needs as the label draws it.
SIZE LabelTextExtent(const TLabel& label);
// Makes the label as high as its text needs (wrapping a single line that is
// too long), moving it up where it would end below `bottomLimit`.
void FitLabelToText(TLabel* label, int bottomLimit);

void SetWizardMessageBox(WizardBoxFunction function);
int WizardMessageBox(const std::string& text, const std::string& caption, MessageKind kind, UINT flags);

// "[name]", "[name/ver]" and "[mb]" of the running setup filled in.
std::string FillNames(const std::string& text);
// The exit question; true for Yes.
bool ConfirmExit();

} // namespace setup
