#pragma once
#include "gfxfile.h"

// CompuServe GIF: any image of a multi-image file, written as one image.
class QGFX_API GIFFile : public GFXFile {
public:
    GIFFile();
    int Test(TStream* stream, GFXFileDesc* desc) override;
    bool Load(Buffer& image, TStream* stream, int index, GFXtra32* extra, GFXFileDesc* desc) override;
    bool Save(Buffer& image, TStream* stream, GFXSaveParams* params, GFXtra32* extra) override;
};
