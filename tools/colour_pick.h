#pragma once
// Colour pick and colour replace: one-click tools on the colour under the
// pointer, with its readout in the status bar.
#include <cstdint>
#include <string>

#include "tool_manager/tool_base.h"

class P_get_col : public P_icon {
public:
    P_get_col();
    void MouseMove() override;
    void Click() override;
    void Activate() override;
};

class P_ch_col : public P_icon {
public:
    P_ch_col();
    void MouseMove() override;
    void Click() override;
    void Activate() override;
    void Deactivate(P_icon* next) override;

    int32_t tolerance = 0;  // option 0, kept for the run of the program
};

extern P_get_col GetColTool;
extern P_ch_col ChColTool;

// "r:R g:G b:B" of a pixel, in decimal or in two-digit upper-case hex.
std::string ColourReadout(uint32_t pixel, bool hex);
// |R1 - R2| + |G1 - G2| + |B1 - B2|; 1024 when either carries the mark bit.
int ColourDistance(uint32_t a, uint32_t b);
