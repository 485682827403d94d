#pragma once
// Shared helpers of the classic codec tests: fixture files, expected pixels,
// loading and saving through memory streams, and index images.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "buffer.h"
#include "gfxfile.h"
#include "test_data.h"

namespace classic {

// A fixture of tests/data/classic, read whole.
inline std::vector<uint8_t> Fixture(const std::string& name) {
    std::vector<uint8_t> bytes = ReadTestFile("classic/" + name);
    EXPECT_FALSE(bytes.empty()) << "missing fixture " << name;
    return bytes;
}

// Pixels as a plain list, row after row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    friend bool operator==(const Picture&, const Picture&) = default;
};

inline void PrintTo(const Picture& p, std::ostream* os) {
    *os << p.width << "x" << p.height << std::hex;
    for (size_t i = 0; i < p.pixels.size(); ++i) *os << (i % size_t(p.width > 0 ? p.width : 1) ? " " : "\n") << p.pixels[i];
    *os << std::dec;
}

// A plain-text PPM (P3, maximum 255).
inline Picture ParsePlainPpm(const std::vector<uint8_t>& text) {
    std::istringstream in(std::string(text.begin(), text.end()));
    std::string magic;
    int maxValue = 0;
    Picture p;
    in >> magic >> p.width >> p.height >> maxValue;
    EXPECT_EQ(magic, "P3");
    EXPECT_EQ(maxValue, 255);
    for (int i = 0; i < p.width * p.height; ++i) {
        int r = 0, g = 0, b = 0;
        in >> r >> g >> b;
        p.pixels.push_back(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
    }
    EXPECT_FALSE(in.fail()) << "short expected-pixels file";
    return p;
}

inline Picture PictureOf(const Buffer& image, uint32_t mask = 0xFFFFFFFFu) {
    Picture p;
    if (image.Empty()) return p;
    p.width = image.Width();
    p.height = image.Height();
    for (int y = image.bounds.top; y <= image.bounds.bottom; ++y)
        for (int x = image.bounds.left; x <= image.bounds.right; ++x) p.pixels.push_back(*image.At(x, y) & mask);
    return p;
}

inline GFXFile* FormatNamed(const std::string& name) {
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next)
        if (f->name == name) return f;
    ADD_FAILURE() << "format not registered: " << name;
    return nullptr;
}

// Loads bytes through the registry with the given format (null: by content).
inline bool LoadBytes(Buffer& image, const std::vector<uint8_t>& bytes, GFXFile* format, GFXtra32* extra = nullptr,
                      GFXFileDesc* desc = nullptr) {
    TMemoryStream stream(bytes.data(), bytes.size());
    return GFXFile::LoadStream(image, &stream, format, extra, 0, desc);
}

// Test of a format on bytes.
inline int TestBytes(GFXFile* format, const std::vector<uint8_t>& bytes, GFXFileDesc* desc = nullptr) {
    TMemoryStream stream(bytes.data(), bytes.size());
    const int answer = format->Test(&stream, desc);
    EXPECT_EQ(stream.Position(), 0) << "Test must put the position back";
    return answer;
}

// A codec's own Save into memory (the registry's indexed path is bypassed).
inline std::vector<uint8_t> SaveBytes(GFXFile* format, Buffer& image, GFXSaveParams params,
                                      GFXtra32* extra = nullptr, const std::string& name = "picture") {
    TMemoryStream stream;
    stream.name = name;
    EXPECT_TRUE(format->Save(image, &stream, &params, extra));
    return stream.bytes;
}

// An index image as the registry hands it to a codec: one byte per pixel, rows
// on 4-byte boundaries; the buffer's bounds give width and height.
class IndexImage {
public:
    IndexImage(int width, int height) : pitchWords_((width + 3) / 4), memory_(size_t(pitchWords_) * height + 1) {
        image.Alloc({width, height}, memory_.data(), pitchWords_);
    }
    uint8_t* Row(int y) { return reinterpret_cast<uint8_t*>(memory_.data() + size_t(y) * pitchWords_); }
    Buffer image;

private:
    int pitchWords_;
    std::vector<uint32_t> memory_;
};

// A picture of the given size whose pixels all differ in colour.
inline void FillPattern(Buffer& image, int width, int height, uint32_t tag = 0) {
    ASSERT_TRUE(image.Alloc({width, height}));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            *image.At(x, y) = ((uint32_t(x) * 0x1F3 + uint32_t(y) * 0x7A1 + 0x123456u) & 0xFFFFFF) | tag;
}

// Stops every load and save at its first progress step while alive.
class StopAtFirstStep {
public:
    StopAtFirstStep() { GFXFile::SetProgFunc(nullptr, [](int) { return false; }, nullptr); }
    ~StopAtFirstStep() { GFXFile::SetProgFunc(nullptr, nullptr, nullptr); }
};

}  // namespace classic
