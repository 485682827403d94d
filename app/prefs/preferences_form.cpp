/*
 * Builds the settings dialog, fills its controls and reads them back. The constructor makes the
 * controls, FormCreate translates and places the dialog, Fill copies the global settings into the
 * controls, and Choices gathers them without changing a setting. Fill has to run before Choices,
 * which would otherwise return the bare state of fresh controls. Some clicks act before OK: two
 * previews swap a global for the length of one call, and the file list buttons go straight to the
 * targets. The page and position outlive the dialog in three globals.
 */
#include "prefs/preferences_form.h"

#include <windows.h>
#include <shlobj.h>

#include <cmath>
#include <limits>

#include "application.h"
#include "file_dialog.h"
#include "lang/lang.h"
#include "make.h"
#include "palette/palette_file.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "view/view_control.h"

int LastPrefsPage = 0;
int PrefsLeft = -1;
int PrefsTop = 0;

namespace {
constexpr int kHelpContext = 1510;
constexpr int kPageWidth = 300;
constexpr int kPageHeight = 236;

TCheckBox* MakeCheck(TComponent* owner, TControl* page, const char* name, const char* caption, int top) {
    auto* box = Make<TCheckBox>(owner, page, name, 12, top, 270, 20);
    box->SetCaption(caption);
    return box;
}

TLabel* MakeLabel(TComponent* owner, TControl* page, const char* name, const char* caption, int left, int top,
                  int width) {
    auto* label = Make<TLabel>(owner, page, name, left, top, width, 18);
    label->SetCaption(caption);
    return label;
}

// The limits are doubles because the spin edit works in doubles; whole numbers are made of its
// values later, by TruncatedSpin.
TRxSpinEdit* MakeSpin(TComponent* owner, TControl* page, const char* name, int left, int top, double lo, double hi) {
    auto* spin = Make<TRxSpinEdit>(owner, page, name, left, top, 70, 22);
    spin->SetMinValue(lo);
    spin->SetMaxValue(hi);
    return spin;
}

// The order fixes the page numbers. The constructor adds the pages in this order and gives the tab
// list the same names, so a tab's index is also its page's index. A new page also needs the pg
// array and its loop in the constructor enlarged.
const char* const kPageNames[] = {"General", "Interface", "Files", "Undo", "Plug-Ins", "Language", "Extensions", "Colors"};
}  // namespace

// Gives whole megabytes, rounded down, since the shift by 20 divides by 1048576. With 8 sectors
// per cluster, 512 bytes per sector and 1000000 free clusters there are 4096000000 bytes, which
// gives 3906.
uint64_t FreeSpaceMB(uint32_t sectorsPerCluster, uint32_t bytesPerSector, uint32_t freeClusters) {
    // Three 32-bit factors can pass 64 bits: the product is taken in 128.
    unsigned __int128 bytes = (unsigned __int128)freeClusters * bytesPerSector * sectorsPerCluster;
    return uint64_t(bytes >> 20);
}

// Asks about the drive's root rather than the folder, so a folder that does not exist yet still
// gets an answer: "D:\Undo\Tmp" is asked as "D:\". A path without a drive letter is passed on
// unchanged.
std::string FreeSpaceText(const std::string& folder) {
    std::string root = folder.size() >= 2 && folder[1] == ':' ? folder.substr(0, 2) + "\\" : folder;
    DWORD spc = 0, bps = 0, freeClusters = 0, total = 0;
    // The empty test comes first, so an empty field gives the "N/A" text without a system call.
    if (root.empty() || !GetDiskFreeSpaceW(Utf8ToWide(root).c_str(), &spc, &bps, &freeClusters, &total))
        return LangText("N/A");
    return std::to_string(FreeSpaceMB(spc, bps, freeClusters)) + " MB";
}

