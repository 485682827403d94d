/*
 * Shows the active image, scaled down where needed and centred, on a black form that covers the
 * screen. Preview1Click creates the form only when there is a picture; FormShow then suspends the
 * current tool and hands ActiveImage to Buffer1 at the zoom and bounds from FitPreview. A key, a
 * click or loss of activation leads to Close, and FormClose undoes the set-up once, detaching the
 * image before the tool resumes.
 */
#include "windows/preview_form.h"

#include <algorithm>
#include <cmath>

#include "application.h"
#include "document/udbuffer.h"
#include "make.h"
#include "screen.h"
#include "shell/main_form.h"
#include "tool_manager/tool_base.h"
#include "view/view_control.h"
#include "windows/image_forms.h"

// The 1.0 in the minimum stops enlargement, and zoom and sides are rounded down, to at least one
// pixel a side. A 960 x 2160 picture on a 1920 x 1080 screen gives ratios 2.0 and 0.5, so zoom
// 5000, a 480 x 1080 view, left 720 and top 0.
PreviewFit FitPreview(int screenWidth, int screenHeight, int pictureWidth, int pictureHeight) {
    const double s = std::min({double(screenWidth) / std::max(pictureWidth, 1),
                               double(screenHeight) / std::max(pictureHeight, 1), 1.0});
    const int zoom = int(s * 10000);
    const int w = std::max(int(double(pictureWidth) * zoom * 0.0001), 1);
    const int h = std::max(int(double(pictureHeight) * zoom * 0.0001), 1);
    const int left = (screenWidth - w) / 2, top = (screenHeight - h) / 2;
    return {zoom, RECT{left, top, left + w, top + h}};
}

TPreviewForm::TPreviewForm(TComponent* owner) : TForm(owner) {
    Name = "PreviewForm";
    SetBorderStyle(bsNone);
    MaximizeBox = false;
    MinimizeBox = false;
    SetColor(clBlack);
    KeyPreview = true;
    Buffer1 = Make<TBuffer>(this, this, "Buffer1", 0, 0, 1, 1);
    auto mouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { FormMouseDown(s, b, sh, x, y); };
    Buffer1->OnMouseDown = mouseDown;
    OnMouseDown = mouseDown;
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnDeactivate = [this](TObject* s) { FormDeactivate(s); };
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
}

void TPreviewForm::FormShow(TObject*) {
    if (!suspended_) {
        SuspendTool();
        suspended_ = true;
    }
    SetBounds(0, 0, Screen->Width(), Screen->Height());
    if (!ActiveImage || ActiveImage->Empty()) return;
    const PreviewFit fit = FitPreview(Width(), Height(), ActiveImage->Width(), ActiveImage->Height());
    Buffer1->SetBuffer(ActiveImage);
    Buffer1->SetZoom(fit.zoom + 65536 * 10000);
    Buffer1->SetBounds(fit.bounds.left, fit.bounds.top, fit.bounds.right - fit.bounds.left,
                       fit.bounds.bottom - fit.bounds.top);
}

void TPreviewForm::FormKeyDown(TObject*, WORD& key, TShiftState) {
    key = 0;
    Close();
}

void TPreviewForm::FormMouseDown(TObject*, TMouseButton, TShiftState, int, int) { Close(); }

void TPreviewForm::FormDeactivate(TObject*) { Close(); }

void TPreviewForm::FormClose(TObject*, TCloseAction& action) {
    action = caFree;
    // Closing can set off FormDeactivate, which calls Close again; the flag lets the clean-up and
    // Release run once.
    if (closing_) return;
    closing_ = true;
    Buffer1->SetBuffer(nullptr);
    if (suspended_) {
        suspended_ = false;
        ResumeTool();
    }
    Release();
}

// Window > Preview: shown without waiting; it frees itself when it closes.
void TMainForm::Preview1Click(TObject*) {
    if (!ActiveImage || ActiveImage->Empty()) return;
    auto* form = new TPreviewForm(Application);
    form->Show();
    form->BringToFront();
}
