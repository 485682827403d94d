#pragma once
// The tool panel's two tables: the registered variants and the groups (one
// panel button each), and the registration of the built-in tools.
#include <windows.h>

#include <string>

class P_icon;
class TBitmap;
class TMainForm;
class TToolbarButton97;

struct ToolVariant {
    TBitmap* glyph = nullptr;  // owned by the table for the life of the program
    P_icon* tool = nullptr;
    // A name of the variant's own, where one tool serves several variants
    // (the components' icons); empty: the tool's name.
    std::string name;
};

struct ToolGroup {
    TToolbarButton97* button = nullptr;  // its Tag is the group's index
    int first = 0;     // index in ToolVariants of the first variant
    int current = 0;   // index in ToolVariants of the variant on the button
    int count = 0;     // at most kMaxGroupVariants
    int columns = 4;   // columns of the variants pop-up
    int shortcut = 0;  // character code + 256 Shift + 512 Ctrl + 1024 Alt; 0 none
    P_icon* rightTool = nullptr;
    int rightShortcut = 0;
};

constexpr int kMaxToolVariants = 128;
constexpr int kMaxToolGroups = 33;
constexpr int kMaxGroupVariants = 32;

extern ToolVariant ToolVariants[kMaxToolVariants];
extern int ToolVariantCount;
extern ToolGroup ToolGroups[kMaxToolGroups];
extern int ToolGroupCount;  // index of the last group; -1 before the first
extern int FillGroup;       // the fill tools' group

// Registers one variant; a non-zero `columns` opens a new group. `instance`
// null means the program's own pictures. Returns the group index.
int AddToolButton(const std::string& name, P_icon* tool, int shortcut, int buttonGroupIndex,
                  HINSTANCE instance, int columns);
void SetGroupRightTool(P_icon* tool, int rightShortcut);
// Registers every built-in tool (once, after the main window exists).
void RegisterTools(TMainForm* form);
// The name a variant is shown by in hints: its own, else its tool's text.
std::string ToolVariantName(int variant);
// Appends " (Alt+Shift+Ctrl+X)" for a shortcut code; nothing for 0.
void AppendShortcutText(std::string& text, int code);
// Draws the variant mark on a 26 x 26 glyph.
void DrawVariantMark(TBitmap& glyph);
// The tool the program starts with.
P_icon* StartTool();
// Tools that take typed input (the text tool and the filter dialog tools):
// the editing keys leave them alone.
bool TakesTypedInput(const P_icon* tool);
// Empties both tables and frees the glyphs (tests, program end).
void ClearToolTables();
