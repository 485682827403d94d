#pragma once
// The system's font dialog over a TFont: it starts with the font's face,
// size, style and colour and writes the choice back only when confirmed.
#include <windows.h>

#include "component.h"
#include "font.h"

// Copies every property of one font description to another.
void AssignFont(TFont& to, const TFont& from);

class TFontDialog : public TComponent {
public:
    explicit TFontDialog(TComponent* owner);

    TFont Font;
    HWND OwnerWindow = nullptr;

    // True when the user confirmed a font; Font then holds it.
    bool Execute();
};
