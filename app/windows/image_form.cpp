/*
 * Builds the window of one open image and answers its events: closing, scroll layout, docking,
 * moving and sizing. The constructor creates the controls and connects their events; the handlers
 * then work on the window table and the active-window globals, and pass tool, save and stop
 * requests to the current image window host. Several of them wait for the registered flag, which
 * NewImageWindow sets near its end and FormDestroy clears first.
 */
#include "windows/image_form.h"

#include <algorithm>
#include <string>

#include "application.h"
#include "input/mouse_dispatch.h"
#include "windows/image_forms.h"
#include "shell/main_form.h"
#include "settings/settings.h"
#include "lang/lang.h"
#include "windows/window_geometry.h"

namespace {
// Where the two setting buttons and the progress controls sit in the status
// bar: panel 0 holds the colour-mode letter and the buttons.
constexpr int kAntiAliasLeft = 16;
// The buttons are 14 wide and stand edge to edge: 16 + 14 = 30, and 30 + 14 = 44 for the progress
// controls.
constexpr int kInstBrushLeft = 30;
constexpr int kProgressLeft = 44;
}  // namespace

TImageForm::TImageForm(TComponent* owner) : TForm(owner) {
    Name = "ImageForm";
    KeyPreview = true;
    SetBounds(0, 0, 490, 275);

    Cap = new TMarsCaption(this, this);
    Cap->Name = "Cap";
    Cap->NumColors = 128;

    LeftDock = new TDock97(this, dpLeft);
    LeftDock->Name = "LeftDock";
    LeftDock->SetParent(this);
    RightDock = new TDock97(this, dpRight);
    RightDock->Name = "RightDock";
    RightDock->SetParent(this);

    StatusBar = new TFriendlyStatusBar(this);
    StatusBar->Name = "StatusBar";
    StatusBar->SetParent(this);
    StatusBar->SetAlign(alBottom);
    // The first width equals kProgressLeft, which puts the progress controls past the mode letter
    // and the two buttons.
    struct PanelSpec {
        int width;
        TAlignment alignment;
    } panels[] = {{44, taLeftJustify}, {72, taCenter}, {110, taCenter}, {50, taLeftJustify}};
    for (const PanelSpec& p : panels) {
        TStatusPanel* panel = StatusBar->Panels.Add();
        panel->SetWidth(p.width);
        panel->SetAlignment(p.alignment);
    }
    // The tools' prompts show whole in a narrow window too.
    StatusBar->Panels[3]->SetWrap(true);
    StatusBar->GrowsParent = true;  // the picture keeps its room

    ImagePanel = new TPanel(this);
    ImagePanel->Name = "ImagePanel";
    ImagePanel->BevelOuter = bvNone;
    ImagePanel->SetParent(this);
    ImagePanel->SetAlign(alClient);

    MaxSize = new TEventScrollBox(this);
    MaxSize->Name = "MaxSize";
    // The scroll ranges are set by MaxSizeResize, so the box must not work them out itself.
    MaxSize->SetAutoScroll(false);
    MaxSize->HorzScrollBar.Tracking = true;
    MaxSize->VertScrollBar.Tracking = true;
    MaxSize->SetParent(ImagePanel);
    MaxSize->SetAlign(alClient);

    ShowBuf = new TBuffer(this);
    ShowBuf->Name = "ShowBuf";
    // One pixel is a placeholder size until ApplyZoom gives the view the zoomed size of its
    // document.
    ShowBuf->SetBounds(0, 0, 1, 1);
    ShowBuf->SetParent(MaxSize);
    // The tools' marks: mid grey in exclusive-or mode shows over every colour,
    // mid grey included, where inverting 0x808080 would give 0x7F7F7F.
    ShowBuf->Canvas.Pen.Color = TColor(0x8F8F8F);

    CancelProgressBtn = new TSpeedButton(this);
    CancelProgressBtn->Name = "CancelProgressBtn";
    CancelProgressBtn->SetCaption("Cancel");
    CancelProgressBtn->SetBounds(kProgressLeft, 2, 50, 18);
    CancelProgressBtn->SetVisible(false);
    CancelProgressBtn->SetParent(StatusBar);

    ProgressBar = new TDSProgress(this);
    ProgressBar->Name = "ProgressBar";
    ProgressBar->SetMax(100);
    ProgressBar->SetBarColor(clGray);
    ProgressBar->SetBounds(kProgressLeft, 2, 200, 18);
    // Tag keeps the bar's left edge; NewImageWindow lowers it when the two setting buttons are
    // hidden.
    ProgressBar->Tag = ProgressBar->Left();
    ProgressBar->SetVisible(false);
    ProgressBar->SetParent(StatusBar);

    AntiAliasBtn = new TToolbarButton97(this);
    AntiAliasBtn->Name = "AntiAliasBtn";
    AntiAliasBtn->SetCaption("A");
    // AllowAllUp with a group of its own makes each of the two buttons an independent on/off
    // toggle.
    AntiAliasBtn->AllowAllUp = true;
    AntiAliasBtn->GroupIndex = 1;
    AntiAliasBtn->SetBounds(kAntiAliasLeft, 4, 14, 14);
    AntiAliasBtn->SetParent(StatusBar);
    InstBrushBtn = new TToolbarButton97(this);
    InstBrushBtn->Name = "InstBrushBtn";
    InstBrushBtn->SetCaption("I");
    InstBrushBtn->AllowAllUp = true;
    InstBrushBtn->GroupIndex = 2;
    InstBrushBtn->SetBounds(kInstBrushLeft, 4, 14, 14);
    InstBrushBtn->SetParent(StatusBar);
    // The buttons start from the program-wide settings, so a new window agrees with those already
    // open.
    AntiAliasBtn->SetDown(AntiAlias);
    InstBrushBtn->SetDown(InstBrush);

    OnActivate = [this](TObject* s) { FormActivate(s); };
    OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
    // A granted close always destroys the window.
    OnClose = [this](TObject*, TCloseAction& action) {
        action = caHide;
        // Release puts the deletion off, so the form is not destroyed while its own close event is
        // still running.
        Release();
    };
    MaxSize->OnResize = [this](TObject* s) { MaxSizeResize(s); };
    MaxSize->OnScrollHorz = [this](TObject* s) { MaxSizeScroll(s); };
    MaxSize->OnScrollVert = [this](TObject* s) { MaxSizeScroll(s); };
    ShowBuf->OnPaint = [this](TObject* s) { ShowBufPaint(s); };
    CancelProgressBtn->OnClick = [this](TObject* s) { CancelProgressBtnClick(s); };
    AntiAliasBtn->OnClick = [this](TObject* s) { AntiAliasBtnClick(s); };
    InstBrushBtn->OnClick = [this](TObject* s) { InstBrushBtnClick(s); };
    ConnectMouseEvents();
    // A bar docked into the window is shown whole.
    for (TDock97* dock : {LeftDock, RightDock})
        dock->OnResize2 = [this](TObject*) {
            // Skipped until the window is registered, as the docks can resize while it is still
            // being created and placed.
            if (registered) KeepDockedBarsWhole(this);
        };
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { HotKeys(s, key, shift); };
    OnKeyUp = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyUp(s, key, shift); };
}

