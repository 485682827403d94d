#pragma once
// More photo-like pictures for the codec benchmarks, made another way than
// BenchPhoto (bench_data.h): a user's photos vary, and a coder tuned on one
// kind of scene can be slow or large on another.
// - BenchMeadow: fractal textures at every scale (rock, grass, cloud) and
//   sensor noise independent in each channel, as a camera without chroma
//   smoothing gives;
// - BenchStreet: facades of brick, windows and hard edges under a vignette,
//   with noise that grows with the light (photon noise);
// - the noisy one: BenchMeadow at high ISO.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

// Smooth value noise of one octave: random values on a lattice of `cell`
// pixels, blended with a smoothstep.
class BenchValueNoise {
public:
    explicit BenchValueNoise(uint32_t seed) {
        std::mt19937 rng(seed);
        for (float& v : lattice_) v = float(rng() & 0xFFFF) / 65535.0f;
    }
    float At(double x, double y) const {
        const double fx = std::floor(x), fy = std::floor(y);
        const int ix = int(fx), iy = int(fy);
        const float tx = Smooth(float(x - fx)), ty = Smooth(float(y - fy));
        const float a = Node(ix, iy), b = Node(ix + 1, iy), c = Node(ix, iy + 1), d = Node(ix + 1, iy + 1);
        return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
    }
    // Octaves from `cell` pixels down to `finest`, each half the size and
    // `gain` times the weight of the one before; about 0..1.
    float Fractal(double x, double y, double cell, double finest, float gain) const {
        float sum = 0, weight = 1, total = 0;
        for (int o = 0; cell >= finest; ++o, cell /= 2, weight *= gain) {
            sum += weight * At(x / cell + 17.0 * o, y / cell + 31.0 * o);
            total += weight;
        }
        return sum / total;
    }

private:
    static float Smooth(float t) { return t * t * (3 - 2 * t); }
    float Node(int x, int y) const { return lattice_[(uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u) & 4095u]; }
    float lattice_[4096];
};

inline uint8_t BenchLevel(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// Sensor noise of 2.6 levels on the noisy meadow, as on the noisy BenchPhoto.
constexpr double kBenchMeadowNoise = 2.6;

// A meadow under a cloudy sky with a rock face, RGB, 3 bytes per pixel;
// `noise` is the deviation of the noise added to each channel on its own.
inline std::vector<uint8_t> BenchMeadow(int width, int height, double noise = 1.0, uint32_t seed = 3) {
    const BenchValueNoise shape(seed), grain(seed + 1), tint(seed + 2);
    std::mt19937 rng(seed);
    std::normal_distribution<float> sensor(0.0f, float(noise));
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    const double scale = 4000.0 / width;  // the same scene at every size
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = x * scale, v = y * scale;
            const double horizon = 1100 + 260 * shape.Fractal(u, 0, 900, 40, 0.5f);
            double r, g, b;
            if (v < horizon) {
                const double cloud = std::clamp(shape.Fractal(u, v * 2, 700, 3, 0.55f) * 1.8 - 0.6, 0.0, 1.0);
                r = 120 + 0.03 * v + 110 * cloud;
                g = 155 + 0.02 * v + 90 * cloud;
                b = 230 - 0.01 * v + 20 * cloud;
            } else if (u > 2500 + 400 * shape.At(v / 300, 5)) {  // rock: cracks and lichen at every scale
                const double rock = grain.Fractal(u, v, 300, 1.5, 0.62f);
                const double lichen = std::clamp(tint.Fractal(u, v, 120, 3, 0.5f) * 3 - 1.6, 0.0, 1.0);
                r = 60 + 150 * rock + 40 * lichen;
                g = 58 + 140 * rock + 55 * lichen;
                b = 55 + 125 * rock;
            } else {  // grass: blades a pixel or two wide, lit in patches
                const double light = shape.Fractal(u, v, 600, 50, 0.5f);
                const double blades = grain.Fractal(u * 3, v * 0.5, 24, 1, 0.7f);
                const double flowers = tint.At(u / 5, v / 5) > 0.93 ? 1 : 0;
                r = 40 + 90 * light + 60 * blades + 150 * flowers;
                g = 70 + 110 * light + 70 * blades + 60 * flowers;
                b = 20 + 40 * light + 30 * blades + 20 * flowers;
            }
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            p[0] = BenchLevel(r + sensor(rng));
            p[1] = BenchLevel(g + sensor(rng));
            p[2] = BenchLevel(b + sensor(rng));
        }
    return rgb;
}

