// The setup data file "SETUP.0": its records, the checked blocks they are
// stored in, the Windows-version filter, and the loader that reads the whole
// file into memory. Portable: no Windows headers, so the reader also builds
// for the host (tests, fuzzing) and for the setup data writer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace setup {

class SetupStream;

constexpr char kSetupIdentifier[8] = {'i', '1', '1', '1', '-', '3', '2', 0x1A};
constexpr char kDiskIdentifier[8] = {'i', 'd', 's', 'k', 'a', '3', '2', 0x1A};
constexpr char kFileDataMarker[4] = {'z', 'l', 'b', 0x1A};
constexpr int kCheckedBlockHead = 16;  // head checksum, stored size, size, data checksum
constexpr int kDiskHeadSize = 12;      // identifier and total file size
constexpr int32_t kStoredUncompressed = -1;

namespace HeaderFlag {
constexpr uint8_t WithUninstaller = 0x02;
constexpr uint8_t UseAppFolder = 0x04;
constexpr uint8_t NoFolderPage = 0x08;
constexpr uint8_t NoFolderWarning = 0x10;
constexpr uint8_t NoGroupPage = 0x20;
constexpr uint8_t OfferNoIcons = 0x40;
constexpr uint8_t RestartWhenDone = 0x80;
}
namespace HeaderFlag2 {
constexpr uint8_t PlainBackground = 0x01;
constexpr uint8_t UninstallIconAlways = 0x02;
constexpr uint8_t ReuseUninstallKey = 0x04;
}

// Every record's fixed part starts with the two version words.
struct VersionedRecord {
    uint32_t FromVersion = 0;
    uint32_t BeforeVersion = 0;
};

struct InstallHeader {
    static constexpr int kTexts = 6;
    static constexpr int kFixedSize = 62;
    std::string AppName, AppVerName, Notice, DefaultDirName, DefaultGroupName, UninstallIconName;
    std::array<int32_t, 9> Counts{};  // order of the lists in the file, see ListIndex
    int32_t LicenseSize = 0, InfoBeforeSize = 0, InfoAfterSize = 0;
    uint32_t FromVersion = 0, BeforeVersion = 0;
    int32_t BackColor = 0;
    uint8_t Flags = 0, Flags2 = 0;

    std::array<std::string*, kTexts> Texts() {
        return {&AppName, &AppVerName, &Notice, &DefaultDirName, &DefaultGroupName, &UninstallIconName};
    }
    void DecodeFixed(const uint8_t* p);
    void EncodeFixed(std::vector<uint8_t>& out) const;
};

// Index of each entry list in the header's counts.
enum ListIndex {
    kDirList, kFileList, kIconList, kIniList, kRegList,
    kDeleteBeforeList, kDeleteAtUninstallList, kRunList, kUninstallRunList
};

namespace DirFlag {
constexpr uint8_t NeverUninstall = 0x01, RemoveAfterSetup = 0x02, AlwaysRecord = 0x04;
}
struct DirItem : VersionedRecord {
    static constexpr int kTexts = 1;
    static constexpr int kFixedSize = 9;
    std::string Name;
    uint8_t Flags = 0;
    std::array<std::string*, kTexts> Texts() { return {&Name}; }
    void DecodeFixed(const uint8_t* p);
    void EncodeFixed(std::vector<uint8_t>& out) const;
};

namespace CopyMode {
constexpr uint8_t VersionCheck = 0, OnlyIfMissing = 1, AlwaysOverwrite = 2, KeepNewer = 3;
}
namespace FileFlag {
constexpr uint8_t AskOverwrite = 0x01, NeverUninstall = 0x02, RestartReplace = 0x04, DeleteAfterSetup = 0x08,
                  RegisterServer = 0x10, SharedFile = 0x20, Readme = 0x40, Uninstaller = 0x80;
}
namespace FileFlag2 {
constexpr uint8_t CompareTimeStamps = 0x01, ReadExistingVersion = 0x04;
// The installed program cannot start without the file: it cannot be skipped.
constexpr uint8_t Required = 0x08;
}
struct FileItem : VersionedRecord {
    static constexpr int kTexts = 2;
    static constexpr int kFixedSize = 43;
    std::string DestName, FontName;
    uint64_t LastWriteTime = 0;  // FILETIME, local time
    uint32_t VersionMS = 0, VersionLS = 0;
    int32_t UncompressedSize = 0, CompressedSize = 0;
    uint32_t Checksum = 1;
    uint32_t Attributes = 0;
    uint8_t CopyMode = 0, Flags = 0, Flags2 = 0;
    std::array<std::string*, kTexts> Texts() { return {&DestName, &FontName}; }
    void DecodeFixed(const uint8_t* p);
    void EncodeFixed(std::vector<uint8_t>& out) const;
};

// Where a file's compressed data lies; stored as a 12-byte checked block.
struct DataLocation {
    static constexpr int kSize = 12;
    int32_t FirstDisk = 0, LastDisk = 0, Offset = 0;
    void Decode(const uint8_t* p);
    void Encode(std::vector<uint8_t>& out) const;
};

