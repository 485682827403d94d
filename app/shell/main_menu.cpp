/*
 * Holds the main window's menu as one table and turns it into working menu items. BuildMainMenu
 * copies the menu part of the rows, greys the commands that would do nothing, lets the menu build
 * its items and then finds each item again by name to attach its handler, bound to the form.
 * TakeCommandOf reads a handler off a finished item to give it to a button, so it has to run after
 * BuildMainMenu.
 */
#include "shell/main_menu.h"

#include <string_view>

#include "control.h"
#include "shell/main_form.h"

// Grouped by menu, so that a command's handler is found under its menu. A row
// gets its handler when the command is built; until then it stays grey.
const std::vector<MainMenuEntry>& MainMenuTable() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The inner braces fill the TMenuSpec part, the value after them the handler, which is
    // null when left out. Order and level make the tree: sub-items follow their parent directly,
    // one level deeper. Halve1 at level 1 thus owns Both1, Width1 and Height1 at level 2, and
    // Double1, back at level 1, ends the group. A row may have both sub-items and a handler, as
    // Edit1 and Window1 do.
    static const std::vector<MainMenuEntry> table = {
        {{0, "File1", "&File"}},
        {{1, "New1", "&New...", "Ctrl+N"}, &TMainForm::New1Click},
        {{1, "OpenImage", "&Open...", "Ctrl+O"}, &TMainForm::OpenImageClick},
        {{1, "Browse1", "&Browse..."}, &TMainForm::Browse1Click},
        {{1, "Save1", "&Save", "Ctrl+S"}, &TMainForm::SavePicture},
        {{1, "Saveas1", "Save &As..."}, &TMainForm::SavePictureAs},
        {{1, "Close1", "&Close", "Ctrl+F4"}, &TMainForm::Close1Click},
        {{1, "CloseAll1", "C&lose All"}, &TMainForm::CloseAll1Click},
        {{1, "FileSep1", "-"}},
        {{1, "SelectSource1", "S&elect Source..."}, &TMainForm::SelectSource1Click},
        {{1, "Acquire1", "Ac&quire..."}, &TMainForm::Acquire1Click},
        {{1, "FileSep2", "-"}},
        {{1, "Print1", "&Print..."}, &TMainForm::Print1Click},
        {{1, "PrinterSetup1", "Printer Set&up..."}, &TMainForm::PrinterSetup1Click},
        {{1, "FileSep3", "-"}},
        {{1, "Exit1", "E&xit", "Alt+X"}, &TMainForm::Exit1Click},

        {{0, "Edit1", "&Edit"}, &TMainForm::Edit1Click},
        {{1, "Undo1", "&Undo", "Alt+BkSp"}, &TMainForm::Undo1Click},
        {{1, "Redo1", "&Redo", "Shift+Alt+BkSp"}, &TMainForm::Redo1Click},
        {{1, "EditSep1", "-"}},
        {{1, "Cut1", "Cu&t"}, &TMainForm::Cut1Click},
        {{1, "Copy1", "&Copy"}, &TMainForm::Copy1Click},
        {{1, "Paste1", "&Paste"}, &TMainForm::Paste1Click},
        {{1, "PasteAsNew1", "Paste as &new"}, &TMainForm::PasteAsNew1Click},
        {{1, "Delete1", "&Delete"}, &TMainForm::Delete1Click},
        {{1, "ClearSel1", "C&lear selection", "Ctrl+D"}, &TMainForm::ClearSel1Click},
        {{1, "InvertSel1", "&Invert selection"}, &TMainForm::InvertSel1Click},

        {{0, "Brush1", "&Brush"}, &TMainForm::Brush1Click},
        {{1, "UndoBrush1", "&Undo"}, &TMainForm::UndoBrush1Click},
        {{1, "RedoBrush1", "&Redo"}, &TMainForm::RedoBrush1Click},
        {{1, "BrushSep1", "-"}},
        {{1, "GetAll1", "Get &All", "Ctrl+A"}, &TMainForm::GetAll1Click},
        {{1, "GetSel1", "&Get Selection"}},
        {{2, "GetCompSel", "&Complete Selection", "Ctrl+G"}, &TMainForm::GetCompSelClick},
        {{2, "NoBackground", "&Transp Background"}, &TMainForm::NoBackgroundClick},
        {{1, "Conv2Image1", "&Convert to Image", "Ctrl+M"}, &TMainForm::Conv2Image1Click},
        {{1, "Outline1", "&Outline", "Shift+Ctrl+O"}, &TMainForm::Outline1Click},
        {{1, "BrushSep2", "-"}},
        {{1, "Halve1", "&Halve"}},
        {{2, "Both1", "&Both", "Ctrl+H"}, &TMainForm::Both1Click},
        {{2, "Width1", "&Width"}, &TMainForm::Width1Click},
        {{2, "Height1", "&Height"}, &TMainForm::Height1Click},
        {{1, "Double1", "&Double"}},
        {{2, "Both2", "&Both", "Shift+Ctrl+U"}, &TMainForm::Both2Click},
        {{2, "Width2", "&Width"}, &TMainForm::Width2Click},
        {{2, "Height2", "&Height"}, &TMainForm::Height2Click},
        {{1, "Stretch1", "Str&etch"}},
        {{2, "Both3", "&Both", "Ctrl+B"}, &TMainForm::Both3Click},
        {{2, "Width3", "&Width"}, &TMainForm::Width3Click},
        {{2, "Height3", "&Height"}, &TMainForm::Height3Click},
        {{1, "Mirror1", "&Mirror"}},
        {{2, "LefttoRight1", "&Left-to-Right", "Shift+Ctrl+X"}, &TMainForm::LefttoRight1Click},
        {{2, "ToptoBottom1", "&Top-to-Bottom", "Shift+Ctrl+Y"}, &TMainForm::ToptoBottom1Click},
        {{1, "Rotate2", "Ro&tate"}},
        {{2, "N90Degrees1", "&90 Degrees"}, &TMainForm::N90Degrees1Click},
        {{2, "N180Degrees1", "&180 Degrees"}, &TMainForm::N180Degrees1Click},
        {{2, "AnyAngle1", "&Any Angle", "Ctrl+R"}, &TMainForm::AnyAngle1Click},
        {{1, "Bend1", "&Bend"}},
        {{2, "UpandDown1", "&Up and Down"}, &TMainForm::UpandDown1Click},
        {{2, "LeftandRight1", "&Left and Right"}, &TMainForm::LeftandRight1Click},
        {{1, "Shear1", "&Shear"}},
        {{2, "UpandDown2", "&Up and Down"}, &TMainForm::UpandDown2Click},
        {{2, "LeftandRight2", "&Left and Right"}, &TMainForm::LeftandRight2Click},
        {{1, "DropShadow1", "Drop Shado&w..."}, &TMainForm::DropShadow1Click},
        {{1, "BrushSep3", "-"}},
        {{1, "LoadBrush", "O&pen..."}, &TMainForm::OpenImageClick},
        {{1, "SaveBrush", "Sa&ve..."}, &TMainForm::SavePictureAs},
        {{1, "Handle1", "Ha&ndle"}},
        {{2, "Center1", "&Center", "Ctrl+E"}, &TMainForm::Center1Click},
        {{2, "LTCorner1", "&Left Top Corner"}, &TMainForm::LTCorner1Click},
        {{2, "RTCorner1", "Right &Top Corner"}, &TMainForm::RTCorner1Click},
        {{2, "RBCorner1", "&Right Bottom Corner"}, &TMainForm::RBCorner1Click},
        {{2, "LBCorner1", "Left &Bottom Corner"}, &TMainForm::LBCorner1Click},

        {{0, "Image1", "&Image"}},
        {{1, "Crop2", "&Crop", "Ctrl+P"}, &TMainForm::Crop2Click},
        {{1, "StretchMirror1", "Stretch / &Mirror"}, &TMainForm::StretchMirror1Click},
        {{1, "Rotate1", "&Rotate"}, &TMainForm::Rotate1Click},
        {{1, "Info1", "&Info..."}, &TMainForm::Info1Click},
        {{1, "ImageSep1", "-"}},
        {{1, "CustomFilter1", "C&ustom Filter"}, &TMainForm::CustomFilter1Click},
        {{1, "FilterFactory1", "&Filter Factory..."}, &TMainForm::FilterFactory1Click},

        {{0, "Colour1", "&Colour"}},
        {{1, "LoadPalette1", "&Load Palette"}, &TMainForm::LoadPaletteClick},
        {{1, "SavePalette1", "&Save Palette"}, &TMainForm::SavePaletteClick},
        {{1, "LimitColors1", "Limit &Colors"}, &TMainForm::LimitColors1Click},

        {{0, "Desktop1", "&Desktop"}, &TMainForm::Desktop1Click},
        {{1, "Wallpaper1", "&Wallpaper"}},
        {{2, "Import1", "&Import"}, &TMainForm::Import1Click},
        {{2, "Export1", "&Export"}, &TMainForm::Export1Click},
        {{1, "StartupScreen1", "&Startup screen"}},
        {{2, "Import2", "&Import"}, &TMainForm::Import2Click},
        {{2, "Export2", "&Export"}, &TMainForm::Export2Click},
        {{1, "WaitingScreen1", "W&aiting screen"}},
        {{2, "Import3", "&Import"}, &TMainForm::Import3Click},
        {{2, "Export3", "&Export"}, &TMainForm::Export3Click},
        {{1, "ShutdownScreen1", "S&hutdown screen"}},
        {{2, "Import4", "&Import"}, &TMainForm::Import4Click},
        {{2, "Export4", "&Export"}, &TMainForm::Export4Click},

        {{0, "Options1", "&Options"}},
        {{1, "Paint1", "&Paint", "F2", true, true, 1}, &TMainForm::Paint1Click},
        {{1, "Color1", "&Color", "F3", false, true, 1}, &TMainForm::Color1Click},
        {{1, "Replace1", "&Replace", "F4", false, true, 1}, &TMainForm::Replace1Click},
        {{1, "OptionsSep1", "-"}},
        {{1, "ToolbarVisib", "&Toolbar Visible", "F5"}, &TMainForm::ToolbarVisibClick},
        {{1, "PaletteVisib", "P&alette Visible", "F6"}, &TMainForm::PaletteVisibClick},
        {{1, "StdFuncVisib", "&Standard Functions", "F7"}, &TMainForm::StdFuncVisibClick},
        {{1, "OptionsSep2", "-"}},
        {{1, "PrefsMenu", "Pr&eferences..."}, &TMainForm::PrefsMenuClick},

        {{0, "Window1", "&Window"}, &TMainForm::WindowMenuClick},
        {{1, "PrevImage1", "Prev", "Shift+Ctrl+Tab"}, &TMainForm::PrevImage1Click},
        {{1, "NextImage1", "Next", "Ctrl+Tab"}, &TMainForm::NextImage1Click},
        {{1, "Cascade1", "&Cascade"}, &TMainForm::Cascade1Click},
        {{1, "Preview1", "&Preview", "F9"}, &TMainForm::Preview1Click},
        {{1, "FitToImage1", "&Fit to image"}, &TMainForm::FitToImage1Click},

        {{0, "Help1", "&Help"}},
        {{1, "Contents1", "&Contents"}, &TMainForm::Contents1Click},
        {{1, "Tod1", "&Show Tip of the Day"}, &TMainForm::Tod1Click},
        {{1, "Homepage", "Visit &HomePage"}, &TMainForm::HomepageClick},
        {{1, "HelpSep1", "-"}},
        {{1, "About1", "&About..."}, &TMainForm::About1Click},
    };
    return table;
}

