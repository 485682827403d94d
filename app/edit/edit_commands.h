#pragma once
// The Edit menu's commands are members of TMainForm (edit/edit_commands.cpp).
// What they call of the undo history goes through this table, so that tests
// can put a history of their own in its place.
#include <string>

class UDBuffer;

struct EditHistory {
    bool (*push)(UDBuffer& image, const std::string& key, UDBuffer* owner, int left, int top, int right,
                 int bottom);
    void (*extend)(UDBuffer& document, int x1, int y1, int x2, int y2);
    bool (*undo)(UDBuffer& document, bool makeRedo);
    bool (*redo)(UDBuffer& document);

    static EditHistory Program();  // the program's undo history
};
extern EditHistory EditUndo;
