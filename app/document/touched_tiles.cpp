/*
 * Keeps copies of picture pixels in square tiles and can lay them over another buffer or swap them
 * with the picture. Start sizes the grid, Save fills tiles and widens extent_, Overlay looks only
 * inside extent_, and Exchange walks the whole grid. A tile at the right or bottom edge is full
 * size in memory, but only the part TileRect gives holds picture pixels.
 */
#include "document/touched_tiles.h"

#include <algorithm>
#include <new>

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;

// A borrowed view of one tile's pixels, with the picture coordinates of the
// part it covers.
Buffer TileView(uint32_t* memory, const Rect& part) {
    Buffer view;
    // The rows stay kSide pixels apart even when the part is narrower, because an edge tile is
    // allocated full size.
    view.Alloc(Pair<int>{int(part.Width()), int(part.Height())}, memory, TouchedTiles::kSide);
    view.bounds = part;
    return view;
}

}  // namespace

bool TouchedTiles::Start(Pair<int> size) {
    size_ = size;
    // Rounded up, so a partly filled last tile counts: a width of 130 gives (130 + 63) / 64 = 3
    // columns.
    columns_ = size.x > 0 ? (size.x + kSide - 1) / kSide : 0;
    rows_ = size.y > 0 ? (size.y + kSide - 1) / kSide : 0;
    rowsOfTiles_.clear();
    count_ = 0;
    extent_ = Rect::Empty();
    try {
        rowsOfTiles_.resize(size_t(rows_));
    } catch (const std::bad_alloc&) {
        // size_ is already set here while the row table is empty, so Save must not be called after
        // a false return.
        return false;
    }
    return true;
}

const Buffer* TouchedTiles::Tile(int column, int row) const {
    const auto& tiles = rowsOfTiles_[size_t(row)];
    return tiles && !tiles[size_t(column)].Empty() ? &tiles[size_t(column)] : nullptr;
}

Rect TouchedTiles::TileRect(int column, int row) const {
    const int left = column * kSide, top = row * kSide;
    // Both ends are inclusive. With a width of 130, column 2 covers x from 128 to min(192, 130) -
    // 1 = 129.
    return Rect{left, top, std::min(left + kSide, size_.x) - 1, std::min(top + kSide, size_.y) - 1};
}

bool TouchedTiles::Save(const Buffer& image, Rect area) {
    // The clip keeps the tile indexes below within the grid; an area wholly outside leaves nothing
    // to save and counts as success.
    area = area.Intersect(Rect{0, 0, size_.x - 1, size_.y - 1}).Intersect(image.bounds);
    if (area.IsEmpty() || image.Empty()) return true;
    for (int row = area.top / kSide; row <= area.bottom / kSide; ++row) {
        auto& tiles = rowsOfTiles_[size_t(row)];
        if (!tiles) {
            tiles.reset(new (std::nothrow) Buffer[size_t(columns_)]);
            if (!tiles) return false;
        }
        for (int column = area.left / kSide; column <= area.right / kSide; ++column) {
            Buffer& tile = tiles[size_t(column)];
            // The first copy wins: saving again would replace the pixels from before the stroke
            // with the stroke's own.
            if (!tile.Empty()) continue;
            if (!tile.Alloc(Pair<int>{kSide, kSide})) return false;
            const Rect part = TileRect(column, row);
            const size_t width = size_t(part.Width());
            for (int y = part.top; y <= part.bottom; ++y)
                std::copy_n(image.At(part.left, y), width, tile.At(0, y - part.top));
            ++count_;
            extent_ = extent_.IsEmpty() ? part
                                        : Rect{std::min(extent_.left, part.left), std::min(extent_.top, part.top),
                                               std::max(extent_.right, part.right),
                                               std::max(extent_.bottom, part.bottom)};
        }
    }
    return true;
}

void TouchedTiles::Overlay(Buffer& target, Pair<int> at) const {
    if (target.Empty() || count_ == 0) return;
    // The target's bounds in picture coordinates, within what was saved.
    const Rect wanted = Rect{int32_t(int64_t(target.bounds.left) - at.x), int32_t(int64_t(target.bounds.top) - at.y),
                             int32_t(int64_t(target.bounds.right) - at.x),
                             int32_t(int64_t(target.bounds.bottom) - at.y)}
                            .Intersect(extent_);
    if (wanted.IsEmpty()) return;
    for (int row = wanted.top / kSide; row <= wanted.bottom / kSide; ++row) {
        for (int column = wanted.left / kSide; column <= wanted.right / kSide; ++column) {
            const Buffer* tile = Tile(column, row);
            if (tile == nullptr) continue;
            Buffer view = TileView(tile->pixels, TileRect(column, row));
            target.Copy(view, at, kAll);
        }
    }
}

bool TouchedTiles::Exchange(Buffer& picture) {
    if (picture.Width() != size_.x || picture.Height() != size_.y) return false;
    const Pair<int> origin{picture.bounds.left, picture.bounds.top};
    for (int row = 0; row < rows_; ++row) {
        if (!rowsOfTiles_[size_t(row)]) continue;
        for (int column = 0; column < columns_; ++column) {
            Buffer& tile = rowsOfTiles_[size_t(row)][size_t(column)];
            if (tile.Empty()) continue;
            const Rect part = TileRect(column, row);
            const size_t width = size_t(part.Width());
            for (int y = part.top; y <= part.bottom; ++y) {
                // Tiles count from (0, 0), so the picture's own origin is added.
                uint32_t* pixels = picture.At(origin.x + part.left, origin.y + y);
                std::swap_ranges(pixels, pixels + width, tile.At(0, y - part.top));
            }
        }
    }
    return true;
}
