#include "text_fit.h"

#include <windows.h>

#include <algorithm>

#include "file_label.h"

namespace {
// Room around the text inside each kind of box: borders and the system's
// own margins, as the controls draw them.
constexpr int kCheckGap = 6;       // between the box and its caption
constexpr int kEditMargins = 10;   // client edge and the edit's margins
constexpr int kComboMargins = 10;  // frame and the selection's inset
constexpr int kUpDownWidth = 15;   // the number box's arrows
constexpr int kGroupInset = 8;     // a radio group's frame on each side
constexpr int kEndSlack = 2;       // the last letter's overhang
}  // namespace

std::string ShownCaptionText(const std::string& caption) {
    std::string shown;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        shown += caption[i];
    }
    return shown;
}

int ControlTextWidth(const std::string& caption) { return LabelTextWidth(ShownCaptionText(caption)); }

int LabelWidthFor(const std::string& caption) { return ControlTextWidth(caption) + kEndSlack; }

int CheckWidthFor(const std::string& caption) {
    return GetSystemMetrics(SM_CXMENUCHECK) + kCheckGap + ControlTextWidth(caption) + kEndSlack;
}

int ComboWidthFor(const std::vector<std::string>& items) {
    int widest = 0;
    for (const std::string& item : items) widest = std::max(widest, LabelTextWidth(item));
    return widest + GetSystemMetrics(SM_CXVSCROLL) + kComboMargins + kEndSlack;
}

int SpinEditWidthFor(const std::string& widest) {
    return LabelTextWidth(widest) + kEditMargins + kUpDownWidth + kEndSlack;
}

int RadioGroupWidthFor(const std::string& caption, const std::vector<std::string>& items) {
    int width = ControlTextWidth(caption) + 2 * kGroupInset;
    for (const std::string& item : items) width = std::max(width, CheckWidthFor(item) + 2 * kGroupInset);
    return width;
}
