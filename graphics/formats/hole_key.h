#pragma once
// A picture keeps its transparency as one key colour. A decoder that knows
// which pixels are transparent tags them; this gives them a key colour no
// other pixel of the picture has, so that saving it back makes exactly those
// pixels transparent again.
#include <cstdint>

#include "buffer.h"

namespace holekey {

// Pixels tagged so are holes; pixels tagged `Partly` were half transparent
// and are opaque now (the tag only tells that they were met).
constexpr uint32_t Hole = PixelTag::Transparent;
constexpr uint32_t Partly = PixelTag::Mark;

// What the decoder met, and the colour it would like the holes to have.
struct Findings {
    bool holes = false;      // some pixel was tagged Hole
    bool partly = false;     // some pixel was tagged Partly, or was half transparent
    bool hasWish = false;    // the file names its own key colour
    uint32_t wish = 0;
};

// Clears the tags inside `area` and gives the holes one colour; returns it.
// The key is a colour no pixel that stays has, far from all of them and from
// the grey ramp, so that blurs, turns and brightness changes of the picture
// do not make it; the wish when it is that far already (or as far as any
// colour is). Never a colour users commonly paint with (the standard
// palette's). A picture with colours everywhere gets the free colour nearest
// the wish, or without one the first hole's own colour. Never throws:
// without memory for the search, the start colour is kept.
uint32_t FillHoles(Buffer& image, const Rect& area, const Findings& found);

}  // namespace holekey
