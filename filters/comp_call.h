#pragma once
// Calling the running component: the host record, the tables it points at,
// the open-images table and the guarded calls.
#include <cstdint>

#include "plugins/qxc_api.h"

// The one host record of the program; each caller sets the fields it needs
// (picture, area, flags) before CallCompProcess completes the common ones.
extern CompHost CompHostRecord;

// The open-images table; allocated while a component tool runs (null else).
extern CompImage* CompImages;
extern int CompImageCount;

// The read-only tables handed to components.
const int32_t* CompCosTable();   // 1024 entries
const int32_t* CompSinTable();   // 256 entries
const int32_t* CompTanTable();   // 1024 entries

// Completes CompHostRecord (colours, tables, open images with the active one
// pointing at the tool's unchanged copy, main window, palette, active window
// number) and calls CompTable[CurComponent].process with it and `code`,
// guarded: a fault shows the "ErrQXC" box and counts as done. The activity
// timer is off during the call. Returns false when the component faulted.
bool CallCompProcess(int32_t code);

// A component that faulted is not called again by the same command: every
// later call of it returns false at once, without a second box, until the
// next command with a component begins.
void BeginCompCommand();
bool CompFaultedInCommand();

// Sends a copy of `values` (QXC_PARAM_BLOCK bytes) with every window-number
// value lowered to the number of open image windows, with QXC_PARAMS.
bool SendCompParams(const uint8_t* values);

// Calls the current component with a code and pointer, guarded the same way
// (buttons, clicks, the end call).
bool CallCompGuarded(int32_t code, void* data);

// The click record for a click at (x, y) on a picture of w x h: positions
// scaled to 0..65535 across it (0 for a picture one pixel wide or high).
CompClick MakeCompClick(int x, int y, int width, int height, bool right, bool onPreview);
