// The Window menu: the list of image windows, previous and next, cascade and
// fitting the window to its picture.
#include <string>

#include "document/udbuffer.h"
#include "shell/main_form.h"
#include "shell/window_menu.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {
// Gives -1 when the active form is null or not in the table; the callers treat that as a case of
// its own.
int ActiveIndex() {
    for (int i = 0; i < ImageFormCount; ++i)
        if (ImageForms[i] == ActiveImageForm) return i;
    return -1;
}
}  // namespace

std::string WindowMenuCaption(int index, const UDBuffer& document) {
    // A blank before the one-digit numbers lines the names up.
    return "[" + std::string(index < 9 ? " " : "") + std::to_string(index + 1) + "] " + DisplayName(document);
}

// Captions, check marks and indices are all set anew here, because an index kept in Tag goes stale
// when the table changes. Forms without a menu item are passed over but still use up their number.
void TMainForm::WindowMenuClick(TObject*) {
    for (int i = 0; i < ImageFormCount; ++i) {
        TImageForm* form = ImageForms[i];
        TMenuItem* item = form->windowMenuItem;
        if (!item) continue;
        item->SetCaption(WindowMenuCaption(i, form->document));
        item->SetChecked(&form->document == ActiveImage);
        item->Tag = i;
        item->OnClick = [this](TObject* s) { N1Click(s); };
    }
}

void TMainForm::N1Click(TObject* sender) {
    if (auto* item = dynamic_cast<TMenuItem*>(sender)) ActivateImage(item->Tag);
}

// Wraps from the first window to the last, and also takes the last when none is active.
void TMainForm::PrevImage1Click(TObject*) {
    if (ImageFormCount == 0) return;
    const int i = ActiveIndex();
    ActivateImage(i <= 0 ? ImageFormCount - 1 : i - 1);
}

// With three windows, index 2 goes on to 0; no active window also leads to 0.
void TMainForm::NextImage1Click(TObject*) {
    if (ImageFormCount == 0) return;
    const int i = ActiveIndex();
    ActivateImage(i < 0 || i + 1 >= ImageFormCount ? 0 : i + 1);
}

void TMainForm::Cascade1Click(TObject*) {
    // The first position overlaps the strip's bottom pixel row.
    const POINT first{Left(), Top() + Height() - 1};
    POINT at = first;
    auto next = [&] {
        at.x += CaptionHeight;
        at.y += CaptionHeight;
        // With a work area ending at 1000, an x above 904 starts the cascade again at the first
        // position, so a window's corner stays in reach.
        if (at.x > WorkArea.right - 96 || at.y > WorkArea.bottom - CaptionHeight) at = first;
    };
    // Remembered before the loop activates other windows. This form is left out there and placed
    // last, so that it ends in front and active.
    TImageForm* const active = ActiveImageForm;
    for (int i = 0; i < ImageFormCount; ++i) {
        TImageForm* form = ImageForms[i];
        // A minimized window takes no step of the cascade, so no gap is left for it.
        if (form == active || form->Minimized()) continue;
        form->SetBounds(at.x, at.y, form->Width(), form->Height());
        ActivateImage(i);
        form->BringToFront();
        next();
    }
    if (!active) return;
    for (int i = 0; i < ImageFormCount; ++i)
        if (ImageForms[i] == active) ActivateImage(i);
    // The loop has already stepped past the last window placed, so this one gets the next free
    // position.
    active->SetBounds(at.x, at.y, active->Width(), active->Height());
    active->BringToFront();
}

void TMainForm::FitToImage1Click(TObject*) { SizeWindow(ActiveImageForm); }
