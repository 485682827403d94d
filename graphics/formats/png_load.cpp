// Reading PNG files: Test and Load.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "checksum.h"
#include "hole_key.h"
#include "inflate.h"
#include "pngfile.h"
#include "png_chunks.h"

using namespace png;

namespace {

// Deflate makes at most this many bytes of each byte it reads.
constexpr uint64_t kMostInflatedPerByte = 1032;

constexpr int kPiece = 2048;

uint32_t ReadU32(TStream* s) {
    uint8_t b[4];
    s->ReadBuffer(b, 4);
    return GetU32(b);
}

uint32_t TypeCrc(uint32_t type) {
    uint8_t name[4];
    PutU32(name, type);
    return Crc32(0, name, 4);
}

struct ChunkHead {
    uint32_t length;
    uint32_t type;
};

// A length beyond the format's limit is damage; with lengths bounded so,
// every skip moves forward and a search always ends.
ChunkHead ReadHead(TStream* s) {
    uint8_t b[8];
    s->ReadBuffer(b, 8);
    ChunkHead h{GetU32(b), GetU32(b + 4)};
    if (h.length > kMaxLength) throw EInvalidImage();
    return h;
}

// Skips a chunk's data and CRC; a chunk that runs past the end of the file ends the search.
void SkipChunk(TStream* s, const ChunkHead& h, int64_t fileSize) {
    const int64_t target = s->Position() + int64_t(h.length) + 4;
    if (target > fileSize) throw EReadError();
    s->SetPosition(target);
}

ChunkHead FindChunk(TStream* s, uint32_t type, int64_t fileSize) {
    for (;;) {
        ChunkHead h = ReadHead(s);
        if (h.type == type) return h;
        SkipChunk(s, h, fileSize);
    }
}

// Reads `length` bytes of chunk data into `to` (when not null) and through the CRC.
uint32_t ReadData(TStream* s, uint32_t crc, uint8_t* to, uint64_t length) {
    uint8_t piece[kPiece];
    while (length > 0) {
        const int n = int(std::min<uint64_t>(length, kPiece));
        uint8_t* into = to ? to : piece;
        s->ReadBuffer(into, n);
        crc = Crc32(crc, into, size_t(n));
        if (to) to += n;
        length -= uint64_t(n);
    }
    return crc;
}

bool SignatureMatches(TStream* s) {
    uint8_t sig[8];
    return s->Read(sig, 8) == 8 && std::memcmp(sig, kSignature, 8) == 0;
}

// Finds and checks IHDR; false when it is too short or its CRC is wrong.
bool ReadHeader(TStream* s, Header& h, int64_t fileSize) {
    ChunkHead head = FindChunk(s, kIHDR, fileSize);
    if (head.length < 13) return false;
    uint8_t d[13];
    s->ReadBuffer(d, 13);
    uint32_t crc = Crc32(TypeCrc(kIHDR), d, 13);
    crc = ReadData(s, crc, nullptr, head.length - 13);
    if (ReadU32(s) != crc) return false;
    h.width = GetU32(d);
    h.height = GetU32(d + 4);
    h.depth = d[8];
    h.colourType = d[9];
    h.compression = d[10];
    h.filter = d[11];
    h.interlace = d[12];
    return true;
}

// The image data: chunk data of consecutive IDAT chunks in pieces of 2048
// bytes, every chunk's CRC checked as it ends.
class IdatReader : public InflateSource {
public:
    IdatReader(TStream* stream, uint32_t firstLength)
        : stream_(stream), remaining_(firstLength), crc_(TypeCrc(kIDAT)) {}

    size_t Next(const uint8_t*& data) override {
        if (position_ == size_) ReadPiece();
        data = buffer_ + position_;
        size_t n = size_t(size_ - position_);
        position_ = size_;
        return n;
    }
    // The last `count` bytes handed out were not used: they are read again.
    void PutBack(size_t count) { position_ = size_ - int(count); }

