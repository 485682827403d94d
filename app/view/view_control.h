#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

#include "buffer.h"
#include "custom_control.h"
#include "view/view_paint.h"

// The program exports the view, its methods and its class-wide settings to
// the modules it loads.
#define QX_PROGRAM_EXPORT __declspec(dllexport)

// Shows a Buffer at a rational zoom, painted straight from its 32-bit pixels
// with the device-independent-bitmap calls, optionally colour-managed. The
// control never owns the buffer; the caller keeps it alive while it is shown
// and sizes the control to at most the zoomed buffer.
class QX_PROGRAM_EXPORT TBuffer : public TCustomControl {
public:
    explicit TBuffer(TComponent* owner);

    Buffer* buffer = nullptr;
    // Numerator in the low 16 bits, denominator in the high 16 bits (0 counts
    // as 1); kept reduced, a denominator of 1 stored as 0.
    int32_t zoom = 1;
    // When false the control paints nothing and only validates its area.
    bool Refresh = true;
    // The header handed to the blit calls.
    BITMAPV4HEADER header{};
    bool ICM = false;
    bool UseGlobalICM = true;
    bool GammaCorr = false;
    bool UseGlobalGammaCorr = true;
    // Unsigned 16.16 fixed point.
    int32_t GammaRed, GammaGreen, GammaBlue;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnPaint;

    // Settings of every view.
    static inline bool GlobalICM = false;
    static inline bool GlobalGammaCorr = false;
    static inline int32_t GlobalGammaRed = 0x23333;  // 2.2
    static inline int32_t GlobalGammaGreen = 0x23333;
    static inline int32_t GlobalGammaBlue = 0x23333;
    static CIEXYZ ciexyzRed;
    static CIEXYZ ciexyzGreen;
    static CIEXYZ ciexyzBlue;
    // Zoomed views drawn from a pre-scaled copy instead of stretched by Windows
    // (the "FixRefresh" setting), from the zoom 1/StretchPatchMin to StretchPatchMax.
    static inline bool StretchPatch = false;
    static inline int32_t StretchPatchMin = 4;
    static inline int32_t StretchPatchMax = 4;

    void SetBuffer(Buffer* newBuffer);
    int32_t Zoom() const { return zoom; }
    void SetZoom(int code);

    // Pictures shown in place of the buffer's pixels under them, without
    // touching them: the brush under the pointer, a turned brush, a guide.
    // Their bounds are image coordinates; a pixel of exactly 0x1000000 lets
    // the buffer show through, and a later patch covers an earlier one.
    // Showing a set replaces the set before.
    void ShowPatches(std::vector<Buffer>&& patches);
    void HidePatches();
    const std::vector<Buffer>& Patches() const { return patches_; }
    // What the view shows at an image point: a patch's pixel or the buffer's.
    uint32_t ShownPixel(int x, int y) const;

    // Stands in for the display driver's blits (tests); null restores Windows.
    void SetBlitter(ViewBlitter* blitter) { blitter_ = blitter ? blitter : &ViewBlitter::System(); }

    void Dispatch(TMessage& msg) override;

protected:
    using TCustomControl::Paint;
    std::string WindowClassName() const override { return "TBuffer"; }
    void WndProc(TMessage& msg) override;
    // The placeholder when nothing is attached, then OnPaint.
    void Paint() override;
    void WMPaint(TMessage& msg);
    void WMEraseBkgnd(TMessage& msg);
    void CMMouseEnter(TMessage& msg);
    void CMMouseLeave(TMessage& msg);

private:
    // Fills the header's size and colour fields for this paint and switches
    // the context's colour management.
    void PrepareHeader(HDC dc);
    // The view pixels a patch covers, a pixel more on each side.
    RECT PatchViewRect(const Buffer& patch) const;
    void InvalidatePatches();
    void PaintPatch(ViewPainter& painter, const std::vector<RECT>& rects, const Buffer& patch);

    ViewBlitter* blitter_ = &ViewBlitter::System();
    std::vector<uint32_t> scratch_;  // pre-scaled copies, kept between paints
    std::vector<Buffer> patches_;
};
