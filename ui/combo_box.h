#pragma once
#include <string>
#include <vector>

#include "control.h"

// A drop-down list to pick one of its Items. The items and the selection are
// kept while no window exists and handed to the window when it is made.
class TComboBox : public TControl {
public:
    explicit TComboBox(TComponent* owner);

    const std::vector<std::string>& Items() const { return items_; }
    // Replaces the list; nothing is selected afterwards.
    void SetItems(const std::vector<std::string>& items);
    int ItemIndex() const { return itemIndex_; }
    // An index outside the list selects nothing (-1).
    void SetItemIndex(int index);
    // The selected item's text, empty when nothing is selected.
    std::string Text() const;

    TNotifyEvent OnChange;

protected:
    std::string WindowClassName() const override { return "TComboBox"; }
    void CreateParams(CreateParamsRec& params) override;
    void CreateHandle() override;
    void Resized() override;
    void WndProc(TMessage& msg) override;
    // Style bits of the system combo box inside (an owner-drawn list adds its own).
    virtual DWORD ListStyle() const { return CBS_DROPDOWNLIST; }
    HWND ListWindow() const;

private:
    void FillListWindow();

    std::vector<std::string> items_;
    int itemIndex_ = -1;
    HWND list_ = nullptr;  // the system combo box inside our window
};
