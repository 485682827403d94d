#include "huffman_codes.h"

#include <algorithm>

namespace {
constexpr int kMost = 288;
constexpr int kLongest = 15;

struct ReversedBytes {
    uint8_t value[256];
    constexpr ReversedBytes() : value() {
        for (int i = 0; i < 256; ++i)
            for (int b = 0; b < 8; ++b) value[i] |= uint8_t(((i >> b) & 1) << (7 - b));
    }
    constexpr uint8_t operator[](uint32_t i) const { return value[i]; }
};
constexpr ReversedBytes kReversed;
// Optimal code lengths of at most `limit` bits for `n` weights sorted
// upwards, as a count of codes per length (package-merge): list j holds the
// leaves and the pairs of list j - 1, by weight; the 2n - 2 lightest items of
// the last list are taken, and each package taken takes its two items from
// the list below. A leaf's length is the number of lists it is taken from;
// the leaves taken from a list are always its lightest.
void LimitedLengths(const uint64_t* leaves, int n, int limit, int* perLength) {
    uint64_t weight[2][2 * kMost];
    bool leaf[kLongest][2 * kMost];
    int size[kLongest];
    for (int i = 0; i < n; ++i) {
        weight[0][i] = leaves[i];
        leaf[0][i] = true;
    }
    size[0] = n;
    for (int j = 1; j < limit; ++j) {
        const uint64_t* below = weight[(j - 1) & 1];
        uint64_t* list = weight[j & 1];
        const int packages = size[j - 1] / 2;
        int l = 0, p = 0, k = 0;
        while (l < n || p < packages) {
            const uint64_t package = p < packages ? below[2 * p] + below[2 * p + 1] : UINT64_MAX;
            if (l < n && leaves[l] <= package) {
                list[k] = leaves[l++];
                leaf[j][k++] = true;
            } else {
                list[k] = package;
                leaf[j][k++] = false;
                ++p;
            }
        }
        size[j] = k;
    }
    int lengths[kMost] = {};
    for (int j = limit - 1, taken = 2 * n - 2; j >= 0; --j) {
        int leavesTaken = 0;
        for (int k = 0; k < taken; ++k) leavesTaken += leaf[j][k];
        for (int i = 0; i < leavesTaken; ++i) ++lengths[i];
        taken = 2 * (taken - leavesTaken);
    }
    for (int i = 0; i < n; ++i) ++perLength[lengths[i]];
}

}  // namespace

// The tree is built from the symbols sorted by count with two queues (leaves,
// and inner nodes, which come out in order of weight): a sort of at most 288
// symbols rather than a scan of them for every merge.
void HuffmanLengths(const uint32_t* counts, int n, int limit, uint8_t* lengths) {
    // Sorted by count, then symbol, as one key: count << 9 | symbol.
    uint64_t key[kMost];
    int symbol[kMost];
    int used = 0;
    for (int i = 0; i < n; ++i) {
        lengths[i] = 0;
        if (counts[i] != 0) key[used++] = uint64_t(counts[i]) << 9 | uint64_t(i);
    }
    std::sort(key, key + used);
    for (int i = 0; i < used; ++i) symbol[i] = int(key[i] & 511);
    int perLength[kMost] = {};
    if (used == 1) {
        perLength[1] = 1;
    } else if (used > 1) {
        // Nodes 0..used-1 are the leaves in that order, then the inner nodes.
        uint64_t weight[2 * kMost];
        int parent[2 * kMost];
        for (int i = 0; i < used; ++i) weight[i] = counts[symbol[i]];
        int leaf = 0, inner = used, next = used;
        auto take = [&] {
            if (leaf < used && (inner == next || weight[leaf] <= weight[inner])) return leaf++;
            return inner++;
        };
        while (next < 2 * used - 1) {
            const int a = take(), b = take();
            weight[next] = weight[a] + weight[b];
            parent[a] = parent[b] = next;
            ++next;
        }
        // Parents come after their children: depths from the root down.
        int depth[2 * kMost];
        depth[next - 1] = 0;
        for (int i = next - 2; i >= 0; --i) depth[i] = depth[parent[i]] + 1;
        int deepest = 0;
        for (int i = 0; i < used; ++i) deepest = std::max(deepest, depth[i]);
        if (deepest <= limit) {
            for (int i = 0; i < used; ++i) ++perLength[depth[i]];
        } else {
            uint64_t leaves[kMost];
            for (int i = 0; i < used; ++i) leaves[i] = counts[symbol[i]];
            LimitedLengths(leaves, used, limit, perLength);
        }
    }
    // The rarest symbols get the longest codes.
    for (int len = limit, at = 0; len >= 1; --len)
        for (int k = 0; k < perLength[len]; ++k) lengths[symbol[at++]] = uint8_t(len);
}

void CanonicalCodes(const uint8_t* lengths, int n, uint32_t* codes) {
    int perLength[kLongest + 1] = {};
    for (int i = 0; i < n; ++i) ++perLength[lengths[i]];
    int start[kLongest + 1] = {};
    int code = 0;
    for (int len = 1; len <= kLongest; ++len) {
        code = (code + perLength[len - 1] * (len > 1)) << 1;
        start[len] = code;
    }
    for (int i = 0; i < n; ++i) {
        const int len = lengths[i];
        if (len == 0) {
            codes[i] = 0;
            continue;
        }
        const uint32_t c = uint32_t(start[len]++) << (16 - len);  // the code in the top of 16 bits
        const uint32_t reversed = uint32_t(kReversed[c & 0xFF]) << 8 | kReversed[c >> 8];
        codes[i] = reversed << 16 | uint32_t(len);
    }
}
