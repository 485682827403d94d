#pragma once
#include <string>
#include <vector>

#include "control.h"
#include "radio_button.h"

// A framed, captioned group of radio buttons, one per item, stacked in one
// column. ItemIndex is the checked item, -1 when none.
class TRadioGroup : public TControl {
public:
    explicit TRadioGroup(TComponent* owner);

    const std::vector<std::string>& Items() const { return items_; }
    // Makes one button per item; the checked index stays when it still exists.
    void SetItems(const std::vector<std::string>& items);
    int ItemIndex() const;
    // An index outside the items checks none.
    void SetItemIndex(int index);
    TRadioButton* Button(int index) const;

protected:
    std::string WindowClassName() const override { return "TRadioGroup"; }
    void CreateParams(CreateParamsRec& params) override;
    void Paint(HDC dc) override;
    void Resized() override;

private:
    void PlaceButtons();
    std::vector<std::string> items_;
    std::vector<TRadioButton*> buttons_;
};
