// PNG against libpng: files libpng writes decode to their pixels, files we
// write are read by libpng without a warning, and ImageMagick's files decode
// as libpng decodes them.
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "png_support.h"
#include "test_data.h"

namespace {

// One of these serves one libpng read or write. Its address goes to libpng as the error pointer,
// which is how both callbacks find it, so it has to outlive the png_struct.
struct Messages {
    std::vector<std::string> warnings;
    std::string error;
};

// libpng does not allow an error handler to return. The text is copied first, then the jump lands
// in the setjmp branch of LibpngWrite or LibpngRead, which destroys the structs.
void OnError(png_structp p, png_const_charp message) {
    static_cast<Messages*>(png_get_error_ptr(p))->error = message;
    png_longjmp(p, 1);
}
void OnWarning(png_structp p, png_const_charp message) {
    static_cast<Messages*>(png_get_error_ptr(p))->warnings.push_back(message);
}

struct WriteTarget {
    Bytes bytes;
};
// libpng hands over a file in many small pieces, so the bytes are appended and their order is the
// file's order.
void WriteData(png_structp p, png_bytep data, png_size_t n) {
    auto* t = static_cast<WriteTarget*>(png_get_io_ptr(p));
    t->bytes.insert(t->bytes.end(), data, data + n);
}
// Nothing is buffered here, but the function still has to be passed: with a null flush libpng
// falls back to its own, which treats the io pointer as a FILE*.
void FlushData(png_structp) {}

// libpng writes raw rows (packed samples, 16-bit big-endian) with its own filters.
Bytes LibpngWrite(const RawImage& raw, int depth, int colourType, int interlace, const Bytes& palette, int level) {
    WriteTarget target;
    Messages messages;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, &messages, OnError, OnWarning);
    png_infop info = png_create_info_struct(p);
    // Built before setjmp and left alone afterwards, so the longjmp neither skips its destructor
    // nor leaves it in an undefined state.
    std::vector<png_bytep> rows;
    for (const auto& r : raw.rows) rows.push_back(const_cast<png_bytep>(r.data()));
    // setjmp gives 0 on the way in and nonzero when OnError jumps back. The test is then marked as
    // failed and the caller gets an empty file.
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_write_struct(&p, &info);
        ADD_FAILURE() << "libpng write: " << messages.error;
        return {};
    }
    png_set_write_fn(p, &target, WriteData, FlushData);
    png_set_compression_level(p, level);
    png_set_IHDR(p, info, png_uint_32(raw.width), png_uint_32(raw.height), depth, colourType,
                 interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette has to be set before png_write_info, which writes PLTE. Its bytes are RGB
    // triples laid out like png_color: at depth 4, 48 bytes make 16 entries.
    if (colourType == 3)
        png_set_PLTE(p, info, reinterpret_cast<png_const_colorp>(palette.data()), int(palette.size() / 3));
    png_write_info(p, info);
    // Takes whole image rows even for Adam7; libpng picks out the pixels of the seven passes
    // itself.
    png_write_image(p, rows.data());
    png_write_end(p, info);
    png_destroy_write_struct(&p, &info);
    return target.bytes;
}

struct ReadSource {
    const Bytes* bytes;
    size_t at = 0;
};
void ReadData(png_structp p, png_bytep data, png_size_t n) {
    auto* s = static_cast<ReadSource*>(png_get_io_ptr(p));
    // A read must deliver exactly n bytes. png_error does not return, so the copy below is not
    // reached when the file is too short.
    if (s->at + n > s->bytes->size()) png_error(p, "read past the end");
    std::memcpy(data, s->bytes->data() + s->at, n);
    s->at += n;
}

// Pixels run row by row, width * height of them. ok turns true as the last step, so after a libpng
// error it is false and messages.error says why.
struct Decoded {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
    Messages messages;
    bool ok = false;
};

