#pragma once
#include <vector>

#include "menu.h"

// The main window's menu as the form defines it (names, captions, shortcuts,
// check marks). The handlers are bound by name by the parts that own them.
const std::vector<TMenuSpec>& MainMenuTable();
