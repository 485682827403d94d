// Placeholder until the optimiser's form is written: nothing is accepted.
#include "files/save_optimiser.h"

OptimPaneSetting OptimChoice{0, 0, 0, 0, 0, 0, 0, 0};

bool RunSaveOptimiser() { return false; }
