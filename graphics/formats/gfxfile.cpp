#include "gfxfile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "fileops.h"
#include "palette.h"
#include "safefile.h"

void BuildFormatTable();  // formattable.cpp

GFXFile::TProgStart GFXFile::PrStart = nullptr;
GFXFile::TProgStep GFXFile::PrStep = nullptr;
GFXFile::TProgEnd GFXFile::PrEnd = nullptr;

namespace {

GFXFile* g_head = nullptr;
enum class TableState { Unbuilt, Building, Built };
TableState g_table = TableState::Unbuilt;

// The table is built on first use, in one function, so no format depends on
// the order of static constructors across files.
void EnsureTable() {
    if (g_table != TableState::Unbuilt) return;
    g_table = TableState::Building;
    BuildFormatTable();
    g_table = TableState::Built;
}

std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

// Position of the extension's dot, or npos when a separator or the start comes first.
size_t ExtensionDot(const std::string& fileName) {
    for (size_t i = fileName.size(); i-- > 0;) {
        const char c = fileName[i];
        if (c == '.') return i;
        if (c == '/' || c == '\\' || c == ':') return std::string::npos;
    }
    return std::string::npos;
}

// Calls PrEnd on every path that called PrStart.
class ProgressRun {
public:
    ProgressRun() {
        if (GFXFile::PrStart) GFXFile::PrStart();
    }
    ~ProgressRun() {
        if (GFXFile::PrEnd) GFXFile::PrEnd();
    }
    ProgressRun(const ProgressRun&) = delete;
    ProgressRun& operator=(const ProgressRun&) = delete;
};

int HighestDepth(uint32_t mask, int from) {
    for (int d = from; d >= 1; --d)
        if (mask & (1u << (d - 1))) return d;
    return 0;
}

// The smallest depth up to 8 bits the format writes that holds `entries`; 0 when none does.
int DepthHolding(uint32_t mask, int entries) {
    for (int d = 1; d <= 8; ++d)
        if ((mask & (1u << (d - 1))) && (1 << d) >= entries) return d;
    return 0;
}

// How many entries to ask for with the holes' entry on top of `colours`:
// one more, unless that is past 256 or past a fixed depth the format cannot
// deepen; then the holes take one of them.
int WithHoleEntry(const GFXFile& format, int colours, int bpp) {
    const int entries = std::min(colours + 1, MaxPaletteEntries);
    if (bpp > 0 && (1 << bpp) < entries && DepthHolding(format.colourMask, entries) == 0) return 1 << bpp;
    return entries;
}

// A test that runs out of data did not recognise the file.
int SafeTest(GFXFile* format, TStream* stream, GFXFileDesc* desc) {
    const int64_t start = stream->Position();
    try {
        return format->Test(stream, desc);
    } catch (const EInvalidImage&) {
        stream->SetPosition(start);
        return 0;
    } catch (const EStreamError&) {
        stream->SetPosition(start);
        return 0;
    }
}

// The image as palette indices, one byte per pixel in rows on 4-byte
// boundaries, with the palette and depth the codec is to write.
class IndexedImage {
public:
    Buffer image;

