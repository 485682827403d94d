/*
 * Builds the main window, a strip with a menu, two docks and the toolbars, and keeps its size,
 * position and caption colours in step with the bars and the image windows. The constructor makes
 * the menu first, then the docks, then the bars, because each stage looks up or attaches to what
 * came before. FormCreate then hooks the application's events and fills the shared palette buffer
 * and glyphs, which the destructor partly undoes. Afterwards control comes in through Dispatch and
 * the handlers set on the controls. WorkArea and the list of image windows feed the snapping and
 * fitting.
 */
#include "shell/main_form.h"

#include "application.h"
#include "resources/cursors.h"
#include "resources/glyphs.h"
#include "shell/help_menu.h"
#include "windows/image_document_host.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"
#include "shell/main_menu.h"
#include "screen.h"
#include "scroll_box.h"
#include "view/view_control.h"
#include "shell/strip_geometry.h"

// Null until the form is made and again after its destructor has run; the colour functions at the
// end of the file check for that.
TMainForm* MainForm = nullptr;
TColorSel* ColorSel = nullptr;
RECT WorkArea{};
int CaptionHeight = 0;
TColor ActiveCaptionColor = 0;
TColor InactiveCaptionColor = 0;
Buffer PaletteBuffer;
// Both folder glyphs are made in FormCreate and deleted by the form's destructor, so other users
// only borrow them.
TBitmap* FolderGlyph = nullptr;
TBitmap* ParentFolderGlyph = nullptr;

namespace {
// The Standard bar's command buttons, in order, each with the menu item whose
// command it gives; the last is "Contents". A button shows its glyph; its
// caption stays for the language file and is drawn only when the glyph is missing.
struct ButtonSpec {
    // Null marks an entry that is no button but a gap in the bar.
    const char* name;
    const char* caption;
    const char* hint;
    const char* command;  // nullptr: a handler of the button's own
    const char* glyph;
};
// Order matters twice: BuildStandardBar places the buttons from left to right as listed, and
// FitToToolbars takes the right edge of "Contents" as the end of the row. A button added after
// "Contents" would not be counted in that width.
const ButtonSpec kStandardButtons[] = {
    {"NewBtn", "New", "New image", "New1", "NEW"},
    {"OpenBtn", "Open", "Open image", "OpenImage", "OPEN"},
    {"SaveBtn", "Save", "Save image", "Save1", "SAVE"},
    {"CloseAllBtn", "Close", "Close all images", "CloseAll1", "CLOSEALL"},
    {},
    {"CutBtn", "Cut", "Cut", "Cut1", "CUT"},
    {"CopyBtn", "Copy", "Copy", "Copy1", "COPY"},
    {"PasteBtn", "Paste", "Paste", "Paste1", "PASTE"},
    {"PasteAsNewBtn", "New+", "Paste as new image", "PasteAsNew1", "PASTEASNEW"},
    {"DeleteBtn", "Del", "Delete", "Delete1", "DELETE"},
    {},
    {"AcquireBtn", "Scan", "Acquire", "Acquire1", "ACQUIRE"},
    {"PrintBtn", "Print", "Print", "Print1", "PRINT"},
    {},
    {"StretchBtn", "Str", "Stretch or mirror the image", "StretchMirror1", "STRETCH"},
    {"RotateBtn", "Rot", "Rotate the image", "Rotate1", "ROTATE"},
    {"InfoBtn", "Info", "Information about the image", "Info1", "INFO"},
    {},
    {"PrefsBtn", "Prefs", "Preferences", "PrefsMenu", "PREFS"},
    {"CascadeBtn", "Casc", "Cascade the image windows", "Cascade1", "CASCADE"},
    {},
    {"HomepageBtn", "Home", "Visit the home page", "Homepage", "HOMEPAGE"},
    {"HelpBtn", "?", "Help", nullptr, "HELP"},
    {"Contents", "Help", "Contents", "Contents1", "CONTENTS"},
};

// The form owns the button, while the parent is the control it is shown in; Find on the form can
// therefore look it up by name wherever it sits.
TToolbarButton97* MakeButton(TMainForm* form, TControl* parent, const char* name, const char* caption, int left,
                             int top, int width, int height) {
    auto* b = new TToolbarButton97(form);
    b->Name = name;
    b->SetCaption(caption);
    b->SetBounds(left, top, width, height);
    b->SetParent(parent);
    return b;
}
}  // namespace

