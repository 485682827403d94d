/*
 * Parses a module's headers once, in the constructor, and later answers export lookups from the
 * values kept. Reads of header and table bytes go through CopyRaw, which checks the range and asks
 * the readable_ callback before touching memory. Exports turns relative addresses into mapping
 * offsets with Locate, so one search serves both the flat and the image layout. The mapping is not
 * copied: it must stay in place as long as the object is used.
 */
#include "module_image.h"

#include <cstring>

namespace {

constexpr uint16_t kDosSignature = 0x5A4D;     // "MZ"
constexpr uint32_t kNtSignature = 0x00004550;  // "PE\0\0"
constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr uint16_t kMagic64 = 0x20B;
constexpr uint64_t kDosHeaderBytes = 64, kNewHeaderAt = 60;
constexpr uint64_t kFileHeaderBytes = 20;
constexpr uint64_t kOptionalHeader64Bytes = 240;
constexpr uint64_t kSectionBytes = 40;
constexpr uint64_t kExportDirectoryBytes = 40;
constexpr uint32_t kExportEntry = 0;  // first data directory

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Widened to unsigned before the shift, so a high half of 0x8000 or more does not shift into a
// sign bit.
uint32_t Le32(const uint8_t* p) { return uint32_t(Le16(p)) | uint32_t(Le16(p + 2)) << 16; }

}  // namespace

ModuleImage::ModuleImage(const uint8_t* base, bool imageLayout, uint64_t fileSize, ReadableFn readable)
    : base_(base), imageLayout_(imageLayout), fileSize_(fileSize), readable_(std::move(readable)) {
    ReadHeaders();
}

bool ModuleImage::Is64Bit() const { return valid_ && machine_ == kMachineAmd64 && magic_ == kMagic64; }

void ModuleImage::ReadHeaders() {
    uint8_t dos[kDosHeaderBytes];
    if (!CopyRaw(0, dos, sizeof dos) || Le16(dos) != kDosSignature) return;
    // Read as signed and refused when negative, so nt stays below 2^31 and the 64-bit sums built
    // on it cannot wrap.
    const int32_t newHeader = int32_t(Le32(dos + kNewHeaderAt));
    if (newHeader < 0) return;
    const uint64_t nt = uint64_t(newHeader);
    uint8_t signature[4], file[kFileHeaderBytes];
    if (!CopyRaw(nt, signature, 4) || Le32(signature) != kNtSignature) return;
    if (!CopyRaw(nt + 4, file, sizeof file)) return;
    machine_ = Le16(file);
    const uint32_t sectionCount = Le16(file + 2);
    const uint32_t optionalSize = Le16(file + 16);
    const uint64_t optional = nt + 4 + kFileHeaderBytes;
    uint8_t magic[2];
    if (!CopyRaw(optional, magic, 2)) return;
    magic_ = Le16(magic);
    // Set before the machine test: a readable module of another kind counts as valid, and Is64Bit
    // turns it down by machine_ and magic_.
    valid_ = true;
    if (machine_ != kMachineAmd64 || magic_ != kMagic64 || optionalSize < kOptionalHeader64Bytes) return;
    uint8_t header[kOptionalHeader64Bytes];
    if (!CopyRaw(optional, header, sizeof header)) {
        valid_ = false;
        return;
    }
    // From here on Limit() bounds an image mapping by this size; the reads before it had only
    // readable_ to stop them.
    sizeOfImage_ = Le32(header + 56);
    sizeOfHeaders_ = Le32(header + 60);
    const uint32_t directories = Le32(header + 108);
    if (directories > kExportEntry) {
        exportRva_ = Le32(header + 112);
        exportSize_ = Le32(header + 116);
    }
    // The section table is read once; a module of more sections than the
    // loader takes is damaged.
    if (sectionCount > kMostSections) {
        valid_ = false;
        return;
    }
    // Uses the size the file states, not the 240 bytes read above, because the sections begin
    // after the whole optional header.
    const uint64_t table = optional + optionalSize;
    for (uint32_t i = 0; i < sectionCount; ++i) {
        uint8_t s[kSectionBytes];
        // An unreadable section table leaves the sections read so far: the
        // flat lookup then finds nothing beyond them.
        if (!CopyRaw(table + uint64_t(i) * kSectionBytes, s, sizeof s)) break;
        sections_.push_back({Le32(s + 12), Le32(s + 16), Le32(s + 20)});
    }
}

