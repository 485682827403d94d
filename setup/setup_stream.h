// Byte sources the setup data is read from: the setup files on disk, or memory
// (tests, the fuzz target). Sizes and positions are 64-bit throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace setup {

class SetupStream {
public:
    virtual ~SetupStream() = default;
    // Reads up to size bytes; fewer only at the end. An I/O failure raises EInOutError.
    virtual size_t Read(void* buffer, size_t size) = 0;
    virtual uint64_t Position() const = 0;
    // Positions past the end are refused with EInOutError.
    virtual void Seek(uint64_t position) = 0;
    virtual uint64_t Size() const = 0;
    // The file's path, for messages; empty for data in memory.
    virtual std::string Name() const { return {}; }

    uint64_t Remaining() const { return Size() > Position() ? Size() - Position() : 0; }
};

class MemoryStream : public SetupStream {
public:
    MemoryStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit MemoryStream(const std::vector<uint8_t>& data) : MemoryStream(data.data(), data.size()) {}

    size_t Read(void* buffer, size_t size) override;
    uint64_t Position() const override { return pos_; }
    void Seek(uint64_t position) override;
    uint64_t Size() const override { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A read-only file through the C library (host tools and native tests).
class StdFileStream : public SetupStream {
public:
    explicit StdFileStream(const std::string& path);
    ~StdFileStream() override;
    StdFileStream(const StdFileStream&) = delete;
    StdFileStream& operator=(const StdFileStream&) = delete;

    size_t Read(void* buffer, size_t size) override;
    uint64_t Position() const override { return pos_; }
    void Seek(uint64_t position) override;
    uint64_t Size() const override { return size_; }

private:
    std::FILE* file_;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
};

// Little-endian fields of the setup data.
inline uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t GetI32(const uint8_t* p) { return int32_t(GetU32(p)); }
inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline void PutI32(std::vector<uint8_t>& out, int32_t v) { PutU32(out, uint32_t(v)); }

} // namespace setup
