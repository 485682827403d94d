// The uninstall log: the records of every change an installation made, kept
// in memory while it runs, written beside the uninstaller when it succeeds,
// and read back (checked, as outside data) by the uninstaller. Portable: the
// undo run itself lives in uninstall_log_win.*.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "setup_errors.h"

namespace setup {

enum LogType : uint8_t {
    LogRun = 0, LogDelete = 1, LogFile = 2, LogProgman = 3, LogIniValue = 4,
    LogIniSection = 5, LogKeyTree = 6, LogClearValue = 7, LogKeyIfEmpty = 8, LogDeleteValue = 9
};
constexpr uint8_t kLastLogType = LogDeleteValue;

// Bits of a record's extra, by record type.
namespace RunExtra {
constexpr int32_t NoWait = 0x01;
}
namespace DeleteExtra {
constexpr int32_t OnlyUninstalling = 0x01, IsFolder = 0x02, DeleteFiles = 0x04, Recursive = 0x08,
                  NotifyShell = 0x10;
}
namespace FileExtra {
constexpr int32_t Existed = 0x01, Font = 0x04, SharedCount = 0x08, Registered = 0x10, NotifyShell = 0x20;
}
namespace IniSectionExtra {
constexpr int32_t OnlyIfEmpty = 0x01;
}

constexpr size_t kMaxRecordData = 64985;
constexpr size_t kRecordHeadSize = 15;  // two links, extra, type, length
constexpr size_t kLogHeaderSize = 340;
constexpr size_t kLogAppIdField = 64, kLogFolderField = 260;
constexpr char kLogIdentifier[8] = {'u', '1', '1', '1', '-', '3', '2', 0x1A};
// The first of the header's three spare bytes says how the log is closed: 0
// (logs of earlier builds) by nothing, kLogChecked by a CRC-32 of every byte
// before it (header and records), 4 bytes after the last record. A bit
// changed anywhere in such a log makes it damaged.
constexpr size_t kLogFormatAt = 337;
constexpr uint8_t kLogUnchecked = 0, kLogChecked = 1;
constexpr size_t kLogChecksumSize = 4;

struct UndoRecord {
    int32_t Extra = 0;
    uint8_t Type = 0;
    std::string Data;  // zero-terminated texts, one after the other

    // Text i: the zero-terminated text after the i-th zero byte; empty past the end.
    std::string Text(int i) const;
};

// A damaged uninstall log: nothing may be undone from it.
class EDamagedLog : public Exception {
public:
    EDamagedLog() : Exception("The uninstall log file is damaged") {}
};

class TUndoChanges {
public:
    TUndoChanges() = default;
    TUndoChanges(std::string appId, uint8_t flag) : AppId(std::move(appId)), Flag(flag) {}

    void Add(LogType type, std::initializer_list<std::string> texts, int32_t extra);
    // Data longer than a record holds is cut at the last text boundary that
    // fits; the kept data always end with a zero byte.
    void AddData(LogType type, int32_t extra, const char* data, size_t length);
    void Clear();
    bool Empty() const { return Records.empty(); }

    std::string AppId;
    std::string UninstallFolder;
    uint8_t Flag = 0;
    std::vector<UndoRecord> Records;  // oldest first
};

// The log file's bytes: the 340-byte header, then every record oldest first,
// then the checksum.
std::vector<uint8_t> EncodeUninstallLog(const TUndoChanges& log);
// Reads a log file's bytes, with or without the checksum; the checksum and
// every length and count are checked against the data. Raises EDamagedLog.
TUndoChanges DecodeUninstallLog(const uint8_t* data, size_t size);

} // namespace setup
