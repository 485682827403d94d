#pragma once
// The arithmetic of colour limiting that needs no window: how many palette
// bar cells a colour count asks for, and the order the new colours are put
// into the bar.
#include <cstdint>

// The bar size asked for n colours: n rounded up to an even number up to 16,
// to a multiple of 8 up to 32, and to a multiple of 16 above.
int LimitBarSize(int n);

// Bubble-sorts count entries of three bytes (red, green, blue) starting at
// entries: a neighbour moves ahead when its value, its hue or its saturation
// exceeds its predecessor's by more than 28. The three tests are independent.
void SortLimitedPalette(uint8_t* entries, int count);
