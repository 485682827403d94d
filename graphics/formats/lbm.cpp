#include "lbm.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "colconv.h"
#include "decode_target.h"
#include "index_rows.h"
#include "streambuf.h"

namespace {

constexpr int kBmhdBytes = 20;
constexpr int kMaxCmapBytes = 768;

uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) { return Be16(p) << 16 | Be16(p + 2); }
void PutBe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void PutBe32(uint8_t* p, uint32_t v) {
    PutBe16(p, v >> 16);
    PutBe16(p + 2, v);
}
bool IsId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

struct Bmhd {
    uint8_t raw[kBmhdBytes];

    int Width() const { return int(Be16(raw)); }
    int Height() const { return int(Be16(raw + 2)); }
    int16_t X() const { return int16_t(Be16(raw + 4)); }
    int16_t Y() const { return int16_t(Be16(raw + 6)); }
    int Planes() const { return raw[8]; }
    int Masking() const { return raw[9]; }
    int Compression() const { return raw[10]; }

    bool Accepted(bool pbm) const {
        const bool planesOk = (Planes() >= 1 && Planes() <= 8) || Planes() == 24;
        if (!planesOk || Compression() > 1) return false;
        return !pbm || (Planes() == 8 && Masking() != 1);
    }
};

// Byte source of the chunk search: the stream itself (Test) or a StreamBuf (Load).
struct StreamSource {
    TStream* stream;
    void Read(uint8_t* to, int n) { stream->ReadBuffer(to, n); }
    void Skip(uint32_t n) {
        // A length past the end of the data is a damaged file, not a seek.
        if (int64_t(n) > stream->Size() - stream->Position()) throw EInvalidImage();
        stream->Seek(n, TStream::soCurrent);
    }
};
struct BufferedSource {
    StreamBuf& in;
    int64_t left;  // bytes of the stream not yet handed out
    void Read(uint8_t* to, int n) {
        if (n > left) throw EInvalidImage();
        in.Read(to, n);
        left -= n;
    }
    void Skip(uint32_t n) {
        if (int64_t(n) > left) throw EInvalidImage();
        for (int64_t rest = n; rest > 0;) {
            const int step = int(std::min<int64_t>(rest, 1 << 30));
            in.Skip(step);
            rest -= step;
        }
        left -= n;
    }
};

// Moves to the chunk with the given identifier and returns its length. Chunks
// are only ever skipped forward, and each step consumes at least 8 bytes.
// A CAMG chunk passed on the way sets *ham when its mode is hold-and-modify.
constexpr uint32_t kCamgHam = 0x800;

template <typename Source>
uint32_t FindChunk(Source& src, const char* id, bool* ham = nullptr) {
    for (;;) {
        uint8_t head[8];
        src.Read(head, 8);
        const uint32_t length = Be32(head + 4);
        if (IsId(head, id)) return length;
        if (ham && IsId(head, "CAMG") && length >= 4) {
            uint8_t mode[4];
            src.Read(mode, 4);
            if (Be32(mode) & kCamgHam) *ham = true;
            src.Skip(length - 4 + (length & 1));
            continue;
        }
        src.Skip(length + (length & 1));
    }
}

// What lies between the picture header and the body, read the same way by the
// test and the loader so that the test never offers what the loader refuses.
// `cmap` takes the colour map (kMaxCmapBytes bytes at most); returns its
// length. Leaves the source at the body's first byte; EInvalidImage or a
// stream error for a file the loader cannot read.
template <typename Source>
uint32_t ReadToBody(Source& src, const Bmhd& bmhd, bool pbm, bool ham, uint8_t* cmap) {
    if (!bmhd.Accepted(pbm)) throw EInvalidImage();
    uint32_t cmapLength = 0;
    if (bmhd.Planes() != 24) {
        cmapLength = FindChunk(src, "CMAP", &ham);
        if (cmapLength > kMaxCmapBytes) throw EInvalidImage();
        src.Read(cmap, int(cmapLength));
        src.Skip(cmapLength & 1);
    }
    FindChunk(src, "BODY", &ham);
    // Hold-and-modify pictures are not palette pictures: read as one they come out wrong.
    if (ham) throw EInvalidImage();
    return cmapLength;
}

// The bytes one row takes at least: uncompressed lines are all there, a
// ByteRun1 code yields at most 128 bytes.
struct BodyLayout {
    int lineBytes, lines;
    int64_t leastPerRow;
    BodyLayout(const Bmhd& bmhd, bool pbm)
        : lineBytes(pbm ? (bmhd.Width() + 1) & ~1 : ((bmhd.Width() + 15) / 16) * 2),
          lines(pbm ? 1 : bmhd.Planes() + (bmhd.Masking() == 1 ? 1 : 0)),
          leastPerRow(int64_t(lines) * (bmhd.Compression() == 0 ? lineBytes : (lineBytes + 127) / 128)) {}
};

