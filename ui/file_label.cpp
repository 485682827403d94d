/*
 * Shortens a path until it fits the label, then draws it. Paint takes its text from ShownText,
 * which calls FitPath with LabelTextWidth as the measure; both select the same stock font, so
 * measured and drawn widths agree.
 */
#include "file_label.h"

#include <vector>

#include "types.h"

namespace {
const std::string kEllipsis = "...";

// The shortened text may hold no partial UTF-8 character.
bool ContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

TFileLabel::TFileLabel(TComponent* owner) : TLabel(owner) {}

std::string TFileLabel::FitPath(const std::string& text, int width, const std::function<int(const std::string&)>& measure,
                                char separator, TFileLabelDirection direction) {
    if (measure(text) <= width) return text;
    const bool fromRight = direction == drFromRight;
    // The kept end of the path, growing shorter by one part each round.
    std::string rest = text;
    for (;;) {
        // The search skips a separator at the very edge of rest, or it would find the same one
        // each round. From the right, "C:\a\b.txt" becomes "\a\b.txt" and then "\b.txt"; from the
        // left it becomes "C:\a\" and then "C:\".
        size_t cut = fromRight ? rest.find(separator, 1) : rest.rfind(separator, rest.size() >= 2 ? rest.size() - 2 : 0);
        if (cut == std::string::npos || cut == 0) break;
        rest = fromRight ? rest.substr(cut) : rest.substr(0, cut + 1);
        std::string shown = fromRight ? kEllipsis + rest : rest + kEllipsis;
        if (measure(shown) <= width) return shown;
    }
    // One part alone is too wide: characters give way.
    while (!rest.empty()) {
        if (fromRight) {
            // A character goes as a whole: its lead byte and the continuation bytes after it.
            size_t n = 1;
            while (n < rest.size() && ContinuationByte(rest[n])) ++n;
            rest.erase(0, n);
        } else {
            // From the end, this steps back over continuation bytes to the lead byte and cuts
            // there.
            size_t n = rest.size() - 1;
            while (n > 0 && ContinuationByte(rest[n])) --n;
            rest.erase(n);
        }
        std::string shown = fromRight ? kEllipsis + rest : rest + kEllipsis;
        if (measure(shown) <= width) return shown;
    }
    // When even the dots are too wide, nothing is shown.
    return measure(kEllipsis) <= width ? kEllipsis : std::string();
}

int LabelTextWidth(const std::string& text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    const std::wstring wide = Utf8ToWide(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), int(wide.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size.cx;
}

std::string TFileLabel::ShownText() { return FitPath(Caption(), Width(), LabelTextWidth, Separator, Direction); }

void TFileLabel::Paint(HDC dc) {
    RECT r;
    GetClientRect(Handle(), &r);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(Enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    // DT_NOPREFIX draws an "&" in a path as it is instead of underlining the next letter.
    DrawTextW(dc, Utf8ToWide(ShownText()).c_str(), -1, &r, Alignment | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, old);
}
