#include "xor_marks.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "document/udbuffer.h"
#include "tool_manager/tool_host.h"

namespace {

// Masks are made in tiles, and only tiles that a mark crosses are kept: a
// guide across a large picture keeps a few strips, not the whole picture.
constexpr int kTile = 256;

// The picture's pixel with the mask's toggles applied; an untouched pixel
// lets the picture through.
bool Resolve(Buffer& mask, const Buffer& picture) {
    bool any = false;
    for (int y = mask.bounds.top; y <= mask.bounds.bottom; ++y) {
        uint32_t* m = mask.At(mask.bounds.left, y);
        const uint32_t* p = picture.At(mask.bounds.left, y);
        for (int i = 0; i < mask.Width(); ++i) {
            if (m[i] == 0) {
                m[i] = PixelTag::Transparent;
                continue;
            }
            any = true;
            const uint32_t shown = p[i] ^ m[i];
            m[i] = shown == PixelTag::Transparent ? 0 : shown;
        }
    }
    return any;
}

}  // namespace

void ShowXorMarks(std::initializer_list<Rect> areas, const XorMarkDraw& draw) {
    ToolHost& host = CurrentToolHost();
    UDBuffer* doc = host.ActiveDocument();
    if (!doc || doc->Empty()) {
        host.ClearPreview();
        return;
    }
    std::vector<Buffer> patches;
    try {
        for (Rect area : areas) {
            if (area.left > area.right) std::swap(area.left, area.right);
            if (area.top > area.bottom) std::swap(area.top, area.bottom);
            area = area.Intersect(doc->bounds);
            if (area.IsEmpty()) continue;
            for (int64_t top = area.top; top <= area.bottom; top += kTile)
                for (int64_t left = area.left; left <= area.right; left += kTile) {
                    const Rect tile{int32_t(left), int32_t(top), int32_t(std::min<int64_t>(left + kTile - 1, area.right)),
                                    int32_t(std::min<int64_t>(top + kTile - 1, area.bottom))};
                    Buffer mask;
                    if (!mask.Alloc(Pair<int>{tile.right - tile.left + 1, tile.bottom - tile.top + 1})) continue;
                    mask.bounds = tile;
                    mask.Box(tile, 0);
                    draw(mask);
                    if (Resolve(mask, *doc)) patches.push_back(std::move(mask));
                }
        }
    } catch (const std::bad_alloc&) {
        // Without memory the marks are not shown; the picture is as it was.
        patches.clear();
    }
    host.ShowPreview(std::move(patches));
}
