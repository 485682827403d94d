#pragma once
// Spray and airbrush: both keep painting while the button is held, on every
// move and on every beat of the main window's activity timer. They share the
// spray radius of ResizeSprayTool.
#include <cstdint>

#include "tool_manager/tool_base.h"

class P_spray : public P_icon {
public:
    P_spray();
    bool SavesAsItPaints() const override { return true; }
    void MouseMove() override;
    void PaintOverlay() override {}
    void HidePreview() override;
    void Click() override;
    void Activate() override;
    void Deactivate(P_icon* next) override;

    int32_t density = 10;
};

class P_airbrush : public P_icon {
public:
    P_airbrush();
    bool SavesAsItPaints() const override { return true; }
    void MouseMove() override;
    void PaintOverlay() override {}
    void HidePreview() override;
    void Click() override;
    void Activate() override;
    void Deactivate(P_icon* next) override;

    int32_t strength = 10;
    bool backgroundStroke = false;  // the stroke was begun with the right button
};

extern P_spray SprayTool;
extern P_airbrush AirbrushTool;

// One burst of the spray or one dab of the airbrush at the tool point, while
// a stroke is painting (ToolStep 3); otherwise nothing.
void SprayBurst();
void AirbrushDab();

// The airbrush's own generator of 31-bit non-negative numbers.
uint32_t AirbrushRandom();
void SeedAirbrushRandom(uint32_t seed);
