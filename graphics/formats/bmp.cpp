/*
 * Reads Windows and OS/2 bitmaps into 32-bit pixel buffers and writes buffers back as bitmap
 * files. Load turns the header it finds into one memory block of header, masks and colour table,
 * moves the stream to the pixel data and passes both to BitmapFromStream, which can also be called
 * alone with such a block. That checks the header, builds the table, makes or clears the picture
 * and decodes run-length codes or plain rows through a RowSink, which cuts them to the buffer.
 * Save writes rows bottom up, through RunLengthEncoder when the name asks for it. Test reads
 * headers only and puts the stream back.
 */
#include "bmp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "colconv.h"
#include "streambuf.h"

namespace {

constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6;
constexpr uint32_t SmallOs2v2Header = 16;       // OS/2 2.x header cut after the depth
constexpr uint32_t SmallHeaderConverted = 36;  // colour table of 3-byte entries at byte 36
constexpr uint32_t LargestHeader = 65536;       // no real header comes near this
constexpr uint64_t MostPixels = (1ull << 30) - 4;  // what a Buffer can hold
constexpr int64_t SmallPicture = 1 << 22;          // 16 MB of pixels

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The top byte is widened to unsigned before its shift, since 128 or more moved up 24 bits would
// not fit an int. The lowest byte comes first: 28 00 00 00 in hex reads as 40.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Test and BitmapFromStream both ask here, so they agree on which mixtures of planes, depth and
// compression can be decoded. Depths 16, 32 and 64 need the full header, and each run-length
// scheme is tied to its own depth.
bool Accepted(bool smallHeader, uint32_t planes, uint32_t bpp, uint32_t compression) {
    if (planes != 1) return false;
    const bool anyHeader = bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 24;
    if (!anyHeader && !(!smallHeader && (bpp == 16 || bpp == 32 || bpp == 64))) return false;
    switch (compression) {
        case BI_RGB: return true;
        case BI_RLE8: return bpp == 8;
        case BI_RLE4: return bpp == 4;
        case BI_BITFIELDS:
        case BI_ALPHABITFIELDS: return bpp == 16 || bpp == 32;
        default: return false;
    }
}

// 64-bit pixels hold blue, green, red and alpha as signed fixed-point
// numbers with 13 fraction bits, in linear light: to 8-bit sRGB levels.
class LinearLevels {
public:
    LinearLevels() {
        // The end value 8192 stands for 1.0 and is part of the range, hence 8193 entries.
        for (int v = 0; v <= 8192; ++v) {
            const double l = v / 8192.0;
            const double s = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
            level_[size_t(v)] = uint8_t(std::lround(std::clamp(s, 0.0, 1.0) * 255));
        }
    }
    // Values below 0 or above 1.0 are legal in the fixed-point format and are clamped before the
    // lookup: 0xFFFF is -1 and gives level 0, 0x1000 is 0.5 and gives 188, 0x2000 and above give
    // 255.
    uint8_t operator()(uint16_t word) const {
        const int v = int16_t(word);
        return level_[size_t(std::clamp(v, 0, 8192))];
    }

private:
    uint8_t level_[8193];
};

void Linear64RGB32s(const uint8_t* from, uint32_t* to, int count) {
    // Built on the first call only, so the thousands of pow calls are paid once and only by
    // programs that meet a 64-bit picture.
    static const LinearLevels levels;
    for (int i = 0; i < count; ++i, from += 8)
        to[i] = uint32_t(levels(U16(from + 4))) << 16 | uint32_t(levels(U16(from + 2))) << 8 | levels(U16(from));
}

// Rows are padded to whole 32-bit words: ten pixels take 4 bytes at 1 bit and 8 bytes at 4 bits,
// five pixels take 16 bytes at 24 bits. The sums are 64-bit so that a very wide row can still be
// compared with INT32_MAX by the caller.
int64_t RowBytes(int64_t w, uint32_t bpp) {
    switch (bpp) {
        case 1: return (w + 31) / 32 * 4;
        case 2: return (w + 15) / 16 * 4;
        case 4: return (w + 7) / 8 * 4;
        case 8: return (w + 3) & ~int64_t(3);
        case 16: return ((w + 1) & ~int64_t(1)) * 2;
        case 24: return (w * 3 + 3) & ~int64_t(3);
        case 64: return w * 8;
        default: return w * 4;
    }
}

// Where the decoded bitmap lands in the buffer: its top-left pixel at 0, 0,
// cut to the buffer's bounds on every side.
struct Placement {
    int x0 = 0, y0 = 0;  // first column and row inside the buffer
    int vw = 0, vh = 0;  // columns and rows up to the right and bottom cut
};

// Bounds are inclusive and vw counts from column 0, not from x0. A picture 100 wide in a buffer
// with columns 10 to 49 gives x0 = 10 and vw = 50, so 40 pixels of each row are stored.
Placement Place(const Buffer& image, int w, int h) {
    Placement p;
    const Rect& b = image.bounds;
    if (image.Empty() || b.right < 0 || b.bottom < 0) return p;
    p.vw = std::min<int64_t>(w, int64_t(b.right) + 1);
    p.vh = std::min<int64_t>(h, int64_t(b.bottom) + 1);
    p.x0 = std::max(0, b.left);
    p.y0 = std::max(0, b.top);
    // Both counts become 0 when nothing is visible, so callers need only test for 0 before they
    // size row buffers.
    if (p.x0 >= p.vw || p.y0 >= p.vh) p.vw = p.vh = 0;
    return p;
}

// Turns one decoded row into buffer pixels.
class RowSink {
public:
    RowSink(Buffer& image, const Placement& place) : image_(image), place_(place), row_(size_t(place.vw)) {}
    // Scratch for vw pixels; pass back to Store.
    uint32_t* Pixels() { return row_.data(); }
    void Fill(int firstRow, int lastRow, uint32_t colour) {
        image_.Box(Rect{place_.x0, firstRow, place_.vw - 1, lastRow}, colour);
    }
    // Rows outside the visible range are dropped here, so a decoder may pass them without a test
    // of its own. The scratch row starts at column 0 of the picture, which is why the copy begins
    // x0 pixels into it.
    void Store(int y) {
        if (y < place_.y0 || y >= place_.vh) return;
        std::memcpy(image_.At(place_.x0, y), row_.data() + place_.x0, size_t(place_.vw - place_.x0) * 4);
    }

private:
    Buffer& image_;
    Placement place_;
    std::vector<uint32_t> row_;
};

class RunLengthDecoder {
public:
    // `zeroed`: the picture holds zeros already (a new one).
    RunLengthDecoder(StreamBuf& in, int w, int h, bool fourBit, const uint32_t* table, Buffer& image,
                     const Placement& place, bool zeroed)
        : in_(in), w_(w), h_(h), four_(fourBit), table_(table), sink_(image, place), place_(place),
          index_(size_t(place.vw), 0), zeroed_(zeroed) {}

