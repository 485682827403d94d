// What the settings loader measures on the machine: the temporary folder, the
// physical memory and the free space of the undo folder's drive.
#include <windows.h>

#include <climits>

#include "files/file_names.h"
#include "dialogs/level_form.h"
#include "settings/settings.h"
#include "shell/startup.h"

namespace {

// Bytes / 1024 / 3, capped at what the integer setting can hold.
int KilobyteThird(unsigned __int128 bytes) {
    unsigned __int128 kb = bytes / 1024 / 3;
    return kb > INT_MAX ? INT_MAX : int(kb);
}

std::string SystemTempFolder() {
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetTempPathW(DWORD(std::size(buf)), buf);
    if (n == 0 || n > std::size(buf)) return {};
    return WideToUtf8(std::wstring_view(buf, n));
}

uint64_t SystemPhysicalMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

bool SystemDiskFreeSpace(const std::string& root, uint32_t& sectorsPerCluster, uint32_t& bytesPerSector,
                         uint32_t& freeClusters) {
    DWORD spc = 0, bps = 0, free = 0, total = 0;
    if (!GetDiskFreeSpaceW(Utf8ToWide(root).c_str(), &spc, &bps, &free, &total)) return false;
    sectorsPerCluster = spc;
    bytesPerSector = bps;
    freeClusters = free;
    return true;
}

}  // namespace

SettingsEnvironment SettingsEnvironment::System() {
    SettingsEnvironment env;
    env.createLanguage = [] { startup::CreateLanguage(); };
    env.askLevel = [] { return AskUserLevel(); };
    env.tempFolder = SystemTempFolder;
    env.totalPhysicalMemory = SystemPhysicalMemory;
    env.diskFreeSpace = SystemDiskFreeSpace;
    return env;
}

int UndoMemDefault(uint64_t totalPhysicalBytes) { return KilobyteThird(totalPhysicalBytes); }

int UndoDiskDefault(const std::string& undoDir, const SettingsEnvironment& env) {
    uint32_t sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0;
    if (!env.diskFreeSpace ||
        !env.diskFreeSpace(ExtractFileDrive(undoDir) + "\\", sectorsPerCluster, bytesPerSector, freeClusters))
        return 0;
    // Three 32-bit factors: the product is taken in 128 bits.
    unsigned __int128 bytes = (unsigned __int128)freeClusters * bytesPerSector * sectorsPerCluster;
    return KilobyteThird(bytes);
}