TMainForm::TMainForm(TComponent* owner) : TForm(owner) {
    Name = "MainForm";
    SetCaption("Quillix");
    SetBorderStyle(bsSingle);
    KeyPreview = true;
    SetBounds(0, 0, 440, 80);

    MainMenu = new TMainMenu(this);
    MainMenu->Name = "MainMenu";
    // The menu has to be filled before the bars are built: their buttons find their menu items by
    // name and take their commands from them.
    BuildMainMenu(MainMenu, this, MainMenuTable());
    SetMenu(MainMenu);

    P = new TPanel(this);
    P->Name = "P";
    P->BevelOuter = bvNone;
    P->SetParent(this);
    P->SetAlign(alClient);

    // Both docks must exist before the bars, which dock themselves to one of them while they are
    // being built.
    FuncDock = new TDock97(this, dpTop);
    FuncDock->Name = "FuncDock";
    FuncDock->AllowDrag = false;
    FuncDock->SetParent(P);
    Dock = new TDock97(this, dpBottom);
    Dock->Name = "Dock";
    Dock->AllowDrag = false;
    Dock->SetParent(P);

    BuildStandardBar();
    BuildToolsBar();
    BuildPaletteBar();
    BuildOptionBars();

    Cap = new TMarsCaption(this, this);
    Cap->Name = "Cap";
    // Until the first activation the active and inactive pairs are alike. AppActivate and
    // AppDeactivate later replace these colours with the ones in use.
    Cap->ActiveBeginColor = clActiveCaption;
    Cap->InactiveBeginColor = clActiveCaption;
    Cap->ActiveEndColor = clBlack;
    Cap->InactiveEndColor = clBlack;
    Cap->NumColors = 128;

    RxTimerList = new TRxTimerList(this);
    RxTimerList->Name = "RxTimerList";
    ActivityTimer = RxTimerList->Add("ActivityTimer", 50, true, true, [this](TObject* s) { ActivateIconFunc(s); });
    IconTimer = RxTimerList->Add("IconTimer", 500, false, true, [this](TObject* s) { ShowIconPanel(s); });
    DragTimer = RxTimerList->Add("DragTimer", 100, false, true, [this](TObject* s) { DragIsSure(s); });
    ImageChangeTimer =
        RxTimerList->Add("ImageChangeTimer", 100, false, false, [this](TObject* s) { ImageChangeTimerTimer(s); });
    RxTimerList->SetActive(true);

    // The recent files: a "Reopen" sub-menu of File, after Browse.
    MRUFileList1 = new TMRUFileList(this);
    MRUFileList1->Name = "MRUFileList1";
    MRUFileList1->SetMaxItems(8);
    MRUFileList1->RemoveOnClick = false;
    MRUFileList1->SubMenuName = "Reopen";
    MRUFileList1->RegistryKey = "\\Software\\Brenmor\\QX";
    MRUFileList1->KeyName = "MRU Items";
    MRUFileList1->OnMRUItemClick = [this](TObject* s, const std::string& entry) { MRUFileList1MRUItemClick(s, entry); };
    if (auto* file = Find<TMenuItem>("File1")) {
        auto* browse = Find<TMenuItem>("Browse1");
        // The sub-menu goes right behind Browse: with Browse at index 1 it is put at 2. If Browse
        // cannot be found, the fixed place 2 is used instead; without a File menu the list is not
        // attached at all.
        MRUFileList1->AttachTo(file, browse ? browse->MenuIndex() + 1 : 2);
    }
    // Comes after the key, the value name and the limit are set, since they say what is to be
    // read.
    MRUFileList1->LoadFromRegistry();

    // FormCreate is only hooked here. It gives PaletteHolder its buffer, so it depends on the
    // controls made above.
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnCloseQuery = [this](TObject* s, bool& canClose) { ShutDownRequest(s, canClose); };
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { HotKeys(s, key, shift); };
    OnKeyUp = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyUp(s, key, shift); };
}

