/*
 * Brings the program from loaded settings to a usable main window. StartUp runs the steps in a
 * fixed order: settings and undo first, then measurements and callbacks, then tools, plug-ins and
 * toolbars, and last the images and what depends on them. The steps pass their results on through
 * globals and the form's controls, not through return values, so moving one can leave a later one
 * with stale values. Some steps, such as SetStripWidth and ApplyInstantBrush, are also run again
 * later when the language or the instant brush changes.
 */
#include "shell/startup.h"

#include "application.h"
#include "font.h"
#include "shell/main_form.h"
#include "shell/program_folder.h"
#include "files/scanning.h"
#include "document/swap_owner.h"
#include "document/undo.h"
#include "settings/settings.h"
#include "shell/on_screen.h"
#include "shell/strip_geometry.h"
#include "lang/lang.h"
#include "toolbar_positions.h"
#include "brush_engine.h"
#include "tool_objects.h"
#include "menu.h"
#include "run_environment.h"

// Null until CreateTextFont has run, which owns and replaces the object.
TFont* TextFont = nullptr;

namespace startup {

void SetHelpFile() { Application->HelpFile = ProgramFolder() + LangText("HelpFile"); }

// This is the work area of the primary monitor only; KeepWindowsOnScreen asks for each window's
// own monitor instead.
void ReadWorkArea() { SystemParametersInfoW(SPI_GETWORKAREA, 0, &WorkArea, 0); }

void SetStripWidth(TMainForm* form) {
    // With no client height the window is only its caption, menu and borders. The items are
    // measured afterwards, in screen coordinates, and one without a rectangle is left out.
    form->SetClientHeight(0);
    HWND h = form->Handle();
    HMENU menu = GetMenu(h);
    std::vector<RECT> items;
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
        RECT r;
        if (GetMenuItemRect(h, menu, UINT(i), &r)) items.push_back(r);
    }
    int width = StripWidth(items, form->Width(), form->ClientWidth());
    // The width is kept in Tag as well as applied.
    form->Tag = width;
    form->SetWidth(width);
}

void ComputeCaptionHeight() {
    CaptionHeight = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYBORDER) + 4;
}

void ReadCaptionColors() {
    BOOL gradients = FALSE;
    // Three cases: the query fails and both colours become 0; gradients are off and the plain
    // caption colours serve; gradients are on and their end colours are read as they are now.
    if (!SystemParametersInfoW(SPI_GETGRADIENTCAPTIONS, 0, &gradients, 0)) {
        ActiveCaptionColor = 0;
        InactiveCaptionColor = 0;
    } else if (!gradients) {
        ActiveCaptionColor = clActiveCaption;
        InactiveCaptionColor = clInactiveCaption;
    } else {
        ActiveCaptionColor = TColor(GetSysColor(COLOR_GRADIENTACTIVECAPTION));
        InactiveCaptionColor = TColor(GetSysColor(COLOR_GRADIENTINACTIVECAPTION));
    }
}

void CreateTextFont() {
    // A second call frees the old font, so a pointer kept from before it dangles.
    delete TextFont;
    TextFont = new TFont;
}

void LayOutToolPanel(TMainForm* form) {
    // Halves the number of buttons, rounded up: last index + 1, and one more without UseQXC. With
    // last index 15, UseQXC gives (15 + 2) / 2 = 8 rows and y = 224; without it 18 / 2 = 9 rows
    // and y = 252.
    int rows = (LastToolGroupIndex() + 2 + (UseQXC ? 0 : 1)) / 2;
    int y = rows * 28;
    form->UndoBtn->SetTop(y);
    form->RedoBtn->SetTop(y);
    form->ZoomPic->SetTop(y + 32);
    form->ZoomLab->SetTop(y + 32);
    form->Zoom->SetTop(y + 30);
    form->ToolPanel->SetHeight(y + form->Zoom->Height() + 30);
    form->Toolbar->AdjustSize();
}

void ApplyFlatButtons(TMainForm* form) {
    form->UndoBtn->SetFlat(FlatIcons);
    form->RedoBtn->SetFlat(FlatIcons);
    for (TControl* c : form->Funcbar->Controls())
        if (auto* b = dynamic_cast<TToolbarButton97*>(c)) b->SetFlat(FlatIcons);
}

// Both bars float and show first as the default; the stored positions are loaded last so that they
// override it.
void RestoreToolbars(TMainForm* form) {
    form->Palettebar->Float();
    form->Toolbar->Float();
    form->Palettebar->Show();
    form->Toolbar->Show();
    RegLoadToolbarPositions(form, CurrentSettingsKey() + "Toolbars");
}

// Reads the visibility the bars have now, so it must follow RestoreToolbars; before that the
// menu's check marks would show the defaults.
void ShowStandardBar(TMainForm* form) {
    form->FuncDock->SetVisible(form->Funcbar->Visible());
    if (form->FuncDock->Visible()) form->FitToToolbars();
    if (auto* item = form->Find<TMenuItem>("ToolbarVisib")) item->SetChecked(form->Toolbar->Visible());
    if (auto* item = form->Find<TMenuItem>("PaletteVisib")) item->SetChecked(form->Palettebar->Visible());
    if (auto* item = form->Find<TMenuItem>("StdFuncVisib")) item->SetChecked(form->Funcbar->Visible());
}

