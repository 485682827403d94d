/*
 * Starts a toolbar button as non-flat and 25 pixels square.
 */
#include "speed_button.h"

TSpeedButton::TSpeedButton(TComponent* owner) : TToolbarButton97(owner) {
    SetFlat(false);
    SetBounds(0, 0, 25, 25);
}
