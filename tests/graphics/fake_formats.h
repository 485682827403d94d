#pragma once
// Two small formats that exist only in the tests, to drive the registry
// without depending on any real codec. Their files: a 4-byte magic, width and
// height as 32-bit little-endian numbers, then the pixels as 32-bit words.
#include "gfxfile.h"

class FakeFormat : public GFXFile {
public:
    FakeFormat(const char* name, const char* filter, const char* magic, unsigned long colours, unsigned char greys,
               signed char lossy, int maxSide);

    int Test(TStream* stream, GFXFileDesc* desc) override;
    bool Load(Buffer& image, TStream* stream, int index, GFXtra32* extra, GFXFileDesc* desc) override;
    bool Save(Buffer& image, TStream* stream, GFXSaveParams* params, GFXtra32* extra) override;

    // What the last Save was handed.
    GFXSaveParams lastParams;
    std::string lastStreamName;
    // A Save of an image this wide throws EInvalidImage after writing its header.
    static constexpr int FailingWidth = 13;

private:
    char magic_[4];
};

// "*.QXA;*.QXAA": writes 24 and 32 bits, lossless.
extern FakeFormat FakeA;
// "*.QXB": writes 24-bit colour and 8-bit grey, lossy, at most 255 x 255 pixels.
extern FakeFormat FakeB;

std::vector<uint8_t> FakeFile(const char* magic, int width, int height, uint32_t seed);
