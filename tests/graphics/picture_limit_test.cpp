// Tiny files that declare pictures larger than the program holds: each reader
// refuses them by their size before it takes any memory for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "checksum.h"
#include "classic_fixtures.h"
#include "gfxfile.h"
#include "stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first; bits above the lowest 16 are dropped, so a value has to fit 16 bits to survive.
void Put16Le(uint8_t* at, int v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}
void Put16Be(uint8_t* at, int v) {
    at[0] = uint8_t(v >> 8);
    at[1] = uint8_t(v);
}
void Put32Le(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}
// High byte first: 0x12345678 is stored as 12 34 56 78.
void Put32Be(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (24 - 8 * i));
}

// A real file of a small picture, written by the library in the format of the name.
Bytes Saved(const std::string& name) {
    Buffer image;
    classic::FillPattern(image, 4, 4);
    TMemoryStream stream;
    // The ending of the stream's name picks the format, as the parameters are left at their
    // defaults.
    stream.name = name;
    GFXSaveParams params;
    EXPECT_TRUE(GFXFile::SaveStream(image, &stream, nullptr, &params)) << name;
    return stream.bytes;
}

// Gives the offset of the first match, for formats where the block to patch has no fixed place.
size_t Find(const Bytes& b, const Bytes& what) {
    const auto at = std::search(b.begin(), b.end(), what.begin(), what.end());
    EXPECT_NE(at, b.end());
    return size_t(at - b.begin());
}

// The 35-byte GIF of the report: a 65535 x 65535 screen with one tiny image.
Bytes HugeGif() {
    // Signature, screen width and height of 0xFFFF, then a flag byte announcing a colour table of
    // two entries, black and white.
    Bytes f = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF};
    f.insert(f.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});
    f.insert(f.end(), {2, 2, 0x44, 0x01, 0, 0x3B});
    return f;
}

Bytes HugePng(uint32_t w, uint32_t h) {
    Bytes f = Saved("x.png");
    Put32Be(&f[16], w);
    Put32Be(&f[20], h);
    // The checksum covers the chunk type and its 13 data bytes, 17 in all, so it must be computed
    // after both sizes are patched. A stale one would make the file damaged instead of merely
    // huge.
    Put32Be(&f[29], Crc32(0, &f[12], 17));
    return f;
}

Bytes HugeBmp(int32_t w, int32_t h) {
    Bytes f = Saved("x.bmp");
    Put32Le(&f[18], uint32_t(w));
    // A negative height keeps its two's complement bits, which is how BMP marks rows stored from
    // the top down.
    Put32Le(&f[22], uint32_t(h));
    return f;
}

Bytes HugeJpeg(int w, int h) {
    Bytes f = Saved("x.jpg");
    const size_t sof = Find(f, {0xFF, 0xC0});
    // After the marker come a two-byte length and one precision byte, so the height is at 5 and
    // the width follows it at 7.
    Put16Be(&f[sof + 5], h);
    Put16Be(&f[sof + 7], w);
    return f;
}

Bytes HugePcx(int w, int h) {
    Bytes f = Saved("x.pcx");
    Put16Le(&f[8], w - 1);
    Put16Le(&f[10], h - 1);
    // Rounding up to even is why the case below uses 65534: a width of 65535 would give 65536,
    // which is 0 in 16 bits.
    Put16Le(&f[66], (w + 1) & ~1);  // bytes per plane line, even
    return f;
}

Bytes HugeTga(int w, int h) {
    Bytes f = Saved("x.tga");
    Put16Le(&f[12], w);
    Put16Le(&f[14], h);
    return f;
}

Bytes HugeLbm(int w, int h) {
    Bytes f = Saved("x.lbm");
    const size_t bmhd = Find(f, {'B', 'M', 'H', 'D'});
    // The chunk's name and its length take four bytes each, so the size starts 8 bytes after the
    // match.
    Put16Be(&f[bmhd + 8], w);
    Put16Be(&f[bmhd + 10], h);
    return f;
}

Bytes HugeFrm(int w, int h) {
    Bytes f = Saved("x.frm");
    Put16Le(&f[4], w);
    Put16Le(&f[6], h);
    return f;
}

// Counts what the pixel heap is asked for.
struct CountingHeap {
    // Static because the heap is set through plain function pointers, which carry no object. Two
    // counting heaps alive at once would share it.
    static inline size_t largest = 0;
    static void* Get(size_t bytes) {
        largest = std::max(largest, bytes);
        return std::malloc(bytes);
    }
    static void* GetZeroed(size_t bytes) {
        largest = std::max(largest, bytes);
        return std::calloc(bytes, 1);
    }
    PixelHeap previous;
    // Installs the counting functions and keeps the heap they replace, which the destructor puts
    // back. The maximum restarts at zero for each case.
    CountingHeap() : previous(Buffer::SetPixelHeap({&Get, &std::free, &GetZeroed})) { largest = 0; }
    ~CountingHeap() { Buffer::SetPixelHeap(previous); }
};