// libpng's reading reduced to 8-bit RGB: palettes expanded, 16-bit samples cut
// to their high byte, alpha dropped, grey widened.
Decoded LibpngRead(const Bytes& file) {
    Decoded d;
    ReadSource source{&file};
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d.messages, OnError, OnWarning);
    png_infop info = png_create_info_struct(p);
    png_infop end = png_create_info_struct(p);
    std::vector<png_byte> data;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_read_struct(&p, &info, &end);
        return d;
    }
    png_set_read_fn(p, &source, ReadData);
    png_read_info(p, info);
    // This also turns a tRNS chunk into an alpha channel, which png_set_strip_alpha then removes.
    // Together the calls leave three bytes per pixel whatever the file stored, and the loop at the
    // end counts on that.
    png_set_expand(p);
    png_set_strip_16(p);
    png_set_strip_alpha(p);
    png_set_gray_to_rgb(p);
    // Without this png_read_image warns about an interlaced file, and the tests accept no
    // warnings. It has to come before png_read_update_info.
    png_set_interlace_handling(p);
    png_read_update_info(p, info);
    d.width = int(png_get_image_width(p, info));
    d.height = int(png_get_image_height(p, info));
    // Asked after the update, so it is the size of a converted row: five 1-bit pixels take one
    // byte in the file but 15 here.
    size_t rowBytes = png_get_rowbytes(p, info);
    data.resize(rowBytes * size_t(d.height));
    // The pointers go into data, so they are taken after the resize, which may move its storage.
    for (int y = 0; y < d.height; ++y) rows.push_back(data.data() + rowBytes * size_t(y));
    png_read_image(p, rows.data());
    // Reads on to IEND, so that complaints about chunks behind the image data are collected too.
    png_read_end(p, end);
    png_destroy_read_struct(&p, &info, &end);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const png_byte* px = rows[size_t(y)] + size_t(x) * 3;
            d.pixels.push_back(uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2]);
        }
    d.ok = true;
    return d;
}

