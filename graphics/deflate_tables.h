#pragma once
// The length and distance tables of the deflate format, shared by both directions.
#include <cstdint>

namespace deflate_tables {
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Symbol indexes by length, and by distance (distances up to 256 directly,
// longer ones by their value >> 7, which never splits a symbol's range).
struct IndexTables {
    uint8_t length[259] = {};
    uint8_t nearDistance[257] = {};
    uint8_t farDistance[256] = {};
    constexpr IndexTables() {
        for (int i = 0; i < 29; ++i)
            for (int n = kLengthBase[i]; n <= 258 && (i == 28 || n < kLengthBase[i + 1]); ++n) length[n] = uint8_t(i);
        length[258] = 28;  // 258 has a symbol of its own
        for (int i = 0; i < 30; ++i) {
            const int end = i == 29 ? 32769 : kDistanceBase[i + 1];
            for (int d = kDistanceBase[i]; d < end; ++d) {
                if (d <= 256) nearDistance[d] = uint8_t(i);
                else farDistance[(d - 1) >> 7] = uint8_t(i);
            }
        }
    }
};
inline constexpr IndexTables kIndex;

inline int LengthIndex(int length) { return kIndex.length[length]; }
inline int DistanceIndex(int distance) {
    return distance <= 256 ? kIndex.nearDistance[distance] : kIndex.farDistance[(distance - 1) >> 7];
}
}  // namespace deflate_tables
