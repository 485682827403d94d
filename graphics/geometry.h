#pragma once
#include <cstdint>

// A point, offset or size; passed by value.
template <typename T>
struct Pair {
    T x{};
    T y{};
    friend bool operator==(const Pair&, const Pair&) = default;
};

// Inclusive rectangle: covers columns left..right and rows top..bottom.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = -1;
    int32_t bottom = -1;

    static constexpr int32_t UnboundedLeft = -2147483647;  // 0x80000001

    static constexpr Rect Empty() { return Rect{0, 0, -1, -1}; }
    static constexpr Rect Unbounded() { return Rect{-2147483647, -2147483647, 2147483647, 2147483647}; }

    constexpr bool IsEmpty() const { return left > right || top > bottom; }
    // Sizes in 64 bits: the unbounded rectangle is wider than an int.
    constexpr int64_t Width() const { return IsEmpty() ? 0 : int64_t(right) - left + 1; }
    constexpr int64_t Height() const { return IsEmpty() ? 0 : int64_t(bottom) - top + 1; }

    // Intersection; an empty result is always (0, 0, -1, -1).
    constexpr Rect Intersect(const Rect& o) const {
        Rect r{left > o.left ? left : o.left, top > o.top ? top : o.top,
               right < o.right ? right : o.right, bottom < o.bottom ? bottom : o.bottom};
        return r.IsEmpty() ? Empty() : r;
    }

    friend bool operator==(const Rect&, const Rect&) = default;
};
static_assert(sizeof(Rect) == 16, "Rect is four 32-bit integers");
