/*
 * Checks how a key press becomes a command. ComposeKeyCode merges the virtual key and its
 * modifiers into one number, and CommandForKey looks that number up unless a focused control keeps
 * the key or typed input blocks it. Its second argument is the focused control's tag, where empty
 * braces mean no control and 0 means a control that reserves nothing; the third says whether the
 * tool takes typed input. WindowKeyNumber handles Alt with a digit separately.
 */
#include <gtest/gtest.h>

#include <set>

#include "input/command_keys.h"

namespace {
// The modifiers are bits above the virtual key code: Shift 0x100, Ctrl 0x200, Alt 0x400. So 0x344
// in the table is Shift+Ctrl+D, being 0x100 + 0x200 + 0x44.
constexpr int S = keycode::Shift, C = keycode::Ctrl, A = keycode::Alt;
using K = KeyCommand;

// One key code and the action expected for it. A row names only the leading members of the action
// where the rest keep their defaults.
struct TableRow {
    int code;
    KeyAction action;
};

// Every entry of the command table with no control focused and a tool that
// takes no typed input.
const TableRow kCommandTable[] = {
    {VK_RETURN, {K::Unfocus}},
    {VK_ESCAPE, {K::PreviousTool}},
    {VK_ADD, {K::Zoom, 0, 1}},
    {S + VK_ADD, {K::Zoom, 0, 2}},
    {VK_SUBTRACT, {K::Zoom, 0, -1}},
    {S + VK_SUBTRACT, {K::Zoom, 0, -2}},
    {'Z', {K::FitZoom}},
    {VK_LEFT, {K::ScrollHorz, 0, -16}},
    {VK_RIGHT, {K::ScrollHorz, 0, 16}},
    {VK_UP, {K::ScrollVert, 0, -16}},
    {VK_DOWN, {K::ScrollVert, 0, 16}},
    {VK_HOME, {K::ScrollLeftEnd}},
    {VK_END, {K::ScrollRightEnd}},
    {VK_PRIOR, {K::ScrollTopEnd}},
    {VK_NEXT, {K::ScrollBottomEnd}},
    {0x344, {K::EditDrawColour}},
    {0x342, {K::EditBackColour}},
    {0x126, {K::SwapColours}},
    {0x128, {K::FlipColourMode}},
    {0x124, {K::ColourKey, 0, -1}},
    {0x121, {K::ColourKey, 0, 1}},
    {0x125, {K::ColourKey, 1, -1}},
    {0x127, {K::ColourKey, 1, 1}},
    {0x123, {K::ColourKey, 2, -1}},
    {0x122, {K::ColourKey, 2, 1}},
    {0x225, {K::DecCutWidth}},
    {0x227, {K::IncCutWidth}},
    {0x226, {K::DecCutHeight}},
    {0x228, {K::IncCutHeight}},
    {0x224, {K::ShrinkCutSize}},
    {0x222, {K::GrowCutSize}},
    {0x12E, {K::Cut}},
    {0x258, {K::Cut}},
    {0x22D, {K::Copy}},
    {0x243, {K::Copy}},
    {0x12D, {K::Paste}},
    {0x256, {K::Paste}},
    {0x22E, {K::Delete}},
    {0x25A, {K::Undo}},
    {0x0C, {K::CycleBrushAnchor}},
    {0x65, {K::CycleBrushAnchor}},
    {0xBE, {K::ResetBrush}},
    {0x24C, {K::ToggleClipping}},
    {0x254, {K::ToggleAntiAlias}},
    {0x412, {K::SwallowAlt, 0, 0, true}},
    {0x473, {K::CloseProgram, 0, 0, true}},
    {0x70, {K::Help, 0, 0, true}},
};

TEST(CommandKeys, EveryTableEntryGivesItsAction) {
    // Compares the whole action, so a wrong amount or sign fails as well as a wrong command.
    for (const TableRow& row : kCommandTable)
        EXPECT_EQ(CommandForKey(row.code, {}, false), row.action) << std::hex << "code 0x" << row.code;
}

// Every entry asks for exactly its modifiers: the same key with one more or
// one less modifier bit is another entry or nothing.
TEST(CommandKeys, EntriesRequireExactlyTheirModifiers) {
    // The codes are gathered first because flipping a modifier can land on another valid entry,
    // which must not be expected to do nothing.
    std::set<int> codes;
    for (const TableRow& row : kCommandTable) codes.insert(row.code);
    for (const TableRow& row : kCommandTable) {
        for (int bit : {S, C, A}) {
            // Flipping adds the modifier if it is absent and removes it if present. Ctrl+Left,
            // 0x225, without Ctrl is 0x25, plain Left, which is in the table and skipped; with
            // Shift added it is 0x325, which must give None.
            const int other = row.code ^ bit;
            if (codes.count(other)) continue;
            EXPECT_EQ(CommandForKey(other, {}, false).command, K::None) << std::hex << "code 0x" << other;
        }
    }
}

TEST(CommandKeys, KeysOutsideTheTableDoNothing) {
    // Several of these are near misses: Z is an entry plain and with Ctrl but not with Alt or
    // Shift, and the Alt key counts only with its own modifier bit set, as 0x412.
    for (int code : {int('A'), int('1'), VK_F2, VK_TAB, VK_SPACE, A + 'Z', S + 'Z', C + VK_F4, VK_MENU, S + VK_F1})
        EXPECT_EQ(CommandForKey(code, {}, false), KeyAction{}) << std::hex << "code 0x" << code;
}

TEST(CommandKeys, ComposesVirtualKeyAndModifiers) {
    struct Case {
        WORD key;
        TShiftState shift;
        int code;
    } cases[] = {
        {'C', 0, 0x43},
        {'C', ssShift | ssCtrl, 0x343},
        {VK_MENU, ssAlt, 0x412},
        {VK_F4, ssAlt, 0x473},
        {VK_ADD, ssShift, 0x16B},
        {'1', ssAlt | ssShift | ssCtrl, 0x731},
        {VK_LEFT, ssCtrl | ssLeft | ssRight, 0x225},  // mouse buttons add nothing
    };
    // For example, '1' with all three modifiers gives 0x100 + 0x200 + 0x400 + 0x31 = 0x731.
    for (const Case& c : cases) EXPECT_EQ(ComposeKeyCode(c.key, c.shift), c.code) << c.key;
}

TEST(CommandKeys, FocusedControlKeepsTheKeysItsTagNames) {
    // The tag is a set of bits, and a key is kept if any set bit claims it. Tag 5 joins bits 1 and
    // 4: '7' is kept through the first, Home through the second, and 'P' through neither.
    struct Case {
        int code;
        int tag;
        bool reserved;
    } cases[] = {
        // Bit 1: digits, period, numeric-pad digits, plus and minus.
        {'0', 1, true},         {'9', 1, true},        {0xBE, 1, true},       {VK_NUMPAD0, 1, true},
        {VK_NUMPAD9, 1, true},  {VK_ADD, 1, true},     {VK_SUBTRACT, 1, true}, {'A', 1, false},
        {S + '5', 1, false},    {C + '5', 1, false},   {S + VK_ADD, 1, false}, {VK_LEFT, 1, false},
        // Bit 2: everything but Ctrl without Alt.
        {'A', 2, true},         {S + 'A', 2, true},    {VK_ESCAPE, 2, true},  {A + 'A', 2, true},
        {C + A + 'A', 2, true}, {C + 'C', 2, false},   {C + S + 'D', 2, false},
        // Bit 4: arrows, Home, End, page keys, Backspace, Clear, Delete.
        {VK_LEFT, 4, true},     {VK_UP, 4, true},      {VK_RIGHT, 4, true},   {VK_DOWN, 4, true},
        {VK_HOME, 4, true},     {VK_END, 4, true},     {VK_PRIOR, 4, true},   {VK_NEXT, 4, true},
        {VK_BACK, 4, true},     {VK_CLEAR, 4, true},   {VK_DELETE, 4, true},  {S + VK_LEFT, 4, false},
        {C + VK_DELETE, 4, false}, {'5', 4, false},    {VK_INSERT, 4, false},
        // Bits together; a tag without them keeps nothing.
        {'7', 5, true},         {VK_HOME, 5, true},    {'P', 5, false},       {'7', 0, false},
        {'A', 0, false},        {VK_LEFT, 8, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReservedForControl(c.code, c.tag), c.reserved) << std::hex << "code 0x" << c.code << " tag " << c.tag;
        // A kept key never reaches the command table.
        if (c.reserved) EXPECT_EQ(CommandForKey(c.code, c.tag, false).command, K::None) << std::hex << c.code;
    }
    EXPECT_FALSE(ReservedForControl('5', {}));
}

TEST(CommandKeys, EditingKeysAreGuardedByTypedInputAndFocusedControls) {
    // These are the codes for Cut, Copy, Paste and Delete. Either guard alone is enough to block
    // them: a tool taking typed input, or a focused control even when its tag of 0 reserves
    // nothing.
    const int editing[] = {0x12E, 0x258, 0x22D, 0x243, 0x12D, 0x256, 0x22E};
    for (int code : editing) {
        EXPECT_NE(CommandForKey(code, {}, false).command, K::None) << std::hex << code;
        EXPECT_EQ(CommandForKey(code, {}, true).command, K::None) << std::hex << code;
        EXPECT_EQ(CommandForKey(code, 0, false).command, K::None) << std::hex << code;
    }
    // Undo and the other commands are not editing keys.
    EXPECT_EQ(CommandForKey(0x25A, {}, true).command, K::Undo);
    EXPECT_EQ(CommandForKey(0x25A, 0, false).command, K::Undo);
    // Both guards hold at once here and the command still comes through, so they must stay limited
    // to the editing keys.
    EXPECT_EQ(CommandForKey(0x24C, 0, true).command, K::ToggleClipping);
}

TEST(CommandKeys, EscapeUnfocusesAFocusedControlElseReturnsToThePreviousTool) {
    EXPECT_EQ(CommandForKey(VK_ESCAPE, {}, false).command, K::PreviousTool);
    // Tags 0 and 1 leave Escape to the program, so it releases the control first and the tool
    // stays. A control with bit 2 keeps Escape for itself and gets no command here.
    EXPECT_EQ(CommandForKey(VK_ESCAPE, 0, false).command, K::Unfocus);
    EXPECT_EQ(CommandForKey(VK_ESCAPE, 1, false).command, K::Unfocus);
    EXPECT_EQ(CommandForKey(VK_RETURN, 4, false).command, K::Unfocus);
}

TEST(CommandKeys, AltDigitsNameTheWindowsOneToTen) {
    for (int d = 1; d <= 9; ++d) EXPECT_EQ(WindowKeyNumber(A + '0' + d), d);
    // The 0 key stands for window 10, which leaves the result 0 free to mean that the code names
    // no window.
    EXPECT_EQ(WindowKeyNumber(A + '0'), 10);
    // Alt must be the only modifier and the digit must come from the main row. The last two codes
    // lie just below '0' and just above '9', to catch a range that is off by one.
    for (int code : {int('1'), S + A + '1', C + A + '1', A + VK_NUMPAD1, A + 'A', A + '0' - 1, A + '9' + 1})
        EXPECT_EQ(WindowKeyNumber(code), 0) << std::hex << code;
}

}  // namespace
