#pragma once
#include <string>

class UDBuffer;

// The file name without its folder, or "Untitled" and the document's number.
std::string ImageShortName(const UDBuffer& document);

// The captions of an image window: the form's own (task bar, minimised
// title) and the text of its gradient caption bar.
struct ImageCaptions {
    std::string window;
    std::string gradient;
};
ImageCaptions MakeImageCaptions(const UDBuffer& document, double zoom, bool minimized);
