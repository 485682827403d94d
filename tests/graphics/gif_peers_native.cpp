// Our GIFs must read back in other programs: ImageMagick and giflib decode
// them here, from small pictures to ones whose code table fills many times
// over and whose code stream spans many sub-blocks.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "gfxfile.h"
#include "gif.h"
#include "gif_builder.h"
#include "index_image.h"

namespace {

// Collects standard output until the pipe ends. The commands used here send error text to
// /dev/null, so a failure is visible only as a result of the wrong length.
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

// Searches by type and not by name, and returns the registered object itself. The exception spares
// callers a null check.
GIFFile& Gif() {
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next)
        if (auto* g = dynamic_cast<GIFFile*>(f)) return *g;
    throw std::runtime_error("GIF is not registered");
}

enum class Content { Bands, Noise, Smooth, Runs };

struct Case {
    const char* what;
    int bpp, w, h;
    bool interlaced;
    Content content;
};

const Case kCases[] = {
    {"1-bit bands", 1, 123, 77, false, Content::Bands},
    {"1-bit bands, interlaced", 1, 123, 77, true, Content::Bands},
    {"4-bit bands", 4, 123, 77, false, Content::Bands},
    {"4-bit bands, interlaced", 4, 123, 77, true, Content::Bands},
    {"8-bit bands", 8, 123, 77, false, Content::Bands},
    {"8-bit bands, interlaced", 8, 123, 77, true, Content::Bands},
    // Every byte a new string: the table fills and clears hundreds of times.
    {"8-bit noise", 8, 640, 480, false, Content::Noise},
    {"8-bit noise, interlaced", 8, 333, 251, true, Content::Noise},
    // A gradient with a little noise, as a reduced photo gives.
    {"8-bit smooth", 8, 1200, 800, false, Content::Smooth},
    // Long strings of one or two indices, as a screenshot gives.
    {"8-bit runs", 8, 2000, 300, false, Content::Runs},
    {"2-bit noise, one column", 2, 1, 5000, false, Content::Noise},
};

// The generator starts from the same seed on every call, so both tests see identical pictures and
// a failure can be repeated.
std::vector<uint8_t> Indices(const Case& c) {
    std::mt19937 rng(9);
    std::vector<uint8_t> out(size_t(c.w) * c.h);
    const uint32_t colours = 1u << c.bpp;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            uint32_t v = 0;
            switch (c.content) {
            case Content::Bands: v = (x / 9 + y / 7) * 5 + (rng() % 3 == 0); break;
            case Content::Noise: v = rng(); break;
            case Content::Smooth: v = (x + y) / 8 + rng() % 4; break;
            // The picture is a chequerboard of cells 150 wide and 20 high. Even cells are solid
            // 255; odd ones are 17, broken by three columns of 200 in every 97. At the top left 0
            // + 0 is even, giving 255; at x = 150 the sum is 1 and 150 % 97 = 53, giving 17.
            case Content::Runs: v = (x / 150 + y / 20) % 2 ? (x % 97 < 3 ? 200 : 17) : 255; break;
            }
            out[size_t(y) * c.w + x] = uint8_t(v % colours);
        }
    return out;
}

// Distinct red values keep every entry unique: index 100 gives 100, 155 and 700 % 256 = 188.
// Taking the array by reference fixes its size at compile time.
void Palette(uint8_t (&palette)[768]) {
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = uint8_t(i);
        palette[3 * i + 1] = uint8_t(255 - i);
        palette[3 * i + 2] = uint8_t(i * 7);
    }
}

// Encodes to memory so that each reader can get the bytes its own way. A save that answers false
// yields an empty vector, which the tests assert against. The cast only meets the type of the
// palette field, which is not const.
std::vector<uint8_t> Saved(const Case& c, const std::vector<uint8_t>& indices, const uint8_t* palette) {
    IndexImage index(c.w, c.h, indices);
    GFXSaveParams p;
    p.bpp = int8_t(c.bpp);
    p.interlaced = c.interlaced;
    p.palette = const_cast<uint8_t*>(palette);
    TMemoryStream out;
    if (!Gif().Save(index.image, &out, &p, nullptr)) return {};
    return out.bytes;
}

