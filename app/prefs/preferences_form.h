#pragma once
#include <string>
#include <vector>

#include "button.h"
#include "check_box.h"
#include "check_list_box.h"
#include "edit.h"
#include "form.h"
#include "gradient_caption.h"
#include "label.h"
#include "list_box.h"
#include "memo.h"
#include "notebook.h"
#include "prefs/prefs_apply.h"
#include "radio_group.h"
#include "spin_edit.h"

// Remembered between openings for the run: the page shown last and where the
// dialog stood (PrefsLeft -1: centre it).
extern int LastPrefsPage;
extern int PrefsLeft;
extern int PrefsTop;

// The Preferences dialog: eight pages of settings with their tabs down the
// right side. Its previews go through targets; OK's work is done by the
// caller with Choices().
class TPreferences : public TForm {
public:
    TPreferences(TComponent* owner, PrefsTargets& targets);
    ~TPreferences() override;

    TNotebook* Pages;
    TListBox* Tabs;  // one line per page, picks the shown page
    // General
    TCheckBox *Clipping, *OptimBrush, *InstBrushCB, *AntiAliasCB, *ShowTODCB, *FixRefreshCB;
    // Interface
    TCheckBox* FlatIconsCB;
    TRadioGroup* Level;
    TCheckBox *ResizeNeighCB, *MaxQXCB, *AlwaysDockCB, *MinToTaskbarCB;
    // Files
    TCheckBox* BackupFiles;
    TLabel* FileListLengthLabel;
    TRxSpinEdit* FileListLength;
    TCheckBox *CacheThumbs, *AutoReloadCB, *AutoLoadPalCB;
    TButton *ClrFListBtn, *RemEntriesBtn;
    // Undo
    TLabel *UndoMemLabel, *UndoDiskLabel, *UndoDirLabel, *SpaceOnDisk, *SpaceOnDiskNum;
    TRxSpinEdit *UndoMem, *UndoDisk;
    TEdit* UndoDirEdit;
    TButton* UndoDirBtn;
    // Plug-Ins
    TCheckBox *UseQXCCB, *UseAdobeCB;
    TLabel *AdobeLocLabel, *PluginListLabel;
    TEdit* AdobeLocEdit;
    TButton* AdobeLocBtn;
    TMemo* PluginList;
    // Language
    TLabel* LangsLabel;
    TListBox* Langs;
    // Extensions
    TLabel* ExtensBoxLabel;
    TRxCheckListBox* ExtensBox;
    // Colors
    TLabel *PalEntriesLabel, *DefPalLabel;
    TRxSpinEdit* PalEntries;
    TEdit* DefPalEdit;
    TButton* DefPalBtn;
    TCheckBox* ColorInHexCB;

    TButton *OkBtn, *CancelBtn, *HelpBtn;
    TMarsCaption* Cap;

    // Per registered format: whether its row may show grayed, and the state
    // it showed when the dialog opened.
    std::vector<unsigned char> ExtGrayAllowed;
    std::vector<int> ExtInitialState;

    // Sets every control from the settings; the extension rows from
    // descriptions and their states, the language list from its names.
    void Fill(const std::vector<std::string>& formatDescriptions, const std::vector<int>& formatStates,
              const std::vector<std::string>& languageNames);
    // What the controls hold now.
    PrefsChoices Choices() const;

    void ShowPage(int index);

    void FormCreate(TObject* sender);
    void FormDestroy(TObject* sender);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void HelpBtnClick(TObject* sender);
    void AntiAliasCBClick(TObject* sender);
    void InstBrushCBClick(TObject* sender);
    void ClippingClick(TObject* sender);
    void ExtensBoxClickCheck(TObject* sender);
    void BrowseForDir(TObject* sender);
    void BrowseForFile(TObject* sender);
    void UndoDirEditChange(TObject* sender);
    void ClrFListBtnClick(TObject* sender);
    void RemEntriesBtnClick(TObject* sender);

protected:
    std::string WindowClassName() const override { return "TPreferences"; }
    void CreateParams(CreateParamsRec& params) override;

private:
    PrefsTargets& targets_;
};

// The free-space text of the undo folder's drive: "<MB> MB", or the text of
// "N/A" when the drive cannot be asked. The product is taken in 64 bits.
std::string FreeSpaceText(const std::string& folder);
uint64_t FreeSpaceMB(uint32_t sectorsPerCluster, uint32_t bytesPerSector, uint32_t freeClusters);
