#pragma once
// The save optimiser: up to four sets of save options tried side by side on
// the active picture. The save dialog runs it and takes over the accepted
// pane's options.
#include <cstdint>

// One pane's options; in OptimChoice `depth` holds the depth code
// (24, 16, 15, 8, 4, -8 grey, 1, -1 adaptive) instead of the list entry.
struct OptimPaneSetting {
    int32_t typeIndex = -1;  // entry of the type list; -1: no settings yet
    int32_t depth = 0;
    int32_t limitOn = 0;
    int32_t limit = 0;
    int32_t dither = 0;
    int32_t transparent = 0;
    int32_t interlaced = 0;
    int32_t quality = 0;
};

// The accepted pane's options after RunSaveOptimiser returned true.
extern OptimPaneSetting OptimChoice;

// Runs the optimiser modally over the active picture; true when a pane was
// accepted (OptimChoice then holds its options).
bool RunSaveOptimiser();
