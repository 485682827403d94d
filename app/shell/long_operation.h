#pragma once
#include <windows.h>

#include <vector>

class TControl;

// While a long operation runs with messages pumped from its progress step,
// the program takes only Stop, Esc and Cancel for that run.
//
// The input gate (installed at start-up with the progress callbacks) sees
// every queued message: Esc stops the run; keys and mouse presses, moves and
// wheels reach only the active image window's Cancel button and the Stop
// controls named with AllowDuringLongOperation; everything else is dropped.
//
// Image windows and tools must also ask LongOperationRunning where input comes
// by a sent message the gate cannot see: an image window's close query refuses
// to close (or turns the close into StopLongOperation and closes after the run
// ends), activating another window or changing the tool does nothing, and a
// press that reaches a view anyway is ignored.

// True from ProgressStart to ProgressEnd (OpStopped is false).
bool LongOperationRunning();
// Stop, Esc and Cancel: the next step of the run reports "stop".
void StopLongOperation();

// The gate's rule for one queued message: true when the message must not
// reach its window. An Esc key press stops the run.
bool LongOperationSwallows(const MSG& msg);
// Hooks the gate into the application's message handling.
void InstallLongOperationGate();

// Names a Stop control of a dialog that runs a long operation, for as long as
// this object lives: input reaches it (and its children) during the run.
class AllowDuringLongOperation {
public:
    explicit AllowDuringLongOperation(TControl* control);
    ~AllowDuringLongOperation();
    AllowDuringLongOperation(const AllowDuringLongOperation&) = delete;
    AllowDuringLongOperation& operator=(const AllowDuringLongOperation&) = delete;

private:
    TControl* control_;
};
