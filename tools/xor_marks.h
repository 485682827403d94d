#pragma once
// Marks drawn by exclusive or (crosses, rubber rectangles, dotted guides)
// shown over the view only: they are drawn into masks laid over parts of the
// picture, and the view shows the picture's pixels with the masks applied.
// The picture itself is never written.
#include <functional>
#include <initializer_list>

#include "buffer.h"
#include "geometry.h"

// Draws the marks into a mask; the mask's bounds are image coordinates and
// it keeps what falls inside them. Draw with exclusive-or colours (bit 31 set).
using XorMarkDraw = std::function<void(Buffer& mask)>;

// Shows the marks `draw` makes inside the given rectangles of the active
// picture (clipped to it), in place of whatever preview was shown.
void ShowXorMarks(std::initializer_list<Rect> areas, const XorMarkDraw& draw);
