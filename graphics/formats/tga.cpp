/*
 * Turns Targa pictures into pixel rows and back. TgaHeader decodes the 18 header bytes, and its
 * Accepted is the gate that both Test and Load rely on before they trust depths, map sizes or
 * offsets. Load then pulls rows through a TGAStream, whose packet state carries over between rows,
 * passes each one through ConvertRow and a lookup table, and puts it into the decode target.
 * Reading must follow file order: header, identification bytes, colour map, pixels. Save emits
 * that same order with RowCoder packing each row on its own, then adds the footer that Test looks
 * for.
 */
#include "tga.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "colconv.h"
#include "decode_target.h"
#include "index_rows.h"

namespace {

constexpr int kHeaderBytes = 18;
constexpr int kFooterBytes = 26;
constexpr char kSignature[18] = "TRUEVISION-XFILE.";  // with its NUL: 18 bytes
constexpr uint8_t kImageId[8] = {'B', 'R', 'E', 'N', 'M', 'O', 'R', 0};
constexpr int kMapped = 1, kTrueColour = 2, kGrey = 3;

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Keeps the header as raw bytes and decodes fields on demand, so nothing depends on struct padding
// or the machine's byte order.
struct TgaHeader {
    uint8_t raw[kHeaderBytes];

    uint8_t IdLength() const { return raw[0]; }
    uint8_t MapType() const { return raw[1]; }
    uint8_t ImageType() const { return raw[2]; }
    // The low three bits give the picture kind and bit 3 the run-length flag: type 10 is binary
    // 1010, so Kind() is 2 (true colour) and Coded() is true.
    int Kind() const { return raw[2] & 7; }
    bool Coded() const { return (raw[2] & 8) != 0; }
    int MapFirst() const { return Le16(raw + 3); }
    int MapLength() const { return Le16(raw + 5); }
    int MapEntryBits() const { return raw[7]; }
    int16_t X() const { return int16_t(Le16(raw + 8)); }
    int16_t Y() const { return int16_t(Le16(raw + 10)); }
    int Width() const { return Le16(raw + 12); }
    int Height() const { return Le16(raw + 14); }
    int Depth() const { return raw[16]; }
    bool RightToLeft() const { return (raw[17] & 0x10) != 0; }
    bool TopDown() const { return (raw[17] & 0x20) != 0; }
    bool Interleaved() const { return (raw[17] & 0xC0) != 0; }

