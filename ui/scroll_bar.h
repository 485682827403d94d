#pragma once
#include <functional>

#include "system_control.h"

enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };
using TScrollEvent = std::function<void(TObject* sender, TScrollCode code, int& position)>;

// A scroll bar control (the system's SCROLLBAR). Arrows step Position by
// SmallChange, the track by LargeChange, within Min..Max. OnScroll sees each
// step with the position it leads to and may change it; OnChange runs when
// Position changes.
class TScrollBar : public TSystemControl {
public:
    explicit TScrollBar(TComponent* owner);

    TScrollBarKind Kind() const { return kind_; }
    void SetKind(TScrollBarKind kind);
    int Min() const { return min_; }
    int Max() const { return max_; }
    void SetRange(int min, int max);
    int Position() const { return position_; }
    void SetPosition(int p);
    int SmallChange = 1;
    int LargeChange = 1;

    TNotifyEvent OnChange;
    TScrollEvent OnScroll;

protected:
    std::string WindowClassName() const override { return "TScrollBar"; }
    const char* SystemClassName() const override { return "SCROLLBAR"; }
    void CreateParams(CreateParamsRec& params) override;
    void CreateHandle() override;
    bool Reflected(TMessage& msg) override;

private:
    void ShowRange();
    TScrollBarKind kind_ = sbHorizontal;
    int min_ = 0, max_ = 100, position_ = 0;
};
