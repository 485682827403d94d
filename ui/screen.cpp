#include "screen.h"

namespace {
TScreen screenObject;
}
TScreen* Screen = &screenObject;

TScreen::TScreen() {
    struct Std { int index; const wchar_t* id; } table[] = {
        {crArrow, IDC_ARROW}, {crCross, IDC_CROSS}, {crIBeam, IDC_IBEAM}, {crSizeNESW, IDC_SIZENESW},
        {crSizeNS, IDC_SIZENS}, {crSizeNWSE, IDC_SIZENWSE}, {crSizeWE, IDC_SIZEWE}, {crUpArrow, IDC_UPARROW},
        {crHourGlass, IDC_WAIT}, {crNo, IDC_NO}, {crAppStart, IDC_APPSTARTING}, {crHelp, IDC_HELP},
        {crHandPoint, IDC_HAND}, {crSizeAll, IDC_SIZEALL}};
    for (const Std& s : table) cursors_[s.index] = LoadCursorW(nullptr, s.id);
    cursors_[crDefault] = LoadCursorW(nullptr, IDC_ARROW);
}

TScreen::~TScreen() {
    for (auto& [index, cursor] : owned_) DestroyCursor(cursor);
}

void TScreen::SetCursorEntry(int index, HCURSOR cursor) {
    auto old = owned_.find(index);
    if (old != owned_.end()) {
        if (old->second == cursor) return;
        DestroyCursor(old->second);
        owned_.erase(old);
    }
    cursors_[index] = cursor;
    if (cursor) owned_[index] = cursor;
}

HCURSOR TScreen::CursorHandle(int index) const {
    auto it = cursors_.find(index);
    if (it == cursors_.end() || !it->second) return cursors_.at(crDefault);
    return it->second;
}

void TScreen::SetCursor(int index) {
    cursor_ = index;
    ::SetCursor(CursorHandle(index == crDefault ? crArrow : index));
}