    // False when PrStep stopped it.
    bool Run() {
        // Each branch consumes a two-byte code, and the loop ends as soon as the last row is
        // finished, so a missing end-of-bitmap code does no harm.
        while (row_ < h_) {
            const uint8_t n = in_.Byte();
            const uint8_t v = in_.Byte();
            if (n > 0) {
                // A 4-bit run alternates two colours, high nibble first: count 5 with value 0x12
                // gives 1 2 1 2 1.
                for (int i = 0; i < n; ++i) Put(four_ ? ((i & 1) ? v & 15 : v >> 4) : v);
            } else if (v == 0) {
                if (!EndRow()) return false;
            } else if (v == 1) {
                return EndOfBitmap();
            } else if (v == 2) {
                const int dx = in_.Byte(), dy = in_.Byte();
                x_ += dx;
                // A jump past the right edge goes on in the next row: at width 10, column 25
                // becomes column 5 two rows further up. Column 10 itself stays, as it only means
                // that the row is full.
                while (x_ > w_ && row_ < h_) {
                    x_ -= w_;
                    if (!NextRowKeepingColumn()) return false;
                }
                for (int i = 0; i < dy && row_ < h_; ++i)
                    if (!NextRowKeepingColumn()) return false;
            } else {
                // Literal blocks are padded to an even number of bytes. Five 4-bit pixels take 3
                // bytes, so one more must be read or all later codes would be out of step.
                const int bytes = four_ ? (v + 1) / 2 : v;
                uint8_t b = 0;
                for (int i = 0; i < v; ++i) {
                    if (four_) {
                        if ((i & 1) == 0) b = in_.Byte();
                        Put((i & 1) ? b & 15 : b >> 4);
                    } else {
                        Put(in_.Byte());
                    }
                }
                if (bytes & 1) in_.Byte();
            }
        }
        return true;
    }

private:
    // Pixels past the row's width are dropped up to the end-of-row code:
    // encoders pad odd rows with one more pixel, often inside a run.
    void Put(uint8_t value) {
        if (x_ >= w_) return;
        // Columns right of the buffer's cut still advance x_, so jumps and row ends stay correct,
        // but they are not kept.
        if (x_ < place_.vw) {
            index_[size_t(x_)] = value;
            if (x_ >= touched_) touched_ = x_ + 1;
        }
        ++x_;
    }

