// Loads and saves of the BMP, FRM, PCX, IFF and TGA codecs as whole processes:
// our driver (qxconvert) beside ImageMagick's convert (netpbm for IFF, which
// ImageMagick hands IFF to), both reading a file and writing a file without a
// sync, single-threaded. A load is measured as "file of the format -> 24-bit
// BMP" on both sides, a save as "24-bit BMP -> file of the format".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_screen.h"
#include "bench_table.h"

namespace {

namespace fs = std::filesystem;

void Run(const std::string& command) {
    if (std::system(("(" + command + ") >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

struct Codec {
    const char* label;
    const char* extension;
    const char* ourOptions;
    // Peer commands: %1 the input, %2 the output.
    std::string peerLoad;
    std::string peerSave;
};

std::string Format(std::string pattern, const std::string& a, const std::string& b) {
    for (size_t at; (at = pattern.find("%1")) != std::string::npos;) pattern.replace(at, 2, a);
    for (size_t at; (at = pattern.find("%2")) != std::string::npos;) pattern.replace(at, 2, b);
    return pattern;
}

}  // namespace

int main(int argc, char** argv) {
    // The driver sits beside the benchmarks in the build folder.
    const std::string driver = (fs::absolute(argv[0]).parent_path() / "qxconvert").string();
    if (!fs::exists(driver)) {
        std::fprintf(stderr, "bench_classic: %s is missing\n", driver.c_str());
        return 1;
    }
    const fs::path dir = fs::temp_directory_path() / ("qxbench-classic-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string im = "MAGICK_THREAD_LIMIT=1 /usr/bin/convert";
    const Codec codecs[] = {
        {"BMP 24", ".bmp", "--bpp 24", im + " %1 -type truecolor -compress none BMP3:%2", im + " %1 -type truecolor -compress none BMP3:%2"},
        {"BMP 8", ".bmp", "--bpp 8", im + " %1 -type truecolor -compress none BMP3:%2", im + " %1 -type palette -compress none BMP3:%2"},
        {"BMP 8 run-length", ".rle", "--bpp 8", im + " BMP:%1 -type truecolor -compress none BMP3:%2", im + " %1 -type palette -compress RLE BMP3:%2"},
        {"FRM 24 (peer: PPM)", ".frm", "--bpp 24", im + " %1.ppm -compress none BMP3:%2", im + " %1 %2.ppm"},
        {"PCX 24", ".pcx", "--bpp 24", im + " %1 -type truecolor -compress none BMP3:%2", im + " %1 %2"},
        {"IFF 24 (peer: netpbm)", ".iff", "--bpp 24", "ilbmtoppm %1 | ppmtobmp -bpp 24 > %2", "bmptoppm %1 | ppmtoilbm -24force > %2"},
        {"TGA 24", ".tga", "--bpp 24", im + " %1 -type truecolor -compress none BMP3:%2", im + " %1 -compress RLE %2"},
    };
    const auto [w, h] = BenchPictureSize();
    for (int picture = 0; picture < 2; ++picture) {
        const char* pictureName = picture == 0 ? "photo" : "screen";
        const std::vector<uint8_t> rgb = picture == 0 ? BenchPhoto(w, h) : BenchScreen(w, h);
        const std::string ppm = (dir / "source.ppm").string(), bmp = (dir / "source.bmp").string();
        {
            std::ofstream out(ppm, std::ios::binary);
            out << "P6\n" << w << " " << h << "\n255\n";
            out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
        }
        Run(im + " " + ppm + " -type truecolor -compress none BMP3:" + bmp);
        for (const Codec& c : codecs) {
            const std::string ours = (dir / (std::string("ours") + c.extension)).string();
            const std::string peer = (dir / (std::string("peer") + c.extension)).string();
            const std::string ourBmp = (dir / "ours-out.bmp").string(), peerBmp = (dir / "peer-out.bmp").string();
            const std::string label =
                std::string(c.label) + " " + pictureName + " " + std::to_string(w) + " x " + std::to_string(h);
            const std::string peerName = c.peerLoad.rfind(im, 0) == 0 ? "ImageMagick process" : "netpbm processes";
            const Turns save = TakeTurns([&] { Run(driver + " " + c.ourOptions + " " + bmp + " " + ours); },
                                         [&] { Run(Format(c.peerSave, bmp, peer)); });
            TableRow("files", "save " + label, peerName, save, "whole processes, BMP in, file out");
            // Both load the file we wrote (the FRM peer reads the same pixels as PPM).
            const std::string peerInput = std::string(c.extension) == ".frm" ? (dir / "source").string() : ours;
            const Turns load = TakeTurns([&] { Run(driver + " " + ours + " " + ourBmp); },
                                         [&] { Run(Format(c.peerLoad, peerInput, peerBmp)); });
            TableRow("files", "load " + label, peerName, load, "whole processes, file in, BMP out");
        }
    }
    fs::remove_all(dir);
    return 0;
}