TEST(GifInterop, ImageMagickReadsOurFiles) {
    // One file per process: test runs of several checkouts may share the folder.
    const std::string path = ::testing::TempDir() + "qx_gif_interop_" + std::to_string(getpid()) + ".gif";
    uint8_t palette[768];
    Palette(palette);
    for (const Case& c : kCases) {
        const std::vector<uint8_t> indices = Indices(c);
        const std::vector<uint8_t> file = Saved(c, indices, palette);
        ASSERT_FALSE(file.empty()) << c.what;
        {
            // The stream must be gone before the command below runs, so that the whole file is on
            // disk when it is read.
            TFileStream out(path, TFileStream::Create);
            out.WriteBuffer(file.data(), int64_t(file.size()));
        }
        const std::vector<uint8_t> rgb = RunForOutput("convert '" + path + "' -depth 8 rgb:- 2>/dev/null");
        // Guards the loop below, which reads three bytes for each index. Extra frames or a wrong
        // canvas size would also show up here.
        ASSERT_EQ(rgb.size(), size_t(c.w) * c.h * 3) << c.what;
        for (size_t i = 0; i < indices.size(); ++i)
            ASSERT_EQ(std::memcmp(&rgb[3 * i], &palette[3 * indices[i]], 3), 0)
                << c.what << " at " << i % c.w << "," << i / c.w;
    }
    std::remove(path.c_str());
}

