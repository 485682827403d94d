#pragma once
// The save optimiser's rules that need no window: the depths a format
// offers, the type list, the shared zoom and where the previews sit in their
// boxes, and the preview files' private folder.
#include <string>
#include <vector>

class GFXFile;

namespace optim {

// One entry of a pane's depth list: its language key and its depth code.
struct DepthEntry {
    const char* key;
    int code;
};
// The depth entries a format offers, in list order.
std::vector<DepthEntry> DepthEntries(const GFXFile& format);
// The depth code of a depth list text: compared with the language texts of
// the fixed keys; no match is the adaptive entry (-1).
int DepthCodeOfText(const std::string& text);
// 8, 4, -8, 1 and -1 save through a palette.
bool IsPaletteDepth(int code);

// The type list's entries cut from a save-only format filter
// ("Name (*.A)|*.A|..."); jpegIndex is the entry "JPEG", -1 when absent.
std::vector<std::string> TypeEntries(std::string filter, int& jpegIndex);
// The extension of a format's preview file: ".JPG" of "*.JPG;*.JPEG".
std::string PreviewExtension(const GFXFile& format);

// The box every preview sits in: the first two boxes are as wide as the
// pane width, every box this high.
constexpr int kBoxWidth = 178;
constexpr int kWideBoxWidth = 358;
constexpr int kBoxHeight = 189;
constexpr int kMinZoom = 10;
constexpr int kMaxZoom = 3200;

// The zoom (percent) that fits a picture into one box, in the zoom steps.
int InitialZoom(int width, int height);
// The zoom one step up or down (numeric-pad + and -); unchanged at the ends.
int ZoomIn(int zoom);
int ZoomOut(int zoom);
// The zoom actually shown: a picture narrower or lower than 4 pixels is
// never shown below 100 %.
int ShownZoom(int zoom, int width, int height);
// Zoomed extent of `side` pixels; 64-bit arithmetic, capped to int.
int ZoomedExtent(int side, int zoom);

// Where a preview starts along one axis after a zoom change: the picture
// point that was at `centre` (origin `origin` at zoom lastZoom) stays there;
// a picture smaller than the box is centred, a larger one leaves no gap at
// its far edge.
int ZoomedOrigin(int origin, int centre, int zoom, int lastZoom, int extent, int boxExtent);
// Where a preview starts after a drag by delta along one axis.
int PannedOrigin(int origin, int delta, int extent, int boxExtent);

// A folder of its own under the system's temporary folder, made on first
// use; removed with the files in it when the object goes.
class PrivateTempFolder {
public:
    PrivateTempFolder() = default;
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;
    // The folder with a trailing backslash; made now when not yet there.
    // EFCreateError when it cannot be made.
    const std::string& Path();
    bool Made() const { return !path_.empty(); }

private:
    std::string path_;
};

}  // namespace optim
