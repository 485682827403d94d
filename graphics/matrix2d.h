#pragma once
#include "qgfx_api.h"

// A 2 x 2 matrix in row order. A point is a row vector:
// x' = x * m[0][0] + y * m[1][0], y' = x * m[0][1] + y * m[1][1].
struct QGFX_API Matrix2D {
    double m[2][2];

    static const Matrix2D Unit;
};
