// Metafiles through GDI playback.
//
// Decisions the platform used to make silently, made once here:
// - Sizes in pixels are taken at 96 pixels per inch (GDI's standard logical
//   resolution), whatever the screen: an enhanced metafile's frame (0.01 mm
//   units) and a placeable metafile's box (in its own units per inch) are
//   converted at that rate, rounded to the nearest pixel.
// - A plain (non-placeable) Windows metafile has no size of its own: its size
//   is the window extent its first SetWindowExt record sets, one logical unit
//   per pixel. Without such a record it is not loadable (Test answers -1).
// - The picture is played over white.
// - Save writes an enhanced metafile, or a placeable Windows metafile whose
//   box is the image size at 96 units per inch, so it reads back at its size.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gdi_surface_win.h"
#include "metafile_parse.h"
#include "wmf.h"

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr int kPlaceableBytes = 22;
constexpr int kPixelsPerInch = 96;
constexpr int64_t kMaxMetafileBytes = int64_t(1) << 28;
constexpr uint32_t kWhite = 0x00FFFFFFu;

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

class EnhMetafile {
public:
    explicit EnhMetafile(HENHMETAFILE h) : handle(h) {}
    ~EnhMetafile() {
        if (handle) DeleteEnhMetaFile(handle);
    }
    EnhMetafile(const EnhMetafile&) = delete;
    EnhMetafile& operator=(const EnhMetafile&) = delete;
    HENHMETAFILE handle;
};

// A metafile read from a stream: its pixel size and an enhanced metafile to play.
struct Picture {
    int width = 0, height = 0;
    HENHMETAFILE emf = nullptr;
};

// The rest of the stream, put back where it was.
std::vector<uint8_t> ReadRest(TStream* stream) {
    const int64_t start = stream->Position();
    const int64_t size = stream->Size() - start;
    if (size <= 0 || size > kMaxMetafileBytes) return {};
    std::vector<uint8_t> data(static_cast<size_t>(size));
    const int64_t got = stream->Read(data.data(), size);
    stream->SetPosition(start);
    data.resize(size_t(std::max<int64_t>(got, 0)));
    return data;
}

// Makes the enhanced metafile and the size; false when the data is no metafile
// (emf stays null) or the system refuses it.
bool Open(const std::vector<uint8_t>& d, Picture& p) {
    const metafile_parse::MetafileInfo m = metafile_parse::ReadMetafile(d.data(), d.size());
    if (m.kind == metafile_parse::MetafileKind::None) return false;
    p.width = m.width;
    p.height = m.height;
    const uint8_t* bits = d.data() + m.records;
    if (m.kind == metafile_parse::MetafileKind::Enhanced) {
        p.emf = SetEnhMetaFileBits(UINT(m.recordBytes), bits);
        return p.emf != nullptr;
    }
    // A size past the limit is refused later; it is never scaled here.
    METAFILEPICT mfp{};
    mfp.mm = MM_ANISOTROPIC;
    const bool sized = metafile_parse::Sized(m);
    if (sized) {
        mfp.xExt = p.width * 2540 / kPixelsPerInch;
        mfp.yExt = p.height * 2540 / kPixelsPerInch;
    }
    p.emf = SetWinMetaFileBits(UINT(m.recordBytes), bits, nullptr, sized ? &mfp : nullptr);
    return p.emf != nullptr;
}

bool Sized(const Picture& p) { return metafile_parse::Sized({metafile_parse::MetafileKind::Plain, p.width, p.height}); }

std::vector<uint8_t> PlaceableHeader(int w, int h) {
    std::vector<uint8_t> head(kPlaceableBytes, 0);
    PutLe16(head.data(), kPlaceableKey & 0xFFFF);
    PutLe16(head.data() + 2, kPlaceableKey >> 16);
    PutLe16(head.data() + 10, uint32_t(w));
    PutLe16(head.data() + 12, uint32_t(h));
    PutLe16(head.data() + 14, kPixelsPerInch);
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) sum ^= Le16(head.data() + 2 * i);
    PutLe16(head.data() + 20, sum);
    return head;
}

}  // namespace

