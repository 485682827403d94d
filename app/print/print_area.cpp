/*
 * Places an image on the printable part of a page, in printer pixels and without keeping state.
 * The printable size comes first, then one scale for both sides, then each size minus one, and
 * last the offsets, which depend on those sizes.
 */
#include "print/print_area.h"

#include <algorithm>
#include <cmath>

namespace {
// The printed size minus one; huge or undefined products are capped so the
// conversion to int stays defined.
int SizeMinusOne(double imageSide, double scale) {
    const double v = imageSide * scale - 1;
    if (!std::isfinite(v)) return 0;
    return int(std::clamp(v, -1.0, 1.0e9));
}

// An image larger than the room gets a negative offset for Center and End, so its middle or far
// edge stays on the page.
int Place(PagePlace place, int room, int size) {
    switch (place) {
        case PagePlace::Start: return 0;
        case PagePlace::Center: return (room - size) / 2;
        case PagePlace::End: return room - size;
    }
    return 0;
}
}  // namespace

void PrintableSize(const PageGeometry& page, int& width, int& height) {
    // The offsets are portrait ones, so on a landscape page offsetY trims the width.
    if (page.landscape) {
        width = page.physicalWidth - 2 * page.offsetY;
        height = page.physicalHeight - 2 * page.offsetX;
    } else {
        width = page.physicalWidth - 2 * page.offsetX;
        height = page.physicalHeight - 2 * page.offsetY;
    }
}

PrintArea ComputePrintArea(const PageGeometry& page, int imageWidth, int imageHeight, const PrintChoice& choice) {
    int a = 0, b = 0;
    PrintableSize(page, a, b);
    PrintArea area;
    if (imageWidth <= 0 || imageHeight <= 0) return area;
    // At 100 percent the scale is 3, so 200 image pixels give a size of 599.
    const double scale = choice.stretchToFit
                             ? std::min(double(a) / imageWidth, double(b) / imageHeight)
                             : choice.zoomPercent * 3 * 0.01;
    area.w = SizeMinusOne(imageWidth, scale);
    area.h = SizeMinusOne(imageHeight, scale);
    area.x = Place(choice.horizontal, a, area.w);
    area.y = Place(choice.vertical, b, area.h);
    return area;
}
