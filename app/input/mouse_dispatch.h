#pragma once
// The mouse half of the image windows' dispatch: turns presses, moves,
// releases and the pointer leaving the view into the current tool's
// operations, through the tool host. Points are in view pixels (zoomed) of
// the active view. The image window's handlers are thin calls into these.

// Snaps an image point to the grid while the grid is on (the grid tool).
void SnapToGrid(int& x, int& y);

namespace mousedispatch {

// A button pressed on the view; shift is the class library's shift state
// with the button bits.
void Press(unsigned shift, int x, int y);
// A button pressed on the scroll box beside the picture, given in view
// pixels: counts only while a step keeps the pointer on the picture.
void PressBesidePicture(unsigned shift, int x, int y);
// The pointer moved over the active view.
void Move(unsigned shift, int x, int y);
// The pointer left the view (or moved over the scroll box beside it).
void Leave();
// A button released.
void Release();
// The view has repainted: the tool's marks go back on.
void PaintOverlay();

// Shift went down over the picture: moves lock to one axis from the pointer's
// present position once they show a direction.
void BeginAxisLock();
// Shift is up again.
void EndAxisLock();

// The dispatch's state back to its start values (tests).
void ResetState();

}  // namespace mousedispatch

// Moves the current tool to its next step, or ends its steps.
void AdvanceToolStep();
