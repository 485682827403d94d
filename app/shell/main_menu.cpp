#include "shell/main_menu.h"

#include <string_view>

#include "control.h"
#include "shell/main_form.h"

// Grouped by menu, so that a command's handler is found under its menu. A row
// gets its handler when the command is built; until then it stays grey.
const std::vector<MainMenuEntry>& MainMenuTable() {
    static const std::vector<MainMenuEntry> table = {
        {{0, L"File1", L"&File"}},
        {{1, L"New1", L"&New...", L"Ctrl+N"}},
        {{1, L"OpenImage", L"&Open...", L"Ctrl+O"}},
        {{1, L"Browse1", L"&Browse..."}},
        {{1, L"Save1", L"&Save", L"Ctrl+S"}},
        {{1, L"Saveas1", L"Save &As..."}},
        {{1, L"Close1", L"&Close", L"Ctrl+F4"}},
        {{1, L"CloseAll1", L"C&lose All"}},
        {{1, L"FileSep1", L"-"}},
        {{1, L"SelectSource1", L"S&elect Source..."}},
        {{1, L"Acquire1", L"Ac&quire..."}},
        {{1, L"FileSep2", L"-"}},
        {{1, L"Print1", L"&Print..."}},
        {{1, L"PrinterSetup1", L"P&rinter Setup..."}},
        {{1, L"FileSep3", L"-"}},
        {{1, L"Exit1", L"E&xit", L"Alt+X"}},

        {{0, L"Edit1", L"&Edit"}},
        {{1, L"Undo1", L"&Undo", L"Alt+BkSp"}},
        {{1, L"Redo1", L"&Redo", L"Shift+Alt+BkSp"}},
        {{1, L"EditSep1", L"-"}},
        {{1, L"Cut1", L"Cu&t"}},
        {{1, L"Copy1", L"&Copy"}},
        {{1, L"Paste1", L"&Paste"}},
        {{1, L"PasteAsNew1", L"Paste as &new"}},
        {{1, L"Delete1", L"&Delete"}},
        {{1, L"ClearSel1", L"C&lear selection", L"Ctrl+D"}},
        {{1, L"InvertSel1", L"&Invert selection"}},

        {{0, L"Brush1", L"&Brush"}},
        {{1, L"UndoBrush1", L"&Undo"}},
        {{1, L"RedoBrush1", L"&Redo"}},
        {{1, L"BrushSep1", L"-"}},
        {{1, L"GetAll1", L"Get &All", L"Ctrl+A"}},
        {{1, L"GetSel1", L"&Get Selection"}},
        {{2, L"GetCompSel", L"&Complete Selection", L"Ctrl+G"}},
        {{2, L"NoBackground", L"&Transp Background"}},
        {{1, L"Conv2Image1", L"&Convert to Image", L"Ctrl+M"}},
        {{1, L"Outline1", L"&Outline", L"Shift+Ctrl+O"}},
        {{1, L"BrushSep2", L"-"}},
        {{1, L"Halve1", L"&Halve"}},
        {{2, L"Both1", L"&Both", L"Ctrl+H"}},
        {{2, L"Width1", L"&Width"}},
        {{2, L"Height1", L"&Height"}},
        {{1, L"Double1", L"&Double"}},
        {{2, L"Both2", L"&Both", L"Shift+Ctrl+U"}},
        {{2, L"Width2", L"&Width"}},
        {{2, L"Height2", L"&Height"}},
        {{1, L"Stretch1", L"Str&etch"}},
        {{2, L"Both3", L"&Both", L"Ctrl+B"}},
        {{2, L"Width3", L"&Width"}},
        {{2, L"Height3", L"&Height"}},
        {{1, L"Mirror1", L"&Mirror"}},
        {{2, L"LefttoRight1", L"&Left-to-Right", L"Shift+Ctrl+X"}},
        {{2, L"ToptoBottom1", L"&Top-to-Bottom", L"Shift+Ctrl+Y"}},
        {{1, L"Rotate2", L"&Rotate"}},
        {{2, L"N90Degrees1", L"&90 Degrees"}},
        {{2, L"N180Degrees1", L"&180 Degrees"}},
        {{2, L"AnyAngle1", L"&Any Angle", L"Ctrl+R"}},
        {{1, L"Bend1", L"&Bend"}},
        {{2, L"UpandDown1", L"&Up and Down"}},
        {{2, L"LeftandRight1", L"&Left and Right"}},
        {{1, L"Shear1", L"Sh&ear"}},
        {{2, L"UpandDown2", L"&Up and Down"}},
        {{2, L"LeftandRight2", L"&Left and Right"}},
        {{1, L"DropShadow1", L"Drop Shado&w..."}},
        {{1, L"BrushSep3", L"-"}},
        {{1, L"LoadBrush", L"O&pen..."}},
        {{1, L"SaveBrush", L"&Save..."}},
        {{1, L"Handle1", L"Ha&ndle"}},
        {{2, L"Center1", L"&Center", L"Ctrl+E"}},
        {{2, L"LTCorner1", L"&Left Top Corner"}},
        {{2, L"RTCorner1", L"Right &Top Corner"}},
        {{2, L"RBCorner1", L"&Right Bottom Corner"}},
        {{2, L"LBCorner1", L"Left &Bottom Corner"}},

        {{0, L"Image1", L"&Image"}},
        {{1, L"Crop2", L"&Crop", L"Ctrl+P"}},
        {{1, L"StretchMirror1", L"Stretch / &Mirror"}},
        {{1, L"Rotate1", L"&Rotate"}},
        {{1, L"Info1", L"&Info..."}},
        {{1, L"ImageSep1", L"-"}},
        {{1, L"CustomFilter1", L"C&ustom Filter"}},

        {{0, L"Colour1", L"&Colour"}},
        {{1, L"LoadPalette1", L"&Load Palette"}},
        {{1, L"SavePalette1", L"&Save Palette"}},

        {{0, L"Desktop1", L"&Desktop"}},
        {{1, L"Wallpaper1", L"&Wallpaper"}},
        {{2, L"Import1", L"&Import"}},
        {{2, L"Export1", L"&Export"}},
        {{1, L"StartupScreen1", L"&Startup screen"}},
        {{2, L"Import2", L"&Import"}},
        {{2, L"Export2", L"&Export"}},
        {{1, L"WaitingScreen1", L"W&aiting screen"}},
        {{2, L"Import3", L"&Import"}},
        {{2, L"Export3", L"&Export"}},
        {{1, L"ShutdownScreen1", L"S&hutdown screen"}},
        {{2, L"Import4", L"&Import"}},
        {{2, L"Export4", L"&Export"}},

        {{0, L"Options1", L"&Options"}},
        {{1, L"Paint1", L"&Paint", L"F2", true, true, 1}},
        {{1, L"Color1", L"&Color", L"F3", false, true, 1}},
        {{1, L"Replace1", L"&Replace", L"F4", false, true, 1}},
        {{1, L"OptionsSep1", L"-"}},
        {{1, L"ToolbarVisib", L"&Toolbar Visible", L"F5"}},
        {{1, L"PaletteVisib", L"&Palette Visible", L"F6"}},
        {{1, L"StdFuncVisib", L"&Standard Functions", L"F7"}},
        {{1, L"OptionsSep2", L"-"}},
        {{1, L"PrefsMenu", L"Preferences..."}},

        {{0, L"Window1", L"&Window"}},
        {{1, L"PrevImage1", L"Prev", L"Shift+Ctrl+Tab"}},
        {{1, L"NextImage1", L"Next", L"Ctrl+Tab"}},
        {{1, L"Cascade1", L"&Cascade"}},
        {{1, L"Preview1", L"&Preview", L"F9"}},
        {{1, L"FitToImage1", L"&Fit to image"}},

        {{0, L"Help1", L"&Help"}},
        {{1, L"Contents1", L"&Contents"}},
        {{1, L"Tod1", L"&Show Tip of the Day"}},
        {{1, L"Homepage", L"Visit &HomePage"}},
        {{1, L"HelpSep1", L"-"}},
        {{1, L"About1", L"&About..."}},
    };
    return table;
}

namespace {
bool IsSeparator(const TMenuSpec& row) { return row.caption && std::wstring_view(row.caption) == L"-"; }
bool HasSubItems(const std::vector<MainMenuEntry>& table, size_t row) {
    return row + 1 < table.size() && table[row + 1].level > table[row].level;
}
}  // namespace

void BuildMainMenu(TMainMenu* menu, TMainForm* form, const std::vector<MainMenuEntry>& table) {
    std::vector<TMenuSpec> specs(table.begin(), table.end());
    for (size_t row = 0; row < table.size(); ++row)
        if (!table[row].handler && !HasSubItems(table, row) && !IsSeparator(table[row])) specs[row].enabled = false;
    menu->Build(specs);
    for (const MainMenuEntry& row : table) {
        if (!row.handler) continue;
        auto* item = menu->Owner()->Find<TMenuItem>(row.name);
        if (!item) continue;
        item->OnClick = [form, handler = row.handler](TObject* sender) { (form->*handler)(sender); };
    }
}

void TakeCommandOf(TControl* button, const TMenuItem* item) {
    button->OnClick = item ? item->OnClick : TNotifyEvent{};
    button->SetEnabled(bool(button->OnClick));
}
