#pragma once
#include <string>

#include "types.h"

// A menu shortcut: a virtual key with modifier bits.
using TShortCut = WORD;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;

TShortCut ShortCut(WORD key, TShiftState shift);
// "Ctrl+N", "Shift+Ctrl+O", "Alt+BkSp", "F5"; empty for 0.
std::string ShortCutToText(TShortCut shortcut);
// The reverse; 0 for text it does not know.
TShortCut TextToShortCut(const std::string& text);