    // Load depends on these limits. For mapped images, first plus length within 256 keeps the
    // converted map inside its 256-entry table, and the listed entry sizes keep ConvertRow on its
    // direct-colour cases, where it needs no table. Interleaving is left to the callers, because
    // Test still wants to recognise such files.
    bool Accepted() const {
        const uint8_t t = ImageType();
        if (MapType() > 1 || !(t == 1 || t == 2 || t == 3 || t == 9 || t == 10 || t == 11)) return false;
        const int d = Depth(), e = MapEntryBits();
        switch (Kind()) {
        case kMapped:
            return MapFirst() + MapLength() <= 256 && d >= 1 && d <= 8 &&
                   (e == 15 || e == 16 || e == 24 || e == 32);
        case kTrueColour: return d == 15 || d == 16 || d == 24 || d == 32;
        default: return d >= 1 && d <= 8;
        }
    }
};

// Bytes of n pixels (or map entries) of the given depth.
int PixelBytes(int bits) { return (bits + 7) / 8; }

// Converts n stored pixels of p bytes each into pixel values.
void ConvertRow(const uint8_t* from, uint32_t* to, int n, int bits, const uint32_t* table) {
    switch (bits) {
    case 15:
    case 16:
        for (int i = 0; i < n; ++i) to[i] = Colconv::RGB15RGB32(Le16(from + 2 * i));
        break;
    case 24: Colconv::RGB24RGB32s(from, to, n); break;
    case 32:
        // The fourth stored byte is dropped, so the top byte of the pixel value is zero.
        for (int i = 0; i < n; ++i)
            to[i] = uint32_t(from[4 * i + 2]) << 16 | uint32_t(from[4 * i + 1]) << 8 | from[4 * i];
        break;
    default: Colconv::Index8RGB32s(from, to, n, table); break;
    }
}

// Run-length codes one row of n items. 8 bits: items are index bytes; 24 bits:
// pixel words (tag included) compared whole and written as blue, green, red.
// The output holds n items and (n + 127) / 128 + 1 packet headers.
class RowCoder {
public:
    static uint8_t* Code8(const uint8_t* row, int n, uint8_t* out) {
        return Code(n, out, [&](int a, int b) { return row[a] == row[b]; }, [&](uint8_t*& to, int i) { *to++ = row[i]; });
    }
    static uint8_t* Code24(const uint32_t* row, int n, uint8_t* out) {
        // Because whole words are compared, two pixels of equal colour but different tag bytes end
        // a run, although the bytes written for them are the same.
        return Code(n, out, [&](int a, int b) { return row[a] == row[b]; }, [&](uint8_t*& to, int i) {
            to[0] = uint8_t(row[i]);
            to[1] = uint8_t(row[i] >> 8);
            to[2] = uint8_t(row[i] >> 16);
            to += 3;
        });
    }

private:
    // Splits the row into maximal runs. Runs of one or two items are held back and merged into raw
    // packets, since a repeat packet for them would save little or nothing; three or more become
    // repeat packets. The pending items always sit directly before i, which lets flushRaw find
    // them from its end position alone.
    template <typename Same, typename Put>
    static uint8_t* Code(int n, uint8_t* out, Same same, Put put) {
        int pending = 0;  // items just before i waiting for raw packets
        auto flushRaw = [&](int end) {
            int first = end - pending;
            while (pending > 0) {
                // A packet header has seven bits for count minus one, so a packet holds at most
                // 128 items: 200 pending items become raw packets of 128 and 72.
                const int count = std::min(pending, 128);
                *out++ = uint8_t(count - 1);
                for (int k = 0; k < count; ++k) put(out, first + k);
                first += count;
                pending -= count;
            }
        };
        auto repeat = [&](int item, int count) {
            *out++ = uint8_t(0x80 + count - 1);
            put(out, item);
        };
        int i = 0;
        while (i < n) {
            int run = 1;
            while (i + run < n && same(i, i + run)) ++run;
            const bool last = i + run == n;
            if (run < 3) {
                pending += run;
                i += run;
                if (last) flushRaw(n);
                continue;
            }
            // Held-back items precede this run in the row, so they must go out before its first
            // repeat packet.
            flushRaw(i);
            int rest = run;
            for (; rest > 128; rest -= 128) repeat(i, 128);
            // What is left over is 1 to 128 items. A run of 130 gives one repeat of 128 and leaves
            // 2, which wait to join the next raw packet; at the end of the row nothing follows to
            // join, so they go out as a repeat at once.
            if (rest >= 3 || last)
                repeat(i, rest);
            else
                pending = rest;
            i += run;
        }
        return out;
    }
};

}  // namespace

// Called only when run is 0. A header of 0x84 announces five repeats: run becomes 127 - 132 = -5
// and the pixel is kept in value. A header of 0x04 announces five raw pixels, and run becomes 5.
void TGAStream::StartPacket() {
    const uint8_t h = Byte();
    if (h >= 0x80) {
        Read(value, pixelSize);
        run = 127 - h;
    } else {
        run = h + 1;
    }
}

// Goes through the packets without storing pixels. A packet that reaches past n keeps its
// remainder in run, so the next read starts in the middle of it.
void TGAStream::SkipPixels(int64_t n) {
    while (n > 0) {
        if (run == 0) StartPacket();
        if (run < 0) {
            const int64_t k = std::min<int64_t>(n, -int64_t(run));
            run += int32_t(k);
            n -= k;
        } else {
            const int64_t k = std::min<int64_t>(n, run);
            Skip(int(k) * pixelSize);
            run -= int32_t(k);
            n -= k;
        }
    }
}

void TGAStream::ReadPixels(uint8_t* destination, int n) {
    while (n > 0) {
        if (run == 0) StartPacket();
        if (run < 0) {
            const int k = std::min(n, -run);
            for (int i = 0; i < k; ++i, destination += pixelSize) std::memcpy(destination, value, size_t(pixelSize));
            run += k;
            n -= k;
        } else {
            const int k = std::min(n, run);
            Read(destination, k * pixelSize);
            destination += ptrdiff_t(k) * pixelSize;
            run -= k;
            n -= k;
        }
    }
}

// Fills the row from its end for right-to-left images. It moves pixel by pixel, so the bytes
// inside each pixel keep their stored order.
void TGAStream::ReadPixelsBack(uint8_t* destination, int n) {
    uint8_t* to = destination + ptrdiff_t(n) * pixelSize;
    while (n > 0) {
        if (run == 0) StartPacket();
        to -= pixelSize;
        if (run < 0) {
            std::memcpy(to, value, size_t(pixelSize));
            ++run;
        } else {
            Read(to, pixelSize);
            --run;
        }
        --n;
    }
}

TGAFile::TGAFile() : GFXFile("TrueVision Targa", "*.TGA", 0x00800080, 0, false, 0) {
    // The header stores width and height in 16 bits each.
    maxWidth = 0xFFFF;
    maxHeight = 0xFFFF;
}

