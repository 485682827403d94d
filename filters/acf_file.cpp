#include "acf_file.h"

#include <cstdio>
#include <memory>
#include <vector>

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
    return File(_wfopen(Utf8ToWide(path).c_str(), Utf8ToWide(mode).c_str()));
#else
    return File(std::fopen(path.c_str(), mode));
#endif
}

void RemoveFile(const std::string& path) {
#ifdef _WIN32
    DeleteFileW(Utf8ToWide(path).c_str());
#else
    std::remove(path.c_str());
#endif
}

bool ReplaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
    return MoveFileExW(Utf8ToWide(from).c_str(), Utf8ToWide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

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
    const size_t got = std::fread(bytes, 1, sizeof bytes, file.get());
    return DecodeAcf(bytes, got);
}

void WriteAcfFile(const std::string& path, const AcfValues& values) {
    const std::string temporary = path + ".tmp";
    const auto bytes = EncodeAcf(values);
    bool written = false;
    {
        File file = OpenFile(temporary, "wb");
        if (!file) throw EAcfWrite("the filter file cannot be created");
        written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
        written = std::fflush(file.get()) == 0 && written;
        written = std::fclose(file.release()) == 0 && written;
    }
    if (!written || !ReplaceFile(temporary, path)) {
        RemoveFile(temporary);
        throw EAcfWrite("the filter file cannot be written");
    }
}
