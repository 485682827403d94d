#pragma once
// A tool host without windows: a document of a given size shown at a given
// zoom, a virtual clock for the press timers, and a record of everything the
// tools and the dispatch asked of the windows. Made, it installs itself and
// puts the tool state to its start values; gone, it puts back the host before
// it and the start values again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "document/udbuffer.h"
#include "input/dispatch_state.h"
#include "input/mouse_dispatch.h"
#include "tool_manager/tool_base.h"
#include "tool_manager/tool_host.h"
#include "windows/image_forms.h"

// The shared tool and dispatch state at its start values for one scope.
class ToolStateScope {
public:
    ToolStateScope() : viewMouseX_(ViewMouseX), viewMouseY_(ViewMouseY) { Reset(); }
    ~ToolStateScope() {
        Reset();
        ViewMouseX = viewMouseX_;
        ViewMouseY = viewMouseY_;
    }
    ToolStateScope(const ToolStateScope&) = delete;
    ToolStateScope& operator=(const ToolStateScope&) = delete;

    static void Reset() {
        ResetToolState();
        mousedispatch::ResetState();
        ViewMouseX = ViewMouseY = 0;
    }

private:
    int viewMouseX_, viewMouseY_;
};

// One mark drawn by exclusive or on the view.
struct XorMark {
    enum Kind { Line, Box, Ellipse } kind;
    RECT r;  // a line from (left, top) to (right, bottom)

    bool operator<(const XorMark& o) const {
        return std::tie(kind, r.left, r.top, r.right, r.bottom) < std::tie(o.kind, o.r.left, o.r.top, o.r.right, o.r.bottom);
    }
    bool operator==(const XorMark& o) const { return !(*this < o) && !(o < *this); }
};

class RecordingToolHost : public ToolHost {
public:
    RecordingToolHost(int width, int height, double zoomFactor = 1.0) : zoom(zoomFactor) {
        if (!document.Alloc({width, height})) ADD_FAILURE() << "no pixels for the test document";
        document.Buffer::Box(Rect{0, 0, width - 1, height - 1}, 0xFFFFFF);
        view = {ZoomedSide(width), ZoomedSide(height)};
        client = view;
        previous_ = SetToolHost(this);
    }
    // A preview still shown goes back into this document, so that no tool
    // carries it over into the next test's picture.
    ~RecordingToolHost() override {
        if (&CurrentToolHost() == this) HideToolPreview();
        SetToolHost(previous_);
    }
    RecordingToolHost(const RecordingToolHost&) = delete;
    RecordingToolHost& operator=(const RecordingToolHost&) = delete;

    // --- what the test sets
    UDBuffer document;
    bool hasDocument = true;  // false: no image window is open
    double zoom;
    POINT scroll{0, 0};
    SIZE client{0, 0};         // of the scroll box; starts as the view size
    SIZE view{0, 0};           // the zoomed picture
    POINT pointer{-1, -1};     // where the system pointer is, in view pixels
    bool failNextPush = false;  // the next undo push finds no memory
    bool imageChangeTimer = false;
    int64_t now = 0;           // the virtual clock, in milliseconds

    // --- what the host was asked
    std::vector<RECT> invalidated;
    int repaints = 0;
    std::string status[4];
    std::vector<POINT> warps;
    int viewCursor = 0;        // every view's cursor
    int activeViewCursor = 0;  // the active view's own cursor
    bool captured = false;
    int captures = 0;
    std::vector<XorMark> marks;
    std::vector<Buffer> preview;  // the patches shown over the view; empty when none
    int previewsShown = 0;
    std::vector<std::string> pushes;  // description keys of the undo states pushed
    // What each pushed state holds, newest last: the pixels (with their tag
    // bytes, so the selection too) and the selection box.
    struct Snapshot {
        std::vector<uint32_t> pixels;
        SelectionBox box;
    };
    std::vector<Snapshot> undoStates;
    int failedPushes = 0;
    int rollBacks = 0;
    int redoDrops = 0;
    int deselects = 0;
    int64_t dragTimerEnd = -1;  // when the drag timer ends; -1 off
    int helpContext = 0;

