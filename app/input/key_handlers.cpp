// The forms' key handlers: thin calls into the key dispatch.
#include "input/key_dispatch.h"
#include "label.h"
#include "shell/main_form.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

void TImageForm::HotKeys(TObject*, WORD& key, TShiftState shift) { ImageFormKeyDown(this, key, shift); }

void TImageForm::FormKeyUp(TObject*, WORD& key, TShiftState shift) { ImageFormKeyUp(this, key, shift); }

// The main window has no key handling of its own: keys go to the active image window, and with no
// such window they do nothing here, Help and Alt+F4 included.
void TMainForm::HotKeys(TObject* sender, WORD& key, TShiftState shift) {
    if (ActiveImageForm) ActiveImageForm->HotKeys(sender, key, shift);
}

void TMainForm::FormKeyUp(TObject* sender, WORD& key, TShiftState shift) {
    if (ActiveImageForm) ActiveImageForm->FormKeyUp(sender, key, shift);
}

void TMainForm::LabelClick(TObject* sender) {
    auto* label = dynamic_cast<TLabel*>(sender);
    // BM_CLICK makes a button act as if clicked, so the label extends its button's click area.
    if (label && label->FocusControl && label->FocusControl->HandleAllocated())
        SendMessageW(label->FocusControl->Handle(), BM_CLICK, 0, 0);
}