    IndexedImage(Buffer& source, const GFXFile& format, GFXtra32* extra, GFXSaveParams& p) {
        // The background is a colour: its tag byte must not turn the key into a tag mask.
        const uint32_t key = p.transparent && extra ? extra->background & PixelTag::ColorMask : 0xFFFFFFFFu;
        if (!p.palette) p.palette = table_;
        int used;
        if (p.colours < 0) {
            // The caller's palette as it is; never more entries than it holds.
            used = std::min(-int(p.colours), p.bpp > 0 ? 1 << p.bpp : MaxPaletteEntries);
            p.colours = int16_t(std::min(used, MaxPaletteEntries));
        } else {
            const int depth = p.bpp > 0 ? p.bpp : HighestDepth(format.colourMask, 8);
            int n = 1 << depth;
            if (p.colours > 0 && p.colours < n) n = p.colours;
            used = std::max(n, 2);
            // The holes' entry comes on top of the colours asked for, one
            // depth deeper when the entries made need it: a file saved again
            // with the depth it was read at stays at that depth.
            const bool holeEntry = key < 0x1000000u;
            if (holeEntry) used = WithHoleEntry(format, used, p.bpp);
            p.colours = int16_t(CreatePalette(source, p.palette, used, key, p.region));
            if (holeEntry && p.bpp > 0 && p.colours > (1 << p.bpp))
                p.bpp = int8_t(DepthHolding(format.colourMask, p.colours));
        }
        if (p.palette != table_ && used < MaxPaletteEntries) {
            std::memset(table_, 0, sizeof table_);
            std::memcpy(table_, p.palette, size_t(p.colours) * 3);
            p.palette = table_;
        }
        if (extra) {
            extra->background &= PixelTag::ColorMask;
            extra->colour &= PixelTag::ColorMask;
            if (!p.transparent)
                extra->background |= uint32_t(Quantize(extra->background, p.palette, p.colours)) << 24;
            extra->colour |= uint32_t(Quantize(extra->colour, p.palette, p.colours)) << 24;
        }
        if (p.bpp < 0) {
            int depth = DepthHolding(format.colourMask, p.colours);
            if (depth == 0) {
                depth = HighestDepth(format.colourMask, 8);
                p.colours = int16_t(1 << depth);
            }
            p.bpp = int8_t(depth);
        }
        if (source.Empty()) return;
        const int w = source.Width(), h = source.Height();
        const int stride = (w + 3) / 4;
        if (!block_.Alloc({stride, h})) throw EOutOfMemory();
        image.Alloc({w, h}, block_.pixels, stride);
        Quantize(source, p.palette, p.colours, key, p.dither, reinterpret_cast<unsigned char*>(block_.pixels),
                 stride * 4);
    }

private:
    Buffer block_;
    uint8_t table_[768] = {};
};

// Saves on an open stream with the format and parameters already checked.
bool WriteImage(Buffer& image, TStream* stream, GFXFile* format, GFXtra32* extra, GFXSaveParams& params) {
    ProgressRun progress;
    if (!params.grey && params.quality == 100 && params.bpp <= 8) {
        IndexedImage indexed(image, *format, extra, params);
        return format->Save(indexed.image, stream, &params, extra);
    }
    return format->Save(image, stream, &params, extra);
}

}  // namespace

EImageTooLarge::EImageTooLarge(const std::string& formatName, int maxWidth, int maxHeight)
    : EInvalidImage("The image is too large for the " + formatName + " format: it holds at most " +
                    std::to_string(maxWidth) + " x " + std::to_string(maxHeight) + " pixels.") {}

