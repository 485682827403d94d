#pragma once
// The two tools through which components run: from the Image menu (or the
// effect browser) with a parameter dialog, and as a brush from the tool panel.
#include <cstdint>

#include "document/udbuffer.h"
#include "plugins/qxc_api.h"
#include "tool_manager/tool_base.h"

class TCompForm;

class P_component : public P_func {
public:
    P_component();
    void Click() override;       // sends the click to the component
    void Activate() override;    // start from the menu
    void Deactivate(P_icon* next) override;

    int CompIndex = 0;           // index in CompTable, from CurComponent at activation
    UDBuffer CompImage;          // the document before the activation
    uint8_t CompFinalRun = 0;    // the next run changes the document for good
    uint8_t CompHasDialog = 0;   // the dialog was made for this activation
};

class P_component_brush : public P_component {
public:
    P_component_brush();
    void MouseMove() override;
    void HidePreview() override;
    void Click() override;
    void Activate() override;    // start as a brush
};

extern P_component ComponentTool;
extern P_component_brush ComponentBrushTool;

// Set by the thumbnail browser around its own activations of ComponentTool:
// while set, Deactivate leaves the dialog, the open-images table and the
// stored values alone (the browser owns them for its run).
extern bool CompDeactivateForBrowser;

extern uint8_t CompValues[QXC_PARAM_BLOCK];
extern uint8_t LastPreviewValues[QXC_PARAM_BLOCK];
extern uint8_t CompPreviewEnabled;
extern TCompForm* CompForm;
extern int CompFormLeft, CompFormTop;
extern uint8_t CompDialogAutoPlace;

// The next run on the image happens even with unchanged values (the colours
// or the visible part of the picture changed).
void ForceNextCompRun();
// The component tool or the component brush is current.
bool ComponentToolCurrent();
