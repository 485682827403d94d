#pragma once
// Memory for generated code: written while writable only, then switched to
// executable and read-only. Never writable and executable at once.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

// Raised when code memory cannot be had or protected.
class EFilterCode : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ExecutableMemory {
public:
    // Copies the parts one after the other (each 16-byte aligned) and seals them.
    explicit ExecutableMemory(const std::vector<const std::vector<uint8_t>*>& parts);
    ~ExecutableMemory();
    ExecutableMemory(const ExecutableMemory&) = delete;
    ExecutableMemory& operator=(const ExecutableMemory&) = delete;

    // Start of part n.
    const void* Part(size_t n) const { return base_ + offsets_[n]; }

private:
    void Release();
    uint8_t* base_ = nullptr;
    size_t size_ = 0;
    std::vector<size_t> offsets_;
};
