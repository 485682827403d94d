// One decode of a picture file into fresh memory, as the program's open does
// it, timed inside a process of its own (so the memory is fresh): the peer of
// opening the same file in the program. Prints "decode <ms>".
// With --make <path>, writes the photo-like 4000 x 3000 picture as a 24-bit
// BMP there instead (bench/startup_exit.sh turns it into a camera's JPEG).
// Run by bench/startup_exit.sh.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "bench_data.h"
#include "buffer.h"
#include "gfxfile.h"
#include "utf8.h"

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2) {
        std::fprintf(stderr, "usage: bench_decode_probe_win [--make] <file>\n");
        return 2;
    }
    if (argc > 2 && lstrcmpW(argv[1], L"--make") == 0) {
        const int w = 4000, h = 3000;
        const std::vector<uint8_t> rgb = BenchPhoto(w, h);
        Buffer picture;
        if (!picture.Alloc({w, h})) return 1;
        for (size_t i = 0; i < size_t(w) * h; ++i)
            picture.pixels[i] = uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
        GFXSaveParams params;
        params.bpp = 24;
        return GFXFile::Save(picture, WideToUtf8(argv[2]), nullptr, &params) ? 0 : 1;
    }
    const std::string path = WideToUtf8(argv[1]);
    Buffer picture;
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    const bool ok = GFXFile::Load(picture, path, nullptr, 0, nullptr);
    QueryPerformanceCounter(&b);
    if (!ok || picture.Width() != 4000) {
        std::fprintf(stderr, "cannot load %s\n", path.c_str());
        return 1;
    }
    std::printf("decode %.1f\n", double(b.QuadPart - a.QuadPart) * 1000.0 / double(f.QuadPart));
    return 0;
}