// Answers 1 for a file Load can take, -1 for one recognised but not loadable, and 0 otherwise. The
// stream returns to its starting position in each case, even after a stream error, which leaves
// the answer reached so far.
int TGAFile::Test(TStream* stream, GFXFileDesc* desc) {
    if (stream == nullptr) return 0;
    const int64_t start = stream->Position();
    int answer = 0;
    try {
        const int64_t size = stream->Size();
        // 44 is the header plus the footer, 18 + 26; shorter data is judged by its header alone.
        if (size - start > 44) {
            uint8_t footer[kFooterBytes];
            stream->SetPosition(size - kFooterBytes);
            stream->ReadBuffer(footer, kFooterBytes);
            stream->SetPosition(start);
            if (std::memcmp(footer + 8, kSignature, sizeof kSignature) == 0) answer = -1;
        }
        TgaHeader h;
        stream->ReadBuffer(h.raw, kHeaderBytes);
        // An accepted header overrides the footer's verdict, so old files without a footer still
        // pass; a footer with a header that is not accepted stays at -1.
        if (h.Accepted()) answer = h.Interleaved() ? -1 : 1;
        if (answer != 0 && desc != nullptr) {
            desc->ClearKeepingPalette();
            desc->width = h.Width();
            desc->height = h.Height();
            desc->colour = h.Kind() != kGrey ? 1 : 0;
            desc->palette = h.Kind() == kMapped ? 1 : 0;
            desc->bpp = uint8_t(h.Depth());
            if (h.Kind() == kGrey)
                desc->bitsPerChannel = uint8_t(h.Depth());
            else
                desc->bitsPerChannel = uint8_t(std::min((h.Kind() == kMapped ? h.MapEntryBits() : h.Depth()) / 3, 8));
            desc->interlaced = h.Interleaved() ? 1 : 0;
            desc->images = answer == 1 ? 1 : 0;
        }
    } catch (const EStreamError&) {
    }
    stream->SetPosition(start);
    return answer;
}

bool TGAFile::Load(Buffer& image, TStream* stream, int, GFXtra32* extra, GFXFileDesc* desc) {
    TgaHeader h;
    stream->ReadBuffer(h.raw, kHeaderBytes);
    if (!h.Accepted() || h.Interleaved()) throw EInvalidImage();
    const int p = PixelBytes(h.Depth());
    TGAStream in(stream, 2048, p);
    in.Skip(h.IdLength());

    // Colour table.
    uint32_t table[256] = {};
    // A map may also accompany true-colour or grey images; its bytes must still be consumed or the
    // pixels would be read from the wrong place.
    if (h.MapType() != 0) {
        const int entryBytes = PixelBytes(h.MapEntryBits());
        const int mapBytes = h.MapLength() * entryBytes;
        if (h.Kind() == kMapped) {
            uint8_t map[256 * 4];
            in.Read(map, mapBytes);
            uint32_t* to = table + h.MapFirst();
            ConvertRow(map, to, h.MapLength(), h.MapEntryBits() == 15 ? 16 : h.MapEntryBits(), nullptr);
        } else {
            in.Skip(mapBytes);
        }
    }
    const int tableEntries = 1 << std::min(h.Depth(), 8);
    if (h.Kind() == kGrey) {
        // Spreads the grey levels over 0 to 255: at depth 4 there are 16 levels, so level 5
        // becomes 5 * 255 / 15 = 85, or 0x555555.
        for (int i = 0; i < tableEntries; ++i) table[i] = uint32_t(i * 255 / (tableEntries - 1)) * 0x010101u;
    } else if (h.Kind() == kMapped && desc != nullptr && desc->paletteData != nullptr) {
        Colconv::RGB32BGR24s(table, desc->paletteData, tableEntries);
    }

    const int w = h.Width(), height = h.Height();
    if (image.Empty()) CheckFilePictureSize(w, height);
    // What is left must hold the pixels: raw, or one packet per 128 pixels at best.
    const int64_t pixels = int64_t(w) * height;
    // For 100 by 100 pixels of 3 bytes, raw data needs 30000 bytes, while coded data could fit in
    // 79 packets of 4 bytes, 316 in all.
    const int64_t least = h.Coded() ? (pixels + 127) / 128 * (1 + p) : pixels * p;
    // The buffered reader has already taken bytes from the stream, so its unread part is added
    // back.
    const int64_t left = stream->Size() - stream->Position() + (in.count - in.position);
    if (left < least) throw EInvalidImage();

    DecodeTarget target(image, w, height);
    const int rows = target.Rows();
    std::vector<uint8_t> row(size_t(w) * p + 4);
    auto readRow = [&]() {
        if (h.Coded()) {
            if (h.RightToLeft())
                in.ReadPixelsBack(row.data(), w);
            else
                in.ReadPixels(row.data(), w);
        } else {
            in.Read(row.data(), w * p);
            // Uncompressed rows are mirrored in place by swapping whole pixels from both ends
            // inward.
            if (h.RightToLeft())
                for (int a = 0, b = w - 1; a < b; ++a, --b) std::swap_ranges(&row[size_t(a) * p], &row[size_t(a + 1) * p], &row[size_t(b) * p]);
        }
    };
    if (!h.TopDown()) {
        // Rows below the buffer come first in the file.
        const int64_t below = int64_t(height - rows) * w;
        if (h.Coded()) {
            in.SkipPixels(below);
        } else {
            for (int64_t rest = below * p; rest > 0;) {
                // The byte count can exceed an int at the largest sizes, so it is skipped in
                // pieces.
                const int step = int(std::min<int64_t>(rest, 1 << 30));
                in.Skip(step);
                rest -= step;
            }
        }
    }
    bool stopped = false;
    for (int done = 0; done < rows; ++done) {
        const int y = h.TopDown() ? done : rows - 1 - done;
        readRow();
        ConvertRow(row.data(), target.Scratch(), w, p == 1 ? 8 : h.Depth(), table);
        target.Put(y, target.Scratch());
        if (!GFXFile::Progress(done, rows)) {
            stopped = true;
            break;
        }
    }
    if (extra != nullptr) {
        extra->x = h.X();
        extra->y = h.Y();
    }
    return !stopped;
}

