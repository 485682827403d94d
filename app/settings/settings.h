#pragma once
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class RegistryReader;
class TMainForm;
class TRegistry;

// The settings, one global each for the whole run. Before LoadSettings they
// hold built-in defaults; the values whose default is measured on the
// machine (Level, UndoDir, UndoMem, UndoDisk) start as 0 or empty.
// "FixRefresh" lives in the view control: TBuffer::StretchPatch.
extern bool Clipping;
extern bool OptimBrush;
extern bool InstBrush;
extern bool AntiAlias;
extern bool ResizeNeigh;
extern bool AlwaysDock;
extern bool FlatIcons;
extern bool MaxQX;
extern bool MinToTaskbar;      // fixed for the run
extern bool MinToTaskbarNext;  // the choice for the next start
extern int Palette;
extern bool BackupFiles;
extern bool ColorInHex;
extern bool AutoLoadPalette;
extern std::string DefPal;
extern bool AutoReload;
extern bool CacheThumbs;
extern std::string Language;
extern int Level;  // 0 novice, 1 expert
extern int MRUFiles;
extern std::string UndoDir;
extern int UndoMem;   // KB
extern int UndoDisk;  // KB
extern bool UseQXC;
extern bool UseAdobe;
extern std::string AdobeLoc;
extern bool ShowTOD;
extern int TODIndex;
extern int DefFileExt;
extern std::string ImageDir;
extern std::string BrushDir;

// The registry key under HKEY_CURRENT_USER that holds all settings.
extern const char* const SettingsKey;  // "Software\Brenmor\QX\"

// When the value exists (and has the right type) it is read into the target,
// otherwise the target takes the default. A value of the wrong type counts as
// absent, so one bad value never stops the program from starting.
void ReadBoolDefault(TRegistry& reg, const std::string& name, bool* target, bool def);
void ReadIntDefault(TRegistry& reg, const std::string& name, int* target, int def);
// Strings likewise; false when the value is absent or of the wrong type
// (the target is then left alone).
bool ReadStringIfPresent(TRegistry& reg, const std::string& name, std::string* target);

// What the loader asks of the machine and the user, so that it can be run
// without either.
struct SettingsEnvironment {
    // Creates Lang and loads the language (right after "Language" is read).
    std::function<void()> createLanguage;
    // Asks the user level (0 novice, 1 expert) when "Level" is absent.
    std::function<int()> askLevel;
    // The system's temporary folder, the default of "UndoDir".
    std::function<std::string()> tempFolder;
    // Total physical memory in bytes.
    std::function<uint64_t()> totalPhysicalMemory;
    // GetDiskFreeSpace of a root folder; false when it cannot be asked.
    std::function<bool(const std::string& root, uint32_t& sectorsPerCluster, uint32_t& bytesPerSector,
                       uint32_t& freeClusters)>
        diskFreeSpace;

    // The real machine, the real language and the level question.
    static SettingsEnvironment System();
};

class TPanel;

// One value under "Preferences": the variable it lives in (whose kind is the
// value's type), its default and what loading it sets off. The table of them
// drives loading, saving and the tests, so a setting is written down once.
using SettingVariable = std::variant<bool*, int*, std::string*, TPanel* TMainForm::*>;
enum class SettingType { Bool, Int, String, Swatch };  // in the order of SettingVariable
using SettingValue = std::variant<bool, int, std::string>;  // as stored: a swatch as a pixel value

struct SettingDefault {
    int number = 0;                  // Bool (0 or 1), Int, Swatch (a pixel value 0x00RRGGBB)
    const char* text = "";       // String; nullptr: an absent value leaves the variable alone
    // When set, the default is measured on the machine or asked of the user.
    int (*measureNumber)(const SettingsEnvironment&) = nullptr;
    std::string (*measureText)(const SettingsEnvironment&) = nullptr;
    // Int and Swatch: a stored number outside these counts as absent.
    int lowest = INT_MIN;
    int highest = INT_MAX;
};

struct Setting {
    const char* name;    // the variable, as the program calls it
    const char* key;  // the value's name under "Preferences"
    SettingVariable variable;
    SettingDefault def;
    void (*afterLoad)(const SettingsEnvironment&) = nullptr;
    bool saved = true;  // false: written elsewhere, at once

    SettingType Type() const { return SettingType(variable.index()); }
};

// In the order of loading, which matters: the language before the level
// question, the undo folder before the disk budget measured on its drive.
const std::vector<Setting>& SettingsTable();

// The setting's value as it would be stored, and the setting given one.
SettingValue CurrentValue(const Setting& s, TMainForm* form);
void AssignValue(const Setting& s, TMainForm* form, const SettingValue& value);
// The value an absent setting takes; nullopt when it leaves the variable alone.
std::optional<SettingValue> DefaultValue(const Setting& s, const SettingsEnvironment& env);

// Reads every setting (once, at start-up) into the globals and the main
// window; SaveSettings writes them back at shutdown (all but "Language").
void LoadSettings(TMainForm* form);
void SaveSettings(TMainForm* form);

// While one of these exists, LoadSettings and SaveSettings work under its
// base key with its environment: tests that run start-up or shutdown use it
// to keep away from the user's settings and the level question.
class SettingsRedirect {
public:
    SettingsRedirect(std::string baseKey, SettingsEnvironment env);
    ~SettingsRedirect();
    SettingsRedirect(const SettingsRedirect&) = delete;
    SettingsRedirect& operator=(const SettingsRedirect&) = delete;

    const std::string baseKey;
    const SettingsEnvironment env;

private:
    SettingsRedirect* previous_;
};

// The base key settings are read from and written to: SettingsKey, or a
// redirect's while one exists.
std::string CurrentSettingsKey();

// Reads the "Preferences" values from reg (the real key, or values in
// memory in tests), in the table's order.
void LoadPreferencesFrom(TMainForm* form, const RegistryReader& reg, const SettingsEnvironment& env);

// The same under another base key (ending in '\'), as tests need.
void LoadSettingsFrom(TMainForm* form, const std::string& baseKey, const SettingsEnvironment& env);
void SaveSettingsTo(TMainForm* form, const std::string& baseKey);

// Budgets measured on the machine when the registry has none, in KB, capped
// at what the integer setting can hold.
int UndoMemDefault(uint64_t totalPhysicalBytes);
// Free space of the drive of undoDir (its drive part + "\"), divided by 1024
// and by 3; 0 when the space cannot be asked.
int UndoDiskDefault(const std::string& undoDir, const SettingsEnvironment& env);

