#pragma once
#include "control.h"
#include "dock.h"

class TForm;

enum TToolWindowFloatingMode { fmOnTopOfParentForm, fmOnTopOfAllForms };

// A toolbar that is either docked in a TDock97 or floats as a small tool
// window of its form. Its size follows the controls it holds.
class TToolbar97 : public TControl {
public:
    // form: the form the bar belongs to (its floating window is owned by it).
    TToolbar97(TComponent* owner, TForm* form);
    ~TToolbar97() override;

    TForm* ParentForm() const { return form_; }
    TDock97* DockedTo() const { return dock_; }
    bool Floating() const { return dock_ == nullptr; }
    // Docks the bar; false when the dock's edge is not allowed for it.
    bool DockTo(TDock97* dock, int row = -1, int pos = 0);
    void Float(int left, int top);
    void Float() { Float(FloatLeft, FloatTop); }

    int DockRow = 0;
    int DockPos = 0;
    int FloatLeft = 0;
    int FloatTop = 0;
    // Where the bar goes when its stored dock is unknown (another layout's
    // name); none: it floats.
    TDock97* DefaultDock = nullptr;
    // Edges it may dock to: bits 1 << TDockPosition.
    unsigned DockableTo = 0xF;
    bool CanDockTo(TDockPosition p) const { return (DockableTo >> p) & 1u; }
    TToolWindowFloatingMode FloatingMode() const { return floatingMode_; }
    void SetFloatingMode(TToolWindowFloatingMode m);
    bool CloseButton = true;
    // AdjustSize places the visible controls left to right in the order they
    // were put on the bar, centred in one row.
    bool ArrangeInRow = false;
    TNotifyEvent OnClose;         // its close box hid it
    TNotifyEvent OnDockChanged;

    void SetVisible(bool v) override;
    // Sizes the bar to its controls.
    void AdjustSize();

protected:
    std::string WindowClassName() const override { return "TToolbar97"; }
    void CreateParams(CreateParamsRec& params) override;
    void WndProc(TMessage& msg) override;
    HWND OwnerWindow() override;
    void Moved() override;

private:
    void DropOnDock();
    TForm* form_;
    TDock97* dock_ = nullptr;
    TToolWindowFloatingMode floatingMode_ = fmOnTopOfAllForms;
};
