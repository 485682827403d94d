#pragma once
#include <string>

#include "control.h"

enum TValueType { vtInteger, vtFloat };

// A number box: the system's EDIT, right-aligned, with an up-down beside it
// that steps the value by Increment. Values are printed and read with "." as
// the decimal point whatever the system's setting. Value is kept within
// MinValue and MaxValue when MinValue < MaxValue.
class TRxSpinEdit : public TControl {
public:
    explicit TRxSpinEdit(TComponent* owner);

    TValueType ValueType() const { return valueType_; }
    void SetValueType(TValueType t);
    // Places after the point of a vtFloat value (0 to 15).
    int Decimals() const { return decimals_; }
    void SetDecimals(int n);
    double MinValue() const { return min_; }
    double MaxValue() const { return max_; }
    void SetMinValue(double v);
    void SetMaxValue(double v);
    double Increment = 1;

    // The value of the text, kept within the limits; while the text is no
    // number, the last value it held.
    double Value() const;
    // Rounds a vtInteger value; the limits apply.
    void SetValue(double v);
    const std::string& Text() const { return text_; }
    // What the user typed; a change of the number runs OnChange.
    void SetText(const std::string& text);

    // Gives the number box the keyboard focus.
    void SetFocus();
    bool Focused() const;
    HWND EditHandle() const { return edit_; }

    // Runs on every change of the text, typed, stepped or set.
    TNotifyEvent OnChange;
    // The focus left the box; the value is put within its limits first.
    TNotifyEvent OnExit;

    // "." decimal text of a value with the given places (integers: none).
    static std::string Format(double v, TValueType type, int decimals);
    // Reads a whole text as a number ("." point, blanks around it allowed);
    // false when it is none.
    static bool Parse(const std::string& text, double& v);

protected:
    std::string WindowClassName() const override { return "TRxSpinEdit"; }
    void CreateParams(CreateParamsRec& params) override;
    void CreateHandle() override;
    void Resized() override;
    void WndProc(TMessage& msg) override;

private:
    double Clamped(double v) const;
    void Step(int direction);
    void ShowText(const std::string& text);
    void TextChanged(const std::string& now);
    void PlaceChildren();

    TValueType valueType_ = vtInteger;
    int decimals_ = 2;
    double min_ = 0, max_ = 0, value_ = 0;
    std::string text_ = "0";
    HWND edit_ = nullptr;
    HWND upDown_ = nullptr;
};
