/*
 * Reads and writes run-length coded PCX pictures, with 1 bit in 1 to 4 planes or 8 bits in 1 or 3.
 * Test and Load both interpret the raw header through PcxHeader; Load then settles the colour
 * table, checks that the data can fill the picture, and turns each row from DecodeRow into 32-bit
 * pixels for a DecodeTarget. Save goes the other way and codes one plane at a time with
 * EncodePlane. An 8-bit single-plane picture keeps its palette behind the rows, so Load visits the
 * end of the stream before decoding.
 */
#include "pcx.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "colconv.h"
#include "decode_target.h"
#include "index_rows.h"
#include "streambuf.h"

namespace {

constexpr int kHeaderBytes = 128;
constexpr int kPaletteBytes = 768;
constexpr uint8_t kPaletteMark = 12;

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

struct PcxHeader {
    uint8_t raw[kHeaderBytes];

    uint8_t Manufacturer() const { return raw[0]; }
    uint8_t Encoding() const { return raw[2]; }
    uint8_t Bits() const { return raw[3]; }
    int16_t XMin() const { return int16_t(Le16(raw + 4)); }
    int16_t YMin() const { return int16_t(Le16(raw + 6)); }
    // Sizes wrap at 16 bits, so that an empty image (max = min - 1) reads back empty.
    int Width() const { return (Le16(raw + 8) - Le16(raw + 4) + 1) & 0xFFFF; }
    // Only the difference counts, so a negative minimum works: 0xFFF6 (-10) to 9 gives 20. A span
    // of 65536 wraps to 0.
    int Height() const { return (Le16(raw + 10) - Le16(raw + 6) + 1) & 0xFFFF; }
    const uint8_t* Palette16() const { return raw + 16; }
    uint8_t Planes() const { return raw[65]; }
    int BytesPerLine() const { return Le16(raw + 66); }
    uint16_t PaletteInfo() const { return Le16(raw + 68); }

    bool Accepted() const {
        if (Manufacturer() != 10 || Encoding() != 1) return false;
        if (Bits() == 8) return Planes() == 1 || Planes() == 3;
        return Bits() == 1 && Planes() >= 1 && Planes() <= 4;
    }
    // Each plane's line must hold the row's pixels.
    bool LinesHoldWidth() const { return int64_t(BytesPerLine()) * 8 >= int64_t(Width()) * Bits(); }
};

// Run-length decodes one row of n bytes; a run may not cross the row's end.
void DecodeRow(StreamBuf& in, uint8_t* row, int n) {
    // Bytes below 0xC0 stand for themselves; the others carry a count of 0 to 63 in their low six
    // bits, and the value follows. A value of 0xC0 or more therefore needs a run even for one
    // byte, and a count of 0 uses up two bytes and fills nothing.
    int i = 0;
    while (i < n) {
        const uint8_t b = in.Byte();
        if (b < 0xC0) {
            row[i++] = b;
            continue;
        }
        const int count = b & 0x3F;
        const uint8_t value = in.Byte();
        if (count > n - i) throw EInvalidImage();
        std::memset(row + i, value, size_t(count));
        i += count;
    }
}

// Pictures above this many pixels are allocated only once their runs are
// known to fill every row: a damaged small file then costs its own size.
constexpr int64_t kSmallPicture = 1 << 22;

// Whether the run-length data from the stream's position up to dataEnd
// decode to `rows` rows of n bytes under DecodeRow's rules. Leaves the
// position where it was.
bool RowsFinish(TStream* stream, int n, int64_t rows, int64_t dataEnd) {
    const int64_t start = stream->Position();
    // Code bytes are counted by hand because the buffer is not told of dataEnd, behind which a
    // palette may lie.
    int64_t left = dataEnd - start;
    bool finished = true;
    {
        // The enclosing braces end the buffer's life before the position is put back, so nothing
        // it does to the stream can come after that.
        StreamBuf in(stream, 2048);
        for (int64_t y = 0; y < rows && finished; ++y) {
            for (int i = 0; i < n;) {
                if (left < 1) {
                    finished = false;
                    break;
                }
                const uint8_t b = in.Byte();
                --left;
                if (b < 0xC0) {
                    ++i;
                    continue;
                }
                const int count = b & 0x3F;
                if (left < 1 || count > n - i) {
                    finished = false;
                    break;
                }
                in.Byte();
                --left;
                i += count;
            }
        }
    }
    stream->SetPosition(start);
    return finished;
}

// Run-length encodes n bytes to out, which holds 2 * n bytes; returns the end.
uint8_t* EncodePlane(const uint8_t* plane, int n, uint8_t* out) {
    // 130 equal bytes go out as two runs of 63 (0xFF) and one of 4 (0xC4), six bytes in all. The
    // worst case is a lone byte of 0xC0 or more, which takes two; hence the 2 * n.
    int i = 0;
    while (i < n) {
        const uint8_t b = plane[i];
        int run = 1;
        while (i + run < n && plane[i + run] == b) ++run;
        i += run;
        for (; run >= 64; run -= 63) {
            *out++ = 0xFF;
            *out++ = b;
        }
        if (run == 0) continue;
        if (b >= 0xC0 || run > 2) {
            *out++ = uint8_t(0xC0 + run);
            *out++ = b;
        } else {
            *out++ = b;
            if (run == 2) *out++ = b;
        }
    }
    return out;
}

void TableFromTriplets(const uint8_t* rgb, int entries, uint32_t* table) {
    Colconv::BGR24RGB32s(rgb, table, entries);
}

}  // namespace

