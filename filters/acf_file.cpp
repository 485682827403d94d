/*
 * Turns a filter's values into a fixed block of bytes and back, and moves that block to and from
 * disk. Reading passes on whatever bytes the file gave and leaves the length check to the decoder.
 * Writing encodes first, then gives the whole block to a save object and commits it last.
 */
#include "acf_file.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "safefile.h"
#include "stream.h"

#ifdef _WIN32
#include <windows.h>

#include "utf8.h"
#endif

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File OpenFile(const std::string& path, const char* mode) {
#ifdef _WIN32
    // The narrow open call of Windows would not take the path as UTF-8 by default, so path and
    // mode are both widened.
    return File(_wfopen(Utf8ToWide(path).c_str(), Utf8ToWide(mode).c_str()));
#else
    return File(std::fopen(path.c_str(), mode));
#endif
}

// The cast to 16 bits restores the sign: bytes FF FE give 0xFFFE, which is -2.
int16_t ReadValue(const uint8_t* at) { return int16_t(uint16_t(at[0] << 8 | at[1])); }

void PutValue(uint8_t* at, int16_t v) {
    at[0] = uint8_t(uint16_t(v) >> 8);
    at[1] = uint8_t(uint16_t(v) & 0xFF);
}

}  // namespace

AcfValues DecodeAcf(const uint8_t* data, size_t size) {
    if (!data || size < kAcfFileSize) throw EAcfRead("the filter file is too short");
    AcfValues values;
    for (size_t i = 0; i < values.cells.size(); ++i) values.cells[i] = ReadValue(data + 2 * i);
    // The 25 cells fill bytes 0 to 49, so the divisor starts at 50 and the bias at 52.
    values.divisor = ReadValue(data + 50);
    values.bias = ReadValue(data + 52);
    return values;
}

std::array<uint8_t, kAcfFileSize> EncodeAcf(const AcfValues& values) {
    std::array<uint8_t, kAcfFileSize> bytes{};
    for (size_t i = 0; i < values.cells.size(); ++i) PutValue(bytes.data() + 2 * i, values.cells[i]);
    PutValue(bytes.data() + 50, values.divisor);
    PutValue(bytes.data() + 52, values.bias);
    return bytes;
}

AcfValues ReadAcfFile(const std::string& path) {
    File file = OpenFile(path, "rb");
    if (!file) throw EAcfRead("the filter file cannot be opened");
    uint8_t bytes[kAcfFileSize];
    // Items of one byte make the result a byte count; a short file gives a smaller count, and
    // DecodeAcf throws.
    const size_t got = std::fread(bytes, 1, sizeof bytes, file.get());
    return DecodeAcf(bytes, got);
}

void WriteAcfFile(const std::string& path, const AcfValues& values) {
    const auto bytes = EncodeAcf(values);
    try {
        SafeSaveFile file(path);
        file.Stream()->WriteBuffer(bytes.data(), int64_t(bytes.size()));
        // Reached only if the write did not throw.
        file.Commit();
    } catch (const EStreamError&) {
        throw EAcfWrite("the filter file cannot be written");
    }
}
