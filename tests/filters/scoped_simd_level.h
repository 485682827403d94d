#pragma once
// Sets the expression filter's vector level for one test and puts the
// previous one back, so a test never leaves its choice to the next.
#include "expr_simd.h"

class ScopedSimdLevel {
public:
    explicit ScopedSimdLevel(ExprSimdLevel level) : previous_(SetExprSimdLevel(level)) {}
    ~ScopedSimdLevel() { SetExprSimdLevel(previous_); }
    ScopedSimdLevel(const ScopedSimdLevel&) = delete;
    ScopedSimdLevel& operator=(const ScopedSimdLevel&) = delete;

private:
    ExprSimdLevel previous_;
};
