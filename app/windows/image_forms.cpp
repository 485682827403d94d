/*
 * Keeps the table of open image windows and the two globals that name the active window and its
 * document, and creates, activates, sizes, docks and closes windows through them. Slots 0 to
 * ImageFormCount - 1 follow the order of the Window menu, and a registered window's windowIndex is
 * its slot. The zoom in force lives in the main window's zoom control; ApplyZoom stores it in the
 * form, and activation puts it back. Tool, message and save calls go through a replaceable host
 * whose defaults call the program's own functions.
 */
#include "windows/image_forms.h"

#include <algorithm>
#include <cmath>

#include "application.h"
#include "windows/image_caption.h"
#include "windows/image_form.h"
#include "shell/main_form.h"
#include "shell/on_screen.h"
#include "menu.h"
#include "settings/settings.h"
#include "lang/lang.h"
#include "shell/long_operation.h"
#include "shell/progress.h"
#include "windows/window_geometry.h"
#include "windows/zoom.h"
#include "tool_manager/tool_base.h"

TImageForm* ImageForms[kMaxImageForms] = {};
int ImageFormCount = 0;
TImageForm* ActiveImageForm = nullptr;
UDBuffer* ActiveImage = nullptr;
int UntitledCount = 1;
// Set when a window has been moved, sized, minimised or restored, which puts the neighbour lists
// out of date; RebuildNeighbours does not clear it itself.
bool NeighboursStale = false;
// The zoom ToggleFitZoom goes back to; 0 means that none has been kept.
double PreFitZoom = 0.0;
bool CloseCancelled = false;
// An x of -1 means there is no pointer to zoom around, and ApplyZoom then uses the middle of the
// scroll box.
int ViewMouseX = -1;
int ViewMouseY = -1;

namespace {
ImageWindowHost plainHost;
ImageWindowHost* currentHost = &plainHost;

// The fallback of 1 is also the zoomPos of a new form.
int ZoomPosition() { return MainForm ? MainForm->Zoom->Position() : 1; }

// The background colour of the palette bar as a pixel value.
uint32_t BackgroundPixel() { return MainForm ? PixelOfColor(MainForm->BackCol->Color()) : 0; }

TMenuItem* WindowMenu() { return MainForm ? MainForm->Find<TMenuItem>("Window1") : nullptr; }
}  // namespace

// Gives null when the built-in host was in use, so passing the result back in restores whichever
// host was there before.
ImageWindowHost* SetImageWindowHost(ImageWindowHost* host) {
    ImageWindowHost* previous = currentHost == &plainHost ? nullptr : currentHost;
    currentHost = host ? host : &plainHost;
    return previous;
}

ImageWindowHost& CurrentImageWindowHost() { return *currentHost; }

// The leading colons pick the free function; without them the method would call itself.
void ImageWindowHost::SuspendTool() { ::SuspendTool(); }
void ImageWindowHost::ResumeTool() { ::ResumeTool(); }
void ImageWindowHost::HideToolPreview() { ::HideToolPreview(); }
void ImageWindowHost::SetClipView() { ::SetClipView(); }
// Puts the pointer far outside, so the window activated next does not take over a position from
// the last one.
void ImageWindowHost::ForgetPointer() {
    MouseX = -32768;
    MouseY = -32768;
    OutsidePicture = true;
}
int ImageWindowHost::ToolCursor() { return CurrentTool->cursor; }

bool ImageWindowHost::OperationRunning() { return LongOperationRunning(); }
void ImageWindowHost::StopOperation() { OpStopped = true; }

// File > Save on the active document; it counts as saved only when it ended
// up unchanged and bound to a file (a cancelled Save As or a failed write
// leaves it otherwise).
bool ImageWindowHost::SaveActiveImage() {
    if (!MainForm || !ActiveImage) return false;
    MainForm->SavePicture(MainForm->Find<TMenuItem>("Save1"));
    // ActiveImage is tested again in case the command left no active document.
    return ActiveImage && ActiveImage->changes == 0 && !ActiveImage->noFile;
}

int ImageWindowHost::LangMessageBox(const std::string& textKey, const std::string& captionKey, unsigned flags) {
    return ::LangMessageBox(textKey, captionKey, flags);
}

