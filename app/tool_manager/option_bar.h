#pragma once
// The option bar: controls built at run time from a tool's bar description
// in the language file, read and written by option index.
#include <functional>
#include <string>
#include <vector>

class P_icon;
class TControl;
class TObject;

constexpr int kMaxOptionControls = 32;

extern TControl* OptionControls[kMaxOptionControls];
extern int OptionCount;
extern int BarLevel;  // user level at which the bar was last kept or hidden; -1 at start

// Key flags in the low bits of an option control's Tag (the level is Tag >> 12).
namespace optionkeys {
constexpr int Digits = 1;      // digits, decimal point, numeric pad digits, + and -
constexpr int Typing = 2;      // plain typing
constexpr int Navigation = 4;  // arrows, Home, End, page keys, Backspace, Delete, Clear
}  // namespace optionkeys

// One item of a bar description, as the parser reads it.
struct OptionItem {
    char letter = 0;  // B C F I L O P S T
    int level = 0;    // minimum user level
    std::string label;  // caption or label (B, C, F, I, L, O, T), bitmap name (P)
    std::string hint;
    int decimals = 0;
    double minimum = 0, maximum = 0, value = 0;  // F and I; C: checked; O: colour
    std::vector<std::string> items;              // L
    int optionIndex = -1;  // for value-carrying items
};
struct OptionBarDescription {
    std::string title;
    std::vector<OptionItem> items;
};
// Splits a description; malformed numbers read as defaults, never throw.
OptionBarDescription ParseOptionBar(const std::string& description);

void ShowOptionBar(P_icon* tool);
void HideOptionBar(P_icon* old, P_icon* next);
void BuildOptionBar(const std::string& key);
// The window on the option bar that holds the shown bar's controls (one per
// bar built), or null before any bar.
TControl* ShownOptionPanel();
double GetOptionValue(int index);
void SetOptionValue(int index, double value);
// Clamped read of a value a tool uses as a size, count or divisor; a missing
// index reads `fallback`.
double GetOptionValue(int index, double minimum, double maximum, double fallback);
void SetOptionHandler(int index, std::function<void(TObject*)> handler);
void SetOptionMouseDown(int index, std::function<void(TObject*, int button, unsigned shift, int x, int y)> handler);
// Suspends and resumes the re-arranging of the bottom dock and the option bar
// around a tool change.
void BeginBarUpdate();
void EndBarUpdate();