// The application's handlers set in FormCreate capture this form, so they are cleared here; one
// left in place would call into a destroyed object. The glyph pointers are set to null after the
// delete so that nothing finds a stale bitmap.
TMainForm::~TMainForm() {
    delete FolderGlyph;
    FolderGlyph = nullptr;
    delete ParentFolderGlyph;
    ParentFolderGlyph = nullptr;
    if (Application->OnMinimize) Application->OnMinimize = nullptr;
    Application->OnActivate = nullptr;
    Application->OnDeactivate = nullptr;
    Application->OnFocusHome = nullptr;
    Application->OnHelpMissing = nullptr;
    // Another instance being destroyed leaves the global alone.
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::BuildStandardBar() {
    Funcbar = new TToolbar97(this, this);
    Funcbar->Name = "Funcbar";
    Funcbar->SetCaption("Standard");
    Funcbar->DockableTo = (1u << dpTop) | (1u << dpBottom);
    int x = 0;
    // x is the running left edge: a button takes 30 and a gap 6. The first four buttons stand at
    // 0, 30, 60 and 90, and after the gap "CutBtn" starts at 126.
    for (const ButtonSpec& b : kStandardButtons) {
        if (!b.name) {
            x += 6;
            continue;
        }
        TToolbarButton97* button = MakeButton(this, Funcbar, b.name, b.caption, x, 0, 30, 22);
        button->Hint = b.hint;
        // A button with no command, or whose menu item is not found, is passed a null item.
        TakeCommandOf(button, b.command ? Find<TMenuItem>(b.command) : nullptr);
        ShowGlyph(button, b.glyph);
        x += 30;
    }
    // The help button has no menu item of its own.
    if (auto* help = Find<TToolbarButton97>("HelpBtn")) {
        // Has to follow the loop: the button is made there, and its handler and enabled state are
        // set after TakeCommandOf has dealt with it.
        help->OnClick = [this](TObject* s) { HelpBtnClick(s); };
        help->SetEnabled(true);
    }
    Funcbar->SetVisible(true);
    Funcbar->DockTo(FuncDock, 0, 0);
    Funcbar->DefaultDock = FuncDock;
}

void TMainForm::ShowGlyph(TToolbarButton97* button, const char* name) {
    auto glyph = std::make_unique<TBitmap>();
    // The glyphs are opaque, so their empty pixels take the buttons' face colour.
    if (!LoadGlyph(*glyph, name, PixelOfColor(clBtnFace))) return;  // the caption shows instead
    // The button gets a plain pointer, and standardGlyphs_ keeps the bitmap alive. Growing that
    // vector moves only the owning pointers, so the address given to the button stays good. When
    // loading fails, the bitmap is freed on return and the button is left untouched.
    button->Glyph = glyph.get();
    standardGlyphs_.push_back(std::move(glyph));
}

void TMainForm::BuildToolsBar() {
    Toolbar = new TToolbar97(this, this);
    Toolbar->Name = "Toolbar";
    Toolbar->SetCaption("Tools");
    Toolbar->DockableTo = (1u << dpLeft) | (1u << dpRight);
    ToolPanel = new TPanel(this);
    ToolPanel->Name = "ToolPanel";
    ToolPanel->BevelOuter = bvNone;
    // The width holds two buttons of 28 side by side; the zoom controls stand below them.
    ToolPanel->SetBounds(0, 0, 56, 84);
    ToolPanel->SetParent(Toolbar);
    UndoBtn = MakeButton(this, ToolPanel, "UndoBtn", "Undo", 0, 0, 28, 28);
    RedoBtn = MakeButton(this, ToolPanel, "RedoBtn", "Redo", 28, 0, 28, 28);
    // Held, they step through the states one after another.
    UndoBtn->Repeating = true;
    RedoBtn->Repeating = true;
    TakeCommandOf(UndoBtn, Find<TMenuItem>("Undo1"));
    TakeCommandOf(RedoBtn, Find<TMenuItem>("Redo1"));
    ShowGlyph(UndoBtn, "UNDO");
    ShowGlyph(RedoBtn, "REDO");
    UndoBtn->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { UndoBtnMouseMove(s, sh, x, y); };
    RedoBtn->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { RedoBtnMouseMove(s, sh, x, y); };
    // A right click opens the list of states (the buttons' pop-up menu).
    for (TToolbarButton97* button : {UndoBtn, RedoBtn}) {
        button->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState, int, int) {
            // Button 1 is the right one here; releasing the left or middle button does nothing in
            // this handler.
            if (b == 1) DummyPopupPopup(s);
        };
    }
    ZoomPic = new TImage(this);
    ZoomPic->Name = "ZoomPic";
    ZoomPic->SetBounds(2, 32, 16, 16);
    ZoomPic->SetParent(ToolPanel);
    ZoomLab = new TLabel(this);
    ZoomLab->Name = "ZoomLab";
    ZoomLab->SetCaption("1:1");
    ZoomLab->SetBounds(18, 32, 24, 16);
    ZoomLab->SetParent(ToolPanel);
    Zoom = new TUpDown(this);
    Zoom->Name = "Zoom";
    Zoom->SetBounds(42, 30, 14, 24);
    Zoom->Min = -8;
    Zoom->Max = 32;
    // The start value 1 agrees with the "1:1" caption given to ZoomLab above.
    Zoom->SetPosition(1);
    Zoom->OnClick = [this](TObject* s, TUDBtnType b) { ZoomClick(s, b); };
    Zoom->SetParent(ToolPanel);
    Toolbar->FloatLeft = 0;
    Toolbar->FloatTop = 120;
    Toolbar->OnMove = [this](TObject* s) { ToolPanelMove(s); };
    Toolbar->OnClose = [this](TObject* s) { ToolbarClose(s); };
    Toolbar->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { ToolbarMouseDown(s, b, sh, x, y); };
    // The panel lies on the bar and takes clicks meant for it, so it passes them on itself.
    // ToolPanelMove climbs from the panel to the bar.
    ToolPanel->OnClick = [this](TObject* s) { ToolPanelMove(s); };
    // Copies the handler assigned two lines above, so it must stay after that assignment.
    ToolPanel->OnMouseDown = Toolbar->OnMouseDown;
}