// FormDestroy runs first, while the docks and the menu item it works on still exist. The document
// is a member and is destroyed before the base form and the controls it owns, so the view has to
// drop its pointer here.
TImageForm::~TImageForm() {
    FormDestroy(this);
    ShowBuf->SetBuffer(nullptr);
}

void TImageForm::CreateParams(CreateParamsRec& params) {
    TForm::CreateParams(params);
    // This style gives the window a task bar button of its own.
    if (MinToTaskbar) params.exStyle |= WS_EX_APPWINDOW;
}

// The bars belong to the main window, so they must leave a window that is minimised or destroyed,
// or they would vanish with it.
void TImageForm::FloatDockedBars() {
    for (TDock97* dock : {LeftDock, RightDock})
        for (TToolbar97* bar : dock->Toolbars()) bar->Float();
}

void TImageForm::FormActivate(TObject*) {
    if (!registered) return;
    // This test has to come before ActivateImage, which makes this window the active one.
    if (ActiveImageForm != this && MainForm) MainForm->ImageChangeTimer->SetEnabled(true);
    ActivateImage(windowIndex);
}

// A refusal is also noted in CloseCancelled, which CloseAllImages clears before each Close and
// reads after it.
void TImageForm::FormCloseQuery(TObject*, bool& canClose) {
    if (CurrentImageWindowHost().OperationRunning()) {
        canClose = false;
        CloseCancelled = true;
        return;
    }
    bool discarded = false;
    if (!MayLetChangesGo(true, discarded)) {
        // Cancel, or a save that failed or was cancelled: the window and
        // its changed document stay.
        canClose = false;
        CloseCancelled = true;
        return;
    }
    // After a No the change count is cleared, so a later close query on this window does not ask
    // again.
    if (discarded) document.changes = 0;
}

