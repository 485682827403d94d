// The tool host over the real windows: the active image window's view,
// status bar and scroll box, and the main window's timers.
#include "tool_manager/tool_host.h"

#include <algorithm>

#include "document/udbuffer.h"
#include "shell/main_form.h"
#include "timer_list.h"
#include "view/view_control.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

// The tools' marks on the active view. They are drawn only inside the view's
// paint, on its canvas, which is clipped to what is being repainted and
// where the picture has just been put back, so each mark pixel is inverted
// exactly once. Outside the paint a mark only invalidates its place: the
// paint that follows draws the marks as they are then.
class ViewMarks {
public:
    template <class Draw>
    static void Mark(const RECT& bounds, Draw draw) {
        if (!ActiveImageForm || !ActiveImageForm->ShowBuf->HandleAllocated()) return;
        TBuffer* view = ActiveImageForm->ShowBuf;
        if (!view->Canvas.Handle()) {
            InvalidateRect(view->Handle(), &bounds, FALSE);
            return;
        }
        TPen& pen = view->Canvas.Pen;
        const int mode = pen.Mode;
        pen.Mode = R2_XORPEN;
        draw(view->Canvas);
        pen.Mode = mode;
    }
    // The pixels a line touches, its end point included.
    static RECT LineBounds(int x1, int y1, int x2, int y2) {
        return RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
    }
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
        ViewMarks::Mark(ViewMarks::LineBounds(x1, y1, x2, y2), [&](TCanvas& canvas) {
            canvas.MoveTo(x1, y1);
            canvas.LineTo(x2, y2);
        });
    }
    // The outline a rectangle call draws: right and bottom exclusive.
    void XorRect(const RECT& r) override {
        if (r.right <= r.left || r.bottom <= r.top) return;
        ViewMarks::Mark(r, [&](TCanvas& canvas) {
            canvas.MoveTo(r.left, r.top);
            canvas.LineTo(r.right - 1, r.top);
            canvas.LineTo(r.right - 1, r.bottom - 1);
            canvas.LineTo(r.left, r.bottom - 1);
            canvas.LineTo(r.left, r.top);
        });
    }
    void XorEllipse(const RECT& r) override {
        if (r.right <= r.left || r.bottom <= r.top) return;
        ViewMarks::Mark(r, [&](TCanvas& canvas) { canvas.EllipseOutline(r); });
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
    bool PushStrokeUndo(UDBuffer& document, const std::string& descriptionKey) override {
        if (DocumentUndo.pushStroke) return DocumentUndo.pushStroke(document, descriptionKey.c_str());
        return ToolHost::PushStrokeUndo(document, descriptionKey);
    }
    void EndStrokeUndo(UDBuffer& document) override {
        if (DocumentUndo.sealStroke) DocumentUndo.sealStroke(document);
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

bool ToolHost::PushStrokeUndo(UDBuffer& document, const std::string& descriptionKey) {
    return PushUndo(document, descriptionKey, Rect{0, 0, document.Width() - 1, document.Height() - 1});
}

ToolHost* SetToolHost(ToolHost* host) {
    ToolHost* previous = currentHost == &windowHost ? nullptr : currentHost;
    currentHost = host ? host : &windowHost;
    return previous;
}

ToolHost& CurrentToolHost() { return *currentHost; }
