#pragma once

// Makes a new window of the main window's NewWidth x NewHeight filled with
// the background swatch's colour, and makes it the active one. Throws what
// NewImageWindow throws when the window cannot be had.
void CreateBlankImage();

// Shows the new active window as a new image window is shown: maximised with
// the bars docked in it when the window before it was, sized to its image.
void PresentNewImageWindow(bool maximized);
