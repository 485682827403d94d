// Expression filters over the photo: the compiled code against the same
// formulas as plain C++ loops in this process, and as whole processes (our
// driver beside ImageMagick's convert -fx on a smaller picture, both BMP in and
// BMP out). Single thread everywhere.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_data.h"
#include "bench_table.h"
#include "gfxfile.h"
#include "expr_run.h"

namespace {

constexpr int MagickWidth = 512, MagickHeight = 384;  // -fx is slow: a smaller image

struct Case {
    const char* name;
    const char* channels[3];
    std::function<void(const Buffer&, Buffer&, const FilterContext&)> plain;
    const char* fx;
};

inline uint32_t Clamp(int32_t v) { return v < 0 ? 0u : v > 255 ? 255u : uint32_t(v); }
inline int Channel(uint32_t p, int ch) { return int(p >> (16 - 8 * ch) & 255); }

// The mean of three channels needs no clamp: it cannot pass 255.
void PlainGrey(const Buffer& in, Buffer& out, const FilterContext&) {
    const int w = in.Width(), h = in.Height();
    for (int y = 0; y < h; ++y) {
        const uint32_t* s = in.At(0, y);
        uint32_t* d = out.At(0, y);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = s[x];
            const uint32_t v = ((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) / 3;
            d[x] = (d[x] & 0xFF000000u) | v * 0x010101u;
        }
    }
}

// The three channels of a pixel 16 bits apart, so that sums of nine pixels
// never carry from one channel into the next.
inline uint64_t Spread(uint32_t p) { return uint64_t(p >> 16 & 255) << 32 | (p >> 8 & 255) << 16 | (p & 255); }

// Column sums of three rows, then three columns: the edges repeat their
// outer pixels, as the filter's edge rule does. The mean of nine needs no clamp.
void PlainBlur(const Buffer& in, Buffer& out, const FilterContext&) {
    const int w = in.Width(), h = in.Height();
    std::vector<uint64_t> columns(size_t(w) + 2);
    for (int y = 0; y < h; ++y) {
        const uint32_t* a = in.At(0, std::max(0, y - 1));
        const uint32_t* b = in.At(0, y);
        const uint32_t* c = in.At(0, std::min(h - 1, y + 1));
        for (int x = 0; x < w; ++x) columns[size_t(x) + 1] = Spread(a[x]) + Spread(b[x]) + Spread(c[x]);
        columns[0] = columns[1];
        columns[size_t(w) + 1] = columns[size_t(w)];
        uint32_t* d = out.At(0, y);
        for (int x = 0; x < w; ++x) {
            const uint64_t sum = columns[size_t(x)] + columns[size_t(x) + 1] + columns[size_t(x) + 2];
            const uint32_t r = uint32_t(sum >> 32) / 9, g = uint32_t(sum >> 16 & 0xFFFF) / 9, bl = uint32_t(sum & 0xFFFF) / 9;
            d[x] = (d[x] & 0xFF000000u) | r << 16 | g << 8 | bl;
        }
    }
}

// c2d's angle: the arctangent scaled by the single-precision 512 / pi the
// filter multiplies by, rounded to nearest; within a hair of a half the
// extended-precision arctangent decides, as the filter's does.
int Angle(int ax, int ay) {
    const double v = std::atan2(double(ay), double(ax)) * double(162.97466f);
    const double f = v - std::floor(v);
    if (std::fabs(f - 0.5) > 1e-6) return int(std::lround(v));
    return int(std::lrint(std::atan2((long double)ay, (long double)ax) * (long double)162.97466f));
}

// rad(c2d(x - X / 2, y - Y / 2) + m / 4, m, z)
void PlainSwirl(const Buffer& in, Buffer& out, const FilterContext& context) {
    const int w = in.Width(), h = in.Height();
    const int32_t* sin = context.sinTable;
    for (int y = 0; y < h; ++y) {
        uint32_t* d = out.At(0, y);
        for (int x = 0; x < w; ++x) {
            int dx = 2 * x - w, dy = 2 * y - h;
            int m = int(std::lround(std::sqrt(double(dx) * dx + double(dy) * dy))) >> 1;
            int ax = x - w / 2, ay = y - h / 2;
            int angle = ax == 0 ? (ay > 0 ? 256 : ay < 0 ? -256 : 0) : Angle(ax, ay);
            angle = (angle + m / 4) & 1023;
            int sx = std::clamp((((m * sin[angle + 256]) >> 8) + w) >> 1, 0, w - 1);
            int sy = std::clamp((((m * sin[angle]) >> 8) + h) >> 1, 0, h - 1);
            uint32_t p = *in.At(sx, sy);
            d[x] = (d[x] & 0xFF000000u) | (p & 0xFFFFFFu);
        }
    }
}

// r + rnd(-32, 32) per channel, on one shared seed
void PlainNoise(const Buffer& in, Buffer& out, const FilterContext&) {
    const int w = in.Width(), h = in.Height();
    uint32_t seed = 0;
    for (int y = 0; y < h; ++y) {
        const uint32_t* s = in.At(0, y);
        uint32_t* d = out.At(0, y);
        for (int x = 0; x < w; ++x) {
            uint32_t result = 0;
            for (int ch = 0; ch < 3; ++ch) {
                seed = seed * 1103515245u + 12345u;
                int q = int(seed >> 16 & 32767);
                result |= Clamp(Channel(s[x], ch) - 32 + ((65 * q) >> 15)) << (16 - 8 * ch);
            }
            d[x] = (d[x] & 0xFF000000u) | result;
        }
    }
}

const Case Cases[] = {
    {"greyscale", {"(r + g + b) / 3", "(r + g + b) / 3", "(r + g + b) / 3"}, PlainGrey, "(r+g+b)/3"},
    {"3x3 cnv blur", {"cnv(1,1,1,1,1,1,1,1,1,9)", "cnv(1,1,1,1,1,1,1,1,1,9)", "cnv(1,1,1,1,1,1,1,1,1,9)"},
     PlainBlur,
     "(p[-1,-1]+p[0,-1]+p[1,-1]+p[-1,0]+p[0,0]+p[1,0]+p[-1,1]+p[0,1]+p[1,1])/9"},
    {"rad/c2d swirl",
     {"rad(c2d(x - X / 2, y - Y / 2) + m / 4, m, z)", "rad(c2d(x - X / 2, y - Y / 2) + m / 4, m, z)",
      "rad(c2d(x - X / 2, y - Y / 2) + m / 4, m, z)"},
     PlainSwirl,
     "xx=i-w/2; yy=j-h/2; rr=hypot(xx,yy); aa=atan2(yy,xx)+rr/4*2*pi/1024; "
     "p{w/2+rr*cos(aa), h/2+rr*sin(aa)}"},
    {"rnd noise", {"r + rnd(-32, 32)", "g + rnd(-32, 32)", "b + rnd(-32, 32)"}, PlainNoise,
     "u+(random()-0.5)*64/255"},
};

void FillImage(Buffer& image, int width, int height) {
    if (!image.Alloc(Pair<int>{width, height})) throw std::bad_alloc();
    std::mt19937 rng(5);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t noise = uint32_t(rng()) & 0x1F1F1F;
            *image.At(x, y) = ((uint32_t(x * 255 / width) << 16) | (uint32_t(y * 255 / height) << 8) |
                               uint32_t((x + y) * 127 / (width + height))) + noise;
        }
}

