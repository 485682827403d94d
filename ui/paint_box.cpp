/*
 * Gives a new paint box its starting size, 105 by 105.
 */
#include "paint_box.h"

TPaintBox::TPaintBox(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 105, 105); }
