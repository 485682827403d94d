#pragma once
#include <cstdint>

#include "qgfx_api.h"

// Code lengths of an optimal prefix code for `counts` (n ≤ 288 symbols) whose
// codes are at most `limit` bits (limit ≤ 15); 0 for symbols that do not occur,
// 1 for a symbol that occurs alone.
QGFX_API void HuffmanLengths(const uint32_t* counts, int n, int limit, uint8_t* lengths);

// Canonical codes for those lengths, as deflate writes them: each entry is
// (code with its bits reversed << 16) | length, 0 for unused symbols.
QGFX_API void CanonicalCodes(const uint8_t* lengths, int n, uint32_t* codes);
