#pragma once
#include <cstddef>

#include "gfxfile.h"

// Device-independent bitmap files: uncompressed (bit fields included) or
// run-length compressed (".RLE").
class BMPFile : public GFXFile {
public:
    BMPFile();
    int Test(TStream* stream, GFXFileDesc* desc) override;
    bool Load(Buffer& image, TStream* stream, int index, GFXtra32* extra, GFXFileDesc* desc) override;
    bool Save(Buffer& image, TStream* stream, GFXSaveParams* params, GFXtra32* extra) override;
};

// Decodes device-independent-bitmap pixels. info is the information header
// (or a small header converted to one, header size 36) followed by bit-field
// masks and the colour table, infoBytes long; the stream stands at the first
// byte of the pixel data (the clipboard hands a memory block of this shape).
// False when PrStep stopped it; EInvalidImage for a header that lies.
QGFX_API bool BitmapFromStream(Buffer& image, const void* info, size_t infoBytes, TStream* stream,
                               GFXFileDesc* desc);
