// The callback suites a filter plug-in reaches through its record. Each is a
// C function: nothing is thrown out of them into the filter.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "adobe_run.h"

// Serves the filter's requests from one shared AdobeHost, which has to be filled before a filter
// runs. Buffer calls hand out plain heap blocks, while handle calls go through the HandleTable
// that AdobeHost.handles points at. The image, property, colour and display callbacks work on the
// memory passed in, together with the record and source picture where they need them. Abort,
// progress and colour picking are passed on to the functions stored in the state, whose exceptions
// are caught here.
AdobeHostState AdobeHost;

// ---- Handles ---------------------------------------------------------------

HandleTable::~HandleTable() {
    // Releases the blocks the filter never disposed; free slots hold null, which free accepts.
    for (PSHandle& slot : slots_) std::free(slot.memory);
}

Handle HandleTable::New(int32_t size) {
    if (size < 0) return nullptr;
    for (PSHandle& slot : slots_) {
        if (slot.memory) continue;
        // At least one byte is requested, because a non-null pointer is what marks a slot as
        // taken. The recorded size stays 0 for a request of 0.
        void* memory = std::malloc(size_t(std::max(size, 1)));
        if (!memory) return nullptr;
        slot.memory = memory;
        slot.size = size;
        // The handle is the address of the slot's first member, so *h is the block and SlotOf can
        // cast the handle back to its slot.
        return reinterpret_cast<Handle>(&slot.memory);
    }
    return nullptr;
}

PSHandle* HandleTable::SlotOf(Handle h) {
    if (!h) return nullptr;
    auto* slot = reinterpret_cast<PSHandle*>(h);
    // An address outside the array is turned away before it is read: Dispose then does nothing,
    // Size gives 0 and Resize gives false.
    if (slot < slots_.data() || slot >= slots_.data() + Slots) return nullptr;
    return slot;
}

const PSHandle* HandleTable::SlotOf(Handle h) const { return const_cast<HandleTable*>(this)->SlotOf(h); }

void HandleTable::Dispose(Handle h) {
    if (PSHandle* slot = SlotOf(h)) {
        std::free(slot->memory);
        *slot = PSHandle{};
    }
}

int32_t HandleTable::Size(Handle h) const {
    const PSHandle* slot = SlotOf(h);
    return slot && slot->memory ? slot->size : 0;
}

bool HandleTable::Resize(Handle h, int32_t size) {
    PSHandle* slot = SlotOf(h);
    if (!slot || !slot->memory || size < 0) return false;
    // The block may move, so a pointer taken earlier is stale afterwards, while the handle keeps
    // its value. When realloc fails, the old block is still valid and the slot stays as it was.
    void* memory = std::realloc(slot->memory, size_t(std::max(size, 1)));
    if (!memory) return false;
    slot->memory = memory;
    slot->size = size;
    return true;
}

int HandleTable::Used() const {
    return int(std::count_if(slots_.begin(), slots_.end(), [](const PSHandle& s) { return s.memory != nullptr; }));
}

