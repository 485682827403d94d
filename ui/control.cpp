#include "control.h"

#include <windowsx.h>

#include <algorithm>
#include <exception>
#include <set>

#include "application.h"
#include "exception.h"
#include "screen.h"

namespace {
constexpr wchar_t kSelfProp[] = L"QxControl";
std::map<std::string, WNDPROC>& SystemProcs() {
    static std::map<std::string, WNDPROC> procs;
    return procs;
}
// Before a window hides, goes or is disabled: the keyboard focus, when it is
// in that window, moves to one that is shown and enabled. Keys go to the
// window with the focus: left in a hidden or disabled one, they would reach
// nothing the user sees.
void HandOverFocus(HWND hwnd) {
    if (!hwnd) return;
    HWND focus = GetFocus();
    if (!focus || (focus != hwnd && !IsChild(hwnd, focus))) return;
    ::SetFocus(Application ? Application->FocusHome(hwnd) : nullptr);
}

// The mouse buttons held, from a mouse message's key flags.
TShiftState ButtonShiftState(WPARAM keys) {
    TShiftState shift = 0;
    if (keys & MK_LBUTTON) shift |= ssLeft;
    if (keys & MK_RBUTTON) shift |= ssRight;
    if (keys & MK_MBUTTON) shift |= ssMiddle;
    return shift;
}
}

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
    // Children may be owned elsewhere: detach them; their windows go with ours
    // and each forgets its own handle as it is destroyed.
    for (TControl* c : std::vector<TControl*>(children_)) c->parent_ = nullptr;
    children_.clear();
    if (parent_) {
        auto& list = parent_->children_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    DestroyHandle();
}

TControl* TControl::FromHandle(HWND hwnd) {
    return hwnd ? static_cast<TControl*>(GetPropW(hwnd, kSelfProp)) : nullptr;
}

void TControl::RegisterClassOnce(const std::string& name, const char* systemClass) {
    const std::wstring wideName = Utf8ToWide(name);
    static std::set<std::string> registered;
    if (registered.count(name)) return;
    WNDCLASSEXW wc{sizeof(wc)};
    if (systemClass) {
        if (!GetClassInfoExW(nullptr, Utf8ToWide(systemClass).c_str(), &wc))
            throw EWin32Error::FromLastError("GetClassInfoEx");
        wc.cbSize = sizeof(wc);
        SystemProcs()[name] = wc.lpfnWndProc;
    } else {
        wc.style = CS_DBLCLKS;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // The program's icon (resource 1) on every window that shows one; a
        // program without it gets the system's.
        wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    }
    wc.lpfnWndProc = StaticWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = wideName.c_str();
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw EWin32Error::FromLastError("RegisterClassEx");
    registered.insert(name);
}

void TControl::CreateParams(CreateParamsRec& p) {
    if (parent_) p.parentWindow = parent_->Handle();
    if (visible_) p.style |= WS_VISIBLE;
    if (!enabled_) p.style |= WS_DISABLED;
}

HWND TControl::Handle() {
    if (!hwnd_) CreateHandle();
    return hwnd_;
}

void TControl::CreateHandle() {
    if (hwnd_) return;
    std::string cls = WindowClassName();
    RegisterClassOnce(cls, SystemClassName());
    if (SystemClassName()) systemProc_ = SystemProcs()[cls];
    CreateParamsRec p;
    if (IsTopLevel()) p.style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    CreateParams(p);
    if (IsTopLevel()) p.parentWindow = OwnerWindow();
    HWND h = CreateWindowExW(p.exStyle, Utf8ToWide(cls).c_str(), Utf8ToWide(caption_).c_str(), p.style, left_, top_,
                             width_, height_, p.parentWindow, p.menu, GetModuleHandleW(nullptr), this);
    if (!h) throw EWin32Error::FromLastError("CreateWindowEx");
    hwnd_ = h;
    UpdateBoundsFromWindow();
    for (TControl* c : children_) c->CreateHandle();
    Realign();
}

