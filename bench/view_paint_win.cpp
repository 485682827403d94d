// Full repaints of a large image through the view control, beside a window of
// the same size whose paint is one plain StretchDIBits of the same pixels.
// Runs under Wine with a display (DISPLAY set, e.g. Xvfb):
//   scripts/wine-run build/windows/bin/bench_view_paint_win.exe (or bench/run)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "bench_data.h"
#include "bench_table.h"
#include "buffer.h"
#include "application.h"
#include "form.h"
#include "view/view_control.h"

namespace {

constexpr int kViewWidth = 1024, kViewHeight = 768;
constexpr int kImageWidth = 4000, kImageHeight = 3000;

// Empties the queue and returns at once when nothing is waiting, so paints left over from showing
// or hiding a window are done before a measurement begins.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Gives the mean time of one run. The loop ends only when 200 ms have passed and five runs are
// done: a step of 3 ms runs 67 times, a step of 90 ms still runs five times.
template <typename F>
double MillisecondsPerRun(F&& run) {
    run();  // warm up
    int runs = 0;
    // The clock starts after the warm-up run, which keeps first-use costs out of the mean.
    const auto start = std::chrono::steady_clock::now();
    double elapsed = 0;
    do {
        run();
        ++runs;
        elapsed = SecondsSince(start) * 1000.0;
    } while (elapsed < 200 || runs < 5);
    return elapsed / runs;
}

// The peer: a window whose paint is one StretchDIBits of the part of the
// image the view shows.
struct PlainPaint {
    const Buffer* image = nullptr;
    int n = 1, d = 1;
};
// Global because a window procedure gets no argument of ours. The image pointer must be set before
// the window paints, as the procedure follows it unchecked.
PlainPaint g_plain;

LRESULT CALLBACK PlainWindowProc(HWND window, UINT msg, WPARAM w, LPARAM l) {
    // A nonzero answer says the background is erased, so no fill is counted in the peer's time.
    if (msg == WM_ERASEBKGND) return 1;
    if (msg != WM_PAINT) return DefWindowProcW(window, msg, w, l);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    const Buffer& image = *g_plain.image;
    BITMAPINFOHEADER header{sizeof(header)};
    // The width is the stride, so each row starts where it does in memory; the source rectangle
    // below picks out the visible part.
    header.biWidth = image.stride;
    // A negative height marks the rows as top-down; with a positive one the picture would be read
    // from its last row.
    header.biHeight = -image.Height();
    header.biPlanes = 1;
    header.biBitCount = 32;
    SetStretchBltMode(dc, COLORONCOLOR);
    // The source size is the view size times d / n: zoom 2 reads 512 x 384 pixels, zoom 1/2 reads
    // 2048 x 1536, both within the picture.
    StretchDIBits(dc, 0, 0, kViewWidth, kViewHeight, 0, 0, kViewWidth * g_plain.d / g_plain.n,
                  kViewHeight * g_plain.d / g_plain.n, image.pixels, reinterpret_cast<BITMAPINFO*>(&header),
                  DIB_RGB_COLORS, SRCCOPY);
    EndPaint(window, &ps);
    return 0;
}

// UpdateWindow has the paint handled before it returns, and GdiFlush makes batched drawing finish
// inside the timed run. A hidden window would get no paint, so the caller shows it first.
double RepaintMilliseconds(HWND window) {
    return MillisecondsPerRun([&] {
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        GdiFlush();
    });
}

}  // namespace

int main() {
    Buffer image;
    if (!image.Alloc(Pair<int>{kImageWidth, kImageHeight})) throw std::bad_alloc();
    if (image.Empty()) return 1;
    uint32_t seed = 12345;
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x) {
            // The arithmetic wraps at 32 bits, and the fixed seed gives the same picture each run.
            // Blue takes the top byte because the low bits of such a generator repeat after short
            // periods.
            seed = seed * 1664525u + 1013904223u;
            *image.At(x, y) = (uint32_t(x * 255 / kImageWidth) << 16) | (uint32_t(y * 255 / kImageHeight) << 8) |
                              (seed >> 24);
        }

    TApplication application;
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, kViewWidth, kViewHeight);
    auto* view = new TBuffer(form.get());
    view->SetBounds(0, 0, kViewWidth, kViewHeight);
    view->SetParent(form.get());
    view->SetBuffer(&image);
    form->Show();
    Pump();
    HWND window = view->Handle();

    WNDCLASSW plainClass{};
    plainClass.lpfnWndProc = PlainWindowProc;
    plainClass.hInstance = GetModuleHandleW(nullptr);
    plainClass.lpszClassName = L"PlainStretchView";
    RegisterClassW(&plainClass);
    g_plain.image = &image;
    // Made without WS_VISIBLE, so it stays hidden until its first turn; it covers the same
    // rectangle of the form as the view.
    HWND plain = CreateWindowExW(0, L"PlainStretchView", L"", WS_CHILD, 0, 0, kViewWidth, kViewHeight,
                                 form->Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!plain) return 1;

    struct Case {
        const char* name;
        int n, d;
        bool preScaled;
    } cases[] = {{"zoom 1", 1, 1, false},   {"zoom 2", 2, 1, false},   {"zoom 1/2", 1, 2, false},
                 {"zoom 2, pre-scaled", 2, 1, true}, {"zoom 1/2, pre-scaled", 1, 2, true}};
    const std::string size = std::to_string(kViewWidth) + " x " + std::to_string(kViewHeight) + " view";
    for (const Case& c : cases) {
        TBuffer::StretchPatch = c.preScaled;
        // The ratio is packed into one number, n in the low 16 bits and d above them: zoom 1/2 is
        // 1 + 65536 * 2 = 131073.
        view->SetZoom(c.n + 65536 * c.d);
        g_plain.n = c.n;
        g_plain.d = c.d;
        // The same window area, painted by the view or by the plain window.
        // Each figure is the mean of repeated repaints over at least 200 ms.
        Turns t;
        for (int i = 0; i < kTableRuns; ++i) {
            // Only one of the two windows is visible during a measurement, and the queue is
            // emptied after each swap so that the swap's own paints are not timed.
            ShowWindow(plain, SW_HIDE);
            view->Show();
            Pump();
            t.ours.push_back(RepaintMilliseconds(window));
            view->Hide();
            ShowWindow(plain, SW_SHOW);
            Pump();
            t.peer.push_back(RepaintMilliseconds(plain));
        }
        TableRow("view", std::string("full repaint, ") + c.name + ", " + size, "one StretchDIBits", t);
        Pump();
    }
    view->SetBuffer(nullptr);
    return 0;
}
