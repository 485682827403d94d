/*
 * Turns the selection tags of an image into a compact byte chain of border paths, and scales such
 * a chain. In TraceOutline a Tracer finds a start pixel and walks its border, RunWriter joins the
 * single steps into runs, and SelectionOutline encodes them. Each finished path is read back
 * through OutlineReader to mark the pixels it encloses, which steers the search for the next one.
 * A chain is written in the order BeginPath, AppendRun, EndPath, and Finish closes it for good.
 */
#include "document/selection_outline.h"

#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// Bytes kept back for closing: the path end byte and the list end.
constexpr size_t kClosingBytes = 1 + 4;

// Writes the lowest byte first, one byte at a time, so the chain depends neither on the machine's
// byte order nor on alignment. GetInt32 is the inverse.
void PutInt32(uint8_t* at, int32_t value) {
    const uint32_t v = uint32_t(value);
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

int32_t GetInt32(const uint8_t* at) {
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

// Bytes a run of this length takes in pieces of at most 4111.
size_t RunBytes(int64_t length) {
    // A length of 5000 splits into 4111 and 889 and takes 2 + 2 bytes; 4121 leaves a rest of 10,
    // which fits one byte, and takes 3.
    const int64_t whole = length / SelectionOutline::LongestRun;
    const int64_t rest = length % SelectionOutline::LongestRun;
    return size_t(whole) * 2 + (rest == 0 ? 0 : rest <= 16 ? 1 : 2);
}

}  // namespace

// Reports a limit that is too small and a failed allocation alike with nullptr; the nothrow forms
// keep exceptions away from the caller.
std::unique_ptr<SelectionOutline> SelectionOutline::Create(size_t maxBytes) {
    if (maxBytes < InitialBytes) return nullptr;
    std::unique_ptr<SelectionOutline> chain(new (std::nothrow) SelectionOutline());
    if (!chain) return nullptr;
    chain->data_.reset(new (std::nothrow) uint8_t[InitialBytes]);
    if (!chain->data_) return nullptr;
    chain->capacity_ = InitialBytes;
    chain->maxBytes_ = maxBytes;
    return chain;
}

// Makes room for bytes more plus the closing bytes, growing by halves of
// the capacity as often as needed.
bool SelectionOutline::Room(size_t bytes) {
    if (finished_) return false;
    // Rearranged so that the sum in the next statement cannot wrap around.
    if (bytes > SIZE_MAX - kClosingBytes - used_) return false;
    const size_t needed = used_ + bytes + kClosingBytes;
    if (needed <= capacity_) return true;
    size_t grown = capacity_;
    while (grown < needed) {
        const size_t step = grown / 2;
        // Growth past maxBytes_ is refused, not cut down to the limit. The subtraction cannot
        // wrap, because grown never exceeds maxBytes_ and step is at most half of it. On this or a
        // failed allocation the old block stays as it was.
        if (step == 0 || grown > maxBytes_ - step) return false;
        grown += step;
    }
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[grown]);
    if (!block) return false;
    std::memcpy(block.get(), data_.get(), used_);
    data_ = std::move(block);
    capacity_ = grown;
    return true;
}

// Never grows the block: callers reserve with Room first or use the closing bytes it keeps back.
// The throw guards that contract.
void SelectionOutline::Put(const uint8_t* bytes, size_t count) {
    if (count > capacity_ - used_) throw std::logic_error("selection outline written past its block");
    std::memcpy(data_.get() + used_, bytes, count);
    used_ += count;
}

// Writes the start as x and then y, four bytes each. Fails inside an open path, and after Finish
// because Room then refuses.
bool SelectionOutline::BeginPath(int32_t x, int32_t y) {
    if (inPath_ || !Room(8)) return false;
    uint8_t bytes[8];
    PutInt32(bytes, x);
    PutInt32(bytes + 4, y);
    Put(bytes, 8);
    inPath_ = true;
    return true;
}

bool SelectionOutline::AppendRun(Direction d, int64_t length) {
    if (!inPath_ || length < 0) return false;
    if (length == 0) return true;
    // Reserves space for all pieces at once, so a run is written whole or not at all.
    if (!Room(RunBytes(length))) return false;
    const uint8_t dir = uint8_t(d << 4);
    while (length > 0) {
        const int64_t piece = length > LongestRun ? LongestRun : length;
        length -= piece;
        // Up to 16 steps fit one byte: direction in bits 4 to 6, length - 1 in the low four.
        // Longer pieces set bit 7 and spread length - 16 over twelve bits. For 300 that is 284, or
        // 0x11C: 1 goes in the low bits of the first byte and 0x1C is the second. NextRun gets
        // back 256 + 28 + 16 = 300.
        if (piece <= 16) {
            const uint8_t b = uint8_t(dir | (piece - 1));
            Put(&b, 1);
        } else {
            const int64_t v = piece - 16;
            const uint8_t b[2] = {uint8_t(0x80 | dir | (v >> 8)), uint8_t(v & 0xFF)};
            Put(b, 2);
        }
    }
    return true;
}