namespace {

// ---- Buffer suite ----------------------------------------------------------

OSErr BufferAllocate(int32_t size, BufferID* id) {
    // A size of 0 still gets a one-byte block, so a null identifier always means failure.
    if (!id) return -1;
    *id = size < 0 ? nullptr : std::malloc(size_t(std::max(size, 1)));
    return *id ? OSErr(noErr) : OSErr(-1);
}
// The identifier is the block's own heap address, so locking returns it unchanged and unlocking
// has nothing to do. No table records these blocks; BufferFree is what releases them.
Ptr BufferLock(BufferID id, Boolean) { return id; }
void BufferUnlock(BufferID) {}
void BufferFree(BufferID id) { std::free(id); }
// A fixed answer of 10,485,760 bytes, whatever has been allocated so far.
int32_t BufferSpace() { return 0xA00000; }

// ---- Handle suite ----------------------------------------------------------

Handle HandleNew(int32_t size) { return AdobeHost.handles ? AdobeHost.handles->New(size) : nullptr; }
void HandleDispose(Handle h) {
    if (AdobeHost.handles) AdobeHost.handles->Dispose(h);
}
int32_t HandleGetSize(Handle h) { return AdobeHost.handles ? AdobeHost.handles->Size(h) : 0; }
OSErr HandleSetSize(Handle h, int32_t size) {
    return AdobeHost.handles && AdobeHost.handles->Resize(h, size) ? OSErr(noErr) : OSErr(-1);
}
// A block moves only when HandleSetSize resizes it, so a lock keeps no state and just gives the
// current pointer.
Ptr HandleLock(Handle h, Boolean) { return h ? *h : nullptr; }
void HandleUnlock(Handle) {}
void HandleRecoverSpace(int32_t) {}

// f is the share of b in 65536ths. Adding 32768 before the shift rounds to the nearest value: 10
// and 13 with f = 32768 give 786432 >> 16 = 12.
int Lerp(int a, int b, int f) { return int((int64_t(a) * (65536 - f) + int64_t(b) * f + 32768) >> 16); }

struct PlaneView {
    const PSImagePlane& p;
    bool HasRow(int y) const { return y >= p.bounds.top && y < p.bounds.bottom; }
    bool HasColumn(int x) const { return x >= p.bounds.left && x < p.bounds.right; }
    uint8_t* At(int x, int y) const {
        // Coordinates are absolute and data points at the pixel (left, top), so the origin is
        // subtracted first. With left 10 and colBytes 4, column 12 lies 8 bytes into its row.
        return static_cast<uint8_t*>(p.data) + int64_t(y - p.bounds.top) * p.rowBytes +
               int64_t(x - p.bounds.left) * p.colBytes;
    }
};

}  // namespace

BufferProcs HostBufferProcs{2, 5, BufferAllocate, BufferLock, BufferUnlock, BufferFree, BufferSpace};
HandleProcs HostHandleProcs{1,          7,          HandleNew,         HandleDispose, HandleGetSize,
                            HandleSetSize, HandleLock, HandleUnlock, HandleRecoverSpace};
ImageServicesProcs HostImageServicesProcs{1, 1, HostInterpolate1D, HostInterpolate2D};
PropertyProcs HostPropertyProcs{1, 2, HostGetProperty, HostSetProperty};

// ---- Image services --------------------------------------------------------

OSErr HostInterpolate1D(PSImagePlane* source, PSImagePlane* destination, Rect16* area, Fixed* coords,
                        int16_t method) {
    if (!source || !destination || !area || !coords) return paramErr;
    const PlaneView src{*source}, dst{*destination};
    const int width = std::max(area->right - area->left, 0);
    // The loop counts in the caller's own rectangle: after a non-empty area, area->top has reached
    // area->bottom.
    for (; area->top < area->bottom; ++area->top) {
        const int y = area->top;
        const Fixed* row = coords;
        // Moves on by a whole row before the row can be skipped, so the coordinates stay in step
        // with the area.
        coords += width;
        if (!src.HasRow(y)) continue;
        for (int x = area->left; x < area->right; ++x) {
            const Fixed c = *row++;
            // Coordinates are 16.16 fixed point: 0x00028000 is column 2 with f = 0x8000, half way
            // to column 3. The shift rounds down, so -0.5 becomes column -1 and is not mistaken
            // for column 0.
            const int i = c >> 16, f = c & 0xFFFF;
            // A column outside the source leaves the destination pixel unchanged.
            if (!src.HasColumn(i)) continue;
            int value = *src.At(i, y);
            // Method 0 takes the sample as it is; so does the last column, which has no right
            // neighbour to read.
            if (method != 0 && f != 0 && src.HasColumn(i + 1)) value = Lerp(value, *src.At(i + 1, y), f);
            *dst.At(x, y) = uint8_t(value);
        }
    }
    return noErr;
}