int ImageWindowHost::ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    return Application->MessageBox(text, caption, flags);
}

std::vector<TForm*> ImageFormList() { return {ImageForms, ImageForms + ImageFormCount}; }

double GetZoomFactor() { return ZoomFactorAt(ZoomPosition()); }

// Rounds z to a position of the zoom control and returns the factor of that position, which can
// differ from z. The view keeps its size until ApplyZoom runs.
double SetZoomFactor(double z) {
    int p = ZoomPositionFor(z);
    if (MainForm) MainForm->Zoom->SetPosition(p);
    if (ActiveImage && ActiveImage->outline) ScaleOutline(*ActiveImage);
    return ZoomFactorAt(p);
}

int ZoomCode() { return ZoomCodeFor(GetZoomFactor()); }

// Resizes the view to the zoom in force and scrolls so that the picture point at the anchor stays
// where it is. form->zoomValue holds the former zoom until the scroll positions are worked out
// from both values, so it must not be updated earlier.
void ApplyZoom() {
    TImageForm* form = ActiveImageForm;
    if (!form || !ActiveImage || !MainForm) return;
    TBuffer* view = form->ShowBuf;
    TEventScrollBox* box = form->MaxSize;
    POINT anchor{view->Left() + ViewMouseX, view->Top() + ViewMouseY};
    double z = GetZoomFactor();
    const int w = ActiveImage->Width(), h = ActiveImage->Height();
    ZoomLimit limit = LimitZoom(z, w, h);
    // A restricted zoom goes through SetZoomFactor, so that z and the zoom control agree again.
    if (limit.limited) z = SetZoomFactor(limit.factor);
    if (ViewMouseX == -1) anchor = {box->ClientWidth() / 2, box->ClientHeight() / 2};
    // The anchor's distance from the view's corner at the old size: a view at -100 and an anchor
    // at 50 give 150. It has to be taken before SetBounds.
    POINT offset{anchor.x - view->Left(), anchor.y - view->Top()};

    int code = ZoomCode();
    SIZE size = ZoomedViewSize(code, w, h);
    view->SetZoom(code);
    view->SetBounds(view->Left(), view->Top(), size.cx, size.cy);
    // Sets the scroll ranges for the new size; positions set before this would be held to the old
    // ranges.
    form->MaxSizeResize(box);

    box->HorzScrollBar.SetPosition(ScrollKeepingAnchor(offset.x, z, form->zoomValue, anchor.x));
    box->VertScrollBar.SetPosition(ScrollKeepingAnchor(offset.y, z, form->zoomValue, anchor.y));

    currentHost->SetClipView();
    if (Clipping) currentHost->MarkPreviewsStale();
    MainForm->ZoomLab->SetCaption(ZoomLabelAt(ZoomPosition()));

    form->zoomValue = z;
    view->Invalidate();
    form->zoomPos = short(ZoomPosition());
    UpdateCaption(form, 0);
}

namespace {
// How far down the lowest bar docked in the window's side docks reaches.
int DockedBarsDepth(TImageForm* form) {
    int depth = 0;
    for (TDock97* dock : {form->LeftDock, form->RightDock})
        for (TToolbar97* bar : dock->Toolbars())
            if (bar->Visible()) depth = std::max(depth, bar->Top() + bar->Height());
    return depth;
}

// The window's height less its side docks' height.
int NonDockHeight(TImageForm* form) { return form->Height() - form->LeftDock->Height(); }

// The main window's Tools or Palette bar when AlwaysDock will dock it into
// this empty dock after the window is sized.
TToolbar97* BarToCome(TDock97* dock, TToolbar97* bar) {
    // A dock that already holds a bar is measured at its real width, so only an empty one needs
    // room kept for it.
    if (!AlwaysDock || !MainForm || !dock->Toolbars().empty() || !bar->Visible()) return nullptr;
    return bar;
}
}  // namespace

SIZE ImageWindowMinimum(TImageForm* form) {
    return MinimumImageWindowSize(form->LeftDock->Width() + form->RightDock->Width(), NonDockHeight(form),
                                  DockedBarsDepth(form));
}