// A street of facades at dusk, RGB, 3 bytes per pixel: brick courses, rows of
// lit and dark windows, a road, a vignette; the noise has a deviation of
// sqrt(level / 40) levels, so lit parts are noisier than shade.
inline std::vector<uint8_t> BenchStreet(int width, int height, uint32_t seed = 4) {
    const BenchValueNoise dirt(seed);
    std::mt19937 rng(seed);
    std::normal_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> pick(0.0f, 1.0f);
    // Facades: left edge, colour, storey height, window width.
    struct Facade {
        int left;
        double r, g, b;
        int storey, window;
        bool brick;
    };
    std::vector<Facade> facades;
    for (int x = 0; x < 4000;) {
        const int w = 300 + int(pick(rng) * 500);
        facades.push_back({x, 90 + 90 * pick(rng), 60 + 70 * pick(rng), 50 + 60 * pick(rng), 160 + int(pick(rng) * 80),
                           50 + int(pick(rng) * 40), pick(rng) < 0.6f});
        x += w;
    }
    facades.push_back({4000, 0, 0, 0, 1, 1, false});
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    const double scale = 4000.0 / width;
    size_t f = 0;
    for (int y = 0; y < height; ++y) {
        f = 0;
        for (int x = 0; x < width; ++x) {
            const double u = x * scale, v = y * scale;
            while (facades[f + 1].left <= u) ++f;
            const Facade& fa = facades[f];
            const double roof = 500 + (f * 137 % 7) * 60;
            double r, g, b;
            if (v < roof) {  // dusk sky
                r = 200 - 0.15 * v;
                g = 130 - 0.02 * v;
                b = 110 + 0.12 * v;
            } else if (v > 2550) {  // road: asphalt grain and a kerb line
                const double grit = dirt.Fractal(u, v, 64, 1, 0.75f);
                const double line = std::fabs(v - 2600) < 8 ? 90 : 0;
                r = g = b = 55 + 50 * grit + line;
            } else {
                const double fx = u - fa.left, fy = v - roof;
                const double stain = dirt.Fractal(u, v, 400, 8, 0.5f);
                r = fa.r * (0.8 + 0.4 * stain);
                g = fa.g * (0.8 + 0.4 * stain);
                b = fa.b * (0.8 + 0.4 * stain);
                if (fa.brick) {  // courses of 12 px, bricks of 30, mortar 2 px
                    const int course = int(fy / 12);
                    const double bx = fx + (course & 1) * 15;
                    if (std::fmod(fy, 12) < 2 || std::fmod(bx, 30) < 2) r = g = b = 170 + 20 * stain;
                    else {
                        const double shade = 0.85 + 0.3 * dirt.At(course * 3.1, std::floor(bx / 30) * 1.7);
                        r *= shade;
                        g *= shade;
                        b *= shade;
                    }
                }
                const double sx = std::fmod(fx, fa.window * 2.0), sy = std::fmod(fy, double(fa.storey));
                if (sx > fa.window * 0.5 && sx < fa.window * 1.5 && sy > 40 && sy < fa.storey - 30) {
                    const int cell = int(fx / (fa.window * 2.0)) * 31 + int(fy / fa.storey) * 17 + int(f) * 7;
                    if (cell % 5 < 2) {  // lit: warm, brighter towards the top
                        r = 250 - 0.2 * (sy - 40);
                        g = 205 - 0.2 * (sy - 40);
                        b = 120;
                    } else {
                        r = 30 + 0.02 * fx;
                        g = 35;
                        b = 45;
                    }
                }
            }
            const double dx = u / 4000 - 0.5, dy = v / 3000 - 0.5;
            const double vignette = 1 - 0.6 * (dx * dx + dy * dy);
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            const double c[3] = {r * vignette, g * vignette, b * vignette};
            for (int k = 0; k < 3; ++k) p[k] = BenchLevel(c[k] + unit(rng) * std::sqrt(std::max(c[k], 0.0) / 40));
        }
    }
    return rgb;
}
