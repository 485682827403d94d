#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "gfxfile.h"

class TControl;
class TDSProgress;
class TStatusBar;

// Progress of long operations (loads and saves in the graphics library,
// filters, plug-in components) on the active image window's status bar: a bar
// while they run, then the operation's name and its duration in panel 3.
// While one runs, the main window, the tool panel and the palette are
// disabled. User-interface thread only.

// False while an operation runs; true between operations, so a stray step
// reports "stop". The Cancel button, Esc and Stop set it to true.
extern bool OpStopped;
// Tick (ms) of the running operation's first step; -1 until that step.
extern int ProgressStartTick;
// Ticks of the last progress-bar update and of the last view repaint.
extern unsigned BarTick;
extern unsigned RepaintTick;
// Language key of the running operation's name ("ImgLoaded", "ImgSaved", "Procin").
extern std::string ProgressName;

// Begins an operation whose steps run from 0 to max; no nesting: a second
// start restarts the bar.
void ProgressStart(int max);
// The library's start callback: ProgressStart(100).
void GfxProgressStart();
// Reports a position; the bar moves at most every 100 ms and the view is
// repainted at most every 2 s.
void ProgressStep(int position);
// The library's step callback: reports the percentage, lets the Cancel button
// be pressed when it is shown, and tells whether to go on.
bool GfxProgressStep(int percent);
void SetProgressName(const std::string& key);
// Marks the running operation as failed: its end reports no time. An
// operation stopped by the user (OpStopped set before its end) reports
// "stopped" instead of its time.
void ProgressFailed();
// Ends the operation (also the library's end callback): hides the bar, shows
// the report and enables the windows again. Never throws.
void ProgressEnd();

// The end report: "%s %6.2f %s" of the operation's name, the seconds and the
// unit.
std::string ProgressReportText(const std::string& name, double seconds, const std::string& unit);

// The parts of the active image window the routines reach; all null when no
// image window exists, and each may be null on its own.
struct ProgressTarget {
    TStatusBar* StatusBar = nullptr;
    TDSProgress* ProgressBar = nullptr;
    TControl* CancelProgressBtn = nullptr;
    TControl* View = nullptr;
};
// The active image window's parts (defined by the image windows' unit).
ProgressTarget ActiveProgressTarget();

// Where the routines get the time and the active window's parts. The program
// uses GetTickCount and ActiveProgressTarget; a test puts in its own clock or
// window. An empty member means the program's own.
struct ProgressSources {
    std::function<uint32_t()> Tick;
    std::function<ProgressTarget()> Target;
};
void SetProgressSources(ProgressSources sources);
// The parts the routines use: the sources' or the active image window's.
ProgressTarget CurrentProgressTarget();

// Hands GfxProgressStart, GfxProgressStep and ProgressEnd to the graphics
// library and puts the input gate of long operations in place. Code that
// loads without progress (previews, the browser, Paste, scanning) installs
// its own callbacks and calls this again afterwards.
namespace startup {
void InstallProgressCallbacks();
}

// Runs a decode without the progress bar and its Stop (a paste, a scan); the
// library's callbacks come back as they were, whatever happens.
class ProgressCallbacksOff {
public:
    ProgressCallbacksOff() : start_(GFXFile::PrStart), step_(GFXFile::PrStep), end_(GFXFile::PrEnd) {
        GFXFile::SetProgFunc(nullptr, nullptr, nullptr);
    }
    ~ProgressCallbacksOff() { GFXFile::SetProgFunc(start_, step_, end_); }
    ProgressCallbacksOff(const ProgressCallbacksOff&) = delete;
    ProgressCallbacksOff& operator=(const ProgressCallbacksOff&) = delete;

private:
    GFXFile::TProgStart start_;
    GFXFile::TProgStep step_;
    GFXFile::TProgEnd end_;
};
