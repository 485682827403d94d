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

    ViewBlitter* blitter_ = &ViewBlitter::System();
    std::vector<uint32_t> scratch_;  // pre-scaled copies, kept between paints
};
