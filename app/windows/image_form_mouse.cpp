// The image window's mouse handlers: thin calls into the mouse dispatch.
#include "input/mouse_dispatch.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {
// Presses are refused while a load, save or filter runs.
bool PressAllowed() { return !CurrentImageWindowHost().OperationRunning(); }

// Adds the pressed button to the key state: 0 is left, 1 is right and any other value is taken as
// middle.
TShiftState WithButton(TShiftState shift, TMouseButton button) {
    return shift | (button == 0 ? ssLeft : button == 1 ? ssRight : ssMiddle);
}
}  // namespace

// The view and the scroll box around it have separate handlers, and moving over the bare box
// counts as leaving the picture.
void TImageForm::ConnectMouseEvents() {
    ShowBuf->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        ShowBufMouseDown(s, b, sh, x, y);
    };
    ShowBuf->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { StoreMouseCoords(s, sh, x, y); };
    ShowBuf->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        ShowBufMouseUp(s, b, sh, x, y);
    };
    ShowBuf->OnMouseLeave = [this](TObject* s) { ClearMouseCoords(s); };
    MaxSize->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        MaxSizeMouseDown(s, b, sh, x, y);
    };
    MaxSize->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { ClearMouseCoords2(s, sh, x, y); };
    // Needs ShowBuf->OnMouseUp to be set already. Sharing it ends a drag whichever of the two
    // controls gets the release.
    MaxSize->OnMouseUp = ShowBuf->OnMouseUp;
}

void TImageForm::ShowBufMouseDown(TObject*, TMouseButton button, TShiftState shift, int x, int y) {
    if (ActiveImageForm != this || !PressAllowed()) return;
    mousedispatch::Press(WithButton(shift, button), x, y);
}

void TImageForm::MaxSizeMouseDown(TObject*, TMouseButton button, TShiftState shift, int x, int y) {
    if (ActiveImageForm != this || !PressAllowed()) return;
    // Box coordinates become view coordinates and may lie outside the picture: a press at x 10
    // with the view at 40 gives -30.
    mousedispatch::PressBesidePicture(WithButton(shift, button), x - ShowBuf->Left(), y - ShowBuf->Top());
}

void TImageForm::StoreMouseCoords(TObject*, TShiftState shift, int x, int y) {
    if (ActiveImageForm != this) return;
    mousedispatch::Move(shift, x, y);
}

void TImageForm::ClearMouseCoords(TObject*) {
    if (ActiveImageForm != this) return;
    mousedispatch::Leave();
}

void TImageForm::ClearMouseCoords2(TObject* sender, TShiftState, int, int) { ClearMouseCoords(sender); }

// Has none of the checks made for a press, so a drag still ends when an operation has begun or the
// activation has moved meanwhile.
void TImageForm::ShowBufMouseUp(TObject*, TMouseButton, TShiftState, int, int) { mousedispatch::Release(); }
