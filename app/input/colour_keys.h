#pragma once
// The colour keys: one component of the drawing colour moved by one, in the
// red-green-blue or the hue-saturation-value model, and the status text that
// shows the result.
#include <cstdint>
#include <string>

// Hue 0 ... 359, everything else 0 ... 255.
void RGBToHSV(int r, int g, int b, int* h, int* s, int* v);
void HSVToRGB(int h, int s, int v, int* r, int* g, int* b);

struct ColourValues {
    int r = 0, g = 0, b = 0;
    int h = 0, s = 0, v = 0;
    bool operator==(const ColourValues&) const = default;
};

// A swatch's colour (pixel value 0x00RRGGBB) with the hue, saturation and
// value its tag keeps (hue × 65536 + saturation × 256 + value).
ColourValues ColourOfSwatch(uint32_t pixel, int tag);
uint32_t PixelOfValues(const ColourValues& c);
int TagOfValues(const ColourValues& c);

// Moves component `which` (0 red or hue, 1 green or saturation, 2 blue or
// value) by `delta` within its bounds (the hue wraps) and recomputes the
// other model.
ColourValues AdjustColour(ColourValues c, bool rgbMode, int which, int delta);

// "r:R g:G b:B" or "h:H s:S v:V"; in hexadecimal with two digits (three for
// the hue) when `hex`.
std::string ColourPanelText(const ColourValues& c, bool rgbMode, bool hex);
