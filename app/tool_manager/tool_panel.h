#pragma once
// The tool panel's events and the pop-up of a group's variants.
#include <windows.h>

#include <functional>

#include "form.h"

class P_icon;
class TPanel;
class TToolbarButton97;

// A borderless pop-up with one button for each variant of a group. It closes
// on Esc, on a pick and, while IconPanelAutoClose is set, when it loses the
// focus; it frees itself when closed.
class TIconPanel : public TForm {
public:
    static constexpr int kButtons = 32;
    explicit TIconPanel(TComponent* owner);
    ~TIconPanel() override;

    TPanel* IconBevel;
    TToolbarButton97* Buttons[kButtons] = {};

    void InitButtons(TObject* sender);
    void IconSelected(TObject* sender);
    void CloseForm2(TObject* sender, wchar_t& key);
    void CloseForm(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);

protected:
    std::string WindowClassName() const override { return "TIconPanel"; }
};

extern TIconPanel* IconPanel;     // the open pop-up, or null
extern bool IconPanelShown;
extern bool IconPanelAutoClose;   // losing the focus closes the pop-up

// Closes the variants pop-up when it is open.
void CloseIconPanel();

// Where the pop-up of `count` variants in `columns` columns goes for a group
// button at `button` (screen pixels): to the button's right, or to its left
// when it would pass the screen's right edge there.
RECT IconPanelBounds(const RECT& button, int count, int columns, int screenWidth);

// How the panel selects tools (SelectTool); tests put a recorder here. An
// empty function restores SelectTool. Returns the one before.
using PanelSelectFunc = std::function<void(P_icon* tool, bool hidePreview, int variant)>;
PanelSelectFunc SetPanelSelectFunc(PanelSelectFunc func);

// The heartbeat's work for the spray and the airbrush; they come with those
// tools.
void SprayBurst();
void AirbrushDab();
// Closes the undo list's pop-up when it is open; it comes with the undo list.
void CloseUndoListPopup();
