/*
 * Runs a number box made of an EDIT and an up-down control. With a window, ShowText writes to the
 * EDIT, whose EN_CHANGE brings the text back through WndProc to TextChanged; without one, ShowText
 * calls TextChanged directly. TextChanged stores the text, parses it and runs OnChange. An arrow
 * click goes through Step to SetValue. While the user types, value_ may lie outside the limits, so
 * Value clamps on reading and leaving the box writes the clamped number back.
 */
#include "spin_edit.h"

#include <commctrl.h>

#include <charconv>
#include <cmath>
#include <vector>

#include "exception.h"

namespace {
constexpr int kUpDownWidth = 15;
constexpr int kEditId = 1, kUpDownId = 2;
}  // namespace

TRxSpinEdit::TRxSpinEdit(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 121, 21); }

std::string TRxSpinEdit::Format(double v, TValueType type, int decimals) {
    if (!std::isfinite(v)) v = 0;
    char buffer[64];
    std::to_chars_result r = type == vtInteger
                                 ? std::to_chars(buffer, buffer + sizeof buffer, std::llround(v))
                                 : std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return "0";
    // to_chars writes no terminating zero, so the length comes from r.ptr.
    std::string text(buffer, r.ptr);
    // No minus sign in front of a zero.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

bool TRxSpinEdit::Parse(const std::string& text, double& v) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return false;
    size_t last = text.find_last_not_of(" \t");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    if (*begin == '+') ++begin;  // from_chars takes no plus sign
    double parsed = 0;
    auto [ptr, ec] = std::from_chars(begin, end, parsed, std::chars_format::fixed);
    // The whole text must be used up: "12a" and "1e5" both fail, the latter because the fixed
    // format stops at the "e". On failure v keeps its old value.
    if (ec != std::errc() || ptr != end || !std::isfinite(parsed)) return false;
    v = parsed;
    return true;
}

double TRxSpinEdit::Clamped(double v) const {
    // Equal limits, such as the initial 0 and 0, mean no limits. With 0 to 10, 12.6 becomes 10;
    // without limits a vtInteger box rounds it to 13.
    if (min_ < max_) v = v < min_ ? min_ : v > max_ ? max_ : v;
    return valueType_ == vtInteger ? double(std::llround(v)) : v;
}

double TRxSpinEdit::Value() const { return Clamped(value_); }

void TRxSpinEdit::SetValue(double v) {
    if (!std::isfinite(v)) v = 0;
    value_ = Clamped(v);
    // If this changes the text, TextChanged parses it back into value_, so 1.236 shown with two
    // decimals is then held as 1.24.
    ShowText(Format(value_, valueType_, decimals_));
}

void TRxSpinEdit::SetText(const std::string& text) { ShowText(text); }

void TRxSpinEdit::SetValueType(TValueType t) {
    valueType_ = t;
    // Setting the value again reprints it under the new type: 2.5 becomes "3" for vtInteger.
    SetValue(value_);
}

void TRxSpinEdit::SetDecimals(int n) {
    decimals_ = n < 0 ? 0 : n > 15 ? 15 : n;
    SetValue(value_);
}

// A new limit affects Value at once, but the shown text stays until the next SetValue.
void TRxSpinEdit::SetMinValue(double v) { min_ = std::isfinite(v) ? v : 0; }
void TRxSpinEdit::SetMaxValue(double v) { max_ = std::isfinite(v) ? v : 0; }

// The window reports its own change; without one the change is ours to report.
void TRxSpinEdit::ShowText(const std::string& text) {
    if (edit_ && IsWindow(edit_)) {
        SetWindowTextW(edit_, Utf8ToWide(text).c_str());
        return;
    }
    TextChanged(text);
}

void TRxSpinEdit::TextChanged(const std::string& now) {
    // Stops here when the same text is written again, so OnChange does not run for it.
    if (now == text_) return;
    text_ = now;
    double v;
    if (Parse(text_, v)) value_ = v;
    if (OnChange) OnChange(this);
}

