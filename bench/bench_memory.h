#pragma once
// Equal memory for both sides of a decode row. Our loaders take a new pixel
// block for every picture, while a peer's caller may hand it the same vector
// again; first touching fresh memory costs page faults that have nothing to
// do with the codec. While a WarmPixelHeap lives, a pixel block that is freed
// is kept and handed out again for the next request of the same size, so our
// side decodes into warm memory as the peer does.
#include <cstdlib>
#include <utility>
#include <vector>

#include "buffer.h"

class WarmPixelHeap {
public:
    WarmPixelHeap() : previous_(Buffer::SetPixelHeap(PixelHeap{&Get, &Release})) {}
    ~WarmPixelHeap() {
        Buffer::SetPixelHeap(previous_);
        for (auto& [bytes, block] : Kept()) std::free(block);
        Kept().clear();
        Sizes().clear();
    }
    WarmPixelHeap(const WarmPixelHeap&) = delete;
    WarmPixelHeap& operator=(const WarmPixelHeap&) = delete;

private:
    using Block = std::pair<size_t, void*>;
    static std::vector<Block>& Kept() {  // freed blocks, by size
        static std::vector<Block> kept;
        return kept;
    }
    static std::vector<Block>& Sizes() {  // live blocks and their sizes
        static std::vector<Block> sizes;
        return sizes;
    }
    static void* Get(size_t bytes) {
        void* block = nullptr;
        for (auto it = Kept().begin(); it != Kept().end(); ++it)
            if (it->first == bytes) {
                block = it->second;
                Kept().erase(it);
                break;
            }
        if (block == nullptr) block = std::malloc(bytes);
        if (block != nullptr) Sizes().push_back({bytes, block});
        return block;
    }
    static void Release(void* block) {
        for (auto it = Sizes().begin(); it != Sizes().end(); ++it)
            if (it->second == block) {
                Kept().push_back(*it);
                Sizes().erase(it);
                return;
            }
        std::free(block);  // taken before this heap was installed
    }
    PixelHeap previous_;
};
