/*
 * Carries out, against the running program's global windows, tools, images and registry, the steps
 * that ApplyPreferences and CancelPreferences ask for. PrefsMenuClick is the entry: it builds the
 * targets, fills the dialog from the format list and the language names, and on closing hands the
 * same targets to one of those two functions. Most targets are thin forwards that do nothing when
 * the global object they need is null. Some read a global setting instead of their argument, so
 * the caller has to store the new setting before it calls them.
 */
#include "prefs/program_prefs.h"

#include <windows.h>

#include <memory>

#include "adobe_plugins.h"
#include "application.h"
#include "document/udbuffer.h"
#include "document/undo.h"
#include "formats/gfxfile.h"
#include "lang/lang.h"
#include "palette/palette_bar.h"
#include "prefs/preferences_form.h"
#include "shell/program_folder.h"
#include "registry.h"
#include "screen.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "shell/retranslate.h"
#include "shell/startup.h"
#include "status_bar.h"
#include "speed_button.h"
#include "tool_manager/option_bar.h"
#include "tool_manager/tool_base.h"
#include "tool_manager/tool_registry.h"
#include "view/view_control.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {
// The status bar's anti-alias and instant-brush buttons take this much room.
constexpr int kLevelButtonsWidth = 28;
}  // namespace

// The position in this list is the format number used by FormatMasks and by the rows of the
// Extensions page, so both depend on the order of the linked list staying the same while the
// dialog is open.
std::vector<std::pair<std::string, std::string>> RegisteredFormats() {
    std::vector<std::pair<std::string, std::string>> formats;
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next) formats.emplace_back(f->name, f->filter);
    return formats;
}

void ProgramPrefsTargets::BeginWait() {
    if (Screen) Screen->SetCursor(crHourGlass);
    // Repaints at once instead of waiting for a paint message, which would not be handled while
    // the settings are being applied.
    if (ActiveImageForm) ActiveImageForm->Repaint();
}

void ProgramPrefsTargets::EndWait() {
    if (Screen) Screen->SetCursor(crDefault);
}

std::string ProgramPrefsTargets::FormatMasks(int format) {
    auto formats = RegisteredFormats();
    // The list is built afresh on each call; a number outside it gives an empty mask string
    // instead of an invalid access.
    return format >= 0 && format < int(formats.size()) ? formats[size_t(format)].second : std::string();
}

void ProgramPrefsTargets::Associate(const std::string& ext) { ::Associate(ext, ModuleFileName(), classes_); }

void ProgramPrefsTargets::RemoveAssociation(const std::string& ext) { ::RemoveAssociation(ext, classes_); }

bool ProgramPrefsTargets::HasComponentItems() { return !ComponentMenuItems().empty(); }

void ProgramPrefsTargets::ScanComponents() { startup::ScanComponents(MainForm); }

void ProgramPrefsTargets::ShowComponentItems(bool visible) {
    for (TMenuItem* item : ComponentMenuItems()) item->SetVisible(visible);
}

bool ProgramPrefsTargets::HasAdobeMenu() { return AdobeCategoryMenus != nullptr; }

void ProgramPrefsTargets::ShowAdobeMenu(bool visible) {
    if (AdobeCategoryMenus) AdobeCategoryMenus->SetVisible(visible);
}

void ProgramPrefsTargets::DeleteAdobeMenu() {
    TMenuItem* menu = AdobeCategoryMenus;
    if (!menu) return;
    // The global is cleared before the menu is taken apart, so HasAdobeMenu and ShowAdobeMenu
    // can't reach a deleted item. The item also leaves its parent before the delete, so the parent
    // keeps no pointer to it.
    AdobeCategoryMenus = nullptr;
    if (menu->Parent()) menu->Parent()->Remove(menu);
    delete menu;
}

void ProgramPrefsTargets::ScanAdobePlugIns() { ScanFilterPlugIns(); }

