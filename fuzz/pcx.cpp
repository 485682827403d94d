/*
 * Hands each fuzz input to FuzzClassicCodec under the PCX format's name.
 */
#include "classic_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzClassicCodec("PC PaintBrush PCX", 24, 0x00FFFFFFu, data, size);
}
