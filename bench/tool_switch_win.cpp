// Switching between two tools whose option bars differ, each bar 15 controls,
// in the real main window: the median time of one switch, and of the option
// bar's own part (hide, show), beside the floor of a switch (the shown bar
// painted once) and the 5 ms a switch may take.
// Runs under Wine with a display (DISPLAY set, e.g. Xvfb):
//   scripts/wine-run build/windows/bin/bench_tool_switch_win.exe (or bench/run)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "application.h"
#include "bench_table.h"
#include "lang/lang.h"
#include "shell/main_form.h"
#include "tool_manager/option_bar.h"
#include "tool_manager/tool_base.h"

namespace {

constexpr int kSwitches = 200;
constexpr double kAimMs = 5.0;

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Labels and boxes, a list, a check box, a button and a separator: 15 controls.
std::string Bar(const std::string& title) {
    std::string text = title;
    for (const char* name : {"Width", "Height", "Spacing", "Count", "Angle"}) text += std::string(",I,") + name + ",1,999,10,hint";
    return text + ",L,Mode,3,One,Two,Three,hint,C,Filled,1,hint,S,B,Reset,hint";
}

template <typename F>
double MedianMs(F&& step) {
    std::vector<double> ms;
    for (int i = 0; i < kSwitches; ++i) {
        const auto start = std::chrono::steady_clock::now();
        step(i);
        Pump();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main() {
    TApplication application;
    std::vector<std::string> keys{"BENCHBAR1", "BENCHBAR2"}, texts{Bar("First"), Bar("Second")};
    MessageKeys = &keys;
    MessageTexts = &texts;
    Application->CreateForm(MainForm);
    MainForm->Show();
    Pump();

    P_icon first, second;
    first.barKey = "BENCHBAR1";
    second.barKey = "BENCHBAR2";
    P_icon* tools[2] = {&first, &second};
    SelectTool(&first, true, -1);
    Pump();

    const auto select = [&] { return MedianMs([&](int i) { SelectTool(tools[(i + 1) % 2], true, -1); }); };
    const auto bar = [&] {
        return MedianMs([&](int i) {
            HideOptionBar(tools[i % 2], tools[(i + 1) % 2]);
            ShowOptionBar(tools[(i + 1) % 2]);
        });
    };
    // The floor of a switch: the shown bar's controls painted once.
    const auto paint = [&] {
        return MedianMs([&](int) {
            RedrawWindow(MainForm->Toolbar97->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        });
    };
    // Each figure a median of many switches; five of them per side, in turns.
    const auto turns = [&](const auto& ours) {
        ours();
        paint();
        Turns t;
        for (int i = 0; i < kTableRuns; ++i) {
            t.ours.push_back(ours());
            t.peer.push_back(paint());
        }
        return t;
    };
    char aim[64];
    std::snprintf(aim, sizeof aim, "median of %d; aim %.0f ms", kSwitches, kAimMs);
    TableRow("tools", "tool switch (SelectTool), 15-control bars", "painting the bar once", turns(select), aim);
    TableRow("tools", "option bar hide + show, 15 controls", "painting the bar once", turns(bar), aim);
    TControl* shown = ShownOptionPanel();
    const int controls = shown ? int(shown->Controls().size()) : 0;
    std::printf("controls on the bar: %d, bars kept: %d\n", controls, int(MainForm->Toolbar97->Controls().size()) - 1);
    delete MainForm;
    MessageKeys = nullptr;
    MessageTexts = nullptr;
    return 0;
}
