#pragma once
// Running compiled expression filters over a buffer.
#include <cstdint>

#include "buffer.h"
#include "expr_compiler.h"
#include "filter_context.h"

// What a run needs from the program around it: the active document's
// selection and the progress display with its Stop. The program installs its
// own (progress and selection live with the main window and the documents);
// without one a run sees no selection and shows no progress.
class ExprRunEnvironment {
public:
    virtual ~ExprRunEnvironment() = default;
    // The active document has a selection.
    virtual bool HasSelection() = 0;
    // SetProgressName(nameKey) and ProgressStart(max).
    virtual void ProgressStart(const char* nameKey, int max) = 0;
    // ProgressStep(position), then pending window messages; false once the
    // editor's running flag has been cleared (Stop).
    virtual bool ProgressStep(int position) = 0;
    virtual void ProgressEnd() = 0;
};

// Installs the program's environment (nullptr: none) and returns the previous one.
ExprRunEnvironment* SetExprRunEnvironment(ExprRunEnvironment* environment);

// The program's one expression filter compiler with its code blocks.
ExprCompiler& FilterCompiler();
// The eight slider values that ctl(0)..ctl(7) read, 0..255.
extern int32_t FilterSliderValues[8];

// Runs the program's compiled filter from source into destination (the same
// size). With a selection only selected source pixels are filtered; each
// destination pixel keeps its tag byte. False when the run was stopped
// before its last row.
bool RunExpressionFilter(const Buffer& source, Buffer& destination, bool showProgress);

// The same on explicit code, context and sliders.
bool RunExpressionFilter(const ExprCode& code, FilterContext& context, const int32_t sliders[8],
                         const Buffer& source, Buffer& destination, bool showProgress,
                         ExprRunEnvironment* environment);
