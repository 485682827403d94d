// Text in system fonts: drawn by GDI into a DIB section, then copied into the
// buffer keyed on the background so only glyph pixels are written.
//
// Glyph edges must not be blended with the background. Rather than switching
// the user's system-wide font smoothing off and on again, the text is drawn
// with a copy of the font made without antialiasing.
#include <windows.h>

#include <cmath>
#include <mutex>

#include "buffer.h"
#include "formats/gdi_surface_win.h"
#include "stream.h"
#include "utf8.h"

namespace {

// The device context all text calls share, made on first use, kept for the
// life of the process.
struct SharedDc {
    HDC dc = nullptr;
    std::mutex lock;
};

SharedDc& Shared() {
    static SharedDc shared;
    if (!shared.dc) {
        shared.dc = CreateCompatibleDC(nullptr);
        if (!shared.dc) throw EGdiError("Cannot create device context.");
    }
    return shared;
}

// A copy of a font that draws without antialiasing.
class HardFont {
public:
    explicit HardFont(HFONT font) {
        LOGFONTW log{};
        if (!font || !GetObjectW(font, sizeof log, &log)) GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof log, &log);
        log.lfQuality = NONANTIALIASED_QUALITY;
        handle = CreateFontIndirectW(&log);
    }
    ~HardFont() {
        if (handle) DeleteObject(handle);
    }
    HardFont(const HardFont&) = delete;
    HardFont& operator=(const HardFont&) = delete;
    HFONT handle;
};

class Selected {
public:
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~Selected() { SelectObject(dc_, previous_); }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

struct Extent {
    int width = 0, height = 0, left = 0;
};

// The text's size including the overhangs of its first and last glyphs; left
// is how far the text must move right so nothing is cut on the left.
Extent Measure(HDC dc, const std::wstring& text) {
    Extent e;
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    e.width = size.cx;
    e.height = size.cy;
    if (text.empty()) return e;
    const UINT first = text.front(), last = text.back();
    ABC abc{};
    if (GetCharABCWidthsW(dc, first, first, &abc)) {
        if (abc.abcA < 0) {
            e.left = -abc.abcA;
            e.width += -abc.abcA;
        }
        if (GetCharABCWidthsW(dc, last, last, &abc) && abc.abcC < 0) e.width += -abc.abcC;
    } else {
        ABCFLOAT f{};
        if (GetCharABCWidthsFloatW(dc, first, first, &f) && f.abcfA < 0) {
            e.left = int(std::trunc(0.5f - f.abcfA));
            e.width += e.left;
        }
        if (GetCharABCWidthsFloatW(dc, last, last, &f) && f.abcfC < 0) e.width += int(std::trunc(0.5f - f.abcfC));
    }
    return e;
}

}  // namespace

Pair<int> Buffer::GetTextExtent(HFONT__* font, const std::string& text) {
    SharedDc& shared = Shared();
    if (text.empty()) return {0, 0};
    HardFont hard(font);
    std::lock_guard<std::mutex> guard(shared.lock);
    Selected selected(shared.dc, hard.handle);
    const Extent e = Measure(shared.dc, Utf8ToWide(text));
    return {e.width, e.height};
}

void Buffer::OutText(HFONT__* font, Pair<int> at, const std::string& text, uint32_t colour) {
    SharedDc& shared = Shared();
    if (text.empty() || Empty()) return;
    HardFont hard(font);
    const uint32_t key = colour ^ 0x00FFFFFFu;
    Buffer drawn;
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        Selected selected(shared.dc, hard.handle);
        const std::wstring wide = Utf8ToWide(text);
        const Extent e = Measure(shared.dc, wide);
        const Rect area{std::max(at.x, bounds.left), std::max(at.y, bounds.top),
                        int(std::min(int64_t(at.x) + e.width - 1, int64_t(bounds.right))),
                        int(std::min(int64_t(at.y) + e.height - 1, int64_t(bounds.bottom)))};
        if (area.left > area.right || area.top > area.bottom) return;
        const int w = area.right - area.left + 1, h = area.bottom - area.top + 1;
        GdiSurface surface(w, h, key & 0x00FFFFFFu);
        SetTextColor(surface.Dc(), RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
        SetBkMode(surface.Dc(), TRANSPARENT);
        Selected inSurface(surface.Dc(), hard.handle);
        TextOutW(surface.Dc(), e.left - (area.left - at.x), -(area.top - at.y), wide.c_str(), int(wide.size()));
        GdiFlush();
        // GDI writes tag 0: the key keeps the colour's tag, glyphs get it below.
        if (!drawn.Alloc({w, h})) throw EOutOfMemory();
        drawn.bounds = {area.left, area.top, area.right, area.bottom};
        for (int y = 0; y < h; ++y) {
            const uint32_t* from = surface.Row(y);
            uint32_t* to = drawn.At(area.left, area.top + y);
            for (int x = 0; x < w; ++x) {
                const uint32_t rgb = from[x] & 0x00FFFFFFu;
                to[x] = rgb == (colour & 0x00FFFFFFu) ? colour : key;
            }
        }
    }
    Copy(drawn, {0, 0}, key);
}
