/*
 * Recognises, reads and writes GIF files. A picture in a multi-image file builds on the ones
 * before it, so Load walks the blocks from the start, decodes each image up to the requested one
 * into the same buffer and applies the disposal of the earlier ones. Pixel data goes through the
 * LZW reader and writer, which share the stream with the block parsing, so each must be finished
 * before the next block is touched. Pixels left as holes carry a tag while drawing and get one key
 * colour at the end. Save writes a single image from a buffer of palette indexes.
 */
#include "gif.h"

#include <algorithm>
#include <cstring>

#include "gif_lzw.h"
#include "hole_key.h"

namespace {

constexpr uint8_t kImage = 0x2C;
constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kGraphicControl = 0xF9;
constexpr uint8_t kTrailer = 0x3B;

// Interlace passes as (row step, first row).
struct Pass {
    int step, first;
};
// Passes run in file order: a picture of 10 rows arrives as rows 0, 8, then 4, then 2, 6, then 1,
// 3, 5, 7, 9.
constexpr Pass kInterlaced[4] = {{8, 0}, {8, 4}, {4, 2}, {2, 1}};
constexpr Pass kPlain[1] = {{1, 0}};

// GIF words are little-endian: the bytes 0x40, 0x01 give 320.
int Word(const uint8_t* p) { return p[0] | p[1] << 8; }
void PutWord(uint8_t* p, int v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// The caller has already read the first length byte. On return the stream stands just behind the
// empty sub-block.
void SkipSubBlocks(TStream* s, uint8_t length) {
    while (length != 0) {
        s->Seek(length, TStream::soCurrent);
        s->ReadBuffer(&length, 1);
    }
}

// Reads 2^bits red, green, blue triplets into pixel values; the rest stay 0.
void ReadColourTable(TStream* s, int bits, uint32_t (&table)[256]) {
    // Pixel values can exceed a short table's last entry; the zeros make them black instead of
    // leftover stack contents.
    std::fill(std::begin(table), std::end(table), 0u);
    uint8_t rgb[768];
    const int n = 1 << bits;
    s->ReadBuffer(rgb, 3 * n);
    for (int i = 0; i < n; ++i) table[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
}

struct GraphicControl {
    uint8_t packed = 0;
    uint8_t transparentIndex = 0;
    // A packed byte of 0x09 gives disposal 2 and, from its lowest bit, a transparent image.
    int disposal() const { return (packed >> 2) & 7; }
    bool transparent() const { return packed & 1; }
};

}  // namespace

GIFFile::GIFFile() : GFXFile("CompuServe GIF", "*.GIF", 0x000000FF, 0, true, 0) { keepsTransparency = true; }

// Returns 0 when the signature does not match, 1 when it does, and -1 when a description was asked
// for but no image was found. Without a description only the header is looked at. The stream
// position is put back on these returns.
int GIFFile::Test(TStream* stream, GFXFileDesc* desc) {
    if (!stream) return 0;
    const int64_t start = stream->Position();
    uint8_t h[13];
    if (stream->Read(h, 13) != 13 || std::memcmp(h, "GIF", 3) != 0) {
        stream->SetPosition(start);
        return 0;
    }
    int answer = 1;
    if (desc) {
        desc->ClearKeepingPalette();
        desc->width = Word(h + 6);
        desc->height = Word(h + 8);
        desc->colour = 1;
        desc->palette = 1;
        desc->bpp = uint8_t((h[10] & 7) + 1);
        desc->bitsPerChannel = uint8_t(((h[10] >> 4) & 7) + 1);
        desc->images = 0;
        try {
            // A table has 2^bits entries of 3 bytes: low bits of 7 skip 3 << 8 = 768 bytes.
            if (h[10] & 0x80) stream->Seek(3 << ((h[10] & 7) + 1), TStream::soCurrent);
            const int64_t size = stream->Size();
            for (;;) {
                uint8_t b = 0;
                // Read instead of ReadBuffer: a file that ends here without a trailer just ends
                // the count.
                if (stream->Read(&b, 1) != 1) break;
                if (b == kImage) {
                    uint8_t d[9];
                    stream->ReadBuffer(d, 9);
                    // An image may have a larger table than the global one, so the deepest image
                    // decides.
                    desc->bpp = std::max<uint8_t>(desc->bpp, uint8_t((d[8] & 7) + 1));
                    if (d[8] & 0x80) stream->Seek(3 << ((d[8] & 7) + 1), TStream::soCurrent);
                    // Counted before its data is skipped, so an image cut off in its pixel data
                    // still counts.
                    ++desc->images;
                    uint8_t codeSize, length;
                    stream->ReadBuffer(&codeSize, 1);
                    stream->ReadBuffer(&length, 1);
                    SkipSubBlocks(stream, length);
                } else if (b == kExtension) {
                    uint8_t label, length;
                    stream->ReadBuffer(&label, 1);
                    stream->ReadBuffer(&length, 1);
                    SkipSubBlocks(stream, length);
                } else {
                    break;
                }
                if (stream->Position() > size) break;  // a skip ran past the end
            }
        } catch (const EStreamError&) {
        }
        if (desc->images == 0) answer = -1;
    }
    stream->SetPosition(start);
    return answer;
}

// The index counts from 0. Returns true once that image is drawn and false when Progress stops the
// load; a wrong signature or something other than an image where one is expected throws
// EInvalidImage.
bool GIFFile::Load(Buffer& image, TStream* stream, int index, GFXtra32* extra, GFXFileDesc* desc) {
    uint8_t h[13];
    stream->ReadBuffer(h, 13);
    if (std::memcmp(h, "GIF", 3) != 0) throw EInvalidImage();
    const int screenW = Word(h + 6), screenH = Word(h + 8);
    uint32_t global[256] = {};
    const int globalBits = (h[10] & 7) + 1;
    if (h[10] & 0x80) ReadColourTable(stream, globalBits, global);

    // A new screen comes as zeros: a black background then costs nothing
    // until the pictures are drawn on it.
    const bool fresh = image.Empty();
    if (fresh) {
        if (screenW < 1 || screenH < 1) throw EInvalidImage();
        AllocFilePicture(image, screenW, screenH);
    }
    const int64_t streamSize = stream->Size();

    // A load that learns the file's description makes holes where the file
    // shows nothing: the screen outside the images drawn when the first image
    // is transparent, and rectangles cleared by disposal 2 when any image up to
    // the requested one is transparent. They are drawn tagged, and keep the
    // background colour untagged when the file turns out to be opaque.
    const bool learnHoles = desc != nullptr;
    // Lives outside the loop because a graphic control block comes before the image it describes;
    // it is reset after each image so that its settings do not reach the next one.
    GraphicControl control;
    bool firstImage = true;
    bool anyTransparent = false;
    uint32_t background = 0;
    // There is no end condition: the loop is left by returning from the requested image or by an
    // exception. Index 2 decodes with remaining at 2, 1 and 0.
    for (int remaining = index;; --remaining) {
        uint8_t intro[3];
        // Three bytes fit both cases: an extension's introducer, label and first length, or an
        // image's introducer and the two bytes of its left position.
        stream->ReadBuffer(intro, 3);
        while (intro[0] == kExtension) {
            if (intro[1] == kGraphicControl && intro[2] == 4) {
                // Four bytes of content plus the length of the next sub-block, which is normally 0
                // and then ends the skip at once.
                uint8_t g[5];
                stream->ReadBuffer(g, 5);
                control.packed = g[0];
                control.transparentIndex = g[3];
                SkipSubBlocks(stream, g[4]);
            } else {
                SkipSubBlocks(stream, intro[2]);
            }
            stream->ReadBuffer(intro, 3);
        }
        if (intro[0] != kImage) throw EInvalidImage();  // the trailer included: no such image

        uint8_t d[9];
        d[0] = intro[1];
        d[1] = intro[2];
        stream->ReadBuffer(d + 2, 7);
        const int left = Word(d), top = Word(d + 2), width = Word(d + 4), height = Word(d + 6);
        const uint8_t packed = d[8];
        uint32_t local[256];
        const uint32_t* table = global;
        int bits = globalBits;
        if (packed & 0x80) {
            bits = (packed & 7) + 1;
            ReadColourTable(stream, bits, local);
            table = local;
        }
        const bool requested = remaining == 0;
        anyTransparent |= control.transparent();
        if (firstImage) {
            // The index refers to the first image's own table if it has one, otherwise to the
            // global table.
            background = table[h[11]];
            const uint32_t fill = learnHoles && control.transparent() ? background | holekey::Hole : background;
            if (!fresh || fill != 0) image.Box(Rect{0, 0, screenW - 1, screenH - 1}, fill);
            if (extra) extra->background = background;
        }
        // Counts the columns from the image's own left edge to the buffer's inclusive right edge.
        // With right = 99, left = 90 and width = 30, 10 columns are visible and 20 are decoded
        // unseen.
        const int visibleW = std::max(0, std::min(width, image.bounds.right + 1 - left));
        const int visibleH = std::max(0, std::min(height, image.bounds.bottom + 1 - top));

        // An earlier image with disposal 2 or 3 would be gone before the next one is drawn, so it
        // is not drawn at all. For 2 its rectangle is cleared below; for 3 the buffer stays as it
        // was.
        bool draw = requested || (control.disposal() != 2 && control.disposal() != 3);
        if (!requested && control.disposal() == 2)
            image.Box(Rect{left, top, left + width - 1, top + height - 1},
                      learnHoles ? background | holekey::Hole : background);
        // Transparent pixels are never drawn: what lies beneath shows, a hole
        // included. A transparent picture gets a key colour no other pixel
        // has: its transparent entry's colour only when that is unique and far
        // from the rest.
        const bool keyed = control.transparent();
        const uint32_t wish = (control.transparent() ? table[control.transparentIndex] : background) &
                              PixelTag::ColorMask;
        // Runs on each way out of the requested image: finished, stopped by Progress or failed. It
        // does nothing for earlier images, whose holes later ones may still cover.
        auto keepTransparency = [&] {
            if (!requested || !learnHoles) return;
            if (!anyTransparent) {
                // An opaque file: cleared rectangles keep the background colour.
                for (int y = image.bounds.top; y <= image.bounds.bottom; ++y) {
                    uint32_t* p = image.At(image.bounds.left, y);
                    for (int x = image.bounds.left; x <= image.bounds.right; ++x, ++p) *p &= ~holekey::Hole;
                }
                return;
            }
            desc->transparent = 1;
            holekey::Findings found;
            found.holes = true;
            found.hasWish = true;
            found.wish = wish;
            // The key may differ from the wish, so the background is set from the returned value.
            const uint32_t key = holekey::FillHoles(image, image.bounds, found);
            if (extra) extra->background = key;
        };

        // The code size need not match the colour table: a picture that uses
        // only its first entries may code them with fewer bits, and the table
        // always has an entry for every root code.
        uint8_t codeSize = 0;
        stream->ReadBuffer(&codeSize, 1);
        // Codes start one bit wider than this size, so 11 already gives the 12 bits at which the
        // reader's 4096 entries end.
        if (codeSize < 2 || codeSize > 11) throw EInvalidImage();
        GifLzwReader reader(stream, codeSize);

        if (requested && desc) {
            if (packed & 0x40) desc->interlaced = 1;
            if (desc->paletteData)
                for (int i = 0; i < 256; ++i) {
                    desc->paletteData[3 * i] = uint8_t(table[i] >> 16);
                    desc->paletteData[3 * i + 1] = uint8_t(table[i] >> 8);
                    desc->paletteData[3 * i + 2] = uint8_t(table[i]);
                }
        }

        const bool interlaced = packed & 0x40;
        const Pass* passes = interlaced ? kInterlaced : kPlain;
        const int passCount = interlaced ? 4 : 1;
        // Only rows and columns inside the buffer are written.
        const int firstCol = std::max(0, image.bounds.left - left);
        const int firstRowInBuffer = std::max(0, image.bounds.top - top);
        // Whatever part is read, the picture leaves with its holes filled.
        try {
            for (int p = 0; p < passCount; ++p) {
                int y = passes[p].first;
                // y lives on after this loop, so the one below continues the same pass with the
                // rows under the buffer.
                for (; y < visibleH; y += passes[p].step) {
                    if (draw && y >= firstRowInBuffer && firstCol < visibleW) {
                        reader.Skip(firstCol);
                        uint32_t* row = image.At(left + firstCol, top + y);
                        for (int x = firstCol; x < visibleW; ++x, ++row) {
                            const uint8_t v = reader.NextPixel();
                            if (!(keyed && v == control.transparentIndex)) *row = table[v];
                        }
                        reader.Skip(width - visibleW);
                    } else {
                        // Rows that are not drawn must still be decoded, since each code depends
                        // on those before it.
                        reader.Skip(width);
                    }
                    if (PrStep && !Progress(stream->Position(), streamSize)) {
                        keepTransparency();
                        return false;
                    }
                }
                // Without interlacing only rows below the buffer are left, and no later image is
                // needed. An interlaced picture must go on, because its later passes hold visible
                // rows.
                if (requested && !interlaced) break;
                for (; y < height; y += passes[p].step) reader.Skip(width);
            }
        } catch (...) {
            keepTransparency();
            throw;
        }
        if (requested) {
            keepTransparency();
            return true;
        }

        reader.NextNonClearCode();  // the end code
        // The reader fetches whole sub-blocks, so the stream stands at a length byte here;
        // afterwards it stands at the next block's introducer.
        reader.SkipToEnd();
        control = GraphicControl{};
        firstImage = false;
    }
}

// The buffer holds palette indexes here, not colours. When Progress stops the save, it returns
// false and the stream keeps an incomplete file.
bool GIFFile::Save(Buffer& image, TStream* stream, GFXSaveParams* params, GFXtra32* extra) {
    const int bpp = std::clamp<int>(params->bpp, 1, 8);
    const int w = image.Empty() ? 0 : image.Width();
    const int h = image.Empty() ? 0 : image.Height();
    uint8_t header[13];
    std::memcpy(header, params->transparent ? "GIF89a" : "GIF87a", 6);
    PutWord(header + 6, w);
    PutWord(header + 8, h);
    // A global table, 8 bits per channel and the table size: 4 bpp gives 0xF3 and a table of 16
    // entries, 48 bytes.
    header[10] = uint8_t(0xF0 | (bpp - 1));
    header[11] = extra ? uint8_t(extra->background >> 24) : 0;
    header[12] = 0;
    stream->WriteBuffer(header, 13);

    uint8_t table[768] = {};
    if (params->palette) std::memcpy(table, params->palette, size_t(3) << bpp);
    stream->WriteBuffer(table, int64_t(3) << bpp);

    if (params->transparent) {
        // The packed byte 0x01 marks transparency without a disposal; the transparent index is
        // fixed at 0.
        static const uint8_t control[8] = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00};
        stream->WriteBuffer(control, 8);
    }
    uint8_t descriptor[10] = {kImage, 0, 0, 0, 0};
    PutWord(descriptor + 5, w);
    PutWord(descriptor + 7, h);
    descriptor[9] = uint8_t((params->interlaced ? 0x40 : 0) | (bpp - 1));
    stream->WriteBuffer(descriptor, 10);

    // The code size is at least 2, even for two colours; Load refuses a smaller one too.
    const uint8_t codeSize = uint8_t(bpp == 1 ? 2 : bpp);
    stream->WriteBuffer(&codeSize, 1);
    GifLzwWriter writer(stream, codeSize);
    if (!image.Empty()) {
        // The index image: one byte per pixel, rows stride * 4 bytes apart.
        const uint8_t* base = reinterpret_cast<const uint8_t*>(image.pixels);
        const ptrdiff_t pitch = ptrdiff_t(image.stride) * 4;
        const Pass* passes = params->interlaced ? kInterlaced : kPlain;
        const int passCount = params->interlaced ? 4 : 1;
        int rowsWritten = 0;
        for (int p = 0; p < passCount; ++p)
            for (int y = passes[p].first; y < h; y += passes[p].step) {
                const uint8_t* row = base + y * pitch;
                // Strings run on across row ends, in pass order. The indexes must be below 1 <<
                // codeSize: at 4 bpp a 16 would go out as the clear code.
                writer.Feed(row, size_t(w));
                ++rowsWritten;
                // Rows are counted rather than taken from y, which jumps back with each interlace
                // pass.
                if (PrStep && !Progress(rowsWritten, h)) return false;
            }
    }
    // The writer holds back codes until a chunk is full, so this must come before the trailer. An
    // empty image gets its end code here too.
    writer.Finish();
    const uint8_t trailer = kTrailer;
    stream->WriteBuffer(&trailer, 1);
    return true;
}
