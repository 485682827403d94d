#pragma once
#include <windows.h>

#include <string>

// The zoom of the image windows as numbers: the main window's zoom control
// holds a position from -8 to 32; 1 and above is that factor, 0 and below a
// reduction level of the table at index -position.

struct ZoomLevel {
    double factor;
    int numerator;
    int denominator;
    const char* label;
};

constexpr int kZoomLevelCount = 9;
constexpr int kMinZoomPosition = -8;
constexpr int kMaxZoomPosition = 32;
// The larger side of a view never exceeds this many view pixels.
constexpr int kMaxViewSide = 32000;

extern const ZoomLevel ZoomLevels[kZoomLevelCount];

// Positions outside the control's range count as its nearest end.
int ClampZoomPosition(int position);
double ZoomFactorAt(int position);
// The position SetZoomFactor picks for a factor: trunc(z) from 1 up, else the
// first level that exceeds z by at most 0.005, the smallest level at worst.
int ZoomPositionFor(double z);
// The view code: numerator + 65536 * denominator.
int ZoomCodeFor(double z);
int ZoomCodeNumerator(int code);
int ZoomCodeDenominator(int code);
std::string ZoomLabelAt(int position);

// The zoom control's position after a click moved it by one to `position`:
// with Shift it moves one more step the same way while it can.
int ZoomPositionAfterClick(int position, bool up, bool shift);

// What ApplyZoom may show an image of w x h at factor z: never more than
// kMaxViewSide view pixels on the larger side, and a side below 4 pixels is
// never reduced. `limited` tells that the position changes to `position`.
struct ZoomLimit {
    bool limited;
    int position;
    double factor;
};
ZoomLimit LimitZoom(double z, int width, int height);

// The view's size for a view code (integer arithmetic, truncating).
SIZE ZoomedViewSize(int code, int width, int height);

// The scroll position that keeps the image point under the anchor after the
// factor changed from oldZoom to newZoom.
int ScrollKeepingAnchor(int offsetInView, double newZoom, double oldZoom, int anchor);

// The factor that fits an image into a client area (may be below every level).
double FitZoom(int clientWidth, int clientHeight, int width, int height);
