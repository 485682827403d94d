#pragma once
// Forms made at start-up: the colour dialog and the open and save dialog hosts.
#include "files/open_plus.h"
#include "files/save_plus.h"
#include "palette/colour_dialog.h"
