// Language files come from the program folder and may be damaged.
#include <cstddef>
#include <cstdint>

#include "lang/lang_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        LangCodec::Unpack(data, size);
    } catch (const ELangFile&) {
    }
    return 0;
}
