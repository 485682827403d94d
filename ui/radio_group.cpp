/*
 * Shows a list of strings as radio buttons inside an etched frame with a caption. SetItems brings
 * buttons_ to the length of the list, then captions, places and checks the buttons. The chosen
 * index is not stored but read from the buttons, so a click needs no bookkeeping here.
 */
#include "radio_group.h"

#include <algorithm>

namespace {
constexpr int kFrameTop = 16;  // below the caption
constexpr int kInset = 8;
}  // namespace

TRadioGroup::TRadioGroup(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 185, 105); }

void TRadioGroup::CreateParams(CreateParamsRec& p) {
    TControl::CreateParams(p);
    // Tab and the arrow keys reach the buttons inside.
    p.exStyle |= WS_EX_CONTROLPARENT;
}

void TRadioGroup::SetItems(const std::vector<std::string>& items) {
    // Read before any button goes, since the choice lives in the buttons. With index 2 kept and
    // only two new items, no button matches at the end and ItemIndex gives -1.
    const int kept = ItemIndex();
    // The surplus is deleted before resize drops its pointers; the buttons that remain are reused
    // and only get new captions.
    for (size_t i = items.size(); i < buttons_.size(); ++i) delete buttons_[i];
    buttons_.resize(std::min(buttons_.size(), items.size()));
    while (buttons_.size() < items.size()) {
        auto* button = new TRadioButton(this);
        // A group named "Mode" gets "ModeItem0", "ModeItem1" and so on; the name is taken when the
        // button is made.
        button->Name = Name + "Item" + std::to_string(buttons_.size());
        button->SetParent(this);
        // Only the checked button is a tab stop; the arrows move inside.
        button->SetTabStop(buttons_.empty());
        buttons_.push_back(button);
    }
    items_ = items;
    for (size_t i = 0; i < items.size(); ++i) buttons_[i]->SetCaption(items[i]);
    PlaceButtons();
    SetItemIndex(kept);
}

int TRadioGroup::ItemIndex() const {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->Checked()) return int(i);
    return -1;
}

void TRadioGroup::SetItemIndex(int index) {
    // An index that matches no button, such as -1, unchecks them all.
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->SetChecked(int(i) == index);
}

TRadioButton* TRadioGroup::Button(int index) const {
    return index >= 0 && size_t(index) < buttons_.size() ? buttons_[size_t(index)] : nullptr;
}

void TRadioGroup::Resized() {
    TControl::Resized();
    PlaceButtons();
}

void TRadioGroup::PlaceButtons() {
    // Besides having nothing to place, an empty group would make the division below divide by
    // zero.
    if (buttons_.empty()) return;
    // The rows share the height evenly: 105 high with three buttons gives (105 - 16 - 4) / 3 = 28
    // for each row, of which a button takes at most 20.
    const int rowHeight = std::max(1, (Height() - kFrameTop - kInset / 2) / int(buttons_.size()));
    for (size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->SetBounds(kInset, kFrameTop + int(i) * rowHeight, std::max(1, Width() - 2 * kInset),
                               std::min(rowHeight, 20));
}

void TRadioGroup::Paint(HDC dc) {
    RECT r;
    GetClientRect(Handle(), &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE text{0, 0};
    const std::wstring caption = Utf8ToWide(Caption());
    GetTextExtentPoint32W(dc, caption.c_str(), int(caption.size()), &text);
    RECT frame = r;
    // The top edge of the frame runs through the middle of the caption's height.
    frame.top = text.cy / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!caption.empty()) {
        // Opaque text paints its own background, which interrupts the frame line behind the
        // caption; the frame must therefore be drawn first.
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        TextOutW(dc, kInset, 0, caption.c_str(), int(caption.size()));
    }
    SelectObject(dc, old);
}
