#pragma once
#include "gfxfile.h"

// The program's own frame format: 16-bit sizes, raw rows, optional extra data.
class QGFX_API FRMFile : public GFXFile {
public:
    FRMFile();
    int Test(TStream* stream, GFXFileDesc* desc) override;
    bool Load(Buffer& image, TStream* stream, int index, GFXtra32* extra, GFXFileDesc* desc) override;
    bool Save(Buffer& image, TStream* stream, GFXSaveParams* params, GFXtra32* extra) override;
};