namespace IconFlag {
constexpr uint8_t NeverUninstall = 0x01, RunMinimized = 0x02, OnlyIfTargetExists = 0x04;
}
struct IconItem : VersionedRecord {
    static constexpr int kTexts = 5;
    static constexpr int kFixedSize = 13;
    std::string Name, Target, Parameters, WorkingDir, IconFile;
    int32_t IconIndex = 0;
    uint8_t Flags = 0;
    std::array<std::string*, kTexts> Texts() { return {&Name, &Target, &Parameters, &WorkingDir, &IconFile}; }
    void DecodeFixed(const uint8_t* p);
    void EncodeFixed(std::vector<uint8_t>& out) const;
};

namespace IniFlag {
constexpr uint8_t CreateKeyIfMissing = 0x01, DeleteKeyAtUninstall = 0x02, DeleteSectionAtUninstall = 0x04,
                  DeleteSectionIfEmpty = 0x08, WriteValue = 0x10;
}
struct IniItem : VersionedRecord {
    static constexpr int kTexts = 4;
    static constexpr int kFixedSize = 9;
    std::string File, Section, Key, Value;
    uint8_t Flags = 0;
    std::array<std::string*, kTexts> Texts() { return {&File, &Section, &Key, &Value}; }
    void DecodeFixed(const uint8_t* p);
    void EncodeFixed(std::vector<uint8_t>& out) const;
};

namespace RegType {
constexpr uint8_t None = 0, String = 1, ExpandString = 2, DWord = 3, Binary = 4;
}
namespace RegFlag {
constexpr uint8_t CreateValueIfMissing = 0x01, DeleteValueAtUninstall = 0x02, ClearValueAtUninstall = 0x04,
                  DeleteKeyAtUninstall = 0x08, DeleteKeyIfEmpty = 0x10;
}
struct RegItem : VersionedRecord {
    static constexpr int kTexts = 3;
    static constexpr int kFixedSize = 14;
    std::string Subkey, ValueName, ValueData;
    uint32_t RootKey = 0;  // a predefined registry handle as a 32-bit value
    uint8_t ValueType = 0, Flags = 0;
    std::array<std::string*, kTexts> Texts() { return {&Subkey, &ValueName, &ValueData}; }
    void DecodeFixed(const uint8_t* p);
    void EncodeFixed(std::vector<uint8_t>& out) const;
};

namespace EraseKind {
constexpr uint8_t Files = 0, FilesAndFolders = 1, FolderIfEmpty = 2;
}
struct EraseItem : VersionedRecord {
    static constexpr int kTexts = 1;
    static constexpr int kFixedSize = 9;
    std::string Name;
    uint8_t Kind = 0;
    std::array<std::string*, kTexts> Texts() { return {&Name}; }
    void DecodeFixed(const uint8_t* p);
    void EncodeFixed(std::vector<uint8_t>& out) const;
};

namespace ExecFlag {
constexpr uint8_t NoWait = 0x01;
}
struct ExecItem : VersionedRecord {
    static constexpr int kTexts = 3;
    static constexpr int kFixedSize = 9;
    std::string Program, Parameters, WorkingDir;
    uint8_t Flags = 0;
    std::array<std::string*, kTexts> Texts() { return {&Program, &Parameters, &WorkingDir}; }
    void DecodeFixed(const uint8_t* p);
    void EncodeFixed(std::vector<uint8_t>& out) const;
};

// Everything "SETUP.0" holds, after the version filter.
struct SetupData {
    InstallHeader Header;
    std::optional<std::string> LicenseText, InfoBeforeText, InfoAfterText;
    std::vector<DirItem> Dirs;
    std::vector<FileItem> Files;
    std::vector<DataLocation> Locations;  // one per kept file, same order
    std::vector<IconItem> Icons;
    std::vector<IniItem> IniEntries;
    std::vector<RegItem> RegEntries;
    std::vector<EraseItem> DeleteBeforeInstall, DeleteAtUninstall;
    std::vector<ExecItem> RunAfterInstall, RunAtUninstall;
    int64_t TotalSize = 0;
};

// Fits, not for this platform, Windows too old, Windows too new.
enum WinVersionCheck { kVersionFits = 0, kNotForPlatform = 1, kWindowsTooOld = 2, kWindowsTooNew = 3 };

WinVersionCheck CheckWinVersion(const WindowsPlatform& platform, uint32_t from, uint32_t before);
std::string FormatWinVersion(uint16_t word);

// Reads one checked block of exactly length bytes at the stream's position.
// Raises EZlibDataError when the block is damaged or does not hold length bytes.
void ReadCheckedBlock(SetupStream& file, uint8_t* buffer, int64_t length);

// Reads one entry record: Record::kTexts texts, then exactly the fixed part.
template <typename Record>
void ReadSetupEntry(SetupStream& file, Record& record);

// Reads the setup data at the stream's position, filtered for the platform.
// A wrong identifier, a version range that does not fit, or damaged data raise
// ESetupStop with the text the user is to see.
void LoadSetupData(SetupStream& file, const WindowsPlatform& platform, SetupData& data);

} // namespace setup
