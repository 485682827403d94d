/*
 * Moves the settings between the registry, the globals and the main window's swatches by walking
 * one table. For each row, loading takes the stored value if it is valid, else the default,
 * assigns it and runs the row's hook before the next row is read. Saving turns the variables back
 * into stored values. LoadSettings and SaveSettings are the entry points, and an active redirect
 * replaces their base key. Some rows use what earlier rows have set, so the table's order is part
 * of the logic.
 */
#include "settings/settings.h"

#include "colconv.h"
#include "exception.h"
#include "shell/main_form.h"
#include "registry.h"
#include "settings/setting_read.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "toolbar_positions.h"
#include "view/view_control.h"

// These initial values match the fixed defaults in SettingsTable, which loading assigns when a
// value is absent. Change both together, or the program behaves differently before and after
// loading.
bool Clipping = false;
bool OptimBrush = false;
bool InstBrush = false;
bool AntiAlias = false;
bool ResizeNeigh = true;
bool AlwaysDock = true;
bool FlatIcons = true;
bool MaxQX = false;
// Has no row in the table: it is copied from MinToTaskbarNext when that row loads, so later
// changes to the choice don't reach the current run.
bool MinToTaskbar = false;
bool MinToTaskbarNext = false;
int Palette = 8;
bool BackupFiles = true;
bool ColorInHex = false;
bool AutoLoadPalette = false;
std::string DefPal;
bool AutoReload = false;
bool CacheThumbs = false;
std::string Language = "English";
int Level = 0;
int MRUFiles = 6;
std::string UndoDir;
int UndoMem = 0;
int UndoDisk = 0;
bool UseQXC = true;
bool UseAdobe = true;
std::string AdobeLoc;
bool ShowTOD = true;
int TODIndex = 0;
int DefFileExt = 0;
std::string ImageDir;
std::string BrushDir;

const char* const SettingsKey = "Software\\Brenmor\\QX\\";

namespace {

// On false the target keeps its old value, because a throwing ReadInteger leaves before the
// assignment. ReadIntDefault relies on this bool to know when to fill in the default.
bool ReadIntIfPresent(TRegistry& reg, const std::string& name, int* target) {
    if (!reg.ValueExists(name)) return false;
    try {
        *target = reg.ReadInteger(name);
        return true;
    } catch (const ERegistryException&) {
        return false;
    }
}

// Stored colours are pixel values 0x00RRGGBB; swatches hold class-library
// colours 0x00BBGGRR.
TColor SwatchColorOf(int stored) { return TColor(Colconv::BSwap(uint32_t(stored)) >> 8); }
// The same swap serves both ways. Stored 0x00FF8000 swaps to 0x0080FF00 and shifts to the swatch
// colour 0x000080FF; the same steps on that give 0x00FF8000 again. The swatch's top byte is
// shifted out and is not stored.
int StoredValueOf(TColor swatch) { return int(Colconv::BSwap(uint32_t(swatch)) >> 8); }

// Joins without adding a separator, so baseKey must already end in '\'.
std::string RootedKey(const std::string& baseKey, const char* sub) { return "\\" + baseKey + sub; }

// The choice stored for the next start is the run's from now on.
void FixTaskbarChoiceForTheRun(const SettingsEnvironment&) { MinToTaskbar = MinToTaskbarNext; }
// The language is made as soon as it is known, so that the level question
// is asked in it.
void CreateLanguage(const SettingsEnvironment& env) {
    // Each callback in the environment may be left empty: this one is then skipped, and the
    // helpers below fall back to 0 or an empty text.
    if (env.createLanguage) env.createLanguage();
}
int AskLevel(const SettingsEnvironment& env) { return env.askLevel ? env.askLevel() : 0; }
std::string TempFolder(const SettingsEnvironment& env) { return env.tempFolder ? env.tempFolder() : ""; }
int MemoryThird(const SettingsEnvironment& env) {
    return UndoMemDefault(env.totalPhysicalMemory ? env.totalPhysicalMemory() : 0);
}
// Measured on the undo folder's drive, which is loaded before.
int UndoFolderDiskThird(const SettingsEnvironment& env) { return UndoDiskDefault(UndoDir, env); }

void LoadPlacement(TMainForm* form, const std::string& baseKey) {
    TRegistry reg;
    reg.OpenKey(RootedKey(baseKey, "MainForm"), true);
    // Left is read first: when it is missing neither the position nor the
    // maximised state is taken.
    try {
        form->SetLeft(reg.ReadInteger("Left"));
        form->SetTop(reg.ReadInteger("Top"));
        if (reg.ReadBool("Maximized")) form->SetWindowState(wsMaximized);
    } catch (const Exception&) {
        // A failed read of any of the three values ends here, so a Left that was already applied
        // is undone when Top can't be read.
        form->SetLeft(0);
        form->SetTop(0);
    }
}

void LoadPreferences(TMainForm* form, const std::string& baseKey, const SettingsEnvironment& env) {
    TRegistry reg;
    reg.OpenKey(RootedKey(baseKey, "Preferences"), true);
    LoadPreferencesFrom(form, reg, env);
}

void SavePlacement(TMainForm* form, const std::string& baseKey) {
    // Errors stop here so that a failed write of the placement still lets SaveSettingsTo go on to
    // the preferences and the toolbars.
    try {
        TRegistry reg;
        if (!reg.OpenKey(RootedKey(baseKey, "MainForm"), true)) return;
        reg.WriteInteger("Left", form->Left());
        reg.WriteInteger("Top", form->Top());
        reg.WriteBool("Maximized", form->WindowState() == wsMaximized);
    } catch (const Exception&) {
    }
}

void SavePreferences(TMainForm* form, const std::string& baseKey) {
    try {
        TRegistry reg;
        if (!reg.OpenKey(RootedKey(baseKey, "Preferences"), true)) return;
        for (const Setting& s : SettingsTable()) {
            if (!s.saved) continue;
            SettingValue value = CurrentValue(s, form);
            // The alternative held by the value picks the registry type. A swatch arrives as an
            // int and is written as a number, which is how ReadStoredSetting reads it back.
            if (auto* b = std::get_if<bool>(&value)) reg.WriteBool(s.key, *b);
            else if (auto* i = std::get_if<int>(&value)) reg.WriteInteger(s.key, *i);
            else reg.WriteString(s.key, std::get<std::string>(value));
        }
    } catch (const Exception&) {
    }
}

}  // namespace

