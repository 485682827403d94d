#pragma once
#include <memory>
#include <vector>

#include "bitmap.h"
#include "buffer.h"
#include "dock.h"
#include "form.h"
#include "gradient_caption.h"
#include "image.h"
#include "label.h"
#include "menu.h"
#include "mru_file_list.h"
#include "paint_box.h"
#include "panel.h"
#include "shell/private_messages.h"
#include "timer_list.h"
#include "toolbar.h"
#include "toolbar_button.h"
#include "up_down.h"

class TBuffer;
class TRxSpinEdit;
class TScrollBox;

// The main window: a strip of menu and toolbars above the image windows.
// Its members are defined once each, by concern: the form, its bars and
// timers in main_form.cpp, the close query in shutdown.cpp, the private
// messages in private_messages.cpp and the zoom in windows/image_forms.cpp. A menu command's handler goes in the file of
// its menu's area and is named in its row of main_menu.cpp.
class TMainForm : public TForm {
public:
    explicit TMainForm(TComponent* owner);
    ~TMainForm() override;

    // Controls of the form.
    TMainMenu* MainMenu;
    TPanel* P;
    TDock97* FuncDock;
    TToolbar97* Funcbar;
    TDock97* Dock;
    TToolbar97* Toolbar97;      // the option bar of the current tool, hidden at first
    TLabel* Toolbar97Label;     // its title, the one control that stays
    TToolbar97* GridBar;        // the grid tool's settings, hidden at first
    TLabel* Label1;             // the grid bar's controls (shell/grid_bar.cpp)
    TRxSpinEdit* GridDx;
    TLabel* Label2;
    TRxSpinEdit* GridDy;
    TLabel* Label3;
    TRxSpinEdit* GridPx;
    TLabel* Label4;
    TRxSpinEdit* GridPy;
    TLabel* Label5;
    TToolbarButton97* BrushSizeBtn;
    TToolbarButton97* GridOrigBtn;
    TToolbar97* Toolbar;
    TPanel* ToolPanel;
    TToolbarButton97* UndoBtn;
    TToolbarButton97* RedoBtn;
    TImage* ZoomPic;
    TLabel* ZoomLab;
    TUpDown* Zoom;
    TToolbar97* Palettebar;
    TPanel* PalettePanel;
    TScrollBox* PaletteScroll;  // scrolls the bar sideways when it is wider than the panel
    TBuffer* PaletteHolder;     // PaletteBuffer at zoom 2
    TPanel* DrawCol;
    TPanel* BackCol;
    TMarsCaption* Cap;
    TRxTimerList* RxTimerList;
    TRxTimerEvent* ActivityTimer;
    TRxTimerEvent* IconTimer;
    TRxTimerEvent* DragTimer;
    TRxTimerEvent* ImageChangeTimer;
    TMRUFileList* MRUFileList1;

    // Fields of the program's own.
    int ActivityTicks = 0;
    int NewWidth = 0;
    int NewHeight = 0;
    bool ShuttingDown = false;
    // What the private messages start (see private_messages.h).
    PrivateMessageActions PrivateActions = PrivateMessageActions::Program();

    void FormCreate(TObject* sender);
    void AppMinimize(TObject* sender);
    void AppActivate(TObject* sender);
    void AppDeactivate(TObject* sender);

    void WMGetMinMaxInfo(TMessage& msg);
    void WMMoving(TMessage& msg);
    void ToolPanelMove(TObject* sender);
    void ToolbarMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void FitToToolbars();
    void SetBarsBehindDialogs(bool behind);
    void ShutDownRequest(TObject* sender, bool& canClose);
    // The end of the user's session (log-off, shut-down): asked as Exit asks,
    // then ended as Exit ends (shell/shutdown.cpp).
    void WMQueryEndSession(TMessage& msg);
    void WMEndSession(TMessage& msg);
    // The zoom up-down: Shift moves one more step; the zoom is applied.
    void ZoomClick(TObject* sender, TUDBtnType button);

    // The tool panel's buttons and timers (tool_manager/tool_panel.cpp).
    void IconMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void IconMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void IconMouseClick(TObject* sender);
    void ActivateIconFunc(TObject* sender);
    void ShowIconPanel(TObject* sender);
    void DragIsSure(TObject* sender);
    void ImageChangeTimerTimer(TObject* sender);

    // The Undo and Redo buttons' hints and their pop-up list of states
    // (edit/undo_form.cpp); DummyPopupPopup gets the button it opened from.
    void UndoBtnMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void RedoBtnMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void DummyPopupPopup(TObject* sender);

