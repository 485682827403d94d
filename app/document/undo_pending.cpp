// Stand-ins for the undo history's calls used by the edit commands; removed when the history lands.
#include "document/undo.h"

bool PushUndo(UDBuffer&, const std::string&, UDBuffer*, int, int, int, int) { return true; }
void ExtendUndo(UDBuffer&, int, int, int, int) {}
bool UndoStep(UDBuffer&, bool) { return false; }
bool RedoStep(UDBuffer&) { return false; }
