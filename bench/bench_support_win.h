#pragma once
// What the Windows benchmarks share: a tool host for a picture without a
// window, and the performance counter's best run.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "document/udbuffer.h"
#include "tool_manager/tool_host.h"

// The picture without a window: nothing is shown, nothing is recorded, and
// every undo push succeeds without saving anything.
class BenchHost : public ToolHost {
public:
    BenchHost(int width, int height) : size_{width, height} {}

    UDBuffer document;
    UDBuffer* ActiveDocument() override { return &document; }
    double ZoomFactor() override { return 1; }
    POINT ScrollPosition() override { return {0, 0}; }
    SIZE ClientSize() override { return size_; }
    SIZE ViewSize() override { return size_; }
    void InvalidateView(const RECT&) override {}
    void RepaintView() override {}
    void SetStatusText(int, const std::string&) override {}
    void WarpPointer(int, int) override {}
    POINT PointerInView() override { return {0, 0}; }
    void SetViewCursors(int) override {}
    void SetActiveViewCursor(int) override {}
    void CaptureMouse(bool) override {}
    void XorLine(int, int, int, int) override {}
    void XorRect(const RECT&) override {}
    void XorEllipse(const RECT&) override {}
    void ShowPreview(std::vector<Buffer>&&) override {}
    void ClearPreview() override {}
    const std::vector<Buffer>& ShownPreview() override { return none_; }
    bool PushUndo(UDBuffer&, const std::string&, Rect) override { return true; }
    void RollBackNewest(UDBuffer&) override {}
    void DropRedo(UDBuffer&) override {}
    void Deselect(UDBuffer&) override {}
    void StartDragTimer(int) override {}
    void StopDragTimer() override {}
    bool DragTimerRunning() override { return false; }
    bool ImageChangeTimerRunning() override { return false; }
    void SetHelpContext(int) override {}

private:
    SIZE size_;
    std::vector<Buffer> none_;
};

// Now on the performance counter, in seconds.
inline double CounterSeconds() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(f.QuadPart);
}

// The fastest of `runs` runs of work, in seconds, each after `before`
// (untimed, e.g. a fresh copy of the picture): the machine is shared, and the
// least disturbed run is the truest figure.
inline double BestRunSeconds(int runs, const std::function<void()>& before, const std::function<void()>& work) {
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        before();
        const double start = CounterSeconds();
        work();
        best = std::min(best, CounterSeconds() - start);
    }
    return best;
}

inline double BestRunSeconds(int runs, const std::function<void()>& work) {
    return BestRunSeconds(runs, [] {}, work);
}
