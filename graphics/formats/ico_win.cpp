// Icons: the directory is read and checked here, the chosen image is drawn by
// the system (which also takes PNG-compressed images).
//
// Decisions: of a multi-image icon the largest image is loaded (most pixels;
// among equal sizes the deepest colour; among equals the first listed). A
// width or height byte of 0 means 256. The icon is drawn over white with its
// mask, so transparent parts come out white.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "gdi_surface_win.h"
#include "metafile_parse.h"
#include "wmf.h"

namespace {

using metafile_parse::IconImage;

constexpr uint32_t kWhite = 0x00FFFFFFu;

// The directory of the icon at the stream's position (empty when the data is
// too short for it) and the bytes from there to the end. The stream is put back.
std::vector<uint8_t> ReadDirectory(TStream* stream, int64_t& fileBytes) {
    const int64_t start = stream->Position();
    fileBytes = std::max<int64_t>(stream->Size() - start, 0);
    std::vector<uint8_t> directory(metafile_parse::kIconHeadBytes);
    if (fileBytes < int64_t(directory.size()) || stream->Read(directory.data(), int64_t(directory.size())) !=
                                                     int64_t(directory.size())) {
        stream->SetPosition(start);
        return {};
    }
    const size_t bytes = metafile_parse::IconDirectoryBytes(directory.data());
    if (metafile_parse::IsIconHead(directory.data()) && int64_t(bytes) <= fileBytes) {
        directory.resize(bytes);
        const int64_t entries = int64_t(bytes - metafile_parse::kIconHeadBytes);
        if (stream->Read(directory.data() + metafile_parse::kIconHeadBytes, entries) != entries) directory.clear();
    }
    stream->SetPosition(start);
    return directory;
}

bool Choose(TStream* stream, IconImage& chosen) {
    int64_t fileBytes = 0;
    const std::vector<uint8_t> directory = ReadDirectory(stream, fileBytes);
    return metafile_parse::ChooseIconImage(directory.data(), directory.size(), uint64_t(fileBytes), chosen);
}

// An image with a version-4 or -5 bitmap header (which may carry a colour
// profile after the pixels) as one with the plain 40-byte header, which the
// system's reader takes everywhere: bit-field masks kept, the rest dropped.
void PlainHeader(std::vector<uint8_t>& data) {
    constexpr uint32_t kPlain = 40, kBitFields = 3;
    if (data.size() < 4) return;
    const uint32_t size = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    if ((size != 108 && size != 124) || data.size() < size) return;
    const bool masks = data[16] == kBitFields && data[17] == 0 && data[18] == 0 && data[19] == 0;
    std::vector<uint8_t> plain(data.begin(), data.begin() + kPlain + (masks ? 12 : 0));
    plain[0] = uint8_t(kPlain);
    plain[1] = plain[2] = plain[3] = 0;
    plain.insert(plain.end(), data.begin() + size, data.end());
    data.swap(plain);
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
    PlainHeader(data);
    Icon icon(CreateIconFromResourceEx(data.data(), DWORD(data.size()), TRUE, 0x00030000, chosen.width, chosen.height,
                                       LR_DEFAULTCOLOR));
    if (!icon.handle) throw EInvalidImage();
    if (PrStep && !PrStep(50)) return false;
    const int w = chosen.width, h = chosen.height;
    if (image.Empty()) AllocFilePicture(image, w, h);
    image.Box({0, 0, w - 1, h - 1}, 0);
    const int vw = std::min(w, image.bounds.right + 1), vh = std::min(h, image.bounds.bottom + 1);
    if (vw <= 0 || vh <= 0) return true;
    GdiSurface surface(w, h, kWhite);
    if (!DrawIconEx(surface.Dc(), 0, 0, icon.handle, w, h, 0, nullptr, DI_NORMAL)) throw EInvalidImage();
    surface.CopyTo(image, vw, vh);
    return true;
}
