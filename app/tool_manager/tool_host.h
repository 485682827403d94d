#pragma once
// What tools and the mouse and key dispatch need of the windows around them:
// the active view, the status bar, the pointer, the marks drawn with XOR on
// the view, undo snapshots and the two timers that time a press. The image
// windows install the real host; tests install one that records.
#include <windows.h>

#include <cstdint>
#include <string>

#include <utility>
#include <vector>

#include "buffer.h"
#include "geometry.h"

class UDBuffer;

class ToolHost {
public:
    virtual ~ToolHost() = default;

    // The active document, or null when no image window exists.
    virtual UDBuffer* ActiveDocument() = 0;
    // The active view: zoom factor, scroll position and client size of its
    // scroll box (view pixels).
    virtual double ZoomFactor() = 0;
    virtual POINT ScrollPosition() = 0;
    virtual SIZE ClientSize() = 0;
    // Size of the view control in view pixels (the zoomed picture).
    virtual SIZE ViewSize() = 0;

    // Invalidates a rectangle of the active view without erasing (view
    // pixels, right and bottom exclusive); RepaintView paints what is invalid now.
    virtual void InvalidateView(const RECT& viewRect) = 0;
    virtual void RepaintView() = 0;
    // Panels 0..3 of the active window's status bar.
    virtual void SetStatusText(int panel, const std::string& text) = 0;
    // Moves the system pointer to a point of the active view.
    virtual void WarpPointer(int viewX, int viewY) = 0;
    // The system pointer's position in view coordinates of the active view.
    virtual POINT PointerInView() = 0;
    // Screen cursor number of every view, or of the active view only.
    virtual void SetViewCursors(int cursor) = 0;
    virtual void SetActiveViewCursor(int cursor) = 0;
    virtual void CaptureMouse(bool capture) = 0;

    // Marks drawn by exclusive or on the active view's canvas (view pixels);
    // drawing a mark twice removes it.
    virtual void XorLine(int x1, int y1, int x2, int y2) = 0;
    virtual void XorRect(const RECT& viewRect) = 0;
    virtual void XorEllipse(const RECT& viewRect) = 0;

    // A preview (the brush under the pointer, a turned or stretched brush, a
    // guide, a line of text being typed) is shown over the active view in
    // place of the document's pixels under it; the document itself is never
    // written. It is one or more patches whose bounds are image coordinates;
    // their pixels of exactly 0x1000000 let the picture through. One preview
    // at a time: showing one takes away the one before, on whichever view it
    // was, and ClearPreview takes it away.
    virtual void ShowPreview(std::vector<Buffer>&& patches) = 0;
    virtual void ClearPreview() = 0;
    // The patches shown over the active view; empty when none.
    virtual const std::vector<Buffer>& ShownPreview() = 0;
    void ShowPreviewPatch(Buffer&& patch) {
        std::vector<Buffer> patches;
        patches.push_back(std::move(patch));
        ShowPreview(std::move(patches));
    }

    // Undo of the active document: push a state (false when it could not be
    // made: nothing changed), undo the newest state without a redo state,
    // drop every redo state, clear the selection with undo.
    virtual bool PushUndo(UDBuffer& document, const std::string& descriptionKey, Rect area) = 0;
    // The whole-image state of a stroke that announces each change before it
    // makes it (SaveBeforeChange), and the end of its steps. A host without
    // that kind of state pushes the whole image.
    virtual bool PushStrokeUndo(UDBuffer& document, const std::string& descriptionKey);
    virtual void EndStrokeUndo(UDBuffer&) {}
    virtual void RollBackNewest(UDBuffer& document) = 0;
    virtual void DropRedo(UDBuffer& document) = 0;
    virtual void Deselect(UDBuffer& document) = 0;

    // The main window's timers that time a press: DragTimer (restarted by the
    // press that begins a tool's steps) and ImageChangeTimer (runs just after
    // an image window was activated).
    virtual void StartDragTimer(int milliseconds) = 0;
    virtual void StopDragTimer() = 0;
    virtual bool DragTimerRunning() = 0;
    virtual bool ImageChangeTimerRunning() = 0;

    // The main window's help context.
    virtual void SetHelpContext(int context) = 0;
};

// The host tools talk to. Installing null puts the window host back; returns
// the previous host.
ToolHost* SetToolHost(ToolHost* host);
ToolHost& CurrentToolHost();
