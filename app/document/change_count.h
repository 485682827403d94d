#pragma once
// A document's change counter: the number of changes since the picture was
// what its file holds (0 = unchanged). It goes down as well (undo gives back
// an older count), so a count alone does not tell whether the picture is the
// one it was; `Mark` does: it only grows, by one each time the count moves.
#include <cstdint>

class ChangeCount {
public:
    ChangeCount() = default;
    ChangeCount(int32_t count) : count_(count) {}
    ChangeCount(const ChangeCount& other) = default;
    // Taking another's count is a move of this counter, not a copy of its mark.
    ChangeCount& operator=(const ChangeCount& other) { return *this = other.count_; }
    ChangeCount& operator=(int32_t count) {
        if (count != count_) ++mark_;
        count_ = count;
        return *this;
    }
    ChangeCount& operator++() { return *this = count_ + 1; }
    ChangeCount& operator--() { return *this = count_ - 1; }
    operator int32_t() const { return count_; }

    uint64_t Mark() const { return mark_; }

private:
    int32_t count_ = 0;
    uint64_t mark_ = 0;
};
