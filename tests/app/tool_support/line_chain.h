#pragma once
// A continuous line or curve chain drawn as the mouse draws it: clicks sent to the
// view of the active image window (shown, at zoom 1, so that a view point is
// an image point) and handled by the program's mouse dispatch. The chain is
// left waiting for its next point, as a user leaves it to do something else.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <vector>

#include "buffer.h"
#include "pens.h"
#include "shell/main_form.h"
#include "tool_manager/tool_base.h"
#include "view/view_control.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"
#include "windows/zoom.h"

// A picture's size and pixels, tag bytes and all.
struct PictureShot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool operator==(const PictureShot&) const = default;
};

inline PictureShot Shot(const Buffer& b) {
    PictureShot s{b.Width(), b.Height(), {}};
    for (int y = b.bounds.top; y <= b.bounds.bottom && !b.Empty(); ++y)
        for (int x = b.bounds.left; x <= b.bounds.right; ++x) s.pixels.push_back(*b.At(x, y));
    return s;
}

// The active image window shown and ready for presses.
inline void ShowActiveForTheMouse(TMainForm* form) {
    ActiveImageForm->Show();
    form->ImageChangeTimer->SetEnabled(false);
    form->Zoom->SetPosition(1);
    ApplyZoom();
}

// A click at an image point, with the button released in place.
inline void ClickOnPicture(int x, int y) {
    HWND view = ActiveImageForm->ShowBuf->Handle();
    SendMessageW(view, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// Clicks a continuous line tool (or curve tool, whose segments take two
// clicks each) through the points; `history` gets the picture before each
// segment drawn. The last click leaves the chain waiting for its next point.
inline void DrawWaitingChain(const std::vector<POINT>& points, std::vector<PictureShot>& history,
                             P_icon* chain = &LineContTool) {
    SelectTool(chain, true, -1);
    PictureShot last = Shot(*ActiveImage);
    for (const POINT& p : points) {
        ClickOnPicture(p.x, p.y);
        PictureShot now = Shot(*ActiveImage);
        if (now != last) history.push_back(last);
        last = now;
    }
    ASSERT_EQ(CurrentTool, chain);
    ASSERT_NE(ToolStep, 0) << "the chain waits for its next point";
    const size_t clicksPerSegment = chain == &SplineContTool ? 2 : 1;
    ASSERT_EQ(history.size(), (points.size() - 1) / clicksPerSegment) << "a segment was not drawn";
}
