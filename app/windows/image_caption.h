#pragma once
#include <string>

class UDBuffer;

// The file name without its folder, or "Untitled" and the document's number.
std::wstring ImageShortName(const UDBuffer& document);

// The captions of an image window: the form's own (task bar, minimised
// title) and the text of its gradient caption bar.
struct ImageCaptions {
    std::wstring window;
    std::wstring gradient;
};
ImageCaptions MakeImageCaptions(const UDBuffer& document, double zoom, bool minimized);
