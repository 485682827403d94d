/*
 * Converts between the zoom control's position, the zoom factor and the packed view code, and
 * derives view sizes, scroll offsets and fitting factors from them. Positions are clamped before
 * they index the level table, which the searches read from largest to smallest. Nothing here keeps
 * state.
 */
#include "windows/zoom.h"

#include <algorithm>
#include <cmath>

// Must stay in descending order: both searches stop at the first level that suits.
const ZoomLevel ZoomLevels[kZoomLevelCount] = {
    {0.75, 3, 4, "3/4"},       {2.0 / 3.0, 2, 3, "2/3"}, {0.5, 1, 2, "1/2"},
    {1.0 / 3.0, 1, 3, "1/3"},  {0.25, 1, 4, "1/4"},      {0.2, 1, 5, "1/5"},
    {1.0 / 6.0, 1, 6, "1/6"},  {0.125, 1, 8, "1/8"},     {0.1, 1, 10, "1/10"},
};

int ClampZoomPosition(int position) { return std::clamp(position, kMinZoomPosition, kMaxZoomPosition); }

double ZoomFactorAt(int position) {
    position = ClampZoomPosition(position);
    return position > 0 ? double(position) : ZoomLevels[-position].factor;
}

// The tolerance lets a rounded 0.33 find 1/3 (position -3), while 0.7 falls to 2/3 (position -1).
int ZoomPositionFor(double z) {
    if (z >= 1.0) return z >= double(kMaxZoomPosition) ? kMaxZoomPosition : int(z);
    int i = 0;
    // NaN compares false everywhere and so ends at the smallest level.
    while (i < kZoomLevelCount - 1 && !(ZoomLevels[i].factor - z <= 0.005)) ++i;
    return -i;
}

// Compares without tolerance, so 0.33 gives 1/4, coded 1 + 65536 * 4 = 262145.
int ZoomCodeFor(double z) {
    if (z >= 1.0) return int(std::min(z, double(kMaxZoomPosition))) + 65536;
    int i = 0;
    while (i < kZoomLevelCount - 1 && !(z >= ZoomLevels[i].factor)) ++i;
    return ZoomLevels[i].numerator + 65536 * ZoomLevels[i].denominator;
}

int ZoomCodeNumerator(int code) { return code & 0xFFFF; }
int ZoomCodeDenominator(int code) { return code >> 16; }

std::string ZoomLabelAt(int position) {
    position = ClampZoomPosition(position);
    return position > 0 ? std::to_string(position) : std::string(ZoomLevels[-position].label);
}

int ZoomPositionAfterClick(int position, bool up, bool shift) {
    position = ClampZoomPosition(position);
    if (!shift) return position;
    if (up && position < kMaxZoomPosition) return position + 1;
    if (!up && position > kMinZoomPosition) return position - 1;
    return position;
}

ZoomLimit LimitZoom(double z, int width, int height) {
    double largest = double(std::max(width, height));
    if (largest * z > double(kMaxViewSide)) {
        // A side of 20000 at factor 2 would need 40000; 32000 / 20000 = 1.6 gives position 1.
        int p = ZoomPositionFor(double(kMaxViewSide) / largest);
        return {true, p, ZoomFactorAt(p)};
    }
    if ((width < 4 || height < 4) && z < 1.0) return {true, 1, 1.0};
    return {false, ZoomPositionFor(z), z};
}

SIZE ZoomedViewSize(int code, int width, int height) {
    // 64-bit products cannot overflow, and a zero denominator counts as 1.
    long long n = ZoomCodeNumerator(code), d = std::max(1, ZoomCodeDenominator(code));
    return SIZE{LONG(n * width / d), LONG(n * height / d)};
}

int ScrollKeepingAnchor(int offsetInView, double newZoom, double oldZoom, int anchor) {
    if (!(oldZoom > 0)) oldZoom = 1.0;
    double at = std::trunc(double(offsetInView) * newZoom / oldZoom - anchor);
    // The negated test also sends NaN to 0.
    if (!(at > 0)) return 0;
    return at >= 2147483647.0 ? 2147483647 : int(at);
}

// The smaller ratio wins so both sides fit: 1600 x 600 in 800 x 600 gives 0.5.
double FitZoom(int clientWidth, int clientHeight, int width, int height) {
    if (width <= 0 || height <= 0) return 1.0;
    return std::min(double(clientWidth) / width, double(clientHeight) / height);
}