    // The Edit menu (edit/edit_commands.cpp). A null sender marks a call from
    // another command: Cut's copy and delete, Paste as new's paste.
    void Edit1Click(TObject* sender);
    void Undo1Click(TObject* sender);
    void Redo1Click(TObject* sender);
    void Cut1Click(TObject* sender);
    void Copy1Click(TObject* sender);
    void Paste1Click(TObject* sender);
    void PasteAsNew1Click(TObject* sender);
    void Delete1Click(TObject* sender);
    void ClearSel1Click(TObject* sender);
    void InvertSel1Click(TObject* sender);

    // Keys of the main window go to the active image window's handlers; a
    // click on an option-bar label clicks its control (input/key_handlers.cpp).
    void HotKeys(TObject* sender, WORD& key, TShiftState shift);
    void FormKeyUp(TObject* sender, WORD& key, TShiftState shift);
    void LabelClick(TObject* sender);

    // File > New and Image > Info (dialogs/new_form.cpp, dialogs/info_form.cpp).
    void New1Click(TObject* sender);
    void Info1Click(TObject* sender);

    // The File menu (files/): open and the recent files in file_menu.cpp, the
    // two saves in save_commands.cpp, close, print and exit in
    // window_commands.cpp, the scanner in scanning.cpp. The Brush menu's Open
    // and Save come here with their own item as sender.
    void OpenImageClick(TObject* sender);
    void Browse1Click(TObject* sender);
    void SavePicture(TObject* sender);
    void SavePictureAs(TObject* sender);
    void Close1Click(TObject* sender);
    void CloseAll1Click(TObject* sender);
    void SelectSource1Click(TObject* sender);
    void Acquire1Click(TObject* sender);
    void Print1Click(TObject* sender);
    void PrinterSetup1Click(TObject* sender);
    void Exit1Click(TObject* sender);
    void MRUFileList1MRUItemClick(TObject* sender, const std::string& entry);
    // The Brush menu (tools/brush_menu.cpp); its Open and Save are the File
    // menu's, with their own item as sender.
    void Brush1Click(TObject* sender);
    void UndoBrush1Click(TObject* sender);
    void RedoBrush1Click(TObject* sender);
    void GetAll1Click(TObject* sender);
    void GetCompSelClick(TObject* sender);
    void NoBackgroundClick(TObject* sender);
    void Conv2Image1Click(TObject* sender);
    void Outline1Click(TObject* sender);
    void Both1Click(TObject* sender);
    void Width1Click(TObject* sender);
    void Height1Click(TObject* sender);
    void Both2Click(TObject* sender);
    void Width2Click(TObject* sender);
    void Height2Click(TObject* sender);
    void Both3Click(TObject* sender);
    void Width3Click(TObject* sender);
    void Height3Click(TObject* sender);
    void LefttoRight1Click(TObject* sender);
    void ToptoBottom1Click(TObject* sender);
    void N90Degrees1Click(TObject* sender);
    void N180Degrees1Click(TObject* sender);
    void AnyAngle1Click(TObject* sender);
    void UpandDown1Click(TObject* sender);
    void LeftandRight1Click(TObject* sender);
    void UpandDown2Click(TObject* sender);
    void LeftandRight2Click(TObject* sender);
    void DropShadow1Click(TObject* sender);
    void Center1Click(TObject* sender);
    void LTCorner1Click(TObject* sender);
    void RTCorner1Click(TObject* sender);
    void RBCorner1Click(TObject* sender);
    void LBCorner1Click(TObject* sender);
    // The palette bar's mouse: a click takes a cell's colour or, with Shift,
    // Alt or Ctrl, gives it the swatch's; the pointer's colour is shown in
    // the active window's status bar (palette/palette_bar.cpp).
    void PaletteHolderMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void PaletteHolderMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void PaletteHolderMouseLeave(TObject* sender);
    // The Colour menu's palette files (palette/palette_file.cpp).
    // Glue between the tools' option bars and the tools (each defined with
    // the tool it serves).
    void SetGridDeltaFromBrush(TObject* sender);
    void SetGridOrigin(TObject* sender);
    void LineParamChange(TObject* sender);
    void SetFillOrigin(TObject* sender);
    void ResizeSprayClick(TObject* sender);
    void CutSizeChanged(TObject* sender);
    void ResetSizeClick(TObject* sender);
    void DoubleAreaClick(TObject* sender);
    void HalveAreaClick(TObject* sender);
    // The stretch bar keeps pixels and percentages in step
    // (shell/stretch_options.cpp); StretchBusy stops them setting each other
    // in a loop (bits in shell/stretch_options.h).
    void StretchXChange(TObject* sender);
    void StretchPercXChange(TObject* sender);
    void StretchYChange(TObject* sender);
    void StretchPercYChange(TObject* sender);
    int StretchBusy = 0;
    // The rotate and stretch bars' Preview and OK (with those tools, in
    // tools/picture_transform.cpp).
    void FilterPreviewBtnClick(TObject* sender);
    void FilterOkBtnClick(TObject* sender);