    uint8_t Byte() {
        if (position_ == size_) ReadPiece();
        return buffer_[position_++];
    }
    // Bytes of the current chunk not yet taken.
    uint64_t Unread() const { return uint64_t(size_ - position_) + remaining_; }
    void Skip(uint64_t count) {
        while (count > 0) {
            if (position_ == size_) ReadPiece();
            int take = int(std::min<uint64_t>(count, uint64_t(size_ - position_)));
            position_ += take;
            count -= uint64_t(take);
        }
    }
    // Takes the rest of the current chunk and checks its CRC.
    void EndChunk() {
        Skip(Unread());
        if (ReadU32(stream_) != crc_) throw EInvalidImage();
    }

private:
    void ReadPiece() {
        while (remaining_ == 0) {
            if (ReadU32(stream_) != crc_) throw EInvalidImage();
            ChunkHead h = ReadHead(stream_);
            if (h.type != kIDAT) throw EInvalidImage();  // more image data was needed
            remaining_ = h.length;
            crc_ = TypeCrc(kIDAT);
        }
        int n = int(std::min<uint64_t>(remaining_, kPiece));
        stream_->ReadBuffer(buffer_, n);
        crc_ = Crc32(crc_, buffer_, size_t(n));
        remaining_ -= uint32_t(n);
        size_ = n;
        position_ = 0;
    }

