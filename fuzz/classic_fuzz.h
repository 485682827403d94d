#pragma once
// One libFuzzer entry for a classic codec: the data is tested and loaded
// through the registry; whatever loads is saved at true colour and must read
// back the same.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "buffer.h"
#include "gfxfile.h"

inline GFXFile* FuzzFormat(const char* name) {
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next)
        if (f->name == name) return f;
    std::abort();
}

inline int FuzzClassicCodec(const char* formatName, int8_t saveBpp, uint32_t keptBits, const uint8_t* data,
                            size_t size) {
    GFXFile* format = FuzzFormat(formatName);
    TMemoryStream input(data, size);
    GFXFileDesc desc;
    uint8_t palette[768];
    desc.paletteData = palette;
    const int answer = format->Test(&input, &desc);
    if (input.Position() != 0) std::abort();
    // Other formats have targets of their own; huge images only measure the allocator.
    if (answer == 0 || int64_t(desc.width) * desc.height > (int64_t(1) << 22)) return 0;

    Buffer image;
    GFXtra32 extra{};
    try {
        if (!GFXFile::LoadStream(image, &input, format, &extra, 0, &desc)) std::abort();
    } catch (const EInvalidImage&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (image.Empty()) return 0;

    TMemoryStream output;
    output.name = std::string("fuzz") + format->FirstExtension();
    GFXSaveParams params;
    params.bpp = saveBpp;
    if (!format->Save(image, &output, &params, &extra)) std::abort();
    output.SetPosition(0);
    Buffer back;
    if (!GFXFile::LoadStream(back, &output, format, nullptr, 0, nullptr)) std::abort();
    if (back.Width() != image.Width() || back.Height() != image.Height()) std::abort();
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            if (((*image.At(x, y) ^ *back.At(x, y)) & keptBits) != 0) std::abort();
    return 0;
}
