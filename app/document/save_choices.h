#pragma once
// The save options a picture was last given for each format (by loading a
// file of that format, or by Save As), so that a colour reduction chosen for
// one format is never offered for another.
#include <utility>
#include <vector>

#include "gfxfile.h"

class SaveChoices {
public:
    void Remember(const GFXFile* format, const GFXSaveParams& params);
    void Clear() { choices_.clear(); }

    // What a save in `format` starts from: that format's last choice; the
    // picture's own options while no format has one (a new picture);
    // otherwise the depth that keeps every colour, the format's best, with
    // the picture's transparency and interlacing where the format has them.
    GFXSaveParams OfferFor(const GFXFile* format, const GFXSaveParams& own) const;
    // The picture has no transparent parts any more: no choice offers them.
    void ForgetTransparency();

private:
    std::vector<std::pair<const GFXFile*, GFXSaveParams>> choices_;
};