void TMainForm::BuildPaletteBar() {
    Palettebar = new TToolbar97(this, this);
    Palettebar->Name = "Palettebar";
    Palettebar->SetCaption("Palette");
    Palettebar->DockableTo = (1u << dpLeft) | (1u << dpRight);
    PalettePanel = new TPanel(this);
    PalettePanel->Name = "PalettePanel";
    PalettePanel->BevelOuter = bvNone;
    // The scroll box is as high as the bar plus its horizontal scroll bar,
    // which shows only while the bar is wider than the box.
    const int scrollBarHeight = GetSystemMetrics(SM_CYHSCROLL);
    // All heights below grow by the scroll bar's height. With 17, the box runs from 2 to 147, the
    // colour panels from 151 to 179, and the panel is 181 high, which leaves 2 pixels at the
    // bottom. Changing one of these numbers means changing the others.
    PalettePanel->SetBounds(0, 0, 60, 164 + scrollBarHeight);
    PalettePanel->SetParent(Palettebar);
    PaletteScroll = new TScrollBox(this);
    PaletteScroll->Name = "PaletteScroll";
    PaletteScroll->SetBorderStyle(sbbNone);
    PaletteScroll->SetAutoScroll(false);
    PaletteScroll->SetBounds(2, 2, 56, 128 + scrollBarHeight);
    PaletteScroll->SetParent(PalettePanel);
    PaletteHolder = new TBuffer(this);
    PaletteHolder->Name = "PaletteHolder";
    PaletteHolder->SetZoom(2);
    // Matches the palette buffer made in FormCreate: 28 by 64 pixels at zoom 2 fill 56 by 128.
    PaletteHolder->SetBounds(0, 0, 56, 128);
    PaletteHolder->SetParent(PaletteScroll);
    PaletteHolder->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        PaletteHolderMouseDown(s, b, sh, x, y);
    };
    PaletteHolder->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { PaletteHolderMouseMove(s, sh, x, y); };
    PaletteHolder->OnMouseLeave = [this](TObject* s) { PaletteHolderMouseLeave(s); };
    DrawCol = new TPanel(this);
    DrawCol->Name = "DrawCol";
    DrawCol->BevelOuter = bvLowered;
    DrawCol->SetColor(clWhite);
    DrawCol->SetBounds(2, 134 + scrollBarHeight, 28, 28);
    // Any mouse button opens the colour selection. The sender is passed on, as BackCol uses the
    // same handler.
    DrawCol->OnMouseDown = [this](TObject* s, TMouseButton, TShiftState, int, int) { ActivateColorSel(s); };
    DrawCol->SetParent(PalettePanel);
    BackCol = new TPanel(this);
    BackCol->Name = "BackCol";
    BackCol->BevelOuter = bvLowered;
    BackCol->SetColor(clBlack);
    BackCol->SetBounds(30, 134 + scrollBarHeight, 28, 28);
    BackCol->OnMouseDown = [this](TObject* s, TMouseButton, TShiftState, int, int) { ActivateColorSel(s); };
    BackCol->SetParent(PalettePanel);
    Palettebar->FloatLeft = 1280 - 80;
    Palettebar->FloatTop = 120;
    Palettebar->OnMove = [this](TObject* s) { ToolPanelMove(s); };
    Palettebar->OnClose = [this](TObject* s) { PalettebarClose(s); };
    Palettebar->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { ToolbarMouseDown(s, b, sh, x, y); };
    PalettePanel->OnClick = [this](TObject* s) { ToolPanelMove(s); };
}

