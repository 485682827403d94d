#pragma once
// The Desktop menu's files: the wallpaper and the three full-screen pictures
// Windows shows at start-up and shutdown.
#include <windows.h>

#include <functional>
#include <string>

enum class DesktopScreen { Startup, Waiting, Shutdown };

// Where the wallpaper setting, the boot folder and the Windows folder are
// found, and how a file becomes the wallpaper. Tests put in their own keys,
// folder and setter.
struct DesktopPlaces {
    HKEY userRoot = HKEY_CURRENT_USER;
    std::string desktopKey = "\\Control Panel\\Desktop";
    HKEY machineRoot = HKEY_LOCAL_MACHINE;
    std::string setupKey = "\\Software\\MICROSOFT\\Windows\\CurrentVersion\\Setup";
    std::string windowsFolder;  // empty: the system's
    // Makes a file the desktop wallpaper; null: the system's setting.
    std::function<bool(const std::string& fileName)> setWallpaper;
};
// Returns the places it replaces.
DesktopPlaces SetDesktopPlaces(DesktopPlaces places);

// Screen files are this size and shown at twice their width.
constexpr int kScreenFileWidth = 320;
constexpr int kScreenFileHeight = 400;

// The file the wallpaper setting names; empty without the setting.
std::string WallpaperFileName();
// Where an exported wallpaper goes: "Quillx.bmp" in the Windows folder.
std::string ExportedWallpaperName();
// The screen's file; empty when the folder it lives in is not set up here.
std::string ScreenFileName(DesktopScreen screen);
// The file exists and may be opened for reading.
bool CanReadFile(const std::string& fileName);

void ImportWallpaper();
void ExportWallpaper();
void ImportScreen(DesktopScreen screen);
void ExportScreen(DesktopScreen screen);
