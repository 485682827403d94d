/*
 * Reads and writes pictures stored as an 8-byte head, uncompressed pixel rows and an optional
 * closing block with a position and two colours. The head's fourth byte is a version from 0 to 4
 * that fixes the layout of all that follows: one table gives the sizes, and the converters switch
 * on the same number. Load accepts all five versions, while Save writes only 3 and 4. Both handle
 * one row at a time through a byte buffer.
 */
#include "frm.h"

#include <cstring>
#include <vector>

#include "colconv.h"
#include "decode_target.h"

namespace {

constexpr int kMaxVersion = 4;

// extraBytes is 4 bytes of position plus two colours of pixelBytes each: 4 + 2 * 3 = 10 for
// version 3. The largest, 12, is the size of the block arrays in Load and Save, so a bigger layout
// needs bigger arrays.
struct VersionLayout {
    int pixelBytes;
    int extraBytes;
    uint8_t bpp;
    uint8_t bitsPerChannel;
};
constexpr VersionLayout kLayouts[kMaxVersion + 1] = {
    {2, 8, 16, 4}, {2, 8, 16, 5}, {4, 12, 32, 8}, {3, 10, 24, 8}, {4, 12, 32, 8}};

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
    PutLe16(p, v);
    PutLe16(p + 2, v >> 16);
}

// Converts n pixels of the version's layout into pixel values.
void ConvertRow(int version, const uint8_t* from, uint32_t* to, int n) {
    switch (version) {
    case 0: {
        // The spare word keeps the vector non-empty when n is 0.
        std::vector<uint16_t> words(size_t(n) + 1);
        for (int i = 0; i < n; ++i) words[size_t(i)] = Le16(from + 2 * i);
        Colconv::FRM16RGB32s(words.data(), to, n);
        break;
    }
    case 1: {
        std::vector<uint16_t> words(size_t(n) + 1);
        for (int i = 0; i < n; ++i) words[size_t(i)] = Le16(from + 2 * i);
        Colconv::RGB15RGB32s(words.data(), to, n);
        break;
    }
    case 2:
        // Red comes first here, unlike in version 4: the bytes 10 20 30 40 (hex) become
        // 0x40102030, where Le32 would give 0x40302010.
        for (int i = 0; i < n; ++i)
            to[i] = uint32_t(from[4 * i]) << 16 | uint32_t(from[4 * i + 1]) << 8 | from[4 * i + 2] |
                    uint32_t(from[4 * i + 3]) << 24;
        break;
    case 3:
        Colconv::BGR24RGB32s(from, to, n);
        break;
    default:
        for (int i = 0; i < n; ++i) to[i] = Le32(from + 4 * i);
        break;
    }
}

// One colour of the extra-data block in the version's layout.
uint32_t ExtraColour(int version, const uint8_t* p) {
    switch (version) {
    case 0: return Colconv::RGB12RGB32(Le16(p));
    case 1: return Colconv::RGB15RGB32(Le16(p));
    case 2: return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2] | uint32_t(p[3]) << 24;
    case 3: return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    default: return Le32(p);
    }
}

void ReadExtra(int version, const uint8_t* block, GFXtra32& extra) {
    // The cast restores the sign: -2 is stored as FE FF, which Le16 reads as 65534.
    extra.x = int16_t(Le16(block));
    extra.y = int16_t(Le16(block + 2));
    const int colourBytes = (kLayouts[version].extraBytes - 4) / 2;
    extra.colour = ExtraColour(version, block + 4);
    extra.background = ExtraColour(version, block + 4 + colourBytes);
}

}  // namespace

// The mask sets bits 23 and 31, so 24 and 32 bits per pixel are the depths Normalise accepts,
// matching the two versions Save writes.
FRMFile::FRMFile() : GFXFile("Brenmor Frame", "*.FRM", 0x80800000, 0, false, 0) {
    // The head holds each side in 16 bits. PrepareSave refuses larger images by these limits;
    // without them a width of 65536 would be stored as 0.
    maxWidth = 0xFFFF;
    maxHeight = 0xFFFF;
}