TEST(PictureLimit, TinyFilesDeclaringHugePicturesAreRefusedByTheirSize) {
    struct Case {
        const char* what;
        Bytes file;
        int64_t width, height;
    } cases[] = {
        {"GIF logical screen 65535 x 65535", HugeGif(), 65535, 65535},
        {"PNG IHDR 100000 x 100000", HugePng(100000, 100000), 100000, 100000},
        {"PNG IHDR 2^31-1 x 1", HugePng(0x7FFFFFFF, 1), 0x7FFFFFFF, 1},
        {"BMP header 60000 x 60000", HugeBmp(60000, 60000), 60000, 60000},
        {"BMP header 20000 x -20000 (top down)", HugeBmp(20000, -20000), 20000, 20000},
        {"JPEG SOF 65535 x 65535", HugeJpeg(65535, 65535), 65535, 65535},
        {"JPEG SOF 20000 x 20000", HugeJpeg(20000, 20000), 20000, 20000},
        {"PCX 65534 x 65535", HugePcx(65534, 65535), 65534, 65535},
        {"TGA 65535 x 65535", HugeTga(65535, 65535), 65535, 65535},
        {"IFF BMHD 65535 x 65535", HugeLbm(65535, 65535), 65535, 65535},
        {"FRM 65535 x 65535", HugeFrm(65535, 65535), 65535, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the image, so it is destroyed after it, and pixels taken with malloc are
        // released while free is still installed.
        CountingHeap heap;
        Buffer image;
        TMemoryStream stream(c.file.data(), c.file.size());
        try {
            GFXFile::LoadStream(image, &stream, nullptr, nullptr, 0, nullptr);
            ADD_FAILURE() << "loaded";
        } catch (const EPictureTooLarge& e) {
            // The exception reports the declared size, with the height as a positive number even
            // for the top-down BMP.
            EXPECT_EQ(e.Width(), c.width);
            EXPECT_EQ(e.Height(), c.height);
            const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
            EXPECT_NE(std::string(e.what()).find(size), std::string::npos) << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "refused otherwise: " << e.what();
        }
        EXPECT_TRUE(image.Empty());
        // One mebibyte leaves room for small buffers, while 65535 x 65535 pixels would need
        // gigabytes.
        EXPECT_LT(CountingHeap::largest, size_t(1) << 20) << "nothing of the picture's size was taken";
    }
}

// 16384 x 16384 is 268435456 pixels and passes; one more column does not. The last case multiplies
// to 2^80, which wraps to 0 in 64 bits, so comparing a plain product would accept it.
TEST(PictureLimit, TheLimitIsOnPixelsWithoutOverflow) {
    EXPECT_NO_THROW(CheckFilePictureSize(16384, 16384));
    EXPECT_NO_THROW(CheckFilePictureSize(1, kMaxFilePixels));
    EXPECT_NO_THROW(CheckFilePictureSize(kMaxFilePixels, 1));
    EXPECT_THROW(CheckFilePictureSize(16385, 16384), EPictureTooLarge);
    EXPECT_THROW(CheckFilePictureSize(1, kMaxFilePixels + 1), EPictureTooLarge);
    EXPECT_THROW(CheckFilePictureSize(0x7FFFFFFF, 0x7FFFFFFF), EPictureTooLarge);
    EXPECT_THROW(CheckFilePictureSize(int64_t(1) << 40, int64_t(1) << 40), EPictureTooLarge);
}

TEST(PictureLimit, APictureAtTheLimitsSidesStillLoads) {
    // A wide strip: one side far past any square's, the pixels within the limit.
    Bytes f = HugeGif();
    Put16Le(&f[6], 65535);
    // Lowers the screen to 65535 x 2, which is 131070 pixels. The loaded picture takes the
    // screen's size, not that of the 1 x 1 image inside.
    Put16Le(&f[8], 2);
    Buffer image;
    TMemoryStream stream(f.data(), f.size());
    ASSERT_TRUE(GFXFile::LoadStream(image, &stream, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(image.Width(), 65535);
    EXPECT_EQ(image.Height(), 2);
}

TEST(PictureLimit, AnExistingPictureIsFilledAsFarAsItReaches) {
    // Decoding into pixels that are there already takes nothing new: the
    // limit is on what a reader allocates.
    const Bytes f = HugeGif();
    Buffer image;
    // The same file is refused when the image is empty; with 2 x 2 pixels in place it must load.
    ASSERT_TRUE(image.Alloc({2, 2}));
    TMemoryStream stream(f.data(), f.size());
    EXPECT_TRUE(GFXFile::LoadStream(image, &stream, nullptr, nullptr, 0, nullptr));
}

}  // namespace
