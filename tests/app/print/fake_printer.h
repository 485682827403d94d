#pragma once
// A printer that exists only in memory: a small sheet at 100 pixels per
// inch, its orientation and copies kept, and every page it is sent recorded.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "buffer.h"
#include "print/page_printer.h"

// A 32-bit top-down picture with a memory context selected into it.
class MemoryPicture {
public:
    MemoryPicture(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        Fill(0x00FFFFFF);
    }
    ~MemoryPicture() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    MemoryPicture(const MemoryPicture&) = delete;
    MemoryPicture& operator=(const MemoryPicture&) = delete;

    HDC Dc() const { return dc_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Valid() const { return bits_ != nullptr; }
    // The colour at a point as 0x00RRGGBB.
    uint32_t At(int x, int y) const {
        GdiFlush();
        return bits_[size_t(y) * size_t(width_) + size_t(x)] & 0x00FFFFFFu;
    }
    void Fill(uint32_t colour) {
        GdiFlush();
        if (bits_) std::fill(bits_, bits_ + size_t(width_) * size_t(height_), colour);
    }
    // Points in a band of rows that are not white.
    int InkIn(int top, int bottom) const {
        int ink = 0;
        for (int y = std::max(0, top); y < std::min(bottom, height_); ++y)
            for (int x = 0; x < width_; ++x) ink += At(x, y) != 0x00FFFFFFu;
        return ink;
    }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t* bits_ = nullptr;
};

class FakePrinter : public PrinterDevice {
public:
    // Portrait: a 320 x 440 sheet with 10 pixels unprintable across and 20
    // down (printable 300 x 400); landscape turns the sheet and its offsets.
    static constexpr int kSheetWidth = 320, kSheetHeight = 440, kOffsetX = 10, kOffsetY = 20, kPerInch = 100;

    struct Job {
        std::string title;
        int copies;
        int width, height;  // printable area the page was played on
        std::vector<uint32_t> pixels;
    };

    bool landscape = false;
    int copies = 1;
    bool refuseJobs = false;
    std::vector<Job> jobs;
    std::vector<bool> orientationsSet;

    FakePrinter() : reference_(CreateCompatibleDC(nullptr)) {}
    ~FakePrinter() override { DeleteDC(reference_); }

    int Caps(int index) override {
        const int width = landscape ? kSheetHeight : kSheetWidth, height = landscape ? kSheetWidth : kSheetHeight;
        const int offX = landscape ? kOffsetY : kOffsetX, offY = landscape ? kOffsetX : kOffsetY;
        switch (index) {
            case PHYSICALWIDTH: return width;
            case PHYSICALHEIGHT: return height;
            case PHYSICALOFFSETX: return offX;
            case PHYSICALOFFSETY: return offY;
            case HORZRES: return width - 2 * offX;
            case VERTRES: return height - 2 * offY;
            case LOGPIXELSX:
            case LOGPIXELSY: return kPerInch;
            default: return 0;
        }
    }
    bool Landscape() override { return landscape; }
    void SetLandscape(bool l) override {
        landscape = l;
        orientationsSet.push_back(l);
    }
    int Copies() override { return copies; }
    void SetCopies(int c) override { copies = c; }
    HDC ReferenceDC() override { return reference_; }
    bool PrintPage(HENHMETAFILE page, const std::string& title) override {
        if (refuseJobs) return false;
        const int width = Caps(HORZRES), height = Caps(VERTRES);
        MemoryPicture sheet(width, height);
        const RECT area{0, 0, width, height};
        PlayEnhMetaFile(sheet.Dc(), page, &area);
        Job job{title, copies, width, height, {}};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) job.pixels.push_back(sheet.At(x, y));
        jobs.push_back(std::move(job));
        return true;
    }

private:
    HDC reference_;
};

// A picture whose every pixel differs, with tag bits on some of them.
inline void FillPattern(Buffer& image) {
    const uint32_t tags[] = {0, PixelTag::Selected, PixelTag::Transparent, PixelTag::Mark | PixelTag::Selected};
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            *image.At(x, y) = tags[(x + 2 * y) % 4] | uint32_t(20 * x + 7) << 16 | uint32_t(30 * y + 11) << 8 |
                              uint32_t(250 - 9 * x - 5 * y);
}

inline std::vector<uint32_t> Snapshot(const Buffer& image) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) pixels.push_back(*image.At(x, y));
    return pixels;
}
