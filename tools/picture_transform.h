#pragma once
// The two option-bar tools that turn or resize the whole picture of the
// active document. While one is current it holds the picture as it was in a
// backup: Preview shows the result, OK keeps it with an undo state, and any
// other way out puts the backup back.
#include <cstdint>

#include "document/udbuffer.h"
#include "holes.h"
#include "tool_manager/tool_base.h"

// The base of the picture transforms.
class P_filter : public P_icon {
public:
    P_filter();

    void Activate() override = 0;
    void Deactivate(P_icon* next) override = 0;
    // Transforms the backup into the document with the options of the moment;
    // withUndo first pushes the backup as the newest undo state. False when
    // nothing was kept: the push was refused or the transform failed.
    virtual bool Apply(bool withUndo) = 0;
    // The document already shows what the options ask for.
    virtual bool IsUnchanged() = 0;
    virtual void RememberOptions() = 0;

    bool done = false;       // kept by OK, or activation failed: no restore
    bool unapplied = false;  // no transform since activation

protected:
    // Takes the active document into `backup`; false (after the message)
    // when there is no picture or no memory for it.
    bool TakeBackup(UDBuffer& backup);
    // The document as it was at activation, without the selection that
    // activation dropped; the backup's pixels go with it.
    void RestoreBackup(UDBuffer& backup);
    // Makes `result` the document's picture and shows it.
    void ShowResult(Buffer& result);
    // The backup belongs to this document; null while none is held.
    UDBuffer* owner = nullptr;
};

class P_rotate_picture : public P_filter {
public:
    P_rotate_picture();
    void Activate() override;
    void Deactivate(P_icon* next) override;
    bool Apply(bool withUndo) override;
    bool IsUnchanged() override;
    void RememberOptions() override;

    UDBuffer backup;
    float lastAngle = 0;
    bool lastKeepSize = false;
    double angleOption = 0;  // degrees shown at the next activation
    bool keepSizeOption = false;
};

class P_stretch_picture : public P_filter {
public:
    P_stretch_picture();
    void Activate() override;
    void Deactivate(P_icon* next) override;
    bool Apply(bool withUndo) override;
    bool IsUnchanged() override;
    void RememberOptions() override;

    UDBuffer backup;
    int32_t lastWidth = 0;
    int32_t lastHeight = 0;
    int32_t lastMode = 0;  // the anti-alias setting at the last transform
    bool keepProportions = true;
    float percentX = 100;
    float percentY = 100;
};

extern P_rotate_picture RotatePictureTool;
extern P_stretch_picture StretchPictureTool;

// The size of a picture of width x height turned by `radians` without
// keeping its size: the box around the turned picture, truncated.
Pair<int64_t> RotatedSize(int width, int height, double radians);
// A side typed in the stretch bar as a signed whole number of pixels; NaN
// and values past the largest side read as the nearest limit (NaN as 0).
int32_t StretchSide(double option);

// The largest side and the most pixels a transformed picture may have.
constexpr int32_t kMaxPictureSide = 1 << 16;
constexpr int64_t kMaxPicturePixels = int64_t(1) << 27;

// Gives `picture` pixels of this size; false when the size is below 1 x 1,
// past the limits above, or the memory is not there.
bool AllocPicture(Buffer& picture, Pair<int64_t> size);
// The work of the two tools, into a target of the right size: `source`
// turned counter-clockwise about its middle pixel onto the background, and
// `source` scaled to |width| x |height| (a negative side mirrors). Mode 0
// samples the nearest pixel, 1 averages with the holes of `holes` counted as
// absent. Tag bytes come along but for the selection mark.
void TurnPicture(Buffer& source, double radians, uint32_t background, int mode, Buffer& turned,
                 const holes::Key& holes = holes::Key());
void StretchPicture(Buffer& source, int32_t width, int32_t height, int mode, Buffer& stretched,
                    const holes::Key& holes = holes::Key());