OSErr HostInterpolate2D(PSImagePlane* source, PSImagePlane* destination, Rect16* area, Fixed* coords,
                        int16_t method) {
    if (!source || !destination || !area || !coords) return paramErr;
    const PlaneView src{*source}, dst{*destination};
    const int width = std::max(area->right - area->left, 0);
    for (; area->top < area->bottom; ++area->top) {
        const int y = area->top;
        const Fixed* pair = coords;
        coords += 2 * int64_t(width);
        for (int x = area->left; x < area->right; ++x, pair += 2) {
            // Each pair holds the row first and the column second.
            const int iv = pair[0] >> 16, fv = pair[0] & 0xFFFF;
            const int ih = pair[1] >> 16, fh = pair[1] & 0xFFFF;
            if (!src.HasRow(iv) || !src.HasColumn(ih)) continue;
            const auto s = [&](int h, int v) { return int(*src.At(h, v)); };
            // A neighbour is read only when it exists and its fraction is not 0. Row 1.5 with
            // column 2.0 therefore blends just rows 1 and 2 of column 2.
            const bool lastRow = iv == src.p.bounds.bottom - 1, lastColumn = ih == src.p.bounds.right - 1;
            int value;
            if (method == 0) {
                value = s(ih, iv);
            } else if (fv == 0 || lastRow) {
                value = fh == 0 || lastColumn ? s(ih, iv) : Lerp(s(ih, iv), s(ih + 1, iv), fh);
            } else if (fh == 0 || lastColumn) {
                value = Lerp(s(ih, iv), s(ih, iv + 1), fv);
            } else {
                // Blends along both rows, then between the two results: 0 and 100 above, 100 and
                // 200 below, half way each, give 50 and 150 and then 100.
                value = Lerp(Lerp(s(ih, iv), s(ih + 1, iv), fh), Lerp(s(ih, iv + 1), s(ih + 1, iv + 1), fh), fv);
            }
            *dst.At(x, y) = uint8_t(value);
        }
    }
    return noErr;
}

// ---- Properties ------------------------------------------------------------

OSErr HostGetProperty(OSType signature, OSType key, int32_t index, intptr_t* simple, Handle* complex) {
    if (signature != 0x3842494D) return -1;  // '8BIM'
    switch (key) {
    case 0x696E7470:  // 'intp': bilinear
        if (simple) *simple = 2;
        return noErr;
    case 0x6D6F6465:  // 'mode'
        if (simple) *simple = AdobeHost.record.imageMode;
        return noErr;
    case 0x6E756368:  // 'nuch'
        // The same three channels that 'nmch' names with index 0 to 2.
        if (simple) *simple = 3;
        return noErr;
    case 0x6E6D6368: {  // 'nmch'
        if (index < 0 || index > 2 || !complex) return -1;
        // The two bytes hold one letter and a closing null, so index 1 gives "G". The filter
        // receives the handle and disposes it; otherwise the block lives as long as the table.
        Handle h = HandleNew(2);
        if (!h) return -1;
        static_cast<char*>(*h)[0] = "RGB"[index];
        static_cast<char*>(*h)[1] = 0;
        *complex = h;
        return noErr;
    }
    default: return -1;
    }
}

// Reports success but keeps nothing, so the answers of HostGetProperty do not change.
OSErr HostSetProperty(OSType, OSType, int32_t, intptr_t, Handle) { return noErr; }

// ---- Colour services -------------------------------------------------------

