/*
 * Packs the system's version answer into a WindowsPlatform, kept for the life of the program. An
 * override takes precedence while it is set, and a reference obtained from it must not be held
 * across the next OverridePlatform.
 */
#include "platform.h"

#include <windows.h>

namespace setup {

namespace {

WindowsPlatform AskSystem() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExW(&info);
#pragma GCC diagnostic pop
    WindowsPlatform p;
    // Each part is capped to fit its byte: 6.1 becomes 0x0601, while a larger minor would spill
    // into the major.
    DWORD major = info.dwMajorVersion > 255 ? 255 : info.dwMajorVersion;
    DWORD minor = info.dwMinorVersion > 255 ? 255 : info.dwMinorVersion;
    p.WinVersion = uint16_t(major << 8 | minor);
    p.OnNT = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
    p.Win32s = info.dwPlatformId == VER_PLATFORM_WIN32s;
    p.NewShell = major >= 4;
    return p;
}

std::optional<WindowsPlatform>& Override() {
    static std::optional<WindowsPlatform> value;
    return value;
}

} // namespace

const WindowsPlatform& CurrentPlatform() {
    static const WindowsPlatform system = AskSystem();
    const std::optional<WindowsPlatform>& o = Override();
    return o ? *o : system;
}

void OverridePlatform(std::optional<WindowsPlatform> platform) { Override() = platform; }

} // namespace setup
