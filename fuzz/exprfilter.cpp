// Filter expressions come from filter files: compile any text, check the
// reported error place, and run whatever compiles over a small image.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "expr_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static ExprCompiler compiler;
    static FilterContext context;
    // The first byte picks the channel, so 5 gives 5 % 3 = 2; the remaining bytes are the
    // expression.
    const int channel = data[0] % 3;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    ChannelCompile result = compiler.CompileChannel(channel, text);
    // The compiler is static and outlives the call, so the other two channels are compiled afresh
    // for each input, before the prologue is built.
    for (int other = 0; other < 3; ++other)
        if (other != channel) compiler.CompileChannel(other, "c");
    compiler.BuildPrologue();
    // An error place must lie before the first NUL and within MaxText: with "r+", a NUL and "g",
    // the limit is 2.
    size_t limit = text.find('\0');
    if (limit == std::string::npos) limit = text.size();
    if (limit > ExprTokenizer::MaxText) limit = ExprTokenizer::MaxText;
    if (result.error && (result.errorEnd > limit || result.errorLength > result.errorEnd)) std::abort();

    Buffer source, destination;
    if (!source.Alloc(Pair<int>{5, 3})) throw std::bad_alloc();
    if (!destination.Alloc(Pair<int>{5, 3})) throw std::bad_alloc();
    // Both buffers start out equal, so any difference in the tag bits afterwards comes from the
    // run.
    for (int n = 0; n < 15; ++n) source.pixels[n] = destination.pixels[n] = uint32_t(n) * 0x9E3779B9u;
    const int32_t sliders[8] = {0, 255, 128, 7, 200, 100, 1, 254};
    RunExpressionFilter(compiler.Code(), context, sliders, source, destination, false, nullptr);
    for (int n = 0; n < 15; ++n)
        if ((destination.pixels[n] ^ source.pixels[n]) & PixelTag::TagMask) std::abort();
    return 0;
}
