#pragma once
// Where the image lands on the printed page, in printer device pixels of the
// printable area.

// The printer's page as GetDeviceCaps reports it. In landscape the offsets
// are the ones the printer reports in portrait.
struct PageGeometry {
    int physicalWidth = 0;
    int physicalHeight = 0;
    int offsetX = 0;
    int offsetY = 0;
    bool landscape = false;
};

enum class PagePlace { Start = 0, Center = 1, End = 2 };  // left/top, centre, right/bottom

struct PrintChoice {
    bool stretchToFit = false;
    double zoomPercent = 100;  // three printer pixels per image pixel at 100
    PagePlace horizontal = PagePlace::Center;
    PagePlace vertical = PagePlace::Center;
};

// Top-left corner and size minus one, as StretchDIBits is handed them.
struct PrintArea {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PrintArea&) const = default;
};

// Printable width and height of the page.
void PrintableSize(const PageGeometry& page, int& width, int& height);

// The placement of an image of the given size. An empty image gives an
// empty area at the corner.
PrintArea ComputePrintArea(const PageGeometry& page, int imageWidth, int imageHeight, const PrintChoice& choice);
