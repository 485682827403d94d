/*
 * Builds the fixed sine, tangent and weight tables that compiled filter code reads, and resets the
 * state of a run. The constructor fills the tables once; BeginRun clears what the last run left
 * and keeps them. SharedFilterContext hands every caller the same record, so runs on it must not
 * overlap.
 */
#include "filter_context.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double TwoPi = 6.283185307179586476925;

// Entries of the tangent table that filters written for it rely on; the rest
// follow the formula.
struct TanEntry {
    int index;
    int32_t value;
};
constexpr TanEntry FixedTanEntries[] = {
    {0, -6},        {1, 6},      {128, 1024}, {255, 167761}, {256, -167772},
    {511, -6},      {512, 6},    {767, 167772}, {768, -167772}, {1023, -6},
};

}  // namespace

FilterContext::FilterContext() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    angleScale = float(512.0 / 3.14159265358979323846);
    // Goes 256 entries past a full turn so that a cosine needs no wrap: angle 1023 reads entry
    // 1279.
    for (int k = 0; k < 1280; ++k)
        sinTable[k] = int32_t(std::trunc(512.0 * std::sin(TwoPi * k / 1024.0)));
    for (int k = 0; k < 1024; ++k) {
        double t = 1024.0 * std::tan(TwoPi * k / 1024.0);
        // At k = 256 the tangent far exceeds int32_t, so it is clamped before the cast.
        if (t > 167772.0) t = 167772.0;
        if (t < -167772.0) t = -167772.0;
        tanTable[k] = int32_t(std::trunc(t));
    }
    // Must follow the loop, whose values these replace: entry 0 becomes -6, not 0.
    for (const TanEntry& e : FixedTanEntries) tanTable[e.index] = e.value;
    static const uint16_t weights[9] = {76, 150, 29, 19, 37, 56, 78, 65, 13};
    for (int t = 0; t < 9; ++t)
        for (int k = 0; k < 256; ++k) weightTables[t][k] = uint16_t(weights[t] * k);
}

void FilterContext::BeginRun(const uint32_t* firstPixel, int32_t stride, int32_t width,
                             int32_t height, const int32_t sliders[8]) {
    // Only the pointer is kept, so the pixels must outlive the run.
    source = firstPixel;
    sourceStride = stride;
    pixel = firstPixel;
    X = width;
    Y = height;
    // Squared as doubles because int products could overflow; 300 x 400 gives 250.
    M = int32_t(std::sqrt(double(width) * width + double(height) * height) * 0.5);
    std::memcpy(ctl, sliders, sizeof(ctl));
    std::memset(cells, 0, sizeof(cells));
    r = g = b = i = u = v = d = m = x = y = 0;
    seed = 0;
    edgeFlags = 0;
}

FilterContext& SharedFilterContext() {
    static FilterContext context;
    return context;
}