// Fifteen pairs of colour type and depth, two interlace modes, four compression levels and three
// sizes make 360 files.
TEST(PngWithLibpng, LibpngFilesDecodeToTheirPixels) {
    struct Kind {
        int colourType;
        std::vector<int> depths;
    } kinds[] = {{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    uint32_t seed = 500;
    for (const auto& kind : kinds)
        for (int depth : kind.depths)
            for (int interlace : {0, 1})
                for (int level : {0, 1, 6, 9})
                    for (auto size : {std::pair{1, 1}, std::pair{5, 3}, std::pair{61, 37}}) {
                        ++seed;
                        // Smooth rows with noise so that libpng picks every filter somewhere.
                        RawImage raw = RandomRaw(size.first, size.second, Bpp(depth, kind.colourType), seed);
                        // Rows 0, 3, 6 and so on stay random. The others climb by 2 per byte with
                        // 0 to 3 added: byte 10 of row 1 lies between 21 and 24. Values wrap at
                        // 256.
                        for (size_t y = 0; y < raw.rows.size(); ++y)
                            if (y % 3 != 0)
                                for (size_t i = 0; i < raw.rows[y].size(); ++i)
                                    raw.rows[y][i] = uint8_t(raw.rows[y][i] % 4 + i * 2 + y);
                        // The new values also filled the unused bits at the row's end, so they are
                        // cleared again. For 61 pixels of 1 bit, 5 bits of the last byte are used
                        // and the mask is 0xF8.
                        size_t bits = size_t(size.first) * size_t(raw.bitsPerPixel);
                        for (auto& r : raw.rows)
                            if (bits % 8) r.back() &= uint8_t(0xFF << (8 - bits % 8));
                        Bytes palette;
                        if (kind.colourType == 3) palette = RandomBytes(size_t(3) << depth, seed);
                        Bytes file = LibpngWrite(raw, depth, kind.colourType, interlace, palette, level);
                        Buffer image;
                        GFXtra32 extra;
                        GFXFileDesc desc;
                        ASSERT_TRUE(LoadPngBytes(file, image, &extra, &desc));
                        const int wrong = WrongPixels(
                            image, raw, extra, desc,
                            [&](int x, int y) { return AlphaZero(raw.Pixel(x, y), depth, kind.colourType); },
                            [&](int x, int y) { return Expected(raw.Pixel(x, y), depth, kind.colourType, palette); });
                        ASSERT_EQ(wrong, 0) << "type " << kind.colourType << " depth " << depth << " interlace "
                                            << interlace << " level " << level << " size " << size.first;
                    }
}

// Red climbs by 7 per column plus 0 to 4, green by 3 per row, blue is x ^ y. Pixel (2, 1) with
// noise 3 is 0x110303. Masking each channel keeps the top byte 0, as in Decoded::pixels.
Buffer Picture(int w, int h, uint32_t seed) {
    Buffer image;
    EXPECT_TRUE(image.Alloc({w, h}));
    Bytes noise = RandomBytes(size_t(w) * h, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *image.At(x, y) = (uint32_t(x * 7 + noise[size_t(y) * w + x] % 5) & 255) << 16 | uint32_t(y * 3 & 255) << 8 |
                              uint32_t((x ^ y) & 255);
    return image;
}

TEST(PngWithLibpng, LibpngReadsOurFilesWithoutAWarning) {
    for (int interlace : {0, 1})
        for (auto size : {std::pair{1, 1}, std::pair{9, 2}, std::pair{300, 201}}) {
            Buffer image = Picture(size.first, size.second, 7);
            GFXSaveParams params;
            params.bpp = 24;
            params.interlaced = interlace;
            // With a background this makes the file carry bKGD and tRNS, so libpng checks those as
            // well. LibpngRead drops the alpha, so pixels in the key colour still compare by
            // colour.
            params.transparent = true;
            GFXtra32 extra;
            extra.background = 0x102030;
            Bytes file = SavePngBytes(image, &params, &extra);
            Decoded d = LibpngRead(file);
            ASSERT_TRUE(d.ok) << d.messages.error;
            // The message is evaluated just when the expectation fails, and then the list has a
            // front.
            EXPECT_TRUE(d.messages.warnings.empty()) << d.messages.warnings.front();
            ASSERT_EQ(d.width, size.first);
            for (int y = 0; y < size.second; ++y)
                for (int x = 0; x < size.first; ++x)
                    ASSERT_EQ(d.pixels[size_t(y) * size.first + x], *image.At(x, y)) << x << "," << y;
        }
    for (int depth : {1, 2, 4, 8})
        for (int interlace : {0, 1}) {
            const int w = 45, h = 23;
            Buffer index;
            // One byte per pixel in a buffer of 4-byte cells: 45 pixels need 12 cells.
            // bounds.right is inclusive and is set to 44 below, so the picture counts as 45 wide,
            // not 12.
            ASSERT_TRUE(index.Alloc({(w + 3) / 4, h}));
            Bytes v = RandomBytes(size_t(w) * h, uint32_t(depth), 1 << depth);
            for (int y = 0; y < h; ++y) std::memcpy(index.At(0, y), &v[size_t(y) * w], size_t(w));
            index.bounds.right = w - 1;
            Bytes palette = RandomBytes(size_t(3) << depth, 8);
            GFXSaveParams params;
            params.bpp = int8_t(depth);
            params.interlaced = interlace;
            params.palette = palette.data();
            params.transparent = depth == 8;
            GFXtra32 extra;
            Bytes file = SavePngBytes(index, &params, &extra);
            Decoded d = LibpngRead(file);
            ASSERT_TRUE(d.ok) << d.messages.error;
            EXPECT_TRUE(d.messages.warnings.empty()) << d.messages.warnings.front();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    unsigned i = v[size_t(y) * w + x];
                    ASSERT_EQ(d.pixels[size_t(y) * w + x],
                              uint32_t(palette[3 * i]) << 16 | uint32_t(palette[3 * i + 1]) << 8 | palette[3 * i + 2]);
                }
        }
}

// libpng is the reference here, so the pictures need no stored pixels to compare with. Mismatches
// are counted per file, which gives one message for a bad file and lets the loop go on.
TEST(PngWithLibpng, ImageMagickFilesDecodeAsLibpngDecodesThem) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TestDataPath("png"))) {
        std::ifstream in(entry.path(), std::ios::binary);
        Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Decoded d = LibpngRead(file);
        ASSERT_TRUE(d.ok) << entry.path();
        Buffer image;
        ASSERT_TRUE(LoadPngBytes(file, image)) << entry.path();
        ASSERT_EQ(image.Width(), d.width);
        int wrong = 0;
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x) wrong += *image.At(x, y) != d.pixels[size_t(y) * d.width + x];
        EXPECT_EQ(wrong, 0) << entry.path();
        ++files;
    }
    // An empty folder would otherwise pass with nothing compared.
    EXPECT_GE(files, 15);
}

}  // namespace