// Makes the controls and connects their handlers, but puts no settings into them. The dialog owns
// each control, while the page passed as the second argument decides where it appears. The
// handlers capture `this`, so they must not run after the dialog is gone.
TPreferences::TPreferences(TComponent* owner, PrefsTargets& targets) : TForm(owner), targets_(targets) {
    Name = "Preferences";
    SetCaption("Preferences");
    MakeToolDialog(kHelpContext, false);
    SetClientWidth(kPageWidth + 120);
    SetClientHeight(kPageHeight + 44);

    // The pages are made first so Tab walks a page's controls before the tabs
    // and the buttons.
    Pages = Make<TNotebook>(this, this, "Pages", 8, 8, kPageWidth, kPageHeight);
    TControl* pg[8];
    for (int i = 0; i < 8; ++i) pg[i] = Pages->AddPage(kPageNames[i]);

    Clipping = MakeCheck(this, pg[0], "Clipping", "C&lipping (Ctrl+L)", 10);
    Clipping->OnClick = [this](TObject* s) { ClippingClick(s); };
    OptimBrush = MakeCheck(this, pg[0], "OptimBrush", "O&ptimize Brush", 34);
    InstBrushCB = MakeCheck(this, pg[0], "InstBrushCB", "&Instant Brush Creation", 58);
    InstBrushCB->OnClick = [this](TObject* s) { InstBrushCBClick(s); };
    AntiAliasCB = MakeCheck(this, pg[0], "AntiAliasCB", "&Anti-alias (Ctrl+T)", 82);
    AntiAliasCB->OnClick = [this](TObject* s) { AntiAliasCBClick(s); };
    ShowTODCB = MakeCheck(this, pg[0], "ShowTODCB", "&Show Tips on Startup", 106);
    FixRefreshCB = MakeCheck(this, pg[0], "FixRefreshCB", "&Fix Video Refresh Bug", 130);

    FlatIconsCB = MakeCheck(this, pg[1], "FlatIconsCB", "&Flat Icons", 10);
    FlatIconsCB->OnClick = [this](TObject* s) { AntiAliasCBClick(s); };
    Level = Make<TRadioGroup>(this, pg[1], "Level", 12, 34, 270, 60);
    Level->SetCaption("Level");
    Level->SetItems({"Novice", "Expert"});
    ResizeNeighCB = MakeCheck(this, pg[1], "ResizeNeighCB", "&Resize Neighbors", 102);
    ResizeNeighCB->OnClick = [this](TObject* s) { AntiAliasCBClick(s); };
    MaxQXCB = MakeCheck(this, pg[1], "MaxQXCB", "&Maximize QX", 126);
    AlwaysDockCB = MakeCheck(this, pg[1], "AlwaysDockCB", "&Always dock toolbars", 150);
    MinToTaskbarCB = MakeCheck(this, pg[1], "MinToTaskbarCB", "Minimize images to taskbar", 174);

    BackupFiles = MakeCheck(this, pg[2], "BackupFiles", "&Backup Files", 10);
    FileListLengthLabel = MakeLabel(this, pg[2], "FileListLengthLabel", "File List Length", 12, 38, 120);
    FileListLength = MakeSpin(this, pg[2], "FileListLength", 140, 34, 0, 16);
    // Links the label to its field, so that the label's shortcut key, when its caption has one,
    // leads to the spin edit.
    FileListLengthLabel->FocusControl = FileListLength;
    CacheThumbs = MakeCheck(this, pg[2], "CacheThumbs", "&Cache Thumbnails", 62);
    AutoReloadCB = MakeCheck(this, pg[2], "AutoReloadCB", "Auto &Reload", 86);
    AutoLoadPalCB = MakeCheck(this, pg[2], "AutoLoadPalCB", "&Auto Load Palette", 110);
    ClrFListBtn = Make<TButton>(this, pg[2], "ClrFListBtn", 12, 140, 270, 23);
    ClrFListBtn->SetCaption("Clear File List");
    ClrFListBtn->OnClick = [this](TObject* s) { ClrFListBtnClick(s); };
    RemEntriesBtn = Make<TButton>(this, pg[2], "RemEntriesBtn", 12, 170, 270, 23);
    RemEntriesBtn->SetCaption("Remove inaccessible list entries");
    RemEntriesBtn->OnClick = [this](TObject* s) { RemEntriesBtnClick(s); };

    UndoMemLabel = MakeLabel(this, pg[3], "UndoMemLabel", "Undo in Memory (MB)", 12, 14, 150);
    // This field and the one for the disk hold megabytes, whereas the settings behind them are
    // 1024 times larger.
    UndoMem = MakeSpin(this, pg[3], "UndoMem", 170, 10, 0, 512);
    UndoMemLabel->FocusControl = UndoMem;
    UndoDiskLabel = MakeLabel(this, pg[3], "UndoDiskLabel", "Undo on Disk (MB)", 12, 42, 150);
    UndoDisk = MakeSpin(this, pg[3], "UndoDisk", 170, 38, 0, 512);
    UndoDiskLabel->FocusControl = UndoDisk;
    UndoDirLabel = MakeLabel(this, pg[3], "UndoDirLabel", "Directory for Undo Files:", 12, 72, 270);
    UndoDirEdit = Make<TEdit>(this, pg[3], "UndoDirEdit", 12, 92, 240, 22);
    UndoDirLabel->FocusControl = UndoDirEdit;
    // The free space follows the text at each change and is asked for again when the field is
    // left.
    UndoDirEdit->OnChange = [this](TObject* s) { UndoDirEditChange(s); };
    UndoDirEdit->OnExit = [this](TObject* s) { UndoDirEditChange(s); };
    UndoDirBtn = Make<TButton>(this, pg[3], "UndoDirBtn", 256, 92, 26, 22);
    UndoDirBtn->SetCaption("...");
    UndoDirBtn->OnClick = [this](TObject* s) { BrowseForDir(s); };
    SpaceOnDisk = MakeLabel(this, pg[3], "SpaceOnDisk", "Available Space:", 12, 124, 100);
    SpaceOnDiskNum = MakeLabel(this, pg[3], "SpaceOnDiskNum", "", 120, 124, 150);

    UseQXCCB = MakeCheck(this, pg[4], "UseQXCCB", "Use QX Components", 10);
    UseAdobeCB = MakeCheck(this, pg[4], "UseAdobeCB", "Use Adobe Plug-Ins", 34);
    AdobeLocLabel = MakeLabel(this, pg[4], "AdobeLocLabel", "Adobe Plug-Ins Location:", 12, 62, 270);
    AdobeLocEdit = Make<TEdit>(this, pg[4], "AdobeLocEdit", 12, 82, 240, 22);
    AdobeLocLabel->FocusControl = AdobeLocEdit;
    AdobeLocBtn = Make<TButton>(this, pg[4], "AdobeLocBtn", 256, 82, 26, 22);
    AdobeLocBtn->SetCaption("...");
    AdobeLocBtn->OnClick = [this](TObject* s) { BrowseForDir(s); };
    PluginListLabel = MakeLabel(this, pg[4], "PluginListLabel", "Plug-Ins failed to load:", 12, 112, 270);
    PluginList = Make<TMemo>(this, pg[4], "PluginList", 12, 132, 270, 90);
    PluginList->SetReadOnly(true);

    LangsLabel = MakeLabel(this, pg[5], "LangsLabel", "Set Language of QX to:", 12, 10, 270);
    Langs = Make<TListBox>(this, pg[5], "Langs", 12, 30, 270, 190);
    LangsLabel->FocusControl = Langs;

    ExtensBoxLabel = MakeLabel(this, pg[6], "ExtensBoxLabel", "Link QX to files:", 12, 10, 270);
    ExtensBox = Make<TRxCheckListBox>(this, pg[6], "ExtensBox", 12, 30, 270, 190);
    ExtensBoxLabel->FocusControl = ExtensBox;
    ExtensBox->OnClickCheck = [this](TObject* s) { ExtensBoxClickCheck(s); };

    PalEntriesLabel = MakeLabel(this, pg[7], "PalEntriesLabel", "Palette Entries", 12, 14, 120);
    // The range and the step of 4 match the cell counts that the palette bar is built for. A typed
    // number need not keep to the step, and ApplyPreferences checks the range again.
    PalEntries = MakeSpin(this, pg[7], "PalEntries", 140, 10, 8, 256);
    PalEntries->Increment = 4;
    PalEntriesLabel->FocusControl = PalEntries;
    DefPalLabel = MakeLabel(this, pg[7], "DefPalLabel", "Default Palette:", 12, 42, 270);
    DefPalEdit = Make<TEdit>(this, pg[7], "DefPalEdit", 12, 62, 240, 22);
    DefPalLabel->FocusControl = DefPalEdit;
    DefPalEdit->OnExit = [this](TObject* s) { UndoDirEditChange(s); };
    DefPalBtn = Make<TButton>(this, pg[7], "DefPalBtn", 256, 62, 26, 22);
    DefPalBtn->SetCaption("...");
    DefPalBtn->OnClick = [this](TObject* s) { BrowseForFile(s); };
    ColorInHexCB = MakeCheck(this, pg[7], "ColorInHexCB", "Color values in Hex format", 94);

    Tabs = Make<TListBox>(this, this, "Tabs", kPageWidth + 14, 8, 98, kPageHeight);
    std::vector<std::string> tabNames(std::begin(kPageNames), std::end(kPageNames));
    Tabs->SetItems(tabNames);
    // The list may have no selected row; ShowPage ignores the negative index this gives.
    Tabs->OnClick = [this](TObject*) { ShowPage(Tabs->ItemIndex()); };

    int by = kPageHeight + 14;
    OkBtn = Make<TButton>(this, this, "OkBtn", 8, by, 75, 23);
    OkBtn->SetCaption("&Ok");
    // The button just ends the dialog with mrOk. No setting is stored here.
    OkBtn->ModalResult = mrOk;
    OkBtn->SetDefault(true);
    CancelBtn = Make<TButton>(this, this, "CancelBtn", 90, by, 75, 23);
    CancelBtn->SetCaption("&Cancel");
    CancelBtn->Cancel = true;
    CancelBtn->ModalResult = mrCancel;
    HelpBtn = Make<TButton>(this, this, "HelpBtn", 172, by, 75, 23);
    HelpBtn->SetCaption("&Help");
    HelpBtn->OnClick = [this](TObject* s) { HelpBtnClick(s); };

    Cap = new TMarsCaption(this, this);
    Cap->Name = "Cap";
    Cap->Caption = "Preferences";
    Cap->NumColors = 64;

    // FormCreate uses the pages, the tab list, the plug-in list and the caption bar, so it is
    // connected after they have all been made.
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
}

