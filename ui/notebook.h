#pragma once
#include <string>
#include <vector>

#include "control.h"

// A stack of pages of which one shows at a time; each page is a plain
// container that fills the notebook.
class TNotebook : public TControl {
public:
    explicit TNotebook(TComponent* owner);

    TControl* AddPage(const std::string& name);
    TControl* Page(int index) const;
    int PageCount() const { return int(pages_.size()); }
    int PageIndex() const { return pageIndex_; }
    // An index outside the pages is ignored.
    void SetPageIndex(int index);

protected:
    std::string WindowClassName() const override { return "TNotebook"; }
    void CreateParams(CreateParamsRec& params) override;
    void Resized() override;

private:
    std::vector<TControl*> pages_;
    int pageIndex_ = 0;
};