// The read position giflib keeps between calls of Take. at never passes the size of the vector,
// since Take adds no more than what is left.
struct Reader {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

// Has the form giflib asks of an input callback. A request beyond the end is cut to the remaining
// bytes and the smaller count returned, 0 at the very end, which giflib treats as a read failure:
// with 10 bytes left, asking for 255 returns 10.
int Take(GifFileType* gif, GifByteType* data, int n) {
    auto* r = static_cast<Reader*>(gif->UserData);
    const size_t count = std::min(size_t(n), r->bytes->size() - r->at);
    std::memcpy(data, r->bytes->data() + r->at, count);
    r->at += count;
    return int(count);
}

// Lets a unique_ptr release the decoder and the images it holds even when an ASSERT leaves the
// test early. It is not called for a null pointer, so a failed open needs no special case.
struct Close {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

TEST(GifInterop, GiflibReadsOurFiles) {
    uint8_t palette[768];
    Palette(palette);
    for (const Case& c : kCases) {
        const std::vector<uint8_t> indices = Indices(c);
        const std::vector<uint8_t> file = Saved(c, indices, palette);
        ASSERT_FALSE(file.empty()) << c.what;
        // Declared before the decoder, and so destroyed after it, because the decoder holds this
        // address for as long as it is open.
        Reader reader{&file, 0};
        int error = 0;
        const std::unique_ptr<GifFileType, Close> opened(DGifOpen(&reader, Take, &error));
        GifFileType* gif = opened.get();
        ASSERT_NE(gif, nullptr) << c.what << " " << error;
        // Reads and decodes the complete file; only after this are the saved images and their
        // count filled in.
        ASSERT_EQ(DGifSlurp(gif), GIF_OK) << c.what << " " << gif->Error;
        ASSERT_EQ(gif->ImageCount, 1) << c.what;
        const SavedImage& image = gif->SavedImages[0];
        ASSERT_EQ(image.ImageDesc.Width, c.w);
        ASSERT_EQ(image.ImageDesc.Height, c.h);
        EXPECT_EQ(bool(image.ImageDesc.Interlace), c.interlaced) << c.what;
        // giflib puts interlaced rows in their places.
        for (int y = 0; y < c.h; ++y)
            ASSERT_EQ(std::memcmp(image.RasterBits + size_t(y) * c.w, &indices[size_t(y) * c.w], size_t(c.w)), 0)
                << c.what << " row " << y;
        const ColorMapObject* map = gif->SColorMap;
        ASSERT_NE(map, nullptr);
        // The saved table has just as many colours as the depth allows, 2 for one bit and 256 for
        // eight, although the palette passed in always has 256 entries.
        ASSERT_EQ(map->ColorCount, 1 << c.bpp);
        for (int i = 0; i < map->ColorCount; ++i)
            ASSERT_EQ(std::memcmp(&map->Colors[i], &palette[3 * i], 3), 0) << c.what << " colour " << i;
    }
}

// What ImageMagick shows in a coalesced frame is what we open: its
// transparent pixels are holes (the key colour), every other pixel has
// ImageMagick's colour and is no hole.
TEST(GifInterop, OpenedFrameHasHolesWhereImageMagicksCoalescedFrameIsTransparent) {
    const std::vector<uint32_t> table = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    // Index 1 is red in the table above, so red(24) covers a whole 6 x 4 screen.
    const auto red = [](int n) { return std::vector<uint8_t>(size_t(n), 1); };
    // An image block together with the control block before it. The indices must number w * h, row
    // by row.
    struct Frame {
        int left, top, w, h;
        std::vector<uint8_t> indices;
        int disposal;
        bool transparent;
    };
    struct Case {
        const char* what;
        int screenW, screenH, background;
        std::vector<Frame> frames;
        int index;
    } cases[] = {
        {"a small first image, background index the transparent one", 300, 200, 3,
         {{120, 80, 2, 2, {1, 3, 1, 1}, 0, true}}, 0},
        {"a small first image, another background index", 30, 20, 2, {{12, 8, 2, 2, {1, 3, 1, 1}, 0, true}}, 0},
        {"a small opaque first image", 30, 20, 2, {{12, 8, 2, 2, {1, 0, 1, 1}, 0, false}}, 0},
        {"after a disposal-2 image", 6, 4, 3, {{0, 0, 6, 4, red(24), 2, true}, {0, 0, 2, 2, {2, 3, 2, 2}, 0, true}}, 1},
        {"an opaque disposal-2 image, then a transparent one", 6, 4, 0,
         {{0, 0, 6, 4, red(24), 2, false}, {0, 0, 2, 2, {2, 3, 2, 2}, 0, true}}, 1},
        {"a transparent first image kept, then an opaque one", 6, 4, 2,
         {{0, 0, 2, 2, {1, 3, 1, 1}, 1, true}, {4, 2, 2, 2, {2, 2, 2, 2}, 1, false}}, 1},
        {"an opaque first image kept, then a transparent one", 6, 4, 2,
         {{0, 0, 2, 2, {1, 1, 1, 1}, 1, false}, {4, 2, 2, 2, {2, 3, 2, 2}, 1, true}}, 1},
    };
    const std::string path = ::testing::TempDir() + "qx_gif_frames_" + std::to_string(getpid()) + ".gif";
    for (const Case& c : cases) {
        GifBuilder g;
        g.Header(c.screenW, c.screenH, 2, table, c.background);
        for (const Frame& f : c.frames) {
            // The transparent index is 3 in every frame, and the flag decides whether it has any
            // effect.
            g.Control(f.disposal, f.transparent, 3);
            g.Image(f.left, f.top, f.w, f.h, f.indices);
        }
        g.Trailer();
        {
            TFileStream out(path, TFileStream::Create);
            out.WriteBuffer(g.bytes.data(), int64_t(g.bytes.size()));
        }
        // Coalesced frames all have the full screen size, four bytes a pixel, and follow one
        // another in the output. On a 6 x 4 screen a frame takes 96 bytes, so frame 1 starts at
        // byte 96.
        const size_t frameBytes = size_t(c.screenW) * c.screenH * 4;
        const std::vector<uint8_t> all =
            RunForOutput("convert '" + path + "' -coalesce -depth 8 rgba:- 2>/dev/null");
        ASSERT_EQ(all.size(), frameBytes * c.frames.size()) << c.what;
        const uint8_t* peer = all.data() + frameBytes * size_t(c.index);

        Buffer image;
        GFXFileDesc desc;
        GFXtra32 extra;
        TMemoryStream in(g.bytes.data(), g.bytes.size());
        // Opens the frame with the given index, which has to include what the earlier frames left
        // on the screen. The format is passed in, so detection plays no part.
        ASSERT_TRUE(GFXFile::LoadStream(image, &in, &Gif(), &extra, c.index, &desc)) << c.what;
        ASSERT_EQ(image.Width(), c.screenW);
        ASSERT_EQ(image.Height(), c.screenH);
        int holes = 0;
        for (int y = 0; y < c.screenH; ++y)
            for (int x = 0; x < c.screenW; ++x) {
                const uint8_t* q = peer + 4 * (size_t(y) * c.screenW + x);
                const uint32_t ours = *image.At(x, y);
                // An alpha of 0 marks a hole, for which only the key colour is accepted.
                // Everything else has to be fully opaque in the reference, and then all 32 bits
                // are compared, so our top byte must be zero.
                if (q[3] == 0) {
                    ++holes;
                    ASSERT_EQ(ours, extra.background) << c.what << " hole at " << x << "," << y;
                } else {
                    ASSERT_EQ(q[3], 255) << c.what;
                    ASSERT_EQ(ours, uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2]) << c.what << " at " << x << "," << y;
                    // A visible pixel may equal the background value only in a picture not
                    // declared transparent; otherwise it would be taken for a hole.
                    ASSERT_TRUE(!desc.transparent || ours != extra.background) << c.what << " at " << x << "," << y;
                }
            }
        // Transparent when an image up to the one opened is, holes or not.
        bool declared = false;
        // Frames after the opened one do not count. In the case of an opaque frame followed by a
        // transparent one, opening index 1 takes in both and gives true.
        for (int i = 0; i <= c.index; ++i) declared |= c.frames[size_t(i)].transparent;
        EXPECT_EQ(desc.transparent, declared ? 1 : 0) << c.what;
        // The reverse need not hold: a picture may be declared transparent without a hole, but
        // holes in an undeclared one are an error.
        EXPECT_TRUE(declared || holes == 0) << c.what;
    }
    std::remove(path.c_str());
}

}  // namespace