void SelectionOutline::EndPath() {
    if (!inPath_) return;
    // The closing bytes are always there.
    Put(&PathEnd, 1);
    inPath_ = false;
}

// Closes a path still open, then writes the list end into the four bytes Room kept back. A second
// call does nothing.
void SelectionOutline::Finish() {
    if (finished_) return;
    EndPath();
    uint8_t bytes[4];
    PutInt32(bytes, ListEnd);
    Put(bytes, 4);
    finished_ = true;
}

bool OutlineReader::NextPath(Pair<int>& start) {
    while (inPath_) {  // skip what is left of the current path
        SelectionOutline::Direction d;
        int32_t length;
        // A proper path end clears inPath_ and lets the loop finish. False with inPath_ still set
        // means a broken or cut-off chain, which has no next path.
        if (!NextRun(d, length) && inPath_) return false;
    }
    if (size_ - pos_ < 4) return false;
    const int32_t x = GetInt32(data_ + pos_);
    // The list end stands where a start x would, so a path starting at that x cannot be told from
    // it.
    if (x == SelectionOutline::ListEnd || size_ - pos_ < 8) return false;
    start = Pair<int>{x, GetInt32(data_ + pos_ + 4)};
    pos_ += 8;
    inPath_ = true;
    return true;
}

// Returns false both at the end of a path and on damaged data. Only the regular end clears
// inPath_; on damage pos_ jumps to the end, so that no later call reads on.
bool OutlineReader::NextRun(SelectionOutline::Direction& d, int32_t& length) {
    if (!inPath_ || pos_ >= size_) return false;
    const uint8_t b = data_[pos_];
    if (b == SelectionOutline::PathEnd) {
        ++pos_;
        inPath_ = false;
        return false;
    }
    const uint8_t dir = (b >> 4) & 7;
    if (dir & 1) {  // not a run: treat as the end of the chain
        pos_ = size_;
        return false;
    }
    if (b & 0x80) {
        // The second byte of a long run must lie within the data too.
        if (size_ - pos_ < 2) {
            pos_ = size_;
            return false;
        }
        length = int32_t((b & 15) * 256 + data_[pos_ + 1] + 16);
        pos_ += 2;
    } else {
        length = (b & 15) + 1;
        pos_ += 1;
    }
    d = SelectionOutline::Direction(dir);
    return true;
}

namespace {

// Collects single moves into runs; a run goes out when the direction changes
// or the path ends.
class RunWriter {
public:
    explicit RunWriter(SelectionOutline& chain) : chain_(chain) {}

    // Holds a run back until the direction changes, so false means that the previous run did not
    // fit, not this step.
    bool Move(SelectionOutline::Direction d) {
        if (count_ != 0 && d == pending_) {
            ++count_;
            return true;
        }
        if (count_ != 0 && !chain_.AppendRun(pending_, count_)) return false;
        pending_ = d;
        count_ = 1;
        return true;
    }

    // Ends the path; a pending run that no longer fits is dropped.
    void EndPath() {
        if (count_ != 0) chain_.AppendRun(pending_, count_);
        count_ = 0;
        chain_.EndPath();
    }

private:
    SelectionOutline& chain_;
    SelectionOutline::Direction pending_ = SelectionOutline::Up;
    int64_t count_ = 0;
};

// Finds and follows the borders inside box_. The walk reads the same pixel tags that MarkByParity
// changes, and the search relies on a flipped mark reversing what Inside answers: a finished area
// is then passed over, while a hole in it counts as inside and gets a path of its own.
class Tracer {
public:
    Tracer(Buffer& image, const Rect& box, SelectionOutline& chain)
        : image_(image), box_(box), chain_(chain), writer_(chain) {}

