#pragma once
// The selection move tool: drags the selection marks (the tag bytes) over
// the picture, leaving every colour where it is.
#include <cstdint>

#include "tool_manager/tool_base.h"

class UDBuffer;

class P_move : public P_icon {
public:
    P_move();

    void MouseMove() override;
    void Click() override;
    void Activate() override;

    int32_t lastX = 0, lastY = 0;    // image point the marks have followed up to
    int32_t startX = 0, startY = 0;  // image point of the press of this move

private:
    void Begin();
    void Finish();
    bool statePushed_ = false;  // this move's undo state is the document's newest
};

extern P_move MoveTool;

// Moves the tag bytes of the document's selection from (lastX, lastY) to
// (toX, toY) within the clip view `view` (image coordinates), grows the box
// toward the move and traces the outline again. Nothing without a selection
// or a move.
void MoveMarks(UDBuffer& document, const Rect& view, int32_t& lastX, int32_t& lastY, int toX, int toY);
// Shrinks the selection box to the rows and columns holding a selected
// pixel, over the whole document.
void TrimSelectionBox(UDBuffer& document);
