#pragma once
#include <windows.h>

// The picture the stretch bar's pixel and percent options refer to: the
// stretch tool's backup while it holds one, otherwise the active document.
SIZE StretchPictureSize();

// StretchBusy's bits: which stretch option is being changed.
namespace stretchbusy {
constexpr int WidthPixels = 1;
constexpr int HeightPixels = 2;
constexpr int WidthPercent = 4;
constexpr int HeightPercent = 8;
}  // namespace stretchbusy

// The stretch bar's options by index.
namespace stretchoption {
constexpr int WidthPixels = 0;
constexpr int HeightPixels = 1;
constexpr int WidthPercent = 2;
constexpr int HeightPercent = 3;
constexpr int KeepProportions = 4;
}  // namespace stretchoption
