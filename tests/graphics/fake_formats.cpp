/*
 * Implements a small uncompressed codec and a builder for files in its layout, so tests can see
 * what a save was handed and what a load gives back. The constructor fixes the magic, which Test
 * and Load compare and Save writes. FakeFile makes the same layout without a codec, so a file
 * built with a format's own magic passes its Test.
 */
#include "fake_formats.h"

#include <cstring>
#include <vector>

#include "streambuf.h"

FakeFormat FakeA("Quillix Test A", "*.QXA;*.QXAA", "QXA1", 0x80800000, 0, 0, INT32_MAX);
FakeFormat FakeB("Quillix Test B", "*.QXB", "QXB1", 0x00800000, 0x80, 1, 255);

namespace {
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
// The cast keeps a top byte of 0x80 or more out of an int's sign bit.
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
}  // namespace

std::vector<uint8_t> FakeFile(const char* magic, int width, int height, uint32_t seed) {
    std::vector<uint8_t> out(magic, magic + 4);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    // The product wraps modulo 2^32 and the mask clears the top byte: with seed 0 the first two
    // words are 0 and 0x3779B1.
    for (int i = 0; i < width * height; ++i) Put32(out, (seed + uint32_t(i) * 2654435761u) & 0xFFFFFF);
    return out;
}

FakeFormat::FakeFormat(const char* name, const char* filter, const char* magic, unsigned long colours,
                       unsigned char greys, signed char lossy, int maxSide)
    : GFXFile(name, filter, colours, greys, false, lossy) {
    std::memcpy(magic_, magic, 4);
    maxWidth = maxHeight = maxSide;
}

int FakeFormat::Test(TStream* stream, GFXFileDesc* desc) {
    const int64_t start = stream->Position();
    uint8_t header[12];
    const int64_t got = stream->Read(header, 12);
    // Put back before either return, so the same stream can be offered to another format or loaded
    // from its start.
    stream->SetPosition(start);
    if (got != 12 || std::memcmp(header, magic_, 4) != 0) return 0;
    if (desc) {
        desc->ClearKeepingPalette();
        desc->width = int32_t(Get32(header + 4));
        desc->height = int32_t(Get32(header + 8));
        desc->colour = 1;
        desc->bpp = 32;
        desc->bitsPerChannel = 8;
        desc->images = 1;
    }
    return 1;
}

bool FakeFormat::Load(Buffer& image, TStream* stream, int, GFXtra32*, GFXFileDesc* desc) {
    StreamBuf in(stream, 64);
    uint8_t header[12];
    in.Read(header, 12);
    if (std::memcmp(header, magic_, 4) != 0) throw EInvalidImage();
    const int32_t w = int32_t(Get32(header + 4)), h = int32_t(Get32(header + 8));
    // Checked before allocating, so a damaged header can ask for 4096 x 4096 words at most, 64
    // MiB.
    if (w < 1 || h < 1 || w > 4096 || h > 4096) throw EInvalidImage();
    if (image.Empty() && !image.Alloc({w, h})) throw std::bad_alloc();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t px[4];
            in.Read(px, 4);  // a short file ends here with EReadError
            // Bounds are inclusive. Pixels outside a smaller buffer are still read, or the next
            // row would start at the wrong place.
            if (x <= image.bounds.right && y <= image.bounds.bottom) *image.At(x, y) = Get32(px);
        }
        if (!Progress(y + 1, h)) return false;
    }
    return true;
}

bool FakeFormat::Save(Buffer& image, TStream* stream, GFXSaveParams* params, GFXtra32*) {
    // Recorded before anything can throw, so a failed save can be inspected too.
    lastParams = *params;
    lastStreamName = stream->name;
    std::vector<uint8_t> header(magic_, magic_ + 4);
    Put32(header, uint32_t(image.Width()));
    Put32(header, uint32_t(image.Height()));
    stream->WriteBuffer(header.data(), int64_t(header.size()));
    if (image.Width() == FailingWidth) throw EInvalidImage();
    for (int y = 0; y < image.Height(); ++y) {
        stream->WriteBuffer(image.At(image.bounds.left, image.bounds.top + y), int64_t(image.Width()) * 4);
        if (!Progress(y + 1, image.Height())) return false;
    }
    return true;
}