WMFFile::WMFFile(const char* name, const char* filter, bool enhancedKind)
    : GFXFile(name, filter, 0x00800000, 0, false, 0), enhanced(enhancedKind ? 1 : 0) {
    maxWidth = maxHeight = 32767;
}

int WMFFile::Test(TStream* stream, GFXFileDesc* desc) {
    Picture p;
    try {
        if (!Open(ReadRest(stream), p)) return 0;
    } catch (const EStreamError&) {
        return 0;
    }
    EnhMetafile keep(p.emf);
    if (desc) {
        desc->ClearKeepingPalette();
        desc->width = p.width;
        desc->height = p.height;
        desc->palette = GetEnhMetaFilePaletteEntries(p.emf, 0, nullptr) > 0 ? 1 : 0;
        desc->colour = 1;
        desc->bpp = 24;
        desc->bitsPerChannel = 8;
        desc->images = Sized(p) ? 1 : 0;
    }
    return Sized(p) ? 1 : -1;
}

bool WMFFile::Load(Buffer& image, TStream* stream, int, GFXtra32*, GFXFileDesc*) {
    Picture p;
    if (!Open(ReadRest(stream), p)) throw EInvalidImage();
    EnhMetafile keep(p.emf);
    // Played back at its whole size, whatever part of it the target takes.
    CheckFilePictureSize(p.width, p.height);
    if (!Sized(p)) throw EInvalidImage();
    if (PrStep && !PrStep(50)) return false;
    if (image.Empty()) AllocFilePicture(image, p.width, p.height);
    image.Box({0, 0, p.width - 1, p.height - 1}, 0);
    const int w = std::min(p.width, image.bounds.right + 1), h = std::min(p.height, image.bounds.bottom + 1);
    if (w <= 0 || h <= 0) return true;
    GdiSurface surface(p.width, p.height, kWhite);
    const RECT frame{0, 0, p.width, p.height};
    PlayEnhMetaFile(surface.Dc(), p.emf, &frame);
    surface.CopyTo(image, w, h);
    return true;
}

bool WMFFile::Save(Buffer& image, TStream* stream, GFXSaveParams*, GFXtra32*) {
    const int w = image.Empty() ? 0 : image.Width(), h = image.Empty() ? 0 : image.Height();
    const RECT frame{0, 0, w * 2540 / kPixelsPerInch, h * 2540 / kPixelsPerInch};
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    if (!dc) throw EWriteError();
    if (w > 0 && h > 0) {
        std::vector<uint32_t> rows(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                rows[size_t(y) * size_t(w) + size_t(x)] = *image.At(image.bounds.left + x, image.bounds.top + y) & 0x00FFFFFFu;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, rows.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    }
    EnhMetafile emf(CloseEnhMetaFile(dc));
    if (!emf.handle) throw EWriteError();
    if (PrStep && !PrStep(50)) return false;
    std::vector<uint8_t> bytes;
    if (enhanced) {
        bytes.resize(GetEnhMetaFileBits(emf.handle, 0, nullptr));
        if (bytes.empty() || !GetEnhMetaFileBits(emf.handle, UINT(bytes.size()), bytes.data())) throw EWriteError();
    } else {
        HDC screen = GetDC(nullptr);
        const UINT size = GetWinMetaFileBits(emf.handle, 0, nullptr, MM_ANISOTROPIC, screen);
        bytes = PlaceableHeader(w, h);
        bytes.resize(kPlaceableBytes + size_t(size));
        const UINT got = size ? GetWinMetaFileBits(emf.handle, size, bytes.data() + kPlaceableBytes, MM_ANISOTROPIC, screen) : 0;
        ReleaseDC(nullptr, screen);
        if (!got) throw EWriteError();
    }
    stream->WriteBuffer(bytes.data(), int64_t(bytes.size()));
    return true;
}
