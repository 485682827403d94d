#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "buffer.h"
#include "view/view_paint.h"

// A 32-bit top-down memory bitmap selected into its own device context.
class OffscreenDc {
public:
    OffscreenDc(int width, int height, uint32_t fill) : width_(width), height_(height) {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<uint32_t*>(bits);
        old_ = SelectObject(dc_, bitmap_);
        for (size_t i = 0; i < size_t(width) * size_t(height); ++i) bits_[i] = fill;
    }
    ~OffscreenDc() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    OffscreenDc(const OffscreenDc&) = delete;
    OffscreenDc& operator=(const OffscreenDc&) = delete;

    bool Valid() const { return dc_ && bitmap_ && bits_; }
    HDC Dc() const { return dc_; }
    uint32_t Pixel(int x, int y) const {
        GdiFlush();
        return bits_[size_t(y) * size_t(width_) + size_t(x)] & 0xFFFFFFu;
    }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t* bits_ = nullptr;
};

// A picture whose colour is constant over square tiles of `tile` pixels, so
// that any sampling inside a tile gives the same colour; the tag byte varies.
inline void FillTiles(Buffer& b, int tile, uint32_t seed) {
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            uint32_t h = uint32_t(x / tile) * 0x9E3779B1u ^ uint32_t(y / tile) * 0x85EBCA77u ^ seed;
            h ^= h >> 15;
            h *= 0x2C1B3C6Du;
            h ^= h >> 13;
            *b.At(x, y) = (h & 0xFFFFFFu) | ((h & 3u) << 24);
        }
}

// One blit as the view asked for it.
struct BlitCall {
    bool stretch = false;
    int x = 0, y = 0, width = 0, height = 0;  // destination
    int sourceWidth = 0, sourceRows = 0;
    uintptr_t first = 0, end = 0;  // pixel memory the call describes
    bool refused = false;
};

// Records every blit and refuses those a stand-in driver would not take;
// the others go to Windows.
class RecordingBlitter : public ViewBlitter {
public:
    std::function<bool(const BlitCall&)> refuse;
    std::vector<BlitCall> calls;

    int SetBits(HDC dc, int x, int y, int width, int rows, const void* bits, const BITMAPINFO* info) override {
        BlitCall c = Describe(false, x, y, width, rows, width, rows, bits, info);
        if (Record(c)) return 0;
        return ViewBlitter::SetBits(dc, x, y, width, rows, bits, info);
    }
    int Stretch(HDC dc, int x, int y, int width, int height, int sourceWidth, int sourceRows, const void* bits,
                const BITMAPINFO* info) override {
        BlitCall c = Describe(true, x, y, width, height, sourceWidth, sourceRows, bits, info);
        if (Record(c)) return 0;
        return ViewBlitter::Stretch(dc, x, y, width, height, sourceWidth, sourceRows, bits, info);
    }

    static bool Crosses64K(const BlitCall& c) { return (c.first >> 16) != ((c.end - 1) >> 16); }

private:
    static BlitCall Describe(bool stretch, int x, int y, int w, int h, int sw, int sh, const void* bits,
                             const BITMAPINFO* info) {
        BlitCall c{stretch, x, y, w, h, sw, sh};
        c.first = reinterpret_cast<uintptr_t>(bits);
        c.end = c.first + (uintptr_t(sh - 1) * uintptr_t(info->bmiHeader.biWidth) + uintptr_t(sw)) * 4;
        return c;
    }
    bool Record(BlitCall& c) {
        c.refused = refuse && refuse(c);
        calls.push_back(c);
        return c.refused;
    }
};

// The header the view starts with.
inline BITMAPV4HEADER PlainHeader() {
    BITMAPV4HEADER h{};
    h.bV4Size = sizeof(BITMAPINFOHEADER);
    h.bV4Planes = 1;
    h.bV4BitCount = 32;
    return h;
}