    // The rest of the picture keeps entry 0: the current row as it stands,
    // every row above it filled at once.
    bool EndOfBitmap() {
        // Codes run from the bottom row upwards while the buffer counts from the top, so the rows
        // still missing are 0 to top - 1.
        const int top = h_ - 1 - row_;  // the current row
        if (!Emit()) return false;
        const int last = std::min(top - 1, place_.vh - 1);
        // Black on a new picture is there already: a huge picture that ends
        // at once is not walked over.
        if (last >= place_.y0) {
            // An existing image was cleared to 0 as well, but only a new one takes the shortcut; a
            // first entry other than 0 needs the fill either way.
            if (!zeroed_ || table_[0] != 0) sink_.Fill(place_.y0, last, table_[0]);
            return GFXFile::Progress(1, 1);
        }
        return true;
    }

    // Finishes the current row and starts the next at column 0.
    bool EndRow() {
        const bool go = Emit();
        x_ = 0;
        return go;
    }
    // Used by jumps, which move up without going back to column 0. Emit leaves x_ alone today; the
    // column is saved so that this does not depend on it.
    bool NextRowKeepingColumn() {
        const int x = x_;
        const bool go = Emit();
        x_ = x;
        return go;
    }
    bool Emit() {
        const int y = h_ - 1 - row_;
        bool go = true;
        // Only visible rows are converted and counted as progress. The others still pass through
        // below, so that row_ and the cleared index row stay right.
        if (y < place_.vh && y >= place_.y0) {
            Colconv::Index8RGB32s(index_.data(), sink_.Pixels(), place_.vw, table_);
            sink_.Store(y);
            ++visibleDone_;
            go = GFXFile::Progress(visibleDone_, place_.vh - place_.y0);
        }
        // Clearing only what was written keeps empty rows cheap, and gives the next row entry 0
        // wherever its codes skip pixels.
        std::fill(index_.begin(), index_.begin() + touched_, 0);
        touched_ = 0;
        ++row_;
        return go;
    }

    StreamBuf& in_;
    int w_, h_;
    bool four_;
    const uint32_t* table_;
    RowSink sink_;
    Placement place_;
    std::vector<uint8_t> index_;  // the visible columns of the current row
    int row_ = 0;  // rows finished, counted from the bottom
    int x_ = 0;
    int touched_ = 0;  // index_ beyond this is still 0
    int visibleDone_ = 0;
    bool zeroed_;
};

// True when the run-length codes from the stream's position finish the
// picture (all rows, or the end-of-bitmap code) before the data ends: a
// header's size is only believed when its data can describe it. The codes
// are walked as the decoder walks them; the position is put back.
bool RunLengthFinishes(TStream* stream, int64_t w, int64_t h, bool fourBit) {
    const int64_t start = stream->Position();
    // Bytes are counted down here so that the walk stops at the end of the data and reports the
    // picture as unfinished instead of reading on.
    int64_t left = stream->Size() - start;
    bool finished = false;
    {
        StreamBuf in(stream, 2048);
        int64_t row = 0, x = 0;
        while (row < h && left >= 2) {
            const uint8_t n = in.Byte(), v = in.Byte();
            left -= 2;
            if (n > 0) {
                x = std::min(x + n, w);  // pixels past the row are dropped
            } else if (v == 0) {
                ++row;
                x = 0;
            } else if (v == 1) {
                finished = true;
                break;
            } else if (v == 2) {
                if (left < 2) break;
                const int dx = in.Byte(), dy = in.Byte();
                left -= 2;
                x += dx;
                if (x > w) {
                    // One division does the work of the decoder's loop: at width 10, x = 25 gives
                    // 2 wraps and x = 5, while x = 20 gives 1 wrap and x = 10. Both places must
                    // treat a full row alike.
                    const int64_t wraps = (x - 1) / w;
                    x -= wraps * w;
                    row += wraps;
                }
                row += dy;
            } else {
                int64_t bytes = fourBit ? (v + 1) / 2 : v;
                // An odd block carries a pad byte, which has to be in the data too.
                bytes += bytes & 1;
                if (bytes > left) break;
                in.Skip(int(bytes));
                left -= bytes;
                x = std::min<int64_t>(x + v, w);
            }
        }
        // Passing the last row by a jump also counts as finished, as the decoder stops there as
        // well.
        finished = finished || row >= h;
    }
    // Done after the buffered reader is gone, so that the caller finds the stream at the first
    // code again.
    stream->SetPosition(start);
    return finished;
}

}  // namespace

