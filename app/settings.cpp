/*
 * Defines the settings globals once, with the values they hold until something else assigns them.
 */
#include "settings.h"

bool FlatIcons = true;
bool MaxQX = false;
bool AlwaysDock = true;
bool InstBrush = false;
bool UseQXC = true;
bool UseAdobe = true;
bool ShowTOD = true;
int Palette = 8;
int MRUFiles = 6;
std::wstring DefPal;
std::wstring Language = L"English";

const wchar_t* const SettingsKey = L"Software\\Brenmor\\QX\\";
