// The tool host over the real windows: the active image window's view,
// status bar and scroll box, and the main window's timers.
#include "tool_manager/tool_host.h"

#include "document/udbuffer.h"
#include "shell/main_form.h"
#include "timer_list.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

// A device context of a window, released when it goes, drawing with the
// inverting pen and no fill.
class InvertingDC {
public:
    explicit InvertingDC(HWND window) : window_(window), dc_(GetDC(window)) {
        if (!dc_) return;
        oldRop_ = SetROP2(dc_, R2_NOT);
        oldBrush_ = SelectObject(dc_, GetStockObject(NULL_BRUSH));
    }
    ~InvertingDC() {
        if (!dc_) return;
        SelectObject(dc_, oldBrush_);
        SetROP2(dc_, oldRop_);
        ReleaseDC(window_, dc_);
    }
    InvertingDC(const InvertingDC&) = delete;
    InvertingDC& operator=(const InvertingDC&) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
    int oldRop_ = 0;
    HGDIOBJ oldBrush_ = nullptr;
};

class WindowToolHost : public ToolHost {
public:
    UDBuffer* ActiveDocument() override { return ActiveImage; }
    double ZoomFactor() override { return MainForm ? GetZoomFactor() : 1.0; }
    POINT ScrollPosition() override {
        if (!ActiveImageForm) return {0, 0};
        return {ActiveImageForm->MaxSize->HorzScrollBar.Position(), ActiveImageForm->MaxSize->VertScrollBar.Position()};
    }
    SIZE ClientSize() override {
        if (!ActiveImageForm) return {0, 0};
        return {ActiveImageForm->MaxSize->ClientWidth(), ActiveImageForm->MaxSize->ClientHeight()};
    }
    SIZE ViewSize() override {
        if (!ActiveImageForm) return {0, 0};
        return {ActiveImageForm->ShowBuf->Width(), ActiveImageForm->ShowBuf->Height()};
    }

    void InvalidateView(const RECT& viewRect) override {
        if (HWND view = ViewWindow()) InvalidateRect(view, &viewRect, FALSE);
    }
    void RepaintView() override {
        if (HWND view = ViewWindow()) UpdateWindow(view);
    }
    void SetStatusText(int panel, const std::string& text) override {
        if (!ActiveImageForm || panel < 0 || panel >= ActiveImageForm->StatusBar->Panels.Count()) return;
        ActiveImageForm->StatusBar->Panels[panel]->SetText(text);
    }
    void WarpPointer(int viewX, int viewY) override {
        HWND view = ViewWindow();
        if (!view) return;
        POINT p{viewX, viewY};
        ClientToScreen(view, &p);
        SetCursorPos(p.x, p.y);
    }
    POINT PointerInView() override {
        POINT p{-1, -1};
        HWND view = ViewWindow();
        if (!view || !GetCursorPos(&p)) return {-1, -1};
        ScreenToClient(view, &p);
        return p;
    }
    void SetViewCursors(int cursor) override {
        for (int i = 0; i < ImageFormCount; ++i) ImageForms[i]->ShowBuf->Cursor = cursor;
    }
    void SetActiveViewCursor(int cursor) override {
        if (ActiveImageForm) ActiveImageForm->ShowBuf->Cursor = cursor;
    }
    void CaptureMouse(bool capture) override {
        if (!capture) {
            ReleaseCapture();
            return;
        }
        if (HWND view = ViewWindow()) SetCapture(view);
    }

    void XorLine(int x1, int y1, int x2, int y2) override {
        InvertingDC dc(ViewWindow());
        if (!dc.get()) return;
        MoveToEx(dc.get(), x1, y1, nullptr);
        LineTo(dc.get(), x2, y2);
    }
    void XorRect(const RECT& r) override {
        InvertingDC dc(ViewWindow());
        if (dc.get()) Rectangle(dc.get(), r.left, r.top, r.right, r.bottom);
    }
    void XorEllipse(const RECT& r) override {
        InvertingDC dc(ViewWindow());
        if (dc.get()) Ellipse(dc.get(), r.left, r.top, r.right, r.bottom);
    }

    void ShowPreview(std::vector<Buffer>&& patches) override {
        ClearPreview();
        // Only over the view of the picture the tools work on.
        if (ActiveImageForm && ActiveImageForm->ShowBuf->buffer == ActiveImage)
            ActiveImageForm->ShowBuf->ShowPatches(std::move(patches));
    }
    void ClearPreview() override {
        for (int i = 0; i < ImageFormCount; ++i) ImageForms[i]->ShowBuf->HidePatches();
    }
    const std::vector<Buffer>& ShownPreview() override {
        static const std::vector<Buffer> none;
        return ActiveImageForm ? ActiveImageForm->ShowBuf->Patches() : none;
    }

    // Until the undo unit installs its hooks documents keep no states, so a
    // push has nothing to fail on.
    bool PushUndo(UDBuffer& document, const std::string& descriptionKey, Rect area) override {
        return DocumentUndo.push ? DocumentUndo.push(document, descriptionKey.c_str(), area) : true;
    }
    void RollBackNewest(UDBuffer& document) override {
        if (DocumentUndo.rollBackNewest) DocumentUndo.rollBackNewest(document);
    }
    void DropRedo(UDBuffer& document) override {
        if (DocumentUndo.dropRedo) DocumentUndo.dropRedo(document);
    }
    void Deselect(UDBuffer& document) override { ::Deselect(document, true); }

    void StartDragTimer(int milliseconds) override {
        if (!MainForm) return;
        TRxTimerEvent* timer = MainForm->DragTimer;
        // It runs once: its end is what tells a drag from a click.
        timer->Cycled = false;
        timer->SetEnabled(false);
        timer->SetInterval(unsigned(milliseconds));
        timer->SetEnabled(true);
    }
    void StopDragTimer() override {
        if (MainForm) MainForm->DragTimer->SetEnabled(false);
    }
    bool DragTimerRunning() override { return MainForm && MainForm->DragTimer->Enabled(); }
    bool ImageChangeTimerRunning() override { return MainForm && MainForm->ImageChangeTimer->Enabled(); }

    void SetHelpContext(int context) override {
        if (MainForm) MainForm->HelpContext = context;
    }

private:
    static HWND ViewWindow() {
        if (!ActiveImageForm || !ActiveImageForm->ShowBuf->HandleAllocated()) return nullptr;
        return ActiveImageForm->ShowBuf->Handle();
    }
};

WindowToolHost windowHost;
ToolHost* currentHost = &windowHost;

}  // namespace

ToolHost* SetToolHost(ToolHost* host) {
    ToolHost* previous = currentHost == &windowHost ? nullptr : currentHost;
    currentHost = host ? host : &windowHost;
    return previous;
}

ToolHost& CurrentToolHost() { return *currentHost; }
