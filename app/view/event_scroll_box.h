#pragma once
#include "scroll_box.h"

// The scroll box of the image windows: reports each scroll, after the box
// has moved its children, so the window can follow (clip view, previews).
class TEventScrollBox : public TScrollBox {
public:
    explicit TEventScrollBox(TComponent* owner) : TScrollBox(owner) {}

    TNotifyEvent OnScrollHorz;
    TNotifyEvent OnScrollVert;

protected:
    std::string WindowClassName() const override { return "TEventScrollBox"; }
    void WndProc(TMessage& msg) override;
};