int FRMFile::Test(TStream* stream, GFXFileDesc* desc) {
    if (stream == nullptr) return 0;
    const int64_t start = stream->Position();
    int answer = 0;
    try {
        uint8_t head[8];
        stream->ReadBuffer(head, 4);
        if (std::memcmp(head, "FRM", 3) == 0) {
            // A version above 4 is still recognised but answers -1; its description then reports
            // no images and no depth, and the layout table is not indexed.
            answer = head[3] <= kMaxVersion ? 1 : -1;
            if (desc != nullptr) {
                desc->ClearKeepingPalette();
                desc->colour = 1;
                desc->palette = 0;
                desc->images = answer == 1 ? 1 : 0;
                if (answer == 1) {
                    desc->bpp = kLayouts[head[3]].bpp;
                    desc->bitsPerChannel = kLayouts[head[3]].bitsPerChannel;
                }
                stream->ReadBuffer(head + 4, 4);
                desc->width = Le16(head + 4);
                desc->height = Le16(head + 6);
            }
        }
    } catch (const EStreamError&) {
    }
    stream->SetPosition(start);
    return answer;
}

bool FRMFile::Load(Buffer& image, TStream* stream, int, GFXtra32* extra, GFXFileDesc*) {
    uint8_t head[8];
    if (stream->Read(head, 8) != 8 || std::memcmp(head, "FRM", 3) != 0 || head[3] > kMaxVersion)
        throw EInvalidImage();
    const int version = head[3];
    const VersionLayout& layout = kLayouts[version];
    const int w = Le16(head + 4), h = Le16(head + 6);
    // Only an empty image will be allocated at the file's size, so only then does the pixel limit
    // apply.
    if (image.Empty()) CheckFilePictureSize(w, h);
    // 64 bits are needed: 65535 x 65535 pixels of 4 bytes come to about 17 GB.
    const int64_t rowBytes = int64_t(w) * layout.pixelBytes;
    // The rows must all be there before anything is allocated for them.
    const int64_t rowsStart = stream->Position();
    if (stream->Size() - rowsStart < rowBytes * h) throw EInvalidImage();

    DecodeTarget target(image, w, h);
    std::vector<uint8_t> row(size_t(rowBytes) + 4);
    bool stopped = false;
    const int64_t fileSize = stream->Size();
    for (int y = 0; y < target.Rows(); ++y) {
        stream->ReadBuffer(row.data(), rowBytes);
        ConvertRow(version, row.data(), target.Scratch(), w);
        target.Put(y, target.Scratch());
        if (!GFXFile::Progress(stream->Position(), fileSize)) {
            stopped = true;
            break;
        }
    }
    if (!stopped && extra != nullptr) {
        // The loop may end before row h when the buffer shows fewer rows, so the block's place is
        // computed from the full height.
        stream->SetPosition(rowsStart + rowBytes * h);
        uint8_t block[12];
        // A file without the block keeps the caller's extra data.
        if (stream->Read(block, layout.extraBytes) == layout.extraBytes) ReadExtra(version, block, *extra);
    }
    return !stopped;
}

bool FRMFile::Save(Buffer& image, TStream* stream, GFXSaveParams* params, GFXtra32* extra) {
    // Without parameters, or at another depth than 24, version 4 keeps all 32 bits of each pixel.
    const int version = params != nullptr && params->bpp == 24 ? 3 : 4;
    // An empty image becomes a head with zero sizes and no rows.
    const int w = image.Empty() ? 0 : image.Width();
    const int h = image.Empty() ? 0 : image.Height();
    uint8_t head[8] = {'F', 'R', 'M', uint8_t(version)};
    PutLe16(head + 4, uint32_t(w));
    PutLe16(head + 6, uint32_t(h));
    stream->WriteBuffer(head, 8);

    const int pixelBytes = kLayouts[version].pixelBytes;
    std::vector<uint8_t> row(size_t(w) * pixelBytes + 4);
    for (int y = 0; y < h; ++y) {
        // The buffer's bounds need not start at (0, 0), so rows are addressed from its own corner.
        const uint32_t* src = image.At(image.bounds.left, image.bounds.top + y);
        if (version == 3)
            Colconv::RGB32BGR24s(src, row.data(), w);
        else
            for (int x = 0; x < w; ++x) PutLe32(row.data() + 4 * x, src[x]);
        stream->WriteBuffer(row.data(), int64_t(w) * pixelBytes);
        if (!GFXFile::Progress(y, h)) return false;
    }
    if (extra != nullptr) {
        uint8_t block[12];
        PutLe16(block, uint16_t(extra->x));
        PutLe16(block + 2, uint16_t(extra->y));
        if (version == 3) {
            Colconv::RGB32BGR24s(&extra->colour, block + 4, 1);
            Colconv::RGB32BGR24s(&extra->background, block + 7, 1);
        } else {
            PutLe32(block + 4, extra->colour);
            PutLe32(block + 8, extra->background);
        }
        stream->WriteBuffer(block, kLayouts[version].extraBytes);
    }
    return true;
}
