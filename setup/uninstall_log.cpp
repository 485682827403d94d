/*
 * Collects undo records in memory and turns them into the log file's bytes and back. Adding a
 * record makes sure its data end with a zero byte and stay within kMaxRecordData, which is what
 * the decoder later demands. The encoder closes header and records with a CRC-32. The decoder
 * returns a whole log or raises EDamagedLog, so no caller sees part of a damaged one.
 */
#include "uninstall_log.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "setup_stream.h"

namespace setup {

// Skips i zero bytes and takes what stands before the next. For the texts "a", "" and "b", Text(1)
// is empty, Text(2) is "b" and Text(3) is empty again, so a missing text looks like an empty one.
std::string UndoRecord::Text(int i) const {
    size_t start = 0;
    for (; i > 0; --i) {
        size_t zero = Data.find('\0', start);
        if (zero == std::string::npos) return {};
        start = zero + 1;
    }
    if (start >= Data.size()) return {};
    size_t end = Data.find('\0', start);
    return Data.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void TUndoChanges::Add(LogType type, std::initializer_list<std::string> texts, int32_t extra) {
    std::string data;
    for (const std::string& t : texts) {
        // A text must hold no zero byte of its own, which would shift the number of each later
        // text.
        data += t;
        data += '\0';
    }
    AddData(type, extra, data.data(), data.size());
}

void TUndoChanges::AddData(LogType type, int32_t extra, const char* data, size_t length) {
    UndoRecord r;
    r.Type = type;
    r.Extra = extra;
    if (length > kMaxRecordData) {
        // Keep whole texts only, so every text a reader finds is one that was given.
        size_t keep = kMaxRecordData;
        while (keep > 0 && data[keep - 1] != '\0') --keep;
        // Without a zero byte to cut at, one byte less is kept to leave room for the closing zero.
        length = keep > 0 ? keep : kMaxRecordData - 1;
    }
    r.Data.assign(data, length);
    // Empty data become a single zero byte, because the decoder refuses length 0.
    if (r.Data.empty() || r.Data.back() != '\0') {
        // At exactly the largest size there is no room to append, so the last byte gives way.
        if (r.Data.size() == kMaxRecordData) r.Data.back() = '\0';
        else r.Data.push_back('\0');
    }
    Records.push_back(std::move(r));
}

void TUndoChanges::Clear() {
    Records.clear();
    AppId.clear();
    UninstallFolder.clear();
    Flag = 0;
}

namespace {

uint32_t LogChecksum(const uint8_t* data, size_t size) {
    return uint32_t(crc32(0L, data, uInt(size)));
}

// Writes no terminator: the callers rely on the header being zeroed beforehand.
void PutField(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t size) {
    std::memcpy(out.data() + at, text.data(), std::min(text.size(), size));
}

} // namespace

std::vector<uint8_t> EncodeUninstallLog(const TUndoChanges& log) {
    std::vector<uint8_t> out(kLogHeaderSize, 0);
    std::memcpy(out.data(), kLogIdentifier, sizeof kLogIdentifier);
    int32_t count = 0;
    for (const UndoRecord& r : log.Records) {
        // The two links have no meaning in the file: written as zero.
        PutU32(out, 0);
        PutU32(out, 0);
        PutI32(out, r.Extra);
        out.push_back(r.Type);
        // Records can be filled directly, so the limit is applied again; 64985 is 0xFDD9 and is
        // written as D9 FD.
        uint16_t length = uint16_t(std::min(r.Data.size(), kMaxRecordData));
        out.push_back(uint8_t(length));
        out.push_back(uint8_t(length >> 8));
        out.insert(out.end(), r.Data.begin(), r.Data.begin() + length);
        ++count;
    }
    // The count is known only after the loop and is patched in low byte first: 258 becomes 02 01
    // 00 00.
    for (int i = 0; i < 4; ++i) out[8 + i] = uint8_t(uint32_t(count) >> (8 * i));
    std::string appId = log.AppId.substr(0, kLogAppIdField - 1);
    // A length byte and up to 63 bytes of id fill 12 to 75, the zero-terminated folder 76 to 335.
    out[12] = uint8_t(appId.size());
    PutField(out, 13, appId, appId.size());
    PutField(out, 12 + kLogAppIdField, log.UninstallFolder.substr(0, kLogFolderField - 1), kLogFolderField - 1);
    out[336] = log.Flag;
    out[kLogFormatAt] = kLogChecked;
    // The sum is taken before its own bytes are appended, and after the last header byte is set.
    PutU32(out, LogChecksum(out.data(), out.size()));
    return out;
}

TUndoChanges DecodeUninstallLog(const uint8_t* data, size_t size) {
    if (size < kLogHeaderSize || std::memcmp(data, kLogIdentifier, sizeof kLogIdentifier) != 0)
        throw EDamagedLog();
    if (data[kLogFormatAt] == kLogChecked) {
        if (size - kLogHeaderSize < kLogChecksumSize) throw EDamagedLog();
        // From here on size leaves the checksum out, so the records must end where it begins.
        size -= kLogChecksumSize;
        if (GetU32(data + size) != LogChecksum(data, size)) throw EDamagedLog();
    } else if (data[kLogFormatAt] != kLogUnchecked) {
        throw EDamagedLog();
    }
    int32_t count = GetI32(data + 8);
    uint8_t idLength = data[12];
    const uint8_t* folder = data + 12 + kLogAppIdField;
    const void* folderEnd = std::memchr(folder, 0, kLogFolderField);
    if (count < 0 || idLength >= kLogAppIdField || !folderEnd) throw EDamagedLog();
    // Each record takes at least its head, so the count cannot exceed what the file holds.
    if (uint64_t(count) > (size - kLogHeaderSize) / kRecordHeadSize) throw EDamagedLog();

    TUndoChanges log(std::string(reinterpret_cast<const char*>(data + 13), idLength), data[336]);
    log.UninstallFolder.assign(reinterpret_cast<const char*>(folder));
    log.Records.reserve(size_t(count));
    size_t pos = kLogHeaderSize;
    for (int32_t i = 0; i < count; ++i) {
        // pos never passes size, so the subtraction cannot wrap.
        if (size - pos < kRecordHeadSize) throw EDamagedLog();
        const uint8_t* head = data + pos;
        size_t length = size_t(head[13]) | size_t(head[14]) << 8;
        uint8_t type = head[12];
        if (type > kLastLogType || length == 0 || length > kMaxRecordData || size - pos - kRecordHeadSize < length)
            throw EDamagedLog();
        const uint8_t* text = head + kRecordHeadSize;
        // Every text ends inside its record.
        if (text[length - 1] != 0) throw EDamagedLog();
        UndoRecord r;
        r.Extra = GetI32(head + 8);
        r.Type = type;
        r.Data.assign(reinterpret_cast<const char*>(text), length);
        log.Records.push_back(std::move(r));
        pos += kRecordHeadSize + length;
    }
    if (pos != size) throw EDamagedLog();
    return log;
}

} // namespace setup
