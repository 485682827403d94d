#pragma once
#include <memory>
#include <string>
#include <vector>

#include "control.h"

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TStatusBar;

// One panel of a status bar: its width in pixels, its text and how the text
// sits. Changes show at once when the bar has a window.
class TStatusPanel {
public:
    TStatusPanel(TStatusBar* bar, int index) : bar_(bar), index_(index) {}
    int Width() const { return width_; }
    void SetWidth(int w);
    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    int Index() const { return index_; }
    // A text too long for the panel goes on over more lines, the bar growing
    // to hold them, instead of being cut.
    bool Wrap() const { return wrap_; }
    void SetWrap(bool wrap);

private:
    friend class TStatusBar;
    TStatusBar* bar_;
    int index_;
    int width_ = 50;
    std::string text_;
    TAlignment alignment_ = taLeftJustify;
    bool wrap_ = false;
    bool drawnByBar_ = false;  // shown over several lines, drawn by the bar itself
};

// The panels of a status bar, in order from the left.
class TStatusPanels {
public:
    explicit TStatusPanels(TStatusBar* bar) : bar_(bar) {}
    TStatusPanel* Add();
    int Count() const { return int(items_.size()); }
    // Throws EListError for an index outside the list.
    TStatusPanel* operator[](int index) const;

private:
    TStatusBar* bar_;
    std::vector<std::unique_ptr<TStatusPanel>> items_;
};

// A status bar over the system's status window: a row of panels at the
// bottom of its parent. The last panel runs to the right end of the bar.
class TStatusBar : public TControl {
public:
    explicit TStatusBar(TComponent* owner);
    TStatusPanels Panels{this};

    // The text the window shows in a panel (what a user sees).
    std::string ShownText(int index);

    // A bar that grows for a wrapping panel makes its parent as much higher
    // (and lower again), instead of taking the room from what is above it.
    bool GrowsParent = false;

    // The panel's rectangle in the bar's client area (empty without a window).
    RECT PanelRect(int index);

    // Called by the panels.
    void PanelsChanged();
    void PanelTextChanged(int index);

protected:
    std::string WindowClassName() const override { return "TStatusBar"; }
    const char* SystemClassName() const override;
    void CreateParams(CreateParamsRec& params) override;
    void CreateHandle() override;
    bool Reflected(TMessage& msg) override;
    void Resized() override;

private:
    friend class TStatusPanel;
    bool drawnOverLines() const {
        for (int i = 0; i < Panels.Count(); ++i)
            if (Panels[i]->drawnByBar_) return true;
        return false;
    }
    // Height of a wrapping panel's text at the panel's width (0 for others);
    // whether it needs more than one line.
    int TextHeightFor(int index);
    bool NeedsLines(int index);
    // The bar's height for the most lines a wrapping panel needs.
    void FitHeight();
    void SendParts();
    int oneLineHeight_ = 19;
    bool fitting_ = false;
};

// The image windows' bar was a status bar with extra hints; ours is the same.
using TFriendlyStatusBar = TStatusBar;
