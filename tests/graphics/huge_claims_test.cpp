// Small files that claim a large picture: a damaged one may cost only what
// its data holds. A new picture comes from the heap as zeros and no decoder
// clears it again, so rows the data never reaches are never touched; a file
// whose runs cannot fill the picture is refused before anything is taken.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "checksum.h"
#include "classic_fixtures.h"
#include "gfxfile.h"
#include "stream.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kSide = 2100;  // 4.4 million pixels: past the size where runs are checked first
constexpr uint32_t kMarker = 0x5A5A5A5A;

void Put16Be(Bytes& b, int v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void Put16Le(Bytes& b, int v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32Le(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
void Put32Be(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }

// A progressive grey JPEG whose first scan stops after a few bytes.
Bytes CutProgressiveJpeg() {
    Bytes f = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    f.insert(f.end(), 64, 1);
    f.insert(f.end(), {0xFF, 0xC2, 0, 11, 8});
    Put16Be(f, kSide);
    Put16Be(f, kSide);
    f.insert(f.end(), {1, 1, 0x11, 0});
    f.insert(f.end(), {0xFF, 0xC4, 0, 20, 0x00, 1});  // one DC code of one bit: no change
    f.insert(f.end(), 15, 0);
    f.push_back(0);
    f.insert(f.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 0, 0});
    f.insert(f.end(), 40, 0);
    return f;
}

void PngChunk(Bytes& f, const char* type, const Bytes& data) {
    Put32Be(f, uint32_t(data.size()));
    const size_t start = f.size();
    f.insert(f.end(), type, type + 4);
    f.insert(f.end(), data.begin(), data.end());
    Put32Be(f, Crc32(0, f.data() + start, f.size() - start));
}

// A 1-bit PNG whose image data hold three rows of stripes, stored, and end there.
constexpr int kPngRows = 3;
Bytes ShortPng() {
    Bytes f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    Put32Be(ihdr, kSide);
    Put32Be(ihdr, kSide);
    ihdr.insert(ihdr.end(), {1, 0, 0, 0, 0});
    PngChunk(f, "IHDR", ihdr);
    const int rowBytes = (kSide + 7) / 8;
    Bytes rows;
    for (int y = 0; y < kPngRows; ++y) {
        rows.push_back(0);
        rows.insert(rows.end(), size_t(rowBytes), 0xF0);
    }
    Bytes idat = {0x78, 0x01, 0x00};  // a stored block that is not the last
    Put16Le(idat, int(rows.size()));
    Put16Le(idat, int(~rows.size() & 0xFFFF));
    idat.insert(idat.end(), rows.begin(), rows.end());
    PngChunk(f, "IDAT", idat);
    PngChunk(f, "IEND", {});
    return f;
}

// A 1-bit PCX whose runs cover the first half of the rows.
Bytes HalfPcx() {
    Bytes f(128, 0);
    f[0] = 10;
    f[1] = 5;
    f[2] = 1;
    f[3] = 1;
    f[8] = f[10] = uint8_t((kSide - 1) & 0xFF);
    f[9] = f[11] = uint8_t((kSide - 1) >> 8);
    f[65] = 1;
    const int bpl = (kSide + 7) / 8 + 1 & ~1;
    f[66] = uint8_t(bpl & 0xFF);
    f[67] = uint8_t(bpl >> 8);
    f[68] = 1;
    for (int y = 0; y < kSide / 2; ++y)
        for (int done = 0; done < bpl;) {
            const int run = std::min(63, bpl - done);
            f.insert(f.end(), {uint8_t(0xC0 | run), 0xFF});
            done += run;
        }
    return f;
}

// One black dot on a black screen.
Bytes DotGif() {
    Bytes f = {'G', 'I', 'F', '8', '9', 'a'};
    Put16Le(f, kSide);
    Put16Le(f, kSide);
    f.insert(f.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});
    f.insert(f.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});
    f.insert(f.end(), {2, 2, 0x44, 0x01, 0, 0x3B});
    return f;
}

