#pragma once
// The clone tool: paints with a copy of another part of the same picture,
// through the shape of the brush.
#include <cstdint>

#include "tool_manager/tool_base.h"

class P_clone : public P_icon {
public:
    P_clone();
    bool SavesAsItPaints() const override { return true; }

    void MouseMove() override;
    void PaintOverlay() override;
    void HidePreview() override;
    void Click() override;
    void Activate() override;
    void Deactivate(P_icon* next) override;
    // An Alt-press only sets the source: it takes no undo state and keeps
    // the selection.
    bool PressBeginsSteps() const override;

    // Copies the brush-shaped area at image point (x, y) from its source.
    void CloneAt(int x, int y);

    int32_t sourceX = 0;  // the source point while pending, else the offset
    int32_t sourceY = 0;
    uint8_t sourcePending = 0;
    uint8_t cloneMode = 0;  // option 0, kept between activations

private:
    void MarkerPoint(int& cx, int& cy) const;
    void EndStroke();
    bool fromSnapshot_ = true;  // the source of the current stroke
    bool strokeChanged_ = false;
};

extern P_clone CloneTool;
