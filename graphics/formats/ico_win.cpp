// Icons: the directory is read and checked here, the chosen image is drawn by
// the system (which also takes PNG-compressed images).
//
// Decisions: of a multi-image icon the largest image is loaded (most pixels;
// among equal sizes the deepest colour; among equals the first listed). A
// width or height byte of 0 means 256. The icon is drawn over white with its
// mask, so transparent parts come out white.
#include <windows.h>

#include <vector>

#include "gdi_surface_win.h"
#include "wmf.h"

namespace {

constexpr int kDirectoryBytes = 6, kEntryBytes = 16;
constexpr uint32_t kWhite = 0x00FFFFFFu;

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

struct IconImage {
    int width = 0, height = 0, bits = 0;
    uint32_t bytes = 0, offset = 0;
};

// The chosen image of the icon at the stream's position, or false when the
// data is no icon or its directory points outside the data. The stream is put back.
bool Choose(TStream* stream, IconImage& chosen) {
    const int64_t start = stream->Position();
    const int64_t size = stream->Size() - start;
    uint8_t head[kDirectoryBytes];
    if (size < kDirectoryBytes || stream->Read(head, kDirectoryBytes) != kDirectoryBytes) {
        stream->SetPosition(start);
        return false;
    }
    const int count = Le16(head + 4);
    bool found = false;
    if (Le16(head) == 0 && Le16(head + 2) == 1 && count > 0 && kDirectoryBytes + int64_t(count) * kEntryBytes <= size) {
        std::vector<uint8_t> entries(size_t(count) * kEntryBytes);
        stream->ReadBuffer(entries.data(), int64_t(entries.size()));
        found = true;
        for (int i = 0; i < count && found; ++i) {
            const uint8_t* e = entries.data() + size_t(i) * kEntryBytes;
            IconImage image;
            image.width = e[0] ? e[0] : 256;
            image.height = e[1] ? e[1] : 256;
            image.bits = Le16(e + 6);
            image.bytes = Le32(e + 8);
            image.offset = Le32(e + 12);
            if (image.bytes < 8 || image.offset < kDirectoryBytes || int64_t(image.offset) + image.bytes > size) {
                found = false;
                break;
            }
            const int64_t pixels = int64_t(image.width) * image.height;
            const int64_t best = int64_t(chosen.width) * chosen.height;
            if (i == 0 || pixels > best || (pixels == best && image.bits > chosen.bits)) chosen = image;
        }
    }
    stream->SetPosition(start);
    return found;
}

class Icon {
public:
    explicit Icon(HICON h) : handle(h) {}
    ~Icon() {
        if (handle) DestroyIcon(handle);
    }
    Icon(const Icon&) = delete;
    Icon& operator=(const Icon&) = delete;
    HICON handle;
};

}  // namespace

ICOFile::ICOFile() : GFXFile("Icon", "*.ICO", 0, 0, false, 0) {}

int ICOFile::Test(TStream* stream, GFXFileDesc* desc) {
    IconImage image;
    try {
        if (!Choose(stream, image)) return 0;
    } catch (const EStreamError&) {
        return 0;
    }
    if (desc) {
        desc->ClearKeepingPalette();
        desc->width = image.width;
        desc->height = image.height;
        desc->palette = 1;
        desc->colour = 1;
        desc->bpp = 8;
        desc->bitsPerChannel = 8;
        desc->images = 1;
    }
    return 1;
}

bool ICOFile::Load(Buffer& image, TStream* stream, int, GFXtra32*, GFXFileDesc*) {
    IconImage chosen;
    if (!Choose(stream, chosen)) throw EInvalidImage();
    const int64_t start = stream->Position();
    std::vector<uint8_t> data(chosen.bytes);
    stream->SetPosition(start + chosen.offset);
    stream->ReadBuffer(data.data(), int64_t(data.size()));
    stream->SetPosition(start);
    Icon icon(CreateIconFromResourceEx(data.data(), DWORD(data.size()), TRUE, 0x00030000, chosen.width, chosen.height,
                                       LR_DEFAULTCOLOR));
    if (!icon.handle) throw EInvalidImage();
    if (PrStep && !PrStep(50)) return false;
    const int w = chosen.width, h = chosen.height;
    if (image.Empty() && !image.Alloc({w, h})) throw EOutOfMemory();
    image.Box({0, 0, w - 1, h - 1}, 0);
    const int vw = std::min(w, image.bounds.right + 1), vh = std::min(h, image.bounds.bottom + 1);
    if (vw <= 0 || vh <= 0) return true;
    GdiSurface surface(w, h, kWhite);
    if (!DrawIconEx(surface.Dc(), 0, 0, icon.handle, w, h, 0, nullptr, DI_NORMAL)) throw EInvalidImage();
    surface.CopyTo(image, vw, vh);
    return true;
}
