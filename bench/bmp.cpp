// BMP load and save: milliseconds per megapixel, ours beside ImageMagick's
// convert on the same files in the same run. The peer is timed as whole
// commands with its start-up cost (measured on a 1 x 1 picture) taken off.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_data.h"
#include "gfxfile.h"

namespace {

double Command(const std::string& command, int runs) {
    return BestSeconds(runs, [&] {
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    });
}

struct Variant {
    const char* label;
    const char* file;
    bool screen;  // few colours, long runs
    int8_t bpp;
};

}  // namespace

int main() {
    const int w = 3000, h = 2000;
    const double mpix = w * h / 1e6;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qx-bench-bmp";
    std::filesystem::create_directories(folder);
    const std::string convert = "/usr/bin/convert";
    const double startup = Command(convert + " -size 1x1 xc:black null:", 5);

    const Variant variants[] = {
        {"24-bit photo", "photo24.bmp", false, 24},
        {"8-bit screen", "screen8.bmp", true, 8},
        {"8-bit run-length screen", "screen8.rle", true, 8},
    };
    std::printf("BMP, %d x %d (%.1f megapixels); ms per megapixel, best of 5; ratio = ours / ImageMagick\n", w, h, mpix);
    std::printf("%-26s %10s %10s %7s   %10s %10s %7s\n", "", "load", "IM load", "ratio", "save", "IM save", "ratio");
    for (const auto& v : variants) {
        const auto rgb = v.screen ? BenchScreen(w, h) : BenchPhoto(w, h);
        Buffer image;
        if (!image.Alloc({w, h})) throw std::bad_alloc();
        for (int i = 0; i < w * h; ++i)
            image.pixels[i] = uint32_t(rgb[3 * size_t(i)]) << 16 | uint32_t(rgb[3 * size_t(i) + 1]) << 8 | rgb[3 * size_t(i) + 2];
        const std::string file = (folder / v.file).string();
        GFXSaveParams p;
        p.bpp = v.bpp;
        if (!GFXFile::Save(image, file, nullptr, &p)) return 1;

        // Our save of an indexed picture includes building its palette, as
        // ImageMagick's does when it writes a palette file.
        const std::string ours = (folder / ("ours-" + std::string(v.file))).string();
        const double save = BestSeconds(5, [&] { GFXFile::Save(image, ours, nullptr, &p); });
        const double load = BestSeconds(5, [&] {
            Buffer back;
            GFXFile::Load(back, file, nullptr, 0, nullptr);
        });

        const std::string type = v.bpp == 8 ? " -type palette" : " -type truecolor";
        const std::string compress = std::string(v.file).ends_with(".rle") ? " -compress RLE" : " -compress none";
        const std::string theirs = (folder / ("im-" + std::string(v.file))).string();
        const double imLoad = Command(convert + " 'BMP:" + file + "' null:", 5) - startup;
        const double imRoundTrip =
            Command(convert + " 'BMP:" + file + "'" + type + compress + " 'BMP3:" + theirs + "'", 5) - startup;
        const double imSave = imRoundTrip - imLoad;

        auto ms = [&](double s) { return s * 1000 / mpix; };
        std::printf("%-26s %10.2f %10.2f %7.2f   %10.2f %10.2f %7.2f\n", v.label, ms(load), ms(imLoad),
                    load / imLoad, ms(save), ms(imSave), save / imSave);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
