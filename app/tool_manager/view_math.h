#pragma once
// Conversions between view pixels and image points shared by the tool
// manager and the mouse dispatch.
#include <climits>
#include <cmath>

#include "geometry.h"
#include "tool_manager/tool_host.h"

// trunc(v) as an int; NaN gives 0 and values beyond the range stop at its ends.
inline int TruncToInt(double v) {
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    if (v <= double(INT_MIN)) return INT_MIN;
    if (v >= double(INT_MAX)) return INT_MAX;
    return int(v);
}

// The host's zoom factor, or 1 when it has none that can divide.
inline double UsableZoom(ToolHost& host) {
    const double z = host.ZoomFactor();
    return std::isfinite(z) && z > 0 ? z : 1.0;
}

// The image area the active window shows: from (h / z, v / z) to
// ((w + h - 1) / z, (c + v - 1) / z), h and v the scroll position, w and c
// the client size of the scroll box.
inline Rect VisibleImageArea(ToolHost& host) {
    const double z = UsableZoom(host);
    const POINT s = host.ScrollPosition();
    const SIZE c = host.ClientSize();
    return Rect{TruncToInt(s.x / z), TruncToInt(s.y / z), TruncToInt((double(c.cx) + s.x - 1) / z),
                TruncToInt((double(c.cy) + s.y - 1) / z)};
}
