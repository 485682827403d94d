#pragma once
#include <string>

// The settings that start-up reads, with their built-in defaults. Loading
// them from the registry and saving them belongs to the settings loader
// (LoadSettings / SaveSettings), which fills these same globals.
extern bool FlatIcons;
extern bool MaxQX;
extern bool AlwaysDock;
extern bool InstBrush;
extern bool UseQXC;
extern bool UseAdobe;
extern bool ShowTOD;
extern int Palette;
extern int MRUFiles;
extern std::wstring DefPal;
extern std::wstring Language;  // base name of the current language file

// The registry key under HKEY_CURRENT_USER that holds all settings.
extern const wchar_t* const SettingsKey;  // "Software\Brenmor\QX\"
