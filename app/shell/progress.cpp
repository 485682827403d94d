#include "shell/progress.h"

#include <windows.h>

#include <cwchar>

#include "application.h"
#include "gfxfile.h"
#include "shell/long_operation.h"
#include "shell/main_form.h"
#include "progress_bar.h"
#include "status_bar.h"
#include "lang/lang.h"

bool OpStopped = true;
int ProgressStartTick = 0;
unsigned BarTick = 0;
unsigned RepaintTick = 0;
std::string ProgressName;

namespace {

constexpr unsigned kBarInterval = 100;       // ms between bar updates
constexpr unsigned kRepaintInterval = 2000;  // ms between view repaints
constexpr int kReportPanel = 3;

ProgressSources& Sources() {
    static ProgressSources sources;
    return sources;
}

uint32_t Now() { return Sources().Tick ? Sources().Tick() : GetTickCount(); }

// How the running operation ends: its time is reported only when it finished.
struct RunState {
    bool running = false;
    bool failed = false;
};
RunState& Run() {
    static RunState run;
    return run;
}


// Tick differences wrap with the 32-bit tick count.
uint32_t Since(uint32_t now, uint32_t then) { return now - then; }

void EnableMainWindows(bool enabled) {
    if (!MainForm) return;
    MainForm->SetEnabled(enabled);
    if (MainForm->ToolPanel) MainForm->ToolPanel->SetEnabled(enabled);
    if (MainForm->PalettePanel) MainForm->PalettePanel->SetEnabled(enabled);
}

}  // namespace

void SetProgressSources(ProgressSources sources) { Sources() = std::move(sources); }

ProgressTarget CurrentProgressTarget() { return Sources().Target ? Sources().Target() : ActiveProgressTarget(); }

void ProgressStart(int max) {
    ProgressStartTick = -1;
    RepaintTick = Now();
    ProgressTarget t = CurrentProgressTarget();
    if (t.ProgressBar) {
        t.ProgressBar->Show();
        t.ProgressBar->SetPosition(0);
        t.ProgressBar->SetMax(max);
        int cancelWidth = t.CancelProgressBtn && t.CancelProgressBtn->Visible() ? t.CancelProgressBtn->Width() : 0;
        t.ProgressBar->SetLeft(cancelWidth + t.ProgressBar->Tag);
        if (t.StatusBar) t.ProgressBar->SetWidth(t.StatusBar->Width() - t.ProgressBar->Left());
    }
    OpStopped = false;
    Run() = RunState{true, false};
    EnableMainWindows(false);
}

void GfxProgressStart() { ProgressStart(100); }

void ProgressStep(int position) {
    uint32_t now = Now();
    if (ProgressStartTick == -1) ProgressStartTick = int(now);
    ProgressTarget t = CurrentProgressTarget();
    if (Since(now, BarTick) > kBarInterval) {
        BarTick = now;
        if (t.ProgressBar) t.ProgressBar->SetPosition(position);
    }
    if (Since(now, RepaintTick) > kRepaintInterval) {
        RepaintTick = now;
        if (t.View) t.View->Invalidate();
    }
}

bool GfxProgressStep(int percent) {
    ProgressStep(percent);
    ProgressTarget t = CurrentProgressTarget();
    if (t.CancelProgressBtn && t.CancelProgressBtn->Visible()) Application->ProcessMessages();
    return !OpStopped;
}

void SetProgressName(const std::string& key) { ProgressName = key; }

void ProgressFailed() { Run().failed = true; }

std::string ProgressReportText(const std::string& name, double seconds, const std::string& unit) {
    char number[32];
    std::snprintf(number, sizeof number, "%6.2f", seconds);
    return name + " " + number + " " + unit;
}

// Runs from the library's end guard and from unwinding code: whatever fails
// in the report, the run is over and the windows come back.
void ProgressEnd() {
    try {
        ProgressTarget t = CurrentProgressTarget();
        if (t.ProgressBar) t.ProgressBar->Hide();
        std::string unit = LangText("Sec");
        // Without any step the start tick was never taken: time from the start
        // (the repaint tick is still the start's then).
        uint32_t began = ProgressStartTick == -1 ? RepaintTick : uint32_t(ProgressStartTick);
        double seconds = Since(Now(), began) * 0.001;
        std::string name = LangText(ProgressName);
        // A run the user stopped says so; one that failed reports nothing.
        const RunState run = Run();
        std::string report = ProgressReportText(name, seconds, unit);
        if (run.running && run.failed) report.clear();
        else if (run.running && OpStopped) report = LangText("ProcStopped");
        if (t.StatusBar && t.StatusBar->Panels.Count() > kReportPanel) {
            t.StatusBar->Panels[kReportPanel]->SetText(report);
            t.StatusBar->Repaint();
        }
    } catch (...) {
    }
    Run() = RunState{};
    OpStopped = true;
    try {
        EnableMainWindows(true);
    } catch (...) {
    }
}

namespace startup {
void InstallProgressCallbacks() {
    GFXFile::SetProgFunc(GfxProgressStart, GfxProgressStep, ProgressEnd);
    InstallLongOperationGate();
}
}  // namespace startup
