/*
 * Checks the colour arithmetic behind the colour keys: conversion between RGB and HSV, stepping
 * one component, packing a colour into a swatch's two numbers, and the panel text. A ColourValues
 * carries both models at once, so many checks compare a whole value to show that the model not
 * stepped was brought along.
 */
#include <gtest/gtest.h>

#include "input/colour_keys.h"

namespace {

ColourValues FromRGB(int r, int g, int b) {
    // The three HSV members start at zero and are then filled from r, g and b, so both models
    // describe the same colour.
    ColourValues c{r, g, b};
    RGBToHSV(r, g, b, &c.h, &c.s, &c.v);
    return c;
}

TEST(ColourKeys, ModelConversionsOfKnownColours) {
    struct Case {
        int r, g, b, h, s, v;
    } cases[] = {
        {255, 0, 0, 0, 255, 255},   {0, 0, 255, 240, 255, 255}, {0, 255, 0, 120, 255, 255},
        {0, 0, 0, 0, 0, 0},         {128, 128, 128, 0, 0, 128}, {255, 255, 0, 60, 255, 255},
        {255, 0, 255, 300, 255, 255},
    };
    for (const Case& c : cases) {
        int h, s, v;
        RGBToHSV(c.r, c.g, c.b, &h, &s, &v);
        // Zeros stand in for the model not under test, so one comparison covers three numbers.
        // Greys and black have no hue of their own and must give 0.
        EXPECT_EQ((ColourValues{0, 0, 0, h, s, v}), (ColourValues{0, 0, 0, c.h, c.s, c.v})) << c.r << "," << c.g << "," << c.b;
        int r, g, b;
        HSVToRGB(c.h, c.s, c.v, &r, &g, &b);
        EXPECT_EQ((ColourValues{r, g, b}), (ColourValues{c.r, c.g, c.b})) << c.h << "," << c.s << "," << c.v;
    }
    // A hue of 360 counts as 0.
    int r, g, b;
    HSVToRGB(360, 255, 255, &r, &g, &b);
    EXPECT_EQ((ColourValues{r, g, b}), (ColourValues{255, 0, 0}));
}

TEST(ColourKeys, RedRisesByOneAndStopsAt255) {
    ColourValues c = FromRGB(253, 10, 20);
    // Four steps from 253 give 254, 255, 255, 255, so the limit is met and then pushed against.
    int reds[4];
    for (int& red : reds) {
        c = AdjustColour(c, true, 0, 1);
        red = c.r;
    }
    EXPECT_EQ(reds[0], 254);
    EXPECT_EQ(reds[1], 255);
    EXPECT_EQ(reds[3], 255);
    // The other model follows.
    EXPECT_EQ(c, FromRGB(255, 10, 20));
    EXPECT_EQ(AdjustColour(FromRGB(0, 5, 5), true, 0, -1).r, 0);
    EXPECT_EQ(AdjustColour(FromRGB(7, 5, 5), true, 2, -1), FromRGB(7, 5, 4));
    EXPECT_EQ(AdjustColour(FromRGB(7, 255, 5), true, 1, 1), FromRGB(7, 255, 5));
}

TEST(ColourKeys, HueWrapsAroundBothWays) {
    ColourValues c{};
    c.h = 357, c.s = 255, c.v = 255;
    // The hue goes 358, 359, 0, 1: it wraps instead of stopping as the other components do. The
    // RGB members start at zero and do not match the hue, so the comparison below also proves that
    // a step recomputes them.
    for (int i = 0; i < 4; ++i) c = AdjustColour(c, false, 0, 1);
    EXPECT_EQ(c.h, 1);
    ColourValues expected{};
    expected.h = 1, expected.s = 255, expected.v = 255;
    HSVToRGB(1, 255, 255, &expected.r, &expected.g, &expected.b);
    EXPECT_EQ(c, expected);

    ColourValues zero{};
    zero.s = 255, zero.v = 200;
    EXPECT_EQ(AdjustColour(zero, false, 0, -1).h, 359);
}

TEST(ColourKeys, SaturationAndValueStayInBounds) {
    ColourValues c{};
    c.h = 100, c.s = 255, c.v = 0;
    EXPECT_EQ(AdjustColour(c, false, 1, 1).s, 255);
    EXPECT_EQ(AdjustColour(c, false, 2, -1).v, 0);
    EXPECT_EQ(AdjustColour(c, false, 2, 1).v, 1);
    // With value 0 the colour is black, whose conversion from RGB gives saturation 0. Getting 254
    // shows that the step works from the stored saturation and does not derive it from the pixel.
    EXPECT_EQ(AdjustColour(c, false, 1, -1).s, 254);
}

TEST(ColourKeys, SwatchValuesRoundTrip) {
    const ColourValues c{0x12, 0x34, 0x56, 210, 201, 86};
    EXPECT_EQ(PixelOfValues(c), 0x123456u);
    // Hue can reach 359 and does not fit a byte, so it sits above the two byte-sized members.
    // Pixel and tag each hold one model, and both are needed to restore the colour.
    EXPECT_EQ(TagOfValues(c), 210 * 65536 + 201 * 256 + 86);
    EXPECT_EQ(ColourOfSwatch(PixelOfValues(c), TagOfValues(c)), c);
}

TEST(ColourKeys, PanelTextInDecimalAndHexadecimal) {
    const ColourValues c{255, 8, 171, 300, 15, 0};
    struct Case {
        bool rgb, hex;
        const char* text;
    } cases[] = {
        {true, false, "r:255 g:8 b:171"},
        {true, true, "r:FF g:08 b:AB"},
        {false, false, "h:300 s:15 v:0"},
        {false, true, "h:12C s:0F v:00"},
    };
    for (const Case& k : cases) EXPECT_EQ(ColourPanelText(c, k.rgb, k.hex), k.text);
    // Hexadecimal pads hue to three digits and the others to two, so 5 becomes 005; decimal is not
    // padded.
    EXPECT_EQ(ColourPanelText(ColourValues{0, 0, 0, 5, 0, 0}, false, true), "h:005 s:00 v:00");
}

}  // namespace
