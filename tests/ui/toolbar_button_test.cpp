/*
 * Exercises the toolbar button in two ways: its painting, by counting pixels of one colour in an
 * off-screen picture, and its clicking, by sending mouse and timer messages to its window. The
 * messages are sent rather than posted, so their effect can be checked on the next line. A
 * repeating button clicks on the press and again on timer ticks while held with the pointer over
 * it; a plain one clicks on release. Where ticks are sent by hand to a repeating button, the real
 * timer gets a very long interval to keep counts exact.
 */
#include <gtest/gtest.h>

#include <memory>

#include "bitmap.h"
#include "form.h"
#include "toolbar_button.h"
#include "ui/pump.h"

namespace {

struct PaintableButton : TToolbarButton97 {
    using TToolbarButton97::TToolbarButton97;
    using TToolbarButton97::Paint;
};

// Paints the button into a 32-bit memory picture and counts the pixels of one colour.
int CountPainted(PaintableButton& button, COLORREF colour) {
    BITMAPINFO bi{};
    // The negative height puts the top row first, and 32-bit rows need no padding, so the bits can
    // be read as one run of 30 * 22 pixels.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 30, -22, 1, 32, BI_RGB};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, 30, 22};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    button.Paint(dc);
    // GDI may still hold drawing calls in its batch; without the flush the bits could be read
    // before they are painted.
    GdiFlush();
    int count = 0;
    // A COLORREF keeps red in the low byte, the picture's pixels keep it in the third: RGB(0x80,
    // 0, 0) is 0x000080 and has to be looked for as 0x800000. The mask below drops the unused top
    // byte.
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
    // Columns and rows 2 to 5 are coloured, a 4 by 4 square, which gives the 16 pixels expected
    // below; the rest has the colour of the button face.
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


// A button on a form of its own that counts its clicks.
struct CountingButton {
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    TToolbarButton97* button = new TToolbarButton97(form.get());
    int clicks = 0;

    explicit CountingButton(bool repeating) {
        button->SetBounds(0, 0, 30, 22);
        button->SetParent(form.get());
        button->Repeating = repeating;
        button->RepeatDelay = 10;
        button->RepeatInterval = 10;
        button->OnClick = [this](TObject*) { ++clicks; };
        form->Handle();
    }
    // The body runs before the members are destroyed, so the button's window is still there to
    // compare when a test ends without a release.
    ~CountingButton() {
        if (GetCapture() == button->Handle()) ReleaseCapture();
    }
    LRESULT Send(UINT message, WPARAM w = 0, int x = 5, int y = 5) {
        return SendMessageW(button->Handle(), message, w, MAKELPARAM(x, y));
    }
    // The repeat timer fires as the system would send it.
    void Tick() { Send(WM_TIMER, 1); }
};

TEST(ToolbarButton, ARepeatingButtonClicksWhenPressedAndWhileHeld) {
    CountingButton b(true);
    b.Send(WM_LBUTTONDOWN, MK_LBUTTON);
    EXPECT_EQ(b.clicks, 1) << "the press clicks at once";
    // Held, it goes on clicking by its own timer, through the message loop.
    EXPECT_TRUE(PumpUntil([&] { return b.clicks >= 4; }));
    const int held = b.clicks;
    b.Send(WM_LBUTTONUP);
    EXPECT_EQ(b.clicks, held) << "letting go does not click again";
    // KillTimer fails when the window has no timer of that number, so it serves as a test for one.
    EXPECT_FALSE(KillTimer(b.button->Handle(), 1)) << "the repeat timer is gone";
    b.Tick();
    EXPECT_EQ(b.clicks, held) << "a late tick after letting go";
}

TEST(ToolbarButton, AHeldButtonRepeatsOnlyWithThePointerOverIt) {
    // The button is 30 by 22: x = 60 lies past its right edge and y = -10 above it, while 20, 10
    // is inside. The press is held through all the steps, so coming back resumes the clicks
    // without a new one.
    struct Step {
        const char* what;
        int moveX, moveY;  // where the pointer goes before the tick
        int clicksAdded;
    } steps[] = {
        {"over the button", 5, 5, 1},
        {"dragged off to the right", 60, 5, 0},
        {"above it", 5, -10, 0},
        {"back over it", 20, 10, 1},
    };
    CountingButton b(true);
    b.button->RepeatDelay = b.button->RepeatInterval = 60000;  // only the test's own ticks
    b.Send(WM_LBUTTONDOWN, MK_LBUTTON);
    ASSERT_EQ(b.clicks, 1);
    for (const Step& s : steps) {
        int before = b.clicks;
        b.Send(WM_MOUSEMOVE, MK_LBUTTON, s.moveX, s.moveY);
        b.Tick();
        EXPECT_EQ(b.clicks - before, s.clicksAdded) << s.what;
    }
    b.Send(WM_LBUTTONUP);
}

TEST(ToolbarButton, PlainAndGreyedButtonsDoNotRepeat) {
    struct Case {
        const char* what;
        bool repeating, enabled;
        int afterPress, afterRelease;
    } cases[] = {
        {"a plain button clicks when let go", false, true, 0, 1},
        {"a greyed repeating button never clicks", true, false, 0, 0},
    };
    for (const Case& c : cases) {
        CountingButton b(c.repeating);
        b.button->SetEnabled(c.enabled);
        b.Send(WM_LBUTTONDOWN, MK_LBUTTON);
        EXPECT_EQ(b.clicks, c.afterPress) << c.what;
        b.Tick();
        b.Tick();
        EXPECT_EQ(b.clicks, c.afterPress) << c.what << ": ticks";
        b.Send(WM_LBUTTONUP);
        EXPECT_EQ(b.clicks, c.afterRelease) << c.what;
    }
}

TEST(ToolbarButton, ATakenCaptureEndsTheRepeat) {
    CountingButton b(true);
    b.button->RepeatDelay = b.button->RepeatInterval = 60000;
    b.Send(WM_LBUTTONDOWN, MK_LBUTTON);
    ASSERT_EQ(b.clicks, 1);
    // A modal box or menu takes the mouse while the button is held.
    auto other = std::make_unique<TForm>(nullptr);
    // Taking the capture tells the button's window at once that it has lost the mouse. Releasing
    // it afterwards doesn't hand it back to the button, so the tick below must add no click.
    SetCapture(other->Handle());
    ReleaseCapture();
    b.Tick();
    EXPECT_EQ(b.clicks, 1);
    EXPECT_FALSE(KillTimer(b.button->Handle(), 1));
}

}  // namespace
