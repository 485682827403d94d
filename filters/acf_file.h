#pragma once
// The custom filter's file: 27 signed 16-bit values, most significant byte
// first: the 25 cells row by row, the divisor and the bias (54 bytes).
// Portable; paths are UTF-8.
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "convolution.h"

constexpr size_t kAcfFileSize = 54;

struct AcfValues {
    KernelValues cells{};
    int16_t divisor = 1;
    int16_t bias = 0;
    bool operator==(const AcfValues&) const = default;
};

// A filter file that could not be opened or is too short to hold a filter.
class EAcfRead : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A filter file that could not be created or written completely.
class EAcfWrite : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes after the first 54 are ignored; fewer than 54 throw EAcfRead.
AcfValues DecodeAcf(const uint8_t* data, size_t size);
std::array<uint8_t, kAcfFileSize> EncodeAcf(const AcfValues& values);

AcfValues ReadAcfFile(const std::string& path);
// Writes beside the target and replaces it only once all was written; on a
// failure the old file stays and no partial file is left.
void WriteAcfFile(const std::string& path, const AcfValues& values);
