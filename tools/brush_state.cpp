/*
 * Defines the one brush record that the brush tools share.
 */
#include "brush_state.h"

BrushStateRec BrushState;