// ByteRun1-decodes one line of n bytes; a code may not run past the line.
void DecodeLine(StreamBuf& in, uint8_t* line, int n) {
    int i = 0;
    while (i < n) {
        const int8_t code = int8_t(in.Byte());
        if (code >= 0) {
            const int count = code + 1;
            if (count > n - i) throw EInvalidImage();
            in.Read(line + i, count);
            i += count;
        } else if (code != -128) {
            const int count = 1 - code;
            if (count > n - i) throw EInvalidImage();
            std::memset(line + i, in.Byte(), size_t(count));
            i += count;
        }
    }
}

// ByteRun1-codes n bytes to out, which holds n + (n + 127) / 128 bytes; returns
// the end. Runs of 3 or more repeat, the rest is literal.
uint8_t* EncodeLine(const uint8_t* line, int n, uint8_t* out) {
    int literalStart = 0;
    auto flushLiterals = [&](int end) {
        while (literalStart < end) {
            const int count = std::min(end - literalStart, 128);
            *out++ = uint8_t(count - 1);
            std::memcpy(out, line + literalStart, size_t(count));
            out += count;
            literalStart += count;
        }
    };
    int i = 0;
    while (i < n) {
        int run = 1;
        while (i + run < n && line[i + run] == line[i]) ++run;
        if (run >= 3) {
            flushLiterals(i);
            for (int rest = run; rest > 0;) {
                const int count = std::min(rest, 128);
                *out++ = uint8_t(1 - count);
                *out++ = line[i];
                rest -= count;
            }
            literalStart = i + run;
        }
        i += run;
    }
    flushLiterals(n);
    return out;
}

// Transposes an 8 x 8 bit matrix held in a word: byte 7 (the top) is row 0,
// bit 7 of a byte is column 0. Its own inverse.
uint64_t Transpose8(uint64_t x) {
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    return x ^ t ^ (t << 28);
}

// Planar lines to chunky bytes, 8 planes at a time: byte k of the result's
// group of 8 holds bit p from plane p. planes[p] may be null (a zero plane).
// out must hold the width rounded up to 8.
void PlanesToBytes(const uint8_t* const* planes, int count, uint8_t* out, int width) {
    for (int j = 0; j < (width + 7) / 8; ++j) {
        uint64_t x = 0;
        for (int p = 0; p < count; ++p) x |= uint64_t(planes[p][j]) << (8 * p);
        x = Transpose8(x);
        for (int k = 0; k < 8; ++k) out[8 * j + k] = uint8_t(x >> (56 - 8 * k));
    }
}

// Chunky bytes (the width rounded up to 8 of them) to planar lines 0 .. count - 1.
void BytesToPlanes(const uint8_t* in, int width, uint8_t* const* planes, int count) {
    for (int j = 0; j < (width + 7) / 8; ++j) {
        uint64_t x = 0;
        for (int k = 0; k < 8; ++k) x |= uint64_t(in[8 * j + k]) << (56 - 8 * k);
        x = Transpose8(x);
        for (int p = 0; p < count; ++p) planes[p][j] = uint8_t(x >> (8 * p));
    }
}

bool NameIsLbm(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = char(std::toupper(static_cast<unsigned char>(c)));
    return tail == ".LBM";
}

}  // namespace

LBMFile::LBMFile() : GFXFile("Amiga IFF", "*.IFF;*.LBM;*.BBM;*.ILB;*.ILBM", 0x008000FF, 0, false, 0) {
    maxWidth = 0xFFFF;
    maxHeight = 0xFFFF;
}

