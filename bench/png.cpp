// PNG load and save against libpng on the same pictures in the same run.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_photos.h"
#include "bench_screen.h"
#include "bench_memory.h"
#include "bench_table.h"
#include "buffer.h"
#include "gfxfile.h"
#include "stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Searches the linked list of formats by exact name and gives null when none matches, so the
// string has to follow the name the format carries.
GFXFile* Png() {
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next)
        if (f->name == "Portable Network Graphics") return f;
    return nullptr;
}

// Appends to the vector registered with png_set_write_fn. The callback returns nothing: libpng
// takes a normal return as all n bytes written.
void WriteData(png_structp p, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(p));
    out->insert(out->end(), data, data + n);
}
// Empty because the vector needs no flushing, yet it must be passed: given null, libpng falls back
// to its default flush, which treats the io pointer as a FILE.
void FlushData(png_structp) {}

// libpng's default writer: level 6, adaptive filters.
Bytes LibpngSave(const Bytes& rgb, int w, int h) {
    Bytes out;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    // libpng reports an error by jumping back here; the structs are then freed and an empty file
    // is returned.
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_write_struct(&p, &info);
        return {};
    }
    png_set_write_fn(p, &out, WriteData, FlushData);
    png_set_IHDR(p, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    for (int y = 0; y < h; ++y) png_write_row(p, rgb.data() + size_t(y) * w * 3);
    // Writes the closing IEND chunk; before it the output is not a complete PNG.
    png_write_end(p, info);
    png_destroy_write_struct(&p, &info);
    return out;
}

struct Source {
    const Bytes* bytes;
    size_t at;
};
// libpng has no notion of a short read: the callback delivers all n bytes or must not return. With
// 16 bytes wanted at 990 of 1000, png_error jumps to the setjmp in LibpngLoad.
void ReadData(png_structp p, png_bytep data, png_size_t n) {
    auto* s = static_cast<Source*>(png_get_io_ptr(p));
    if (s->at + n > s->bytes->size()) png_error(p, "short");
    std::memcpy(data, s->bytes->data() + s->at, n);
    s->at += n;
}

// libpng loading into 32-bit pixels, as our loader delivers them.
bool LibpngLoad(const Bytes& file, std::vector<uint32_t>& pixels) {
    Source src{&file, 0};
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    // Declared ahead of the setjmp, because an error's jump out of the scope of a vector would
    // skip its destructor.
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_read_struct(&p, &info, nullptr);
        return false;
    }
    png_set_read_fn(p, &src, ReadData);
    png_read_info(p, info);
    // The transforms bring any PNG colour type to four bytes a pixel: palette and low-depth grey
    // expanded to 8 bits, 16 bits cut to 8, alpha dropped, grey spread to three channels. BGR
    // order with a zero filler after it reads as 0x00RRGGBB on a little-endian machine.
    png_set_expand(p);
    png_set_strip_16(p);
    png_set_strip_alpha(p);
    png_set_gray_to_rgb(p);
    png_set_bgr(p);
    png_set_filler(p, 0, PNG_FILLER_AFTER);
    png_set_interlace_handling(p);
    // Has to follow all the transforms and precede the rows: it fixes the output row layout, which
    // must be w * 4 bytes to fit the row pointers below.
    png_read_update_info(p, info);
    const size_t w = png_get_image_width(p, info), h = png_get_image_height(p, info);
    pixels.resize(w * h);
    // The pointers lead into the vector's own storage, so pixels must already have its final size;
    // a later resize could leave them dangling.
    for (size_t y = 0; y < h; ++y) rows.push_back(reinterpret_cast<png_bytep>(pixels.data() + y * w));
    png_read_image(p, rows.data());
    png_read_end(p, nullptr);
    png_destroy_read_struct(&p, &info, nullptr);
    return true;
}

// Takes one picture through the timed saves, then times loading three files made from it. libpng
// saves the packed RGB bytes, while our coder saves the same colours from a 32-bit buffer.
void Run(const char* name, const Bytes& rgb, int w, int h) {
    Buffer image;
    if (!image.Alloc({w, h})) throw std::bad_alloc();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            *image.At(x, y) = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }

    Bytes theirs, ours;
    const Turns save = TakeTurns(
        [&] {
            TMemoryStream stream;
            GFXSaveParams params;
            params.bpp = 24;
            Png()->Save(image, &stream, &params, nullptr);
            // Moved out, not copied, so the timed turn does not pay for a second copy of the file.
            ours = std::move(stream.bytes);
        },
        [&] { theirs = LibpngSave(rgb, w, h); });
    char note[96];
    std::snprintf(note, sizeof note, "to memory; size ours/libpng %.3f (%zu / %zu B)",
                  double(ours.size()) / double(theirs.size()), ours.size(), theirs.size());
    TableRow("png", std::string("save ") + name, "libpng default", save, note);

    // Saved once outside the timing; it serves only as the third input of the load comparison.
    Bytes interlaced;
    {
        TMemoryStream stream;
        GFXSaveParams params;
        params.bpp = 24;
        params.interlaced = true;
        Png()->Save(image, &stream, &params, nullptr);
        interlaced = std::move(stream.bytes);
    }
    // Pointers to the files, which outlive the loop. The first two are what the last save turn of
    // each side produced.
    for (const auto& entry : {std::pair{"libpng file", &theirs}, std::pair{"our file", &ours},
                              std::pair{"interlaced", &interlaced}}) {
        const char* label = entry.first;
        const Bytes* file = entry.second;
        std::vector<uint32_t> pixels;
        Buffer back;
        // Both sides decode into warm memory: libpng into the vector of its
        // last turn, ours into the block its last turn freed.
        const WarmPixelHeap warm;
        const Turns load = TakeTurns(
            [&] {
                back.Free();
                TMemoryStream stream(file->data(), file->size());
                Png()->Load(back, &stream, 0, nullptr, nullptr);
            },
            [&] { LibpngLoad(*file, pixels); });
        // Whole 32-bit pixels are compared, top byte included, so our loader has to leave there
        // the same zero that libpng's filler puts in.
        bool same = back.Width() == w;
        for (int y = 0; same && y < h; ++y)
            same = std::memcmp(back.At(0, y), &pixels[size_t(y) * w], size_t(w) * 4) == 0;
        TableRow("png", std::string("load ") + name + ", " + label, "libpng", load,
                 same ? "32-bit pixels, warm memory both sides" : "PIXELS DIFFER");
    }
}

}  // namespace

int main() {
    const auto [w, h] = BenchPictureSize();
    // Photo and meadow each run twice, differing only in the noise argument, so their table rows
    // can be read as pairs.
    Run("photo", BenchPhoto(w, h), w, h);
    Run("noisy photo", BenchPhoto(w, h, kBenchSensorNoise), w, h);
    Run("meadow", BenchMeadow(w, h), w, h);
    Run("noisy meadow", BenchMeadow(w, h, kBenchMeadowNoise), w, h);
    Run("street", BenchStreet(w, h), w, h);
    Run("screen", BenchScreen(w, h), w, h);
    return 0;
}
