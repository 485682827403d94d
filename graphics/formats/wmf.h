#pragma once
#include "gfxfile.h"

// Windows metafiles and enhanced metafiles, played back by the system's GDI.
// Either object reads either kind; `enhanced` only chooses what Save writes.
class QGFX_API WMFFile : public GFXFile {
public:
    int32_t enhanced;

    WMFFile(const char* name, const char* filter, bool enhanced);
    int Test(TStream* stream, GFXFileDesc* desc) override;
    bool Load(Buffer& image, TStream* stream, int index, GFXtra32* extra, GFXFileDesc* desc) override;
    bool Save(Buffer& image, TStream* stream, GFXSaveParams* params, GFXtra32* extra) override;
};

// Icons (read only), drawn by the system.
class QGFX_API ICOFile : public GFXFile {
public:
    ICOFile();
    int Test(TStream* stream, GFXFileDesc* desc) override;
    bool Load(Buffer& image, TStream* stream, int index, GFXtra32* extra, GFXFileDesc* desc) override;
};

// Frames of AVI videos (read only) through the system's AVI file library.
// The file is opened by the stream's name; the image index is the frame.
class QGFX_API AVIFile : public GFXFile {
public:
    AVIFile();
    int Test(TStream* stream, GFXFileDesc* desc) override;
    bool Load(Buffer& image, TStream* stream, int index, GFXtra32* extra, GFXFileDesc* desc) override;
};
