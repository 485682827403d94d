#pragma once
// The drag tools that deform the brush itself: bend, shear, rotate and
// stretch. Each is transient: the press picks the brush up where it lies,
// the drag shows the deformed brush on the picture, the release (or a
// second click) makes it the brush with an undo state of the brush, and the
// previous tool comes back. The picture is never changed.
#include <cstdint>
#include <string>
#include <vector>

#include "buffer.h"
#include "geometry.h"
#include "tool_manager/tool_base.h"

// A preview drawn into a copy of the picture and shown over the view, so
// that hiding it never has to put pixels back, wherever the pointer is by then.
class PreviewArea {
public:
    // Starts a preview over the rectangle (corners in any order): Canvas()
    // then holds a copy of the picture's pixels there, in image coordinates;
    // false, and nothing shown, when there is no memory for it.
    bool Save(int x1, int y1, int x2, int y2);
    Buffer& Canvas() { return canvas_; }
    // Shows the canvas over the view.
    void Show();
    // Takes the preview off the view; nothing when nothing is shown.
    void Restore();
    bool Shown() const { return shown_; }
    // The rectangle, corners ordered.
    const Rect& Area() const { return area_; }

private:
    bool shown_ = false;
    Rect area_{0, 0, -1, -1};
    Buffer canvas_;
};

// A new brush of w x h pixels within the brush limits, or false.
bool AllocDeformedBrush(Buffer& target, int64_t w, int64_t h);

// The unchanged brush with its anchor at (x, y), as every tool here shows it
// before the press.
void PreviewPlainBrush(PreviewArea& area, int x, int y);

// The base of the bend and shear tools: the press, the preview on the frame
// the deformed brush takes, its taking-back and the final replacement.
class P_bend_brush : public P_icon {
public:
    explicit P_bend_brush(const char* toolKey);

    void MouseMove() override;
    void HidePreview() override;
    void Click() override;
    void Activate() override;
    // Another tool chosen mid-drag: whatever is shown goes, the brush stays.
    void Deactivate(P_icon* next) override;

    virtual void CursorToStart();
    virtual void CursorToAnchor();
    // Draws `source` deformed for the pointer at (x, y) into `target`, the
    // frame's top-left corner at (left, top); transparent source pixels are
    // skipped.
    virtual void Deform(Buffer& target, const Buffer& source, int x, int y, int left, int top) = 0;
    virtual int FrameLeft(int x);
    virtual int FrameTop(int y);
    virtual int FrameWidth(int x);
    virtual int FrameHeight(int y);

    int32_t originX = 0;  // the brush's top-left point at the press
    int32_t originY = 0;
    int32_t frameLeft = 0;  // the new brush's frame, set by the finish
    int32_t frameTop = 0;
    std::string secondPrompt;

protected:
    // While dragging the plain brush is shown instead (a bend needs a brush
    // at least 3 pixels across its line).
    virtual bool PlainPreviewWhileDragging() const { return false; }
    void Begin(const char* promptKey, const char* secondPromptKey);

private:
    void Press();
    void Finish();
    PreviewArea shown_;
};

// Bends the brush's middle line like a string held at its ends: `columns`
// shift vertically (up and down), otherwise rows shift horizontally.
class P_bend_brush_dir : public P_bend_brush {
public:
    P_bend_brush_dir(const char* toolKey, bool columns);
    void Deform(Buffer& target, const Buffer& source, int x, int y, int left, int top) override;
    int FrameLeft(int x) override;
    int FrameTop(int y) override;
    int FrameWidth(int x) override;
    int FrameHeight(int y) override;

    // The shift of each column (or row) for the pointer at (x, y).
    std::vector<int> Shifts(int x, int y) const;

protected:
    bool PlainPreviewWhileDragging() const override;

private:
    bool columns_;
};

class P_bend_brush_UnD : public P_bend_brush_dir {
public:
    P_bend_brush_UnD();
};

class P_bend_brush_LnR : public P_bend_brush_dir {
public:
    P_bend_brush_LnR();
};

// Shears the brush along a straight line: `columns` move up and down
// (otherwise rows move left and right), the first staying where it was and
// the last following the pointer.
class P_shear_brush : public P_bend_brush {
public:
    P_shear_brush(const char* toolKey, bool columns);
    void Activate() override;
    void CursorToStart() override;
    void Deform(Buffer& target, const Buffer& source, int x, int y, int left, int top) override;
    int FrameLeft(int x) override;
    int FrameTop(int y) override;
    int FrameWidth(int x) override;
    int FrameHeight(int y) override;

    // The walk's positions (column or row c placed k pixels along) for the
    // pointer at (x, y), in walking order.
    std::vector<Pair<int>> Walk(int x, int y) const;

private:
    bool columns_;
};

class P_shear_brush_UnD : public P_shear_brush {
public:
    P_shear_brush_UnD();
};

class P_shear_brush_LnR : public P_shear_brush {
public:
    P_shear_brush_LnR();
};

// Turns the brush about its centre by the pointer's angle.
class P_rotate_brush : public P_icon {
public:
    P_rotate_brush();
    void MouseMove() override;
    void HidePreview() override;
    void Click() override;
    void Activate() override;
    void Deactivate(P_icon* next) override;

    // The angle of the pointer at (x, y) around the brush's centre, in
    // radians counter-clockwise on screen; 0 on the centre itself.
    double AngleAt(int x, int y) const;

    int32_t posX = 0;  // the brush's top-left point at the press
    int32_t posY = 0;
    double angle = 0;

private:
    void Press();
    void Finish();
    PreviewArea shown_;
};

// Resizes the brush by dragging its bottom-right corner; past the opposite
// side the brush is mirrored.
class P_stretch_brush : public P_icon {
public:
    explicit P_stretch_brush(const char* toolKey);
    void MouseMove() override;
    void HidePreview() override;
    void Click() override;
    void Activate() override;
    void Deactivate(P_icon* next) override;

    // The signed size of the stretched brush for a pointer position; never 0.
    virtual int NewWidth(int x);
    virtual int NewHeight(int y);

    int32_t posX = 0;  // the brush's top-left point at the press
    int32_t posY = 0;

private:
    void Press();
    void Finish();
    PreviewArea shown_;
};

class P_stretch_brush_X : public P_stretch_brush {
public:
    P_stretch_brush_X();
    int NewHeight(int y) override;
};

class P_stretch_brush_Y : public P_stretch_brush {
public:
    P_stretch_brush_Y();
    int NewWidth(int x) override;
};

extern P_bend_brush_UnD BendBrushUnDTool;
extern P_bend_brush_LnR BendBrushLnRTool;
extern P_shear_brush_UnD ShearBrushUnDTool;
extern P_shear_brush_LnR ShearBrushLnRTool;
extern P_rotate_brush RotateBrushTool;
extern P_stretch_brush StretchBrushTool;
extern P_stretch_brush_X StretchBrushXTool;
extern P_stretch_brush_Y StretchBrushYTool;