uint64_t ModuleImage::Limit() const {
    return imageLayout_ ? (sizeOfImage_ ? sizeOfImage_ : UINT64_MAX) : fileSize_;
}

bool ModuleImage::CopyRaw(uint64_t offset, void* out, uint64_t length) const {
    const uint64_t limit = Limit();
    // Subtracting instead of adding avoids overflow: with limit 100 and offset 90, a length of 20
    // fails against the 10 bytes left.
    if (offset > limit || length > limit - offset) return false;
    if (!readable_(base_ + offset, length)) return false;
    std::memcpy(out, base_ + offset, length);
    return true;
}

std::optional<ModuleImage::Span> ModuleImage::Locate(uint64_t rva) const {
    const uint64_t limit = Limit();
    if (imageLayout_) {
        if (rva >= limit) return std::nullopt;
        return Span{rva, limit - rva};
    }
    if (rva < sizeOfHeaders_) {
        const uint64_t end = sizeOfHeaders_ < limit ? sizeOfHeaders_ : limit;
        if (rva >= end) return std::nullopt;
        return Span{rva, end - rva};
    }
    for (const Section& s : sections_) {
        // Only bytes stored in the file match. A section at 0x1000 with 0x200 raw bytes at offset
        // 0x400 puts address 0x1010 at 0x410 with 0x1F0 bytes left; address 0x1200 is not found.
        if (rva >= s.address && rva - s.address < s.rawSize) {
            const uint64_t offset = s.rawOffset + (rva - s.address);
            if (offset >= limit) return std::nullopt;
            const uint64_t inSection = s.rawSize - (rva - s.address);
            return Span{offset, inSection < limit - offset ? inSection : limit - offset};
        }
    }
    return std::nullopt;
}

bool ModuleImage::Copy(uint64_t rva, void* out, uint64_t length) const {
    const auto span = Locate(rva);
    return span && length <= span->length && CopyRaw(span->offset, out, length);
}

bool ModuleImage::NameIs(uint64_t rva, const std::string& name) const {
    const auto span = Locate(rva);
    // Counting the terminator makes the match exact: a longer export that merely starts with
    // `name` fails on the byte after it.
    const uint64_t length = name.size() + 1;  // with its terminator
    if (!span || span->length < length || !readable_(base_ + span->offset, length)) return false;
    const uint8_t* at = base_ + span->offset;
    return std::memcmp(at, name.data(), name.size()) == 0 && at[name.size()] == 0;
}

bool ModuleImage::Exports(const std::string& name) const {
    if (!Is64Bit() || exportRva_ == 0 || exportSize_ < kExportDirectoryBytes) return false;
    // The whole directory is in the file: its size then bounds the work.
    const auto directory = Locate(exportRva_);
    if (!directory || directory->length < exportSize_) return false;
    uint8_t dir[kExportDirectoryBytes];
    if (!Copy(exportRva_, dir, sizeof dir)) return false;
    // For a directory of 140 bytes whose name table starts 40 bytes in, the check below allows at
    // most (140 - 40) / 4 = 25 names.
    const uint64_t count = Le32(dir + 24);
    const uint64_t names = Le32(dir + 32);
    // The table of name addresses lies inside the directory's own bytes, as
    // linkers write it: the count can then ask for no more work than the
    // directory's size, whatever it claims.
    if (names < exportRva_ || names - exportRva_ > exportSize_ || count > (exportSize_ - (names - exportRva_)) / 4)
        return false;
    // A linear search, so it does not depend on the names being sorted. An unreadable table entry
    // ends it, while an unreadable name just does not match.
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t nameRva[4];
        if (!Copy(names + 4 * i, nameRva, 4)) return false;
        if (NameIs(Le32(nameRva), name)) return true;
    }
    return false;
}
