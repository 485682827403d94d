/*
 * Sets the size, lets a pressed button be released again, and points Glyph at the button's own
 * Picture.
 */
#include "picture_button.h"

TPictureButton::TPictureButton(TComponent* owner) : TToolbarButton97(owner) {
    SetBounds(0, 0, 21, 21);
    AllowAllUp = true;
    Glyph = &Picture;
}