OSErr HostColorServices(ColorServicesInfo* info) {
    // The whole 64-bit record must be there before any field behind the
    // components is read.
    if (!info || info->infoSize < int32_t(sizeof(ColorServicesInfo))) return -1;
    // Keeps the low byte of a 16-bit component, so inputs lie in 0 to 255: 300 becomes 44.
    const auto low = [](int16_t c) { return int(uint8_t(c)); };
    // Each selector reduces its answer to these three values, and the part behind the switch
    // converts them to the result space. A selector that fails returns before info is written.
    int red = 0, green = 0, blue = 0;
    switch (info->selector) {
    case plugIncolorServicesChooseColor: {
        // Packed as 0xRRGGBB: the components 255, 128, 0 make 0xFF8000.
        const uint32_t start = uint32_t(low(info->colorComponents[0])) << 16 |
                               uint32_t(low(info->colorComponents[1])) << 8 | uint32_t(low(info->colorComponents[2]));
        std::string prompt;
        bool hasPrompt = false;
        // The prompt starts with a length byte, so it is copied to gain the closing null the
        // picker's text needs: 3, 'R', 'e', 'd' becomes "Red". hasPrompt keeps an empty prompt
        // apart from none.
        if (const uint8_t* counted = info->selectorParameter.pickerPrompt) {
            prompt.assign(reinterpret_cast<const char*>(counted + 1), counted[0]);
            hasPrompt = true;
        }
        uint32_t chosen = start;
        if (AdobeHost.pickColor) {
            try {
                chosen = AdobeHost.pickColor(start, hasPrompt ? prompt.c_str() : nullptr);
            } catch (...) {
                // A picker that throws counts as no change of colour.
                chosen = start;
            }
        }
        red = int(chosen >> 16 & 0xFF), green = int(chosen >> 8 & 0xFF), blue = int(chosen & 0xFF);
        break;
    }
    case plugIncolorServicesConvertColor: {
        const int c0 = low(info->colorComponents[0]), c1 = low(info->colorComponents[1]);
        const int c2 = low(info->colorComponents[2]), c3 = low(info->colorComponents[3]);
        if (info->sourceSpace <= 0) {
            red = c0, green = c1, blue = c2;
        } else if (info->sourceSpace == plugIncolorServicesCMYKSpace) {
            // A larger value means more ink here. Black is added to each ink and the sum capped at
            // 255, so no result falls below 0: cyan 100 with black 50 gives red 105, cyan 200 with
            // black 100 gives 0.
            red = 255 - std::min(255, c0 + c3);
            green = 255 - std::min(255, c1 + c3);
            blue = 255 - std::min(255, c2 + c3);
        } else if (info->sourceSpace == plugIncolorServicesGraySpace) {
            red = green = blue = c0;
        } else {
            return -1;
        }
        break;
    }
    case plugIncolorServicesSamplePoint: {
        const Point16* at = info->selectorParameter.globalSamplePoint;
        const AdobePixels& s = AdobeHost.source;
        if (!at || at->v < 0 || at->h < 0 || at->v >= s.height || at->h >= s.width) return -1;
        // The stride counts elements of pixels, not bytes; red sits in bits 16 to 23 and blue in
        // the lowest byte.
        const uint32_t pixel = s.pixels[at->v * s.stride + at->h];
        red = int(pixel >> 16 & 0xFF), green = int(pixel >> 8 & 0xFF), blue = int(pixel & 0xFF);
        break;
    }
    case plugIncolorServicesGetSpecialColor: {
        // Identifier 0 gives the foreground colour, any other value the background colour.
        const FilterColor& c =
            info->selectorParameter.specialColorID == 0 ? AdobeHost.record.foreColor : AdobeHost.record.backColor;
        red = c[0], green = c[1], blue = c[2];
        break;
    }
    default: return -1;
    }

    info->resultGamutInfoValid = 0;
    if (info->resultSpace <= 0) {
        // A zero or negative request is answered in RGB, and the field is set to 0 so that the
        // filter can tell which space it got.
        info->resultSpace = 0;
        info->colorComponents[0] = int16_t(red);
        info->colorComponents[1] = int16_t(green);
        info->colorComponents[2] = int16_t(blue);
    } else if (info->resultSpace == plugIncolorServicesCMYKSpace) {
        info->colorComponents[0] = int16_t(green + blue);
        info->colorComponents[1] = int16_t(red + blue);
        info->colorComponents[2] = int16_t(red + green);
        info->colorComponents[3] = 0;
    } else if (info->resultSpace == plugIncolorServicesGraySpace) {
        // The weights 3, 4 and 1 add up to 8, so the shift brings the sum back to 0 to 255: 200,
        // 100, 50 gives 1050 >> 3 = 131.
        info->colorComponents[0] = int16_t((3 * red + 4 * green + blue) >> 3);
    } else {
        return -1;
    }
    return noErr;
}

