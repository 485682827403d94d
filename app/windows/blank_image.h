#pragma once

// Makes a new window of the main window's NewWidth x NewHeight filled with
// the background swatch's colour, and makes it the active one. Throws what
// NewImageWindow throws when the window cannot be had.
void CreateBlankImage();
