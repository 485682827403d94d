#pragma once
// Plain PPM files of expected pixels; the data files are found by test_data.h.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "test_data.h"

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint32_t> values;  // 0x00RRGGBB, top row first
};

// Reads a plain ("P3") PPM file.
inline Pixels ReadPlainPPM(const std::string& file) {
    std::ifstream in(file);
    std::string magic;
    int maxValue = 0;
    Pixels p;
    in >> magic >> p.width >> p.height >> maxValue;
    for (int i = 0; i < p.width * p.height; ++i) {
        int r = 0, g = 0, b = 0;
        in >> r >> g >> b;
        p.values.push_back(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
    }
    if (magic != "P3" || !in) p = Pixels{};
    return p;
}
