/*
 * Gives a new image control its starting size, 105 by 105.
 */
#include "image.h"

TImage::TImage(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 105, 105); }
