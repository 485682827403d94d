#include "matrix2d.h"

// Constant-initialised: set before any initialiser of the library runs.
const Matrix2D Matrix2D::Unit = {{{1.0, 0.0}, {0.0, 1.0}}};
