#pragma once
// The custom filter's convolution: a 5 x 5 matrix of integer cells over a
// divisor and a bias, narrowed to its inner 3 x 3 when the outer ring weighs
// nothing. Portable: it works on bare 32-bit pixel rows.
#include <array>
#include <cstddef>
#include <cstdint>

#include "holes.h"

constexpr int kKernelCells = 25;
using KernelValues = std::array<int16_t, kKernelCells>;

// The pixels a run reads: width x height, row y at pixels + y * stride.
struct ConvolutionSource {
    const uint32_t* pixels = nullptr;
    ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;
};

class Convolution {
public:
    // A divisor below 1 counts as 1. With a key, holes are absent: a hole
    // stays a hole and an opaque pixel is made from its opaque neighbours.
    Convolution(const KernelValues& cells, int divisor, int bias, const holes::Key& key = holes::Key());

    // 3 or 5.
    int Size() const { return size_; }
    // The weight at matrix row r, column c (0 .. Size() - 1).
    float Weight(int r, int c) const { return weights_[size_t(r) * size_t(size_) + size_t(c)]; }

    // Filters columns left .. right of row y of `source` into target[left ..
    // right] (target points at column 0 of the row). Each written pixel keeps
    // its own tag byte in target. With selectedOnly, only pixels whose source
    // pixel carries the selection bit are written.
    void FilterRow(const ConvolutionSource& source, uint32_t* target, int y, int left, int right,
                   bool selectedOnly) const;
    // The colour (tag byte 0) one pixel gets.
    uint32_t FilterPixel(const ConvolutionSource& source, int x, int y) const;

    // Whether a pixel lies where every neighbour is inside the image.
    bool IsInner(const ConvolutionSource& source, int x, int y) const;

private:
    uint32_t InnerPixel(const ConvolutionSource& source, int x, int y) const;
    uint32_t EdgePixel(const ConvolutionSource& source, int x, int y) const;
    // The colour with holes counted as absent (the key is on).
    uint32_t KeyedPixel(const ConvolutionSource& source, int x, int y) const;
    uint32_t BesideHoles(const ConvolutionSource& source, int x, int y) const;

    int size_ = 3;
    std::array<float, kKernelCells> weights_{};
    float bias_ = 0;
    int biasInt_ = 0;
    holes::Key key_;
    // The integer cells of the matrix in use, their divisor and their sum.
    std::array<int, kKernelCells> cells_{};
    int divisor_ = 1;
    int64_t cellSum_ = 0;
};

// Whether the cells over the divisor need the 5 x 5 matrix: some outer cell's
// weight exceeds 0.0039062 in magnitude (so 1/256 counts).
bool UsesFiveByFive(const KernelValues& cells, int divisor);