// The windows of the children go with ours; every control forgets its own
// handle when its window is destroyed (WM_NCDESTROY), at any depth.
void TControl::DestroyHandle() {
    if (!hwnd_) return;
    HWND h = hwnd_;
    // Our own object may be half destroyed: its window's last messages go to
    // the default procedure, and we forget the handle here.
    RemovePropW(h, kSelfProp);
    HandOverFocus(h);
    hwnd_ = nullptr;
    // Wine waits up to two seconds for a window manager to withdraw a visible
    // framed top-level window that is hidden. Clearing the visible flag
    // without hiding (WM_SETREDRAW) lets the window go at once.
    // (Asked of the window: a control being re-parented has its new parent already.)
    if (!(GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD) && IsWindowVisible(h)) DefWindowProcW(h, WM_SETREDRAW, FALSE, 0);
    DestroyWindow(h);
}

void TControl::RecreateHandle() {
    if (!hwnd_) return;
    DestroyHandle();
    CreateHandle();
}

void TControl::SetParent(TControl* parent) {
    if (parent == parent_) return;
    if (parent_) {
        auto& list = parent_->children_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    bool hadHandle = hwnd_ != nullptr;
    TControl* old = parent_;
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (hadHandle) {
        if (old && parent_) {
            ::SetParent(hwnd_, parent_->Handle());
        } else {
            DestroyHandle();  // switching between child and top-level needs a new window
            if (parent_ && parent_->hwnd_) CreateHandle();
        }
    } else if (parent_ && parent_->hwnd_) {
        CreateHandle();
    }
    if (old) old->Realign();
    if (parent_) parent_->Realign();
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    if (hwnd_) {
        SetWindowPos(hwnd_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        UpdateBoundsFromWindow();
    } else {
        bool moved = left != left_ || top != top_;
        bool sized = width != width_ || height != height_;
        left_ = left, top_ = top, width_ = width, height_ = height;
        if (sized) Resized();
        if (moved) Moved();
    }
}

void TControl::UpdateBoundsFromWindow() {
    if (!hwnd_) return;
    RECT r;
    GetWindowRect(hwnd_, &r);
    // The window's own parent: a control lent to a foreign window measures there.
    if (!IsTopLevel()) {
        if (HWND p = GetParent(hwnd_)) MapWindowPoints(nullptr, p, reinterpret_cast<POINT*>(&r), 2);
    }
    if (!IsTopLevel() && IsIconic(hwnd_)) return;
    if (IsTopLevel() && IsIconic(hwnd_)) return;  // keep the restored position
    bool moved = r.left != left_ || r.top != top_;
    bool sized = (r.right - r.left) != width_ || (r.bottom - r.top) != height_;
    left_ = r.left, top_ = r.top, width_ = r.right - r.left, height_ = r.bottom - r.top;
    if (sized) Resized();
    if (moved) Moved();
}

void TControl::Resized() {
    Realign();
    if (OnResize) OnResize(this);
}

void TControl::Moved() {
    if (OnMove) OnMove(this);
}

int TControl::ClientWidth() {
    if (!hwnd_) return width_;
    RECT r;
    GetClientRect(hwnd_, &r);
    return r.right - r.left;
}

int TControl::ClientHeight() {
    if (!hwnd_) return height_;
    RECT r;
    GetClientRect(hwnd_, &r);
    return r.bottom - r.top;
}

void TControl::SetClientWidth(int v) {
    Handle();
    SetWidth(width_ - ClientWidth() + v);
}

void TControl::SetClientHeight(int v) {
    Handle();
    SetHeight(height_ - ClientHeight() + v);
}

void TControl::SetVisible(bool v) {
    visible_ = v;
    if (!v) HandOverFocus(hwnd_);
    if (v && IsTopLevel()) Handle();
    if (hwnd_) ShowWindow(hwnd_, v ? (IsTopLevel() ? SW_SHOWNA : SW_SHOW) : SW_HIDE);
    if (parent_) parent_->Realign();
}

void TControl::SetEnabled(bool v) {
    enabled_ = v;
    if (!v) HandOverFocus(hwnd_);
    if (hwnd_) {
        EnableWindow(hwnd_, v);
        InvalidateRect(hwnd_, nullptr, TRUE);  // our own painted controls draw the state
    }
}

void TControl::SetCaption(const std::string& text) {
    caption_ = text;
    if (hwnd_) {
        SetWindowTextW(hwnd_, Utf8ToWide(text).c_str());
        Invalidate();
    }
}

void TControl::SetAlign(TAlign a) {
    align_ = a;
    if (parent_) parent_->Realign();
}

void TControl::SetColor(TColor c) {
    color_ = c;
    Invalidate();
}

void TControl::Invalidate() {
    if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

void TControl::Repaint() {
    if (hwnd_) {
        InvalidateRect(hwnd_, nullptr, TRUE);
        UpdateWindow(hwnd_);
    }
}

// Lays out the aligned children: top and bottom first, then left and right,
// then the client one in what is left.
void TControl::Realign() {
    if (!hwnd_ || aligning_) return;
    aligning_ = true;
    RECT area;
    GetClientRect(hwnd_, &area);
    for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (TControl* c : children_) {
            if (c->align_ != pass || !c->visible_) continue;
            int w = area.right - area.left, h = area.bottom - area.top;
            switch (pass) {
            case alTop: c->SetBounds(area.left, area.top, w, c->height_); area.top += c->height_; break;
            case alBottom: c->SetBounds(area.left, area.bottom - c->height_, w, c->height_); area.bottom -= c->height_; break;
            case alLeft: c->SetBounds(area.left, area.top, c->width_, h); area.left += c->width_; break;
            case alRight: c->SetBounds(area.right - c->width_, area.top, c->width_, h); area.right -= c->width_; break;
            default: c->SetBounds(area.left, area.top, w, h); break;
            }
        }
    }
    aligning_ = false;
}

LRESULT TControl::Perform(UINT msg, WPARAM w, LPARAM l) {
    TMessage m{msg, w, l, 0};
    WndProc(m);
    return m.Result;
}

void TControl::Dispatch(TMessage& msg) {
    auto it = messageHandlers_.find(msg.Msg);
    if (it != messageHandlers_.end()) it->second(msg);
    else DefaultHandler(msg);
}

void TControl::DefaultHandler(TMessage& msg) {
    if (!hwnd_) msg.Result = 0;
    else if (systemProc_) msg.Result = CallWindowProcW(systemProc_, hwnd_, msg.Msg, msg.WParam, msg.LParam);
    else msg.Result = DefWindowProcW(hwnd_, msg.Msg, msg.WParam, msg.LParam);
}

void TControl::PaintBackground(HDC dc) {
    RECT r;
    GetClientRect(hwnd_, &r);
    HBRUSH b = CreateSolidBrush(ColorToRGB(color_));
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void TControl::WndProc(TMessage& msg) {
    if (systemProc_) {
        // The system class paints itself and needs its size messages.
        if (msg.Msg == WM_WINDOWPOSCHANGED) UpdateBoundsFromWindow();
        if (msg.Msg == WM_ERASEBKGND || msg.Msg == WM_PAINT || msg.Msg == WM_WINDOWPOSCHANGED) {
            Dispatch(msg);
            return;
        }
    }
    if (ReflectToChild(msg)) return;
    switch (msg.Msg) {
    case WM_ERASEBKGND:
        PaintBackground(reinterpret_cast<HDC>(msg.WParam));
        msg.Result = 1;
        return;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        Paint(dc);
        EndPaint(hwnd_, &ps);
        msg.Result = 0;
        return;
    }
    case WM_WINDOWPOSCHANGED:
        UpdateBoundsFromWindow();
        msg.Result = 0;
        return;
    case WM_SETCURSOR:
        if (LOWORD(msg.LParam) == HTCLIENT && (Screen->Cursor() != 0 || Cursor != 0)) {
            ::SetCursor(Screen->CursorHandle(Screen->Cursor() != 0 ? Screen->Cursor() : Cursor));
            msg.Result = TRUE;
            return;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (OnMouseDown) {
            TMouseButton b = msg.Msg == WM_LBUTTONDOWN ? 0 : msg.Msg == WM_RBUTTONDOWN ? 1 : 2;
            OnMouseDown(this, b, KeyboardShiftState() | ButtonShiftState(msg.WParam), GET_X_LPARAM(msg.LParam),
                        GET_Y_LPARAM(msg.LParam));
        }
        break;
    case WM_MOUSEMOVE:
        if (OnMouseMove) {
            OnMouseMove(this, KeyboardShiftState() | ButtonShiftState(msg.WParam), GET_X_LPARAM(msg.LParam),
                        GET_Y_LPARAM(msg.LParam));
        }
        break;
    case WM_LBUTTONDBLCLK:
        if (OnDblClick && !systemProc_) OnDblClick(this);
        break;
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        if (OnMouseUp)
            OnMouseUp(this, msg.Msg == WM_RBUTTONUP ? 1 : 2, KeyboardShiftState() | ButtonShiftState(msg.WParam),
                      GET_X_LPARAM(msg.LParam), GET_Y_LPARAM(msg.LParam));
        break;
    case WM_LBUTTONUP:
        if (OnMouseUp)
            OnMouseUp(this, 0, KeyboardShiftState() | ButtonShiftState(msg.WParam), GET_X_LPARAM(msg.LParam),
                      GET_Y_LPARAM(msg.LParam));
        // A system control reports its own clicks, by notification.
        if (OnClick && !systemProc_) {
            POINT p{GET_X_LPARAM(msg.LParam), GET_Y_LPARAM(msg.LParam)};
            RECT r;
            GetClientRect(hwnd_, &r);
            if (PtInRect(&r, p)) OnClick(this);
        }
        break;
    default:
        break;
    }
    Dispatch(msg);
}

// Notifications name their sender's window: the control object behind it
// handles them, whichever window it sits in.
bool TControl::ReflectToChild(TMessage& msg) {
    HWND from = nullptr;
    switch (msg.Msg) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        from = reinterpret_cast<HWND>(msg.LParam);
        break;
    case WM_NOTIFY:
        if (msg.LParam) from = reinterpret_cast<const NMHDR*>(msg.LParam)->hwndFrom;
        break;
    case WM_DRAWITEM:
        // An owner-drawn control draws its own items.
        if (msg.LParam) from = reinterpret_cast<const DRAWITEMSTRUCT*>(msg.LParam)->hwndItem;
        break;
    default:
        return false;
    }
    TControl* child = FromHandle(from);
    return child && child != this && child->Reflected(msg);
}

LRESULT CALLBACK TControl::StaticWndProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
        auto* self = static_cast<TControl*>(cs->lpCreateParams);
        self->hwnd_ = hwnd;
        SetPropW(hwnd, kSelfProp, self);
    }
    TControl* self = FromHandle(hwnd);
    if (!self) return DefWindowProcW(hwnd, msg, w, l);
    TMessage m{msg, w, l, 0};
    // No exception may unwind through the system's frames: keep it for the
    // message loop, which raises it again.
    try {
        self->WndProc(m);
    } catch (...) {
        TApplication::KeepEscapingException(std::current_exception());
        m.Result = 0;
    }
    if (msg == WM_NCDESTROY) self->WindowDestroyed(hwnd);
    return m.Result;
}

// The last message of a window: the control forgets it, so the next use
// makes a new one.
void TControl::WindowDestroyed(HWND hwnd) {
    RemovePropW(hwnd, kSelfProp);
    if (hwnd_ == hwnd) hwnd_ = nullptr;
}
