#pragma once
#include "gfxfile.h"
#include "streambuf.h"

// TrueVision Targa: reads uncompressed and run-length coded colour-mapped,
// true-colour and grey images; writes run-length coded 8 and 24 bits.
class QGFX_API TGAFile : public GFXFile {
public:
    TGAFile();
    int Test(TStream* stream, GFXFileDesc* desc) override;
    bool Load(Buffer& image, TStream* stream, int index, GFXtra32* extra, GFXFileDesc* desc) override;
    bool Save(Buffer& image, TStream* stream, GFXSaveParams* params, GFXtra32* extra) override;
};

// Reads run-length coded pixels; packets may run on from one row into the next.
class QGFX_API TGAStream : public StreamBuf {
public:
    uint8_t value[4] = {};  // the pixel of the current repeat packet, as stored
    int32_t run = 0;        // > 0 raw pixels to come; < 0 minus the repeat pixels to come
    int32_t pixelSize;      // bytes per pixel, 1 to 4

    TGAStream(TStream* stream, int size, int pixelBytes) : StreamBuf(stream, size), pixelSize(pixelBytes) {}

    void SkipPixels(int64_t n);
    void ReadPixels(uint8_t* destination, int n);
    // The first pixel read goes to position n - 1.
    void ReadPixelsBack(uint8_t* destination, int n);

private:
    void StartPacket();
};
