#pragma once
#include <windows.h>

#include <string>

// The program's own cursors, drawn from the pixel tables in cursors.cpp.
// Names are those the main window loads ("CROSS", "FILL", ...).
HCURSOR LoadProgramCursor(const std::string& name);

// Picture of a named cursor as text rows of 32 characters: ' ' transparent,
// '#' black, '-' white; hot spot in *hotX, *hotY. Empty for unknown names.
std::string CursorPicture(const std::string& name, int* hotX, int* hotY);

// Every cursor the main window puts into the screen table, by number.
struct ProgramCursor {
    int index;
    const char* name;
};
extern const ProgramCursor ProgramCursors[16];
