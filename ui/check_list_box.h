#pragma once
#include <vector>

#include "list_box.h"

enum TCheckBoxState { cbUnchecked = 0, cbChecked = 1, cbGrayed = 2 };

// A list whose lines each carry a check box that may also show a grayed
// (mixed) state. A click on the box or Space on the selected line steps its
// state (clear to grayed when AllowGrayed, else to ticked; grayed to ticked;
// ticked to clear) and runs OnClickCheck.
// The list is owner-drawn: the system's list has no check boxes of its own.
class TRxCheckListBox : public TListBox {
public:
    explicit TRxCheckListBox(TComponent* owner);

    bool AllowGrayed = true;
    // Out-of-range indices read cbUnchecked and are ignored when set.
    TCheckBoxState State(int index) const;
    void SetState(int index, TCheckBoxState state);
    // Steps a line's state as a click on its box does.
    void Toggle(int index);

    TNotifyEvent OnClickCheck;

protected:
    std::string WindowClassName() const override { return "TRxCheckListBox"; }
    void CreateParams(CreateParamsRec& params) override;
    bool Reflected(TMessage& msg) override;
    void WndProc(TMessage& msg) override;

private:
    void DrawItem(const DRAWITEMSTRUCT& item);
    void RedrawLine(int index);
    mutable std::vector<TCheckBoxState> states_;
};
