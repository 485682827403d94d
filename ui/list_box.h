#pragma once
#include <string>
#include <vector>

#include "system_control.h"

// A list of lines to pick one from (the system's LISTBOX). OnClick runs when
// the selection changes, by mouse or keys; OnDblClick on a double click.
class TListBox : public TSystemControl {
public:
    explicit TListBox(TComponent* owner);

    const std::vector<std::wstring>& Items() const { return items_; }
    // Replaces the list; nothing is selected afterwards.
    void SetItems(const std::vector<std::wstring>& items);
    int ItemIndex() const { return itemIndex_; }
    // An index outside the list selects nothing (-1).
    void SetItemIndex(int index);

protected:
    std::wstring WindowClassName() const override { return L"TListBox"; }
    const wchar_t* SystemClassName() const override { return L"LISTBOX"; }
    void CreateParams(CreateParamsRec& params) override;
    void CreateHandle() override;
    bool Reflected(TMessage& msg) override;

private:
    void FillWindow();
    std::vector<std::wstring> items_;
    int itemIndex_ = -1;
};
