#pragma once
// What a stroke is about to change, saved tile by tile just before each
// change: the state pushed at the press then costs what the stroke touches,
// not what the picture holds. Pixels of tiles never saved are still the ones
// the press found in the picture.
#include <cstdint>
#include <memory>
#include <vector>

#include "buffer.h"

class TouchedTiles {
public:
    static constexpr int kSide = 64;

    // For a picture of `size`; false without memory for the tile index.
    bool Start(Pair<int> size);
    // Saves from `image` every tile of `area` not saved yet. False when a
    // tile could not be allocated (the tiles saved before stay).
    bool Save(const Buffer& image, Rect area);
    // Copies the saved pixels over `target`, a picture pixel (x, y) going to
    // (x + at.x, y + at.y); clipped to target's bounds.
    void Overlay(Buffer& target, Pair<int> at) const;
    // The smallest rectangle of the picture that holds every saved tile;
    // empty when none is saved.
    Rect Extent() const { return extent_; }
    int64_t KB() const { return int64_t(count_) * (int64_t(kSide) * kSide * 4 / 1024); }
    // No tile saved: the stroke has changed nothing yet.
    bool Empty() const { return count_ == 0; }
    // Exchanges every saved tile with the pixels it covers in `picture`, a
    // picture of the size started with: done once, the picture shows what
    // the press found and the tiles hold the stroke; done again, both are
    // back. Nothing is allocated. False, with nothing changed, for a
    // picture of another size: the tiles would land on other pixels.
    bool Exchange(Buffer& picture);

    bool refusalTold = false;  // the user heard that a change could not be kept

private:
    // The part of the picture tile (column, row) covers.
    Rect TileRect(int column, int row) const;

    // The tile of (column, row), null while not saved.
    const Buffer* Tile(int column, int row) const;

    Pair<int> size_{0, 0};
    int columns_ = 0, rows_ = 0;
    // One index of tiles a row of tiles, made when the row is first touched,
    // so that starting costs nothing like the picture's size. Each tile is a
    // block of kSide x kSide pixels from the pixel heap; empty while not saved.
    std::vector<std::unique_ptr<Buffer[]>> rowsOfTiles_;
    int count_ = 0;
    Rect extent_ = Rect::Empty();
};
