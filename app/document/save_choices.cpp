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
    GFXSaveParams full;
    full.bpp = 24;
    return full;
}
