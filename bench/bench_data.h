#pragma once
// What every benchmark shares: the clock, and generated pictures (a photo and
// a screenshot) for the codec benchmarks. Timing in turns: bench_table.h.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

// Seconds from start until now, on the steady clock.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The size of the generated photo and screenshot: 4000 x 3000, or a quarter
// of each side when QX_BENCH_QUICK is set (a check that everything runs).
struct BenchSize {
    int width, height;
};
inline BenchSize BenchPictureSize() {
    const char* quick = std::getenv("QX_BENCH_QUICK");
    return quick && *quick ? BenchSize{1000, 750} : BenchSize{4000, 3000};
}

// A photo-like scene (smooth shading, texture and sensor noise), RGB, 3 bytes
// per pixel.
inline std::vector<uint8_t> BenchPhoto(int width, int height, uint32_t seed = 1) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 2.5);
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double u = double(x) / width, v = double(y) / height;
            double sky = v < 0.45 ? 1.0 : 0.0;
            double hills = 0.5 + 0.5 * std::sin(u * 9.0 + std::sin(v * 7.0) * 2.0) * std::cos(v * 5.0 + u * 3.0);
            double texture = 0.5 + 0.5 * std::sin(x * 0.37 + std::sin(y * 0.21) * 3.0) * std::sin(y * 0.29);
            double r = sky ? 120 + 80 * v : 60 + 90 * hills + 30 * texture;
            double g = sky ? 160 + 60 * v : 80 + 100 * hills + 25 * texture;
            double b = sky ? 230 - 40 * v : 40 + 50 * hills + 20 * texture;
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            p[0] = uint8_t(std::clamp(r + noise(rng), 0.0, 255.0));
            p[1] = uint8_t(std::clamp(g + noise(rng), 0.0, 255.0));
            p[2] = uint8_t(std::clamp(b + noise(rng), 0.0, 255.0));
        }
    return rgb;
}

// A screenshot-like scene (flat areas, text-like glyph rows, window frames),
// RGB, 3 bytes per pixel.
inline std::vector<uint8_t> BenchScreen(int width, int height, uint32_t seed = 2) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    // A fixed set of 8 x 12 glyphs makes text rows repeat the way real text does.
    std::vector<uint16_t> glyphs(64 * 12);
    for (auto& g : glyphs) g = uint16_t(rng() & 0xFF);
    std::vector<int> text(size_t(width / 8 + 1) * (height / 16 + 1));
    for (auto& t : text) t = rng() % 7 == 0 ? -1 : int(rng() % 64);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t r = 236, g = 236, b = 236;
            if (y < 24) r = 40, g = 80, b = uint8_t(140 + x * 100 / width);  // title bar
            else if (x < 200) r = 250, g = 250, b = 252;                    // side panel
            if (y >= 24 && (x == 200 || y % 160 == 0)) r = g = b = 160;     // frames
            int row = y % 16, cell = (y / 16) * (width / 8 + 1) + x / 8;
            if (y >= 24 && row < 12 && text[size_t(cell)] >= 0 && (y / 16) % 5 != 4) {
                uint16_t bits = glyphs[size_t(text[size_t(cell)]) * 12 + row];
                if (bits >> (x % 8) & 1) r = g = b = 20;
            }
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    return rgb;
}