    TStream* stream_;
    uint32_t remaining_;
    uint32_t crc_;
    uint8_t buffer_[kPiece];
    int size_ = 0;
    int position_ = 0;
};

inline uint8_t Paeth(int a, int b, int c) {
    int p = b - c, q = a - c;
    int pa = p < 0 ? -p : p, pb = q < 0 ? -q : q, pc = p + q < 0 ? -(p + q) : p + q;
    return uint8_t((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
}

// Whole pixels per step: the bytes of one pixel are independent of each
// other, which keeps the chains through the left neighbour short.
template <size_t Unit>
void PaethPixels(uint8_t* row, const uint8_t* prev, size_t n) {
    const uint8_t* left = row - Unit;
    const uint8_t* upperLeft = prev - Unit;
    for (size_t i = 0; i < n; i += Unit)
        for (size_t k = 0; k < Unit; ++k)
            row[i + k] = uint8_t(row[i + k] + Paeth(left[i + k], prev[i + k], upperLeft[i + k]));
}

void Unfilter(int type, uint8_t* row, const uint8_t* prev, size_t n, size_t unit) {
    // Both rows have `unit` zero bytes in front, so the left neighbours of the
    // first pixel read as 0. (Rows are whole pixels long for units of 3 and more.)
    const uint8_t* left = row - unit;
    const uint8_t* upperLeft = prev - unit;
    switch (type) {
        case 1:
            for (size_t i = 0; i < n; ++i) row[i] = uint8_t(row[i] + left[i]);
            break;
        case 2:
            for (size_t i = 0; i < n; ++i) row[i] = uint8_t(row[i] + prev[i]);
            break;
        case 3:
            for (size_t i = 0; i < n; ++i) row[i] = uint8_t(row[i] + ((left[i] + prev[i]) >> 1));
            break;
        case 4:
            if (unit == 3) PaethPixels<3>(row, prev, n);
            else if (unit == 4) PaethPixels<4>(row, prev, n);
            else
                for (size_t i = 0; i < n; ++i) row[i] = uint8_t(row[i] + Paeth(left[i], prev[i], upperLeft[i]));
            break;
        default:
            break;
    }
}

// How a pixel's transparency shows in the file: an alpha sample, a key value
// of tRNS, or (palette and grey of 8 bits or less) tags in the colour table.
struct AlphaRule {
    int alphaAt = -1;  // byte of the alpha sample (its high byte at depth 16); -1 none
    bool keyed = false;
    uint16_t key[3] = {};  // the tRNS samples: grey, or red, green, blue
    bool tableTagged = false;
};

// Stores the pixels of one decoded row: pixel i of the row goes to column
// firstColumn + i * step, only where that column lies in [left, right].
// Transparent pixels are tagged holekey::Hole, half transparent ones are
// noted (and tagged holekey::Partly where the colour table says so).
class RowStore {
public:
    RowStore(const Header& h, const uint32_t* table, const AlphaRule& rule)
        : h_(h), table_(table), rule_(rule), unit_(h.FilterUnit()) {}

    void Store(const uint8_t* row, uint32_t* line, int64_t columns, int64_t firstColumn, int64_t step,
               int64_t left, int64_t right) {
        // Range of i whose column is inside.
        int64_t from = 0;
        if (firstColumn < left) from = (left - firstColumn + step - 1) / step;
        int64_t to = columns - 1;
        if (firstColumn + to * step > right) to = right < firstColumn ? -1 : (right - firstColumn) / step;
        if (from > to) return;
        uint32_t* out = line + (firstColumn + from * step - left);
        const int depth = h_.depth;
        if (depth < 8) {
            const int perByte = 8 / depth;
            const unsigned mask = (1u << depth) - 1;
            uint32_t seen = 0;
            for (int64_t i = from; i <= to; ++i, out += step) {
                unsigned byte = row[i / perByte];
                int shift = 8 - depth * int(i % perByte + 1);
                seen |= *out = table_[(byte >> shift) & mask];
            }
            Note(seen);
            return;
        }
        const uint8_t* src = row + from * unit_;
        const int64_t count = to - from + 1;
        const bool wide = depth == 16;
        if ((h_.colourType & 3) == 2) {  // RGB and RGBA
            const int g = wide ? 2 : 1, b = wide ? 4 : 2;
            if (step == 1 && unit_ == 3 && !rule_.keyed) {
                for (int64_t i = 0; i < count; ++i, src += 3)
                    out[i] = uint32_t(src[0]) << 16 | uint32_t(src[1]) << 8 | src[2];
                return;
            }
            uint32_t seen = 0;
            for (int64_t i = 0; i < count; ++i, src += unit_, out += step) {
                uint32_t v = uint32_t(src[0]) << 16 | uint32_t(src[g]) << 8 | src[b];
                if (rule_.alphaAt >= 0)
                    v |= AlphaTag(src + rule_.alphaAt, wide);
                else if (rule_.keyed && Sample(src, 0, wide) == rule_.key[0] && Sample(src, 1, wide) == rule_.key[1] &&
                         Sample(src, 2, wide) == rule_.key[2])
                    v |= holekey::Hole;
                seen |= *out = v;
            }
            Note(seen);
            return;
        }
        // Grey, grey with alpha and palette: the first byte of each pixel.
        if (rule_.alphaAt < 0 && !(rule_.keyed && wide)) {
            uint32_t seen = 0;
            for (int64_t i = 0; i < count; ++i, src += unit_, out += step) seen |= *out = table_[src[0]];
            Note(seen);
            return;
        }
        uint32_t seen = 0;
        for (int64_t i = 0; i < count; ++i, src += unit_, out += step) {
            uint32_t v = table_[src[0]];
            if (rule_.alphaAt >= 0)
                v |= AlphaTag(src + rule_.alphaAt, wide);
            else if (Sample(src, 0, true) == rule_.key[0])
                v |= holekey::Hole;
            seen |= *out = v;
        }
        Note(seen);
    }

    bool SawHoles() const { return (seen_ & holekey::Hole) != 0; }
    bool SawPartly() const { return (seen_ & holekey::Partly) != 0; }

private:
    static uint16_t Sample(const uint8_t* src, int i, bool wide) {
        return wide ? uint16_t(src[2 * i] << 8 | src[2 * i + 1]) : src[i];
    }
    // Alpha 0 is a hole; anything short of full is half transparent.
    static uint32_t AlphaTag(const uint8_t* a, bool wide) {
        const unsigned value = wide ? unsigned(a[0] << 8 | a[1]) : a[0];
        const unsigned full = wide ? 0xFFFFu : 0xFFu;
        return value == 0 ? holekey::Hole : value == full ? 0 : holekey::Partly;
    }
    void Note(uint32_t seen) { seen_ |= seen & (holekey::Hole | holekey::Partly); }

    const Header& h_;
    const uint32_t* table_;
    const AlphaRule& rule_;
    int64_t unit_;
    uint32_t seen_ = 0;
};

// Background or key colour from 16-bit samples, as bKGD and tRNS store them.
uint32_t SampleColour(const Header& h, const uint32_t* table, const uint8_t* d, uint32_t length, bool& ok) {
    auto sample = [&](int i) { return h.depth == 16 ? d[2 * i] : d[2 * i + 1]; };
    ok = true;
    if (h.colourType & 2) {
        if (length < 6) return ok = false, 0;
        return uint32_t(sample(0)) << 16 | uint32_t(sample(1)) << 8 | sample(2);
    }
    if (length < 2) return ok = false, 0;
    return table[sample(0)] & 0xFFFFFF;
}

// The image data after the chunks that come before it: rows through the
// inflater into the image, then the zlib and chunk checks.
bool Decode(Buffer& image, TStream* stream, const Header& h, const ChunkHead& head, RowStore& store,
            GFXFileDesc* desc) {
    const int64_t fileSize = stream->Size();
    IdatReader reader(stream, head.length);
    const uint8_t cmf = reader.Byte(), flg = reader.Byte();
    if ((cmf & 15) != 8 || (cmf & 0xF0) > 0x70 || (flg & 0x20) || (cmf * 256 + flg) % 31 != 0) throw EInvalidImage();
    Inflater inflater(reader);

    const uint64_t unit = uint64_t(h.FilterUnit());
    const uint64_t widest = h.RowBytes(h.width);
    std::vector<uint8_t> block(size_t(2 * (widest + unit) + 3));
    uint8_t* current = block.data() + unit;
    uint8_t* previous = current + widest + unit;
    if (desc && h.interlace) desc->interlaced = 1;

    const Rect bounds = image.bounds;
    const int passes = h.interlace ? 7 : 1;
    for (int k = 0; k < passes; ++k) {
        const Pass pass = h.interlace ? kAdam7[k] : kSinglePass;
        if (uint32_t(pass.firstColumn) >= h.width) continue;
        const uint64_t columns = (uint64_t(h.width) - pass.firstColumn + pass.columnStep - 1) / pass.columnStep;
        const size_t rowBytes = size_t(h.RowBytes(columns));
        std::memset(previous, 0, rowBytes);
        for (int64_t y = pass.firstRow; y < int64_t(h.height); y += pass.rowStep) {
            const uint8_t filter = inflater.NextByte();
            if (filter > 4) throw EInvalidImage();
            inflater.Read(current, rowBytes);
            // Rows below the target are decoded only to keep the stream and its checksum whole.
            if (y > bounds.bottom) continue;
            Unfilter(filter, current, previous, rowBytes, size_t(unit));
            if (y >= bounds.top)
                store.Store(current, image.At(bounds.left, int(y)), int64_t(columns), pass.firstColumn,
                            pass.columnStep, bounds.left, bounds.right);
            std::swap(current, previous);
            if (GFXFile::PrStep && !GFXFile::Progress(stream->Position(), fileSize)) return false;
        }
    }

    // The zlib trailer. Data that goes on past the image is a damaged stream.
    if (!inflater.Drain()) throw EInvalidImage();
    reader.PutBack(inflater.Unused());
    if (reader.Unread() > 4) reader.Skip(reader.Unread() - 4);
    uint32_t stored = 0;
    for (int i = 0; i < 4; ++i) stored = stored << 8 | reader.Byte();
    if (stored != inflater.Adler()) throw EInvalidImage();
    reader.EndChunk();
    return true;
}

}  // namespace

int PNGFile::Test(TStream* stream, GFXFileDesc* desc) {
    const int64_t start = stream->Position();
    int result = 0;
    try {
        if (SignatureMatches(stream)) {
            result = -1;
            if (desc) {
                desc->ClearKeepingPalette();
                Header h;
                if (ReadHeader(stream, h, stream->Size())) {
                    desc->width = h.width <= kMaxLength ? int32_t(h.width) : 0;
                    desc->height = h.height <= kMaxLength ? int32_t(h.height) : 0;
                    desc->colour = (h.colourType >> 1) & 1;
                    desc->palette = h.colourType & 1;
                    desc->bpp = uint8_t(h.BitsPerPixel());
                    desc->bitsPerChannel = (h.colourType & 1) ? 8 : h.depth;
                    if (h.colourType <= 6 && h.Loadable()) result = 1;
                }
            }
        }
    } catch (const EStreamError&) {
        // A short or damaged file: the answer stays what it was.
    }
    if (desc && result != 0) desc->images = result == 1 ? 1 : 0;
    stream->SetPosition(start);
    return result;
}

bool PNGFile::Load(Buffer& image, TStream* stream, int, GFXtra32* extra, GFXFileDesc* desc) {
    const int64_t fileSize = stream->Size();
    if (!SignatureMatches(stream)) throw EInvalidImage();
    Header h;
    if (!ReadHeader(stream, h, fileSize) || !h.Loadable()) throw EInvalidImage();
    if (image.Empty()) CheckFilePictureSize(h.width, h.height);
    const int width = int(h.width), height = int(h.height);
    // A file too short to inflate to the pixels its header claims is refused
    // before allocating (divided first: the product of the sides is 62 bits).
    const uint64_t pixels = uint64_t(h.width) * h.height;
    const uint64_t leastCompressed = pixels / (8 * kMostInflatedPerByte) * uint64_t(h.BitsPerPixel());
    if (leastCompressed > uint64_t(std::max<int64_t>(fileSize - stream->Position(), 0))) throw EInvalidImage();

    // A new picture comes as zeros whose pages are touched only as rows
    // arrive: damaged data then costs no more than the rows it holds.
    if (image.Empty()) {
        AllocFilePicture(image, width, height);
    } else {
        image.Box(Rect{0, 0, width - 1, height - 1}, 0);
    }

    uint32_t table[256] = {};
    if (h.colourType & 1) {
        ChunkHead plte = FindChunk(stream, kPLTE, fileSize);
        if (plte.length % 3 != 0 || plte.length > 768) throw EInvalidImage();
        uint8_t rgb[768] = {};
        uint32_t crc = ReadData(stream, TypeCrc(kPLTE), rgb, plte.length);
        if (desc && desc->paletteData) std::memcpy(desc->paletteData, rgb, 768);
        for (uint32_t i = 0; i < plte.length / 3; ++i)
            table[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
        if (ReadU32(stream) != crc) throw EInvalidImage();
    } else if (!(h.colourType & 2)) {
        for (uint32_t u = 0; u < 256; ++u) {
            uint32_t v = u * 0x010101u;
            for (int s = h.depth; h.depth < 8 && s <= 4; s *= 2) v |= v << s;
            table[u] = v & 0xFFFFFF;
        }
    }

    bool transparencySeen = false;
    AlphaRule rule;
    if (h.colourType & 4) rule.alphaAt = h.colourType == 6 ? 3 * h.depth / 8 : h.depth / 8;
    uint8_t paletteAlpha[256];
    uint32_t paletteAlphaCount = 0;
    holekey::Findings found;
    ChunkHead head{};
    for (;;) {
        head = ReadHead(stream);
        if (head.type == kIDAT) break;
        if (head.type == kbKGD && extra && !transparencySeen) {
            if (head.length > 6) throw EInvalidImage();
            uint8_t d[6] = {};
            uint32_t crc = ReadData(stream, TypeCrc(kbKGD), d, head.length);
            if (ReadU32(stream) != crc) throw EInvalidImage();
            if (h.colourType & 1) {
                if (head.length >= 1) extra->background = table[d[0]];
            } else {
                bool ok;
                uint32_t colour = SampleColour(h, table, d, head.length, ok);
                if (ok) extra->background = colour;
            }
        } else if (head.type == ktRNS) {
            transparencySeen = true;
            if (h.colourType & 1) {
                if (head.length > 256) throw EInvalidImage();
                uint32_t crc = ReadData(stream, TypeCrc(ktRNS), paletteAlpha, head.length);
                paletteAlphaCount = head.length;
                for (uint32_t i = 0; i < head.length && !found.hasWish; ++i)
                    if (paletteAlpha[i] == 0) {
                        found.hasWish = true;
                        found.wish = table[i];
                    }
                if (ReadU32(stream) != crc) throw EInvalidImage();
            } else {
                if (head.length > 6) throw EInvalidImage();
                uint8_t d[6] = {};
                uint32_t crc = ReadData(stream, TypeCrc(ktRNS), d, head.length);
                bool ok;
                uint32_t colour = SampleColour(h, table, d, head.length, ok);
                if (ReadU32(stream) != crc) throw EInvalidImage();
                // A key too short to read names no colour.
                if (ok) {
                    found.hasWish = true;
                    found.wish = colour;
                    rule.keyed = true;
                    for (int i = 0; i < 3; ++i) rule.key[i] = uint16_t(d[2 * i] << 8 | d[2 * i + 1]);
                }
            }
        } else {
            SkipChunk(stream, head, fileSize);
        }
    }
    // Palette entries and grey values of 8 bits or less carry their
    // transparency in the colour table.
    for (uint32_t i = 0; i < paletteAlphaCount; ++i)
        table[i] |= paletteAlpha[i] == 0 ? holekey::Hole : paletteAlpha[i] == 255 ? 0 : holekey::Partly;
    if (rule.keyed && !(h.colourType & 2) && h.depth <= 8 && rule.key[0] < (1u << h.depth))
        table[rule.key[0]] |= holekey::Hole;

    RowStore store(h, table, rule);
    // Whatever part was read, the picture leaves with its holes filled and no tag set.
    auto keepTransparency = [&] {
        found.holes = store.SawHoles();
        found.partly = store.SawPartly();
        if (!found.hasWish && !found.holes && !found.partly) return;
        const uint32_t key = holekey::FillHoles(image, Rect{0, 0, width - 1, height - 1}, found);
        if (found.hasWish || found.holes) {
            if (desc) desc->transparent = 1;
            if (extra) extra->background = key;
        }
        if (found.partly && desc) desc->partialAlpha = 1;
    };
    try {
        const bool done = Decode(image, stream, h, head, store, desc);
        keepTransparency();
        return done;
    } catch (...) {
        keepTransparency();
        throw;
    }
}