    void Advance(int64_t milliseconds) { now += milliseconds; }
    // The user's Undo: the newest state comes back; false when there is none.
    bool UndoNewest() {
        if (undoStates.empty()) return false;
        const Snapshot& s = undoStates.back();
        size_t i = 0;
        for (int y = document.bounds.top; y <= document.bounds.bottom; ++y)
            for (int x = document.bounds.left; x <= document.bounds.right; ++x) *document.At(x, y) = s.pixels[i++];
        document.selLeft = s.box.left, document.selRight = s.box.right;
        document.selTop = s.box.top, document.selBottom = s.box.bottom;
        undoStates.pop_back();
        return true;
    }
    // The document's pixels, to compare before and after.
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> p;
        for (int y = document.bounds.top; y <= document.bounds.bottom; ++y)
            for (int x = document.bounds.left; x <= document.bounds.right; ++x) p.push_back(*document.At(x, y));
        return p;
    }

    // What the view shows: the document with the preview over it.
    std::vector<uint32_t> Shown() const {
        std::vector<uint32_t> p;
        for (int y = document.bounds.top; y <= document.bounds.bottom; ++y)
            for (int x = document.bounds.left; x <= document.bounds.right; ++x) p.push_back(ShownAt(x, y));
        return p;
    }
    uint32_t ShownAt(int x, int y) const {
        for (auto patch = preview.rbegin(); patch != preview.rend(); ++patch) {
            const Rect& b = patch->bounds;
            if (!patch->Empty() && x >= b.left && x <= b.right && y >= b.top && y <= b.bottom &&
                *patch->At(x, y) != PixelTag::Transparent)
                return *patch->At(x, y);
        }
        return *document.At(x, y);
    }

    // --- ToolHost
    UDBuffer* ActiveDocument() override { return hasDocument ? &document : nullptr; }
    double ZoomFactor() override { return zoom; }
    POINT ScrollPosition() override { return scroll; }
    SIZE ClientSize() override { return client; }
    SIZE ViewSize() override { return view; }
    void InvalidateView(const RECT& r) override { invalidated.push_back(r); }
    void RepaintView() override { ++repaints; }
    void SetStatusText(int panel, const std::string& text) override {
        if (panel >= 0 && panel < 4) status[panel] = text;
    }
    void WarpPointer(int x, int y) override {
        warps.push_back({x, y});
        pointer = {x, y};
    }
    POINT PointerInView() override { return pointer; }
    void SetViewCursors(int cursor) override { viewCursor = activeViewCursor = cursor; }
    void SetActiveViewCursor(int cursor) override { activeViewCursor = cursor; }
    void CaptureMouse(bool capture) override {
        captured = capture;
        if (capture) ++captures;
    }
    void XorLine(int x1, int y1, int x2, int y2) override { marks.push_back({XorMark::Line, {x1, y1, x2, y2}}); }
    void XorRect(const RECT& r) override { marks.push_back({XorMark::Box, r}); }
    void XorEllipse(const RECT& r) override { marks.push_back({XorMark::Ellipse, r}); }
    void ShowPreview(std::vector<Buffer>&& patches) override {
        preview = std::move(patches);
        ++previewsShown;
    }
    void ClearPreview() override { preview.clear(); }
    const std::vector<Buffer>& ShownPreview() override { return preview; }
    bool PushUndo(UDBuffer&, const std::string& key, Rect) override {
        if (failNextPush) {
            failNextPush = false;
            ++failedPushes;
            return false;
        }
        pushes.push_back(key);
        undoStates.push_back({Pixels(), document.Box()});
        return true;
    }
    void RollBackNewest(UDBuffer&) override {
        ++rollBacks;
        UndoNewest();
    }
    void DropRedo(UDBuffer&) override { ++redoDrops; }
    void Deselect(UDBuffer&) override { ++deselects; }
    void StartDragTimer(int milliseconds) override { dragTimerEnd = now + milliseconds; }
    void StopDragTimer() override { dragTimerEnd = -1; }
    bool DragTimerRunning() override { return dragTimerEnd >= 0 && now < dragTimerEnd; }
    bool ImageChangeTimerRunning() override { return imageChangeTimer; }
    void SetHelpContext(int context) override { helpContext = context; }

private:
    int ZoomedSide(int side) const { return int(std::ceil(side * zoom - 1e-9)); }
    ToolStateScope state_;
    ToolHost* previous_ = nullptr;
};

// A preview leaves no trace: after the tool hid it, the pixels are those of
// the snapshot taken here, no preview is shown over the view any more, and
// every mark drawn on the view since was drawn an even number of times.
class PreviewTraceCheck {
public:
    explicit PreviewTraceCheck(const RecordingToolHost& host)
        : host_(host), pixels_(host.Pixels()), firstMark_(host.marks.size()) {}

    ::testing::AssertionResult NoTrace() const {
        const std::vector<uint32_t> now = host_.Pixels();
        size_t changed = 0;
        for (size_t i = 0; i < now.size() && i < pixels_.size(); ++i) changed += now[i] != pixels_[i];
        if (now.size() != pixels_.size() || changed != 0)
            return ::testing::AssertionFailure() << changed << " pixels differ from the snapshot";
        if (!host_.preview.empty())
            return ::testing::AssertionFailure() << "a preview is still shown at " << host_.preview[0].bounds.left
                                                 << "," << host_.preview[0].bounds.top;
        std::map<XorMark, int> counts;
        for (size_t i = firstMark_; i < host_.marks.size(); ++i) ++counts[host_.marks[i]];
        for (const auto& [mark, count] : counts)
            if (count % 2 != 0)
                return ::testing::AssertionFailure()
                       << "a mark (kind " << mark.kind << ") at " << mark.r.left << "," << mark.r.top << "-"
                       << mark.r.right << "," << mark.r.bottom << " is left on the view";
        return ::testing::AssertionSuccess();
    }

private:
    const RecordingToolHost& host_;
    std::vector<uint32_t> pixels_;
    size_t firstMark_;
};