// The call is made here, before the base class is torn down, because FormDestroy still asks the
// pages and the window for their state.
TPreferences::~TPreferences() { FormDestroy(this); }

// The base class fills in the style first; the two bits are then cleared from its result, which
// leaves the dialog without minimize and maximize buttons.
void TPreferences::CreateParams(CreateParamsRec& params) {
    TForm::CreateParams(params);
    params.style &= ~DWORD(WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
}

// Both the tab list and Ctrl+Tab come through here, so the page and the selected tab stay in step.
// An index outside the pages changes nothing.
void TPreferences::ShowPage(int index) {
    if (index < 0 || index >= Pages->PageCount()) return;
    Pages->SetPageIndex(index);
    // After a click in the list the row is already selected, and the test avoids setting it again.
    if (Tabs->ItemIndex() != index) Tabs->SetItemIndex(index);
}

void TPreferences::FormCreate(TObject*) {
    // With no language loaded Lang is null, and the captions stay as the constructor set them.
    if (Lang) TranslateForm(Lang, "[Preferences]");
    Cap->ActiveEndColor = ActiveCaptionColor;
    Cap->InactiveEndColor = InactiveCaptionColor;
    // On the first opening of a run this is page 0, and later the page that FormDestroy stored.
    ShowPage(LastPrefsPage);
    std::string failed;
    // One name per line; the edit control needs a carriage return before each line feed.
    for (const std::string& name : targets_.FailedPlugIns()) failed += name + "\r\n";
    PluginList->SetText(failed);
    if (PrefsLeft == -1) {
        SetLeft((WorkArea.right - WorkArea.left - Width()) / 2);
        SetTop((WorkArea.bottom - WorkArea.top - Height()) / 2);
    } else {
        SetLeft(PrefsLeft);
        SetTop(PrefsTop);
    }
}

// Stores what the next dialog's FormCreate reads. This happens however the dialog was closed, so
// Cancel keeps the page and position too.
void TPreferences::FormDestroy(TObject*) {
    LastPrefsPage = Pages->PageIndex();
    PrefsLeft = Left();
    PrefsTop = Top();
}

// Handles the dialog's own keys whichever control has the focus. Zeroing the key at the end marks
// it as used, while other keys return early and reach the control unchanged.
void TPreferences::FormKeyDown(TObject*, WORD& key, TShiftState shift) {
    if (key == VK_ESCAPE)
        ModalResult = mrCancel;
    else if (key == VK_RETURN)
        ModalResult = mrOk;
    else if (key == VK_TAB && (shift & ssCtrl)) {
        int n = Pages->PageCount();
        // Going back adds n - 1 instead of subtracting 1, so the remainder never works on a
        // negative number. With 8 pages, back from page 0 gives 7 % 8 = 7, and forward from page 7
        // gives 8 % 8 = 0.
        ShowPage((Pages->PageIndex() + ((shift & ssShift) ? n - 1 : 1)) % n);
    } else
        return;
    key = 0;
}

void TPreferences::HelpBtnClick(TObject*) {
    if (Application) Application->HelpCommand(HELP_CONTEXT, ULONG_PTR(HelpContext));
}

// Copies the current settings into the controls. The two format lists run in parallel, one entry
// per row of the extension list, and their order must be the format numbering that FormatMasks
// uses when the choices are applied.
void TPreferences::Fill(const std::vector<std::string>& formatDescriptions, const std::vector<int>& formatStates,
                        const std::vector<std::string>& languageNames) {
    ExtensBox->SetItems(formatDescriptions);
    ExtInitialState.assign(formatDescriptions.size(), 0);
    ExtGrayAllowed.assign(formatDescriptions.size(), 0);
    // Stops at the shorter list. Rows without a given state keep 0 as their initial state and may
    // not turn gray.
    for (size_t i = 0; i < formatDescriptions.size() && i < formatStates.size(); ++i) {
        int s = formatStates[i];
        ExtensBox->SetState(int(i), TCheckBoxState(s));
        ExtInitialState[i] = s;
        // State 2 is gray. Only a row that opened gray may be set back to gray by the user.
        ExtGrayAllowed[i] = s == 2;
    }
    Langs->SetItems(languageNames);
    // If no name matches, no row is selected here.
    for (size_t i = 0; i < languageNames.size(); ++i)
        if (languageNames[i] == Language) Langs->SetItemIndex(int(i));

    // Inside the class the plain name is the check box, so `::` is needed to reach the global
    // setting of the same name. The other lines written this way need it for the same reason.
    Clipping->SetChecked(::Clipping);
    OptimBrush->SetChecked(::OptimBrush);
    InstBrushCB->SetChecked(InstBrush);
    AntiAliasCB->SetChecked(AntiAlias);
    ShowTODCB->SetChecked(ShowTOD);
    FixRefreshCB->SetChecked(TBuffer::StretchPatch);
    FlatIconsCB->SetChecked(FlatIcons);
    Level->SetItemIndex(::Level);
    ResizeNeighCB->SetChecked(ResizeNeigh);
    MaxQXCB->SetChecked(MaxQX);
    AlwaysDockCB->SetChecked(AlwaysDock);
    // Shows the value meant for the next start, which is also the one ApplyPreferences compares
    // with.
    MinToTaskbarCB->SetChecked(MinToTaskbarNext);
    BackupFiles->SetChecked(::BackupFiles);
    FileListLength->SetValue(MRUFiles);
    CacheThumbs->SetChecked(::CacheThumbs);
    AutoReloadCB->SetChecked(AutoReload);
    AutoLoadPalCB->SetChecked(AutoLoadPalette);
    // The setting is divided by 1024 to show megabytes, so 20480 appears as 20; ApplyPreferences
    // multiplies it back. The division is in integers and drops a remainder.
    UndoMem->SetValue(::UndoMem / 1024);
    UndoDisk->SetValue(::UndoDisk / 1024);
    UndoDirEdit->SetText(UndoDir);
    // Called directly so that the free space is shown whether or not SetText raises OnChange.
    UndoDirEditChange(UndoDirEdit);
    UseQXCCB->SetChecked(UseQXC);
    UseAdobeCB->SetChecked(UseAdobe);
    AdobeLocEdit->SetText(AdobeLoc);
    PalEntries->SetValue(Palette);
    DefPalEdit->SetText(DefPal);
    ColorInHexCB->SetChecked(ColorInHex);
}

// Takes a snapshot of the controls and touches no global, so the caller decides whether the
// choices are applied or dropped.
PrefsChoices TPreferences::Choices() const {
    PrefsChoices c;
    for (int i = 0; i < int(ExtensBox->Items().size()); ++i) c.extStates.push_back(ExtensBox->State(i));
    // The opening states go along so that ApplyExtensions can tell changed rows from untouched
    // ones.
    c.extInitialStates = ExtInitialState;
    c.useQXC = UseQXCCB->Checked();
    c.useAdobe = UseAdobeCB->Checked();
    c.adobeLoc = AdobeLocEdit->Text();
    int lang = Langs->ItemIndex();
    // Without a selected row the language stays empty, which ApplyLanguage takes as no change.
    if (lang >= 0) c.language = Langs->Items()[size_t(lang)];
    // A radio group with nothing selected gives a negative index; it counts as 0, the first level.
    c.level = Level->ItemIndex() < 0 ? 0 : Level->ItemIndex();
    c.clipping = Clipping->Checked();
    c.optimBrush = OptimBrush->Checked();
    c.antiAlias = AntiAliasCB->Checked();
    c.fixRefresh = FixRefreshCB->Checked();
    c.showTOD = ShowTODCB->Checked();
    c.resizeNeigh = ResizeNeighCB->Checked();
    c.alwaysDock = AlwaysDockCB->Checked();
    c.maxQX = MaxQXCB->Checked();
    c.minToTaskbar = MinToTaskbarCB->Checked();
    c.colorInHex = ColorInHexCB->Checked();
    c.autoLoadPalette = AutoLoadPalCB->Checked();
    c.backupFiles = BackupFiles->Checked();
    c.autoReload = AutoReloadCB->Checked();
    c.cacheThumbs = CacheThumbs->Checked();
    c.fileListLength = FileListLength->Value();
    c.instBrush = InstBrushCB->Checked();
    // A field left empty or holding no number is reported, not read as its last value.
    double entries = 0;
    // NaN fails the finite test in ApplyPreferences, which then shows "BadPalEntries" and keeps
    // the old number of entries.
    c.paletteEntries = TRxSpinEdit::Parse(PalEntries->Text(), entries) ? PalEntries->Value()
                                                                      : std::numeric_limits<double>::quiet_NaN();
    c.defPal = DefPalEdit->Text();
    c.undoDir = UndoDirEdit->Text();
    c.undoMem = UndoMem->Value();
    c.undoDisk = UndoDisk->Value();
    c.flatIcons = FlatIconsCB->Checked();
    return c;
}

// The flat-icons and resize-neighbours boxes share this handler; for them it
// only shows the anti-alias box's state again.
void TPreferences::AntiAliasCBClick(TObject*) {
    // The targets' method takes no argument, so the box's state is lent to the global for the call
    // and the old value put back. The preview therefore leaves the setting alone, and
    // CancelPreferences can undo it by calling the same method with the old value in place.
    bool kept = AntiAlias;
    AntiAlias = AntiAliasCB->Checked();
    targets_.ApplyAntiAliasToWindows();
    AntiAlias = kept;
}

// Previews in the same way as the anti-alias box: the global holds the new state just while the
// windows are updated.
void TPreferences::InstBrushCBClick(TObject*) {
    bool kept = InstBrush;
    InstBrush = InstBrushCB->Checked();
    targets_.ApplyInstBrushToWindows(false);
    InstBrush = kept;
}

void TPreferences::ClippingClick(TObject*) { targets_.ReapplyClipping(); }

// A click can bring a row to gray, which stands for a mixed state and is no choice for a row that
// did not open that way. Such rows move on to checked. The handler is not told which row was
// clicked, so it goes through them all.
void TPreferences::ExtensBoxClickCheck(TObject*) {
    for (int i = 0; i < int(ExtensBox->Items().size()); ++i)
        if (ExtensBox->State(i) == cbGrayed && (size_t(i) >= ExtGrayAllowed.size() || !ExtGrayAllowed[size_t(i)]))
            ExtensBox->SetState(i, cbChecked);
}

// Serves both folder buttons; the sender decides which field is filled and which title is shown.
// Any sender but the undo button counts as the plug-in one.
void TPreferences::BrowseForDir(TObject* sender) {
    bool undo = sender == UndoDirBtn;
    TEdit* edit = undo ? UndoDirEdit : AdobeLocEdit;
    // Kept in a variable because lpszTitle is just a pointer, and the text must live until the
    // folder dialog has closed.
    std::wstring title = Utf8ToWide(LangText(undo ? "BrowseUndoDir" : "BrowseAdobeDir"));
    BROWSEINFOW bi{};
    bi.hwndOwner = Handle();
    bi.lpszTitle = title.c_str();
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&bi);
    // A null list means that the user cancelled, and the field keeps its text.
    if (!list) return;
    struct ItemList {  // freed with the shell's allocator
        PIDLIST_ABSOLUTE p;
        ~ItemList() { CoTaskMemFree(p); }
    } owned{list};
    wchar_t path[MAX_PATH] = {};
    // The call fails for an item that has no file system path; the field is then left alone.
    if (SHGetPathFromIDListW(owned.p, path)) edit->SetText(WideToUtf8(path));
}