// ---- Display ---------------------------------------------------------------

OSErr HostDisplayPixels(const PSPixelMap* map, const VRect* rect, int32_t dstRow, int32_t dstCol, void* context) {
    if (!map || !rect) return noErr;
    constexpr int WorkBytes = 32768;
    const int rows = rect->bottom - rect->top;
    const int width = rect->right - rect->left;
    // Three samples are read from each pixel, so a map with a smaller column step draws nothing
    // and reports no error.
    if (rows <= 0 || width <= 0 || map->colBytes <= 2) return noErr;
    // A bitmap row is padded to a multiple of 4 bytes: width 5 needs 15 and takes 16.
    const int64_t dibRow = (3 * int64_t(width) + 3) & ~int64_t(3);
    // The rows that fit into the work buffer at once: 2048 for width 5. From width 10923 on, one
    // row takes more than 32768 bytes, so this is 0 and nothing is drawn.
    int strip = int(std::min<int64_t>(rows, WorkBytes / dibRow));
    if (strip <= 0) return noErr;
    HDC dc = static_cast<HDC>(context);
    SetICMMode(dc, ICM_OFF);
    alignas(4) uint8_t work[WorkBytes];
    // Only width and height are set below; the other fields must already describe uncompressed
    // 24-bit pixels.
    BITMAPINFOHEADER& header = AdobeHost.dibHeader;
    const auto* base = static_cast<const uint8_t*>(map->baseAddr);
    for (int done = 0; done < rows;) {
        // The last strip may be shorter: 5000 rows of width 5 go out as 2048, 2048 and 904.
        strip = std::min(strip, rows - done);
        for (int r = 0; r < strip; ++r) {
            uint8_t* out = work + r * dibRow;
            const int row = rect->top + done + r;
            const uint8_t* in = base + int64_t(row - map->bounds.top) * map->rowBytes +
                                int64_t(rect->left - map->bounds.left) * map->colBytes;
            // The map stores red first and a 24-bit bitmap blue first, so the three bytes are
            // written in reverse.
            for (int x = 0; x < width; ++x, in += map->colBytes) {
                *out++ = in[2];
                *out++ = in[1];
                *out++ = in[0];
            }
        }
        header.biWidth = width;
        // A negative height means the top row comes first, which is the order the work buffer was
        // filled in.
        header.biHeight = -strip;
        SetDIBitsToDevice(dc, dstCol, dstRow, DWORD(width), DWORD(strip), 0, 0, 0, UINT(strip), work,
                          reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
        dstRow += strip;
        done += strip;
    }
    return noErr;
}

// ---- Abort, progress, advance -------------------------------------------------

Boolean HostTestAbortProc() {
    try {
        return AdobeHost.abortProc && AdobeHost.abortProc() ? 1 : 0;
    } catch (...) {
        // A test that throws is answered as an abort, so the filter is told to stop.
        return 1;
    }
}

void HostUpdateProgressProc(int32_t done, int32_t total) {
    // An exception from the progress display is dropped, as this callback has no result to report
    // it with.
    try {
        if (AdobeHost.progressProc) AdobeHost.progressProc(done, total);
    } catch (...) {
    }
}

OSErr HostAdvanceState() {
    try {
        // Built anew for each call, so it follows what AdobeHost holds at that moment.
        const AdvanceContext context{AdobeHost.source, AdobeHost.dest, AdobeHost.tagMask, &AdobeHost.caches};
        return AdvanceState(AdobeHost.record, context);
    } catch (...) {
        // Any exception reaches the filter as this one error code.
        return memFullErr;
    }
}
