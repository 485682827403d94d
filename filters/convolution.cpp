#include "convolution.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kSelected = 0x04000000u;
constexpr uint32_t kTagMask = 0xFF000000u;
// Outer weights up to this magnitude leave the 3 x 3 matrix in charge.
constexpr double kOuterLimit = 0.0039062;
// A double sum of at most 25 exact products is within 2^-20 of the true sum;
// only results this close to a half need the extended sum to round right.
constexpr double kHalfMargin = 1.0 / (1 << 18);

int Clamp255(long double v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return int(v);
}

uint32_t Pack(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

float WeightOf(int cell, int divisor) { return float((long double)cell / (long double)divisor); }

int ClampCoordinate(int v, int limit) { return v < 0 ? 0 : (v >= limit ? limit - 1 : v); }

// Rounds an inner sum to the nearest integer, halves to even. The double sum
// decides unless it lies next to a half; then the extended sum does.
template <int K>
int RoundInner(double fast, const float* w, const uint32_t* const* rows, int x, int shift, float bias) {
    const double nearest = std::nearbyint(fast);
    if (std::fabs(std::fabs(fast - nearest) - 0.5) >= kHalfMargin) {
        if (nearest <= 0) return 0;
        return nearest >= 255 ? 255 : int(nearest);
    }
    long double sum = 0;
    for (int r = 0; r < K; ++r)
        for (int c = 0; c < K; ++c)
            sum += (long double)w[r * K + c] * (long double)((rows[r][x + c] >> shift) & 0xFF);
    sum += (long double)bias;
    return Clamp255(std::nearbyint(sum));
}

template <int K>
uint32_t InnerAt(const float* w, float bias, const uint32_t* const* rows, int x) {
    // rows[r] points at the column x - K/2 of matrix row r's image row.
    double red = 0, green = 0, blue = 0;
    for (int r = 0; r < K; ++r) {
        const uint32_t* row = rows[r] + x;
        for (int c = 0; c < K; ++c) {
            const double weight = w[r * K + c];
            const uint32_t p = row[c];
            red += weight * double((p >> 16) & 0xFF);
            green += weight * double((p >> 8) & 0xFF);
            blue += weight * double(p & 0xFF);
        }
    }
    return Pack(RoundInner<K>(red + bias, w, rows, x, 16, bias), RoundInner<K>(green + bias, w, rows, x, 8, bias),
                RoundInner<K>(blue + bias, w, rows, x, 0, bias));
}

template <int K>
void InnerSpan(const float* w, float bias, const ConvolutionSource& s, uint32_t* target, int y, int from, int to,
               bool selectedOnly) {
    constexpr int k = K / 2;
    const uint32_t* rows[K];
    for (int r = 0; r < K; ++r) rows[r] = s.pixels + ptrdiff_t(y + r - k) * s.stride - k;
    const uint32_t* centre = s.pixels + ptrdiff_t(y) * s.stride;
    for (int x = from; x <= to; ++x) {
        if (selectedOnly && !(centre[x] & kSelected)) continue;
        target[x] = (target[x] & kTagMask) | InnerAt<K>(w, bias, rows, x);
    }
}

}  // namespace

bool UsesFiveByFive(const KernelValues& cells, int divisor) {
    divisor = std::max(divisor, 1);
    for (int i = 0; i < kKernelCells; ++i) {
        const int r = i / 5, c = i % 5;
        const bool outer = r == 0 || r == 4 || c == 0 || c == 4;
        if (outer && std::fabs(double(WeightOf(cells[size_t(i)], divisor))) > kOuterLimit) return true;
    }
    return false;
}

Convolution::Convolution(const KernelValues& cells, int divisor, int bias, const holes::Key& key) : key_(key) {
    divisor = std::max(divisor, 1);
    size_ = UsesFiveByFive(cells, divisor) ? 5 : 3;
    const int skip = size_ == 5 ? 0 : 1;
    for (int r = 0; r < size_; ++r)
        for (int c = 0; c < size_; ++c) {
            const int cell = cells[size_t(5 * (r + skip) + c + skip)];
            weights_[size_t(r * size_ + c)] = WeightOf(cell, divisor);
            cells_[size_t(r * size_ + c)] = cell;
            cellSum_ += cell;
        }
    divisor_ = divisor;
    bias_ = float(bias);
    biasInt_ = bias;
}

bool Convolution::IsInner(const ConvolutionSource& s, int x, int y) const {
    const int k = size_ / 2;
    return x >= k && x <= s.width - 1 - k && y >= k && y <= s.height - 1 - k;
}

uint32_t Convolution::InnerPixel(const ConvolutionSource& s, int x, int y) const {
    const int k = size_ / 2;
    const uint32_t* rows[5];
    for (int r = 0; r < size_; ++r) rows[r] = s.pixels + ptrdiff_t(y + r - k) * s.stride - k;
    return size_ == 5 ? InnerAt<5>(weights_.data(), bias_, rows, x) : InnerAt<3>(weights_.data(), bias_, rows, x);
}

