#include "progress.h"

// No image windows yet: progress has nowhere to show.
ProgressTarget ActiveProgressTarget() { return {}; }
