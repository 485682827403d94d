#pragma once
#include "gfxfile.h"

// PC Paintbrush: run-length coded rows of 1-bit planes, one 8-bit plane with a
// 256-colour palette at the end of the file, or three 8-bit planes.
class QGFX_API PCXFile : public GFXFile {
public:
    PCXFile();
    int Test(TStream* stream, GFXFileDesc* desc) override;
    bool Load(Buffer& image, TStream* stream, int index, GFXtra32* extra, GFXFileDesc* desc) override;
    bool Save(Buffer& image, TStream* stream, GFXSaveParams* params, GFXtra32* extra) override;
};
