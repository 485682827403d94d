#pragma once
// A hole (a transparent pixel) is a pixel of the picture's key colour. Every
// command that computes a pixel from several goes through these helpers, so
// that the key never mixes into a colour and a hole stays a hole; wherever a
// picture leaves the program without transparency its holes become white.
#include <cstdint>
#include <optional>

#include "buffer.h"

namespace holes {

// White: what a hole becomes where transparency cannot go (paper, opaque files).
constexpr uint32_t Paper = 0x00FFFFFFu;

// A picture's key. Without one the picture has no holes.
struct Key {
    bool on = false;
    uint32_t colour = 0;  // 0x00RRGGBB

    Key() = default;
    explicit Key(uint32_t keyColour) : on(true), colour(keyColour & PixelTag::ColorMask) {}
    explicit Key(const std::optional<uint32_t>& keyColour) {
        if (keyColour) *this = Key(*keyColour);
    }

    bool IsHole(uint32_t pixel) const { return on && (pixel & PixelTag::ColorMask) == colour; }
};

// A weighted sum of pixels in which holes count as absent: their weight is
// kept apart, so the colour is renormalised over the opaque pixels only.
class Mix {
public:
    explicit Mix(const Key& key) : key_(key) {}

    void Reset() { r_ = g_ = b_ = opaque_ = holes_ = 0; }

    void Add(uint32_t pixel, int64_t weight) {
        if (key_.IsHole(pixel)) {
            holes_ += weight;
            return;
        }
        r_ += int64_t((pixel >> 16) & 0xFF) * weight;
        g_ += int64_t((pixel >> 8) & 0xFF) * weight;
        b_ += int64_t(pixel & 0xFF) * weight;
        opaque_ += weight;
    }

    int64_t OpaqueWeight() const { return opaque_; }
    int64_t HoleWeight() const { return holes_; }
    bool AnyOpaque() const { return opaque_ != 0; }
    // A resampled pixel is a hole where most of what it covers is holes.
    bool MostlyHoles() const { return holes_ > opaque_ || opaque_ <= 0; }

    // The weighted mean of the opaque pixels, rounded, each channel 0..255;
    // 0 when there were none.
    uint32_t Mean() const {
        if (opaque_ <= 0) return 0;
        return Channel(r_, opaque_) << 16 | Channel(g_, opaque_) << 8 | Channel(b_, opaque_);
    }

    // The sums over the opaque pixels, each scaled by scaleNum / scaleDen
    // (a kernel's own divisor and renormalisation), plus `bias`, rounded and
    // clamped.
    uint32_t Scaled(int64_t scaleNum, int64_t scaleDen, int64_t bias = 0) const {
        if (scaleDen == 0) return 0;
        return Channel(r_ * scaleNum + bias * scaleDen, scaleDen) << 16 |
               Channel(g_ * scaleNum + bias * scaleDen, scaleDen) << 8 |
               Channel(b_ * scaleNum + bias * scaleDen, scaleDen);
    }

    int64_t Red() const { return r_; }
    int64_t Green() const { return g_; }
    int64_t Blue() const { return b_; }

private:
    static uint32_t Channel(int64_t sum, int64_t den) {
        if (den < 0) sum = -sum, den = -den;
        const int64_t v = sum >= 0 ? (sum + den / 2) / den : -((-sum + den / 2) / den);
        return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }

    Key key_;
    int64_t r_ = 0, g_ = 0, b_ = 0;
    int64_t opaque_ = 0, holes_ = 0;
};

// Every hole inside the buffer becomes `colour` (white by default); the tag
// byte of each pixel stays. For copies that leave the program.
inline void Flatten(Buffer& image, const Key& key, uint32_t colour = Paper) {
    if (!key.on || image.Empty()) return;
    for (int y = image.bounds.top; y <= image.bounds.bottom; ++y) {
        uint32_t* p = image.At(image.bounds.left, y);
        for (int x = image.bounds.left; x <= image.bounds.right; ++x, ++p)
            if (key.IsHole(*p)) *p = (*p & PixelTag::TagMask) | (colour & PixelTag::ColorMask);
    }
}

// What a filter wrote where `before` has a hole is dropped: each such pixel
// of `result` gets its colour from `before` again and keeps its own tag byte.
// Coordinate for coordinate, over `area` within both buffers.
inline void Restore(Buffer& result, const Buffer& before, const Key& key, const Rect& area) {
    if (!key.on || result.Empty() || before.Empty()) return;
    const Rect r = area.Intersect(result.bounds).Intersect(before.bounds);
    if (r.IsEmpty()) return;
    for (int y = r.top; y <= r.bottom; ++y) {
        uint32_t* out = result.At(r.left, y);
        const uint32_t* in = before.At(r.left, y);
        for (int x = r.left; x <= r.right; ++x, ++out, ++in)
            if (key.IsHole(*in)) *out = (*out & PixelTag::TagMask) | (*in & PixelTag::ColorMask);
    }
}

inline void Restore(Buffer& result, const Buffer& before, const Key& key) {
    Restore(result, before, key, before.bounds);
}

// The whole of `source` resampled onto the whole of `target` (allocated at the
// size wanted), holes counted as absent: a target pixel is the mean of the
// opaque pixels its box of the source covers, or `holeColour` where most of
// that box is holes. Enlarging takes the pixel under the target's centre.
inline void Resample(Buffer& target, const Buffer& source, const Key& key, uint32_t holeColour) {
    if (target.Empty() || source.Empty()) return;
    const int64_t tw = target.Width(), th = target.Height();
    const int64_t sw = source.Width(), sh = source.Height();
    // Source span [lo, hi) of target index i along an axis.
    auto span = [](int64_t i, int64_t from, int64_t to, int64_t& lo, int64_t& hi) {
        lo = i * from / to;
        hi = (i + 1) * from / to;
        if (hi <= lo) {
            lo = (2 * i + 1) * from / (2 * to);
            hi = lo + 1;
        }
    };
    Mix mix(key);
    for (int64_t y = 0; y < th; ++y) {
        int64_t y0, y1;
        span(y, sh, th, y0, y1);
        uint32_t* out = target.At(target.bounds.left, target.bounds.top + int(y));
        for (int64_t x = 0; x < tw; ++x) {
            int64_t x0, x1;
            span(x, sw, tw, x0, x1);
            mix.Reset();
            for (int64_t sy = y0; sy < y1; ++sy) {
                const uint32_t* row = source.At(source.bounds.left, source.bounds.top + int(sy));
                for (int64_t sx = x0; sx < x1; ++sx) mix.Add(row[sx], 1);
            }
            out[x] = mix.MostlyHoles() ? holeColour & PixelTag::ColorMask : mix.Mean();
        }
    }
}

}  // namespace holes
