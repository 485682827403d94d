/*
 * Raises the scroll events once the base class has handled the message.
 */
#include "view/event_scroll_box.h"

void TEventScrollBox::WndProc(TMessage& msg) {
    TScrollBox::WndProc(msg);
    if (msg.Msg == WM_HSCROLL && OnScrollHorz) OnScrollHorz(this);
    else if (msg.Msg == WM_VSCROLL && OnScrollVert) OnScrollVert(this);
}