void TPreferences::BrowseForFile(TObject*) {
    TOpenDialog dialog(this);
    dialog.Filter = "Palette files|*.pal";
    dialog.DefaultExt = "pal";
    dialog.InitialDir = PaletteDir;
    // The dialog starts from the field's text, and afterwards the field takes whatever FileName
    // holds.
    dialog.FileName = DefPalEdit->Text();
    dialog.Execute();
    DefPalEdit->SetText(dialog.FileName);
    // PaletteDir is shared with the Open and Save palette dialogs, so a folder carried over here
    // is where those start as well.
    PaletteDir = dialog.InitialDir;
}

// Places the number 8 pixels after the caption's current right edge, so it follows a caption of
// another width: left 12 and width 100 put it at 120. Then it asks for the free space of the
// folder in the field.
void TPreferences::UndoDirEditChange(TObject*) {
    SpaceOnDiskNum->SetLeft(SpaceOnDisk->Left() + SpaceOnDisk->Width() + 8);
    SpaceOnDiskNum->SetCaption(FreeSpaceText(UndoDirEdit->Text()));
}

// This button and the next act at once, not on OK, and CancelPreferences does not bring the
// entries back.
void TPreferences::ClrFListBtnClick(TObject*) { targets_.ClearRecentFiles(); }

void TPreferences::RemEntriesBtnClick(TObject*) { targets_.RemoveInaccessibleRecentFiles(); }
