/*
 * Reads the installer's data from one sequential stream: identifier, header, optional texts, then
 * the item lists in a fixed order. Header, texts, items and file locations each sit in a block
 * with checksums over head and data, stored plain or deflated. ReadSetupEntry unpacks a block into
 * a record, its strings first and then a fixed layout that DecodeFixed reads and EncodeFixed
 * writes. Items for other Windows versions are read but not kept. LoadSetupData turns damage
 * reported as EZlibDataError into a single message for the user.
 */
#include "setup_data.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "setup_errors.h"
#include "setup_stream.h"
#include "zinflate.h"

namespace setup {

namespace {

// Deflate never expands by more than this ratio (plus a few bytes of framing),
// so a block cannot claim more output than its input could give.
constexpr int64_t kMaxInflateRatio = 1032;
// The zlib code for a stream that cannot go on, here because its input ran out.
constexpr int kZlibBufferError = -5;

uint8_t GetU8(const uint8_t* p) { return *p; }
void PutU8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }

void DecodeVersions(VersionedRecord& r, const uint8_t* p) {
    r.FromVersion = GetU32(p);
    r.BeforeVersion = GetU32(p + 4);
}
void EncodeVersions(const VersionedRecord& r, std::vector<uint8_t>& out) {
    PutU32(out, r.FromVersion);
    PutU32(out, r.BeforeVersion);
}

// StoredSize is the number of deflated bytes that follow, or kStoredUncompressed when the data is
// stored plain; Size is the length after unpacking.
struct BlockHead {
    uint32_t HeadChecksum;
    int32_t StoredSize;
    int32_t Size;
    uint32_t DataChecksum;
};

BlockHead ReadBlockHead(SetupStream& file) {
    uint8_t raw[kCheckedBlockHead];
    if (file.Read(raw, sizeof raw) != sizeof raw) throw EZlibDataError();
    BlockHead head{GetU32(raw), GetI32(raw + 4), GetI32(raw + 8), GetU32(raw + 12)};
    // The checksum covers the twelve bytes after itself, and is verified before any size in the
    // head is used.
    if (Adler32(1, raw + 4, 12) != head.HeadChecksum) throw EZlibDataError();
    return head;
}

// The head's sizes must describe data that really follows in the stream.
void CheckBlockSizes(const BlockHead& head, const SetupStream& file) {
    int64_t remaining = int64_t(file.Remaining());
    if (head.Size < 0) throw EZlibDataError();
    if (head.StoredSize == kStoredUncompressed) {
        if (head.Size > remaining) throw EZlibDataError();
    } else {
        if (head.StoredSize < 0 || head.StoredSize > remaining) throw EZlibDataError();
        // Computed in 64 bits so that the product cannot overflow: 100 stored bytes may claim at
        // most 100 * 1032 + 64 = 103264.
        if (head.Size > int64_t(head.StoredSize) * kMaxInflateRatio + 64) throw EZlibDataError();
    }
}

// Fills buffer with exactly length bytes, which ReadCheckedBlock has already matched with the
// head's Size. The buffer may have been written to when this raises, so its content counts only
// after a normal return.
void ReadBody(SetupStream& file, const BlockHead& head, uint8_t* buffer, int64_t length) {
    uint32_t checksum;
    if (head.StoredSize == kStoredUncompressed) {
        if (length > 0 && file.Read(buffer, size_t(length)) != size_t(length)) throw EZlibDataError();
        checksum = Adler32(1, buffer, size_t(length));
    } else {
        InflateResult r{};
        try {
            r = InflateBlock({&file, nullptr}, head.StoredSize, buffer, length);
        } catch (const EZlibInternalError& e) {
            // The stream stops before its end within the block: a damaged block.
            if (e.Code == kZlibBufferError) throw EZlibDataError();
            // Other internal errors are not signs of a short block and go up unchanged.
            throw;
        }
        // Less output than the head promised is as damaged as more.
        if (!r.Complete || int64_t(r.Written) != length) throw EZlibDataError();
        checksum = r.Checksum;
    }
    if (checksum != head.DataChecksum) throw EZlibDataError();
}

// The bytes are left uninitialised, since ReadBody fills them. A failed allocation leaves as the
// program's own exception type.
std::unique_ptr<uint8_t[]> AllocateBlock(int64_t size) {
    try {
        return std::unique_ptr<uint8_t[]>(new uint8_t[size_t(size) + 1]);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

// Every entry is read, even one that is then dropped, because the next list starts where this one
// ends.
template <typename Record>
void ReadList(SetupStream& file, const WindowsPlatform& platform, int32_t count, std::vector<Record>& list) {
    for (int32_t i = 0; i < count; ++i) {
        Record record;
        ReadSetupEntry(file, record);
        if (CheckWinVersion(platform, record.FromVersion, record.BeforeVersion) == kVersionFits)
            list.push_back(std::move(record));
    }
}

std::string VersionStop(const WindowsPlatform& platform, WinVersionCheck check, uint32_t from, uint32_t before) {
    // A version bound carries two versions: the upper word for NT, the lower for other Windows.
    // The message shows the one that CheckWinVersion compared.
    auto word = [&](uint32_t v) { return FormatWinVersion(uint16_t(platform.OnNT ? v >> 16 : v & 0xFFFF)); };
    switch (check) {
    case kNotForPlatform:
        return platform.OnNT ? "This program will not run on Windows NT." : "This program must be run on Windows NT.";
    case kWindowsTooOld:
        return platform.OnNT ? "This program requires Windows NT version " + word(from) + " or later."
                             : "This program requires Windows version " + word(from) + " or later.";
    case kWindowsTooNew:
        return platform.OnNT ? "This program cannot be installed on Windows NT version " + word(before) + " or later."
                             : "This program cannot be installed on Windows version " + word(before) + " or later.";
    case kVersionFits:
        break;
    }
    return {};
}

const char kCorruptedStop[] = "The setup files are corrupted. Please obtain a new copy of the program.";

} // namespace

// The nine counts take bytes 0 to 35, which is why LicenseSize stands at 36; another count would
// move every later offset. No length is checked here: ReadSetupEntry has made sure that exactly
// kFixedSize bytes remain.
void InstallHeader::DecodeFixed(const uint8_t* p) {
    for (size_t i = 0; i < Counts.size(); ++i) Counts[i] = GetI32(p + 4 * i);
    LicenseSize = GetI32(p + 36);
    InfoBeforeSize = GetI32(p + 40);
    InfoAfterSize = GetI32(p + 44);
    FromVersion = GetU32(p + 48);
    BeforeVersion = GetU32(p + 52);
    BackColor = GetI32(p + 56);
    Flags = GetU8(p + 60);
    Flags2 = GetU8(p + 61);
}

// Must write the fields in the order and widths that DecodeFixed expects, since its offsets are
// fixed numbers.
void InstallHeader::EncodeFixed(std::vector<uint8_t>& out) const {
    for (int32_t c : Counts) PutI32(out, c);
    PutI32(out, LicenseSize);
    PutI32(out, InfoBeforeSize);
    PutI32(out, InfoAfterSize);
    PutU32(out, FromVersion);
    PutU32(out, BeforeVersion);
    PutI32(out, BackColor);
    PutU8(out, Flags);
    PutU8(out, Flags2);
}

// As in the other items, the two version bounds take the first eight bytes and the item's own
// fields start at offset 8.
void DirItem::DecodeFixed(const uint8_t* p) {
    DecodeVersions(*this, p);
    Flags = GetU8(p + 8);
}
void DirItem::EncodeFixed(std::vector<uint8_t>& out) const {
    EncodeVersions(*this, out);
    PutU8(out, Flags);
}

void FileItem::DecodeFixed(const uint8_t* p) {
    DecodeVersions(*this, p);
    // Two 32-bit halves, the low one first. The high half is widened before the shift, because
    // shifting a 32-bit value by 32 is undefined.
    LastWriteTime = uint64_t(GetU32(p + 8)) | uint64_t(GetU32(p + 12)) << 32;
    VersionMS = GetU32(p + 16);
    VersionLS = GetU32(p + 20);
    UncompressedSize = GetI32(p + 24);
    CompressedSize = GetI32(p + 28);
    Checksum = GetU32(p + 32);
    Attributes = GetU32(p + 36);
    CopyMode = GetU8(p + 40);
    Flags = GetU8(p + 41);
    Flags2 = GetU8(p + 42);
}
void FileItem::EncodeFixed(std::vector<uint8_t>& out) const {
    EncodeVersions(*this, out);
    PutU32(out, uint32_t(LastWriteTime));
    PutU32(out, uint32_t(LastWriteTime >> 32));
    PutU32(out, VersionMS);
    PutU32(out, VersionLS);
    PutI32(out, UncompressedSize);
    PutI32(out, CompressedSize);
    PutU32(out, Checksum);
    PutU32(out, Attributes);
    PutU8(out, CopyMode);
    PutU8(out, Flags);
    PutU8(out, Flags2);
}

// Unlike the items, a location has neither strings nor version bounds, so it is read straight from
// its block without ReadSetupEntry.
void DataLocation::Decode(const uint8_t* p) {
    FirstDisk = GetI32(p);
    LastDisk = GetI32(p + 4);
    Offset = GetI32(p + 8);
}
void DataLocation::Encode(std::vector<uint8_t>& out) const {
    PutI32(out, FirstDisk);
    PutI32(out, LastDisk);
    PutI32(out, Offset);
}

void IconItem::DecodeFixed(const uint8_t* p) {
    DecodeVersions(*this, p);
    IconIndex = GetI32(p + 8);
    Flags = GetU8(p + 12);
}
void IconItem::EncodeFixed(std::vector<uint8_t>& out) const {
    EncodeVersions(*this, out);
    PutI32(out, IconIndex);
    PutU8(out, Flags);
}

void IniItem::DecodeFixed(const uint8_t* p) {
    DecodeVersions(*this, p);
    Flags = GetU8(p + 8);
}
void IniItem::EncodeFixed(std::vector<uint8_t>& out) const {
    EncodeVersions(*this, out);
    PutU8(out, Flags);
}

// RootKey takes bytes 8 to 11, so the single-byte fields follow at 12 and 13.
void RegItem::DecodeFixed(const uint8_t* p) {
    DecodeVersions(*this, p);
    RootKey = GetU32(p + 8);
    ValueType = GetU8(p + 12);
    Flags = GetU8(p + 13);
}
void RegItem::EncodeFixed(std::vector<uint8_t>& out) const {
    EncodeVersions(*this, out);
    PutU32(out, RootKey);
    PutU8(out, ValueType);
    PutU8(out, Flags);
}

void EraseItem::DecodeFixed(const uint8_t* p) {
    DecodeVersions(*this, p);
    Kind = GetU8(p + 8);
}
void EraseItem::EncodeFixed(std::vector<uint8_t>& out) const {
    EncodeVersions(*this, out);
    PutU8(out, Kind);
}

void ExecItem::DecodeFixed(const uint8_t* p) {
    DecodeVersions(*this, p);
    Flags = GetU8(p + 8);
}
void ExecItem::EncodeFixed(std::vector<uint8_t>& out) const {
    EncodeVersions(*this, out);
    PutU8(out, Flags);
}

// The lower bound is inclusive and the upper one exclusive: from 0x0400 and before 0x0500 admit
// 4.0 and 4.10 but not 5.0. A lower bound of 0 means the item is not for this platform at all, so
// it is tested first; an upper bound of 0 means no limit.
WinVersionCheck CheckWinVersion(const WindowsPlatform& platform, uint32_t from, uint32_t before) {
    uint16_t c = platform.WinVersion;
    uint16_t f = uint16_t(platform.OnNT ? from >> 16 : from);
    uint16_t b = uint16_t(platform.OnNT ? before >> 16 : before);
    if (f == 0) return kNotForPlatform;
    if (f > c) return kWindowsTooOld;
    if (b != 0 && b <= c) return kWindowsTooNew;
    return kVersionFits;
}

std::string FormatWinVersion(uint16_t word) {
    int major = word >> 8, minor = word & 0xFF;
    char text[16];
    // A minor that is a multiple of ten loses its last digit, others get two digits: 0x030A gives
    // "3.1", 0x0400 "4.0", 0x0333 "3.51" and 0x0401 "4.01".
    if (minor % 10 == 0)
        std::snprintf(text, sizeof text, "%d.%.*d", major, 1, minor / 10);
    else
        std::snprintf(text, sizeof text, "%d.%.*d", major, 2, minor);
    return text;
}

void ReadCheckedBlock(SetupStream& file, uint8_t* buffer, int64_t length) {
    BlockHead head = ReadBlockHead(file);
    // Compared before anything is written, so a block of another size cannot overrun the caller's
    // buffer.
    if (head.Size != length) throw EZlibDataError();
    CheckBlockSizes(head, file);
    ReadBody(file, head, buffer, length);
}

// Reads one block whose size is not known beforehand and splits it into the record's strings and
// fixed part. The strings are filled in the order Texts() lists them, so that order is part of the
// file format.
template <typename Record>
void ReadSetupEntry(SetupStream& file, Record& record) {
    uint64_t start = file.Position();
    BlockHead head = ReadBlockHead(file);
    // Checked before allocating, so that a damaged size cannot demand memory the stream could
    // never fill.
    CheckBlockSizes(head, file);
    // Goes back to the head, since ReadCheckedBlock reads the block from its start.
    file.Seek(start);
    int64_t size = head.Size;
    auto buffer = AllocateBlock(size);
    ReadCheckedBlock(file, buffer.get(), size);

    const uint8_t* p = buffer.get();
    int64_t left = size;
    // Each string is a four-byte length and then its bytes: "ab" followed by an empty string takes
    // 4 + 2 + 4 = 10 bytes. left is what remains unread, and both the length field and the bytes
    // are checked against it before they are touched.
    for (std::string* text : record.Texts()) {
        if (left < 4) throw EZlibDataError();
        int32_t length = GetI32(p);
        p += 4;
        left -= 4;
        if (length < 0 || length > left) throw EZlibDataError();
        text->assign(reinterpret_cast<const char*>(p), size_t(length));
        p += length;
        left -= length;
    }
    // A fixed part of any other size is a different or damaged record.
    if (left != Record::kFixedSize) throw EZlibDataError();
    record.DecodeFixed(p);
}

// The template's body is visible only here, so a record type read from another source file needs
// its own line in this list.
template void ReadSetupEntry(SetupStream&, InstallHeader&);
template void ReadSetupEntry(SetupStream&, DirItem&);
template void ReadSetupEntry(SetupStream&, FileItem&);
template void ReadSetupEntry(SetupStream&, IconItem&);
template void ReadSetupEntry(SetupStream&, IniItem&);
template void ReadSetupEntry(SetupStream&, RegItem&);
template void ReadSetupEntry(SetupStream&, EraseItem&);
template void ReadSetupEntry(SetupStream&, ExecItem&);

// Appends to the lists in data, so it expects a fresh SetupData; after an exception data may be
// partly filled.
void LoadSetupData(SetupStream& file, const WindowsPlatform& platform, SetupData& data) {
    char identifier[sizeof kSetupIdentifier];
    if (file.Read(identifier, sizeof identifier) != sizeof identifier ||
        std::memcmp(identifier, kSetupIdentifier, sizeof identifier) != 0)
        throw ESetupStop("The setup files are corrupted, or are incompatible with this version of Setup. "
                         "Please correct the problem or obtain a new copy of the program.");
    try {
        InstallHeader& h = data.Header;
        ReadSetupEntry(file, h);
        WinVersionCheck check = CheckWinVersion(platform, h.FromVersion, h.BeforeVersion);
        // The program's own range is checked before the lists are read, so an unsuitable Windows
        // gets its specific message early.
        if (check != kVersionFits) throw ESetupStop(VersionStop(platform, check, h.FromVersion, h.BeforeVersion));
        // A negative count would otherwise pass as an empty list.
        for (int32_t count : h.Counts)
            if (count < 0) throw EZlibDataError();

        // A size of 0 means that the stream has no block for this text, and the optional stays
        // without a value. Otherwise the block must have exactly the size given in the header.
        auto readText = [&](int32_t size, std::optional<std::string>& text) {
            if (size < 0) throw EZlibDataError();
            if (size == 0) return;
            text.emplace();
            text->resize(size_t(size));
            ReadCheckedBlock(file, reinterpret_cast<uint8_t*>(text->data()), size);
        };
        readText(h.LicenseSize, data.LicenseText);
        readText(h.InfoBeforeSize, data.InfoBeforeText);
        readText(h.InfoAfterSize, data.InfoAfterText);

        ReadList(file, platform, h.Counts[kDirList], data.Dirs);

        // The stream holds all file items first and then as many locations, matched by position.
        // Both are collected whole, and filtering waits until each item has its partner.
        std::vector<FileItem> files;
        std::vector<DataLocation> locations;
        for (int32_t i = 0; i < h.Counts[kFileList]; ++i) {
            FileItem item;
            ReadSetupEntry(file, item);
            if (item.UncompressedSize < 0 || item.CompressedSize < 0) throw EZlibDataError();
            files.push_back(std::move(item));
        }
        for (int32_t i = 0; i < h.Counts[kFileList]; ++i) {
            uint8_t raw[DataLocation::kSize];
            ReadCheckedBlock(file, raw, sizeof raw);
            DataLocation location;
            location.Decode(raw);
            // The last disk may equal the first, for a file that lies on one disk, but may not
            // come before it.
            if (location.FirstDisk < 0 || location.LastDisk < location.FirstDisk || location.Offset < 0)
                throw EZlibDataError();
            locations.push_back(location);
        }
        // A file outside the version range leaves together with its location.
        for (size_t i = 0; i < files.size(); ++i) {
            if (CheckWinVersion(platform, files[i].FromVersion, files[i].BeforeVersion) != kVersionFits) continue;
            // Both lists grow together, so the same index in Files and Locations means the same
            // file.
            data.Files.push_back(std::move(files[i]));
            data.Locations.push_back(locations[i]);
        }

        // These calls follow the order of the lists in the stream; swapping two would decode one
        // kind of item as another.
        ReadList(file, platform, h.Counts[kIconList], data.Icons);
        ReadList(file, platform, h.Counts[kIniList], data.IniEntries);
        ReadList(file, platform, h.Counts[kRegList], data.RegEntries);
        ReadList(file, platform, h.Counts[kDeleteBeforeList], data.DeleteBeforeInstall);
        ReadList(file, platform, h.Counts[kDeleteAtUninstallList], data.DeleteAtUninstall);
        ReadList(file, platform, h.Counts[kRunList], data.RunAfterInstall);
        ReadList(file, platform, h.Counts[kUninstallRunList], data.RunAtUninstall);
    } catch (const EZlibDataError&) {
        throw ESetupStop(kCorruptedStop);
    }
    // Only the files kept for this Windows count towards the total.
    data.TotalSize = 0;
    for (const FileItem& f : data.Files) data.TotalSize += f.UncompressedSize;
}

} // namespace setup
