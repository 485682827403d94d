// Every kind of bitmap this library writes is read by ImageMagick as the same
// pixels this library reads back.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "gfxfile.h"
#include "index_image.h"
#include "tempfolder.h"

namespace {

// Runs a shell command and returns the bytes it prints to standard output. The result is empty
// both when the pipe can't be opened and when the command prints nothing, and the exit status is
// dropped, so a caller has to judge success by the size or text it gets.
std::vector<uint8_t> Output(const std::string& command) {
    std::vector<uint8_t> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.insert(out.end(), chunk, chunk + n);
    pclose(pipe);
    return out;
}

TEST(BMPWithImageMagick, WrittenFilesAccepted) {
    TempFolder folder;
    GFXFile* bmp = GFXFile::GetDefaultFormat("x.bmp");
    uint8_t palette[768];
    for (int i = 0; i < 768; ++i) palette[i] = uint8_t(i * 37 + 11);
    std::mt19937 random(9);
    struct Case {
        const char* name;
        int bpp;
    } cases[] = {{"i1.bmp", 1}, {"i4.bmp", 4}, {"i8.bmp", 8}, {"r4.rle", 4}, {"r8.rle", 8}, {"t24.bmp", 24}};
    for (const auto& c : cases) {
        // The widths give rows that need padding to four bytes: at 24 bits they hold 3, 18 and 39
        // bytes and are stored as 4, 20 and 40.
        for (int w : {1, 6, 13}) {
            const int h = 5;
            std::vector<uint8_t> idx(size_t(w * h));
            // Three pixels of each five take i / 5, which gives short runs for the run-length
            // files, and the other two are random. The modulus keeps the index inside the depth,
            // below 16 at 4 bits for example.
            for (size_t i = 0; i < idx.size(); ++i) idx[i] = uint8_t((i % 5 < 3 ? i / 5 : random()) % (1u << (c.bpp < 24 ? c.bpp : 8)));
            IndexImage index(w, h, idx);
            Buffer colour;
            ASSERT_TRUE(colour.Alloc({w, h}));
            for (int i = 0; i < w * h; ++i) colour.pixels[i] = random() & 0xFFFFFF;
            GFXSaveParams p;
            p.bpp = int8_t(c.bpp);
            p.colours = int16_t(c.bpp < 24 ? 1 << c.bpp : 0);
            p.palette = palette;
            p.quality = 100;
            const std::string file = folder.File(std::to_string(w) + c.name);
            {
                // The block ends the stream's life before the commands below open the same file by
                // name.
                TFileStream out(file, TFileStream::Create);
                ASSERT_TRUE(bmp->Save(c.bpp < 24 ? index.image : colour, &out, &p, nullptr)) << file;
            }
            const auto size = Output("/usr/bin/identify -format '%w %h' 'BMP:" + file + "' 2>/dev/null");
            EXPECT_EQ(std::string(size.begin(), size.end()), std::to_string(w) + " " + std::to_string(h)) << file;
            const auto rgb = Output("/usr/bin/convert 'BMP:" + file + "' -depth 8 RGB:- 2>/dev/null");
            Buffer back;
            ASSERT_TRUE(GFXFile::Load(back, file, nullptr, 0, nullptr)) << file;
            // A command that failed gives no bytes, so the size is checked before rgb is indexed.
            ASSERT_EQ(rgb.size(), size_t(w * h * 3)) << file;
            for (int i = 0; i < w * h; ++i) {
                const uint32_t theirs = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
                ASSERT_EQ(back.pixels[i], theirs) << file << " pixel " << i;
                const uint32_t ours = c.bpp < 24 ? uint32_t(palette[3 * idx[i]]) << 16 |
                                                     uint32_t(palette[3 * idx[i] + 1]) << 8 | palette[3 * idx[i] + 2]
                                                 : colour.pixels[i];
                ASSERT_EQ(back.pixels[i], ours) << file << " pixel " << i;
            }
        }
    }
}

}  // namespace
