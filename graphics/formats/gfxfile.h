#pragma once
// The image format registry: every image file is read and written through it.
#include <climits>
#include <cstdint>
#include <functional>
#include <string>

#include "buffer.h"
#include "qgfx_api.h"
#include "stream.h"

class GFXFile;

// A file no format knows, or a damaged one.
class QGFX_API EInvalidImage : public EFilerError {
public:
    EInvalidImage() : EFilerError("Graphics file has an invalid/unknown format or has been damaged.") {}

protected:
    explicit EInvalidImage(const std::string& message) : EFilerError(message) {}
};

// An image whose size does not fit the format's size fields; refused before
// any file is created.
class QGFX_API EImageTooLarge : public EInvalidImage {
public:
    EImageTooLarge(const std::string& formatName, int maxWidth, int maxHeight);
};

// A file whose picture is larger than the program holds (see
// kMaxFilePixels); refused before anything of its size is allocated.
class QGFX_API EPictureTooLarge : public EInvalidImage {
public:
    EPictureTooLarge(int64_t width, int64_t height);
    int64_t Width() const { return width_; }
    int64_t Height() const { return height_; }

private:
    int64_t width_, height_;
};

// The most pixels a picture read from a file may have: 2^28, a square of
// 16384 x 16384. Its 32-bit pixels take 1 GiB, and every undo state, view
// and filter of the program needs about as much again; the readers' own
// working buffers stay within a small multiple of it.
constexpr int64_t kMaxFilePixels = int64_t(1) << 28;

// Raises EPictureTooLarge when a picture of this size is past the limit
// (sides below 1 are the caller's to refuse).
QGFX_API void CheckFilePictureSize(int64_t width, int64_t height);
// A new picture of this size, all zeros: EPictureTooLarge past the limit,
// EOutOfMemory when the heap cannot give it.
QGFX_API void AllocFilePicture(Buffer& image, int width, int height);

// What a test or load learns about a file. Callers zero it and may set paletteData.
struct QGFX_API GFXFileDesc {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t colour = 0;          // 1 when not grey only
    uint8_t palette = 0;         // 1 when stored as palette indices
    uint8_t bpp = 0;             // bits per pixel as stored
    uint8_t bitsPerChannel = 0;
    int32_t images = 0;          // loadable images; 0 when recognised but not loadable
    GFXFile* format = nullptr;
    uint8_t interlaced = 0;
    uint8_t transparent = 0;
    uint8_t* paletteData = nullptr;  // 768 bytes of red, green, blue when set
    // 1 when the file has pixels neither fully transparent nor opaque: they
    // load opaque, with their colour, and are saved so.
    uint8_t partialAlpha = 0;

    // What a format's Test does once it recognises its data.
    void ClearKeepingPalette() {
        uint8_t* keep = paletteData;
        *this = GFXFileDesc{};
        paletteData = keep;
    }
};

// How to save.
struct QGFX_API GFXSaveParams {
    int8_t bpp = 0;          // 0 = the best the format writes; -1 = adaptive palette depth
    bool grey = false;
    uint8_t quality = 0;     // 1..100; 0 = the format's default; 100 also makes an indexed save
    bool interlaced = false;
    int16_t colours = 0;     // 0 = as many as the depth holds; > 0 at most this many; < 0 use palette as is
    bool dither = false;
    bool transparent = false;  // the extra data's background is transparent (palette entry 0)
    GFXFile* format = nullptr;   // null = by the file's extension
    uint8_t* palette = nullptr;  // red, green, blue triplets (input or output)
    Buffer* region = nullptr;    // scratch for the palette builder

    GFXSaveParams() = default;
    // Defaults for saving an image that was just loaded with this description.
    GFXSaveParams& operator=(const GFXFileDesc& desc);
};

// Extra data some formats keep with an image.
struct QGFX_API GFXtra32 {
    int16_t x = 0;
    int16_t y = 0;
    uint32_t colour = 0;
    uint32_t background = 0;
};

