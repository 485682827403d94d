/*
 * Keeps the lines and the selected index in the object and mirrors them in the system's list box.
 * They can therefore be set before the window exists: CreateHandle copies them into it through
 * FillWindow. In the other direction, Reflected takes the user's selection from the window's
 * notifications back into itemIndex_.
 */
#include "list_box.h"

TListBox::TListBox(TComponent* owner) : TSystemControl(owner) { SetBounds(0, 0, 121, 97); }

void TListBox::CreateParams(CreateParamsRec& p) {
    TSystemControl::CreateParams(p);
    p.style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL;
    p.exStyle |= WS_EX_CLIENTEDGE;
}

void TListBox::CreateHandle() {
    if (HandleAllocated()) return;
    TSystemControl::CreateHandle();
    FillWindow();
}

void TListBox::FillWindow() {
    if (!HandleAllocated()) return;
    SendMessageW(Handle(), LB_RESETCONTENT, 0, 0);
    if (ItemHeight > 0) SendMessageW(Handle(), LB_SETITEMHEIGHT, 0, MAKELPARAM(ItemHeight, 0));
    for (const std::string& item : items_) SendMessageW(Handle(), LB_ADDSTRING, 0, LPARAM(Utf8ToWide(item).c_str()));
    // An index of -1 clears the selection.
    SendMessageW(Handle(), LB_SETCURSEL, WPARAM(itemIndex_), 0);
}

void TListBox::SetItems(const std::vector<std::string>& items) {
    items_ = items;
    itemIndex_ = -1;
    FillWindow();
}

void TListBox::SetItemIndex(int index) {
    itemIndex_ = index >= 0 && index < int(items_.size()) ? index : -1;
    // LB_SETCURSEL sends no LBN_SELCHANGE, so a selection made by the program doesn't run OnClick.
    if (HandleAllocated()) SendMessageW(Handle(), LB_SETCURSEL, WPARAM(itemIndex_), 0);
}

bool TListBox::Reflected(TMessage& msg) {
    if (msg.Msg != WM_COMMAND) return false;
    switch (HIWORD(msg.WParam)) {
    case LBN_SELCHANGE: {
        int picked = int(SendMessageW(Handle(), LB_GETCURSEL, 0, 0));
        // Stored before OnClick runs, so the handler reads the new ItemIndex.
        itemIndex_ = picked >= 0 && picked < int(items_.size()) ? picked : -1;
        if (OnClick) OnClick(this);
        break;
    }
    case LBN_DBLCLK:
        if (OnDblClick) OnDblClick(this);
        break;
    default:
        return false;
    }
    msg.Result = 0;
    return true;
}
