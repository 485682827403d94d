/*
 * Round-trips one format at 32 bits, comparing every pixel bit.
 */
#include "classic_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzClassicCodec("Brenmor Frame", 32, 0xFFFFFFFFu, data, size);
}
