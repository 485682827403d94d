#pragma once
// State shared by the mouse and the key dispatch of the image windows
// (ViewMouseX and ViewMouseY live with the window table).
extern bool AxisLock;     // Shift held since the pointer was over the picture
extern int AxisDir;       // -1 undecided, 1 horizontal, 0 vertical
extern int AxisLockX, AxisLockY;    // view point where the lock began
extern int DragStartX, DragStartY;  // image point of the press that began the steps
extern bool ColourKeysRGB;          // colour keys adjust red, green, blue (else hue, saturation, value)