void KeepDockedBarsWhole(TImageForm* form) {
    // In these two states the size follows from the state and not from the docks.
    if (!form || form->Maximized() || form->Minimized()) return;
    SIZE least = ImageWindowMinimum(form);
    // This also ends the chain of calls: growing the window can resize its docks, whose resize
    // event comes back here.
    if (form->Width() >= least.cx && form->Height() >= least.cy) return;
    form->SetBounds(form->Left(), form->Top(), std::max(form->Width(), int(least.cx)),
                    std::max(form->Height(), int(least.cy)));
}

// A maximised window keeps its size and the picture is zoomed to fit; any other window is sized
// around the picture. Documents without pixels are skipped, which also keeps the divisions below
// off zero.
void SizeWindow(TImageForm* form) {
    if (!form) return;
    const int w = form->document.Width(), h = form->document.Height();
    if (w < 1 || h < 1) return;
    TEventScrollBox* box = form->MaxSize;
    const bool maximized = form->Maximized();
    if (maximized) {
        // The smaller ratio shows the whole picture: a box of 1000 by 500 and a picture of 2000 by
        // 800 give min(0.5, 0.625) = 0.5.
        SetZoomFactor(std::min(double(box->ClientWidth()) / w, double(box->ClientHeight()) / h));
    } else {
        box->Tag = box->ClientWidth();
        ImageWindowFitRequest request{};
        request.picture = {w, h};
        request.zoom = GetZoomFactor();
        // What the window needs besides the scroll box, such as borders, status bar and docks: a
        // width of 490 around a box of 470 leaves 20.
        request.frame = {form->Width() - box->ClientWidth(), form->Height() - box->ClientHeight()};
        request.at = {form->Left(), form->Top()};
        request.screen = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        // Room for the bars that will dock into the window.
        int docksWidth = form->LeftDock->Width() + form->RightDock->Width(), depth = DockedBarsDepth(form);
        if (MainForm) {
            for (TToolbar97* bar : {BarToCome(form->LeftDock, MainForm->Toolbar),
                                    BarToCome(form->RightDock, MainForm->Palettebar)}) {
                if (!bar) continue;
                // NewImageWindow docks the bars after sizing, so each bar still to come reserves
                // 60 here, two of them 120.
                request.barRoom += 60;
                depth = std::max(depth, bar->Height());
            }
        }
        request.minimum = MinimumImageWindowSize(docksWidth + request.barRoom, NonDockHeight(form), depth);
        ImageWindowFit fit = FitImageWindow(request);
        SetZoomFactor(fit.fitFactor);
        form->SetBounds(form->Left(), form->Top(), fit.size.cx, fit.size.cy);
    }
    // The last pointer position means nothing in the resized window, so the zoom is anchored at
    // the middle.
    ViewMouseX = -1;
    ApplyZoom();
}

// Above the fitting zoom, the present one is kept and the picture is made to fit. At or below it,
// the kept zoom comes back, or nothing happens when there is none. The kept value is one for all
// windows and stays after use.
void ToggleFitZoom() {
    if (!ActiveImageForm || !ActiveImage) return;
    double fit = FitZoom(ActiveImageForm->MaxSize->Width(), ActiveImageForm->MaxSize->Height(), ActiveImage->Width(),
                         ActiveImage->Height());
    if (GetZoomFactor() > fit) {
        PreFitZoom = GetZoomFactor();
        SetZoomFactor(fit);
        ApplyZoom();
    } else if (PreFitZoom != 0.0) {
        SetZoomFactor(PreFitZoom);
        ApplyZoom();
    }
}

