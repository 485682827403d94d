/*
 * Creates a blank picture in one step and shows its window in another; the two are linked only by
 * the active-window globals that NewImageWindow sets.
 */
#include "windows/blank_image.h"

#include "document/udbuffer.h"
#include "shell/main_form.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

void CreateBlankImage() {
    // Read before NewImageWindow, which replaces ActiveImageForm with the new window.
    const bool maximized = ActiveImageForm && ActiveImageForm->Maximized();
    NewImageWindow(MainForm->NewWidth, MainForm->NewHeight, "");
    ActiveImage->Buffer::Box(Rect{0, 0, ActiveImage->Width() - 1, ActiveImage->Height() - 1},
                             PixelOfColor(MainForm->BackCol->Color()));
    ApplyZoom();
    PresentNewImageWindow(maximized);
}

void PresentNewImageWindow(bool maximized) {
    if (maximized) {
        ActiveImageForm->SetWindowState(wsMaximized);
        DockToolbars(ActiveImageForm, true);
    }
    UpdateCaption(ActiveImageForm, 2);
    ActiveImageForm->Show();
    ActiveImageForm->BringToFront();
    SizeWindow(ActiveImageForm);
}