    // Traces every path; false when the chain filled up.
    bool Run() {
        int y = box_.top, x = box_.left;
        for (;;) {
            if (!FindInside(x, y)) return true;
            // An offset and not a pointer, because the chain may move to a larger block while the
            // path is written.
            const size_t pathStart = chain_.Size();
            if (!chain_.BeginPath(x, y)) return false;
            if (!TracePath(x, y)) {
                writer_.EndPath();
                return false;
            }
            MarkByParity(pathStart);
            // Pixels left of the start in its row are outside every path: go on from there.
        }
    }

private:
    bool Inside(int x, int y) const {
        // A pixel is inside when exactly one of bits 25 and 26 is set.
        const uint32_t p = *image_.At(x, y);
        return ((p >> 26) ^ (p >> 25)) & 1;
    }

    bool FindInside(int& x, int& y) const {
        // Only the first row starts at the x passed in; each later one starts at the left of the
        // box.
        for (; y <= box_.bottom; ++y, x = box_.left)
            for (; x <= box_.right; ++x)
                if (Inside(x, y)) return true;
        return false;
    }

    // Follows the border clockwise from the top-left corner of (x0, y0).
    bool TracePath(int x0, int y0) {
        using D = SelectionOutline::Direction;
        // Begins one pixel left of the start, heading right, so that the first pass steps onto
        // (x0, y0) and records its top edge like any other. The outside position itself is never
        // read.
        int x = x0 - 1, y = y0;
        D heading = SelectionOutline::Right;
        // A border has at most four edges per pixel of the box; anything
        // longer would be a fault of the walk, never an endless loop.
        const int64_t limit = 4 * (box_.Width() * box_.Height() + 1) + 8;
        for (int64_t pass = 0; pass < limit; ++pass) {
            bool blocked = false;
            // Each heading steps forward if it can, then looks to its left-hand side first. An
            // inside pixel there turns the walk without a move, since no border lies between the
            // two. With neither side nor front free, the walk turns right and records the first
            // edge of the new side at once; blocked then stops that edge from being recorded
            // again. A single pixel gives Right, Down, Left, Up, one step each.
            switch (heading) {
                case SelectionOutline::Up:
                    if (y > box_.top && Inside(x, y - 1)) --y; else blocked = true;
                    if (x > box_.left && Inside(x - 1, y)) {
                        heading = SelectionOutline::Left;
                    } else if (y > box_.top && Inside(x, y - 1)) {
                        if (!writer_.Move(D::Up)) return false;
                    } else {
                        if (!blocked && !writer_.Move(D::Up)) return false;
                        // The start is the first inside pixel in row order, so nothing inside lies
                        // above it and the walk closes when it comes up to it again.
                        if (x == x0 && y == y0) {
                            writer_.EndPath();
                            return true;
                        }
                        if (!writer_.Move(D::Right)) return false;
                        heading = SelectionOutline::Right;
                    }
                    break;
                case SelectionOutline::Right:
                    if (x < box_.right && Inside(x + 1, y)) ++x; else blocked = true;
                    if (y > box_.top && Inside(x, y - 1)) {
                        heading = SelectionOutline::Up;
                    } else if (x < box_.right && Inside(x + 1, y)) {
                        if (!writer_.Move(D::Right)) return false;
                    } else {
                        if (!blocked && !writer_.Move(D::Right)) return false;
                        if (!writer_.Move(D::Down)) return false;
                        heading = SelectionOutline::Down;
                    }
                    break;
                case SelectionOutline::Down:
                    if (y < box_.bottom && Inside(x, y + 1)) ++y; else blocked = true;
                    if (x < box_.right && Inside(x + 1, y)) {
                        heading = SelectionOutline::Right;
                    } else if (y < box_.bottom && Inside(x, y + 1)) {
                        if (!writer_.Move(D::Down)) return false;
                    } else {
                        if (!blocked && !writer_.Move(D::Down)) return false;
                        if (!writer_.Move(D::Left)) return false;
                        heading = SelectionOutline::Left;
                    }
                    break;
                case SelectionOutline::Left:
                    if (x > box_.left && Inside(x - 1, y)) --x; else blocked = true;
                    if (y < box_.bottom && Inside(x, y + 1)) {
                        heading = SelectionOutline::Down;
                    } else if (x > box_.left && Inside(x - 1, y)) {
                        if (!writer_.Move(D::Left)) return false;
                    } else {
                        if (!blocked && !writer_.Move(D::Left)) return false;
                        if (!writer_.Move(D::Up)) return false;
                        heading = SelectionOutline::Up;
                    }
                    break;
            }
        }
        throw std::logic_error("selection border did not close");
    }

