#pragma once
#include <functional>

#include "control.h"

enum TUDBtnType { btNext, btPrev };

// Two arrow buttons, one above the other, that step Position between Min and
// Max.
class TUpDown : public TControl {
public:
    explicit TUpDown(TComponent* owner);
    int Min = 0;
    int Max = 100;
    int Increment = 1;
    int Position() const { return position_; }
    void SetPosition(int p);
    std::function<void(TObject* sender, TUDBtnType button)> OnClick;

protected:
    std::string WindowClassName() const override { return "TUpDown"; }
    void Paint(HDC dc) override;
    void WndProc(TMessage& msg) override;

private:
    int position_ = 0;
    int pressed_ = -1;  // 0 upper, 1 lower
};
