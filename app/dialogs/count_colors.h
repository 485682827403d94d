#pragma once
#include <cstdint>

class Buffer;

// The number of distinct colours among the buffer's pixels (the low 24 bits;
// the tag byte does not count); 0 for an empty buffer or when no work set
// (2 MB, else 64 KB) can be had.
int CountColors(const Buffer& buffer);

// One pass: clears the first 0x200000 >> shift bytes of bitSet and counts the
// distinct colours among count pixel values whose low shift bits equal pass.
int CountColorsPass(const uint32_t* pixels, uint8_t* bitSet, int count, uint8_t pass, int shift);
