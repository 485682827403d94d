#pragma once
// Helpers for the PNG tests: hand-made files chunk by chunk, and loading or
// saving through the registered PNG format on memory streams.
#include <cstring>
#include <string>
#include <vector>

#include "buffer.h"
#include "checksum.h"
#include "deflate_support.h"
#include "gfxfile.h"
#include "stream.h"

inline GFXFile* PngFormat() {
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next)
        if (f->name == "Portable Network Graphics") return f;
    return nullptr;
}

inline void PutBE32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

inline uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

class PngBuilder {
public:
    PngBuilder() { bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; }
    PngBuilder& Chunk(const char* type, const Bytes& data, bool badCrc = false) {
        PutBE32(bytes, uint32_t(data.size()));
        size_t at = bytes.size();
        bytes.insert(bytes.end(), type, type + 4);
        bytes.insert(bytes.end(), data.begin(), data.end());
        uint32_t crc = Crc32(0, bytes.data() + at, bytes.size() - at);
        PutBE32(bytes, badCrc ? crc ^ 1 : crc);
        return *this;
    }
    PngBuilder& Header(uint32_t w, uint32_t h, int depth, int colourType, int interlace = 0) {
        Bytes d;
        PutBE32(d, w);
        PutBE32(d, h);
        d.insert(d.end(), {uint8_t(depth), uint8_t(colourType), 0, 0, uint8_t(interlace)});
        return Chunk("IHDR", d);
    }
    PngBuilder& End() { return Chunk("IEND", {}); }
    Bytes bytes;
};

// zlib stream of the data: our deflater, or stored blocks when asked.
inline Bytes Zlib(const Bytes& raw, bool stored = false, uint8_t cmf = 0x78, uint8_t flg = 0x9C) {
    Bytes out = {cmf, flg};
    if (stored) {
        size_t at = 0;
        do {
            size_t n = std::min<size_t>(raw.size() - at, 65535);
            bool final = at + n == raw.size();
            out.push_back(final ? 1 : 0);
            out.push_back(uint8_t(n));
            out.push_back(uint8_t(n >> 8));
            out.push_back(uint8_t(~n));
            out.push_back(uint8_t(~n >> 8));
            out.insert(out.end(), raw.begin() + long(at), raw.begin() + long(at + n));
            at += n;
        } while (at < raw.size());
    } else {
        Bytes d = DeflateBytes(raw);
        out.insert(out.end(), d.begin(), d.end());
    }
    PutBE32(out, Adler32(1, raw.data(), raw.size()));
    return out;
}

// Scanlines with filter 0 for an image given as rows of packed samples
// (one row of `rowBytes(width)` bytes per image row); Adam7 when asked.
struct RawImage {
    int width, height, bitsPerPixel;
    std::vector<Bytes> rows;  // packed, full width
    size_t RowBytes(int columns) const { return (size_t(columns) * size_t(bitsPerPixel) + 7) / 8; }
    // Bits of pixel x in row y, as an integer (up to 64 bits per pixel).
    uint64_t Pixel(int x, int y) const {
        uint64_t v = 0;
        size_t bit = size_t(x) * size_t(bitsPerPixel);
        for (int i = 0; i < bitsPerPixel; ++i, ++bit) v = v << 1 | ((rows[size_t(y)][bit / 8] >> (7 - bit % 8)) & 1);
        return v;
    }
    Bytes Scanlines(bool interlace) const {
        static const int passes[7][4] = {{8, 0, 8, 0}, {8, 0, 8, 4}, {8, 4, 4, 0}, {4, 0, 4, 2},
                                         {4, 2, 2, 0}, {2, 0, 2, 1}, {2, 1, 1, 0}};
        Bytes out;
        if (!interlace) {
            for (const auto& r : rows) {
                out.push_back(0);
                out.insert(out.end(), r.begin(), r.end());
            }
            return out;
        }
        for (const auto& p : passes) {
            if (p[3] >= width) continue;
            int columns = (width - p[3] + p[2] - 1) / p[2];
            for (int y = p[1]; y < height; y += p[0]) {
                out.push_back(0);
                Bytes row(RowBytes(columns));
                for (int i = 0; i < columns; ++i) {
                    uint64_t v = Pixel(p[3] + i * p[2], y);
                    size_t bit = size_t(i) * size_t(bitsPerPixel);
                    for (int b = bitsPerPixel - 1; b >= 0; --b, ++bit)
                        row[bit / 8] |= uint8_t(((v >> b) & 1) << (7 - bit % 8));
                }
                out.insert(out.end(), row.begin(), row.end());
            }
        }
        return out;
    }
};