// Needs MainForm. Both failures show a message and leave through Abort with the previous window
// still active. On success the new window is active and in the table; showing it is left to the
// caller.
void NewImageWindow(int width, int height, const std::string& name) {
    POINT at;
    // A new window is set one caption height right and down of the active one. When that is an
    // untouched startup blank, or there is none, it goes below the main window instead.
    if (ImageFormCount > 0 && ActiveImageForm && !(ActiveImage->startupBlank && ActiveImage->changes == 0))
        at = {ActiveImageForm->Left() + CaptionHeight, ActiveImageForm->Top() + CaptionHeight};
    else
        at = {std::max(0, MainForm->Left()), MainForm->Top() + MainForm->Height() - 1};

    // Checked before anything is created, so there is nothing to undo.
    if (ImageFormCount >= kMaxImageForms) {
        currentHost->LangMessageBox("NoMem", "Err", MB_ICONEXCLAMATION);
        Abort();
    }
    TImageForm* previousForm = ImageFormCount > 0 ? ActiveImageForm : nullptr;
    if (previousForm) previousForm->StatusBar->Panels[0]->SetText("");

    TImageForm* form = nullptr;
    Application->CreateForm(form);
    // Below a strip or a window that another screen left off this one.
    const RECT placed = KeepOnPresentMonitor({at.x, at.y, at.x + form->Width(), at.y + form->Height()});
    form->SetBounds(placed.left, placed.top, form->Width(), form->Height());
    // Fitting measures the laid-out scroll box: the window and its aligned
    // children must exist before the form is first shown.
    form->Handle();
    currentHost->HideToolPreview();
    UDBuffer* previousImage = ActiveImage;
    ActiveImage = &form->document;
    if (!form->document.Alloc({width, height}) || form->document.Empty()) {
        // The previous window and its document are untouched: it stays active.
        ActiveImage = previousImage;
        if (previousForm) previousForm->StatusBar->Panels[0]->SetText(currentHost->ColorModeLetter());
        // The form is not registered yet, so its FormDestroy returns at once and leaves the table
        // and the active window alone.
        delete form;
        currentHost->LangMessageBox("NoMem", "Err", MB_ICONEXCLAMATION);
        Abort();
    }

    form->document.Buffer::Box(Rect{0, 0, width - 1, height - 1}, BackgroundPixel());
    // The background fill is no change by the user; with the count at 0 the untouched picture
    // closes without a question.
    form->document.changes = 0;
    form->document.noFile = 1;
    if (name.empty()) form->document.untitledNumber = UntitledCount++;
    form->ShowBuf->SetBuffer(&form->document);

    if (previousForm && previousForm->Maximized()) form->SetWindowState(wsMaximized);
    const int index = ImageFormCount;
    ImageForms[index] = form;
    ActiveImageForm = form;

    if (MaxQX) {
        form->SetWindowState(wsMaximized);
        if (MainForm->Toolbar->Visible()) MainForm->Toolbar->DockTo(form->LeftDock);
        if (MainForm->Palettebar->Visible()) MainForm->Palettebar->DockTo(form->RightDock);
    }

    // Must come before SizeWindow, which reads the zoom from this control and would otherwise
    // start from the previous window's.
    MainForm->Zoom->SetPosition(form->zoomPos);
    SizeWindow(form);
    form->windowIndex = index;

    form->ShowBuf->Cursor = currentHost->ToolCursor();
    form->StatusBar->Panels[0]->SetText(currentHost->ColorModeLetter());
    currentHost->SetClipView();

    const bool expert = Level != 0;
    form->AntiAliasBtn->SetVisible(expert);
    form->InstBrushBtn->SetVisible(expert);
    if (!expert) {
        // Two hidden buttons of 14 free 28, so what follows them moves left: the progress controls
        // go from 44 to 16, and panel 0 shrinks by the same amount.
        form->ProgressBar->Tag -= 28;
        form->CancelProgressBtn->SetLeft(form->CancelProgressBtn->Left() - 28);
        form->StatusBar->Panels[0]->SetWidth(form->StatusBar->Panels[0]->Width() - 28);
    }
    form->AntiAliasBtn->Hint = LangText("AABtn");
    form->InstBrushBtn->Hint = LangText("IBBtn");

    if (TMenuItem* menu = WindowMenu()) {
        auto* item = new TMenuItem(MainForm);
        item->SetCaption(ImageShortName(form->document));
        // The slot is read from the item's place in the menu at each click. Closing a window
        // shifts the later ones, so an index captured here would go out of date.
        item->OnClick = [item](TObject*) {
            int i = item->MenuIndex();
            if (i >= 0 && i < ImageFormCount) ActivateImage(i);
        };
        menu->Insert(index, item);
        form->windowMenuItem = item;
    }
    // Until here, loops over the table and handlers that test registered pass the new window by,
    // so they do not meet it half built.
    ImageFormCount = index + 1;
    form->registered = true;

    if (AlwaysDock) DockToolbars(form, true);
    // Posted, so untouched startup windows are dealt with from the message loop and not in the
    // midst of this creation.
    PostMessageW(MainForm->Handle(), privmsg::CloseStartupImages, 0, 0);
    UpdateCaptionColours();
}

