// Filled freehand shapes and filled polygons.
#include "filled_shapes.h"

P_filled::P_filled() {
    help = 2600;
    undo = true;
}

void P_fill_draw::MouseMove() {}
void P_fill_draw::HidePreview() {}
void P_fill_draw::Click() {}
void P_fill_draw::Activate() {}
void P_fill_poly::MouseMove() {}
void P_fill_poly::HidePreview() {}
void P_fill_poly::Click() {}
void P_fill_poly::Activate() {}

void DrawEdge(P_filled&, int, int, int, int, uint32_t) {}
void FlipRowMarks(P_filled&, int, int) {}
bool IsNearStart(const P_filled& shape) { return shape.startX != -1 && false; }

namespace {
template <class T>
T& Keyed(T& tool, const char* key) {
    tool.key = key;
    return tool;
}
}  // namespace

P_fill_draw FillDrawTool;
P_fill_poly FillPolyTool;
static const bool kShapeNames = (Keyed(FillDrawTool, "ShapefIcon"), Keyed(FillPolyTool, "PolygonfIcon"), true);