namespace {
// The null test comes first because a string_view must not be made from a null pointer.
bool IsSeparator(const TMenuSpec& row) { return row.caption && std::string_view(row.caption) == "-"; }
// Looking at the next row is enough, since the table lists sub-items right after their parent.
// GetSel1 (level 1) is followed by GetCompSel (level 2), so it has some; New1 is followed by
// another level 1 row, so it has none. The last row has no next one and counts as having none.
bool HasSubItems(const std::vector<MainMenuEntry>& table, size_t row) {
    return row + 1 < table.size() && table[row + 1].level > table[row].level;
}
}  // namespace

void BuildMainMenu(TMainMenu* menu, TMainForm* form, const std::vector<MainMenuEntry>& table) {
    // Copies only the TMenuSpec part of each row, in table order, so one index serves both
    // vectors. Greying changes the copy and leaves the shared constant table as it is.
    std::vector<TMenuSpec> specs(table.begin(), table.end());
    // Two kinds of row stay enabled without a handler: separators, and parents such as Halve1,
    // which would otherwise shut off the commands below them. In MainMenuTable every row without a
    // handler is one of these, so the greying takes effect only once a plain command is added
    // there without its handler, or another table is passed in.
    for (size_t row = 0; row < table.size(); ++row)
        if (!table[row].handler && !HasSubItems(table, row) && !IsSeparator(table[row])) specs[row].enabled = false;
    // Has to come after the greying, which it reads from the specs, and before the loop below,
    // which looks up the finished items.
    menu->Build(specs);
    // Goes through the table again and not through specs, whose copies have lost the handlers.
    for (const MainMenuEntry& row : table) {
        if (!row.handler) continue;
        // The name is the only link between a row and its item, so names must differ across the
        // whole table. Captions can't serve: "&Both" appears under Halve, Double and Stretch, as
        // Both1, Both2 and Both3. A row whose item isn't found is passed over, and its command
        // stays without a handler.
        auto* item = menu->Owner()->Find<TMenuItem>(row.name);
        if (!item) continue;
        // The form and the handler are captured by value, so the closure doesn't depend on the
        // table row. The form is held as a bare pointer and must outlive any call of the handler.
        // The sender is passed on as it comes, which matters where two items share a handler, as
        // OpenImage and LoadBrush share OpenImageClick.
        item->OnClick = [form, handler = row.handler](TObject* sender) { (form->*handler)(sender); };
    }
}

// Takes the handler the item has at the time of the call; one given to the item later doesn't
// reach the button until this runs again.
void TakeCommandOf(TControl* button, const TMenuItem* item) {
    button->OnClick = item ? item->OnClick : TNotifyEvent{};
    // Only the presence of a handler decides. Whether the item itself is enabled at the moment is
    // not looked at.
    button->SetEnabled(bool(button->OnClick));
}
