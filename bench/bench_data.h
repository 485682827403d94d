#pragma once
// What every benchmark shares: the clock, and generated photo-like pictures
// for the codec benchmarks: a smooth scene, and the same scene with the sensor
// noise of a high-ISO shot (the screenshot: bench_screen.h). Timing in turns:
// bench_table.h.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// Seconds from start until now, on the steady clock.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The size of the generated pictures: 4000 x 3000, or a quarter of each side
// when QX_BENCH_QUICK is set (a check that everything runs).
struct BenchSize {
    int width, height;
};
inline BenchSize BenchPictureSize() {
    const char* quick = std::getenv("QX_BENCH_QUICK");
    return quick && *quick ? BenchSize{1000, 750} : BenchSize{4000, 3000};
}

// Sensor noise of this standard deviation (in levels) on the noisy photo.
constexpr double kBenchSensorNoise = 2.6;

// A photo-like scene, RGB, 3 bytes per pixel: sky, hills and foliage shaded
// smoothly, with detail at a few pixels' scale rather than at every pixel.
// `noise` adds sensor noise of that deviation: mostly in brightness, with a
// third as much in colour, as a camera's demosaiced output has; the smooth
// photo keeps a trace of it (0.8 levels), as a picture from a camera does.
inline std::vector<uint8_t> BenchPhoto(int width, int height, double noise = 0.8, uint32_t seed = 1) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> luma(0.0f, float(noise)), chroma(0.0f, float(noise / 3));
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    const double horizon = 0.42;
    for (int y = 0; y < height; ++y) {
        const double v = double(y) / height;
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            double r, g, b;
            const double ridge = horizon + 0.06 * std::sin(u * 7.0) + 0.03 * std::sin(u * 23.0 + 1.0);
            if (v < ridge) {  // sky: a gradient with a soft cloud band
                const double cloud = std::exp(-std::pow((v - 0.18 - 0.05 * std::sin(u * 3.0)) * 9.0, 2.0)) *
                                     (0.6 + 0.4 * std::sin(u * 11.0 + v * 4.0));
                r = 110 + 90 * v + 90 * cloud;
                g = 150 + 60 * v + 70 * cloud;
                b = 225 - 30 * v + 20 * cloud;
            } else {  // land: broad shading and foliage blobs a few pixels wide
                const double d = (v - ridge) / (1.0 - ridge);
                const double shade = 0.5 + 0.5 * std::sin(u * 9.0 + std::sin(v * 7.0) * 2.0) * std::cos(v * 5.0 + u * 3.0);
                const double leaf = 0.5 + 0.25 * std::sin(x * 0.11 + std::sin(y * 0.07) * 2.0) +
                                    0.25 * std::sin(y * 0.13 + std::cos(x * 0.05) * 2.0);
                r = 50 + 70 * shade + 35 * leaf + 30 * d;
                g = 75 + 85 * shade + 30 * leaf + 10 * d;
                b = 35 + 40 * shade + 15 * leaf;
            }
            float n = noise > 0 ? luma(rng) : 0.0f;
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            const double c[3] = {r, g, b};
            for (int k = 0; k < 3; ++k) {
                const double e = noise > 0 ? n + chroma(rng) : 0.0;
                p[k] = uint8_t(std::clamp(std::lround(c[k] + e), 0L, 255L));
            }
        }
    }
    return rgb;
}
