// The benchmarks' command-line driver over the portable graphics code, timed as
// a whole process beside whole processes of ImageMagick and netpbm:
//   qxconvert [--bpp N] [--expr "red;green;blue"] <input> <output>
// It loads the input by its content, optionally runs an expression filter, and
// saves by the output's extension (".rle" is a run-length bitmap). The file is encoded into memory and written
// with one plain write and no sync, as the peers write theirs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "buffer.h"
#include "gfxfile.h"
#include "stream.h"
#ifdef QX_DRIVER_EXPR
#include "expr_compiler.h"
#include "expr_run.h"
#endif

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "qxconvert: %s\n", message.c_str());
    return 1;
}

#ifdef QX_DRIVER_EXPR
bool Filter(const std::string& formulas, Buffer& image) {
    ExprCompiler compiler;
    size_t from = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const size_t end = formulas.find(';', from);
        const std::string text = formulas.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (compiler.CompileChannel(channel, text).error) return false;
        from = end == std::string::npos ? formulas.size() : end + 1;
    }
    compiler.BuildPrologue();
    Buffer result;
    if (!result.Alloc({image.Width(), image.Height()})) return false;
    FilterContext context;
    int32_t sliders[8] = {};
    RunExpressionFilter(compiler.Code(), context, sliders, image, result, false, nullptr);
    std::swap(image, result);
    return true;
}
#endif

}  // namespace

int Convert(int argc, char** argv) {
    GFXSaveParams params;
    std::string expr;
    int at = 1;
    for (; at + 1 < argc && argv[at][0] == '-' && argv[at][1] == '-'; ++at) {
        if (std::strcmp(argv[at], "--bpp") == 0) params.bpp = int8_t(std::atoi(argv[++at]));
        else if (std::strcmp(argv[at], "--expr") == 0) expr = argv[++at];
        else return Fail(std::string("unknown option ") + argv[at]);
    }
    if (argc - at != 2) return Fail("usage: qxconvert [--bpp N] [--expr \"r;g;b\"] <input> <output>");
    const std::string input = argv[at], output = argv[at + 1];
    Buffer image;
    if (!GFXFile::Load(image, input, nullptr, 0, nullptr)) return Fail("cannot load " + input);
    if (!expr.empty()) {
#ifdef QX_DRIVER_EXPR
        if (!Filter(expr, image)) return Fail("the formula does not compile");
#else
        return Fail("built without the expression filter");
#endif
    }
    TMemoryStream memory;
    memory.name = output;
    if (!GFXFile::SaveStream(image, &memory, nullptr, &params)) return Fail("cannot save " + output);
    FILE* f = std::fopen(output.c_str(), "wb");
    if (!f) return Fail("cannot write " + output);
    const bool written = std::fwrite(memory.bytes.data(), 1, memory.bytes.size(), f) == memory.bytes.size();
    return std::fclose(f) == 0 && written ? 0 : Fail("cannot write " + output);
}

int main(int argc, char** argv) {
    // A file that cannot be read or written ends the run with its reason, never an abort.
    try {
        return Convert(argc, argv);
    } catch (const std::bad_alloc&) {
        return Fail("out of memory");
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}