bool ProgramPrefsTargets::LanguageFileReadable(const std::string& name) {
    // Opening the file tests read access, not just presence. Sharing is for reading only, so a
    // file that another program holds open for writing also counts as unreadable.
    HANDLE h = CreateFileW(Utf8ToWide(ProgramFolder() + name + ".lng").c_str(), GENERIC_READ, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// The :: is essential: without it the name would find this member again and recurse without end.
// The same goes for the other forwards below whose global function has the same name and
// parameters.
void ProgramPrefsTargets::LoadLanguage() { ::LoadLanguage(); }

void ProgramPrefsTargets::Retranslate() {
    if (MainForm) MainForm->Retranslate();
}

void ProgramPrefsTargets::StoreLanguage(const std::string& name) {
    TRegistry reg;
    if (reg.OpenKey(CurrentSettingsKey() + "Preferences", true)) {
        try {
            reg.WriteString("Language", name);
        } catch (const ERegistryException&) {
            // The choice still holds for this run and is written at shutdown.
        }
    }
}

// The shift is relative to the present layout, so this must run only when the level really changes
// between expert and not. Going to expert adds 28 to the positions and widths and going back takes
// 28 off; two calls in a row with true would move everything by 56.
void ProgramPrefsTargets::AdaptStatusBars(bool expert) {
    int shift = expert ? kLevelButtonsWidth : -kLevelButtonsWidth;
    for (int i = 0; i < ImageFormCount; ++i) {
        TImageForm* form = ImageForms[i];
        form->AntiAliasBtn->SetVisible(expert);
        form->InstBrushBtn->SetVisible(expert);
        form->ProgressBar->Tag += shift;
        form->CancelProgressBtn->SetLeft(form->CancelProgressBtn->Left() + shift);
        form->StatusBar->Panels[0]->SetWidth(form->StatusBar->Panels[0]->Width() + shift);
    }
}

void ProgramPrefsTargets::DeactivateTool() {
    if (CurrentTool) CurrentTool->Deactivate(CurrentTool);
}

void ProgramPrefsTargets::HideOptionBar() {
    if (CurrentTool) ::HideOptionBar(CurrentTool, CurrentTool);
}

void ProgramPrefsTargets::ShowOptionBar() {
    if (CurrentTool) ::ShowOptionBar(CurrentTool);
}

void ProgramPrefsTargets::FitToToolbars() {
    if (MainForm) MainForm->FitToToolbars();
}

void ProgramPrefsTargets::ActivateTool() {
    if (CurrentTool) CurrentTool->Activate();
}

void ProgramPrefsTargets::SetStretchPatch(bool on) { TBuffer::StretchPatch = on; }

void ProgramPrefsTargets::MaximiseWindows() {
    if (MainForm) MainForm->SetWindowState(wsMaximized);
    if (ActiveImageForm) ActiveImageForm->SetWindowState(wsMaximized);
}

void ProgramPrefsTargets::SetRecentFilesMax(int count) {
    if (MainForm) MainForm->MRUFileList1->SetMaxItems(count);
}

void ProgramPrefsTargets::DeselectWithUndo() {
    if (ActiveImage) Deselect(*ActiveImage, true);
}

void ProgramPrefsTargets::ApplyInstantBrushToTools() { startup::ApplyInstantBrush(); }

void ProgramPrefsTargets::RebuildPalette(int colours) {
    if (MainForm) BuildPaletteBar(MainForm, colours, false);
}

std::string ProgramPrefsTargets::TempFolder() { return SettingsEnvironment::System().tempFolder(); }

bool ProgramPrefsTargets::FolderExists(const std::string& folder) {
    DWORD a = GetFileAttributesW(Utf8ToWide(folder).c_str());
    // The failure value has all its bits set, the directory bit included, so it has to be ruled
    // out first or a missing folder would pass as existing.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool ProgramPrefsTargets::FileExists(const std::string& file) {
    DWORD a = GetFileAttributesW(Utf8ToWide(file).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

void ProgramPrefsTargets::MoveSwapFiles(const std::string&) {
    // UndoDir already names the new folder; each history moves its files there.
    if (ActiveImage) ::MoveSwapFiles(*ActiveImage);
    ::MoveSwapFiles(BrushImage);
    // The active image was handled above, so its window is passed over here and its files are
    // moved once only.
    for (int i = 0; i < ImageFormCount; ++i)
        if (&ImageForms[i]->document != ActiveImage) ::MoveSwapFiles(ImageForms[i]->document);
}

void ProgramPrefsTargets::EnforceUndoBudgets() {
    if (!ActiveImage) return;
    MakeDiskRoom(*ActiveImage, 0);
    MakeMemoryRoom(*ActiveImage, 0, false);
}

// The argument is ignored: the tool group buttons take the global FlatIcons, which must already
// hold the new value.
void ProgramPrefsTargets::SetFlatIcons(bool) {
    if (!MainForm) return;
    startup::ApplyFlatButtons(MainForm);
    for (int g = 0; g <= ToolGroupCount && g < kMaxToolGroups; ++g)
        if (ToolGroups[g].button) ToolGroups[g].button->SetFlat(FlatIcons);
}

void ProgramPrefsTargets::ApplyAntiAliasToWindows() { ::ApplyAntiAliasToWindows(); }

void ProgramPrefsTargets::ApplyInstBrushToWindows(bool deselect) { ::ApplyInstBrushToWindows(deselect); }

std::vector<std::string> ProgramPrefsTargets::FailedPlugIns() { return ::FailedPlugIns(); }

void ProgramPrefsTargets::ReapplyClipping() { SetClipView(); }

void ProgramPrefsTargets::ClearRecentFiles() {
    if (MainForm) MainForm->MRUFileList1->Clear();
}

void ProgramPrefsTargets::RemoveInaccessibleRecentFiles() {
    if (!MainForm) return;
    TMRUFileList* list = MainForm->MRUFileList1;
    // Runs from the last entry to the first, because deleting one moves the later entries down and
    // a forward loop would skip the next.
    for (int i = int(list->Items().size()) - 1; i >= 0; --i) {
        std::string entry = list->Items()[size_t(i)];
        // An entry may carry extra text after the file name, parted by a colon and a space. In
        // "C:\a.bmp: 640" the cut is at 8; the drive's colon is followed by a backslash and does
        // not match.
        size_t cut = entry.find(": ");
        std::string file = cut == std::string::npos ? entry : entry.substr(0, cut);
        try {
            GFXFileDesc desc;
            // Only the exception matters: when the test throws, the entry is dropped, and the
            // description it filled in is not used.
            GFXFile::Test(file, &desc);
        } catch (const std::exception&) {
            list->Delete(i);
        }
    }
}

void ProgramPrefsTargets::Message(const std::string& key, const std::string& captionKey, unsigned flags) {
    LangMessageBox(key, captionKey, flags);
}

void TMainForm::PrefsMenuClick(TObject*) {
    SelectPreviousTool(true);
    // Declared before the form, which is given a reference to it, so that it is destroyed after
    // the form.
    ProgramPrefsTargets targets;
    auto form = std::make_unique<TPreferences>(Application, targets);
    form->DoCreate();
    std::vector<std::string> descriptions;
    std::vector<int> states;
    // Descriptions and states are filled in the same pass, which keeps row i of both lists on
    // format i, as FormatMasks expects.
    for (const auto& [name, masks] : RegisteredFormats()) {
        descriptions.push_back(name);
        states.push_back(ExtensionListState(masks, targets.Classes()));
    }
    form->Fill(descriptions, states, LanguageNames ? *LanguageNames : std::vector<std::string>());
    // Any result other than mrOk, such as closing the window, counts as Cancel and takes the
    // previews back. The form is still alive here, so its choices can be read after it has closed.
    if (form->ShowModal() == mrOk)
        ApplyPreferences(form->Choices(), targets);
    else
        CancelPreferences(targets);
}
