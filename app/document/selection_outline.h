#pragma once
// The selection border as a chain of closed paths along pixel edges.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "buffer.h"
#include "geometry.h"

// Layout of the chain (little-endian): per path the start corner x and y as
// 32-bit integers, then runs of one or two bytes, then the byte 0x10; after
// the last path the 32-bit value -1. Corner (x, y) is the top-left corner of
// pixel (x, y). A run byte b holds the direction in bits 4..6 (0 up, 2 right,
// 4 down, 6 left); with bit 7 clear the length is (b & 15) + 1, with bit 7 set
// a second byte n follows and the length is (b & 15) * 256 + n + 16.
class SelectionOutline {
public:
    enum Direction : uint8_t { Up = 0, Right = 2, Down = 4, Left = 6 };
    static constexpr size_t InitialBytes = 8192;
    static constexpr uint8_t PathEnd = 0x10;
    static constexpr int32_t ListEnd = -1;
    static constexpr int32_t LongestRun = 4111;

    // A chain with its first block, or null when that cannot be had. Blocks
    // never grow past maxBytes (a limit for tests of the full-chain path).
    static std::unique_ptr<SelectionOutline> Create(size_t maxBytes = SIZE_MAX);

    const uint8_t* Data() const { return data_.get(); }
    size_t Size() const { return used_; }
    size_t Capacity() const { return capacity_; }

    // Writing. Every call either writes all its bytes or nothing and returns
    // false; room for closing an open path and the list is always kept back,
    // so Finish never fails and the chain is always well formed.
    bool BeginPath(int32_t x, int32_t y);
    bool AppendRun(Direction d, int64_t length);  // split into pieces of at most 4111
    void EndPath();
    void Finish();  // ends an open path, then writes the list end
    bool InPath() const { return inPath_; }
    bool Finished() const { return finished_; }

private:
    SelectionOutline() = default;
    bool Room(size_t bytes);
    void Put(const uint8_t* bytes, size_t count);

    std::unique_ptr<uint8_t[]> data_;
    size_t capacity_ = 0;
    size_t used_ = 0;
    size_t maxBytes_ = SIZE_MAX;
    bool inPath_ = false;
    bool finished_ = false;
};

// Reads a chain path by path. Stops at the list end, at the end of the data
// and at any byte that is not a run, so it never reads past the chain.
class OutlineReader {
public:
    explicit OutlineReader(const SelectionOutline& chain) : OutlineReader(chain.Data(), chain.Size()) {}
    OutlineReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The next path's start corner; false at the list end.
    bool NextPath(Pair<int>& start);
    // The next run of the current path; false at its end byte.
    bool NextRun(SelectionOutline::Direction& d, int32_t& length);
    size_t Offset() const { return pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool inPath_ = false;
};

// The selection box, stored left, right, top, bottom.
struct SelectionBox {
    int32_t left = 0x10000;
    int32_t right = -1;
    int32_t top = 0x10000;
    int32_t bottom = -1;
};

// Traces the borders of the pixels whose bits 26 and 25 differ inside the box,
// clockwise, holes and islands included; bit 25 must be clear inside the box
// and is clear there afterwards. Null when nothing is selected or no chain
// can be had. A chain that cannot grow ends early but stays well formed.
std::unique_ptr<SelectionOutline> TraceOutline(Buffer& image, const SelectionBox& box,
                                               size_t maxBytes = SIZE_MAX);

// The chain scaled by the zoom factor into view pixels; null when no chain
// can be had.
std::unique_ptr<SelectionOutline> ScaleOutlineChain(const SelectionOutline& outline, float zoom,
                                                    size_t maxBytes = SIZE_MAX);

// The corners of a view chain where the dash pattern of the marching ants
// changes colour, inside the visible rectangle: plot(x, y, colour) with colour
// 0 (black) or 0xFFFFFF (white).
template <class Plot>
void ForEachAntsCorner(const SelectionOutline& viewOutline, int phase, const Rect& visible, Plot plot);

// Dash colour of view corner (x, y) at a phase: 6 black, 6 white.
inline uint32_t AntsColour(int phase, int64_t x, int64_t y) {
    int64_t v = (int64_t(phase) + x + y) % 12;
    if (v < 0) v += 12;
    return v < 6 ? 0u : 0xFFFFFFu;
}

template <class Plot>
void ForEachAntsCorner(const SelectionOutline& viewOutline, int phase, const Rect& visible, Plot plot) {
    OutlineReader reader(viewOutline);
    Pair<int> start;
    while (reader.NextPath(start)) {
        int64_t x = start.x, y = start.y;
        SelectionOutline::Direction d;
        int32_t length;
        while (reader.NextRun(d, length)) {
            const int64_t dx = d == SelectionOutline::Right ? 1 : d == SelectionOutline::Left ? -1 : 0;
            const int64_t dy = d == SelectionOutline::Down ? 1 : d == SelectionOutline::Up ? -1 : 0;
            // Corners 0 .. length-1 of the run; the end corner starts the next run.
            for (int64_t i = 0; i < length; ++i) {
                const int64_t cx = x + dx * i, cy = y + dy * i;
                const bool inside = cx >= visible.left && cx <= visible.right && cy >= visible.top &&
                                    cy <= visible.bottom;
                if (!inside) {
                    // Past the visible area in the direction of travel: nothing more of this run shows.
                    if ((dy < 0 && cy < visible.top) || (dy > 0 && cy > visible.bottom) ||
                        (dx < 0 && cx < visible.left) || (dx > 0 && cx > visible.right) ||
                        (dx != 0 && (cy < visible.top || cy > visible.bottom)) ||
                        (dy != 0 && (cx < visible.left || cx > visible.right)))
                        break;
                    continue;
                }
                int64_t m = (int64_t(phase) + cx + cy) % 6;
                if (m < 0) m += 6;
                if (i == 0 || m == 0) plot(int(cx), int(cy), AntsColour(phase, cx, cy));
            }
            x += dx * length;
            y += dy * length;
        }
    }
}