PCXFile::PCXFile() : GFXFile("PC PaintBrush PCX", "*.PCX", 0x00800089, 0, false, 0) {
    maxWidth = 0xFFFF;
    maxHeight = 0xFFFF;
}

// Answers 1 for an accepted layout, -1 for a first byte of 10 with any other layout, and 0
// otherwise, a stream shorter than the header included. Line length and the palette behind the
// data are left to Load, which can still refuse a picture that got 1.
int PCXFile::Test(TStream* stream, GFXFileDesc* desc) {
    if (stream == nullptr) return 0;
    const int64_t start = stream->Position();
    int answer = 0;
    try {
        PcxHeader h;
        stream->ReadBuffer(h.raw, kHeaderBytes);
        if (h.Manufacturer() == 10) {
            answer = h.Accepted() ? 1 : -1;
            if (desc != nullptr) {
                desc->ClearKeepingPalette();
                desc->width = h.Width();
                desc->height = h.Height();
                desc->palette = h.Bits() == 1 || h.Planes() == 1 ? 1 : 0;
                desc->colour = desc->palette == 1 && h.PaletteInfo() == 2 ? 0 : 1;
                desc->bpp = uint8_t(h.Planes() * h.Bits());
                desc->bitsPerChannel = 8;
                desc->images = answer == 1 ? 1 : 0;
            }
        }
    } catch (const EStreamError&) {
    }
    stream->SetPosition(start);
    return answer;
}

// Bad data throws EInvalidImage; false means that Progress asked to stop, with the rows up to then
// already put.
bool PCXFile::Load(Buffer& image, TStream* stream, int, GFXtra32* extra, GFXFileDesc* desc) {
    const int64_t start = stream->Position();
    PcxHeader h;
    stream->ReadBuffer(h.raw, kHeaderBytes);
    if (!h.Accepted() || !h.LinesHoldWidth()) throw EInvalidImage();
    const int w = h.Width(), height = h.Height();
    const int planes = h.Planes(), bpl = h.BytesPerLine();
    const int rowBytes = planes * bpl;

    // Colour table: the 256-colour palette behind the data, or the header's 16 colours.
    uint32_t table[256] = {};
    const int64_t end = stream->Size();
    int64_t dataEnd = end;
    if (h.Bits() == 8 && planes == 1) {
        // The palette is sought from the end of the stream, not from where the rows stop, so such
        // a picture must be the last thing in it. The least length from start is 128 + 1 + 768 =
        // 897 bytes.
        if (end - start < kHeaderBytes + 1 + kPaletteBytes) throw EInvalidImage();
        dataEnd = end - 1 - kPaletteBytes;
        uint8_t tail[1 + kPaletteBytes + 4];  // the triplet reader may look one byte further
        stream->SetPosition(dataEnd);
        stream->ReadBuffer(tail, 1 + kPaletteBytes);
        if (tail[0] != kPaletteMark) throw EInvalidImage();
        if (desc != nullptr && desc->paletteData != nullptr) std::memcpy(desc->paletteData, tail + 1, kPaletteBytes);
        TableFromTriplets(tail + 1, 256, table);
        stream->SetPosition(start + kHeaderBytes);
    } else if (h.Bits() == 1) {
        if (desc != nullptr && desc->paletteData != nullptr) std::memcpy(desc->paletteData, h.Palette16(), 48);
        TableFromTriplets(h.Palette16(), 16, table);
    }
    if (image.Empty()) CheckFilePictureSize(w, height);
    // Every row needs at least one code byte per 63 bytes it decodes to.
    if (dataEnd - (start + kHeaderBytes) < int64_t(height) * ((rowBytes + 62) / 63)) throw EInvalidImage();

    // The test above is only a lower bound: a row of 640 bytes passes with 11 code bytes but can
    // need far more. Only a trial run shows that the rows finish, and it has to come before the
    // target is made.
    if (image.Empty() && int64_t(w) * height > kSmallPicture &&
        !RowsFinish(stream, rowBytes, height, dataEnd))
        throw EInvalidImage();

    DecodeTarget target(image, w, height);
    StreamBuf in(stream, 2048);
    std::vector<uint8_t> row(size_t(rowBytes) + 4), indices(size_t(w) + 4);
    uint32_t* pixels = target.Scratch();
    bool stopped = false;
    for (int y = 0; y < target.Rows(); ++y) {
        DecodeRow(in, row.data(), rowBytes);
        if (h.Bits() == 1) {
            // Plane i carries the bit 1 << i, so a pixel set in planes 0 and 2 has colour 5.
            // Starting from 0 keeps bits of the row before out of the index.
            std::fill(indices.begin(), indices.end(), 0);
            for (int i = 0; i < planes; ++i)
                Colconv::Unpack1s(row.data() + size_t(i) * bpl, indices.data(), w, uint8_t(1 << i));
            Colconv::Index8RGB32s(indices.data(), pixels, w, table);
        } else if (planes == 3) {
            Colconv::Planes24RGB32s(row.data(), row.data() + bpl, row.data() + 2 * size_t(bpl), w, pixels);
        } else {
            Colconv::Index8RGB32s(row.data(), pixels, w, table);
        }
        target.Put(y, pixels);
        if (!GFXFile::Progress(y + 1, target.Rows())) {
            stopped = true;
            break;
        }
    }
    if (extra != nullptr) {
        extra->x = h.XMin();
        extra->y = h.YMin();
    }
    return !stopped;
}

