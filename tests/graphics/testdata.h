#pragma once
// Test data files under tests/data, found through QX_SOURCE_DIR (a Unix path;
// under Wine through the Z: drive), and plain PPM files of expected pixels.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string DataFile(const std::string& relative) {
    const char* root = std::getenv("QX_SOURCE_DIR");
    std::string path = std::string(root ? root : ".") + "/tests/data/" + relative;
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
#endif
    return path;
}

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

inline std::vector<uint8_t> ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    return std::vector<uint8_t>(text.begin(), text.end());
}
