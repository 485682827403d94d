/*
 * Turns picture formats, filter strings and picture sizes into what the optimiser dialog shows:
 * depth and type entries, zoom steps and preview positions. The zoom functions form a chain: a
 * percentage comes from InitialZoom or a step, ZoomedExtent turns it into a pixel size, and
 * ZoomedOrigin or PannedOrigin places that extent in its box. They keep no state, so the caller
 * holds zoom and origin between calls. PrivateTempFolder is the exception: it owns a directory
 * from the first Path call until its destructor.
 */
#include "files/optimiser_panes.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "gfxfile.h"
#include "lang/lang.h"
#include "utf8.h"

namespace optim {

namespace {
constexpr DepthEntry kDepths[] = {{"SOTC", 24}, {"SOHC16", 16}, {"SOHC15", 15}, {"SO256", 8},
                                  {"SO16", 4},  {"SOGS", -8},   {"SOMC", 1},    {"SOAD", -1}};

// Bit n-1 of colourMask stands for depth n: a mask of 0x800080 offers 24 and 8 bits. Grey is
// judged by greyMask alone.
bool Offers(const GFXFile& format, const DepthEntry& entry) {
    switch (entry.code) {
    case 24: return format.colourMask & (1u << 23);
    case 16: return format.colourMask & (1u << 15);
    case 15: return format.colourMask & (1u << 14);
    case 8: return format.colourMask & (1u << 7);
    case 4: return format.colourMask & (1u << 3);
    case -8: return format.greyMask != 0;
    case 1: return format.colourMask & 1u;
    default: {
        // An adaptive palette needs a choice between palette depths.
        uint32_t low = format.colourMask & 0xFF;
        // Clearing the lowest set bit leaves something only when two or more are set: 0x88 & 0x87
        // is 0x80, while 0x80 & 0x7F is 0.
        return (low & (low - 1)) != 0;
    }
    }
}

int Clamp(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }
}  // namespace

std::vector<DepthEntry> DepthEntries(const GFXFile& format) {
    std::vector<DepthEntry> entries;
    for (const DepthEntry& e : kDepths)
        if (Offers(format, e)) entries.push_back(e);
    return entries;
}

// The order differs from kDepths: grey is tried before 16 colours. The adaptive key is absent
// because its text ends at -1 like any unknown one.
int DepthCodeOfText(const std::string& text) {
    // Language files may give two entries one text: the first key wins.
    static constexpr DepthEntry kOrder[] = {{"SOTC", 24}, {"SOHC16", 16}, {"SOHC15", 15}, {"SO256", 8},
                                            {"SOGS", -8}, {"SO16", 4},    {"SOMC", 1}};
    for (const DepthEntry& e : kOrder)
        if (text == LangText(e.key)) return e.code;
    return -1;
}

bool IsPaletteDepth(int code) { return code == 8 || code == 4 || code == -8 || code == 1 || code == -1; }

std::vector<std::string> TypeEntries(std::string filter, int& jpegIndex) {
    jpegIndex = -1;
    std::vector<std::string> entries;
    while (filter.find('|') != std::string::npos) {
        const size_t open = filter.find("(*");
        // The -1 drops the space before "(*". A nameless part still adds an empty entry, so later
        // entries keep their positions.
        std::string name = open != std::string::npos && open >= 1 ? filter.substr(0, open - 1) : std::string();
        if (name == "JPEG") jpegIndex = int(entries.size());
        entries.push_back(std::move(name));
        // Each pass removes a name and its pattern. A missing last bar empties the string, which
        // ends the outer loop.
        for (int cut = 0; cut < 2; ++cut) {
            const size_t bar = filter.find('|');
            filter.erase(0, bar == std::string::npos ? filter.size() : bar + 1);
        }
    }
    return entries;
}

std::string PreviewExtension(const GFXFile& format) {
    std::string first = format.filter.substr(0, format.filter.find(';'));
    return first.empty() ? first : first.substr(1);
}

// Rounds down to a zoom step: 1000 x 500 gives 17.8 and so 10, 50 x 40 gives 356 and so 300. A
// very large picture stays at kMinZoom and may exceed the box.
int InitialZoom(int width, int height) {
    const double s = std::min(double(kBoxWidth) / std::max(width, 1), double(kBoxHeight) / std::max(height, 1));
    int zoom = int(std::min(s * 100, double(kMaxZoom)));
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (zoom < 100) zoom = zoom / 10 * 10;
    else if (zoom > 100) zoom = zoom / 100 * 100;
    return zoom;
}

int ZoomIn(int zoom) { return zoom < kMaxZoom ? zoom + (zoom < 100 ? 10 : 100) : zoom; }
int ZoomOut(int zoom) { return zoom > kMinZoom ? zoom - (zoom <= 100 ? 10 : 100) : zoom; }

int ShownZoom(int zoom, int width, int height) { return (width < 4 || height < 4) && zoom < 100 ? 100 : zoom; }

int ZoomedExtent(int side, int zoom) { return Clamp(int64_t(side) * zoom / 100); }

int ZoomedOrigin(int origin, int centre, int zoom, int lastZoom, int extent, int boxExtent) {
    const int64_t grabbed = int64_t(centre) - origin;
    // With origin -50, centre 89 and a change from 100 to 200, the grabbed point 139 moves to 278,
    // so the start becomes -189. The lower limit of 0 prevents a gap at the near edge.
    const int64_t x = std::max<int64_t>(grabbed * zoom / std::max(lastZoom, 1) - centre, 0);
    int64_t start = -x;
    if (extent < boxExtent) start = (boxExtent - extent) / 2;
    else if (start + extent < boxExtent) start = boxExtent - extent;
    return Clamp(start);
}

int PannedOrigin(int origin, int delta, int extent, int boxExtent) {
    if (extent < boxExtent) return (boxExtent - extent) / 2;
    // An extent of 400 in a box of 178 may start from -222 to 0, so a drag by -300 from -50 stops
    // at -222.
    const int64_t start = std::min<int64_t>(int64_t(origin) + delta, 0);
    return Clamp(std::max<int64_t>(start, int64_t(boxExtent) - extent));
}

PrivateTempFolder::~PrivateTempFolder() {
    if (path_.empty()) return;
    const std::wstring folder = Utf8ToWide(path_);
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((folder + found.cFileName).c_str());
        } while (FindNextFileW(find, &found));
        // An open search handle can keep the directory from being removed, so it is closed first.
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

const std::string& PrivateTempFolder::Path() {
    if (!path_.empty()) return path_;
    wchar_t buf[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    if (n == 0 || n > MAX_PATH) throw EFCreateError("temporary folder");
    const std::wstring base = std::wstring(buf, n) + L"QXOptim" + std::to_wstring(GetCurrentProcessId()) + L"-";
    // Another run or another optimiser may hold a name: the first folder
    // this call makes itself is ours.
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        const std::wstring name = base + std::to_wstring(GetTickCount() % 100000) + L"-" + std::to_wstring(attempt);
        if (CreateDirectoryW(name.c_str(), nullptr)) {
            path_ = WideToUtf8(name) + "\\";
            return path_;
        }
        // Any other error would meet the next name as well, so trying on is pointless.
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    throw EFCreateError(WideToUtf8(base));
}

}  // namespace optim
