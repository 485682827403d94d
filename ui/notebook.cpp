/*
 * Stacks pages as child controls of equal size and shows one by switching visibility. AddPage
 * appends to pages_, and that order gives the index which Page and SetPageIndex use. Resizing goes
 * to the hidden pages too, so a page already has the right size when it is shown.
 */
#include "notebook.h"

namespace {
// A page: Tab walks into it like into any container.
class TNotebookPage : public TControl {
public:
    using TControl::TControl;

protected:
    std::string WindowClassName() const override { return "TNotebookPage"; }
    void CreateParams(CreateParamsRec& p) override {
        TControl::CreateParams(p);
        p.exStyle |= WS_EX_CONTROLPARENT;
    }
};
}  // namespace

TNotebook::TNotebook(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 150, 150); }

void TNotebook::CreateParams(CreateParamsRec& p) {
    TControl::CreateParams(p);
    // Needed here as well as on the pages: Tab must pass both levels to reach the controls of a
    // page.
    p.exStyle |= WS_EX_CONTROLPARENT;
}

TControl* TNotebook::AddPage(const std::string& name) {
    auto* page = new TNotebookPage(this);
    page->Name = name;
    page->SetBounds(0, 0, Width(), Height());
    // Only the first page starts visible, which matches the initial pageIndex_ of 0.
    page->SetVisible(pages_.empty());
    page->SetParent(this);
    pages_.push_back(page);
    return page;
}

TControl* TNotebook::Page(int index) const {
    return index >= 0 && index < int(pages_.size()) ? pages_[size_t(index)] : nullptr;
}

void TNotebook::SetPageIndex(int index) {
    if (index < 0 || index >= int(pages_.size())) return;
    pageIndex_ = index;
    // The new page shows before the old one goes, so nothing flickers through.
    pages_[size_t(index)]->SetVisible(true);
    for (int i = 0; i < int(pages_.size()); ++i)
        if (i != index) pages_[size_t(i)]->SetVisible(false);
}

void TNotebook::Resized() {
    for (TControl* page : pages_) page->SetBounds(0, 0, Width(), Height());
    TControl::Resized();
}