bool TGAFile::Save(Buffer& image, TStream* stream, GFXSaveParams* params, GFXtra32* extra) {
    const int w = image.Empty() ? 0 : image.Width();
    const int height = image.Empty() ? 0 : image.Height();
    const bool indexed = params->bpp <= 8;
    const bool hasPixels = w > 0 && height > 0;

    uint8_t head[kHeaderBytes + sizeof kImageId] = {};
    head[0] = sizeof kImageId;
    head[1] = indexed ? 1 : 0;
    // Without pixels the type is 0, which Accepted refuses; Test then recognises the file by its
    // footer and answers -1.
    head[2] = !hasPixels ? 0 : indexed ? 9 : 10;
    if (indexed) {
        PutLe16(head + 5, 1u << params->bpp);
        head[7] = 24;
    }
    // Negative offsets wrap to 16 bits and come back through X() and Y(): -5 is stored as 0xFFFB
    // and read as -5.
    PutLe16(head + 8, extra != nullptr ? uint16_t(extra->x) : 0);
    PutLe16(head + 10, extra != nullptr ? uint16_t(extra->y) : 0);
    PutLe16(head + 12, uint32_t(w));
    PutLe16(head + 14, uint32_t(height));
    // Indices take a full byte each even when the palette has only 2, 4 or 16 entries.
    head[16] = uint8_t(indexed ? 8 : 24);
    // Marks the rows as top-down, matching the loop below that writes row 0 first.
    head[17] = 0x20;
    std::memcpy(head + kHeaderBytes, kImageId, sizeof kImageId);
    stream->WriteBuffer(head, sizeof head);

    if (indexed) {
        const int entries = 1 << params->bpp;
        std::vector<uint8_t> map(size_t(entries) * 3, 0);
        if (params->palette != nullptr)
            for (int i = 0; i < entries; ++i) {
                // The palette holds red, green, blue; the file wants blue first. Without a palette
                // the map stays black.
                map[size_t(i) * 3] = params->palette[i * 3 + 2];
                map[size_t(i) * 3 + 1] = params->palette[i * 3 + 1];
                map[size_t(i) * 3 + 2] = params->palette[i * 3];
            }
        stream->WriteBuffer(map.data(), int64_t(map.size()));
    }
    if (hasPixels) {
        std::vector<uint8_t> coded(size_t(indexed ? w : 3 * w) + (w + 127) / 128 + 1);
        for (int y = 0; y < height; ++y) {
            const uint8_t* end = indexed ? RowCoder::Code8(IndexRow(image, y), w, coded.data())
                                         : RowCoder::Code24(image.At(image.bounds.left, image.bounds.top + y), w,
                                                            coded.data());
            stream->WriteBuffer(coded.data(), end - coded.data());
            // Stopping here leaves the output without its footer.
            if (!GFXFile::Progress(y, height)) return false;
        }
    }
    uint8_t footer[kFooterBytes] = {};
    std::memcpy(footer + 8, kSignature, sizeof kSignature);
    stream->WriteBuffer(footer, kFooterBytes);
    return true;
}
