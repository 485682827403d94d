/*
 * Packs a virtual key and its modifiers into one word, and turns that word into text and back. The
 * low byte holds the key and the top three bits hold Shift, Ctrl and Alt. Printing and reading
 * share kKeyNames, so a key named there prints and reads back as the same key.
 */
#include "shortcut.h"

#include <cwctype>

namespace {
struct KeyName {
    WORD key;
    const char* name;
};
const KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"}, {VK_TAB, "Tab"}, {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"}, {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"}, {VK_END, "End"}, {VK_HOME, "Home"}, {VK_LEFT, "Left"},
    {VK_UP, "Up"}, {VK_RIGHT, "Right"}, {VK_DOWN, "Down"}, {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
    {VK_ADD, "Num +"}, {VK_SUBTRACT, "Num -"}};
// Read but not printed: "Delete" gives VK_DELETE, which ShortCutToText writes as "Del".
const KeyName kAliases[] = {{VK_BACK, "Backspace"}, {VK_DELETE, "Delete"}, {VK_INSERT, "Insert"},
                            {VK_ESCAPE, "Escape"}};

std::string KeyToText(WORD key) {
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, char(key));
    if (key >= VK_F1 && key <= VK_F24) return "F" + std::to_string(key - VK_F1 + 1);
    for (const KeyName& k : kKeyNames)
        if (k.key == key) return k.name;
    return {};
}

}  // namespace

TShortCut ShortCut(WORD key, TShiftState shift) {
    TShortCut s = TShortCut(key & 0xFF);
    if (shift & ssShift) s |= scShift;
    if (shift & ssCtrl) s |= scCtrl;
    if (shift & ssAlt) s |= scAlt;
    return s;
}

std::string ShortCutToText(TShortCut shortcut) {
    std::string key = KeyToText(shortcut & 0xFF);
    // A key without a name gives no text at all, even when modifiers are set.
    if (key.empty()) return {};
    std::string text;
    if (shortcut & scShift) text += "Shift+";
    if (shortcut & scCtrl) text += "Ctrl+";
    if (shortcut & scAlt) text += "Alt+";
    return text + key;
}

TShortCut TextToShortCut(const std::string& text) {
    TShortCut mods = 0;
    std::string rest = text;
    for (;;) {
        size_t plus = rest.find('+');
        // A plus at the very end belongs to the key: "Ctrl+Num +" loses "Ctrl+", then "Num +" ends
        // the loop and is looked up whole.
        if (plus == std::string::npos || plus + 1 == rest.size()) break;
        std::string mod = rest.substr(0, plus);
        if (SameText(mod, "Shift")) mods |= scShift;
        else if (SameText(mod, "Ctrl")) mods |= scCtrl;
        else if (SameText(mod, "Alt")) mods |= scAlt;
        else break;
        rest = rest.substr(plus + 1);
    }
    if (rest.size() == 1) {
        char c = rest[0] >= 'a' && rest[0] <= 'z' ? char(rest[0] - 'a' + 'A') : rest[0];
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return TShortCut(mods | c);
        return 0;
    }
    if (rest.size() >= 2 && (rest[0] == 'F' || rest[0] == 'f')) {
        int n = 0;
        for (size_t i = 1; i < rest.size(); ++i) {
            if (rest[i] < '0' || rest[i] > '9') return 0;
            n = n * 10 + (rest[i] - '0');
            // Testing after each digit keeps n small however long the text is. "F5" gives n = 5
            // and the key VK_F1 + 4.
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