EPictureTooLarge::EPictureTooLarge(int64_t width, int64_t height)
    : EInvalidImage("The picture is " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels, more than the " + std::to_string(kMaxFilePixels) + " pixels a picture may have."),
      width_(width),
      height_(height) {}

void CheckFilePictureSize(int64_t width, int64_t height) {
    // Each side is checked first, so the product cannot overflow.
    if (width > kMaxFilePixels || height > kMaxFilePixels || width * height > kMaxFilePixels)
        throw EPictureTooLarge(width, height);
}

void AllocFilePicture(Buffer& image, int width, int height) {
    CheckFilePictureSize(width, height);
    if (!image.AllocCleared({width, height})) throw EOutOfMemory();
}

GFXFile::GFXFile(const char* displayName, const char* filterText, unsigned long colours, unsigned char greys,
                 bool interlace, signed char lossiness)
    : name(displayName ? displayName : ""),
      filter(filterText ? filterText : ""),
      colourMask(uint32_t(colours)),
      greyMask(greys),
      multipass(interlace),
      lossy(lossiness) {
    EnsureTable();
    GFXFile** link = &g_head;
    while (*link) link = &(*link)->next;
    *link = this;
    if (colourMask != 0 || greyMask != 0) Normalise(defaults);
}

GFXFile::~GFXFile() = default;

int GFXFile::Test(TStream*, GFXFileDesc*) { return 0; }

bool GFXFile::Load(Buffer&, TStream*, int, GFXtra32*, GFXFileDesc*) { throw EInvalidImage(); }

bool GFXFile::Save(Buffer&, TStream*, GFXSaveParams*, GFXtra32*) { return false; }

GFXFile* GFXFile::Formats() {
    EnsureTable();
    return g_head;
}

void GFXFile::SetProgFunc(TProgStart start, TProgStep step, TProgEnd end) {
    PrStart = start;
    PrStep = step;
    PrEnd = end;
}

bool GFXFile::Progress(int64_t done, int64_t total) {
    if (!PrStep) return true;
    const int64_t percent = total > 0 ? (done >= total ? 100 : done * 100 / total) : 100;
    return PrStep(int(percent < 0 ? 0 : percent));
}

std::string GFXFile::FirstExtension() const {
    if (filter.size() < 2) return std::string();
    const size_t end = filter.find(';');
    return filter.substr(1, end == std::string::npos ? std::string::npos : end - 1);
}

GFXFile* GFXFile::GetFormat(TStream* stream, GFXFileDesc* desc) {
    GFXFile* found = nullptr;
    for (GFXFile* f = Formats(); f; f = f->next) {
        if (SafeTest(f, stream, desc) != 0) {
            found = f;
            break;
        }
    }
    if (desc) desc->format = found;
    return found;
}

GFXFile* GFXFile::GetDefaultFormat(const std::string& fileName) {
    const size_t dot = ExtensionDot(fileName);
    if (dot == std::string::npos) return nullptr;
    const std::string extension = UpperAscii(fileName.substr(dot));
    for (GFXFile* f = Formats(); f; f = f->next) {
        const size_t at = f->filter.find(extension);
        if (at == std::string::npos) continue;
        const size_t after = at + extension.size();
        if (after == f->filter.size() || f->filter[after] == ';') return f;
    }
    return nullptr;
}

bool GFXFile::Test(const std::string& fileName, GFXFileDesc* desc) {
    GFXFile* f = GetDefaultFormat(fileName);
    TFileStream stream(fileName, TFileStream::OpenRead);
    if (!f || SafeTest(f, &stream, desc) == 0) f = GetFormat(&stream, desc);
    if (desc) desc->format = f;
    return f != nullptr;
}

bool GFXFile::LoadStream(Buffer& image, TStream* stream, GFXFile* format, GFXtra32* extra, int index,
                         GFXFileDesc* desc) {
    ProgressRun progress;
    try {
        if (!format || SafeTest(format, stream, desc) == 0) format = GetFormat(stream, desc);
        if (!format) throw EInvalidImage();
        return format->Load(image, stream, index, extra, desc);
    } catch (const EInvalidImage&) {
        throw;
    } catch (const EStreamError&) {
        // Data that ends early or lies about its lengths is a damaged file.
        throw EInvalidImage();
    }
}

bool GFXFile::Load(Buffer& image, const std::string& fileName, GFXtra32* extra, int index, GFXFileDesc* desc) {
    GFXFile* f = GetDefaultFormat(fileName);
    TFileStream stream(fileName, TFileStream::OpenRead);
    return LoadStream(image, &stream, f, extra, index, desc);
}

void GFXFile::Normalise(GFXSaveParams& p) const {
    if (p.grey && p.bpp <= 0) {
        p.bpp = int8_t(HighestDepth(greyMask, 8));
    } else if (!p.grey && p.bpp == 0) {
        const int d = HighestDepth(colourMask, 32);
        p.bpp = int8_t(d);
        if (d >= 1 && d <= 8 && (colourMask & 0xFF) != (1u << (d - 1))) p.bpp = -1;
    }
    // A grey depth the format lacks (a grey or grey-with-alpha PNG saved
    // again): the next grey depth it writes, else true colour, as the
    // defaults after a load through that format would be.
    if (p.grey && p.bpp > 0) {
        int d = p.bpp;
        while (d <= 8 && !(greyMask & (1u << (d - 1)))) ++d;
        if (d <= 8) {
            p.bpp = int8_t(d);
        } else {
            p.grey = false;
            p.bpp = 24;
        }
    }
    // 16-bit samples as loaded (48- and 64-bit pixels): true colour.
    if (!p.grey && (p.bpp == 48 || p.bpp == 64)) p.bpp = 24;
    // A true-colour depth the format lacks (a 32-bit image saved again as BMP):
    // the deepest true-colour depth it writes instead of a refusal.
    if (!p.grey && p.bpp > 8 && p.bpp <= 32 && !(colourMask & (1u << (p.bpp - 1)))) {
        const int best = HighestDepth(colourMask, 32);
        if (best > 8) p.bpp = int8_t(best);
    }
    const uint32_t mask = p.grey ? greyMask : colourMask;
    bool fits;
    if (p.bpp == 0 || p.bpp > 32)
        fits = false;
    else if (p.bpp > 0)
        fits = (mask & (1u << (p.bpp - 1))) != 0;
    else
        fits = (colourMask & 0xFF) != 0;
    if (!fits) throw EInvalidImage();
    if (p.quality == 0)
        p.quality = lossy > 0 ? 75 : 100;
    else if (lossy <= 0 || p.quality > 100)
        p.quality = 100;
}

GFXSaveParams& GFXSaveParams::operator=(const GFXFileDesc& d) {
    *this = GFXSaveParams{};
    bpp = int8_t(d.bpp);
    grey = d.palette == 0 && d.colour == 0;
    interlaced = d.interlaced != 0;
    transparent = d.transparent != 0;
    const GFXFile* f = d.format;
    if (!f) return *this;
    int depth = d.bpp;
    if (grey) {
        if (f->greyMask == 0) {
            grey = false;
            depth = 24;
        } else {
            while (depth <= 8 && !(depth >= 1 && (f->greyMask & (1u << (depth - 1))))) ++depth;
            if (depth > 8) {
                grey = false;
                depth = 24;
            }
        }
    }
    if (!grey) {
        if (depth <= 8) {
            while (depth <= 8 && !(depth >= 1 && (f->colourMask & (1u << (depth - 1))))) ++depth;
            if (depth > 8) depth = 24;
        }
        if (depth > 8) {
            while (depth <= 32 && !(f->colourMask & (1u << (depth - 1)))) ++depth;
            // A depth the format cannot write (32-bit BMP or TGA saved again):
            // fall back to the deepest one it can, rather than refusing the save.
            if (depth > 32) depth = HighestDepth(f->colourMask, 32);
        }
    }
    bpp = int8_t(depth);
    quality = f->lossy > 0 ? 75 : 100;
    return *this;
}

namespace {

// Chooses the format and the final name, and checks everything that can be
// checked before a byte is written.
GFXFile* PrepareSave(Buffer& image, std::string& fileName, GFXSaveParams& p) {
    GFXFile* f = p.format;
    if (f) {
        if (ExtensionDot(fileName) == std::string::npos) fileName += f->FirstExtension();
    } else {
        f = GFXFile::GetDefaultFormat(fileName);
        if (!f) {
            f = GFXFile::Formats();
            if (!f) throw EInvalidImage();
            fileName += f->FirstExtension();
        }
    }
    f->Normalise(p);
    if (!image.Empty() && (image.Width() > f->maxWidth || image.Height() > f->maxHeight))
        throw EImageTooLarge(f->name, f->maxWidth, f->maxHeight);
    f->defaults = p;
    f->defaults.palette = nullptr;
    f->defaults.region = nullptr;
    return f;
}

}  // namespace

bool GFXFile::SaveStream(Buffer& image, TStream* stream, GFXtra32* extra, GFXSaveParams* params) {
    GFXSaveParams p = params ? *params : GFXSaveParams{};
    std::string fileName = stream->name;
    GFXFile* f = PrepareSave(image, fileName, p);
    return WriteImage(image, stream, f, extra, p);
}

bool GFXFile::Save(Buffer& image, std::string fileName, GFXtra32* extra, GFXSaveParams* params) {
    return Save(image, std::move(fileName), extra, params, BeforeReplace());
}

bool GFXFile::Save(Buffer& image, std::string fileName, GFXtra32* extra, GFXSaveParams* params,
                   const BeforeReplace& beforeReplace) {
    GFXSaveParams p = params ? *params : GFXSaveParams{};
    GFXFile* f = PrepareSave(image, fileName, p);
    SafeSaveFile file(fileName);
    if (!WriteImage(image, file.Stream(), f, extra, p)) return false;
    if (beforeReplace) beforeReplace(fileName);
    file.Commit();
    return true;
}
