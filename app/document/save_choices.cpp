/*
 * Keeps one set of save options per format, keyed by the format's address, and derives a starting
 * set for a format that has none. Remember replaces an earlier entry for the same format, and
 * OfferFor only reads.
 */
#include "document/save_choices.h"

#include <algorithm>

void SaveChoices::Remember(const GFXFile* format, const GFXSaveParams& params) {
    if (format == nullptr) return;
    GFXSaveParams kept = params;
    // The pointers belong to one save.
    kept.format = nullptr;
    kept.palette = nullptr;
    kept.region = nullptr;
    auto it = std::find_if(choices_.begin(), choices_.end(), [format](const auto& c) { return c.first == format; });
    if (it != choices_.end()) it->second = kept;
    else choices_.emplace_back(format, kept);
}

GFXSaveParams SaveChoices::OfferFor(const GFXFile* format, const GFXSaveParams& own) const {
    auto it = std::find_if(choices_.begin(), choices_.end(), [format](const auto& c) { return c.first == format; });
    if (it != choices_.end()) return it->second;
    if (choices_.empty()) return own;
    // Only the colour reduction belongs to the other format.
    GFXSaveParams full;
    full.bpp = 24;
    if (!format) return full;
    // Bit d - 1 of colourMask stands for depth d, so bit 23 means 24 bits. A mask with bits 0, 3
    // and 7 yields 8; if none of the low eight is set, 24 stays.
    if (!(format->colourMask & (1u << 23))) {
        // A palette format: its deepest palette, which holds a transparent entry.
        for (int d = 8; d >= 1; --d)
            if (format->colourMask & (1u << (d - 1))) {
                full.bpp = int8_t(d);
                break;
            }
    }
    full.transparent = own.transparent && format->keepsTransparency;
    full.interlaced = own.interlaced && format->multipass;
    return full;
}

void SaveChoices::ForgetTransparency() {
    for (auto& c : choices_) c.second.transparent = false;
}