bool PCXFile::Save(Buffer& image, TStream* stream, GFXSaveParams* params, GFXtra32* extra) {
    const int w = image.Empty() ? 0 : image.Width();
    const int height = image.Empty() ? 0 : image.Height();
    const int bpp = params->bpp;
    const int bits = bpp > 4 ? 8 : 1;
    const int planes = bpp > 4 ? (bpp == 8 ? 1 : 3) : bpp;
    const int bpl = bits == 8 ? w : (w + 7) / 8;

    PcxHeader h{};
    uint8_t* r = h.raw;
    r[0] = 10;
    r[1] = 5;
    r[2] = 1;
    r[3] = uint8_t(bits);
    const int x0 = extra != nullptr ? extra->x : 0, y0 = extra != nullptr ? extra->y : 0;
    PutLe16(r + 4, uint32_t(x0));
    PutLe16(r + 6, uint32_t(y0));
    PutLe16(r + 8, uint32_t(x0 + w - 1));
    PutLe16(r + 10, uint32_t(y0 + height - 1));
    PutLe16(r + 12, 100);
    PutLe16(r + 14, 100);
    if (params->palette != nullptr && bpp <= 8) {
        // The header has room for 16 triplets. At 8 bits it gets the first 16 of the palette; with
        // fewer colours the rest stay zero from h{}.
        const int entries = bpp == 8 ? 16 : std::clamp<int>(params->colours, 0, 16);
        std::memcpy(r + 16, params->palette, size_t(entries) * 3);
    }
    r[65] = uint8_t(planes);
    PutLe16(r + 66, uint32_t(bpl));
    PutLe16(r + 68, 1);
    stream->WriteBuffer(r, kHeaderBytes);

    std::vector<uint8_t> plane(size_t(std::max(bpl, w)) + 4);
    // Holds EncodePlane's worst case for each plane, since a row's planes are coded one behind
    // another before a single write.
    std::vector<uint8_t> coded(size_t(planes) * 2 * size_t(std::max(bpl, w)) + 4);
    for (int y = 0; y < height; ++y) {
        uint8_t* end = coded.data();
        if (bits == 1) {
            const uint8_t* indices = IndexRow(image, y);
            for (int i = 0; i < planes; ++i) {
                Colconv::Pack1s(indices, plane.data(), w, uint8_t(1 << i));
                // Coding each plane by itself keeps a run from crossing into the next plane or
                // past the row's end, which DecodeRow refuses.
                end = EncodePlane(plane.data(), bpl, end);
            }
        } else if (planes == 1) {
            end = EncodePlane(IndexRow(image, y), w, end);
        } else {
            const uint32_t* pixels = image.At(image.bounds.left, image.bounds.top + y);
            // The highest of the three colour bytes goes first: 0x00FF8040 puts FF, 80 and 40 into
            // the three planes in turn.
            for (int shift = 16; shift >= 0; shift -= 8) {
                for (int x = 0; x < w; ++x) plane[size_t(x)] = uint8_t(pixels[x] >> shift);
                end = EncodePlane(plane.data(), w, end);
            }
        }
        stream->WriteBuffer(coded.data(), end - coded.data());
        // A stop leaves the header and the rows so far in the stream, without the palette.
        if (!GFXFile::Progress(y, height)) return false;
    }
    if (bits == 8 && planes == 1) {
        // Bytes after the mark start as zero, so without a palette all 256 entries are written as
        // black.
        uint8_t tail[1 + kPaletteBytes] = {kPaletteMark};
        if (params->palette != nullptr) std::memcpy(tail + 1, params->palette, kPaletteBytes);
        stream->WriteBuffer(tail, sizeof tail);
    }
    return true;
}