// The border: clamped fetches and single-precision sums rounded after every
// addition, truncated at the end.
uint32_t Convolution::EdgePixel(const ConvolutionSource& s, int x, int y) const {
    const int k = size_ / 2;
    float sums[3] = {0, 0, 0};
    for (int r = 0; r < size_; ++r) {
        const uint32_t* row = s.pixels + ptrdiff_t(ClampCoordinate(y + r - k, s.height)) * s.stride;
        for (int c = 0; c < size_; ++c) {
            const uint32_t p = row[ClampCoordinate(x + c - k, s.width)];
            const long double weight = Weight(r, c);
            for (int ch = 0; ch < 3; ++ch) {
                const int value = int((p >> (16 - 8 * ch)) & 0xFF);
                sums[ch] = float((long double)sums[ch] + weight * (long double)value);
            }
        }
    }
    int out[3];
    for (int ch = 0; ch < 3; ++ch) out[ch] = Clamp255(std::trunc((long double)biasInt_ + (long double)sums[ch]));
    return Pack(out[0], out[1], out[2]);
}

// A pixel with holes under its matrix. The opaque neighbours' weights are
// renormalised to the matrix's own sum, so that a flat area stays flat
// beside holes. A matrix whose cells sum to nothing or less (edges, emboss),
// or whose opaque cells do, has no sum to renormalise to: there each hole
// counts as the pixel being made, so a hole's border shows no edge.
uint32_t Convolution::BesideHoles(const ConvolutionSource& s, int x, int y) const {
    const int k = size_ / 2;
    holes::Mix mix(key_);
    for (int r = 0; r < size_; ++r) {
        const uint32_t* row = s.pixels + ptrdiff_t(ClampCoordinate(y + r - k, s.height)) * s.stride;
        for (int c = 0; c < size_; ++c) mix.Add(row[ClampCoordinate(x + c - k, s.width)], cells_[size_t(r * size_ + c)]);
    }
    if (cellSum_ > 0 && mix.OpaqueWeight() > 0)
        return mix.Scaled(cellSum_, int64_t(divisor_) * mix.OpaqueWeight(), biasInt_);
    mix.Add(s.pixels[ptrdiff_t(y) * s.stride + x] & PixelTag::ColorMask, mix.HoleWeight());
    return mix.Scaled(1, divisor_, biasInt_);
}

uint32_t Convolution::KeyedPixel(const ConvolutionSource& s, int x, int y) const {
    const uint32_t centre = s.pixels[ptrdiff_t(y) * s.stride + x];
    if (key_.IsHole(centre)) return centre & PixelTag::ColorMask;
    const int k = size_ / 2;
    for (int r = 0; r < size_; ++r) {
        const uint32_t* row = s.pixels + ptrdiff_t(ClampCoordinate(y + r - k, s.height)) * s.stride;
        for (int c = 0; c < size_; ++c)
            if (key_.IsHole(row[ClampCoordinate(x + c - k, s.width)])) return BesideHoles(s, x, y);
    }
    return IsInner(s, x, y) ? InnerPixel(s, x, y) : EdgePixel(s, x, y);
}

uint32_t Convolution::FilterPixel(const ConvolutionSource& s, int x, int y) const {
    if (key_.on) return KeyedPixel(s, x, y);
    return IsInner(s, x, y) ? InnerPixel(s, x, y) : EdgePixel(s, x, y);
}

void Convolution::FilterRow(const ConvolutionSource& s, uint32_t* target, int y, int left, int right,
                            bool selectedOnly) const {
    if (s.width <= 0 || s.height <= 0 || y < 0 || y >= s.height) return;
    left = std::max(left, 0);
    right = std::min(right, s.width - 1);
    const uint32_t* centre = s.pixels + ptrdiff_t(y) * s.stride;
    if (key_.on) {
        for (int x = left; x <= right; ++x)
            if (!selectedOnly || (centre[x] & kSelected)) target[x] = (target[x] & kTagMask) | KeyedPixel(s, x, y);
        return;
    }
    auto edge = [&](int x) {
        if (selectedOnly && !(centre[x] & kSelected)) return;
        target[x] = (target[x] & kTagMask) | EdgePixel(s, x, y);
    };
    const int k = size_ / 2;
    const bool innerRow = y >= k && y <= s.height - 1 - k;
    const int from = innerRow ? std::max(left, k) : right + 1;
    const int to = innerRow ? std::min(right, s.width - 1 - k) : right;
    if (from > to) {
        for (int x = left; x <= right; ++x) edge(x);
        return;
    }
    for (int x = left; x < from; ++x) edge(x);
    if (size_ == 5)
        InnerSpan<5>(weights_.data(), bias_, s, target, y, from, to, selectedOnly);
    else
        InnerSpan<3>(weights_.data(), bias_, s, target, y, from, to, selectedOnly);
    for (int x = to + 1; x <= right; ++x) edge(x);
}
