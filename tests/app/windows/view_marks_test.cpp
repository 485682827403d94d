// The selection tools' marks on a real image window: drawn with the view's
// mark pen in exclusive-or mode inside the view's paint, they stay whole
// through every repaint, whichever part of the view it covers.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/main_form_fixture.h"
#include "app/tool_support/logging_tool.h"
#include "clone.h"
#include "selection_tools.h"
#include "tool_manager/tool_base.h"
#include "ui/pump.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

constexpr COLORREF kPicture = 0x808080;           // mid grey, where inverting would hide a mark
constexpr COLORREF kMark = kPicture ^ 0x8F8F8F;  // the mark pen in exclusive-or mode

struct Pixel {
    int x, y;
};

// The lines of a mark, view pixels; each pixel of a mark is inverted once.
std::vector<Pixel> RectOutline(int l, int t, int r, int b) {
    std::vector<Pixel> p;
    for (int x = l; x < r; ++x) p.push_back({x, t});
    for (int y = t; y < b; ++y) p.push_back({r, y});
    for (int x = r; x > l; --x) p.push_back({x, b});
    for (int y = b; y > t; --y) p.push_back({l, y});
    return p;
}

// The cross: both lines run to one short of the view's edge, and the pixel
// where they meet is inverted twice.
std::vector<Pixel> Cross(int x, int y, int w, int h) {
    std::vector<Pixel> p;
    for (int v = 0; v < h - 1; ++v)
        if (v != y) p.push_back({x, v});
    for (int u = 0; u < w - 1; ++u)
        if (u != x) p.push_back({u, y});
    return p;
}

// The clone tool's source marker: two diagonals through the point, which
// is inverted twice and so shows the picture.
std::vector<Pixel> Marker(int x, int y) {
    std::vector<Pixel> p;
    for (int i = 0; i <= 8; ++i)
        if (i != 4) {
            p.push_back({x - 4 + i, y - 4 + i});
            p.push_back({x + 4 - i, y - 4 + i});
        }
    return p;
}

// Holds a key down as this thread's key state sees it.
class KeyHeld {
public:
    explicit KeyHeld(int key) : key_(key) {
        GetKeyboardState(saved_);
        BYTE now[256];
        GetKeyboardState(now);
        now[key_] |= 0x80;
        SetKeyboardState(now);
    }
    ~KeyHeld() { SetKeyboardState(saved_); }
    KeyHeld(const KeyHeld&) = delete;
    KeyHeld& operator=(const KeyHeld&) = delete;

private:
    int key_;
    BYTE saved_[256];
};

class ViewMarksTest : public MainFormTest {
protected:
    static constexpr int W = 120, H = 90;
    ToolStateScope state;
    ToolLog log;
    LoggingTool plain{"plain", log};
    TImageForm* window = nullptr;
    HWND view = nullptr;

    void SetUp() override {
        savedWidth_ = CutResizeTool.savedWidth;
        savedHeight_ = CutResizeTool.savedHeight;
        NewImageWindow(W, H, "");
        window = ActiveImageForm;
        // A new window takes the zoom that fits the room below it, which
        // depends on where the windows of earlier tests stand.
        SetZoomFactor(1.0);
        ApplyZoom();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) *window->document.At(x, y) = kPicture;
        window->Show();
        form->ImageChangeTimer->SetEnabled(false);
        view = window->ShowBuf->Handle();
        ASSERT_EQ(GetZoomFactor(), 1.0);
        Repaint(nullptr);
    }
    void TearDown() override {
        SendMessageW(view, WM_LBUTTONUP, 0, 0);
        ReleaseCapture();
        HideToolPreview();
        SelectTool(&plain, true, -1);
        CutResizeTool.savedWidth = savedWidth_;
        CutResizeTool.savedHeight = savedHeight_;
        MainFormTest::TearDown();
    }

    // Repaints what is invalid, then the part asked for (null: all of it).
    void Repaint(const RECT* part) {
        UpdateWindow(view);
        InvalidateRect(view, part, FALSE);
        UpdateWindow(view);
    }
    void Move(int x, int y, WPARAM buttons = 0) { SendMessageW(view, WM_MOUSEMOVE, buttons, MAKELPARAM(x, y)); }

    // The window's pixels as the screen shows them.
    std::vector<COLORREF> Read() {
        std::vector<COLORREF> out(size_t(W) * H);
        HDC dc = GetDC(view);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) out[size_t(y) * W + x] = GetPixel(dc, x, y) & 0xFFFFFF;
        ReleaseDC(view, dc);
        return out;
    }
    // Exactly the mark's pixels differ from the picture, each by the mark pen.
    ::testing::AssertionResult Shows(const std::vector<Pixel>& mark) {
        std::vector<COLORREF> expected(size_t(W) * H, kPicture);
        for (const Pixel& p : mark) expected[size_t(p.y) * W + p.x] = kMark;
        const std::vector<COLORREF> now = Read();
        std::ostringstream wrong;
        int count = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (now[size_t(y) * W + x] != expected[size_t(y) * W + x] && ++count <= 6)
                    wrong << " (" << x << "," << y << ") is " << std::hex << now[size_t(y) * W + x] << " not "
                          << expected[size_t(y) * W + x] << std::dec;
        if (count == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << count << " pixels differ:" << wrong.str();
    }
    // The mark stays whole through the paint that follows, a full repaint and
    // repaints of parts that cross it.
    void ExpectThroughRepaints(const std::vector<Pixel>& mark, const char* what) {
        SCOPED_TRACE(what);
        UpdateWindow(view);
        EXPECT_TRUE(Shows(mark)) << "after the paint that follows";
        const RECT parts[] = {{0, 0, W, H}, {0, 0, W / 2, H / 3}, {W / 3, H / 4, W / 3 + 5, H}, {5, 20, W, 23}};
        for (const RECT& part : parts) {
            Repaint(&part);
            EXPECT_TRUE(Shows(mark)) << "after repainting " << part.left << "," << part.top << "-" << part.right << ","
                                     << part.bottom;
        }
    }

private:
    int32_t savedWidth_ = 0, savedHeight_ = 0;
};

