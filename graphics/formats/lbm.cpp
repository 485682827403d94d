#include "lbm.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "classic_conv.h"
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
template <typename Source>
uint32_t FindChunk(Source& src, const char* id) {
    for (;;) {
        uint8_t head[8];
        src.Read(head, 8);
        const uint32_t length = Be32(head + 4);
        if (IsId(head, id)) return length;
        src.Skip(length + (length & 1));
    }
}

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

// ByteRun1-codes n bytes onto out: runs of 3 or more repeat, the rest literal.
void EncodeLine(const uint8_t* line, int n, std::vector<uint8_t>& out) {
    int literalStart = 0;
    auto flushLiterals = [&](int end) {
        while (literalStart < end) {
            const int count = std::min(end - literalStart, 128);
            out.push_back(uint8_t(count - 1));
            out.insert(out.end(), line + literalStart, line + literalStart + count);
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
                out.push_back(uint8_t(1 - count));
                out.push_back(line[i]);
                rest -= count;
            }
            literalStart = i + run;
        }
        i += run;
    }
    flushLiterals(n);
}

// A 24-plane image: planes 0-7 are red bits 0-7, 8-15 green, 16-23 blue.
uint32_t PlaneWeight24(int plane) { return 1u << (plane < 8 ? 16 + plane : plane < 16 ? plane : plane - 16); }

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
                    if (FindChunk(src, "BMHD") >= kBmhdBytes) {
                        Bmhd bmhd;
                        stream->ReadBuffer(bmhd.raw, kBmhdBytes);
                        desc->width = bmhd.Width();
                        desc->height = bmhd.Height();
                        desc->palette = bmhd.Planes() <= 8 ? 1 : 0;
                        desc->colour = 1;
                        desc->bpp = uint8_t(bmhd.Planes());
                        desc->bitsPerChannel = 8;
                        if (bmhd.Accepted(pbm)) answer = 1;
                        desc->images = answer == 1 ? 1 : 0;
                    }
                }
            }
        }
    } catch (const EStreamError&) {
    }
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

    const uint32_t bmhdLength = FindChunk(src, "BMHD");
    if (bmhdLength < kBmhdBytes) throw EInvalidImage();
    Bmhd bmhd;
    src.Read(bmhd.raw, kBmhdBytes);
    src.Skip(bmhdLength - kBmhdBytes + (bmhdLength & 1));
    if (!bmhd.Accepted(pbm)) throw EInvalidImage();
    const int planes = bmhd.Planes();

    uint32_t table[256] = {};
    if (planes != 24) {
        const uint32_t cmapLength = FindChunk(src, "CMAP");
        if (cmapLength > kMaxCmapBytes) throw EInvalidImage();
        uint8_t cmap[kMaxCmapBytes];
        src.Read(cmap, int(cmapLength));
        if (desc != nullptr && desc->paletteData != nullptr) std::memcpy(desc->paletteData, cmap, cmapLength);
        ClassicConv::BGR24RGB32s(cmap, table, int(cmapLength / 3));
        src.Skip(cmapLength & 1);
    }
    FindChunk(src, "BODY");

    const int w = bmhd.Width(), h = bmhd.Height();
    const int lineBytes = pbm ? (w + 1) & ~1 : ((w + 15) / 16) * 2;
    const int lines = pbm ? 1 : planes + (bmhd.Masking() == 1 ? 1 : 0);
    // Uncompressed lines are all there; a ByteRun1 code yields at most 128 bytes.
    const int64_t perLine = bmhd.Compression() == 0 ? lineBytes : (lineBytes + 127) / 128;
    if (src.left < int64_t(h) * lines * perLine) throw EInvalidImage();

    DecodeTarget target(image, w, h);
    std::vector<uint8_t> line(size_t(lineBytes) + 4), indices(size_t(w) + 4);
    uint32_t* pixels = target.Scratch();
    bool stopped = false;
    for (int y = 0; y < target.Rows(); ++y) {
        if (planes == 24)
            std::fill(pixels, pixels + w, 0);
        else
            std::fill(indices.begin(), indices.end(), 0);
        for (int i = 0; i < lines; ++i) {
            if (bmhd.Compression() == 1)
                DecodeLine(in, line.data(), lineBytes);
            else
                in.Read(line.data(), lineBytes);
            if (i >= planes) continue;  // the mask plane
            if (pbm)
                std::memcpy(indices.data(), line.data(), size_t(w));
            else if (planes == 24)
                ClassicConv::Unpack1Words(line.data(), pixels, w, PlaneWeight24(i));
            else
                ClassicConv::Unpack1s(line.data(), indices.data(), w, uint8_t(1 << i));
        }
        if (planes != 24) ClassicConv::Index8RGB32s(indices.data(), pixels, w, table);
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
    std::vector<uint8_t> line(size_t(lineBytes) + 4);
    std::vector<uint8_t> coded;
    int64_t bodyLength = 0;
    for (int y = 0; y < h; ++y) {
        coded.clear();
        if (pbm) {
            std::memcpy(line.data(), IndexRow(image, y), size_t(w));
            line[size_t(lineBytes) - 1] = line[size_t(w) - 1];  // pad an odd row with its last index
            EncodeLine(line.data(), lineBytes, coded);
        } else if (planes == 24) {
            const uint32_t* pixels = image.At(image.bounds.left, image.bounds.top + y);
            for (int i = 0; i < 24; ++i) {
                std::fill(line.begin(), line.end(), 0);
                ClassicConv::Pack1Words(pixels, line.data(), w, PlaneWeight24(i));
                EncodeLine(line.data(), lineBytes, coded);
            }
        } else {
            const uint8_t* indices = IndexRow(image, y);
            for (int i = 0; i < planes; ++i) {
                std::fill(line.begin(), line.end(), 0);
                ClassicConv::Pack1s(indices, line.data(), w, uint8_t(1 << i));
                EncodeLine(line.data(), lineBytes, coded);
            }
        }
        stream->WriteBuffer(coded.data(), int64_t(coded.size()));
        bodyLength += int64_t(coded.size());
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
