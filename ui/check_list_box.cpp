/*
 * Draws a check box before each line of a system list and keeps the box states beside it, by line
 * index. Clicks on the box area and the space bar both go through Toggle, which works out the next
 * state, stores it with SetState and then runs OnClickCheck. SetState only invalidates the line;
 * the list then asks for it through WM_DRAWITEM, which arrives in Reflected and ends in DrawItem.
 */
#include "check_list_box.h"

#include <algorithm>

namespace {
constexpr int BoxWidth = 16;  // room for the check box before the text
}

TRxCheckListBox::TRxCheckListBox(TComponent* owner) : TListBox(owner) {}

void TRxCheckListBox::CreateParams(CreateParamsRec& p) {
    TListBox::CreateParams(p);
    // LBS_HASSTRINGS makes the owner-drawn list keep the text itself; without it, strings added
    // would be stored as bare item data.
    p.style |= LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
}

TCheckBoxState TRxCheckListBox::State(int index) const {
    if (index < 0 || index >= int(Items().size())) return cbUnchecked;
    // The states grow to match the items only when asked for, hence mutable; lines not set yet
    // read as clear.
    if (states_.size() < Items().size()) states_.resize(Items().size(), cbUnchecked);
    return states_[size_t(index)];
}

void TRxCheckListBox::SetState(int index, TCheckBoxState state) {
    if (index < 0 || index >= int(Items().size())) return;
    if (states_.size() < Items().size()) states_.resize(Items().size(), cbUnchecked);
    states_[size_t(index)] = state;
    RedrawLine(index);
}

void TRxCheckListBox::Toggle(int index) {
    if (index < 0 || index >= int(Items().size())) return;
    // Clear goes to grayed when that is allowed, grayed to ticked, ticked to clear.
    TCheckBoxState next = cbChecked;
    switch (State(index)) {
    case cbUnchecked: next = AllowGrayed ? cbGrayed : cbChecked; break;
    case cbChecked: next = cbUnchecked; break;
    case cbGrayed: next = cbChecked; break;
    }
    SetState(index, next);
    if (OnClickCheck) OnClickCheck(this);
}

void TRxCheckListBox::RedrawLine(int index) {
    if (!HandleAllocated()) return;
    RECT r;
    if (SendMessageW(Handle(), LB_GETITEMRECT, WPARAM(index), LPARAM(&r)) != LB_ERR) InvalidateRect(Handle(), &r, TRUE);
}

void TRxCheckListBox::DrawItem(const DRAWITEMSTRUCT& d) {
    // An empty list with the focus sends item -1.
    if (int(d.itemID) < 0) return;
    bool selected = d.itemState & ODS_SELECTED;
    FillRect(d.hDC, &d.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    RECT box = d.rcItem;
    box.right = box.left + BoxWidth;
    int side = std::min<int>(13, box.bottom - box.top);
    box.left += 1;
    box.top += (d.rcItem.bottom - d.rcItem.top - side) / 2;
    box.right = box.left + side;
    box.bottom = box.top + side;
    UINT flags = DFCS_BUTTONCHECK | DFCS_FLAT;
    TCheckBoxState s = State(int(d.itemID));
    if (s != cbUnchecked) flags |= DFCS_CHECKED;
    // Grayed shows as a tick drawn inactive, so it carries both flags.
    if (s == cbGrayed) flags |= DFCS_INACTIVE;
    DrawFrameControl(d.hDC, &box, DFC_BUTTON, flags);
    if (int(d.itemID) < int(Items().size())) {
        RECT text = d.rcItem;
        text.left += BoxWidth + 2;
        SetBkMode(d.hDC, TRANSPARENT);
        SetTextColor(d.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        std::wstring w = Utf8ToWide(Items()[d.itemID]);
        DrawTextW(d.hDC, w.c_str(), int(w.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    if (d.itemState & ODS_FOCUS) DrawFocusRect(d.hDC, &d.rcItem);
}

bool TRxCheckListBox::Reflected(TMessage& msg) {
    if (msg.Msg == WM_DRAWITEM) {
        DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(msg.LParam));
        msg.Result = TRUE;
        return true;
    }
    return TListBox::Reflected(msg);
}

void TRxCheckListBox::WndProc(TMessage& msg) {
    if (msg.Msg == WM_LBUTTONDOWN && short(LOWORD(msg.LParam)) < BoxWidth) {
        // The list handles the press first, so the line is selected before OnClickCheck runs.
        TListBox::WndProc(msg);
        LRESULT hit = SendMessageW(Handle(), LB_ITEMFROMPOINT, 0, msg.LParam);
        // The high word is nonzero when the point lies outside the client area, where the low word
        // still names the nearest line.
        if (!HIWORD(hit)) Toggle(int(LOWORD(hit)));
        return;
    }
    if (msg.Msg == WM_KEYDOWN && msg.WParam == VK_SPACE) {
        Toggle(ItemIndex());
        msg.Result = 0;
        return;
    }
    // The space also arrives as a character, which the list would take as a search for a line
    // starting with it.
    if (msg.Msg == WM_CHAR && msg.WParam == ' ') {
        msg.Result = 0;
        return;
    }
    TListBox::WndProc(msg);
}