TEST_F(ViewMarksTest, TheRectangleSelectionsCrossAtRest) {
    SelectTool(&CutBoxTool, true, -1);
    Move(30, 20);
    ExpectThroughRepaints(Cross(30, 20, W, H), "first place");
    Move(33, 24);
    ExpectThroughRepaints(Cross(33, 24, W, H), "moved: the old cross has gone");
    Move(90, 70);
    ExpectThroughRepaints(Cross(90, 70, W, H), "moved far");
}

TEST_F(ViewMarksTest, TheRubberRectangleWhileDragging) {
    SelectTool(&CutBoxTool, true, -1);
    Move(10, 8);
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 8));
    struct Step {
        int x, y;
        std::vector<Pixel> mark;
    } steps[] = {
        {40, 30, RectOutline(10, 8, 40, 30)},
        {44, 35, RectOutline(10, 8, 44, 35)},
        {30, 20, RectOutline(10, 8, 30, 20)},  // shrinking leaves nothing of the larger one
        {100, 80, RectOutline(10, 8, 100, 80)},
    };
    for (const Step& s : steps) {
        Move(s.x, s.y, MK_LBUTTON);
        ExpectThroughRepaints(s.mark, ("dragged to " + std::to_string(s.x) + "," + std::to_string(s.y)).c_str());
    }
}

TEST_F(ViewMarksTest, TheFixedSizeSelectionFollowsThePointer) {
    CutResizeTool.savedWidth = 31;
    CutResizeTool.savedHeight = 17;
    SelectTool(&CutResizeTool, true, -1);
    const Pixel places[] = {{20, 15}, {22, 16}, {60, 50}, {5, 5}};
    for (const Pixel& p : places) {
        Move(p.x, p.y);
        ExpectThroughRepaints(RectOutline(p.x, p.y, p.x + 30, p.y + 16),
                              ("at " + std::to_string(p.x) + "," + std::to_string(p.y)).c_str());
    }
}

TEST_F(ViewMarksTest, TheCloneSourceMarkerShowsAtOnceAfterAnAltClick) {
    struct CloneSource {  // the clone tool's source is kept between uses
        int32_t x = CloneTool.sourceX, y = CloneTool.sourceY;
        uint8_t pending = CloneTool.sourcePending;
        ~CloneSource() { CloneTool.sourceX = x, CloneTool.sourceY = y, CloneTool.sourcePending = pending; }
    } kept;
    BrushScope noBrush;  // no brush outline beside the marker
    CloneTool.sourceX = CloneTool.sourceY = 0;
    CloneTool.sourcePending = 0;
    SelectTool(&CloneTool, true, -1);
    {
        KeyHeld alt(VK_MENU);
        SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30));
        SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(40, 30));
    }
    ASSERT_EQ(CloneTool.sourcePending, 1) << "the click did not set the source";
    ExpectThroughRepaints(Marker(40, 30), "the pointer has not moved since");
}

}  // namespace
