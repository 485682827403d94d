#pragma once
// Portable Network Graphics: loads every colour type, depth and interlace;
// saves palette images of 1, 2, 4 and 8 bits and 24-bit RGB, optionally
// interlaced, through the library's own deflate.
#include "gfxfile.h"

class QGFX_API PNGFile : public GFXFile {
public:
    PNGFile();
    int Test(TStream* stream, GFXFileDesc* desc) override;
    bool Load(Buffer& image, TStream* stream, int index, GFXtra32* extra, GFXFileDesc* desc) override;
    bool Save(Buffer& image, TStream* stream, GFXSaveParams* params, GFXtra32* extra) override;
};