bool TImageForm::MayLetChangesGo(bool withCancel, bool& discarded) {
    discarded = false;
    if (document.changes == 0) return true;
    ImageWindowHost& host = CurrentImageWindowHost();
    std::string text = DisplayName(document) + " [" + std::to_string(windowIndex + 1) + "] " + LangText("Changed");
    const int answer = host.ShowMessageBox(text, LangText("Warn"), (withCancel ? MB_YESNOCANCEL : MB_YESNO) | MB_ICONQUESTION);
    if (answer == IDNO) {
        discarded = true;
        return true;
    }
    // Any answer other than Yes or No counts as a refusal.
    if (answer != IDYES) return false;
    // The save command works on the active document: lend it this one.
    TImageForm* formBefore = ActiveImageForm;
    UDBuffer* imageBefore = ActiveImage;
    ActiveImageForm = this;
    ActiveImage = &document;
    // The destructor puts both globals back on every way out, an exception included, and only
    // after the save's result is known.
    struct Restore {
        TImageForm* form;
        UDBuffer* image;
        ~Restore() {
            ActiveImageForm = form;
            ActiveImage = image;
        }
    } restore{formBefore, imageBefore};
    return host.SaveActiveImage();
}

// Takes the window out of the menu, the table and the other windows' neighbour lists, then hands
// the activation on. Clearing registered at the start makes a second call do nothing and keeps the
// handlers that test the flag quiet during the teardown.
void TImageForm::FormDestroy(TObject*) {
    if (!registered) return;
    registered = false;
    ImageWindowHost& host = CurrentImageWindowHost();
    const bool wasActive = ActiveImageForm == this;
    // The tool is suspended while ActiveImage still leads to this window's document.
    if (wasActive) host.SuspendTool();
    if (windowMenuItem) {
        if (TMenuItem* parent = windowMenuItem->Parent()) parent->Remove(windowMenuItem);
        delete windowMenuItem;
        windowMenuItem = nullptr;
    }
    const int index = windowIndex;
    int at = 0;
    while (at < ImageFormCount && ImageForms[at] != this) ++at;
    if (at < ImageFormCount) {
        // Later windows move down one slot and take the new index: closing window 1 of 0 to 3
        // turns 2 into 1 and 3 into 2. This keeps windowIndex equal to the slot.
        for (int i = at; i + 1 < ImageFormCount; ++i) {
            ImageForms[i] = ImageForms[i + 1];
            ImageForms[i]->windowIndex = i;
        }
        ImageForms[--ImageFormCount] = nullptr;
    }
    // No other window may keep pointing at this one.
    for (int i = 0; i < ImageFormCount; ++i) {
        auto& list = ImageForms[i]->neighbours;
        list.erase(std::remove_if(list.begin(), list.end(), [this](const NDesc& n) { return n.window == this; }),
                   list.end());
    }
    neighbours.clear();
    FloatDockedBars();
    if (wasActive && ImageFormCount > 0) {
        // The window that slid into this slot becomes active, or the last one: closing index 3 of
        // four windows activates min(2, 3) = 2. ActiveImageForm still points at this form here,
        // and ActivateImage reads its maximised state and clears its status panel, so its controls
        // must still exist.
        ActivateImage(std::min(ImageFormCount - 1, index));
        return;
    }
    if (ImageFormCount > 0) return;
    // No window is left: nothing may point at this one's document.
    ActiveImageForm = nullptr;
    ActiveImage = nullptr;
    host.SetClipView();
    // Posted and not sent, so the main window acts on it from its message loop and not in the
    // middle of this destruction.
    if (MainForm && MainForm->HandleAllocated()) PostMessageW(MainForm->Handle(), privmsg::NewStartupImage, 0, 0);
}

