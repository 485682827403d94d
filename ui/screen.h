#pragma once
#include <map>

#include "types.h"

// Cursor numbers of the screen table; negative numbers are the library's and
// the program's own, 0 means "the control's own cursor".
enum : int {
    crDefault = 0, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6, crSizeNS = -7, crSizeNWSE = -8,
    crSizeWE = -9, crUpArrow = -10, crHourGlass = -11, crNo = -18, crAppStart = -19, crHelp = -20,
    crHandPoint = -21, crSizeAll = -22
};

class TForm;

// The screen: its size, the cursor table and the cursor shown over every form.
class TScreen {
public:
    TScreen();
    ~TScreen();
    TScreen(const TScreen&) = delete;
    TScreen& operator=(const TScreen&) = delete;

    int Width() const { return GetSystemMetrics(SM_CXSCREEN); }
    int Height() const { return GetSystemMetrics(SM_CYSCREEN); }

    // Puts a cursor into the table; the table owns it from then on.
    void SetCursorEntry(int index, HCURSOR cursor);
    HCURSOR CursorHandle(int index) const;
    bool HasCursor(int index) const { return cursors_.count(index) != 0; }

    int Cursor() const { return cursor_; }
    void SetCursor(int index);

private:
    std::map<int, HCURSOR> cursors_;
    std::map<int, HCURSOR> owned_;
    int cursor_ = crDefault;
};

extern TScreen* Screen;
