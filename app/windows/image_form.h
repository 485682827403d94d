#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "dock.h"
#include "view/event_scroll_box.h"
#include "form.h"
#include "gradient_caption.h"
#include "menu.h"
#include "panel.h"
#include "progress_bar.h"
#include "speed_button.h"
#include "status_bar.h"
#include "toolbar_button.h"
#include "document/udbuffer.h"
#include "view/view_control.h"

class TImageForm;

// A window whose edge touches an edge of its owner: side 0 the neighbour lies
// above, 1 to the right, 2 below, 3 to the left.
struct NDesc {
    int side;
    TImageForm* window;
};

// The window of one open image: the document, its view in a scroll box, a
// status bar with progress and two setting buttons, and docks at both sides
// into which the main window's bars may dock.
class TImageForm : public TForm {
public:
    explicit TImageForm(TComponent* owner);
    ~TImageForm() override;

    TMarsCaption* Cap;
    TDock97* LeftDock;
    TDock97* RightDock;
    TPanel* ImagePanel;
    TEventScrollBox* MaxSize;
    TBuffer* ShowBuf;
    TFriendlyStatusBar* StatusBar;
    TSpeedButton* CancelProgressBtn;
    TDSProgress* ProgressBar;
    TToolbarButton97* AntiAliasBtn;
    TToolbarButton97* InstBrushBtn;

    UDBuffer document;
    int windowIndex = 0;
    short zoomPos = 1;
    double zoomValue = 1.0;
    std::vector<NDesc> neighbours;
    unsigned char visit = 0;
    // Where the growing strip pushed the window down from (kNotPushed: it
    // was not pushed); it goes back there when the strip shrinks.
    int stripRestTop = -0x7FFFFFFF;

    void FormActivate(TObject* sender);
    void FormCloseQuery(TObject* sender, bool& canClose);
    // The question a changed picture gets before it goes ("... has been
    // changed. Save the changes?"): Yes saves it. True when it may go:
    // unchanged, answered No (`discarded` set) or saved. False after Cancel
    // (offered only with `withCancel`) or a save that failed or was cancelled.
    bool MayLetChangesGo(bool withCancel, bool& discarded);
    // The change mark (`ChangeCount::Mark`) of the pixels the user answered
    // No to when the session was to end; none when not asked.
    std::optional<uint64_t> sessionEndDiscards;
    void FormDestroy(TObject* sender);
    void MaxSizeResize(TObject* sender);
    void MaxSizeScroll(TObject* sender);
    void ShowBufPaint(TObject* sender);
    void CancelProgressBtnClick(TObject* sender);
    void AntiAliasBtnClick(TObject* sender);
    void InstBrushBtnClick(TObject* sender);
    // Keys of the window and, by key preview, of its controls (input/key_handlers.cpp).
    void HotKeys(TObject* sender, WORD& key, TShiftState shift);
    void FormKeyUp(TObject* sender, WORD& key, TShiftState shift);

    // The view's mouse events for the current tool (image_form_mouse.cpp).
    void ShowBufMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void MaxSizeMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void StoreMouseCoords(TObject* sender, TShiftState shift, int x, int y);
    void ClearMouseCoords(TObject* sender);
    void ClearMouseCoords2(TObject* sender, TShiftState shift, int x, int y);
    void ShowBufMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void ConnectMouseEvents();

    void WMGetMinMaxInfo(TMessage& msg);
    void WMSysCommand(TMessage& msg);
    void WMMoving(TMessage& msg);
    void WMSizing(TMessage& msg);
    void Dispatch(TMessage& msg) override;

    bool Minimized() { return WindowState() == wsMinimized; }
    bool Maximized() { return WindowState() == wsMaximized; }
    // Makes the bars in both docks float.
    void FloatDockedBars();

    // Set once the window is in the table (NewImageWindow's last steps).
    bool registered = false;
    TMenuItem* windowMenuItem = nullptr;

protected:
    std::string WindowClassName() const override { return "TImageForm"; }
    void CreateParams(CreateParamsRec& params) override;
};
