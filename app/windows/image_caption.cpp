#include "windows/image_caption.h"

#include <cmath>

#include "lang/lang.h"
#include "types.h"
#include "document/udbuffer.h"

std::wstring ImageShortName(const UDBuffer& document) {
    if (document.fileName.empty()) return LangText("Untitled") + L" " + std::to_wstring(document.untitledNumber);
    std::wstring path = Widen(document.fileName);
    size_t cut = path.find_last_of(L"\\/:");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

ImageCaptions MakeImageCaptions(const UDBuffer& document, double zoom, bool minimized) {
    ImageCaptions c;
    c.window = ImageShortName(document);
    std::wstring percent = L" [" + std::to_wstring(static_cast<long long>(std::trunc(zoom * 100))) + L"%]";
    if (document.fileName.empty()) c.gradient = DisplayName(document) + percent;
    else if (minimized) c.gradient = c.window;
    else c.gradient = Widen(document.fileName) + percent;
    return c;
}