void KeepWindowsOnScreen(TMainForm* form) {
    const RECT strip = form->BoundsRect();
    const RECT kept = KeepStripOnMonitor(strip, NearestMonitor(strip));
    if (!EqualRect(&kept, &strip)) form->SetBounds(kept.left, kept.top, form->Width(), form->Height());
    RECT window;
    // Read after the strip may have moved; the rectangle from before would put the menu band in
    // the wrong place.
    GetWindowRect(form->Handle(), &window);
    POINT client{0, 0};
    // The client area's origin in screen coordinates is where the caption and menu end.
    ClientToScreen(form->Handle(), &client);
    const RECT menuBand{window.left, window.top, window.right, client.y};
    std::vector<RECT> placedBars;
    for (TComponent* c : form->Components()) {
        auto* bar = dynamic_cast<TToolbar97*>(c);
        if (!bar || !bar->Floating()) continue;
        // A hidden bar is placed too: it shows where it was left.
        const RECT at{bar->FloatLeft, bar->FloatTop, bar->FloatLeft + bar->Width(), bar->FloatTop + bar->Height()};
        // Each bar is judged by the monitor nearest to it, which need not be the strip's.
        const RECT work = NearestMonitor(at).work;
        const RECT placed = BesideOtherBars(PlaceFloatingBar(at, work, menuBand, window.bottom), placedBars, work, menuBand);
        if (!EqualRect(&placed, &at)) bar->Float(placed.left, placed.top);
        // Added even when it did not move, so that later bars keep clear of it; the order of the
        // form's components decides which bar gives way.
        placedBars.push_back(placed);
    }
}

void ShowMaximized(TMainForm* form) {
    if (!MaxQX) return;
    form->SetWindowState(wsMaximized);
    ShowWindow(form->Handle(), SW_SHOWMAXIMIZED);
}

// With the instant brush on, the selection tools hand back to the tool before
// them and push no undo state of their own; Brush > Get Selection is then off.
void ApplyInstantBrush() {
    for (P_icon* tool : {static_cast<P_icon*>(&CutBoxTool), static_cast<P_icon*>(&CutResizeTool),
                         static_cast<P_icon*>(&CutDrawTool), static_cast<P_icon*>(&CutPolyTool),
                         static_cast<P_icon*>(&CutWandTool)}) {
        // The whole kind is overwritten, not one bit of it, so turning the brush off leaves these
        // tools with kind 0.
        tool->kind = InstBrush ? toolkind::Transient : 0;
        tool->undo = !InstBrush;
    }
    // The tools are set before this test, so they are right even without a main window.
    if (!MainForm) return;
    if (auto* item = MainForm->Find<TMenuItem>("GetSel1")) item->SetEnabled(!InstBrush);
}

// Without the :: this would call itself without end.
void ResetBrush() { ::ResetBrush(); }

void SetNewImageSize(TMainForm* form) {
    // The resize tool and the new-image settings start from the same size, so change both pairs
    // together.
    CutResizeTool.savedWidth = 416;
    CutResizeTool.savedHeight = 312;
    form->NewWidth = 416;
    form->NewHeight = 312;
}

// Without the scanner library, or when it finds no source manager, the
// scan items of the File menu are disabled (the toolbar button stays).
void DisableScanWithoutTwain(TMainForm* form) {
    // The library object is a temporary that ends with this statement; only its answer is kept.
    const bool available = ScannerLibrary(ScannerModulePath()).IsAvailable();
    if (available) return;
    if (auto* item = form->Find<TMenuItem>("SelectSource1")) item->SetEnabled(false);
    if (auto* item = form->Find<TMenuItem>("Acquire1")) item->SetEnabled(false);
}

void PostTipOfTheDay(TMainForm* form) {
    // Posted rather than called, so that the modal tip does not hold up the start.
    if (ShowTOD) PostMessageW(form->Handle(), privmsg::ShowTip, 0, 0);
}

}  // namespace startup

void StartUp(TMainForm* form) {
    using namespace startup;
    // The count includes the program's name, so 2 means one argument.
    bool filesNamed = CommandLineCount() > 1;
    LoadSettingsStep(form);
    // A run that ended without its clean-up (killed, a crash, power lost)
    // left its swap files behind; the history of this run wants the room.
    undo_swap::RemoveLeftoverSwapFiles(UndoDir);
    InstallDocumentUndo();
    SetHelpFile();
    CreateAboutPanel();
    ReadWorkArea();
    SetStripWidth(form);
    ComputeCaptionHeight();
    if (!filesNamed) ShowSplash();
    ReadCaptionColors();
    InstallProgressCallbacks();
    InstallExprRunEnvironment();
    CreateTextFont();
    // Arguments are numbered from 1; 0 stands for no file named.
    int firstArgument = filesNamed ? 1 : 0;
    RegisterTools(form);
    SetUpPaletteBar(form);
    ScanComponents(form);
    ScanAdobePlugIns(form);
    // Comes after the tools and components are set up, since the panel's height follows from the
    // last tool group.
    LayOutToolPanel(form);
    ApplyFlatButtons(form);
    RestoreToolbars(form);
    HideOptionBars(form);
    ShowStandardBar(form);
    // Needs the restored toolbar positions, and comes before maximizing so that it corrects the
    // window's normal bounds.
    KeepWindowsOnScreen(form);
    ShowMaximized(form);
    // Without an image window only the steps that need one are skipped.
    bool haveImage = OpenStartupImages(form, firstArgument);
    if (haveImage) ApplyZoomAndDock(form);
    ApplyInstantBrush();
    SetNewImageSize(form);
    if (haveImage) SelectStartTool(form);
    // Qualified because the using directive makes the global ResetBrush visible too, and the bare
    // name would be ambiguous.
    startup::ResetBrush();
    DisableScanWithoutTwain(form);
    SetRecentFilesLength(form);
    FillLanguageList(form);
    if (!filesNamed) CloseSplash();
    PostTipOfTheDay(form);
}
