#pragma once
#include "gfxfile.h"

// Amiga IFF pictures: planar "ILBM" with 1 to 8 or 24 planes and chunky "PBM "
// with 8 bits, uncompressed or ByteRun1-coded.
class QGFX_API LBMFile : public GFXFile {
public:
    LBMFile();
    int Test(TStream* stream, GFXFileDesc* desc) override;
    bool Load(Buffer& image, TStream* stream, int index, GFXtra32* extra, GFXFileDesc* desc) override;
    bool Save(Buffer& image, TStream* stream, GFXSaveParams* params, GFXtra32* extra) override;
};
