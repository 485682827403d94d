#pragma once
// The JPEG format object of the registry: baseline, extended-sequential and
// progressive Huffman-coded files with one grey or three YCbCr components.
#include "gfxfile.h"

class QGFX_API JPGFile : public GFXFile {
public:
    JPGFile();

    int Test(TStream* stream, GFXFileDesc* desc) override;
    bool Load(Buffer& image, TStream* stream, int index, GFXtra32* extra, GFXFileDesc* desc) override;
    bool Save(Buffer& image, TStream* stream, GFXSaveParams* params, GFXtra32* extra) override;
};