// Decides both scroll bars first, then treats each axis alone: where the view fits it is centred
// and has no range, and where it does not it gets its own size as the range.
void TImageForm::MaxSizeResize(TObject*) {
    // The bars are decided on the area they would leave, not on the client
    // area they leave now: a view that has shrunk to fit the box must not
    // keep both bars because each one narrows the other axis.
    const int barWidth = GetSystemMetrics(SM_CXVSCROLL), barHeight = GetSystemMetrics(SM_CYHSCROLL);
    // The space taken by a bar now visible is added back, giving the area as it would be without
    // bars.
    const int fullWidth = MaxSize->ClientWidth() + (MaxSize->VertScrollBar.IsScrollBarVisible() ? barWidth : 0);
    const int fullHeight = MaxSize->ClientHeight() + (MaxSize->HorzScrollBar.IsScrollBarVisible() ? barHeight : 0);
    bool horz = ShowBuf->Width() > fullWidth, vert = ShowBuf->Height() > fullHeight;
    // One bar can force the other. In a 200 by 100 area with bars of 17, a view of 250 by 90 needs
    // the horizontal bar; that leaves 83 in height, so the vertical one is needed too.
    if (horz && !vert) vert = ShowBuf->Height() > fullHeight - barHeight;
    if (vert && !horz) horz = ShowBuf->Width() > fullWidth - barWidth;
    const int clientWidth = fullWidth - (vert ? barWidth : 0), clientHeight = fullHeight - (horz ? barHeight : 0);

    // The shift keeps a small overflow negative: a view one pixel too tall gives -1 >> 1 = -1,
    // where -1 / 2 would give 0 and pass for a fit.
    int d = (clientHeight - ShowBuf->Height()) >> 1;
    if (d >= 0) {
        MaxSize->VertScrollBar.SetRange(0);
        ShowBuf->SetTop(d);
    } else {
        MaxSize->VertScrollBar.SetRange(ShowBuf->Height());
        // A view that was centred moves to the edge once it overflows; a position of zero or below
        // is a scroll offset and is kept.
        if (ShowBuf->Top() > 0) ShowBuf->SetTop(0);
    }
    d = (clientWidth - ShowBuf->Width()) >> 1;
    if (d >= 0) {
        MaxSize->HorzScrollBar.SetRange(0);
        ShowBuf->SetLeft(d);
    } else {
        MaxSize->HorzScrollBar.SetRange(ShowBuf->Width());
        if (ShowBuf->Left() > 0) ShowBuf->SetLeft(0);
    }
}

// Acts only for the active window and only while Clipping is on: the clip view is set again for
// the new scroll position, then the previews are marked stale.
void TImageForm::MaxSizeScroll(TObject*) {
    if (!Clipping || ActiveImageForm != this) return;
    CurrentImageWindowHost().SetClipView();
    CurrentImageWindowHost().MarkPreviewsStale();
}

// The tool's overlay belongs to the active window alone, but an outline is drawn in the window
// that owns it. Passing false leaves the phase of the ants as it is, so repaints do not speed them
// up.
void TImageForm::ShowBufPaint(TObject*) {
    if (ActiveImageForm == this) mousedispatch::PaintOverlay();
    if (document.viewOutline) DrawMarchingAnts(document, false);
}

void TImageForm::CancelProgressBtnClick(TObject*) { CurrentImageWindowHost().StopOperation(); }

void TImageForm::AntiAliasBtnClick(TObject*) {
    AntiAlias = !AntiAlias;
    // The setting is shared, so the buttons in all windows are set from the variable, the clicked
    // one included.
    for (int i = 0; i < ImageFormCount; ++i) ImageForms[i]->AntiAliasBtn->SetDown(AntiAlias);
}

void TImageForm::InstBrushBtnClick(TObject*) {
    InstBrush = !InstBrush;
    for (int i = 0; i < ImageFormCount; ++i) ImageForms[i]->InstBrushBtn->SetDown(InstBrush);
    // Told last, once InstBrush holds its new value.
    CurrentImageWindowHost().ApplyInstantBrush();
}

// The system can send this message while the window is still being created, so the minimum that
// depends on the docks waits for registration.
void TImageForm::WMGetMinMaxInfo(TMessage& msg) {
    auto* info = reinterpret_cast<MINMAXINFO*>(msg.LParam);
    const WindowBox strip = MainForm ? WindowBox{MainForm->Left(), MainForm->Top(), MainForm->Width(), MainForm->Height()}
                                     : WindowBox{0, 0, 0, 0};
    const WindowBox max = MaximizedImageWindow(WorkArea, strip);
    info->ptMaxPosition = {max.left, max.top};
    info->ptMaxSize = {max.width, max.height};
    // The user cannot size the window below what shows its docked bars whole.
    if (registered) {
        SIZE least = ImageWindowMinimum(this);
        // The larger value wins, so the system's own minimum is not lowered.
        info->ptMinTrackSize.x = std::max(info->ptMinTrackSize.x, least.cx);
        info->ptMinTrackSize.y = std::max(info->ptMinTrackSize.y, least.cy);
    }
    msg.Result = 0;
}

