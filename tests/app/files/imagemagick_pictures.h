#pragma once
// Pictures that ImageMagick draws for the tests, and files it reads back
// pixel by pixel: the outside judge of what our savers wrote.
#include <cstdint>
#include <string>
#include <vector>

#include "app/files/image_io_support.h"
#include "app/files/unix_command.h"

struct PixelArea {
    int left, top, right, bottom;
    bool Holds(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// A filled rectangle of a drawing.
struct DrawnSquare {
    PixelArea area;
    const char* colour;  // as ImageMagick names it
    uint32_t pixel;
    int alpha;
};

// ImageMagick's arguments for a drawing on a fully transparent ground.
inline std::string DrawCommand(int width, int height, const std::vector<DrawnSquare>& squares) {
    std::string command = "-size " + std::to_string(width) + "x" + std::to_string(height) + " xc:none";
    for (const DrawnSquare& s : squares)
        command += " -fill '" + std::string(s.colour) + "' -draw 'rectangle " + std::to_string(s.area.left) + "," +
                   std::to_string(s.area.top) + " " + std::to_string(s.area.right) + "," +
                   std::to_string(s.area.bottom) + "'";
    return command;
}

struct Rgba {
    uint32_t pixel;  // 0x00RRGGBB
    int alpha;
};

// The file as ImageMagick reads it, row by row; empty when it cannot.
inline std::vector<Rgba> ReadBackWithImageMagick(const UnixFolder& dir, const std::string& name) {
    std::vector<Rgba> pixels;
    if (RunUnix("convert " + dir.Unix(name) + " -depth 8 rgba:" + dir.Unix(name + ".rgba")) != 0) return pixels;
    const std::string raw = ReadBytes(dir.Windows(name + ".rgba"));
    for (size_t i = 0; i + 3 < raw.size(); i += 4) {
        const auto b = [&](size_t k) { return uint32_t(uint8_t(raw[i + k])); };
        pixels.push_back({b(0) << 16 | b(1) << 8 | b(2), int(b(3))});
    }
    return pixels;
}
