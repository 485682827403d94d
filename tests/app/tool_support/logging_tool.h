#pragma once
// A fake tool that writes every operation called on it into a shared log,
// with the step and point it was called at:
//   "line.Click@3(12,5)"    Click at ToolStep 3, MouseX/MouseY (12, 5)
//   "line.MouseMove@0(7,8)" MouseMove at ToolStep 0, ToolX/ToolY (7, 8)
//   "line.HidePreview@1", "line.PaintOverlay", "line.Activate",
//   "line.Deactivate(pen)"  the tool taking over; "idle" for IdleTool, "null"
// A test may hook a reaction to Click or Activate (set ToolStep back, select
// another tool) to drive the manager's re-entrant paths.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tool_manager/tool_base.h"

class ToolLog {
public:
    std::vector<std::string> entries;
    void Add(std::string entry) { entries.push_back(std::move(entry)); }
    // The entries so far, leaving the log empty.
    std::vector<std::string> Take() { return std::exchange(entries, {}); }
};

class LoggingTool : public P_icon {
public:
    LoggingTool(std::string toolName, ToolLog& toolLog) : name(std::move(toolName)), log(toolLog) { key = name; }

    // Settings in one line: LoggingTool line{"line", log}; line.Steps(3).Undo();
    LoggingTool& Kind(uint16_t k) {
        kind = k;
        return *this;
    }
    LoggingTool& Steps(int s) {
        steps = s;
        return *this;
    }
    LoggingTool& Undo(bool u = true) {
        undo = u;
        return *this;
    }
    LoggingTool& Outside(int mode) {
        outside = int16_t(mode);
        return *this;
    }
    LoggingTool& Deselects(bool d) {
        deselect = d;
        return *this;
    }

    void MouseMove() override { log.Add(name + ".MouseMove" + Step() + Point(ToolX, ToolY)); }
    void PaintOverlay() override { log.Add(name + ".PaintOverlay"); }
    void HidePreview() override { log.Add(name + ".HidePreview" + Step()); }
    void Click() override {
        log.Add(name + ".Click" + Step() + Point(MouseX, MouseY));
        if (onClick) onClick();
    }
    void Activate() override {
        log.Add(name + ".Activate");
        if (onActivate) onActivate();
    }
    void Deactivate(P_icon* next) override { log.Add(name + ".Deactivate(" + NameOf(next) + ")"); }

    static std::string NameOf(const P_icon* tool) {
        if (!tool) return "null";
        if (tool == &IdleTool) return "idle";
        if (auto* t = dynamic_cast<const LoggingTool*>(tool)) return t->name;
        return "?";
    }

    std::string name;
    ToolLog& log;
    std::function<void()> onClick;
    std::function<void()> onActivate;

private:
    static std::string Step() { return "@" + std::to_string(ToolStep); }
    static std::string Point(int x, int y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; }
};
