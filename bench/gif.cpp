// GIF: our LZW coder beside giflib's on the same index pictures, both to and
// from memory. The save is the codec alone on an index image (the palette is
// built once, outside the timing, for both); the load delivers 32-bit pixels
// on both sides (giflib's indices are looked up in its colour map).
#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_screen.h"
#include "bench_memory.h"
#include "bench_table.h"
#include "buffer.h"
#include "gfxfile.h"
#include "palette.h"
#include "stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

GFXFile* Gif() { return GFXFile::GetDefaultFormat("x.gif"); }

// One picture in the form both coders take: an index for each pixel and 256 palette entries of
// three bytes, red, green, blue, so colour i starts at byte 3 * i.
struct Indexed {
    int width = 0, height = 0;
    Bytes indices;  // one byte a pixel, rows packed
    uint8_t palette[768] = {};
};

// Packs each RGB triple into 0x00RRGGBB, so the bytes 12, 34, 56 (hex) become 0x123456. The flat
// index i runs straight from one row into the next, which needs a stride equal to the width.
Indexed MakeIndexed(const Bytes& rgb, int w, int h) {
    Buffer picture;
    if (!picture.Alloc({w, h})) throw std::bad_alloc();
    for (size_t i = 0; i < size_t(w) * h; ++i)
        picture.pixels[i] = uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
    Indexed out;
    out.width = w;
    out.height = h;
    out.indices.resize(size_t(w) * h);
    // The palette has to exist before Quantize can pick indices from it. The last argument, w, is
    // the row step of the output, so the index rows lie packed.
    CreatePalette(picture, out.palette, 256, 0xFFFFFFFF, nullptr);
    Quantize(picture, out.palette, 256, 0xFFFFFFFF, false, out.indices.data(), w);
    return out;
}

// Our coder reads index rows from a buffer's rows, stride * 4 bytes apart.
Buffer IndexImage(const Indexed& in) {
    // Allocated at the full pixel width although a row of indices fills only the first quarter of
    // it: 4000 indices take 4000 of the row's 16000 bytes.
    Buffer image;
    if (!image.Alloc({in.width, in.height})) throw std::bad_alloc();
    for (int y = 0; y < in.height; ++y)
        std::memcpy(image.At(0, y), &in.indices[size_t(y) * in.width], size_t(in.width));
    return image;
}

Bytes OurSave(Buffer& indexImage, const Indexed& in) {
    TMemoryStream stream;
    GFXSaveParams params;
    params.bpp = 8;
    params.palette = const_cast<uint8_t*>(in.palette);
    // A failed save stops the program, so its time never enters the table.
    if (!Gif()->Save(indexImage, &stream, &params, nullptr)) std::abort();
    return stream.bytes;
}

// giflib's write callback. UserData is the pointer given to EGifOpen, here the output vector;
// returning n reports every byte as taken, since giflib treats a smaller count as a write error.
int Append(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

Bytes GiflibSave(const Indexed& in) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, Append, &error);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {in.palette[3 * i], in.palette[3 * i + 1], in.palette[3 * i + 2]};
    // Stays ours to free: giflib copies the map for the screen descriptor. With a null map in the
    // image descriptor, the picture uses this global one.
    ColorMapObject* map = GifMakeMapObject(256, colours);
    EGifPutScreenDesc(gif, in.width, in.height, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, in.width, in.height, false, nullptr);
    for (int y = 0; y < in.height; ++y)
        EGifPutLine(gif, const_cast<GifPixelType*>(&in.indices[size_t(y) * in.width]), in.width);
    // Closing writes the GIF trailer through Append and frees gif, so the vector is a complete
    // file only after this call.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// Read position in a file held in memory; at is the next unread byte and never passes the size,
