/*
 * Lets a bar live either as a child of a dock or as a captioned popup owned by its form's window;
 * dock_ alone decides which. DockTo and Float change dock_ first and the parent second, then
 * AdjustSize fits the bar to its visible controls. The docks concerned lay out their bars again
 * after each such change. Dragging a floating bar ends in WM_EXITSIZEMOVE, where DropOnDock may
 * turn the drop into a DockTo.
 */
#include "toolbar.h"

#include <algorithm>

#include "form.h"

TToolbar97::TToolbar97(TComponent* owner, TForm* form) : TControl(owner), form_(form) {
    SetVisible(false);
    SetBounds(0, 0, 24, 24);
}

TToolbar97::~TToolbar97() {
    if (dock_) {
        TDock97* d = dock_;
        // The dock is laid out only after the bar has given up both its dock and its parent.
        dock_ = nullptr;
        SetParent(nullptr);
        d->ArrangeToolbars();
    }
}

HWND TToolbar97::OwnerWindow() { return form_ && form_->HandleAllocated() ? form_->Handle() : nullptr; }

void TToolbar97::CreateParams(CreateParamsRec& p) {
    TControl::CreateParams(p);
    // The style follows dock_ at the moment the window is made, so dock_ must be set before
    // anything creates the handle.
    if (Floating()) {
        p.style = (p.style & (WS_VISIBLE | WS_DISABLED)) | WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN |
                  (CloseButton ? WS_SYSMENU : 0);
        p.exStyle |= WS_EX_TOOLWINDOW | (floatingMode_ == fmOnTopOfAllForms ? WS_EX_TOPMOST : 0);
        p.style &= ~WS_VISIBLE;  // shown without taking the focus
    }
}

void TToolbar97::SetFloatingMode(TToolWindowFloatingMode m) {
    floatingMode_ = m;
    if (Floating() && HandleAllocated())
        SetWindowPos(Handle(), m == fmOnTopOfAllForms ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TToolbar97::SetVisible(bool v) {
    // Hiding a floating window costs seconds under Wine (it waits for a
    // window manager), destroying it does not: a hidden floating bar gives up
    // its window and makes it again, with all its controls, when shown.
    if (!v && Floating() && HandleAllocated()) DestroyHandle();
    TControl::SetVisible(v);
    // CreateParams strips WS_VISIBLE, so a floating window has to be shown explicitly, here
    // without activating it.
    if (v && Floating() && HandleAllocated()) ShowWindow(Handle(), SW_SHOWNOACTIVATE);
    if (dock_) dock_->ArrangeToolbars();
}

namespace {
constexpr int kRowMargin = 2, kRowGap = 3;

void ArrangeRow(const std::vector<TControl*>& controls) {
    int rowHeight = 0;
    for (TControl* c : controls)
        if (c->Visible()) rowHeight = std::max(rowHeight, c->Height());
    int x = kRowMargin;
    for (TControl* c : controls) {
        if (!c->Visible()) continue;
        // Centres each control on the tallest one: in a row 22 high, a control 16 high gets top 2
        // + 3 = 5.
        c->SetBounds(x, kRowMargin + (rowHeight - c->Height()) / 2, c->Width(), c->Height());
        // A 23 wide button at 2 puts a 6 wide separator at 28 and the next control at 37.
        x += c->Width() + kRowGap;
    }
}
}  // namespace

void TToolbar97::AdjustSize() {
    if (ArrangeInRow) ArrangeRow(Controls());
    int w = 0, h = 0;
    for (TControl* c : Controls()) {
        if (!c->Visible()) continue;
        w = std::max(w, c->Left() + c->Width());
        h = std::max(h, c->Top() + c->Height());
    }
    w += 2, h += 2;
    if (Floating()) {
        // w and h are the client size; the frame and caption come on top. An existing window is
        // measured with its real styles, otherwise typical tool window styles stand in.
        RECT r{0, 0, w, h};
        if (HandleAllocated())
            AdjustWindowRectEx(&r, DWORD(GetWindowLongPtrW(Handle(), GWL_STYLE)), FALSE,
                               DWORD(GetWindowLongPtrW(Handle(), GWL_EXSTYLE)));
        else
            AdjustWindowRectEx(&r, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_TOOLWINDOW);
        SetBounds(Left(), Top(), r.right - r.left, r.bottom - r.top);
    } else {
        SetBounds(Left(), Top(), w, h);
        dock_->ArrangeToolbars();
    }
}

bool TToolbar97::DockTo(TDock97* dock, int row, int pos) {
    if (!dock || !CanDockTo(dock->Position())) return false;
    TDock97* old = dock_;
    // A negative row asks for a new row after the last: with other bars in rows 0 and 1 it becomes
    // 2, in an empty dock 0. The bar itself does not count.
    if (row < 0) {
        row = 0;
        for (TToolbar97* t : dock->Toolbars())
            if (t != this) row = std::max(row, t->DockRow + 1);
    }
    DockRow = row;
    DockPos = pos;
    dock_ = dock;
    SetParent(dock);
    AdjustSize();
    if (old && old != dock) old->ArrangeToolbars();
    if (Visible() && HandleAllocated()) ShowWindow(Handle(), SW_SHOWNA);
    if (OnDockChanged) OnDockChanged(this);
    return true;
}

void TToolbar97::Float(int left, int top) {
    TDock97* old = dock_;
    dock_ = nullptr;
    FloatLeft = left;
    FloatTop = top;
    if (old) SetParent(nullptr);
    SetBounds(left, top, Width(), Height());
    // Makes the window before AdjustSize, which can then measure the frame from its real styles.
    if (Visible() || old) Handle();
    AdjustSize();
    SetBounds(left, top, Width(), Height());
    if (Visible()) ShowWindow(Handle(), SW_SHOWNOACTIVATE);
    if (old) {
        old->ArrangeToolbars();
        if (OnDockChanged) OnDockChanged(this);
    }
}

void TToolbar97::Moved() {
    // Docked moves are not recorded, so Float() without arguments returns the bar to its last
    // floating place.
    if (Floating()) {
        FloatLeft = Left();
        FloatTop = Top();
    }
    TControl::Moved();
}

// A floating bar let go over a dock it may use docks there.
void TToolbar97::DropOnDock() {
    if (!Floating()) return;
    RECT bar = BoundsRect();
    // A point just inside the bar's top left corner decides, not the mouse pointer. With the
    // margin below, a dock of no height at y = 100 accepts bars whose top is 84 to 99.
    POINT probe{bar.left + 8, bar.top + 8};
    for (TDock97* d : TDock97::AllDocks()) {
        if (!CanDockTo(d->Position()) || !d->HandleAllocated() || !IsWindowVisible(d->Handle())) continue;
        RECT r;
        GetWindowRect(d->Handle(), &r);
        InflateRect(&r, 8, 8);  // an empty dock is a line
        if (PtInRect(&r, probe)) {
            DockTo(d);
            return;
        }
    }
}

void TToolbar97::WndProc(TMessage& msg) {
    switch (msg.Msg) {
    case WM_CLOSE:
        // Closing hides the bar and is not passed on; OnClose runs when it is already hidden.
        Hide();
        if (OnClose) OnClose(this);
        msg.Result = 0;
        return;
    case WM_EXITSIZEMOVE:
        DropOnDock();
        break;
    case WM_MOUSEACTIVATE:
        if (Floating()) {
            msg.Result = MA_NOACTIVATE;  // the image windows keep the focus
            return;
        }
        break;
    default:
        break;
    }
    TControl::WndProc(msg);
}
