#pragma once
#include <vector>

#include "menu.h"

class TControl;
class TMainForm;
class TObject;

// A row of the main window's menu: names, captions, shortcuts and check marks
// as the form defines them, and the handler of the command.
struct MainMenuEntry : TMenuSpec {
    void (TMainForm::*handler)(TObject* sender) = nullptr;
};

const std::vector<MainMenuEntry>& MainMenuTable();

// Builds the menu from the table, its handlers running on the form. An item
// without a handler and without sub-items is greyed: its command is not built
// yet, and nothing may look as if it worked while doing nothing.
void BuildMainMenu(TMainMenu* menu, TMainForm* form, const std::vector<MainMenuEntry>& table);

// A toolbar button that gives the same command as a menu item runs what the
// item runs and is greyed when the item has no handler (or is missing).
void TakeCommandOf(TControl* button, const TMenuItem* item);
