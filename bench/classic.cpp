// Load and save time per megapixel of the FRM, PCX, IFF and TGA codecs beside
// ImageMagick's (netpbm's for IFF, which ImageMagick hands IFF to) on the same
// files in the same run. The peers run as commands; their start-up (and, for
// saves, reading the source PPM) is timed separately and taken off.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_data.h"
#include "buffer.h"
#include "gfxfile.h"

namespace {

constexpr int kWidth = 2048, kHeight = 1536;
constexpr double kMegapixels = double(kWidth) * kHeight / 1e6;

double CommandSeconds(const std::string& command) {
    return BestSeconds(5, [&] {
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
            std::fprintf(stderr, "failed: %s\n", command.c_str());
            std::exit(1);
        }
    });
}

struct Codec {
    const char* label;
    const char* extension;
    int8_t bpp;
    // Peer commands; %s is the file. Load: reads a file of the format.
    // Save: writes one from the source PPM (given as %1 then the target %2).
    std::string peerLoad;
    std::string peerSave;
    std::string peerSaveBase;  // the same command without the encoding
};

std::string Format(std::string pattern, const std::string& a, const std::string& b = "") {
    for (size_t at; (at = pattern.find("%1")) != std::string::npos;) pattern.replace(at, 2, a);
    for (size_t at; (at = pattern.find("%2")) != std::string::npos;) pattern.replace(at, 2, b);
    return pattern;
}

}  // namespace

int main() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qxbench-classic-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string im = "/usr/bin/convert";
    const Codec codecs[] = {
        {"FRM 24 (peer: PPM)", ".frm", 24, im + " %1 null:", im + " %1 %2.ppm", im + " %1 null:"},
        {"PCX 24", ".pcx", 24, im + " %1 null:", im + " %1 %2", im + " %1 null:"},
        {"IFF 24", ".iff", 24, "ilbmtoppm %1", "ppmtoilbm -24force %1", "ppmtoppm < %1"},
        {"TGA 24", ".tga", 24, im + " %1 null:", im + " %1 -compress RLE %2", im + " %1 null:"},
    };
    const double startup = CommandSeconds(im + " -size 1x1 xc:black null:");

    std::printf("%d x %d pixels (%.2f MP); ms per megapixel, best of several runs\n", kWidth, kHeight, kMegapixels);
    std::printf("%-20s %-7s %9s %9s %7s %9s %9s %7s %9s %9s\n", "codec", "picture", "load", "peer", "ratio", "save",
                "peer", "ratio", "to memory", "file KiB");
    for (int picture = 0; picture < 2; ++picture) {
        const std::vector<uint8_t> rgb = picture == 0 ? BenchPhoto(kWidth, kHeight) : BenchScreen(kWidth, kHeight);
        Buffer image;
        if (!image.Alloc({kWidth, kHeight})) throw std::bad_alloc();
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
            image.pixels[i] = uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
        const std::string source = (dir / "source.ppm").string();
        {
            std::ofstream out(source, std::ios::binary);
            out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
            out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
        }
        for (const Codec& c : codecs) {
            const std::string ours = (dir / (std::string("ours") + c.extension)).string();
            GFXSaveParams params;
            params.bpp = c.bpp;
            const double save = BestSeconds(9, [&] { GFXFile::Save(image, ours, nullptr, &params); });
            // The codec alone, into memory: no file, no flush to the disk.
            const double encode = BestSeconds(9, [&] {
                TMemoryStream memory;
                memory.name = ours;
                GFXFile::SaveStream(image, &memory, nullptr, &params);
            });
            const double load = BestSeconds(9, [&] {
                Buffer back;
                GFXFile::Load(back, ours, nullptr, 0, nullptr);
            });
            // The peers read our file, and write theirs from the same pixels.
            const std::string peerTarget = (dir / (std::string("peer") + c.extension)).string();
            const bool netpbm = c.peerLoad.rfind(im, 0) != 0;
            const double peerLoad =
                CommandSeconds(Format(c.peerLoad, std::string(c.extension) == ".frm" ? source : ours)) -
                (netpbm ? 0.0 : startup);
            const double peerSave = CommandSeconds(Format(c.peerSave, source, peerTarget)) -
                                    CommandSeconds(Format(c.peerSaveBase, source));
            std::printf("%-20s %-7s %9.2f %9.2f %7.2f %9.2f %9.2f %7.2f %9.2f %9.0f\n", c.label,
                        picture == 0 ? "photo" : "screen", load * 1e3 / kMegapixels, peerLoad * 1e3 / kMegapixels,
                        peerLoad / load, save * 1e3 / kMegapixels, peerSave * 1e3 / kMegapixels, peerSave / save,
                        encode * 1e3 / kMegapixels, double(std::filesystem::file_size(ours)) / 1024);
        }
    }
    std::printf("ratio = peer time / our time (above 1: we are faster); save includes the safe save's\n"
                "temporary file and its flush to the disk, \"to memory\" is the codec alone\n");
    std::filesystem::remove_all(dir);
    return 0;
}
