/*
 * Wraps a system combo box in a container window and keeps the items and the selection on this
 * side, so both outlive the window. Setters update the kept values first and then the inner window
 * if there is one; a pick by the user comes back as WM_COMMAND and updates itemIndex_ before
 * OnChange runs.
 */
#include "combo_box.h"

#include "exception.h"

namespace {
constexpr int kDropDownHeight = 200;
}

TComboBox::TComboBox(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 145, 24); }

void TComboBox::SetItems(const std::vector<std::string>& items) {
    items_ = items;
    itemIndex_ = -1;
    FillListWindow();
}

void TComboBox::SetItemIndex(int index) {
    itemIndex_ = index >= 0 && index < int(items_.size()) ? index : -1;
    // CB_SETCURSEL sends no CBN_SELCHANGE, so setting the index from code doesn't run OnChange; -1
    // clears the selection.
    if (HWND list = ListWindow()) SendMessageW(list, CB_SETCURSEL, WPARAM(itemIndex_), 0);
}

std::string TComboBox::Text() const { return itemIndex_ >= 0 ? items_[size_t(itemIndex_)] : std::string(); }

// The inner window is destroyed along with the container while list_ keeps the old handle, so it
// is checked before use.
HWND TComboBox::ListWindow() const { return list_ && IsWindow(list_) ? list_ : nullptr; }

void TComboBox::CreateHandle() {
    if (HandleAllocated()) return;
    TControl::CreateHandle();
    // A combo box's height includes its dropped list: at the default height of 24 it is made 224
    // high.
    list_ = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ListStyle(), 0, 0, Width(),
                            Height() + kDropDownHeight, Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!list_) throw EWin32Error::FromLastError("CreateWindowEx");
    SendMessageW(list_, WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    FillListWindow();
}

// Tab walks into the container to the list inside.
void TComboBox::CreateParams(CreateParamsRec& p) {
    TControl::CreateParams(p);
    p.exStyle |= WS_EX_CONTROLPARENT;
}

void TComboBox::FillListWindow() {
    HWND list = ListWindow();
    if (!list) return;
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items_) SendMessageW(list, CB_ADDSTRING, 0, LPARAM(Utf8ToWide(item).c_str()));
    SendMessageW(list, CB_SETCURSEL, WPARAM(itemIndex_), 0);
}

void TComboBox::Resized() {
    if (HWND list = ListWindow()) MoveWindow(list, 0, 0, Width(), Height() + kDropDownHeight, TRUE);
    TControl::Resized();
}

void TComboBox::WndProc(TMessage& msg) {
    if (msg.Msg == WM_COMMAND && HWND(msg.LParam) == list_ && HIWORD(msg.WParam) == CBN_SELCHANGE) {
        int picked = int(SendMessageW(list_, CB_GETCURSEL, 0, 0));
        itemIndex_ = picked >= 0 && picked < int(items_.size()) ? picked : -1;
        if (OnChange) OnChange(this);
        msg.Result = 0;
        return;
    }
    TControl::WndProc(msg);
}