// The order matters: the tool is suspended while the old document is still active, then the
// globals and the zoom change, and the tool resumes once the new view is ready. The early return
// for the active window also stops a loop, since SetForegroundWindow can trigger FormActivate,
// which calls this again.
void ActivateImage(int index) {
    if (index < 0 || index >= ImageFormCount) return;
    TImageForm* form = ImageForms[index];
    if (form == ActiveImageForm) return;
    TImageForm* old = ActiveImageForm;
    // Off during the switch, while ActiveImageForm and ActiveImage briefly name different windows.
    MainForm->ActivityTimer->SetEnabled(false);
    currentHost->SuspendTool();
    currentHost->ForgetPointer();
    // Read before anything changes, because the maximised state is handed on to the next window.
    const bool wasMax = old && old->Maximized();
    if (AlwaysDock) DockToolbars(form, true);
    if (old) old->StatusBar->Panels[0]->SetText("");
    ActiveImageForm = form;
    form->StatusBar->Panels[0]->SetText(currentHost->ColorModeLetter());
    // ApplyZoom takes its zoom from this control, so the window's own position must be in it
    // first.
    MainForm->Zoom->SetPosition(form->zoomPos);
    ActiveImage = &form->document;
    currentHost->SetClipView();
    ApplyZoom();
    if (wasMax) {
        form->SetWindowState(wsMaximized);
        DockToolbars(form, true);
    } else if (form->Minimized()) {
        if (form->HandleAllocated()) ShowWindow(form->Handle(), SW_RESTORE);
    }
    if (form->HandleAllocated() && form->Visible()) SetForegroundWindow(form->Handle());
    currentHost->ResumeTool();
    if (ActiveImage->outline) ScaleOutline(*ActiveImage);
    MainForm->ActivityTimer->SetEnabled(true);
    UpdateCaptionColours();
}

void UpdateCaptionColours() {
    for (int i = 0; i < ImageFormCount; ++i) {
        TMarsCaption* cap = ImageForms[i]->Cap;
        bool active = ImageForms[i] == ActiveImageForm;
        TColor begin = active ? clActiveCaption : clInactiveCaption;
        TColor end = active ? ActiveCaptionColor : InactiveCaptionColor;
        // Both pairs get the same colours, so the caption marks the program's active image window
        // even while another window has the focus.
        cap->ActiveBeginColor = begin;
        cap->InactiveBeginColor = begin;
        cap->ActiveEndColor = end;
        cap->InactiveEndColor = end;
        cap->Update();
    }
}

void UpdateCaption(TImageForm* form, int mode) {
    if (!form) return;
    // Mode 1 stands for minimised and 2 for not minimised; 0 asks the window. Callers that run
    // ahead of a state change pass the coming mode.
    if (mode == 0) mode = form->Minimized() ? 1 : 2;
    ImageCaptions captions = MakeImageCaptions(form->document, GetZoomFactor(), mode == 1);
    form->SetCaption(captions.window);
    form->Cap->Caption = captions.gradient;
    form->Cap->Update();
    if (form->windowMenuItem) form->windowMenuItem->SetCaption(captions.window);
}

// First takes over the bars docked in other image windows, left to left and right to right, then
// on request the main window's visible bars that float.
void DockToolbars(TImageForm* form, bool withMainBars) {
    if (!form) return;
    for (int i = 0; i < ImageFormCount; ++i) {
        TImageForm* other = ImageForms[i];
        if (other == form) continue;
        for (TToolbar97* bar : other->LeftDock->Toolbars()) bar->DockTo(form->LeftDock);
        for (TToolbar97* bar : other->RightDock->Toolbars()) bar->DockTo(form->RightDock);
    }
    if (withMainBars && MainForm) {
        // A bar that is docked already, in this window or elsewhere, is not floating and stays
        // where it is.
        if (MainForm->Toolbar->Visible() && MainForm->Toolbar->Floating()) MainForm->Toolbar->DockTo(form->LeftDock);
        if (MainForm->Palettebar->Visible() && MainForm->Palettebar->Floating())
            MainForm->Palettebar->DockTo(form->RightDock);
    }
    KeepDockedBarsWhole(form);
}