bool BitmapFromStream(Buffer& image, const void* info, size_t infoBytes, TStream* stream, GFXFileDesc* desc) {
    const auto* hdr = static_cast<const uint8_t*>(info);
    // 40 bytes cover every fixed field read below. Load pads a converted small header up to this
    // size for the same reason.
    if (!hdr || infoBytes < 40) throw EInvalidImage();
    const uint32_t headerSize = U32(hdr);
    const bool small = headerSize == SmallHeaderConverted;
    if (!small && (headerSize < 40 || headerSize > infoBytes)) throw EInvalidImage();
    const int32_t w = int32_t(U32(hdr + 4));
    const int32_t signedHeight = int32_t(U32(hdr + 8));
    const uint32_t planes = U16(hdr + 12), bpp = U16(hdr + 14), compression = U32(hdr + 16);
    if (!Accepted(small, planes, bpp, compression)) throw EInvalidImage();
    // INT32_MIN has no positive counterpart, so it must go before the height is negated below. A
    // negative height means that the first row in the data is the top one.
    if (w <= 0 || signedHeight == 0 || signedHeight == INT32_MIN) throw EInvalidImage();
    const bool topDown = signedHeight < 0;
    const int32_t h = topDown ? -signedHeight : signedHeight;
    if (image.Empty()) CheckFilePictureSize(w, h);
    // Both sides are positive 32-bit numbers, so their product fits 64 bits and the comparison
    // cannot wrap.
    if (uint64_t(w) * uint64_t(h) > MostPixels) throw EInvalidImage();
    const bool runLength = compression == BI_RLE8 || compression == BI_RLE4;
    // Run-length codes can only move upwards, from the bottom row.
    if (runLength && topDown) throw EInvalidImage();

    // Colour table: entries 0 and 1 start black and white; only entries the
    // header block really holds are taken.
    uint32_t table[256] = {0x000000, 0xFFFFFF};
    if (bpp <= 8) {
        const size_t entrySize = small ? 3 : 4;
        const uint32_t used = U32(hdr + 32);
        // A count of 0 means the full table for the depth, 16 entries at 4 bits. Only full headers
        // carry a count; the result is then cut to 256 and to what the block holds, and entries
        // left over stay black apart from entry 1.
        size_t n = (!small && used != 0) ? used : (size_t(1) << bpp);
        n = std::min<size_t>(n, 256);
        n = std::min<size_t>(n, (infoBytes - headerSize) / entrySize);
        const uint8_t* e = hdr + headerSize;
        for (size_t i = 0; i < n; ++i, e += entrySize) {
            table[i] = small ? uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0] : U32(e);
            // The file stores blue, green, red and the descriptor takes red, green, blue. Its
            // buffer must have room for 3 bytes per entry, up to 768.
            if (desc && desc->paletteData) {
                desc->paletteData[3 * i] = e[2];
                desc->paletteData[3 * i + 1] = e[1];
                desc->paletteData[3 * i + 2] = e[0];
            }
        }
    }

    // Bit-field masks sit right after a 40-byte header.
    // Each channel comes from its own mask, wherever its bits lie; the usual
    // layouts keep their fast paths. An empty mask gives 0 in its channel.
    Colconv::BitField fields[3];
    enum class Layout { Plain, Swapped, Fields };
    Layout layout = Layout::Plain;
    // BI_ALPHABITFIELDS adds an alpha mask, which an opaque picture drops.
    if (compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS) {
        // The masks lie at bytes 40 to 51 whether they follow a 40-byte header or belong to a
        // longer one, so one offset serves both.
        if (infoBytes < 52 || headerSize < (small ? 0u : 40u)) throw EInvalidImage();
        const uint32_t r = U32(hdr + 40), g = U32(hdr + 44), b = U32(hdr + 48);
        if (bpp == 16) {
            // A mask bit above 15 could never match a 16-bit pixel.
            if ((r | g | b) > 0xFFFF) throw EInvalidImage();
            // Five bits for each colour is also what 16-bit pixels without masks use, so it shares
            // their path. Any other split, such as 5-6-5, goes through the general one.
            if (!(r == 0x7C00 && g == 0x03E0 && b == 0x001F)) layout = Layout::Fields;
        } else if (r == 0x00FF0000 && g == 0x0000FF00 && b == 0x000000FF) {
            layout = Layout::Plain;
        } else if (r == 0x000000FF && g == 0x0000FF00 && b == 0x00FF0000) {
            layout = Layout::Swapped;
        } else {
            layout = Layout::Fields;
        }
        if (layout == Layout::Fields) Colconv::BitFieldShifts(r, g, b, fields, int(bpp));
    }

    // Before a large picture is allocated, the data must be able to fill the
    // size the header claims. A small one is allocated first, so that a cut
    // file still hands over the picture as far as it was read.
    const int64_t rowBytes = RowBytes(w, bpp);
    // The row length is passed on as an int when rows are read.
    if (rowBytes > INT32_MAX) throw EInvalidImage();
    if (image.Empty() && int64_t(w) * h > SmallPicture) {
        if (runLength ? !RunLengthFinishes(stream, w, h, compression == BI_RLE4)
                      : int64_t(h) * rowBytes > stream->Size() - stream->Position())
            throw EInvalidImage();
    }

    // A new picture comes as zeros, untouched until rows arrive.
    const bool fresh = image.Empty();
    if (fresh) {
        AllocFilePicture(image, w, h);
    } else {
        image.Box(Rect{0, 0, w - 1, h - 1}, 0);
    }
    const Placement place = Place(image, w, h);
    if (place.vw == 0 || place.vh == 0) return true;

    if (runLength) {
        StreamBuf in(stream, 2048);
        RunLengthDecoder decoder(in, w, h, compression == BI_RLE4, table, image, place, fresh);
        return decoder.Run();
    }

    // Uncompressed rows: check that the data the visible rows need is there
    // before anything big is read.
    const int64_t skipRows = topDown ? 0 : h - place.vh;
    const int64_t needed = (skipRows + place.vh) * rowBytes;
    if (needed > stream->Size() - stream->Position()) throw EInvalidImage();
    if (skipRows > 0) stream->Seek(skipRows * rowBytes, TStream::soCurrent);

    // Room for four rows, but no less than 16 KB and no more than 1 MB.
    StreamBuf in(stream, int(std::min<int64_t>(std::max<int64_t>(rowBytes, 4096) * 4, 1 << 20)));
    std::vector<uint8_t> raw(size_t(rowBytes) + 4);  // one spare byte for the 24-bit reader
    std::vector<uint8_t> index(bpp < 8 ? size_t(w) : 0);
    std::vector<uint16_t> words(bpp == 16 ? size_t(w) : 0);
    RowSink sink(image, place);
    uint32_t* out = sink.Pixels();
    const int vw = place.vw;
    const int rows = place.vh;
    for (int i = 0; i < rows; ++i) {
        // Rows above y0 are read and converted like the others, as they lie in the path of the
        // data, and Store drops them.
        const int y = topDown ? i : place.vh - 1 - i;
        in.Read(raw.data(), int(rowBytes));
        switch (bpp) {
            case 1:
                std::fill(index.begin(), index.begin() + vw, 0);
                Colconv::Unpack1s(raw.data(), index.data(), vw, 1);
                Colconv::Index8RGB32s(index.data(), out, vw, table);
                break;
            case 2:
                Colconv::Unpack2s(raw.data(), index.data(), vw);
                Colconv::Index8RGB32s(index.data(), out, vw, table);
                break;
            case 4:
                Colconv::Unpack4s(raw.data(), index.data(), vw);
                Colconv::Index8RGB32s(index.data(), out, vw, table);
                break;
            case 8: Colconv::Index8RGB32s(raw.data(), out, vw, table); break;
            case 16: {
                // Copied into a vector of 16-bit words, as the raw bytes are not typed or aligned
                // for word access.
                std::memcpy(words.data(), raw.data(), size_t(vw) * 2);
                if (layout == Layout::Plain)
                    Colconv::RGB15RGB32s(words.data(), out, vw);
                else
                    Colconv::BitFields16RGB32s(words.data(), out, vw, fields);
                break;
            }
            case 24: Colconv::RGB24RGB32s(raw.data(), out, vw); break;
            case 64: Linear64RGB32s(raw.data(), out, vw); break;
            default: {
                // The scratch row serves as source and target at once, so the 32-bit converters
                // must work in place.
                std::memcpy(out, raw.data(), size_t(vw) * 4);
                if (layout == Layout::Plain)
                    Colconv::RGB32RGB32s(out, out, vw);
                else if (layout == Layout::Swapped)
                    Colconv::BGR32RGB32s(out, out, vw);
                else
                    Colconv::BitFields32RGB32s(out, out, vw, fields);
                break;
            }
        }
        sink.Store(y);
        if (!GFXFile::Progress(i + 1, rows)) return false;
    }
    return true;
}