int LBMFile::Test(TStream* stream, GFXFileDesc* desc) {
    if (stream == nullptr) return 0;
    const int64_t start = stream->Position();
    int answer = 0;
    try {
        uint8_t head[12];
        stream->ReadBuffer(head, 4);
        if (IsId(head, "FORM")) {
            answer = -1;
            if (desc != nullptr) {
                desc->ClearKeepingPalette();
                stream->ReadBuffer(head + 4, 8);
                const bool pbm = IsId(head + 8, "PBM "), ilbm = IsId(head + 8, "ILBM");
                if (pbm || ilbm) {
                    StreamSource src{stream};
                    bool ham = false;
                    const uint32_t bmhdLength = FindChunk(src, "BMHD", &ham);
                    if (bmhdLength >= kBmhdBytes) {
                        Bmhd bmhd;
                        stream->ReadBuffer(bmhd.raw, kBmhdBytes);
                        desc->width = bmhd.Width();
                        desc->height = bmhd.Height();
                        desc->palette = bmhd.Planes() <= 8 ? 1 : 0;
                        desc->colour = 1;
                        desc->bpp = uint8_t(bmhd.Planes());
                        desc->bitsPerChannel = 8;
                        src.Skip(bmhdLength - kBmhdBytes + (bmhdLength & 1));
                        uint8_t cmap[kMaxCmapBytes];
                        ReadToBody(src, bmhd, pbm, ham, cmap);
                        const int64_t left = stream->Size() - stream->Position();
                        if (left >= int64_t(bmhd.Height()) * BodyLayout(bmhd, pbm).leastPerRow) answer = 1;
                    }
                }
            }
        }
    } catch (const EStreamError&) {
        // A damaged header: still this format, but nothing to load.
    }
    if (desc != nullptr && answer != 0) desc->images = answer == 1 ? 1 : 0;
    stream->SetPosition(start);
    return answer;
}

bool LBMFile::Load(Buffer& image, TStream* stream, int, GFXtra32* extra, GFXFileDesc* desc) {
    StreamBuf in(stream, 2048);
    BufferedSource src{in, stream->Size() - stream->Position()};
    uint8_t head[12];
    src.Read(head, 12);
    const bool pbm = IsId(head + 8, "PBM ");
    if (!IsId(head, "FORM") || !(pbm || IsId(head + 8, "ILBM"))) throw EInvalidImage();

    bool ham = false;
    const uint32_t bmhdLength = FindChunk(src, "BMHD", &ham);
    if (bmhdLength < kBmhdBytes) throw EInvalidImage();
    Bmhd bmhd;
    src.Read(bmhd.raw, kBmhdBytes);
    src.Skip(bmhdLength - kBmhdBytes + (bmhdLength & 1));
    const int planes = bmhd.Planes();

    uint32_t table[256] = {};
    uint8_t cmap[kMaxCmapBytes + 4] = {};  // the triplet reader may look one byte further
    const uint32_t cmapLength = ReadToBody(src, bmhd, pbm, ham, cmap);
    if (planes != 24) {
        if (desc != nullptr && desc->paletteData != nullptr) std::memcpy(desc->paletteData, cmap, cmapLength);
        Colconv::BGR24RGB32s(cmap, table, int(cmapLength / 3));
    }

    const int w = bmhd.Width(), h = bmhd.Height();
    if (image.Empty()) CheckFilePictureSize(w, h);
    const BodyLayout layout(bmhd, pbm);
    const int lineBytes = layout.lineBytes, lines = layout.lines;
    if (src.left < int64_t(h) * layout.leastPerRow) throw EInvalidImage();

    DecodeTarget target(image, w, h);
    const size_t padded = size_t(w + 7) / 8 * 8 + 8;
    std::vector<uint8_t> lineData(size_t(lines) * lineBytes + 4), indices(padded), channel(padded);
    uint32_t* pixels = target.Scratch();
    bool stopped = false;
    for (int y = 0; y < target.Rows(); ++y) {
        for (int i = 0; i < lines; ++i) {
            uint8_t* line = lineData.data() + size_t(i) * lineBytes;
            if (bmhd.Compression() == 1)
                DecodeLine(in, line, lineBytes);
            else
                in.Read(line, lineBytes);
        }
        if (pbm) {
            Colconv::Index8RGB32s(lineData.data(), pixels, w, table);
        } else if (planes == 24) {
            // Red, green and blue from 8 planes each; a mask line follows them.
            const uint8_t* group[8];
            std::fill(pixels, pixels + w, 0);
            for (int c = 0; c < 3; ++c) {
                for (int p = 0; p < 8; ++p) group[p] = lineData.data() + size_t(c * 8 + p) * lineBytes;
                PlanesToBytes(group, 8, channel.data(), w);
                for (int x = 0; x < w; ++x) pixels[x] |= uint32_t(channel[size_t(x)]) << (16 - 8 * c);
            }
        } else {
            const uint8_t* group[8];
            for (int p = 0; p < planes; ++p) group[p] = lineData.data() + size_t(p) * lineBytes;
            PlanesToBytes(group, planes, indices.data(), w);
            Colconv::Index8RGB32s(indices.data(), pixels, w, table);
        }
        target.Put(y, pixels);
        if (!GFXFile::Progress(y + 1, target.Rows())) {
            stopped = true;
            break;
        }
    }
    if (extra != nullptr) {
        extra->x = bmhd.X();
        extra->y = bmhd.Y();
        if (planes != 24) {
            extra->colour = table[bmhd.raw[12]];
            extra->background = table[bmhd.raw[13]];
        }
    }
    return !stopped;
}

