// The installer's reading of outside data beyond "SETUP.0" alone: the setup
// data for any platform value, the file data running on across several disk
// files (each with its head), the brace constants in every text of the setup
// data, and the command line.
//
// Input: 3 bytes of platform (version word, flags: bit 0 NT, bit 1 new shell,
// bit 2 Win32s), one byte that is the command line's length, that command
// line, "SETUP.0", then the disk files 1, 2, ... each as a 32-bit
// little-endian length and its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "braces.h"
#include "command_line.h"
#include "disk_data.h"
#include "setup_data.h"
#include "setup_errors.h"
#include "setup_stream.h"

using namespace setup;

namespace {

SetupFolders Folders() {
    SetupFolders f;
    f.SourceDir = "A:\\";
    f.TempDir = "C:\\TEMP";
    f.AppDir = "C:\\Program Files\\Quillix";
    f.WinDir = "C:\\WINDOWS";
    f.SysDir = "C:\\WINDOWS\\SYSTEM";
    f.SysDrive = "C:";
    f.ProgFilesDir = "C:\\Program Files";
    f.ComFilesDir = "C:\\Program Files\\Common Files";
    f.FontsDir = "C:\\WINDOWS\\FONTS";
    f.GroupName = "Quillix";
    for (size_t i = 0; i < f.UserFolders.size(); ++i) f.UserFolders[i] = "C:\\U" + std::to_string(i);
    for (size_t i = 0; i < 4; ++i) f.SharedFolders[i] = "C:\\S" + std::to_string(i);
    return f;
}

// Some variables exist, some are empty, as on a real machine.
std::string Environment(const std::string& name) { return name.size() % 3 ? "C:\\ENV" : ""; }

void ResolveAll(std::string* text, const SetupFolders& folders) {
    try {
        const std::string out = ResolveBraces(*text, folders, Environment);
        // A constant's value is the only thing that grows a text.
        if (out.size() > text->size() * 64 + 64) std::abort();
    } catch (const Exception&) {
    }
}

template <typename Record>
void ResolveRecords(std::vector<Record>& records, const SetupFolders& folders) {
    for (Record& r : records)
        for (std::string* text : r.Texts()) ResolveAll(text, folders);
}

void RunCommandLine(const std::string& line) {
    std::vector<std::string> params{"C:\\SETUP.EXE"};
    for (const std::string& p : ParamsOf(CommandTail(line))) {
        if (p.size() > kMaxParamLength) std::abort();
        params.push_back(p);
    }
    try {
        ParseSetupCommand(params);
    } catch (const Exception&) {
    }
}

struct Disks {
    std::vector<std::pair<const uint8_t*, size_t>> files;  // files[n - 1] is disk n
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    WindowsPlatform platform;
    platform.WinVersion = uint16_t(data[0] | data[1] << 8);
    platform.OnNT = data[2] & 1;
    platform.NewShell = data[2] & 2;
    platform.Win32s = data[2] & 4;
    const size_t lineLength = std::min<size_t>(data[3], size - 4);
    RunCommandLine(std::string(reinterpret_cast<const char*>(data + 4), lineLength));
    data += 4 + lineLength;
    size -= 4 + lineLength;

    MemoryStream setup0(data, size);
    SetupData setup;
    try {
        LoadSetupData(setup0, platform, setup);
    } catch (const Exception&) {
        return 0;
    }
    if (setup.Files.size() != setup.Locations.size()) std::abort();

    const SetupFolders folders = Folders();
    for (std::string* text : setup.Header.Texts()) ResolveAll(text, folders);
    ResolveRecords(setup.Dirs, folders);
    ResolveRecords(setup.Files, folders);
    ResolveRecords(setup.Icons, folders);
    ResolveRecords(setup.IniEntries, folders);
    ResolveRecords(setup.RegEntries, folders);
    ResolveRecords(setup.DeleteBeforeInstall, folders);
    ResolveRecords(setup.DeleteAtUninstall, folders);
    ResolveRecords(setup.RunAfterInstall, folders);
    ResolveRecords(setup.RunAtUninstall, folders);

    Disks disks;
    size_t at = size_t(setup0.Position());
    while (size - at >= 4 && disks.files.size() < 16) {
        const uint32_t length = uint32_t(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | uint32_t(data[at + 3]) << 24);
        at += 4;
        const size_t n = std::min<size_t>(length, size - at);
        disks.files.emplace_back(data + at, n);
        at += n;
    }
    DataSource source;
    source.OpenDisk = [&disks](int32_t disk) -> std::unique_ptr<SetupStream> {
        if (disk < 1 || size_t(disk) > disks.files.size()) throw ESourceCorrupted();
        const auto& [bytes, length] = disks.files[size_t(disk) - 1];
        return std::make_unique<MemoryStream>(bytes, length);
    };
    for (size_t i = 0; i < setup.Files.size() && i < 8; ++i) {
        int64_t written = 0;
        try {
            ExtractFileData(source, setup.Files[i], setup.Locations[i], [&written](const uint8_t*, size_t n) {
                written += int64_t(n);
                return n;
            });
        } catch (const Exception&) {
        }
        if (written > setup.Files[i].UncompressedSize) std::abort();
    }
    return 0;
}