BMPFile::BMPFile() : GFXFile("Windows Bitmap", "*.BMP;*.RLE", 0x00800089, 0, false, 0) {}

// The answer is 0 without the two letters, -1 once they match, and 1 when the header is also one
// that Accepted takes. That last step needs desc, as the header is not read without it.
int BMPFile::Test(TStream* stream, GFXFileDesc* desc) {
    const int64_t start = stream->Position();
    int answer = 0;
    try {
        uint8_t head[14 + 40];
        stream->ReadBuffer(head, 14);
        if (head[0] == 'B' && head[1] == 'M') {
            answer = -1;
            if (desc) {
                desc->ClearKeepingPalette();
                stream->ReadBuffer(head + 14, 12);
                const uint32_t size = U32(head + 14);
                uint32_t bpp;
                if (size == 12) {
                    bpp = U16(head + 24);
                    if (Accepted(true, U16(head + 22), bpp, BI_RGB)) answer = 1;
                    // The 12-byte header has 16-bit sizes, with the height signed.
                    desc->width = U16(head + 18);
                    desc->height = std::abs(int(int16_t(U16(head + 20))));
                } else {
                    stream->ReadBuffer(head + 26, 28);
                    bpp = U16(head + 28);
                    // The 16-byte header ends before the compression field, so the bytes there
                    // belong to something else and must not be taken for it.
                    const uint32_t compression = size == SmallOs2v2Header ? BI_RGB : U32(head + 30);
                    if ((size >= 40 || size == SmallOs2v2Header) && Accepted(false, U16(head + 26), bpp, compression))
                        answer = 1;
                    const int32_t height = int32_t(U32(head + 22));
                    desc->width = int32_t(U32(head + 18));
                    // The absolute value of INT32_MIN does not fit, so the largest int stands in
                    // for it.
                    desc->height = height == INT32_MIN ? INT32_MAX : std::abs(height);
                }
                desc->colour = 1;
                desc->palette = bpp <= 8 ? 1 : 0;
                desc->bpp = uint8_t(bpp);
                desc->bitsPerChannel = 8;
                desc->images = answer == 1 ? 1 : 0;
            }
        }
    } catch (const EReadError&) {
    }
    // A stream that ends too early lands here as well, with the answer reached so far.
    stream->SetPosition(start);
    return answer;
}

