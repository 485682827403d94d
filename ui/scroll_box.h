#pragma once
#include "control.h"

enum TScrollBoxBorder { sbbNone, sbbSingle };

class TScrollBox;

// One scroll bar of a scroll box. Range is the extent of the scrolled area;
// Position, from 0 to Range less the client extent, is how far the box's
// children are moved up or left.
class TControlScrollBar {
public:
    TControlScrollBar(TScrollBox& box, TScrollBarKind kind) : box_(box), kind_(kind) {}
    TControlScrollBar(const TControlScrollBar&) = delete;
    TControlScrollBar& operator=(const TControlScrollBar&) = delete;

    TScrollBarKind Kind() const { return kind_; }
    int Range() const { return range_; }
    void SetRange(int range);
    int Position() const { return position_; }
    void SetPosition(int position);
    // Largest position the current range and client extent allow.
    int MaxPosition() const;
    bool IsScrollBarVisible() const { return shown_; }

    int Increment = 8;
    // Scroll while the thumb is dragged, not only when it is let go.
    bool Tracking = false;

private:
    friend class TScrollBox;
    int ClientExtent() const;
    void Apply();
    void ScrollMessage(TMessage& msg);

    TScrollBox& box_;
    TScrollBarKind kind_;
    int range_ = 0;
    int position_ = 0;
    bool shown_ = false;
};

// A container whose children scroll. With AutoScroll the ranges follow the
// children's extents; without it the owner sets them.
class TScrollBox : public TControl {
public:
    explicit TScrollBox(TComponent* owner);

    TControlScrollBar HorzScrollBar;
    TControlScrollBar VertScrollBar;

    bool AutoScroll() const { return autoScroll_; }
    void SetAutoScroll(bool on);
    TScrollBoxBorder BorderStyle() const { return border_; }
    void SetBorderStyle(TScrollBoxBorder border);

    // Brings both bars in line with the ranges and the client size, and keeps
    // the positions in range. When a bar comes or goes, OnResize follows.
    void UpdateScrollBars();

protected:
    std::string WindowClassName() const override { return "TScrollBox"; }
    void CreateParams(CreateParamsRec& params) override;
    void WndProc(TMessage& msg) override;
    void Resized() override;

private:
    friend class TControlScrollBar;
    void MoveChildren(int dx, int dy);
    void ComputeAutoRanges();

    bool autoScroll_ = true;
    bool updating_ = false;
    int clientNotices_ = 0;  // nested OnResize calls for client-area changes
    TScrollBoxBorder border_ = sbbSingle;
};
