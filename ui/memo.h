#pragma once
#include <cstddef>

#include "edit.h"

// A text box of several lines (the system's multi-line EDIT) with a vertical
// scroll bar; the selection stays shown while another control has the focus.
// Enter starts a new line.
class TMemo : public TEdit {
public:
    explicit TMemo(TComponent* owner);

    // As the one-line box's; the multi-line EDIT reports no change for a
    // text set by a program, so the memo reports it itself.
    void SetText(const std::string& text);

    // Selects the text from byte start to byte end of Text() (UTF-8); the
    // caret goes to end, which is scrolled into view.
    void SetSelection(size_t start, size_t end);
    void SelectAll();
    // The selection in bytes of Text().
    size_t SelStart();
    size_t SelEnd();

protected:
    std::string WindowClassName() const override { return "TMemo"; }
    void CreateParams(CreateParamsRec& params) override;
};
