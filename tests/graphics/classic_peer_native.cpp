// Files this library writes are read by the peers (ImageMagick for PCX and
// Targa, netpbm for IFF, which ImageMagick hands IFF to) to the same pixels.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "classic_fixtures.h"
#include "tempfolder.h"

namespace {

using namespace classic;

// Runs a peer that writes a binary PPM to its output; an empty picture when it fails.
Picture PeerDecode(const std::string& command) {
    Picture p;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return p;
    std::vector<uint8_t> out;
    uint8_t chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.insert(out.end(), chunk, chunk + n);
    if (pclose(pipe) != 0) return p;
    // Header: "P6", width, height, maximum, each after white space or comments.
    size_t at = 2;
    int fields[3] = {};
    for (int& field : fields) {
        while (at < out.size() && (std::isspace(out[at]) || out[at] == '#')) {
            if (out[at] == '#')
                while (at < out.size() && out[at] != '\n') ++at;
            else
                ++at;
        }
        while (at < out.size() && std::isdigit(out[at])) field = field * 10 + (out[at++] - '0');
    }
    const int width = fields[0], height = fields[1];
    if (out.size() < 2 || out[0] != 'P' || out[1] != '6' || fields[2] != 255) return p;
    const size_t start = at + 1;
    if (out.size() < start + size_t(width) * height * 3) return p;
    p.width = width;
    p.height = height;
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        const uint8_t* px = out.data() + start + i * 3;
        p.pixels.push_back(uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2]);
    }
    return p;
}

std::vector<uint8_t> Palette() {
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 768; ++i) p[size_t(i)] = uint8_t(i * 37 + i / 3);
    return p;
}

struct PeerCase {
    const char* format;
    const char* file;
    int bpp;  // above 8: the true-colour buffer is saved
    const char* peer;
    int width;  // odd, so that every padding rule is exercised, where the peer allows
};

const PeerCase kCases[] = {
    // ImageMagick reads 1-bit PCX as black and white, and the other way round
    // from netpbm, even netpbm's own files; netpbm reads the header palette.
    {"PC PaintBrush PCX", "p1.pcx", 1, "pcxtoppm %s", 37},
    {"PC PaintBrush PCX", "p4.pcx", 4, "/usr/bin/convert %s -depth 8 ppm:-", 37},
    {"PC PaintBrush PCX", "p8.pcx", 8, "/usr/bin/convert %s -depth 8 ppm:-", 37},
    {"PC PaintBrush PCX", "p24.pcx", 24, "/usr/bin/convert %s -depth 8 ppm:-", 37},
    {"PC PaintBrush PCX", "p24n.pcx", 24, "pcxtoppm %s", 37},
    {"TrueVision Targa", "t8.tga", 8, "/usr/bin/convert %s -depth 8 ppm:-", 37},
    {"TrueVision Targa", "t24.tga", 24, "/usr/bin/convert %s -depth 8 ppm:-", 37},
    {"TrueVision Targa", "t8n.tga", 8, "tgatoppm %s", 37},
    {"TrueVision Targa", "t24n.tga", 24, "tgatoppm %s", 37},
    {"Amiga IFF", "i1.iff", 1, "ilbmtoppm %s", 37},
    {"Amiga IFF", "i3.iff", 3, "ilbmtoppm %s", 37},
    {"Amiga IFF", "i8.iff", 8, "ilbmtoppm %s", 37},
    // netpbm reads chunky rows without their padding to an even length.
    {"Amiga IFF", "i8.lbm", 8, "ilbmtoppm %s", 36},
    {"Amiga IFF", "i24.iff", 24, "ilbmtoppm %s", 37},
    {"Amiga IFF", "i24m.iff", 24, "/usr/bin/convert %s -depth 8 ppm:-", 37},
};

TEST(ClassicPeers, ReadOurFilesToTheSamePixels) {
    TempFolder folder;
    const int h = 6;
    for (const PeerCase& c : kCases) {
        SCOPED_TRACE(c.file);
        GFXFile* format = FormatNamed(c.format);
        const int w = c.width;
        Picture expected;
        std::vector<uint8_t> bytes;
        if (c.bpp <= 8) {
            std::vector<uint8_t> palette = Palette();
            IndexImage index(w, h);
            expected = {w, h, {}};
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int i = (x / 3 + y * 7 + (x % 5 == 0 ? 3 : 0)) % (1 << c.bpp);
                    index.Row(y)[x] = uint8_t(i);
                    expected.pixels.push_back(uint32_t(palette[i * 3u]) << 16 | uint32_t(palette[i * 3u + 1]) << 8 |
                                              palette[i * 3u + 2]);
                }
            GFXSaveParams params;
            params.bpp = int8_t(c.bpp);
            params.quality = 100;
            params.colours = int16_t(1 << c.bpp);
            params.palette = palette.data();
            bytes = SaveBytes(format, index.image, params, nullptr, c.file);
        } else {
            Buffer image;
            FillPattern(image, w, h, 0x02000000);
            for (int x = 4; x < 30; ++x) *image.At(x, 2) = 0x00C0C0C0;  // a run
            expected = PictureOf(image, 0xFFFFFF);
            GFXSaveParams params;
            params.bpp = 24;
            bytes = SaveBytes(format, image, params, nullptr, c.file);
        }
        const std::string path = folder.File(c.file);
        TempFolder::Write(path, bytes);
        char command[512];
        std::snprintf(command, sizeof command, c.peer, path.c_str());
        EXPECT_EQ(PeerDecode(command), expected) << command;
    }
}

}  // namespace