// Built once, on the first call. Rows hold pointers to the variables, not copies, so the one table
// sees current values at both load and save. A stored Palette of 0 is below its lowest of 1,
// counts as absent and becomes 8. A null text differs from an empty one: an absent DefPal keeps
// what it holds, while an absent ImageDir is set to empty.
const std::vector<Setting>& SettingsTable() {
    static const std::vector<Setting> table = {
        {"Clipping", "Clipping", &Clipping, {.number = false}},
        {"OptimBrush", "OptimBrush", &OptimBrush, {.number = false}},
        {"InstBrush", "InstBrush", &InstBrush, {.number = false}},
        {"AntiAlias", "AntiAlias", &AntiAlias, {.number = false}},
        {"StretchPatch", "FixRefresh", &TBuffer::StretchPatch, {.number = false}},
        {"ResizeNeigh", "ResizeNeigh", &ResizeNeigh, {.number = true}},
        {"AlwaysDock", "AlwaysDock", &AlwaysDock, {.number = true}},
        {"FlatIcons", "FlatIcons", &FlatIcons, {.number = true}},
        {"MaxQX", "MaxQX", &MaxQX, {.number = false}},
        {"MinToTaskbarNext", "MinToTaskbar", &MinToTaskbarNext, {.number = false}, FixTaskbarChoiceForTheRun},
        // Ranges: counts, budgets and indices are not negative, a palette
        // has a colour, colours are pixel values, the level is 0 or 1.
        {"Palette", "Palette", &Palette, {.number = 8, .lowest = 1}},
        {"BackupFiles", "BackupFiles", &BackupFiles, {.number = true}},
        {"ColorInHex", "ColorInHex", &ColorInHex, {.number = false}},
        {"AutoLoadPalette", "AutoLoadPalette", &AutoLoadPalette, {.number = false}},
        {"DefPal", "DefPal", &DefPal, {.text = nullptr}},
        {"DrawCol", "DrawCol", &TMainForm::DrawCol, {.number = 0xFFFFFF, .lowest = 0, .highest = 0xFFFFFF}},
        {"BackCol", "BgndCol", &TMainForm::BackCol, {.number = 0, .lowest = 0, .highest = 0xFFFFFF}},
        {"AutoReload", "AutoReload", &AutoReload, {.number = false}},
        {"CacheThumbs", "CacheThumbs", &CacheThumbs, {.number = false}},
        // Written by the Preferences dialog when the user picks a language.
        {"Language", "Language", &Language, {.text = "English"}, CreateLanguage, false},
        {"Level", "Level", &Level, {.measureNumber = AskLevel, .lowest = 0, .highest = 1}},
        {"MRUFiles", "MRUFiles", &MRUFiles, {.number = 6, .lowest = 0}},
        {"UndoDir", "UndoDir", &UndoDir, {.measureText = TempFolder}},
        {"UndoMem", "UndoMem", &UndoMem, {.measureNumber = MemoryThird, .lowest = 0}},
        {"UndoDisk", "UndoDisk", &UndoDisk, {.measureNumber = UndoFolderDiskThird, .lowest = 0}},
        {"UseQXC", "UseQXC", &UseQXC, {.number = true}},
        {"UseAdobe", "UseAdobe", &UseAdobe, {.number = true}},
        {"AdobeLoc", "AdobeLoc", &AdobeLoc, {.text = nullptr}},
        {"ShowTOD", "ShowTOD", &ShowTOD, {.number = true}},
        {"TODIndex", "TODIndex", &TODIndex, {.number = 0, .lowest = 0}},
        {"DefFileExt", "DefFileExt", &DefFileExt, {.number = 0, .lowest = 0}},
        {"ImageDir", "ImageDir", &ImageDir, {.text = ""}},
        {"BrushDir", "BrushDir", &BrushDir, {.text = ""}},
    };
    return table;
}