    // Toggles the mark of every pixel the path just written encloses: for
    // each vertical step, the row segment from the edge to the box's left.
    void MarkByParity(size_t pathStart) {
        OutlineReader reader(chain_.Data() + pathStart, chain_.Size() - pathStart);
        Pair<int> start;
        if (!reader.NextPath(start)) return;
        // x is the last column left of the current edge. For the single pixel (5, 3) in a box
        // starting at 0, Down toggles columns 0 to 5 of row 3 and Up toggles 0 to 4 again, which
        // leaves only column 5 changed.
        int64_t x = int64_t(start.x) - 1, y = start.y;
        SelectionOutline::Direction d;
        int32_t length;
        while (reader.NextRun(d, length)) {
            switch (d) {
                case SelectionOutline::Right: x += length; break;
                case SelectionOutline::Left: x -= length; break;
                case SelectionOutline::Up:
                    // Moving up enters the row above before toggling it, while moving down toggles
                    // the current row first; both thus hit the row beside the edge.
                    for (int32_t i = 0; i < length; ++i) ToggleRow(--y, x);
                    break;
                case SelectionOutline::Down:
                    for (int32_t i = 0; i < length; ++i) ToggleRow(y++, x);
                    break;
            }
        }
    }

    void ToggleRow(int64_t y, int64_t lastX) {
        if (y < box_.top || y > box_.bottom) return;
        if (lastX > box_.right) lastX = box_.right;
        // An edge on the left side of the box has no pixels before it.
        if (lastX < box_.left) return;
        uint32_t* p = image_.At(box_.left, int(y));
        for (int64_t n = lastX - box_.left; n >= 0; --n) *p++ ^= PixelTag::Mark;
    }

    Buffer& image_;
    Rect box_;
    SelectionOutline& chain_;
    RunWriter writer_;
};

int32_t ScaledCoordinate(int32_t v, float zoom) {
    // Computed in double, which holds every int32 exactly, and clamped so that the cast stays in
    // range.
    const double s = std::trunc(double(v) * double(zoom));
    if (s > 2147483647.0) return 2147483647;
    if (s < -2147483647.0) return -2147483647;
    return int32_t(s);
}

}  // namespace

std::unique_ptr<SelectionOutline> TraceOutline(Buffer& image, const SelectionBox& selection, size_t maxBytes) {
    // Only pixels of the image are ever looked at.
    const Rect box = Rect{selection.left, selection.top, selection.right, selection.bottom}.Intersect(image.bounds);
    if (image.Empty() || box.IsEmpty()) return nullptr;
    auto chain = SelectionOutline::Create(maxBytes);
    if (!chain) return nullptr;
    Tracer tracer(image, box, *chain);
    // The result is not needed here: a chain that filled up is still closed by Finish and keeps
    // the paths written so far.
    tracer.Run();
    chain->Finish();
    if (chain->Size() == 4) return nullptr;  // the list end alone: nothing selected

    // Marks are working state of one trace. Left in place they would change what Inside answers in
    // the next, hence this pass with ~Mark over the traced box.
    Buffer view(image, box, true);
    view.Bool(1, ~PixelTag::Mark);
    return chain;
}

std::unique_ptr<SelectionOutline> ScaleOutlineChain(const SelectionOutline& outline, float zoom, size_t maxBytes) {
    auto chain = SelectionOutline::Create(maxBytes);
    if (!chain) return nullptr;
    // The remainders carry over from path to path.
    float fx = 0.0f, fy = 0.0f;
    OutlineReader reader(outline);
    Pair<int> start;
    bool full = false;
    while (!full && reader.NextPath(start)) {
        if (!chain->BeginPath(ScaledCoordinate(start.x, zoom), ScaledCoordinate(start.y, zoom))) break;
        SelectionOutline::Direction d;
        int32_t length;
        while (reader.NextRun(d, length)) {
            // Each axis keeps a signed remainder, so that rounding does not add up along a path.
            // At zoom 0.5, Right 3 makes 1.5: 1 is written and 0.5 kept. Left 3 then gives 0.5 -
            // 1.5 = -1, so 1 is written back and nothing remains.
            float& f = (d == SelectionOutline::Up || d == SelectionOutline::Down) ? fy : fx;
            const double step = double(length) * double(zoom);
            f = (d == SelectionOutline::Up || d == SelectionOutline::Left) ? float(double(f) - step)
                                                                           : float(double(f) + step);
            const float m = std::trunc(f);
            f -= m;
            // The remainder is smaller than 1, so with a positive zoom the whole part never points
            // against d and its size is enough. A run that shrinks to 0 writes nothing and still
            // succeeds.
            if (!chain->AppendRun(d, int64_t(std::fabs(m)))) {
                full = true;
                break;
            }
        }
        chain->EndPath();
    }
    chain->Finish();
    return chain;
}