// The photo in 32-bit pixels.
void PhotoImage(Buffer& image, int width, int height) {
    if (!image.Alloc(Pair<int>{width, height})) throw std::bad_alloc();
    const std::vector<uint8_t> rgb = BenchPhoto(width, height);
    for (size_t i = 0; i < size_t(width) * height; ++i)
        image.pixels[i] = uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
}

void Command(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto [Width, Height] = BenchPictureSize();
    Buffer source, destination, plain;
    PhotoImage(source, Width, Height);
    FillImage(destination, Width, Height);
    FillImage(plain, Width, Height);

    // The whole-process peers: the driver beside the benchmarks, ImageMagick's convert.
    namespace fs = std::filesystem;
    const std::string driver = (fs::absolute(argv[0]).parent_path() / "qxconvert").string();
    const fs::path dir = fs::temp_directory_path() / ("qxbench-expr-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string smallPath = (dir / "in.bmp").string();
    const std::string ourOut = (dir / "ours.bmp").string(), peerOut = (dir / "peer.bmp").string();
    bool haveMagick = !std::getenv("QX_BENCH_NO_MAGICK") && fs::exists(driver) && std::system("test -x /usr/bin/convert") == 0;
    if (haveMagick) {
        Buffer small;
        FillImage(small, MagickWidth, MagickHeight);
        GFXSaveParams params;
        params.bpp = 24;
        haveMagick = GFXFile::Save(small, smallPath, nullptr, &params);
    }

    const std::string size = std::to_string(Width) + " x " + std::to_string(Height);
    const std::string smallSize = std::to_string(MagickWidth) + " x " + std::to_string(MagickHeight);
    ExprCompiler compiler;
    FilterContext context;
    int32_t sliders[8] = {};
    int status = 0;
    for (const Case& c : Cases) {
        for (int n = 0; n < 3; ++n)
            if (compiler.CompileChannel(n, c.channels[n]).error) {
                std::fprintf(stderr, "%s: does not compile\n", c.name);
                return 1;
            }
        compiler.BuildPrologue();
        const Turns inProcess = TakeTurns(
            [&] { RunExpressionFilter(compiler.Code(), context, sliders, source, destination, false, nullptr); },
            [&] { c.plain(source, plain, context); });
        // The loop is a fair peer only if it computes what ours does.
        size_t differ = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) differ += ((*destination.At(x, y) ^ *plain.At(x, y)) & 0xFFFFFF) != 0;
        if (differ != 0) status = 1;
        TableRow("expr", std::string(c.name) + " " + size, "C++ loop -O2", inProcess,
                 differ == 0 ? "one thread; same pixels as ours"
                             : "one thread; OUTPUT DIFFERS in " + std::to_string(differ) + " px");
        if (!haveMagick) continue;
        const std::string formulas = std::string(c.channels[0]) + ";" + c.channels[1] + ";" + c.channels[2];
        const Turns processes = TakeTurns(
            [&] { Command("'" + driver + "' --expr '" + formulas + "' " + smallPath + " " + ourOut); },
            [&] {
                Command("MAGICK_THREAD_LIMIT=1 /usr/bin/convert " + smallPath + " -fx '" + c.fx + "' BMP3:" + peerOut);
            });
        TableRow("expr", std::string(c.name) + " " + smallSize, "ImageMagick -fx process", processes,
                 "whole processes, BMP in and out");
    }
    fs::remove_all(dir);
    return status;
}