// The form is used for swatches alone, whose row holds a pointer to a member of the form; the
// other kinds reach their global directly.
SettingValue CurrentValue(const Setting& s, TMainForm* form) {
    switch (s.Type()) {
    case SettingType::Bool: return *std::get<bool*>(s.variable);
    case SettingType::Int: return *std::get<int*>(s.variable);
    case SettingType::String: return *std::get<std::string*>(s.variable);
    case SettingType::Swatch: return StoredValueOf((form->*std::get<TPanel* TMainForm::*>(s.variable))->Color());
    }
    return 0;
}

// The value must hold the alternative that fits the row's type, otherwise std::get throws.
// ReadStoredSetting and DefaultValue both return the fitting one.
void AssignValue(const Setting& s, TMainForm* form, const SettingValue& value) {
    switch (s.Type()) {
    case SettingType::Bool: *std::get<bool*>(s.variable) = std::get<bool>(value); break;
    case SettingType::Int: *std::get<int*>(s.variable) = std::get<int>(value); break;
    case SettingType::String: *std::get<std::string*>(s.variable) = std::get<std::string>(value); break;
    case SettingType::Swatch:
        (form->*std::get<TPanel* TMainForm::*>(s.variable))->SetColor(SwatchColorOf(std::get<int>(value)));
        break;
    }
}

// Called when no valid stored value was found, so the level question is asked just then: a stored
// Level of 5 is out of range and leads to the question again. The result is assigned without a
// range check, so a measuring function must keep to the row's limits itself.
std::optional<SettingValue> DefaultValue(const Setting& s, const SettingsEnvironment& env) {
    switch (s.Type()) {
    case SettingType::Bool: return s.def.number != 0;
    case SettingType::Int:
    case SettingType::Swatch: return s.def.measureNumber ? s.def.measureNumber(env) : s.def.number;
    case SettingType::String:
        if (s.def.measureText) return s.def.measureText(env);
        // Tested before the string is built, since constructing std::string from a null pointer is
        // undefined.
        if (!s.def.text) return std::nullopt;
        return std::string(s.def.text);
    }
    return std::nullopt;
}

void ReadBoolDefault(TRegistry& reg, const std::string& name, bool* target, bool def) {
    // Read into a local number because the registry holds bools as integers; any value but 0 gives
    // true.
    int value = 0;
    *target = ReadIntIfPresent(reg, name, &value) ? value != 0 : def;
}