inline RawImage RandomRaw(int width, int height, int bitsPerPixel, uint32_t seed) {
    RawImage r{width, height, bitsPerPixel, {}};
    for (int y = 0; y < height; ++y) {
        Bytes row = RandomBytes(r.RowBytes(width), seed * 1000 + uint32_t(y));
        size_t bits = size_t(width) * size_t(bitsPerPixel);
        if (bits % 8) row.back() &= uint8_t(0xFF << (8 - bits % 8));
        r.rows.push_back(row);
    }
    return r;
}

inline bool LoadPngBytes(const Bytes& file, Buffer& image, GFXtra32* extra = nullptr, GFXFileDesc* desc = nullptr) {
    TMemoryStream stream(file.data(), file.size());
    return PngFormat()->Load(image, &stream, 0, extra, desc);
}

inline int TestPngBytes(const Bytes& file, GFXFileDesc* desc) {
    TMemoryStream stream(file.data(), file.size());
    return PngFormat()->Test(&stream, desc);
}

inline Bytes SavePngBytes(Buffer& image, GFXSaveParams* params, GFXtra32* extra = nullptr) {
    TMemoryStream stream;
    EXPECT_TRUE(PngFormat()->Save(image, &stream, params, extra));
    return stream.bytes;
}

// The chunk types of a file, in order.
inline std::vector<std::string> ChunkTypes(const Bytes& file) {
    std::vector<std::string> types;
    for (size_t at = 8; at + 8 <= file.size();) {
        uint32_t len = BE32(&file[at]);
        types.emplace_back(reinterpret_cast<const char*>(&file[at + 4]), 4);
        at += 12 + len;
    }
    return types;
}

// Data of the first chunk of that type.
inline Bytes ChunkData(const Bytes& file, const char* type) {
    for (size_t at = 8; at + 8 <= file.size();) {
        uint32_t len = BE32(&file[at]);
        if (std::memcmp(&file[at + 4], type, 4) == 0) return Bytes(file.begin() + long(at + 8), file.begin() + long(at + 8 + len));
        at += 12 + len;
    }
    return {};
}

// What the loader gives for the stored bits of one pixel.
inline uint32_t Replicated(uint32_t v, int depth) {
    if (depth == 8) return v * 0x010101u;
    if (depth == 16) return (v >> 8) * 0x010101u;
    uint32_t g = v * 0x010101u;
    for (int s = depth; s <= 4; s *= 2) g |= g << s;
    return g & 0xFFFFFF;
}

inline uint32_t Expected(uint64_t v, int depth, int colourType, const Bytes& palette) {
    switch (colourType) {
        case 0: return Replicated(uint32_t(v), depth);
        case 2: return depth == 8 ? uint32_t(v) : uint32_t((v >> 40 & 0xFF) << 16 | (v >> 24 & 0xFF) << 8 | (v >> 8 & 0xFF));
        case 3: return v * 3 + 2 < palette.size() ? uint32_t(palette[v * 3]) << 16 | uint32_t(palette[v * 3 + 1]) << 8 | palette[v * 3 + 2] : 0;
        case 4: return (depth == 8 ? uint32_t(v >> 8) : uint32_t(v >> 24)) * 0x010101u;
        default:
            return depth == 8 ? uint32_t(v >> 8) : uint32_t((v >> 56 & 0xFF) << 16 | (v >> 40 & 0xFF) << 8 | (v >> 24 & 0xFF));
    }
}

// Stored bits of a pixel whose alpha sample (the last one) is 0.
inline bool AlphaZero(uint64_t v, int depth, int colourType) {
    return (colourType & 4) && (v & (depth == 16 ? 0xFFFFu : 0xFFu)) == 0;
}

// Pixels of a loaded picture against what they should be: a transparent one
// has the key colour the load reported, and no other pixel has it. Returns
// the count of pixels that are wrong.
template <class Raw, class Hole, class Want>
int WrongPixels(const Buffer& image, const Raw& raw, const GFXtra32& extra, const GFXFileDesc& desc, Hole isHole,
                Want want) {
    int wrong = 0;
    for (int y = 0; y < raw.height; ++y)
        for (int x = 0; x < raw.width; ++x) {
            const uint32_t got = *image.At(x, y);
            if (isHole(x, y))
                wrong += !desc.transparent || got != extra.background;
            else
                wrong += got != want(x, y) || (desc.transparent && got == extra.background);
        }
    return wrong;
}

inline int Bpp(int depth, int colourType) {
    int first = (colourType & 3) == 2 ? 3 * depth : depth;
    return first + ((colourType & 4) ? depth : 0);
}