// The bottom dock's two bars: the current tool's option bar, whose controls
// the option bar unit makes, and the grid tool's bar, which the grid fills.
void TMainForm::BuildOptionBars() {
    Toolbar97 = new TToolbar97(this, this);
    Toolbar97->Name = "Toolbar97";
    Toolbar97->SetCaption("Options");
    Toolbar97->DockableTo = (1u << dpTop) | (1u << dpBottom);
    Toolbar97->CloseButton = false;
    Toolbar97->ArrangeInRow = true;
    Toolbar97Label = new TLabel(this);
    Toolbar97Label->Name = "Toolbar97Label";
    Toolbar97Label->SetBounds(0, 0, 8, 14);
    Toolbar97Label->SetParent(Toolbar97);
    Toolbar97->DockTo(Dock, 0, 0);
    Toolbar97->DefaultDock = Dock;
    GridBar = new TToolbar97(this, this);
    GridBar->Name = "GridBar";
    GridBar->SetCaption("Grid");
    GridBar->DockableTo = (1u << dpTop) | (1u << dpBottom);
    GridBar->CloseButton = false;
    GridBar->DockTo(Dock, 1, 0);
    GridBar->DefaultDock = Dock;
    // Comes last because BuildGridBar puts its controls into the GridBar made here.
    BuildGridBar();
}

// Sets up what needs the finished form. It can throw when the palette buffer cannot be had; by
// then the application's handlers are already hooked, and the destructor is what removes them.
void TMainForm::FormCreate(TObject*) {
    Application->OnMinimize = [this](TObject* s) { AppMinimize(s); };
    Application->OnActivate = [this](TObject* s) { AppActivate(s); };
    Application->OnDeactivate = [this](TObject* s) { AppDeactivate(s); };
    // A window that hides with the focus hands it to the picture the user works on.
    Application->OnFocusHome = [] {
        // With no picture open, or one without a window yet, a null handle is returned.
        return ActiveImageForm && ActiveImageForm->HandleAllocated() ? ActiveImageForm->Handle() : HWND(nullptr);
    };
    Application->OnHelpMissing = ShowMissingHelpFile;
    for (const ProgramCursor& c : ProgramCursors) Screen->SetCursorEntry(c.index, LoadProgramCursor(c.name));
    FolderGlyph = new TBitmap;
    LoadGlyph(*FolderGlyph, "FOLDER");
    ParentFolderGlyph = new TBitmap;
    LoadGlyph(*ParentFolderGlyph, "PARENTF");
    ActivityTicks = 0;
    if (!PaletteBuffer.Alloc({28, 64})) throw EOutOfMemory();
    // The bounds are inclusive, hence the <= in both loops. Every pixel is cleared before
    // PaletteHolder is given the buffer to show.
    for (int y = PaletteBuffer.bounds.top; y <= PaletteBuffer.bounds.bottom; ++y)
        for (int x = PaletteBuffer.bounds.left; x <= PaletteBuffer.bounds.right; ++x) *PaletteBuffer.At(x, y) = 0;
    PaletteHolder->SetBuffer(&PaletteBuffer);
    PaletteHolder->Invalidate();
    ShuttingDown = false;
    InstallImageDocumentHost();
}

