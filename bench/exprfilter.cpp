// Expression filters over a large image: the compiled code against the same
// formulas as plain C++ loops, and against ImageMagick's -fx, in megapixels
// per second (single thread everywhere).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_data.h"
#include "expr_run.h"

namespace {

constexpr int Width = 2048, Height = 1536;
constexpr int MagickWidth = 512, MagickHeight = 384;  // -fx is slow: a smaller image

struct Case {
    const char* name;
    const char* channels[3];
    std::function<void(const Buffer&, Buffer&, const FilterContext&)> plain;
    const char* fx;
};

inline uint32_t Clamp(int32_t v) { return v < 0 ? 0u : v > 255 ? 255u : uint32_t(v); }
inline int Channel(uint32_t p, int ch) { return int(p >> (16 - 8 * ch) & 255); }

void PlainGrey(const Buffer& in, Buffer& out, const FilterContext&) {
    const int w = in.Width(), h = in.Height();
    for (int y = 0; y < h; ++y) {
        const uint32_t* s = in.At(0, y);
        uint32_t* d = out.At(0, y);
        for (int x = 0; x < w; ++x) {
            uint32_t p = s[x];
            uint32_t v = Clamp(int32_t(((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) / 3));
            d[x] = (d[x] & 0xFF000000u) | v << 16 | v << 8 | v;
        }
    }
}

void PlainBlur(const Buffer& in, Buffer& out, const FilterContext&) {
    const int w = in.Width(), h = in.Height();
    for (int y = 0; y < h; ++y) {
        const uint32_t* rows[3] = {in.At(0, std::max(0, y - 1)), in.At(0, y), in.At(0, std::min(h - 1, y + 1))};
        uint32_t* d = out.At(0, y);
        for (int x = 0; x < w; ++x) {
            int xs[3] = {std::max(0, x - 1), x, std::min(w - 1, x + 1)};
            uint32_t result = 0;
            for (int ch = 0; ch < 3; ++ch) {
                int sum = 0;
                for (auto* row : rows)
                    for (int xx : xs) sum += Channel(row[xx], ch);
                result |= Clamp(sum / 9) << (16 - 8 * ch);
            }
            d[x] = (d[x] & 0xFF000000u) | result;
        }
    }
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
            int angle = ax == 0 ? (ay > 0 ? 256 : ay < 0 ? -256 : 0)
                                : int(std::lround(std::atan2(double(ay), double(ax)) * 162.97466));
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

bool WritePpm(const std::string& path, const Buffer& image) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", image.Width(), image.Height());
    std::vector<uint8_t> row(size_t(image.Width()) * 3);
    for (int y = 0; y < image.Height(); ++y) {
        const uint32_t* s = image.At(0, y);
        for (int x = 0; x < image.Width(); ++x) {
            row[3 * x] = uint8_t(s[x] >> 16);
            row[3 * x + 1] = uint8_t(s[x] >> 8);
            row[3 * x + 2] = uint8_t(s[x]);
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}

// Seconds of -fx alone: a convert with the expression minus one without.
double MagickSeconds(const std::string& input, const char* fx) {
    const char* convert = "/usr/bin/convert";
    auto run = [&](const std::string& args) {
        std::string command = std::string("MAGICK_THREAD_LIMIT=1 ") + convert + " " + input + " " + args +
                              " /tmp/qx_exprbench_out.ppm 2>/dev/null";
        int rc = 0;
        double s = SecondsOf([&] { rc = std::system(command.c_str()); });
        return rc == 0 ? s : -1.0;
    };
    double copy = 1e30, withFx = 1e30;
    for (int n = 0; n < 2; ++n) {
        double c = run("");
        double f = run("-fx '" + std::string(fx) + "'");
        if (c < 0 || f < 0) return -1.0;
        copy = std::min(copy, c);
        withFx = std::min(withFx, f);
    }
    return std::max(withFx - copy, 1e-6);
}

}  // namespace

int main() {
    Buffer source, destination, plain;
    FillImage(source, Width, Height);
    FillImage(destination, Width, Height);
    FillImage(plain, Width, Height);
    Buffer small;
    FillImage(small, MagickWidth, MagickHeight);
    const std::string smallPath = "/tmp/qx_exprbench_in.ppm";
    bool haveMagick = !std::getenv("QX_BENCH_NO_MAGICK") && WritePpm(smallPath, small) &&
                      std::system("test -x /usr/bin/convert") == 0;

    const double megapixels = double(Width) * Height / 1e6;
    const double smallMegapixels = double(MagickWidth) * MagickHeight / 1e6;
    std::printf("expression filter, %d x %d pixels (ImageMagick -fx on %d x %d), megapixels per second\n",
                Width, Height, MagickWidth, MagickHeight);
    std::printf("%-16s %10s %10s %8s %10s %10s\n", "filter", "compiled", "C++ loop", "ratio", "-fx", "ratio");
    ExprCompiler compiler;
    FilterContext context;
    int32_t sliders[8] = {};
    for (const Case& c : Cases) {
        for (int n = 0; n < 3; ++n)
            if (compiler.CompileChannel(n, c.channels[n]).error) {
                std::printf("%s: does not compile\n", c.name);
                return 1;
            }
        compiler.BuildPrologue();
        double compiled = BestSeconds(5, [&] {
            RunExpressionFilter(compiler.Code(), context, sliders, source, destination, false, nullptr);
        });
        double loop = BestSeconds(5, [&] { c.plain(source, plain, context); });
        double compiledRate = megapixels / compiled, loopRate = megapixels / loop;
        std::printf("%-16s %10.1f %10.1f %8.2f", c.name, compiledRate, loopRate, compiledRate / loopRate);
        double magick = haveMagick ? MagickSeconds(smallPath, c.fx) : -1.0;
        if (magick > 0)
            std::printf(" %10.2f %10.0f\n", smallMegapixels / magick, compiledRate / (smallMegapixels / magick));
        else
            std::printf(" %10s %10s\n", "n/a", "n/a");
    }
    return 0;
}
