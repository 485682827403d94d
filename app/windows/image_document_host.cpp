/*
 * Implements the document layer's host interface on top of the image windows. Invalidation goes to
 * the active window, while marching ants go to whichever window in the table owns the given
 * document. One static host object is registered and stays valid until the program ends.
 */
#include "windows/image_document_host.h"

#include <algorithm>
#include <cmath>

#include "windows/image_form.h"
#include "windows/image_forms.h"
#include "shell/main_form.h"

namespace {
class ImageDocumentHost : public DocumentHost {
public:
    float ZoomFactor() override { return float(GetZoomFactor()); }

    void InvalidateActiveView() override {
        if (ActiveImageForm) ActiveImageForm->ShowBuf->Invalidate();
    }

    void InvalidateImageRect(int x1, int y1, int x2, int y2) override {
        if (!ActiveImageForm || !ActiveImageForm->ShowBuf->HandleAllocated()) return;
        double z = GetZoomFactor();
        // The corners may come in either order and are inclusive, hence the added 1 before
        // scaling. Rounding outward keeps partly covered pixels: at zoom 0.5, x from 3 to 5 gives
        // left 1 and right 3.
        RECT r{LONG(std::floor(std::min(x1, x2) * z)), LONG(std::floor(std::min(y1, y2) * z)),
               LONG(std::ceil((std::max(x1, x2) + 1) * z)), LONG(std::ceil((std::max(y1, y2) + 1) * z))};
        InvalidateRect(ActiveImageForm->ShowBuf->Handle(), &r, FALSE);
    }

    void DrawAntsOnView(UDBuffer& document, bool advance) override {
        TImageForm* form = nullptr;
        for (int i = 0; i < ImageFormCount && !form; ++i)
            if (&ImageForms[i]->document == &document) form = ImageForms[i];
        if (!form || !form->ShowBuf->HandleAllocated()) {
            // Nothing to draw on; the phase still moves on.
            DrawMarchingAnts(document, advance, AntsCanvas{});
            return;
        }
        HWND view = form->ShowBuf->Handle();
        HDC dc = GetDC(view);
        AntsCanvas canvas;
        canvas.dc = dc;
        canvas.origin = {0, 0};
        // A negative view position is the distance scrolled; a view centred at a positive position
        // counts as unscrolled.
        canvas.scroll = {std::max(0, -form->ShowBuf->Left()), std::max(0, -form->ShowBuf->Top())};
        canvas.clientSize = {form->MaxSize->ClientWidth(), form->MaxSize->ClientHeight()};
        DrawMarchingAnts(document, advance, canvas);
        ReleaseDC(view, dc);
    }

    void SetActivityTimer(bool on) override {
        if (MainForm) MainForm->ActivityTimer->SetEnabled(on);
    }
};
}  // namespace

void InstallImageDocumentHost() {
    static ImageDocumentHost host;
    SetDocumentHost(&host);
}
