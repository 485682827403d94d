// Our GIFs must read back in another program: ImageMagick decodes them here.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <unistd.h>
#include <string>
#include <vector>

#include "gfxfile.h"
#include "gif.h"

namespace {

// An empty result stands for a failed start as well as for no output, and the exit status is not
// looked at. The caller has to check the size.
std::vector<uint8_t> RunForOutput(const std::string& command) {
    std::vector<uint8_t> out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
    pclose(p);
    return out;
}

TEST(GifInterop, ImageMagickReadsOurFiles) {
    GIFFile* gif = nullptr;
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next)
        if (auto* g = dynamic_cast<GIFFile*>(f)) gif = g;
    ASSERT_NE(gif, nullptr);
    std::mt19937 rng(9);
    // One file per process: test runs of several checkouts may share the folder.
    const std::string path = ::testing::TempDir() + "qx_gif_interop_" + std::to_string(getpid()) + ".gif";
    for (int bpp : {1, 4, 8})
        for (bool interlaced : {false, true}) {
            const int w = 123, h = 77;
            Buffer memory, image;
            // The picture holds one byte per pixel in a buffer of 32-bit pixels. A row of 123
            // indices is rounded up to 31 words, or 124 bytes, hence the row step of stride * 4
            // bytes. The image is laid over memory's pixels, so memory has to live as long.
            ASSERT_TRUE(memory.Alloc({(w + 3) / 4, h}));
            image.Alloc({w, h}, memory.pixels, (w + 3) / 4);
            uint8_t* bytes = reinterpret_cast<uint8_t*>(image.pixels);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    bytes[size_t(y) * image.stride * 4 + x] = uint8_t(((x / 9 + y / 7) * 5 + (rng() % 3 == 0)) % (1 << bpp));
            uint8_t palette[768];
            // Red equals the index, so no two entries are alike and a wrong index shows up as a
            // wrong colour.
            for (int i = 0; i < 256; ++i) {
                palette[3 * i] = uint8_t(i);
                palette[3 * i + 1] = uint8_t(255 - i);
                palette[3 * i + 2] = uint8_t(i * 7);
            }
            GFXSaveParams p;
            p.bpp = int8_t(bpp);
            p.interlaced = interlaced;
            p.palette = palette;
            {
                // The inner scope destroys the stream before the other program opens the file;
                // otherwise it might read an incomplete one.
                TFileStream out(path, TFileStream::Create);
                ASSERT_TRUE(gif->Save(image, &out, &p, nullptr));
            }
            const std::vector<uint8_t> rgb = RunForOutput("convert '" + path + "' -depth 8 rgb:- 2>/dev/null");
            // Three bytes per pixel of a single frame are expected; a missing tool or an
            // unreadable file gives another size and stops here, before rgb is indexed.
            ASSERT_EQ(rgb.size(), size_t(w) * h * 3) << bpp << interlaced;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t i = bytes[size_t(y) * image.stride * 4 + x];
                    const uint8_t* got = &rgb[3 * (size_t(y) * w + x)];
                    ASSERT_EQ(got[0], palette[3 * i]) << bpp << " " << x << "," << y;
                    ASSERT_EQ(got[1], palette[3 * i + 1]);
                    ASSERT_EQ(got[2], palette[3 * i + 2]);
                }
        }
    std::remove(path.c_str());
}

}  // namespace