bool LBMFile::Save(Buffer& image, TStream* stream, GFXSaveParams* params, GFXtra32* extra) {
    const int w = image.Empty() ? 0 : image.Width();
    const int h = image.Empty() ? 0 : image.Height();
    const int planes = params->bpp;
    const bool pbm = planes == 8 && NameIsLbm(stream->name);
    const int64_t start = stream->Position();

    uint8_t head[12];
    std::memcpy(head, "FORM", 4);
    PutBe32(head + 4, 0);
    std::memcpy(head + 8, pbm ? "PBM " : "ILBM", 4);
    stream->WriteBuffer(head, 12);

    uint8_t chunk[8 + kBmhdBytes] = {'B', 'M', 'H', 'D'};
    PutBe32(chunk + 4, kBmhdBytes);
    uint8_t* b = chunk + 8;
    PutBe16(b, uint32_t(w));
    PutBe16(b + 2, uint32_t(h));
    PutBe16(b + 4, extra != nullptr ? uint16_t(extra->x) : 0);
    PutBe16(b + 6, extra != nullptr ? uint16_t(extra->y) : 0);
    b[8] = uint8_t(planes);
    b[10] = 1;
    if (extra != nullptr && planes <= 8) {
        b[12] = uint8_t(extra->colour >> 24);
        b[13] = uint8_t(extra->background >> 24);
    }
    b[14] = 1;
    b[15] = 1;
    stream->WriteBuffer(chunk, sizeof chunk);

    if (planes <= 8) {
        const uint32_t cmapLength = 3u << planes;
        uint8_t cmap[8 + kMaxCmapBytes] = {'C', 'M', 'A', 'P'};
        PutBe32(cmap + 4, cmapLength);
        if (params->palette != nullptr) std::memcpy(cmap + 8, params->palette, cmapLength);
        stream->WriteBuffer(cmap, 8 + cmapLength);  // 3 * 2^n is even for n >= 1
    }
    const int64_t bodyStart = stream->Position();
    stream->WriteBuffer("BODY\0\0\0\0", 8);

    const int lineBytes = pbm ? (w + 1) & ~1 : ((w + 15) / 16) * 2;
    const size_t padded = size_t(w + 7) / 8 * 8 + 8;
    std::vector<uint8_t> line(size_t(lineBytes) + 4), chunky(padded, 0);
    std::vector<uint8_t> planeData(size_t(planes) * lineBytes + 4, 0);
    uint8_t* plane[24];
    for (int p = 0; p < planes && !pbm; ++p) plane[p] = planeData.data() + size_t(p) * lineBytes;
    const int lineCount = pbm ? 1 : planes;
    std::vector<uint8_t> coded(size_t(lineCount) * (lineBytes + (lineBytes + 127) / 128) + 4);
    int64_t bodyLength = 0;
    for (int y = 0; y < h; ++y) {
        uint8_t* end = coded.data();
        if (pbm) {
            std::memcpy(line.data(), IndexRow(image, y), size_t(w));
            line[size_t(lineBytes) - 1] = line[size_t(w) - 1];  // pad an odd row with its last index
            end = EncodeLine(line.data(), lineBytes, end);
        } else {
            if (planes == 24) {
                // Planes 0-7 are red, 8-15 green, 16-23 blue, lowest bit first.
                const uint32_t* pixels = image.At(image.bounds.left, image.bounds.top + y);
                for (int c = 0; c < 3; ++c) {
                    for (int x = 0; x < w; ++x) chunky[size_t(x)] = uint8_t(pixels[x] >> (16 - 8 * c));
                    BytesToPlanes(chunky.data(), w, plane + 8 * c, 8);
                }
            } else {
                std::memcpy(chunky.data(), IndexRow(image, y), size_t(w));
                BytesToPlanes(chunky.data(), w, plane, planes);
            }
            for (int p = 0; p < planes; ++p) end = EncodeLine(plane[p], lineBytes, end);
        }
        stream->WriteBuffer(coded.data(), end - coded.data());
        bodyLength += end - coded.data();
        if (!GFXFile::Progress(y, h)) return false;
    }
    if (bodyLength & 1) {
        stream->WriteBuffer("", 1);
        ++bodyLength;
    }
    const int64_t end = stream->Position();
    uint8_t length[4];
    PutBe32(length, uint32_t(bodyLength));
    stream->SetPosition(bodyStart + 4);
    stream->WriteBuffer(length, 4);
    PutBe32(length, uint32_t(end - start - 8));
    stream->SetPosition(start + 4);
    stream->WriteBuffer(length, 4);
    stream->SetPosition(end);
    return true;
}
