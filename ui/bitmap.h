#pragma once
#include <cstdint>

#include "types.h"

// A device-independent 32-bit picture owned by this object.
class TBitmap : public TObject {
public:
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    HBITMAP Handle() const { return handle_; }
    bool Empty() const { return handle_ == nullptr; }
    // Pixels as 0x00RRGGBB, top row first.
    void SetSize(int width, int height);
    uint32_t* ScanLine(int y) { return bits_ + size_t(y) * size_t(width_); }
    const uint32_t* ScanLine(int y) const { return bits_ + size_t(y) * size_t(width_); }
    void LoadFromPixels(int width, int height, const uint32_t* pixels);
    // Draws the picture at (x, y) on a device context.
    void Draw(HDC dc, int x, int y) const;

private:
    void Release();
    HBITMAP handle_ = nullptr;
    uint32_t* bits_ = nullptr;
    int width_ = 0, height_ = 0;
};