bool BMPFile::Load(Buffer& image, TStream* stream, int, GFXtra32*, GFXFileDesc* desc) {
    const int64_t start = stream->Position();
    const int64_t size = stream->Size() - start;
    uint8_t fileHeader[14];
    stream->ReadBuffer(fileHeader, 14);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') throw EInvalidImage();
    const uint32_t offset = U32(fileHeader + 10);
    // The offset counts from where the bitmap starts in the stream, which need not be position 0.
    // It must leave room for the file header and the smallest information header.
    if (offset < 14 + 12 || offset > size) throw EInvalidImage();
    uint8_t sizeBytes[4];
    stream->ReadBuffer(sizeBytes, 4);
    const uint32_t headerSize = U32(sizeBytes);
    const uint64_t room = offset - 14;  // header, masks, colour table and any gap
    std::vector<uint8_t> block;
    if (headerSize == 12) {
        // The small header becomes an information header of size 36, so its
        // 3-byte colour table starts at byte 36.
        if (room < 12) throw EInvalidImage();
        // At most 256 entries are kept. A full 8-bit file has its pixels at 794, so room is 780,
        // keep 768 and the block 804 bytes.
        const size_t keep = size_t(std::min<uint64_t>(room - 12, 3 * 256));
        block.assign(36 + keep, 0);
        uint8_t small[8];
        stream->ReadBuffer(small, 8);
        stream->ReadBuffer(block.data() + 36, int64_t(keep));
        Put32(block.data(), SmallHeaderConverted);
        Put32(block.data() + 4, U16(small));
        // The sign is carried over to 32 bits, so 0xFFF6 becomes -10 and still means ten rows from
        // the top down. Taken as unsigned it would be 65526 rows.
        Put32(block.data() + 8, uint32_t(int32_t(int16_t(U16(small + 2)))));
        Put16(block.data() + 12, U16(small + 4));
        Put16(block.data() + 14, U16(small + 6));
        // With fewer than 4 table bytes the block would be shorter than BitmapFromStream accepts.
        if (block.size() < 40) block.resize(40, 0);
    } else if (headerSize == SmallOs2v2Header) {
        // The OS/2 2.x header cut after the depth: the fields it leaves out
        // are 0 (no compression), and its colour table has 4-byte entries.
        if (room < SmallOs2v2Header) throw EInvalidImage();
        const size_t keep = size_t(std::min<uint64_t>(room - SmallOs2v2Header, 4 * 256));
        block.assign(40 + keep, 0);
        Put32(block.data(), 40);
        // Width, height, planes and depth sit at the same places as in the 40-byte header, so they
        // are read straight in behind the new size.
        stream->ReadBuffer(block.data() + 4, 12);
        stream->ReadBuffer(block.data() + 40, int64_t(keep));
    } else if (headerSize >= 40 && headerSize <= LargestHeader && headerSize <= room) {
        // Up to four masks may follow a 40-byte header.
        const size_t keep = size_t(std::min<uint64_t>(room, uint64_t(headerSize) + 16 + 4 * 256));
        block.assign(keep, 0);
        Put32(block.data(), headerSize);
        stream->ReadBuffer(block.data() + 4, int64_t(keep) - 4);
    } else {
        throw EInvalidImage();
    }
    // Whatever lies between the table and the pixels is passed over.
    stream->SetPosition(start + offset);
    return BitmapFromStream(image, block.data(), block.size(), stream, desc);
}

