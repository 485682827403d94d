#pragma once
// A plug-in module's headers and export directory, read from a mapping that
// may hold any bytes: every offset is checked against the mapping and the
// work on the export names is bounded by the export directory's own size.
// Portable; the scan hands it the module it loaded as data.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class ModuleImage {
public:
    // Whether `length` bytes at `at` may be read (all mapped and readable).
    using ReadableFn = std::function<bool(const uint8_t* at, uint64_t length)>;

    // `base` is the start of the mapping: the file's bytes as they lie on disk
    // (flat), or sections placed at their relative addresses (imageLayout).
    // A flat mapping holds fileSize bytes; an image one the image's size.
    ModuleImage(const uint8_t* base, bool imageLayout, uint64_t fileSize, ReadableFn readable);

    // An x64 module.
    bool Is64Bit() const;
    // Whether the export directory names `name`.
    bool Exports(const std::string& name) const;

    // The loader takes no module of more sections than this.
    static constexpr uint32_t kMostSections = 96;

private:
    struct Section {
        uint64_t address, rawSize, rawOffset;
    };
    struct Span {
        uint64_t offset, length;  // in the mapping; length up to where the bytes end
    };

    void ReadHeaders();
    bool CopyRaw(uint64_t offset, void* out, uint64_t length) const;
    uint64_t Limit() const;
    // Where a relative address lies in the mapping, and how many bytes follow
    // it there; empty when it is not in the file.
    std::optional<Span> Locate(uint64_t rva) const;
    bool Copy(uint64_t rva, void* out, uint64_t length) const;
    // Whether a zero-terminated name at rva is `name`.
    bool NameIs(uint64_t rva, const std::string& name) const;

    const uint8_t* base_;
    bool imageLayout_;
    uint64_t fileSize_;
    ReadableFn readable_;
    bool valid_ = false;
    uint16_t machine_ = 0;
    uint16_t magic_ = 0;
    uint64_t sizeOfImage_ = 0;
    uint64_t sizeOfHeaders_ = 0;
    uint64_t exportRva_ = 0;
    uint64_t exportSize_ = 0;
    std::vector<Section> sections_;
};
