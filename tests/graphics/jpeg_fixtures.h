#pragma once
// JPEG test fixtures (tests/data/jpeg, made by make-fixtures.sh) and helpers
// shared by the JPEG tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "buffer.h"
#include "test_data.h"

namespace jpegtest {

inline std::vector<uint8_t> ReadFixture(const std::string& leaf) {
    std::vector<uint8_t> bytes = ReadTestFile("jpeg/" + leaf);
    EXPECT_FALSE(bytes.empty()) << "missing fixture " << leaf;
    return bytes;
}

// Pixels of a binary PPM as 0x00RRGGBB, row after row.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

inline Picture ReadPPM(const std::string& leaf) {
    const std::vector<uint8_t> d = ReadFixture(leaf);
    Picture p;
    size_t i = 0;
    int fields[4] = {};
    for (int f = 0; f < 4; ++f) {
        while (i < d.size() && std::isspace(d[i])) ++i;
        if (f == 0) {
            i += 2;  // "P6"
            continue;
        }
        while (i < d.size() && std::isdigit(d[i])) fields[f] = fields[f] * 10 + (d[i++] - '0');
    }
    ++i;
    p.width = fields[1];
    p.height = fields[2];
    for (size_t n = 0; n < size_t(p.width) * p.height && i + 3 <= d.size(); ++n, i += 3)
        p.pixels.push_back(uint32_t(d[i]) << 16 | uint32_t(d[i + 1]) << 8 | d[i + 2]);
    return p;
}

inline Picture FromBuffer(const Buffer& b) {
    Picture p;
    p.width = b.Width();
    p.height = b.Height();
    for (int y = b.bounds.top; y <= b.bounds.bottom; ++y)
        for (int x = b.bounds.left; x <= b.bounds.right; ++x) p.pixels.push_back(*b.At(x, y) & 0xFFFFFF);
    return p;
}

inline void ToBuffer(const Picture& p, Buffer& b) {
    ASSERT_TRUE(b.Alloc({p.width, p.height}));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) *b.At(x, y) = p.At(x, y);
}

// Peak signal-to-noise ratio over the three channels, in dB.
inline double PSNR(const Picture& a, const Picture& b) {
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int s = 0; s < 24; s += 8) {
            const double d = double(a.pixels[i] >> s & 255) - double(b.pixels[i] >> s & 255);
            sum += d * d;
        }
    const double mse = sum / (3.0 * double(a.pixels.size()));
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The fixtures the decoder reads, with what they hold.
struct Readable {
    const char* file;
    bool colour;
    bool progressive;
};
inline const Readable kReadable[] = {
    {"base-444.jpg", true, false},     {"base-422.jpg", true, false},     {"base-420.jpg", true, false},
    {"base-grey.jpg", false, false},   {"prog-444.jpg", true, true},      {"prog-422.jpg", true, true},
    {"prog-420.jpg", true, true},      {"prog-grey.jpg", false, true},    {"restart-420.jpg", true, false},
    {"restart-prog-444.jpg", true, true}, {"scans-444.jpg", true, false}, {"annexk-420.jpg", true, false},
    {"notables-420.jpg", true, false}, {"dqt16-420.jpg", true, false},    {"im-420.jpg", true, false},
    {"im-prog-444.jpg", true, true},   {"im-grey.jpg", false, false},
    // RGB by Adobe's marker and the identifiers 'R', 'G', 'B' (cjpeg -rgb), by
    // either alone, and YCbCr by Adobe's marker without JFIF.
    {"adobe-rgb.jpg", true, false},    {"adobe-rgb-123.jpg", true, false}, {"rgb-ids.jpg", true, false},
    {"adobe-ycc.jpg", true, false},
    // Samplings without a fast way.
    {"sample-4x1.jpg", true, false},   {"sample-4x2.jpg", true, false},   {"sample-1x4.jpg", true, false},
    {"sample-2x4.jpg", true, false},   {"sample-3x1.jpg", true, false},   {"sample-1x2.jpg", true, false},
    {"sample-3x2.jpg", true, false},   {"sample-1x3.jpg", true, false},   {"sample-chroma.jpg", true, false},
    {"sample-mixed.jpg", true, false}, {"sample-wide-cb.jpg", true, false}, {"prog-4x1.jpg", true, true},
    {"restart-prog-3x2.jpg", true, true}, {"scans-4x2.jpg", true, false},
};

}  // namespace jpegtest