namespace {

// Encodes one row at a time into the caller's vector, which each call empties first, so its size
// afterwards is the length of the row's codes. Pixels that form no run wait in pending_ and must
// be flushed before a run is written, or they would change places.
class RunLengthEncoder {
public:
    explicit RunLengthEncoder(std::vector<uint8_t>& out) : out_(out) {}

    // The row 1 1 1 5 6 7 becomes 03 01, then 00 03 05 06 07 00, then the end-of-row code 00 00.
    void Row8(const uint8_t* row, int n) {
        out_.clear();
        pending_.clear();
        for (int i = 0; i < n;) {
            int j = 1;
            while (j < 255 && i + j < n && row[i + j] == row[i]) ++j;
            if (j == 1) {
                pending_.push_back(row[i]);
                // A literal count has to fit one byte.
                if (pending_.size() == 255) Flush8();
            } else {
                Flush8();
                Pair(uint8_t(j), row[i]);
            }
            i += j;
        }
        Flush8();
        Pair(0, 0);
    }

    // A run here is two colours in turn, so 1 2 1 2 1 becomes 05 12. The pixels must be below 16
    // already, as they are compared whole; Save masks them.
    void Row4(const uint8_t* row, int n) {
        out_.clear();
        pending_.clear();
        for (int i = 0; i < n;) {
            int j = 1;
            if (i + 1 < n) {
                // Any two neighbours form such a pattern, and the run grows while each pixel
                // equals the one two places before it.
                j = 2;
                while (j < 255 && i + j < n && row[i + j] == row[i + (j & 1)]) ++j;
            }
            // Shorter runs join the literals, where two pixels cost one byte, instead of breaking
            // a block apart.
            if (j >= 4) {
                Flush4();
                Pair(uint8_t(j), uint8_t(row[i] << 4 | (row[i + 1] & 15)));
            } else {
                // Up to 3 pixels are added to at most 254, so one full block may be written and up
                // to 2 pixels stay behind.
                for (int k = 0; k < j; ++k) pending_.push_back(row[i + k] & 15);
                while (pending_.size() >= 255) Literal4(255);
            }
            i += j;
        }
        Flush4();
        Pair(0, 0);
    }

private:
    void Pair(uint8_t a, uint8_t b) {
        out_.push_back(a);
        out_.push_back(b);
    }
    void Flush8() {
        const size_t c = pending_.size();
        // After a zero byte the values 0, 1 and 2 mean end of row, end of bitmap and jump, so a
        // literal block needs at least 3 pixels. One or two are written as runs of length 1.
        if (c >= 3) {
            Pair(0, uint8_t(c));
            out_.insert(out_.end(), pending_.begin(), pending_.end());
            if (c & 1) out_.push_back(0);
        } else if (c == 2) {
            Pair(1, pending_[0]);
            Pair(1, pending_[1]);
        } else if (c == 1) {
            Pair(1, pending_[0]);
        }
        pending_.clear();
    }
    // Writes the oldest `count` pending nibbles as one literal block.
    void Literal4(size_t count) {
        // Five pixels 1 2 3 4 5 become 00 05 12 34 50 00: the odd nibble is filled with 0, and the
        // three bytes are padded to four.
        Pair(0, uint8_t(count));
        size_t bytes = 0;
        for (size_t k = 0; k < count; k += 2, ++bytes)
            out_.push_back(uint8_t(pending_[k] << 4 | (k + 1 < count ? pending_[k + 1] : 0)));
        if (bytes & 1) out_.push_back(0);
        pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(count));
    }
    // Two left-over pixels fit one alternating run of length 2, so they cost a single pair.
    void Flush4() {
        const size_t c = pending_.size();
        if (c >= 3)
            Literal4(c);
        else if (c == 2)
            Pair(2, uint8_t(pending_[0] << 4 | pending_[1]));
        else if (c == 1)
            Pair(1, uint8_t(pending_[0] << 4));
        pending_.clear();
    }

    std::vector<uint8_t>& out_;
    std::vector<uint8_t> pending_;
};

bool EndsWithRle(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    // Only ASCII letters are raised, which makes the comparison independent of the locale.
    for (char& c : tail)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return tail == ".RLE";
}

}  // namespace

