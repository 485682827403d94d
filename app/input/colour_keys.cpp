/*
 * Converts the drawing colour between red-green-blue and hue-saturation-value and formats it as
 * status text. A colour key runs ColourOfSwatch, AdjustColour, then PixelOfValues and TagOfValues,
 * so a swatch carries both models side by side. The tag matters because the integer conversions
 * lose detail: a grey pixel alone says nothing about the hue it came from. The functions keep no
 * state between calls.
 */
#include "input/colour_keys.h"

#include <algorithm>
#include <cstdio>

void RGBToHSV(int r, int g, int b, int* h, int* s, int* v) {
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    const int d = max - min;
    *v = max;
    *s = max == 0 ? 0 : 255 * d / max;
    // s is 0 only when d is 0, since even 255 * 1 / 255 gives 1, so this return also keeps the
    // divisions below from dividing by zero.
    if (*s == 0) {
        *h = 0;
        return;
    }
    const double rc = double(max - r) / d, gc = double(max - g) / d, bc = double(max - b) / d;
    double hue;
    if (r == max) hue = bc - gc;
    else if (g == max) hue = 2 + rc - bc;
    else hue = 4 + gc - rc;
    // Between magenta and red the result is negative: 255, 0, 128 gives about -30.1, cut to -30
    // and wrapped to 330.
    int degrees = int(hue * 60);
    if (degrees < 0) degrees += 360;
    *h = degrees;
}

void HSVToRGB(int h, int s, int v, int* r, int* g, int* b) {
    if (s == 0) {
        *r = *g = *b = v;
        return;
    }
    if (h == 360) h = 0;
    const int sector = h / 60;
    const double f = h / 60.0 - sector, sf = s / 255.0;
    // With h 90, s 255 and v 200, sector is 1 and f is 0.5, so p is 0, q is 100 and the result is
    // 100, 200, 0.
    const int p = int(v * (1 - sf)), q = int(v * (1 - sf * f)), t = int(v * (1 - sf * (1 - f)));
    switch (sector) {
    case 0: *r = v, *g = t, *b = p; break;
    case 1: *r = q, *g = v, *b = p; break;
    case 2: *r = p, *g = v, *b = t; break;
    case 3: *r = p, *g = q, *b = v; break;
    case 4: *r = t, *g = p, *b = v; break;
    default: *r = v, *g = p, *b = q; break;
    }
}

ColourValues ColourOfSwatch(uint32_t pixel, int tag) {
    ColourValues c;
    c.r = int(pixel >> 16 & 0xFF), c.g = int(pixel >> 8 & 0xFF), c.b = int(pixel & 0xFF);
    c.h = std::clamp(tag >> 16 & 0xFFFF, 0, 359), c.s = tag >> 8 & 0xFF, c.v = tag & 0xFF;
    return c;
}

uint32_t PixelOfValues(const ColourValues& c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b); }

int TagOfValues(const ColourValues& c) { return c.h * 65536 + c.s * 256 + c.v; }

ColourValues AdjustColour(ColourValues c, bool rgbMode, int which, int delta) {
    if (rgbMode) {
        int* component = which == 0 ? &c.r : which == 1 ? &c.g : &c.b;
        *component = std::clamp(*component + delta, 0, 255);
        RGBToHSV(c.r, c.g, c.b, &c.h, &c.s, &c.v);
    } else {
        // The second modulo handles steps below zero: hue 0 with delta -1 becomes -1, then 359.
        if (which == 0) c.h = ((c.h + delta) % 360 + 360) % 360;
        else if (which == 1) c.s = std::clamp(c.s + delta, 0, 255);
        else c.v = std::clamp(c.v + delta, 0, 255);
        // Only red, green and blue are recomputed, so a hue step on a grey changes no pixel yet is
        // kept in c.h.
        HSVToRGB(c.h, c.s, c.v, &c.r, &c.g, &c.b);
    }
    return c;
}

std::string ColourPanelText(const ColourValues& c, bool rgbMode, bool hex) {
    const char* names = rgbMode ? "rgb" : "hsv";
    const int values[3] = {rgbMode ? c.r : c.h, rgbMode ? c.g : c.s, rgbMode ? c.b : c.v};
    std::string text;
    for (int i = 0; i < 3; ++i) {
        char number[16];
        const int digits = !rgbMode && i == 0 ? 3 : 2;
        if (hex) std::snprintf(number, sizeof number, "%0*X", digits, unsigned(values[i]));
        else std::snprintf(number, sizeof number, "%d", values[i]);
        if (i > 0) text += ' ';
        text += names[i];
        text += ':';
        text += number;
    }
    return text;
}