// because Take advances it by the clamped count.
struct Reader {
    const Bytes* bytes;
    size_t at;
};
// Hands out what is left when less than n remains: at byte 990 of 1000, a request for 255 yields
// 10, and the next one 0, which giflib sees as the end of the data.
int Take(GifFileType* gif, GifByteType* data, int n) {
    auto* r = static_cast<Reader*>(gif->UserData);
    const size_t count = std::min(size_t(n), r->bytes->size() - r->at);
    std::memcpy(data, r->bytes->data() + r->at, count);
    r->at += count;
    return int(count);
}

void GiflibLoad(const Bytes& file, std::vector<uint32_t>& pixels) {
    Reader reader{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, Take, &error);
    // DGifSlurp decodes every image of the file into SavedImages; only the first is used below.
    if (!gif || DGifSlurp(gif) != GIF_OK) std::abort();
    const SavedImage& image = gif->SavedImages[0];
    // A local colour map takes precedence over the global one, as GIF prescribes.
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    // Zeroed so that an index beyond a short colour map gives black instead of an undefined value.
    uint32_t lookup[256] = {};
    for (int i = 0; i < map->ColorCount; ++i)
        lookup[i] = uint32_t(map->Colors[i].Red) << 16 | uint32_t(map->Colors[i].Green) << 8 | map->Colors[i].Blue;
    const size_t count = size_t(image.ImageDesc.Width) * image.ImageDesc.Height;
    pixels.resize(count);
    for (size_t i = 0; i < count; ++i) pixels[i] = lookup[image.RasterBits[i]];
    // Frees the raster and the colour maps, so the pixels must have been looked up by now.
    DGifCloseFile(gif, &error);
}

void Run(const char* name, const Bytes& rgb, int w, int h) {
    const Indexed in = MakeIndexed(rgb, w, h);
    Buffer indexImage = IndexImage(in);
    const std::string size = std::to_string(w) + " x " + std::to_string(h);
    Bytes ours, theirs;
    const Turns save = TakeTurns([&] { ours = OurSave(indexImage, in); }, [&] { theirs = GiflibSave(in); });
    char note[96];
    std::snprintf(note, sizeof note, "8-bit indices to memory; size ours/giflib %.3f (%zu / %zu B)",
                  double(ours.size()) / double(theirs.size()), ours.size(), theirs.size());
    TableRow("gif", std::string("save ") + name + " " + size, "giflib", save, note);

    Buffer back;
    std::vector<uint32_t> pixels;
    // Both sides decode into warm memory: giflib's pixels into the vector of
    // its last turn, ours into the block its last turn freed.
    const WarmPixelHeap warm;
    // Both decoders read the same bytes, the giflib file left by the last save turn, so
    // differences between the two encoders do not affect the load times.
    const Turns load = TakeTurns(
        [&] {
            back.Free();
            TMemoryStream stream(theirs.data(), theirs.size());
            Gif()->Load(back, &stream, 0, nullptr, nullptr);
        },
        [&] { GiflibLoad(theirs, pixels); });
    // Checks what the last turn of each side left behind. The size comes first because At must not
    // be asked for pixels outside back, and the top byte is masked off since only the colour
    // counts.
    bool same = back.Width() == w && back.Height() == h;
    for (int y = 0; same && y < h; ++y)
        for (int x = 0; same && x < w; ++x) same = (*back.At(x, y) & 0xFFFFFF) == pixels[size_t(y) * w + x];
    // A mismatch replaces the note in the table, and the run goes on with the next picture.
    TableRow("gif", std::string("load ") + name + " " + size, "giflib", load,
             same ? "giflib's file, to 32-bit pixels, warm memory both sides" : "PIXELS DIFFER");
}

}  // namespace

int main() {
    const int w = BenchPictureSize().width, h = BenchPictureSize().height;
    Run("photo", BenchPhoto(w, h), w, h);
    Run("noisy photo", BenchPhoto(w, h, kBenchSensorNoise), w, h);
    Run("screen", BenchScreen(w, h), w, h);
    return 0;
}
