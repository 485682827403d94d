/*
 * Builds an image window's two titles from its document, zoom and minimised state.
 */
#include "windows/image_caption.h"

#include <cmath>

#include "lang/lang.h"
#include "types.h"
#include "document/udbuffer.h"

std::string ImageShortName(const UDBuffer& document) {
    if (document.fileName.empty()) return LangText("Untitled") + " " + std::to_string(document.untitledNumber);
    const std::string& path = document.fileName;
    // The colon counts as a separator too, so C:pic.bmp gives pic.bmp.
    size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

ImageCaptions MakeImageCaptions(const UDBuffer& document, double zoom, bool minimized) {
    ImageCaptions c;
    c.window = ImageShortName(document);
    // The percentage is cut, not rounded: a zoom of 0.666 shows as [66%].
    std::string percent = " [" + std::to_string(static_cast<long long>(std::trunc(zoom * 100))) + "%]";
    if (document.fileName.empty()) c.gradient = DisplayName(document) + percent;
    else if (minimized) c.gradient = c.window;
    else c.gradient = document.fileName + percent;
    return c;
}
