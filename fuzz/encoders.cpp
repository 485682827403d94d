// The bitmap, GIF and PNG writers on fuzzed pictures: the picture is what
// any codec decodes from the bytes, or else built from them; it is saved
// with options from the first bytes and must load back at its size, exactly
// where the save keeps every colour.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <set>

#include "gfxfile.h"

namespace {

GFXFile* Named(const char* name) {
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next)
        if (f->name == name) return f;
    std::abort();
}

struct Writer {
    GFXFile* format;
    const char* fileName;
    int8_t depths[8];
    int count;
};

bool DecodeAny(const uint8_t* data, size_t size, Buffer& image) {
    TMemoryStream stream(data, size);
    GFXFileDesc desc;
    if (!GFXFile::GetFormat(&stream, &desc)) return false;
    if (int64_t(desc.width) * desc.height > (int64_t(1) << 14)) return false;
    try {
        return GFXFile::LoadStream(image, &stream, nullptr, nullptr, 0, nullptr) && !image.Empty();
    } catch (const EInvalidImage&) {
    } catch (const std::bad_alloc&) {
    }
    image.Free();
    return false;
}

// Width and height from two bytes, pixels from the rest as red, green, blue
// triplets (repeated to fill); a few distinct colours when the flags ask.
void Build(const uint8_t* data, size_t size, bool few, Buffer& image) {
    const int w = 1 + (size > 0 ? data[0] % 32 : 0), h = 1 + (size > 1 ? data[1] % 32 : 0);
    if (!image.Alloc({w, h})) throw std::bad_alloc();
    const uint8_t* p = data + std::min<size_t>(size, 2);
    const size_t n = size > 2 ? size - 2 : 0;
    size_t at = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = 0x808080;
            if (n >= 3) {
                c = uint32_t(p[at % n]) << 16 | uint32_t(p[(at + 1) % n]) << 8 | p[(at + 2) % n];
                at += 3;
            }
            if (few) c &= 0xC0C0C0;
            *image.At(x, y) = c;
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Writer writers[] = {
        {Named("Windows Bitmap"), "fuzz.bmp", {1, 4, 8, 24, -1}, 5},
        {Named("Windows Bitmap"), "fuzz.rle", {4, 8, -1}, 3},
        {Named("CompuServe GIF"), "fuzz.gif", {1, 2, 3, 4, 5, 6, 7, 8}, 8},
        {Named("Portable Network Graphics"), "fuzz.png", {1, 2, 4, 8, 24, 32, -1}, 7},
    };
    if (size < 3) return 0;
    const Writer& writer = writers[data[0] % 4];
    const int8_t bpp = writer.depths[data[1] % writer.count];
    const uint8_t flags = data[2];
    data += 3;
    size -= 3;

    Buffer image;
    if (!DecodeAny(data, size, image)) Build(data, size, flags & 4, image);
    const int w = image.Width(), h = image.Height();
    std::set<uint32_t> colours;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) colours.insert(*image.At(x, y) & 0xFFFFFF);

    uint8_t palette[768] = {};
    GFXSaveParams params;
    params.format = writer.format;
    params.bpp = bpp;
    params.interlaced = flags & 1;
    params.dither = flags & 2;
    params.palette = palette;
    GFXtra32 extra;
    extra.background = *image.At(0, 0) & 0xFFFFFF;
    TMemoryStream out;
    out.name = writer.fileName;
    try {
        if (!GFXFile::SaveStream(image, &out, &extra, &params)) std::abort();
    } catch (const std::bad_alloc&) {
        return 0;
    }

    out.SetPosition(0);
    Buffer back;
    GFXFileDesc desc;
    if (!GFXFile::LoadStream(back, &out, writer.format, nullptr, 0, &desc)) std::abort();
    if (back.Width() != w || back.Height() != h) std::abort();
    const bool indexed = bpp <= 8;
    int entries = 0;
    if (indexed) {
        const int depth = bpp > 0 ? bpp : 8;
        entries = 1 << depth;
    }
    std::set<uint32_t> table;
    for (int i = 0; i < entries; ++i)
        table.insert(uint32_t(palette[3 * i]) << 16 | uint32_t(palette[3 * i + 1]) << 8 | palette[3 * i + 2]);
    // Few enough colours and no dithering: the palette holds every one of them.
    const bool exact = !indexed || (!params.dither && colours.size() <= size_t(entries));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t was = *image.At(x, y) & 0xFFFFFF, now = *back.At(x, y) & 0xFFFFFF;
            if (exact && was != now) std::abort();
            if (indexed && !table.count(now)) std::abort();
        }
    return 0;
}