void TMainForm::AppMinimize(TObject*) {
    // Works on the window handles directly; a form whose window was never made has nothing to hide
    // and is skipped.
    for (TForm* f : ImageFormList())
        if (f->HandleAllocated()) ShowWindow(f->Handle(), SW_HIDE);
}

// While the program is the active application the strip and the active image
// window both look active, whichever of them has the system's focus; in the
// background both look inactive.
void TMainForm::AppActivate(TObject*) {
    // Setting both pairs alike is what makes the focus irrelevant to the look. The end colours
    // come from the globals, the begin colours from the system's caption colours.
    Cap->ActiveEndColor = ActiveCaptionColor;
    Cap->InactiveEndColor = ActiveCaptionColor;
    Cap->ActiveBeginColor = clActiveCaption;
    Cap->InactiveBeginColor = clActiveCaption;
    Cap->Update();
    if (ActiveImageForm) {
        ActiveImageForm->Cap->InactiveEndColor = ActiveCaptionColor;
        ActiveImageForm->Cap->InactiveBeginColor = clActiveCaption;
        ActiveImageForm->Cap->Update();
    }
}

void TMainForm::AppDeactivate(TObject*) {
    // Only the inactive pair changes, here and on the image window. The active pair keeps its
    // colours for the next activation.
    Cap->InactiveEndColor = InactiveCaptionColor;
    Cap->InactiveBeginColor = clInactiveCaption;
    Cap->Update();
    if (ActiveImageForm) {
        ActiveImageForm->Cap->InactiveEndColor = InactiveCaptionColor;
        ActiveImageForm->Cap->InactiveBeginColor = clInactiveCaption;
        ActiveImageForm->Cap->Update();
    }
}

void TMainForm::WMGetMinMaxInfo(TMessage& msg) {
    auto* info = reinterpret_cast<MINMAXINFO*>(msg.LParam);
    // LParam points to the structure the system reads back, so the answer is written in place. The
    // strip's present height goes into the calculation together with the work area.
    StripMaxPlacement max = StripMaximized(WorkArea, Height());
    info->ptMaxPosition = max.position;
    info->ptMaxSize = max.size;
    DefaultHandler(msg);
}

void TMainForm::WMMoving(TMessage& msg) {
    std::vector<int> tops;
    for (TForm* f : ImageFormList()) tops.push_back(f->Top());
    // The rectangle in LParam is the proposed window position; changing it in place moves the
    // window there instead. The tops of the image windows are passed as further places to snap to.
    SnapStripMoving(*reinterpret_cast<RECT*>(msg.LParam), WorkArea, tops);
    DefaultHandler(msg);
    // Set after DefaultHandler so that the default handling cannot overwrite it; TRUE tells the
    // system that the message was processed.
    msg.Result = TRUE;
}

void TMainForm::ToolPanelMove(TObject* sender) {
    // SetLeft and SetTop below can raise the bar's OnMove, which leads back here. The flag ends
    // that second call at once.
    if (snapping_) return;
    // A click on a bar's panel snaps the bar itself.
    auto* control = dynamic_cast<TControl*>(sender);
    while (control && !dynamic_cast<TToolbar97*>(control)) control = control->Parent();
    auto* bar = dynamic_cast<TToolbar97*>(control);
    // Docked bars are placed by their dock, and a sender outside any bar leaves nothing to snap.
    if (!bar || !bar->Floating()) return;
    snapping_ = true;
    // Clears the flag on every way out, an exception included; left set, it would switch snapping
    // off for good.
    struct Done { bool& flag; ~Done() { flag = false; } } done{snapping_};
    std::vector<WindowBox> images;
    for (TForm* f : ImageFormList()) images.push_back({f->Left(), f->Top(), f->Width(), f->Height()});
    POINT at = SnapFloatingBar({bar->Left(), bar->Top(), bar->Width(), bar->Height()}, WorkArea,
                               {Left(), Top(), Width(), Height()}, images);
    // Each coordinate is written only when it differs, so a bar already in place causes no further
    // move.
    if (at.x != bar->Left()) bar->SetLeft(at.x);
    if (at.y != bar->Top()) bar->SetTop(at.y);
}

