#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "component.h"

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

using TMouseButton = int;  // 0 left, 1 right, 2 middle
using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TMessageHandler = std::function<void(TMessage& msg)>;

// A control with a window of its own. Position and size are kept while no
// window exists and applied when it is made; the window is made when its
// parent's window exists (a top-level control makes it on first use).
class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    HWND Handle();
    bool HandleAllocated() const { return hwnd_ != nullptr; }
    static TControl* FromHandle(HWND hwnd);

    TControl* Parent() const { return parent_; }
    void SetParent(TControl* parent);
    const std::vector<TControl*>& Controls() const { return children_; }

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    int ClientWidth();
    int ClientHeight();
    void SetClientWidth(int v);
    void SetClientHeight(int v);
    RECT BoundsRect() const { return RECT{left_, top_, left_ + width_, top_ + height_}; }

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    const std::string& Caption() const { return caption_; }
    virtual void SetCaption(const std::string& text);
    TAlign Align() const { return align_; }
    void SetAlign(TAlign a);
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    std::string Hint;
    int Cursor = 0;  // screen cursor table index; 0 = the class's own

    void Invalidate();
    void Repaint();
    void Realign();

    TNotifyEvent OnResize;
    TNotifyEvent OnMove;
    TNotifyEvent OnClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnDblClick;

    // A handler for one window message number; it runs instead of the default
    // handling unless it calls DefaultHandler itself.
    void HandleMessageNumber(UINT msg, TMessageHandler handler) { messageHandlers_[msg] = std::move(handler); }

    // Message routing: Dispatch looks for a handler by number, else DefaultHandler.
    virtual void Dispatch(TMessage& msg);
    virtual void DefaultHandler(TMessage& msg);
    LRESULT Perform(UINT msg, WPARAM w = 0, LPARAM l = 0);

protected:
    struct CreateParamsRec {
        DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        DWORD exStyle = 0;
        HWND parentWindow = nullptr;
        HMENU menu = nullptr;
    };
    virtual std::string WindowClassName() const { return "QxControl"; }
    // A control over a system window class (common controls) names that class
    // here; its window class is then a copy of it whose unhandled messages go
    // to the system's window procedure.
    virtual const char* SystemClassName() const { return nullptr; }
    virtual void CreateParams(CreateParamsRec& params);
    virtual void CreateHandle();
    void RecreateHandle();
    void DestroyHandle();
    virtual void Paint(HDC dc) {}
    virtual void WndProc(TMessage& msg);
    // A notification this control's window sent its parent (WM_COMMAND,
    // WM_NOTIFY, WM_HSCROLL, WM_VSCROLL, WM_CTLCOLOR...), passed back so the
    // control raises its own events; true when it answered (msg.Result).
    virtual bool Reflected(TMessage& msg) { return false; }
    virtual void Resized();
    virtual void Moved();
    // A top-level control positions itself on the screen; its owner window.
    virtual HWND OwnerWindow() { return nullptr; }
    bool IsTopLevel() const { return parent_ == nullptr; }
    void UpdateBoundsFromWindow();

private:
    static LRESULT CALLBACK StaticWndProc(HWND, UINT, WPARAM, LPARAM);
    void WindowDestroyed(HWND hwnd);
    static void RegisterClassOnce(const std::string& name, const char* systemClass);
    void PaintBackground(HDC dc);
    bool ReflectToChild(TMessage& msg);

    HWND hwnd_ = nullptr;
    WNDPROC systemProc_ = nullptr;
    TControl* parent_ = nullptr;
    std::vector<TControl*> children_;
    int left_ = 0, top_ = 0, width_ = 100, height_ = 100;
    bool visible_ = true;
    bool enabled_ = true;
    bool aligning_ = false;
    std::string caption_;
    TAlign align_ = alNone;
    TColor color_ = clBtnFace;
    std::map<UINT, TMessageHandler> messageHandlers_;
};