// Captions and bars are prepared before the command is carried out, so the window's state still
// reads as the old one in here.
void TImageForm::WMSysCommand(TMessage& msg) {
    // The system uses the low four bits itself: a double click on the caption sends 0xF032, which
    // masks to SC_MAXIMIZE, 0xF030.
    switch (msg.WParam & 0xFFF0) {
    case SC_MINIMIZE:
        NeighboursStale = true;
        // The mode is given outright, since mode 0 would read the state the window is about to
        // leave.
        UpdateCaption(this, 1);
        FloatDockedBars();
        break;
    case SC_MAXIMIZE:
        if (MainForm) MainForm->SetWindowState(wsMaximized);
        UpdateCaption(this, 2);
        DockToolbars(this, true);
        CurrentImageWindowHost().SetClipView();
        break;
    case SC_RESTORE:
        NeighboursStale = true;
        UpdateCaption(this, 2);
        if (AlwaysDock) DockToolbars(this, true);
        CurrentImageWindowHost().SetClipView();
        break;
    }
    // The window changes state here, after the preparations; commands without a case above come
    // straight to this call.
    DefaultHandler(msg);
}

void TImageForm::WMMoving(TMessage& msg) {
    std::vector<WindowBox> others;
    for (int i = 0; i < ImageFormCount; ++i)
        if (ImageForms[i] != this)
            others.push_back({ImageForms[i]->Left(), ImageForms[i]->Top(), ImageForms[i]->Width(), ImageForms[i]->Height()});
    // The last row the main window covers: top 0 and height 100 give 99.
    const int mainBottom = MainForm ? MainForm->Top() + MainForm->Height() - 1 : WorkArea.top;
    // The proposed rectangle is changed in place, and the TRUE result tells the system to use it.
    SnapImageWindowMoving(*reinterpret_cast<RECT*>(msg.LParam), WorkArea, mainBottom, others);
    NeighboursStale = true;
    msg.Result = TRUE;
}

void TImageForm::WMSizing(TMessage& msg) {
    if (ResizeNeigh && registered) {
        // The windows are described as plain boxes with neighbours given by index. This relies on
        // the list having the table's order, so windows[i] and ImageForms[i] are the same window.
        std::vector<LinkedWindow> windows;
        for (int i = 0; i < ImageFormCount; ++i) {
            TImageForm* f = ImageForms[i];
            LinkedWindow w{{f->Left(), f->Top(), f->Width(), f->Height()}, {}, 0};
            for (const NDesc& n : f->neighbours)
                if (n.window && n.window->registered) w.neighbours.push_back({n.side, n.window->windowIndex});
            windows.push_back(std::move(w));
        }
        // The dragged window's own box is skipped afterwards, because the system sizes that window
        // from the rectangle in the message.
        LinkedResize(windows, windowIndex, int(msg.WParam), *reinterpret_cast<RECT*>(msg.LParam));
        for (int i = 0; i < ImageFormCount; ++i) {
            if (i == windowIndex) continue;
            const WindowBox& b = windows[size_t(i)].box;
            TImageForm* f = ImageForms[i];
            // Windows whose box did not change are left alone, which spares them a needless resize
            // at each step of the drag.
            if (b.left != f->Left() || b.top != f->Top() || b.width != f->Width() || b.height != f->Height())
                f->SetBounds(b.left, b.top, b.width, b.height);
        }
        NeighboursStale = true;
    }
    DefaultHandler(msg);
    msg.Result = TRUE;
}

// These four messages do not reach TForm::Dispatch; the system command and sizing handlers pass
// theirs to DefaultHandler themselves.
void TImageForm::Dispatch(TMessage& msg) {
    switch (msg.Msg) {
    case WM_GETMINMAXINFO: WMGetMinMaxInfo(msg); break;
    case WM_SYSCOMMAND: WMSysCommand(msg); break;
    case WM_MOVING: WMMoving(msg); break;
    case WM_SIZING: WMSizing(msg); break;
    default: TForm::Dispatch(msg); break;
    }
}