void TMainForm::ToolbarMouseDown(TObject*, TMouseButton, TShiftState, int, int) { CloseOpenPopups(); }

void TMainForm::FitToToolbars() {
    auto* contents = Find<TControl>("Contents");
    // As built, "Contents" has 18 buttons and 5 gaps before it, so it starts at 570 and ends at
    // 600. If it is not found, the row counts as 0 wide.
    int contentsRight = contents ? contents->Left() + contents->Width() : 0;
    std::vector<SIZE> docked;
    for (TToolbar97* bar : Dock->Toolbars())
        if (bar->Visible()) docked.push_back({bar->Width(), bar->Height()});
    StripFit fit = FitStripToToolbars(Tag, FuncDock->Visible(), FuncDock->Height(), contentsRight, docked);
    // Must be taken before any resizing, as the image windows are moved by comparing the old box
    // with the new one.
    const WindowBox before{Left(), Top(), Width(), Height()};
    // A tool change mostly leaves the size as it is; resizing the window is dear.
    if (ClientHeight() != fit.clientHeight) SetClientHeight(fit.clientHeight);
    // A maximized strip keeps its width; only its height follows the bars.
    if (WindowState() != wsMaximized && ClientWidth() != fit.clientWidth) SetClientWidth(fit.clientWidth);
    // The image windows live below the strip: they keep clear of its new rows.
    if (Height() != before.height) FollowStripWithImageWindows(before, {Left(), Top(), Width(), Height()});
}

// Covers the Tools and Palette bars. A call with true needs a later one with false, or the bars
// stay in the lower mode.
void TMainForm::SetBarsBehindDialogs(bool behind) {
    TToolWindowFloatingMode mode = behind ? fmOnTopOfParentForm : fmOnTopOfAllForms;
    Toolbar->SetFloatingMode(mode);
    Palettebar->SetFloatingMode(mode);
}

void TMainForm::Dispatch(TMessage& msg) {
    switch (msg.Msg) {
    case WM_GETMINMAXINFO: WMGetMinMaxInfo(msg); break;
    case WM_MOVING: WMMoving(msg); break;
    case WM_QUERYENDSESSION: WMQueryEndSession(msg); break;
    case WM_ENDSESSION: WMEndSession(msg); break;
    case privmsg::ReshowBrowser: ReshowBrowser(msg); break;
    default:
        // The messages named in the cases above never reach these range tests. A component message
        // with no handler installed ends here and is not passed to TForm, while messages outside
        // both ranges are.
        if (msg.Msg >= privmsg::ComponentFirst && msg.Msg <= privmsg::ComponentLast) {
            if (PrivateActions.ComponentMessage) PrivateActions.ComponentMessage(msg);
        } else if (msg.Msg >= privmsg::ShowTip && msg.Msg <= privmsg::CloseStartupImages) {
            HandlePrivateMessage(msg);
        } else {
            TForm::Dispatch(msg);
        }
        break;
    }
}

// The mask strips the tag bits, so a colour written into a picture cannot mark a pixel as
// selected. Without a main form the drawing colour is black and the background white, the reverse
// of what the two panels start with.
uint32_t DrawingColourPixel() { return MainForm ? PixelOfColor(MainForm->DrawCol->Color()) & PixelTag::ColorMask : 0; }
uint32_t BackgroundColourPixel() {
    return MainForm ? PixelOfColor(MainForm->BackCol->Color()) & PixelTag::ColorMask : 0xFFFFFF;
}
