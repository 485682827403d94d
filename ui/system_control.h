#pragma once
#include <memory>

#include "control.h"
#include "font.h"

// A control over one of the system's window classes (BUTTON, EDIT, LISTBOX,
// SCROLLBAR, ...): the system paints it and handles its keys; the wrapper
// keeps its properties while no window exists and raises its events from the
// notifications its parent passes back. Each window gets an identifier of its
// own, so the dialog manager can name it.
class TSystemControl : public TControl {
public:
    explicit TSystemControl(TComponent* owner);

    // Tab and Shift+Tab stop at the control.
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v);
    int ControlId() const { return id_; }
    // Gives the control the keyboard focus.
    void SetFocus();
    bool Focused();
    // A font of the control's own in place of the controls' common one.
    void SetFont(const std::string& name, int size, bool bold = false);
    const TFont* OwnFont() const { return font_.get(); }

protected:
    void CreateParams(CreateParamsRec& params) override;
    void CreateHandle() override;
    // Adds or removes style bits of the live window.
    void ChangeStyle(DWORD add, DWORD remove);

private:
    HFONT ShownFont();
    std::unique_ptr<TFont> font_;
    bool tabStop_ = true;
    int id_;
};
