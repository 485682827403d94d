#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The library's texts are UTF-8; they become wide only at the system's calls.
#include "../graphics/utf8.h"

// Base of every class-library object: lets events carry their sender.
class TObject {
public:
    virtual ~TObject() = default;
};

// A window message as the forms route it.
struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

// Shift states of keyboard and mouse events.
// Which way a scroll bar runs (scroll boxes' bars and scroll bar controls).
enum TScrollBarKind { sbHorizontal, sbVertical };
enum TShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
using TShiftState = unsigned;
TShiftState KeyboardShiftState();

using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, wchar_t& key)>;

// Colours: 0x00BBGGRR, or a system colour with the top bit set (COLOR_xxx | 0x80000000).
using TColor = int32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clGray = 0x808080;
constexpr TColor clSystemColor = int32_t(0x80000000u);
constexpr TColor clActiveCaption = clSystemColor | COLOR_ACTIVECAPTION;
constexpr TColor clInactiveCaption = clSystemColor | COLOR_INACTIVECAPTION;
constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
constexpr TColor clHighlight = clSystemColor | COLOR_HIGHLIGHT;
constexpr TColor clCaptionText = clSystemColor | COLOR_CAPTIONTEXT;
constexpr TColor clInactiveCaptionText = clSystemColor | COLOR_INACTIVECAPTIONTEXT;
// Resolves system colours to plain 0x00BBGGRR.
COLORREF ColorToRGB(TColor color);
// A colour as the program's pixel value 0x00RRGGBB (system colours resolved).
uint32_t PixelOfColor(TColor color);
// A pixel value 0x00RRGGBB as a plain colour 0x00BBGGRR (the top byte dropped).
TColor ColorOfPixel(uint32_t pixel);

// Case-blind comparison of names and keys (ASCII letters only, the rest exact).
bool SameText(std::string_view a, std::string_view b);