    // Image, Options, Window and Help menu commands.
    void Crop2Click(TObject* sender);
    void StretchMirror1Click(TObject* sender);
    void Rotate1Click(TObject* sender);
    void CustomFilter1Click(TObject* sender);
    void FilterFactory1Click(TObject* sender);
    void ActivateColorSel(TObject* sender);
    void ToolbarVisibClick(TObject* sender);
    void ToolbarClose(TObject* sender);
    void PaletteVisibClick(TObject* sender);
    void PalettebarClose(TObject* sender);
    void StdFuncVisibClick(TObject* sender);
    void Paint1Click(TObject* sender);
    void Color1Click(TObject* sender);
    void Replace1Click(TObject* sender);
    void WindowMenuClick(TObject* sender);
    void N1Click(TObject* sender);
    void PrevImage1Click(TObject* sender);
    void NextImage1Click(TObject* sender);
    void Cascade1Click(TObject* sender);
    void Preview1Click(TObject* sender);
    void FitToImage1Click(TObject* sender);
    void Contents1Click(TObject* sender);
    void HelpBtnClick(TObject* sender);
    void Tod1Click(TObject* sender);
    void HomepageClick(TObject* sender);
    void About1Click(TObject* sender);
    // Options > Preferences (prefs/program_prefs.cpp) and, after a change of
    // language, the main window's texts that no language section covers
    // (shell/retranslate.cpp).
    void PrefsMenuClick(TObject* sender);
    void Retranslate();
    // Crop in shell/image_menu.cpp, the bars and colour modes in
    // shell/options_menu.cpp, the Window menu and help in shell/window_menu.cpp.

    // The Desktop menu (files/desktop_images.cpp).
    void Desktop1Click(TObject* sender);
    void Import1Click(TObject* sender);
    void Export1Click(TObject* sender);
    void Import2Click(TObject* sender);
    void Export2Click(TObject* sender);
    void Import3Click(TObject* sender);
    void Export3Click(TObject* sender);
    void Import4Click(TObject* sender);
    void Export4Click(TObject* sender);

    void LoadPaletteClick(TObject* sender);
    void LimitColors1Click(TObject* sender);
    void SavePaletteClick(TObject* sender);

    // Routes WM_GETMINMAXINFO and WM_MOVING to the strip's geometry, the
    // session's end to the shutdown and the private messages
    // (private_messages.h) to their handlers.
    void Dispatch(TMessage& msg) override;
    void HandlePrivateMessage(TMessage& msg);
    void ReshowBrowser(TMessage& msg);

protected:
    std::string WindowClassName() const override { return "TMainForm"; }

private:
    // What every end of the program does once the pictures are closed.
    void FinishShutDown();
    bool finishedShutDown_ = false;
    void BuildStandardBar();
    void BuildToolsBar();
    void BuildPaletteBar();
    void BuildOptionBars();
    void BuildGridBar();
    bool snapping_ = false;  // ToolPanelMove's busy flag
    void ShowGlyph(TToolbarButton97* button, const char* name);
    std::vector<std::unique_ptr<TBitmap>> standardGlyphs_;  // the buttons only borrow them
};

// Globals made at start-up.
class TColorSel;
class TOpenPlus;
class TSavePlus;
extern TMainForm* MainForm;
extern TColorSel* ColorSel;
extern TOpenPlus* OpenPlus;
extern TSavePlus* SavePlus;
extern RECT WorkArea;
extern int CaptionHeight;
extern TColor ActiveCaptionColor;
extern TColor InactiveCaptionColor;
extern Buffer PaletteBuffer;
extern TBitmap* FolderGlyph;
extern TBitmap* ParentFolderGlyph;

// Closes the undo-list and tool-variant pop-ups when they are open.
void CloseOpenPopups();

// The two swatches' colours as pixel values (black and white while there is
// no main window).
uint32_t DrawingColourPixel();
uint32_t BackgroundColourPixel();
