/*
 * Works out sizes and positions for the strip and the floating bars from plain rectangles,
 * touching no window itself. The snapping functions test the work area first and other windows
 * after it, so a window's edge can override the work area's. Sizes are kept while snapping; only
 * positions change.
 */
#include "shell/strip_geometry.h"

#include <algorithm>
#include <cstdlib>

int StripWidth(const std::vector<RECT>& menuItemRects, int windowWidth, int clientWidth) {
    int sum = 0;
    // Items spanning 0 to 40 and 40 to 90 count as 41 and 51.
    for (const RECT& r : menuItemRects) sum += r.right - r.left + 1;
    return sum + (windowWidth - clientWidth) + 32;
}

StripMaxPlacement StripMaximized(const RECT& work, int currentHeight) {
    return {{work.left - 4, work.top - 3}, {work.right - work.left + 10, currentHeight}};
}

void SnapStripMoving(RECT& r, const RECT& work, const std::vector<int>& imageWindowTops) {
    int w = r.right - r.left, h = r.bottom - r.top;
    // The difference is signed, so a strip at any distance beyond the left edge is brought back
    // too. The left test comes first and wins when the strip is too wide for both.
    if (r.left - work.left < 4) {
        r.left = work.left;
        r.right = r.left + w;
    } else if (r.right > work.right - 4) {
        r.right = work.right;
        r.left = r.right - w;
    }
    if (r.top - work.top < 4) {
        r.top = work.top;
        r.bottom = r.top + h;
    } else if (r.bottom > work.bottom - 4) {
        r.bottom = work.bottom;
        r.top = r.bottom - h;
    }
    for (int top : imageWindowTops) {
        if (std::abs(top - r.bottom) < 4) {
            r.bottom = top;
            r.top = r.bottom - h;
            break;
        }
    }
}

POINT SnapFloatingBar(const WindowBox& bar, const RECT& work, const WindowBox& strip,
                      const std::vector<WindowBox>& images) {
    const int x = bar.left, y = bar.top, w = bar.width, h = bar.height;
    POINT at{x, y};
    // The bar's last pixel is x + w - 1: with a right edge of 1000 and a width of 100, x = 895
    // ends at 994 and snaps to 900, while 894 stays.
    if (x - work.left < 7) at.x = work.left;
    else if (x + w - 1 > work.right - 7) at.x = work.right - w;
    if (y - work.top < 7) at.y = work.top;
    else if (y + h - 1 > work.bottom - 7) at.y = work.bottom - h;
    int stripBottom = strip.top + strip.height - 1;
    if (std::abs(y - stripBottom) < 7) at.y = stripBottom;
    // There is no break, so the last matching window decides each coordinate. The axes are tested
    // apart, so a bar can line up with a window it does not touch.
    for (const WindowBox& im : images) {
        int R = im.left + im.width - 1, B = im.top + im.height - 1;
        if (std::abs(x - R) < 7) at.x = R + 1;
        else if (std::abs(x + w - 1 - im.left) < 7) at.x = im.left - w;
        if (std::abs(y - B) < 7) at.y = B + 1;
        else if (std::abs(y + h - 1 - im.top) < 7) at.y = im.top - h;
    }
    return at;
}

StripFit FitStripToToolbars(int stripTag, bool standardDockVisible, int standardDockHeight, int contentsButtonRight,
                            const std::vector<SIZE>& bottomDockBars) {
    // The standard dock adds height only while visible, but the button's right edge plus 4 counts
    // towards the width either way.
    StripFit fit{std::max(stripTag, contentsButtonRight + 4), standardDockVisible ? standardDockHeight : 0};
    for (const SIZE& s : bottomDockBars) {
        fit.clientHeight += s.cy;
        fit.clientWidth = std::max(fit.clientWidth, int(s.cx));
    }
    return fit;
}