void TRxSpinEdit::Step(int direction) {
    // Steps start from the clamped value: with 500 typed, a maximum of 100 and an Increment of 1,
    // one step down gives 99.
    double base = Value();
    SetValue(base + direction * Increment);
}

void TRxSpinEdit::SetFocus() {
    Handle();
    if (edit_) ::SetFocus(edit_);
}

bool TRxSpinEdit::Focused() const { return edit_ && GetFocus() == edit_; }

// Tab walks into the box to the text inside.
void TRxSpinEdit::CreateParams(CreateParamsRec& p) {
    TControl::CreateParams(p);
    p.exStyle |= WS_EX_CONTROLPARENT;
}

void TRxSpinEdit::CreateHandle() {
    if (HandleAllocated()) return;
    static const bool ready = [] {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_UPDOWN_CLASS};
        return InitCommonControlsEx(&icc) != FALSE;
    }();
    (void)ready;
    TControl::CreateHandle();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // The EDIT starts out with the stored text. edit_ is still null during this call, so WndProc
    // does not treat notifications from it as changes.
    edit_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", Utf8ToWide(text_).c_str(),
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_RIGHT | ES_AUTOHSCROLL, 0, 0, 10, 10, Handle(),
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), instance, nullptr);
    if (!edit_) throw EWin32Error::FromLastError("CreateWindowEx");
    SendMessageW(edit_, WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    upDown_ = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, Handle(),
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kUpDownId)), instance, nullptr);
    if (!upDown_) throw EWin32Error::FromLastError("CreateWindowEx");
    // The arrows only tell the direction; the value is ours.
    SendMessageW(upDown_, UDM_SETRANGE32, 0, 100);
    // The middle of the range leaves room both ways, and WndProc refuses each move, so the
    // position stays there.
    SendMessageW(upDown_, UDM_SETPOS32, 0, 50);
    PlaceChildren();
}

void TRxSpinEdit::PlaceChildren() {
    if (!edit_ || !IsWindow(edit_)) return;
    // At 30 pixels or less the arrows get no width. At 121 the EDIT gets 106 and the arrows 15.
    int arrows = Width() > 2 * kUpDownWidth ? kUpDownWidth : 0;
    MoveWindow(edit_, 0, 0, Width() - arrows, Height(), TRUE);
    if (upDown_ && IsWindow(upDown_)) MoveWindow(upDown_, Width() - arrows, 0, arrows, Height(), TRUE);
}

void TRxSpinEdit::Resized() {
    PlaceChildren();
    TControl::Resized();
}

void TRxSpinEdit::WndProc(TMessage& msg) {
    if (msg.Msg == WM_COMMAND && edit_ && HWND(msg.LParam) == edit_) {
        switch (HIWORD(msg.WParam)) {
        case EN_CHANGE: {
            int length = GetWindowTextLengthW(edit_);
            std::vector<wchar_t> buffer(size_t(length) + 1);
            GetWindowTextW(edit_, buffer.data(), length + 1);
            TextChanged(WideToUtf8(buffer.data()));
            break;
        }
        case EN_KILLFOCUS:
            // Before OnExit runs, text that is no number gives way to the last one held, and a
            // number outside the limits to the nearest limit.
            SetValue(value_);
            if (OnExit) OnExit(this);
            break;
        default:
            break;
        }
        msg.Result = 0;
        return;
    }
    if (msg.Msg == WM_NOTIFY && upDown_ && reinterpret_cast<const NMHDR*>(msg.LParam)->hwndFrom == upDown_ &&
        reinterpret_cast<const NMHDR*>(msg.LParam)->code == UDN_DELTAPOS) {
        const auto* delta = reinterpret_cast<const NMUPDOWN*>(msg.LParam);
        // Only the sign counts, so a larger delta still moves by one Increment.
        if (delta->iDelta != 0) Step(delta->iDelta > 0 ? 1 : -1);
        msg.Result = TRUE;  // the arrows' own position stays put
        return;
    }
    // The children are already destroyed here; null handles send later ShowText calls straight to
    // TextChanged.
    if (msg.Msg == WM_NCDESTROY) edit_ = upDown_ = nullptr;
    TControl::WndProc(msg);
}