void ReadIntDefault(TRegistry& reg, const std::string& name, int* target, int def) {
    if (!ReadIntIfPresent(reg, name, target)) *target = def;
}

// As with the integers, a value of another type makes ReadString throw before the target is
// changed.
bool ReadStringIfPresent(TRegistry& reg, const std::string& name, std::string* target) {
    if (!reg.ValueExists(name)) return false;
    try {
        *target = reg.ReadString(name);
        return true;
    } catch (const ERegistryException&) {
        return false;
    }
}

void LoadPreferencesFrom(TMainForm* form, const RegistryReader& reg, const SettingsEnvironment& env) {
    for (const Setting& s : SettingsTable()) {
        // A value of the wrong type, size or range counts as absent.
        std::optional<SettingValue> value = ReadStoredSetting(reg, s.key, s.Type(), s.def.lowest, s.def.highest);
        if (!value) value = DefaultValue(s, env);
        // Assigned before the hook and the next row, which read the variable: an absent UndoDir
        // first becomes the temporary folder, and UndoDisk's default is then measured on that
        // folder's drive.
        if (value) AssignValue(s, form, *value);
        // Runs for absent values too, so the language is created even when none is stored.
        if (s.afterLoad) s.afterLoad(env);
    }
}

void LoadSettingsFrom(TMainForm* form, const std::string& baseKey, const SettingsEnvironment& env) {
    LoadPlacement(form, baseKey);
    LoadPreferences(form, baseKey, env);
}

// Meant for shutdown, as it changes the window as well as the registry: both bars end up floating
// and hidden.
void SaveSettingsTo(TMainForm* form, const std::string& baseKey) {
    SavePlacement(form, baseKey);
    SavePreferences(form, baseKey);
    // Floating first, so that no stored position refers to an image
    // window's dock.
    if (!form->Palettebar->Floating()) form->Palettebar->Float();
    if (!form->Toolbar->Floating()) form->Toolbar->Float();
    // The key is passed without the leading '\' that RootedKey adds for the other two.
    RegSaveToolbarPositions(form, baseKey + "Toolbars");
    // Hidden after the positions are written, so that the saving sees the bars as the user left
    // them, apart from the floating.
    form->Palettebar->Hide();
    form->Toolbar->Hide();
}

namespace {
// The innermost live redirect, or null when settings go to the user's own key. It is not owned
// here.
SettingsRedirect* redirect = nullptr;
}  // namespace

// Redirects nest like a stack: previous_ takes the outer one before the body replaces it. With A
// made and then B, B is active; destroying B brings A back, and destroying A brings back null.
SettingsRedirect::SettingsRedirect(std::string key, SettingsEnvironment environment)
    : baseKey(std::move(key)), env(std::move(environment)), previous_(redirect) {
    redirect = this;
}

// Correct only when redirects are destroyed in reverse order of creation, as scoped objects are;
// otherwise the pointer could be left on a destroyed one.
SettingsRedirect::~SettingsRedirect() { redirect = previous_; }

// Loading needs the redirect's environment as well as its key, so it can't go through
// CurrentSettingsKey alone as saving does. The system environment is not created while a redirect
// is active.
void LoadSettings(TMainForm* form) {
    if (redirect) LoadSettingsFrom(form, redirect->baseKey, redirect->env);
    else LoadSettingsFrom(form, SettingsKey, SettingsEnvironment::System());
}

void SaveSettings(TMainForm* form) { SaveSettingsTo(form, CurrentSettingsKey()); }

// Returns a copy, so the text stays valid after the redirect is gone.
std::string CurrentSettingsKey() { return redirect ? redirect->baseKey : std::string(SettingsKey); }

namespace startup {
void LoadSettingsStep(TMainForm* form) { LoadSettings(form); }
// Must run after LoadSettingsStep: before it, MRUFiles still holds the built-in 6 rather than the
// user's number.
void SetRecentFilesLength(TMainForm* form) { form->MRUFileList1->SetMaxItems(MRUFiles); }
}  // namespace startup

namespace shutdown {
void SaveSettingsStep(TMainForm* form) { SaveSettings(form); }
}  // namespace shutdown
