#pragma once
#include <string>
#include <vector>

#include "system_control.h"

// A list of lines to pick one from (the system's LISTBOX). OnClick runs when
// the selection changes, by mouse or keys; OnDblClick on a double click.
class TListBox : public TSystemControl {
public:
    explicit TListBox(TComponent* owner);

    const std::vector<std::string>& Items() const { return items_; }
    // Replaces the list; nothing is selected afterwards.
    void SetItems(const std::vector<std::string>& items);
    int ItemIndex() const { return itemIndex_; }
    // An index outside the list selects nothing (-1).
    void SetItemIndex(int index);
    // Height of every line in pixels; 0 keeps the system's.
    int ItemHeight = 0;

protected:
    std::string WindowClassName() const override { return "TListBox"; }
    const char* SystemClassName() const override { return "LISTBOX"; }
    void CreateParams(CreateParamsRec& params) override;
    void CreateHandle() override;
    bool Reflected(TMessage& msg) override;

private:
    void FillWindow();
    std::vector<std::string> items_;
    int itemIndex_ = -1;
};