bool BMPFile::Save(Buffer& image, TStream* stream, GFXSaveParams* params, GFXtra32*) {
    // An empty image gives a file with size 0 by 0 and no rows, but with header and colour table.
    const int w = image.Empty() ? 0 : image.Width();
    const int h = image.Empty() ? 0 : image.Height();
    const int bpp = params->bpp;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) throw EInvalidImage();
    uint32_t compression = BI_RGB;
    // At 1 and 24 bits there is no run-length scheme, so such a file stays uncompressed despite
    // its name.
    if (EndsWithRle(stream->name)) compression = bpp == 4 ? BI_RLE4 : bpp == 8 ? BI_RLE8 : BI_RGB;

    int colours = 0;
    if (bpp <= 8) {
        colours = params->colours;
        if (colours <= 0 || colours > (1 << bpp)) colours = 1 << bpp;
    }
    const int64_t rowBytes = RowBytes(w, uint32_t(bpp));
    const uint32_t offset = 54 + 4 * uint32_t(colours);
    // The compressed size is unknown until the rows are written; the header goes out with 0 and is
    // rewritten at the end.
    const uint64_t imageSize = compression == BI_RGB ? uint64_t(rowBytes) * uint64_t(h) : 0;
    // The header has 32 bits for the file size. An 8-bit picture of 10 by 3 with 256 colours has
    // offset 1078 and rows of 12 bytes, 1114 in all.
    if (offset + imageSize > 0xFFFFFFFFull) throw EImageTooLarge(name, maxWidth, maxHeight);

    uint8_t head[54] = {'B', 'M'};
    Put32(head + 2, uint32_t(offset + imageSize));
    Put32(head + 10, offset);
    Put32(head + 14, 40);
    Put32(head + 18, uint32_t(w));
    Put32(head + 22, uint32_t(h));
    Put16(head + 26, 1);
    Put16(head + 28, uint32_t(bpp));
    Put32(head + 30, compression);
    Put32(head + 34, uint32_t(imageSize));
    Put32(head + 46, uint32_t(colours));
    const int64_t start = stream->Position();
    stream->WriteBuffer(head, 54);
    if (colours > 0) {
        // Entries are blue, green, red and a zero byte. Without a palette the table is written all
        // black.
        std::vector<uint8_t> table(size_t(colours) * 4, 0);
        if (params->palette)
            for (int i = 0; i < colours; ++i) {
                table[4 * i] = params->palette[3 * i + 2];
                table[4 * i + 1] = params->palette[3 * i + 1];
                table[4 * i + 2] = params->palette[3 * i];
            }
        stream->WriteBuffer(table.data(), int64_t(table.size()));
    }

    // The encoder keeps a reference to this vector and changes its size, so the write below sends
    // whole padded rows or just the codes, whichever the row holds.
    std::vector<uint8_t> row(size_t(compression == BI_RGB ? rowBytes : 2 * int64_t(w) + 8), 0);
    RunLengthEncoder encoder(row);
    for (int y = h - 1; y >= 0; --y) {
        // The stride counts 32-bit pixels. For 8 bits and less the row's memory is read as one
        // index per byte from its start.
        const uint8_t* indices = reinterpret_cast<const uint8_t*>(image.pixels) + int64_t(y) * image.stride * 4;
        if (compression == BI_RGB) {
            std::fill(row.begin(), row.end(), 0);
            switch (bpp) {
                case 1: Colconv::Pack1s(indices, row.data(), w, 1); break;
                case 4: Colconv::Pack4s(indices, row.data(), w); break;
                case 8: std::memcpy(row.data(), indices, size_t(w)); break;
                default: Colconv::RGB32RGB24s(image.pixels + int64_t(y) * image.stride, row.data(), w); break;
            }
        } else if (compression == BI_RLE8) {
            encoder.Row8(indices, w);
        } else {
            // A copy is masked, so that the image stays as it is and stray high bits do not break
            // up runs.
            std::vector<uint8_t> nibbles(indices, indices + w);
            for (uint8_t& v : nibbles) v &= 15;
            encoder.Row4(nibbles.data(), w);
        }
        stream->WriteBuffer(row.data(), int64_t(row.size()));
        if (!Progress(h - y, h)) return false;
    }

    if (compression != BI_RGB) {
        // The end-of-bitmap code follows the last row's own end-of-row code.
        const uint8_t end[2] = {0, 1};
        stream->WriteBuffer(end, 2);
        const int64_t fileSize = stream->Position() - start;
        // Compressed output can only be measured now, so this limit is checked after the rows are
        // written.
        if (fileSize > 0xFFFFFFFFll) throw EImageTooLarge(name, maxWidth, maxHeight);
        Put32(head + 2, uint32_t(fileSize));
        Put32(head + 34, uint32_t(fileSize - offset));
        // Needs a stream that can go back. The whole header is written again with both sizes
        // filled in, then the position returns to the end.
        stream->SetPosition(start);
        stream->WriteBuffer(head, 54);
        stream->Seek(0, TStream::soEnd);
    }
    return true;
}