// FollowStrip works on copies in table order, and the results are written back by index, with
// SetBounds called only where a box changed.
void FollowStripWithImageWindows(const WindowBox& before, const WindowBox& after) {
    std::vector<StripFollower> windows;
    for (int i = 0; i < ImageFormCount; ++i) {
        TImageForm* f = ImageForms[i];
        windows.push_back({{f->Left(), f->Top(), f->Width(), f->Height()}, f->Maximized(), f->stripRestTop});
    }
    FollowStrip(windows, before, after, WorkArea);
    for (int i = 0; i < ImageFormCount; ++i) {
        TImageForm* f = ImageForms[i];
        const WindowBox& b = windows[size_t(i)].box;
        f->stripRestTop = windows[size_t(i)].restTop;
        // A minimised window keeps its updated rest position but is not moved.
        if (f->Minimized()) continue;
        if (b.left != f->Left() || b.top != f->Top() || b.width != f->Width() || b.height != f->Height()) {
            f->SetBounds(b.left, b.top, b.width, b.height);
            NeighboursStale = true;
        }
    }
}

// FindNeighbours answers with places in the candidate list, which match the table's slots. They
// are stored as pointers, which stay right when slots shift; FormDestroy removes those to a
// closing window.
void RebuildNeighbours() {
    std::vector<NeighbourCandidate> candidates;
    for (int i = 0; i < ImageFormCount; ++i) {
        TImageForm* f = ImageForms[i];
        candidates.push_back({{f->Left(), f->Top(), f->Width(), f->Height()}, f->Minimized()});
    }
    auto lists = FindNeighbours(candidates);
    for (int i = 0; i < ImageFormCount; ++i) {
        ImageForms[i]->neighbours.clear();
        for (const Neighbour& n : lists[size_t(i)]) ImageForms[i]->neighbours.push_back({n.side, ImageForms[n.index]});
    }
}

void MakeStartupBlankWindow() {
    if (!MainForm || MainForm->ShuttingDown) return;
    try {
        NewImageWindow(416, 312, "");
    } catch (const EAbort&) {
        // NewImageWindow has already told the user, so the abort ends quietly here.
        return;
    }
    // Marks the window as one that CloseUntouchedStartupWindows may close for as long as it has no
    // changes.
    ActiveImage->startupBlank = 1;
    UpdateCaption(ActiveImageForm, 0);
    ActiveImageForm->Show();
    SizeWindow(ActiveImageForm);
    currentHost->ResumeTool();
}

void CloseUntouchedStartupWindows() {
    if (ImageFormCount <= 1) return;
    // Gathered before the first close, so the walk through the table does not depend on what
    // closing does to it.
    std::vector<TImageForm*> untouched;
    for (int i = 0; i < ImageFormCount; ++i)
        if (ImageForms[i]->document.startupBlank && ImageForms[i]->document.changes == 0) untouched.push_back(ImageForms[i]);
    for (TImageForm* f : untouched) {
        if (ImageFormCount <= 1) break;
        f->Close();
    }
}

// Goes from the last slot down, so removing a window does not shift those still to come. The first
// refusal stops it with false, and windows closed by then stay closed.
bool CloseAllImages() {
    for (int i = ImageFormCount - 1; i >= 0; --i) {
        // The table may have shrunk by more than one window while a close or its question ran.
        if (i >= ImageFormCount) continue;
        TImageForm* form = ImageForms[i];
        CloseCancelled = false;
        form->Close();
        if (CloseCancelled) return false;
        // A closed window goes before the next question: freed from inside
        // that question's loop, it would hand the activation on to another
        // window under the box.
        if (Application && form->Releasing()) Application->FreeReleasedForm(form);
    }
    return true;
}

void TMainForm::ZoomClick(TObject*, TUDBtnType button) {
    Zoom->SetPosition(ZoomPositionAfterClick(Zoom->Position(), button == btNext, (KeyboardShiftState() & ssShift) != 0));
    CloseOpenPopups();
    // The position was set directly and not through SetZoomFactor, which would have scaled the
    // outline.
    if (ActiveImage && ActiveImage->outline) ScaleOutline(*ActiveImage);
    ApplyZoom();
}