// An 8-bit RLE bitmap whose data end at once.
Bytes EmptyRleBmp() {
    Bytes f = {'B', 'M'};
    const uint32_t dataAt = 14 + 40 + 8;
    Put32Le(f, dataAt + 2);
    Put32Le(f, 0);
    Put32Le(f, dataAt);
    Put32Le(f, 40);
    Put32Le(f, kSide);
    Put32Le(f, kSide);
    Put16Le(f, 1);
    Put16Le(f, 8);
    Put32Le(f, 1);
    Put32Le(f, 2);
    Put32Le(f, 2835);
    Put32Le(f, 2835);
    Put32Le(f, 2);
    Put32Le(f, 0);
    f.insert(f.end(), {0, 0, 0, 0, 255, 255, 255, 0});
    f.insert(f.end(), {0, 1});
    return f;
}

// A heap whose "zeroed" blocks hold a marker instead: what still holds it
// after a load was never touched. Counts what it hands out.
struct MarkingHeap {
    static inline size_t largest = 0;
    static inline int zeroed = 0;
    static void* Get(size_t bytes) {
        largest = std::max(largest, bytes);
        return std::malloc(bytes);
    }
    static void* GetMarked(size_t bytes) {
        largest = std::max(largest, bytes);
        ++zeroed;
        auto* block = static_cast<uint32_t*>(std::malloc(bytes));
        if (block)
            for (size_t i = 0; i < bytes / 4; ++i) block[i] = kMarker;
        return block;
    }
    PixelHeap previous;
    MarkingHeap() : previous(Buffer::SetPixelHeap({&Get, &std::free, &GetMarked})) {
        largest = 0;
        zeroed = 0;
    }
    ~MarkingHeap() { Buffer::SetPixelHeap(previous); }
};

// Loads through format detection; true when it completed.
bool Load(Buffer& image, const Bytes& file) {
    TMemoryStream stream(file.data(), file.size());
    try {
        return GFXFile::LoadStream(image, &stream, nullptr, nullptr, 0, nullptr);
    } catch (const EInvalidImage&) {
        return false;
    }
}

TEST(HugeClaims, DamagedDataTouchOnlyWhatTheyHoldAndLegalOnesOpen) {
    struct Case {
        const char* what;
        Bytes file;
        bool loads;
        bool allocates;  // false: refused before the picture is taken
        // Pixels the data really write; all others are never touched.
        std::function<bool(int x, int y)> written;
    } cases[] = {
        {"progressive JPEG cut in its first scan", CutProgressiveJpeg(), false, true, [](int, int) { return false; }},
        {"1-bit PNG whose data end after three rows", ShortPng(), false, true,
         [](int, int y) { return y < kPngRows; }},
        {"PCX whose runs end half way", HalfPcx(), false, false, nullptr},
        {"legal GIF: one dot on a black screen", DotGif(), true, true,
         [](int x, int y) { return x == 0 && y == 0; }},
        {"legal RLE bitmap that ends at once", EmptyRleBmp(), true, true,
         [](int, int y) { return y == kSide - 1; }},  // its bottom row, where the end code stands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            MarkingHeap heap;
            Buffer image;
            EXPECT_EQ(Load(image, c.file), c.loads);
            if (!c.allocates) {
                EXPECT_LT(MarkingHeap::largest, size_t(1) << 20) << "nothing big is taken";
                EXPECT_TRUE(image.Empty());
                continue;
            }
            ASSERT_FALSE(image.Empty());
            ASSERT_EQ(image.Width(), kSide);
            ASSERT_EQ(image.Height(), kSide);
            EXPECT_EQ(MarkingHeap::zeroed, 1) << "the picture is taken as zeros";
            int untouchedWrong = 0, writtenWrong = 0;
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    const bool marker = *image.At(x, y) == kMarker;
                    if (c.written(x, y) && marker) ++writtenWrong;
                    if (!c.written(x, y) && !marker) ++untouchedWrong;
                }
            EXPECT_EQ(untouchedWrong, 0) << "pixels the data never reach were touched";
            EXPECT_EQ(writtenWrong, 0) << "pixels the data hold were not written";
        }
        // With the real heap the untouched pixels are the zeros a cleared picture has.
        Buffer image;
        EXPECT_EQ(Load(image, c.file), c.loads);
        if (!c.allocates) continue;
        ASSERT_FALSE(image.Empty());
        int nonZero = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (!c.written(x, y) && *image.At(x, y) != 0) ++nonZero;
        EXPECT_EQ(nonZero, 0);
    }
}

}  // namespace
