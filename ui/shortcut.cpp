#include "shortcut.h"

#include <cwctype>

namespace {
struct KeyName {
    WORD key;
    const wchar_t* name;
};
const KeyName kKeyNames[] = {
    {VK_BACK, L"BkSp"}, {VK_TAB, L"Tab"}, {VK_RETURN, L"Enter"}, {VK_ESCAPE, L"Esc"}, {VK_SPACE, L"Space"},
    {VK_PRIOR, L"PgUp"}, {VK_NEXT, L"PgDn"}, {VK_END, L"End"}, {VK_HOME, L"Home"}, {VK_LEFT, L"Left"},
    {VK_UP, L"Up"}, {VK_RIGHT, L"Right"}, {VK_DOWN, L"Down"}, {VK_INSERT, L"Ins"}, {VK_DELETE, L"Del"},
    {VK_ADD, L"Num +"}, {VK_SUBTRACT, L"Num -"}};
const KeyName kAliases[] = {{VK_BACK, L"Backspace"}, {VK_DELETE, L"Delete"}, {VK_INSERT, L"Insert"},
                            {VK_ESCAPE, L"Escape"}};

std::wstring KeyToText(WORD key) {
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::wstring(1, wchar_t(key));
    if (key >= VK_F1 && key <= VK_F24) return L"F" + std::to_wstring(key - VK_F1 + 1);
    for (const KeyName& k : kKeyNames)
        if (k.key == key) return k.name;
    return {};
}

bool SameText(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }
}  // namespace

TShortCut ShortCut(WORD key, TShiftState shift) {
    TShortCut s = TShortCut(key & 0xFF);
    if (shift & ssShift) s |= scShift;
    if (shift & ssCtrl) s |= scCtrl;
    if (shift & ssAlt) s |= scAlt;
    return s;
}

std::wstring ShortCutToText(TShortCut shortcut) {
    std::wstring key = KeyToText(shortcut & 0xFF);
    if (key.empty()) return {};
    std::wstring text;
    if (shortcut & scShift) text += L"Shift+";
    if (shortcut & scCtrl) text += L"Ctrl+";
    if (shortcut & scAlt) text += L"Alt+";
    return text + key;
}

TShortCut TextToShortCut(const std::wstring& text) {
    TShortCut mods = 0;
    std::wstring rest = text;
    for (;;) {
        size_t plus = rest.find(L'+');
        if (plus == std::wstring::npos || plus + 1 == rest.size()) break;
        std::wstring mod = rest.substr(0, plus);
        if (SameText(mod, L"Shift")) mods |= scShift;
        else if (SameText(mod, L"Ctrl")) mods |= scCtrl;
        else if (SameText(mod, L"Alt")) mods |= scAlt;
        else break;
        rest = rest.substr(plus + 1);
    }
    if (rest.size() == 1) {
        wchar_t c = wchar_t(std::towupper(rest[0]));
        if ((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z')) return TShortCut(mods | c);
        return 0;
    }
    if (rest.size() >= 2 && (rest[0] == L'F' || rest[0] == L'f')) {
        int n = 0;
        for (size_t i = 1; i < rest.size(); ++i) {
            if (rest[i] < L'0' || rest[i] > L'9') return 0;
            n = n * 10 + (rest[i] - L'0');
            if (n > 24) return 0;
        }
        return n >= 1 ? TShortCut(mods | (VK_F1 + n - 1)) : 0;
    }
    for (const KeyName& k : kKeyNames)
        if (SameText(rest, k.name)) return TShortCut(mods | k.key);
    for (const KeyName& k : kAliases)
        if (SameText(rest, k.name)) return TShortCut(mods | k.key);
    return 0;
}
