// The Windows version and platform the installer runs on. The system is asked
// once; tests replace the answer to reach the branches for older systems,
// which Wine and current Windows never report.
#pragma once

#include <cstdint>
#include <optional>

namespace setup {

struct WindowsPlatform {
    uint16_t WinVersion = 0;  // major * 256 + minor
    bool OnNT = false;        // platform id 2
    bool NewShell = false;    // major version 4 or more
    bool Win32s = false;      // platform id 0
};

// The system's answer (asked once), or the override while one is set.
// Defined for Windows only (platform_win.cpp).
const WindowsPlatform& CurrentPlatform();
void OverridePlatform(std::optional<WindowsPlatform> platform);

} // namespace setup
