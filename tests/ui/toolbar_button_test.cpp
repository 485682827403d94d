#include <gtest/gtest.h>

#include <memory>

#include "bitmap.h"
#include "form.h"
#include "toolbar_button.h"

namespace {

struct PaintableButton : TToolbarButton97 {
    using TToolbarButton97::TToolbarButton97;
    using TToolbarButton97::Paint;
};

// Paints the button into a 32-bit memory picture and counts the pixels of one colour.
int CountPainted(PaintableButton& button, COLORREF colour) {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 30, -22, 1, 32, BI_RGB};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, 30, 22};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    button.Paint(dc);
    GdiFlush();
    int count = 0;
    const uint32_t want = uint32_t(GetRValue(colour)) << 16 | uint32_t(GetGValue(colour)) << 8 | GetBValue(colour);
    for (int i = 0; i < 30 * 22; ++i) count += (static_cast<uint32_t*>(bits)[i] & 0xFFFFFF) == want;
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return count;
}

TEST(ToolbarButton, AGreyedButtonShowsItsGlyphEngravedNotInColour) {
    auto form = std::make_unique<TForm>(nullptr);
    auto* button = new PaintableButton(form.get());
    button->SetBounds(0, 0, 30, 22);
    button->SetParent(form.get());
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const uint32_t facePixel = uint32_t(GetRValue(face)) << 16 | uint32_t(GetGValue(face)) << 8 | GetBValue(face);
    TBitmap glyph;
    glyph.SetSize(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) glyph.ScanLine(y)[x] = (x > 1 && x < 6 && y > 1 && y < 6) ? 0x800000 : facePixel;
    button->Glyph = &glyph;
    form->Handle();

    EXPECT_EQ(CountPainted(*button, RGB(0x80, 0, 0)), 16) << "enabled: the glyph as it is";
    button->SetEnabled(false);
    EXPECT_EQ(CountPainted(*button, RGB(0x80, 0, 0)), 0) << "greyed: no colour of the glyph";
    EXPECT_EQ(CountPainted(*button, GetSysColor(COLOR_BTNSHADOW)), 16) << "greyed: its shape in shadow";
    button->SetEnabled(true);
    EXPECT_EQ(CountPainted(*button, RGB(0x80, 0, 0)), 16);
}

}  // namespace
