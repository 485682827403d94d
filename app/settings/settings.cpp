#include "settings/settings.h"

#include "colconv.h"
#include "exception.h"
#include "shell/main_form.h"
#include "registry.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "toolbar_positions.h"
#include "view/view_control.h"

bool Clipping = false;
bool OptimBrush = false;
bool InstBrush = false;
bool AntiAlias = false;
bool ResizeNeigh = true;
bool AlwaysDock = true;
bool FlatIcons = true;
bool MaxQX = false;
bool MinToTaskbar = false;
bool MinToTaskbarNext = false;
int Palette = 8;
bool BackupFiles = true;
bool ColorInHex = false;
bool AutoLoadPalette = false;
std::wstring DefPal;
bool AutoReload = false;
bool CacheThumbs = false;
std::wstring Language = L"English";
int Level = 0;
int MRUFiles = 6;
std::wstring UndoDir;
int UndoMem = 0;
int UndoDisk = 0;
bool UseQXC = true;
bool UseAdobe = true;
std::wstring AdobeLoc;
bool ShowTOD = true;
int TODIndex = 0;
int DefFileExt = 0;
std::wstring ImageDir;
std::wstring BrushDir;

const wchar_t* const SettingsKey = L"Software\\Brenmor\\QX\\";

namespace {

bool ReadIntIfPresent(TRegistry& reg, const std::wstring& name, int* target) {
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
int StoredValueOf(TColor swatch) { return int(Colconv::BSwap(uint32_t(swatch)) >> 8); }

std::wstring RootedKey(const std::wstring& baseKey, const wchar_t* sub) { return L"\\" + baseKey + sub; }

void LoadPlacement(TMainForm* form, const std::wstring& baseKey) {
    TRegistry reg;
    reg.OpenKey(RootedKey(baseKey, L"MainForm"), true);
    // Left is read first: when it is missing neither the position nor the
    // maximised state is taken.
    try {
        form->SetLeft(reg.ReadInteger(L"Left"));
        form->SetTop(reg.ReadInteger(L"Top"));
        if (reg.ReadBool(L"Maximized")) form->SetWindowState(wsMaximized);
    } catch (const Exception&) {
        form->SetLeft(0);
        form->SetTop(0);
    }
}

void LoadPreferences(TMainForm* form, const std::wstring& baseKey, const SettingsEnvironment& env) {
    TRegistry reg;
    reg.OpenKey(RootedKey(baseKey, L"Preferences"), true);
    ReadBoolDefault(reg, L"Clipping", &Clipping, false);
    ReadBoolDefault(reg, L"OptimBrush", &OptimBrush, false);
    ReadBoolDefault(reg, L"InstBrush", &InstBrush, false);
    ReadBoolDefault(reg, L"AntiAlias", &AntiAlias, false);
    ReadBoolDefault(reg, L"FixRefresh", &TBuffer::StretchPatch, false);
    ReadBoolDefault(reg, L"ResizeNeigh", &ResizeNeigh, true);
    ReadBoolDefault(reg, L"AlwaysDock", &AlwaysDock, true);
    ReadBoolDefault(reg, L"FlatIcons", &FlatIcons, true);
    ReadBoolDefault(reg, L"MaxQX", &MaxQX, false);
    ReadBoolDefault(reg, L"MinToTaskbar", &MinToTaskbar, false);
    MinToTaskbarNext = MinToTaskbar;
    ReadIntDefault(reg, L"Palette", &Palette, 8);
    ReadBoolDefault(reg, L"BackupFiles", &BackupFiles, true);
    ReadBoolDefault(reg, L"ColorInHex", &ColorInHex, false);
    ReadBoolDefault(reg, L"AutoLoadPalette", &AutoLoadPalette, false);
    ReadStringIfPresent(reg, L"DefPal", &DefPal);
    int color = 0xFFFFFF;
    ReadIntDefault(reg, L"DrawCol", &color, 0xFFFFFF);
    form->DrawCol->SetColor(SwatchColorOf(color));
    ReadIntDefault(reg, L"BgndCol", &color, 0);
    form->BackCol->SetColor(SwatchColorOf(color));
    ReadBoolDefault(reg, L"AutoReload", &AutoReload, false);
    ReadBoolDefault(reg, L"CacheThumbs", &CacheThumbs, false);

    if (!ReadStringIfPresent(reg, L"Language", &Language)) Language = L"English";
    // The language comes before the level question, so that the question is
    // asked in it.
    if (env.createLanguage) env.createLanguage();
    if (!ReadIntIfPresent(reg, L"Level", &Level)) {
        Level = 0;
        if (env.askLevel) Level = env.askLevel();
    }
    ReadIntDefault(reg, L"MRUFiles", &MRUFiles, 6);
    // The undo folder comes before the disk budget, which is measured on its
    // drive.
    if (!ReadStringIfPresent(reg, L"UndoDir", &UndoDir)) UndoDir = env.tempFolder ? env.tempFolder() : L"";
    if (!ReadIntIfPresent(reg, L"UndoMem", &UndoMem))
        UndoMem = UndoMemDefault(env.totalPhysicalMemory ? env.totalPhysicalMemory() : 0);
    if (!ReadIntIfPresent(reg, L"UndoDisk", &UndoDisk)) UndoDisk = UndoDiskDefault(UndoDir, env);
    ReadBoolDefault(reg, L"UseQXC", &UseQXC, true);
    ReadBoolDefault(reg, L"UseAdobe", &UseAdobe, true);
    ReadStringIfPresent(reg, L"AdobeLoc", &AdobeLoc);
    ReadBoolDefault(reg, L"ShowTOD", &ShowTOD, true);
    ReadIntDefault(reg, L"TODIndex", &TODIndex, 0);
    ReadIntDefault(reg, L"DefFileExt", &DefFileExt, 0);
    if (!ReadStringIfPresent(reg, L"ImageDir", &ImageDir)) ImageDir.clear();
    if (!ReadStringIfPresent(reg, L"BrushDir", &BrushDir)) BrushDir.clear();
}

void SavePlacement(TMainForm* form, const std::wstring& baseKey) {
    try {
        TRegistry reg;
        if (!reg.OpenKey(RootedKey(baseKey, L"MainForm"), true)) return;
        reg.WriteInteger(L"Left", form->Left());
        reg.WriteInteger(L"Top", form->Top());
        reg.WriteBool(L"Maximized", form->WindowState() == wsMaximized);
    } catch (const Exception&) {
    }
}

void SavePreferences(TMainForm* form, const std::wstring& baseKey) {
    try {
        TRegistry reg;
        if (!reg.OpenKey(RootedKey(baseKey, L"Preferences"), true)) return;
        reg.WriteInteger(L"Level", Level);
        reg.WriteBool(L"Clipping", Clipping);
        reg.WriteBool(L"OptimBrush", OptimBrush);
        reg.WriteBool(L"InstBrush", InstBrush);
        reg.WriteBool(L"AntiAlias", AntiAlias);
        reg.WriteBool(L"FixRefresh", TBuffer::StretchPatch);
        reg.WriteBool(L"ResizeNeigh", ResizeNeigh);
        reg.WriteBool(L"AlwaysDock", AlwaysDock);
        reg.WriteBool(L"FlatIcons", FlatIcons);
        reg.WriteBool(L"MaxQX", MaxQX);
        reg.WriteBool(L"MinToTaskbar", MinToTaskbarNext);
        reg.WriteBool(L"ColorInHex", ColorInHex);
        reg.WriteBool(L"AutoLoadPalette", AutoLoadPalette);
        reg.WriteInteger(L"Palette", Palette);
        reg.WriteInteger(L"DrawCol", StoredValueOf(form->DrawCol->Color()));
        reg.WriteInteger(L"BgndCol", StoredValueOf(form->BackCol->Color()));
        reg.WriteBool(L"BackupFiles", BackupFiles);
        reg.WriteString(L"DefPal", DefPal);
        reg.WriteBool(L"AutoReload", AutoReload);
        reg.WriteBool(L"CacheThumbs", CacheThumbs);
        reg.WriteInteger(L"MRUFiles", MRUFiles);
        reg.WriteString(L"UndoDir", UndoDir);
        reg.WriteInteger(L"UndoMem", UndoMem);
        reg.WriteInteger(L"UndoDisk", UndoDisk);
        reg.WriteBool(L"UseQXC", UseQXC);
        reg.WriteBool(L"UseAdobe", UseAdobe);
        reg.WriteString(L"AdobeLoc", AdobeLoc);
        reg.WriteBool(L"ShowTOD", ShowTOD);
        reg.WriteInteger(L"TODIndex", TODIndex);
        reg.WriteInteger(L"DefFileExt", DefFileExt);
        reg.WriteString(L"ImageDir", ImageDir);
        reg.WriteString(L"BrushDir", BrushDir);
    } catch (const Exception&) {
    }
}

}  // namespace

void ReadBoolDefault(TRegistry& reg, const std::wstring& name, bool* target, bool def) {
    int value = 0;
    *target = ReadIntIfPresent(reg, name, &value) ? value != 0 : def;
}

void ReadIntDefault(TRegistry& reg, const std::wstring& name, int* target, int def) {
    if (!ReadIntIfPresent(reg, name, target)) *target = def;
}

bool ReadStringIfPresent(TRegistry& reg, const std::wstring& name, std::wstring* target) {
    if (!reg.ValueExists(name)) return false;
    try {
        *target = reg.ReadString(name);
        return true;
    } catch (const ERegistryException&) {
        return false;
    }
}

void LoadSettingsFrom(TMainForm* form, const std::wstring& baseKey, const SettingsEnvironment& env) {
    LoadPlacement(form, baseKey);
    LoadPreferences(form, baseKey, env);
}

void SaveSettingsTo(TMainForm* form, const std::wstring& baseKey) {
    SavePlacement(form, baseKey);
    SavePreferences(form, baseKey);
    // Floating first, so that no stored position refers to an image
    // window's dock.
    if (!form->Palettebar->Floating()) form->Palettebar->Float();
    if (!form->Toolbar->Floating()) form->Toolbar->Float();
    RegSaveToolbarPositions(form, baseKey + L"Toolbars");
    form->Palettebar->Hide();
    form->Toolbar->Hide();
}

namespace {
SettingsRedirect* redirect = nullptr;
}  // namespace

SettingsRedirect::SettingsRedirect(std::wstring key, SettingsEnvironment environment)
    : baseKey(std::move(key)), env(std::move(environment)), previous_(redirect) {
    redirect = this;
}

SettingsRedirect::~SettingsRedirect() { redirect = previous_; }

void LoadSettings(TMainForm* form) {
    if (redirect) LoadSettingsFrom(form, redirect->baseKey, redirect->env);
    else LoadSettingsFrom(form, SettingsKey, SettingsEnvironment::System());
}

void SaveSettings(TMainForm* form) { SaveSettingsTo(form, redirect ? redirect->baseKey : SettingsKey); }

namespace startup {
void LoadSettingsStep(TMainForm* form) { LoadSettings(form); }
void SetRecentFilesLength(TMainForm* form) { form->MRUFileList1->SetMaxItems(MRUFiles); }
}  // namespace startup

namespace shutdown {
void SaveSettingsStep(TMainForm* form) { SaveSettings(form); }
}  // namespace shutdown
