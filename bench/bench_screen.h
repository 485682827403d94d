#pragma once
// The codec benchmarks' screenshot: window furniture and running text drawn in
// anti-aliased letters of a real font (FreeType, the Debian font package's
// DejaVu Sans), as a desktop shows them.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// The font the screenshot's text is drawn in, a Debian font package's.
inline const char* BenchFontFile() {
    static const char* const candidates[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                             "/usr/share/fonts/TTF/DejaVuSans.ttf"};
    for (const char* f : candidates)
        if (std::FILE* file = std::fopen(f, "rb")) {
            std::fclose(file);
            return f;
        }
    std::fprintf(stderr, "bench: no DejaVu Sans font (install fonts-dejavu-core)\n");
    std::exit(1);
}

// Anti-aliased text on an RGB picture: each glyph rendered once by FreeType in
// 256 grey levels and blended over whatever is below, as a desktop draws it.
class BenchText {
public:
    explicit BenchText(int pixels) {
        if (FT_Init_FreeType(&library_) || FT_New_Face(library_, BenchFontFile(), 0, &face_) ||
            FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixels))) {
            std::fprintf(stderr, "bench: FreeType cannot load the font\n");
            std::exit(1);
        }
        for (int c = 32; c < 127; ++c) {
            Glyph& g = glyphs_[size_t(c)];
            if (FT_Load_Char(face_, FT_ULong(c), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) continue;
            const FT_GlyphSlot s = face_->glyph;
            g.width = int(s->bitmap.width);
            g.rows = int(s->bitmap.rows);
            g.left = s->bitmap_left;
            g.top = s->bitmap_top;
            g.advance = int(s->advance.x >> 6);
            g.cover.resize(size_t(g.width) * g.rows);
            for (int y = 0; y < g.rows; ++y)
                std::memcpy(&g.cover[size_t(y) * g.width], s->bitmap.buffer + ptrdiff_t(y) * s->bitmap.pitch,
                            size_t(g.width));
        }
        ascent_ = int(face_->size->metrics.ascender >> 6);
    }
    ~BenchText() {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    BenchText(const BenchText&) = delete;
    BenchText& operator=(const BenchText&) = delete;

    // Draws the text with its top at y; returns the x after its last letter.
    int Draw(std::vector<uint8_t>& rgb, int width, int height, int x, int y, const std::string& text,
             const std::array<uint8_t, 3>& colour) const {
        const int base = y + ascent_;
        for (unsigned char c : text) {
            const Glyph& g = glyphs_[c < 127 ? c : '?'];
            for (int gy = 0; gy < g.rows; ++gy) {
                const int py = base - g.top + gy;
                if (py < 0 || py >= height) continue;
                for (int gx = 0; gx < g.width; ++gx) {
                    const int px = x + g.left + gx;
                    const unsigned a = g.cover[size_t(gy) * g.width + gx];
                    if (px < 0 || px >= width || a == 0) continue;
                    uint8_t* p = &rgb[(size_t(py) * width + px) * 3];
                    for (int k = 0; k < 3; ++k) p[k] = uint8_t((p[k] * (255 - a) + colour[size_t(k)] * a + 127) / 255);
                }
            }
            x += g.advance;
        }
        return x;
    }
    int Width(const std::string& text) const {
        int w = 0;
        for (unsigned char c : text) w += glyphs_[c < 127 ? c : '?'].advance;
        return w;
    }

private:
    struct Glyph {
        int width = 0, rows = 0, left = 0, top = 0, advance = 0;
        std::vector<uint8_t> cover;
    };
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    std::array<Glyph, 128> glyphs_{};
    int ascent_ = 0;
};

// A screenshot-like scene, RGB, 3 bytes per pixel: a title bar, a side panel
// of names, windows with frames and toolbars, and paragraphs of running text
// in anti-aliased 13-pixel letters.
inline std::vector<uint8_t> BenchScreen(int width, int height, uint32_t seed = 2) {
    static const char* const words[] = {
        "the", "picture", "of", "and", "a", "window", "to", "colour", "brush", "is", "in", "palette", "layer", "for",
        "with", "Open", "Save", "filter", "size", "pixels", "mask", "selection", "zoom", "tool", "on", "each",
        "Quillix", "image", "print", "that", "from", "edge", "blur", "sharpen", "contrast", "by", "Undo", "at",
        "file", "JPEG", "PNG", "4000", "x", "3000", "100%", "options", "gradient", "text", "stamp", "noise"};
    std::mt19937 rng(seed);
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    auto fill = [&](int x0, int y0, int x1, int y1, std::array<uint8_t, 3> c) {
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) std::memcpy(&rgb[(size_t(y) * width + x) * 3], c.data(), 3);
    };
    auto sentence = [&](int maxWidth, const BenchText& font) {
        std::string line;
        for (;;) {
            const std::string next = (line.empty() ? "" : line + " ") + words[rng() % (sizeof words / sizeof *words)];
            if (font.Width(next) > maxWidth) return line;
            line = next;
        }
    };
    const BenchText font(13), title(15);
    fill(0, 0, width, height, {236, 236, 236});
    // Title bar with a gradient and the caption.
    for (int x = 0; x < width; ++x) fill(x, 0, x + 1, 26, {40, 80, uint8_t(140 + x * 100 / width)});
    title.Draw(rgb, width, height, 10, 5, "Quillix - photo.jpg (100%)", {255, 255, 255});
    // Side panel: a list of file names.
    fill(0, 26, 220, height, {250, 250, 252});
    for (int y = 34; y + 18 < height; y += 20) font.Draw(rgb, width, height, 8, y, sentence(200, font), {30, 30, 30});
    fill(220, 26, 221, height, {160, 160, 160});
    // Windows: frame, caption strip, toolbar of buttons, then paragraphs.
    for (int top = 40; top < height; top += 420) {
        for (int left = 240; left < width; left += 940) {
            const int right = std::min(width - 4, left + 900), bottom = std::min(height - 4, top + 400);
            fill(left, top, right, bottom, {255, 255, 255});
            fill(left, top, right, top + 22, {214, 220, 230});
            font.Draw(rgb, width, height, left + 6, top + 4, sentence(400, font), {0, 0, 0});
            for (int b = 0; b < 12; ++b) fill(left + 6 + b * 28, top + 28, left + 30 + b * 28, top + 52, {226, 226, 226});
            for (int y = top + 62; y + 16 < bottom; y += 18) {
                if (rng() % 6 == 0) continue;  // paragraph breaks
                font.Draw(rgb, width, height, left + 10, y, sentence(right - left - 20, font), {20, 20, 20});
            }
            fill(left, top, right, top + 1, {120, 120, 120});
            fill(left, bottom - 1, right, bottom, {120, 120, 120});
        }
    }
    return rgb;
}
