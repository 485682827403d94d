/*
 * Holds one 32-bit picture as a DIB section, with a pointer straight into its pixel memory.
 * Handle, pointer and size change together: SetSize drops the old picture before making another,
 * and a width or height of zero or less leaves the bitmap empty.
 */
#include "bitmap.h"

#include <cstring>

#include "exception.h"

TBitmap::~TBitmap() { Release(); }

void TBitmap::Release() {
    if (handle_) DeleteObject(handle_);
    handle_ = nullptr;
    bits_ = nullptr;
    width_ = height_ = 0;
}

void TBitmap::SetSize(int width, int height) {
    Release();
    if (width <= 0 || height <= 0) return;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;  // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    handle_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!handle_) throw EWin32Error::FromLastError("CreateDIBSection");
    bits_ = static_cast<uint32_t*>(bits);
    width_ = width, height_ = height;
}

void TBitmap::LoadFromPixels(int width, int height, const uint32_t* pixels) {
    SetSize(width, height);
    // 32-bit rows carry no padding, so one copy takes them all: 3 by 2 pixels are 24 bytes.
    if (handle_) std::memcpy(bits_, pixels, size_t(width) * size_t(height) * 4);
}

void TBitmap::Draw(HDC dc, int x, int y) const {
    if (!handle_) return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, handle_);
    BitBlt(dc, x, y, width_, height_, mem, 0, 0, SRCCOPY);
    // The bitmap must leave the memory context before it can be selected into another.
    SelectObject(mem, old);
    DeleteDC(mem);
}