// One image format. A codec derives from it, overrides Test, Load and Save, and
// is listed in the format table (formattable.cpp).
class QGFX_API GFXFile {
public:
    using TProgStart = void (*)();
    using TProgStep = bool (*)(int percent);  // false asks the load or save to stop
    using TProgEnd = void (*)();

    GFXFile* next = nullptr;
    std::string name;    // e.g. "Windows Bitmap"
    std::string filter;  // e.g. "*.BMP;*.RLE"; the first item is the default extension
    uint32_t colourMask = 0;  // bit d-1: writes d bits per pixel in colour; 0 = no writer
    uint8_t greyMask = 0;     // the same for grey depths 1..8
    bool multipass = false;
    int8_t lossy = 0;
    GFXSaveParams defaults;   // last used (palette and region cleared)
    // Largest image the format's size fields hold; larger ones are refused before saving.
    int32_t maxWidth = INT32_MAX;
    int32_t maxHeight = INT32_MAX;
    // Save writes the key colour of `GFXSaveParams::transparent` as
    // transparent at every depth it writes; formats without it drop it.
    bool keepsTransparency = false;

    // Registers the format at the tail of the list.
    GFXFile(const char* name, const char* filter, unsigned long colourMask, unsigned char greyMask,
            bool multipass, signed char lossy);
    GFXFile(const GFXFile&) = delete;
    GFXFile& operator=(const GFXFile&) = delete;
    virtual ~GFXFile();

    // The format contract.
    // 0: not this format; 1: this format, loadable; -1: this format, a variant not loadable.
    // Reads from the stream's current position and puts it back; a short file answers 0.
    virtual int Test(TStream* stream, GFXFileDesc* desc);
    // Decodes image number index. Damaged data: EInvalidImage. False when PrStep stopped it.
    virtual bool Load(Buffer& image, TStream* stream, int index, GFXtra32* extra, GFXFileDesc* desc);
    // Writes the whole file. False when PrStep stopped it. The base class writes nothing.
    virtual bool Save(Buffer& image, TStream* stream, GFXSaveParams* params, GFXtra32* extra);

    // The registry.
    static GFXFile* Formats();
    static GFXFile* GetFormat(TStream* stream, GFXFileDesc* desc);
    static GFXFile* GetDefaultFormat(const std::string& fileName);
    static bool Test(const std::string& fileName, GFXFileDesc* desc);
    static bool Load(Buffer& image, const std::string& fileName, GFXtra32* extra, int index, GFXFileDesc* desc);
    // Writes a temporary file beside the target and replaces the target only when
    // the whole image was written; a failed or stopped save leaves the old file.
    static bool Save(Buffer& image, std::string fileName, GFXtra32* extra, GFXSaveParams* params);
    // The same; beforeReplace runs once the whole image is written, just
    // before the new file takes the target's place, with the target's name.
    using BeforeReplace = std::function<void(const std::string& target)>;
    static bool Save(Buffer& image, std::string fileName, GFXtra32* extra, GFXSaveParams* params,
                     const BeforeReplace& beforeReplace);

    // The same on a stream (memory data, the clipboard, tests). LoadStream finds
    // the format by content unless one is given; SaveStream chooses it from
    // params->format or else the stream's name, as Save does.
    static bool LoadStream(Buffer& image, TStream* stream, GFXFile* format, GFXtra32* extra, int index,
                           GFXFileDesc* desc);
    static bool SaveStream(Buffer& image, TStream* stream, GFXtra32* extra, GFXSaveParams* params);

    static void SetProgFunc(TProgStart start, TProgStep step, TProgEnd end);
    static TProgStart PrStart;
    static TProgStep PrStep;
    static TProgEnd PrEnd;

    // For codecs: reports done/total through PrStep; false when the user stopped.
    static bool Progress(int64_t done, int64_t total);

    // Checks save parameters against this format, filling in its defaults;
    // EInvalidImage when the format cannot write them.
    void Normalise(GFXSaveParams& params) const;
    // ".BMP" for "*.BMP;*.RLE".
    std::string FirstExtension() const;
};
