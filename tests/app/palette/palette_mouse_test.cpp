// The palette bar under the mouse: clicks take or store colours, the pointer
// shows the colour under it in the active image window's status bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include "app/main_form_fixture.h"
#include "palette/palette_bar.h"
#include "scroll_box.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "status_bar.h"
#include "ui/pump.h"
#include "view/view_control.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

// PaletteColors is a global that both building the bar and storing a colour write to, so the
// fixture saves it and puts it back. The two start colours differ from the defaults of cells 2, 6
// and 9, so a colour taken from one of them cannot pass for one left alone.
class PaletteMouseTest : public MainFormTest {
protected:
    // Saved before SetUp builds a bar; the destructor restores it even when an ASSERT ended the
    // test early.
    PaletteMouseTest() { std::copy(std::begin(PaletteColors), std::end(PaletteColors), saved_); }
    ~PaletteMouseTest() override { std::copy(std::begin(saved_), std::end(saved_), PaletteColors); }

    void SetUp() override {
        BuildPaletteBar(form, 16, true);  // 4 x 4 cells of 7 x 16 bar pixels
        form->DrawCol->SetColor(ColorOfPixel(0x123456));
        form->BackCol->SetColor(ColorOfPixel(0x654321));
    }
    // The mask drops the top byte, so only red, green and blue are compared.
    uint32_t Draw() const { return PixelOfColor(form->DrawCol->Color()) & 0xFFFFFF; }
    uint32_t Back() const { return PixelOfColor(form->BackCol->Color()) & 0xFFFFFF; }
    // A view point (zoom 2) inside the cell.
    static POINT CellPoint(int index) {
        // The corner is in bar pixels, each 2 x 2 in the view. With right = 6 the result is view x
        // 11, which is bar pixel 5, one inside the corner.
        int right, bottom;
        PaletteCellCorner(index, right, bottom);
        return {2 * right - 1, 2 * bottom - 1};
    }

private:
    int saved_[256];
};

// A plain left click takes the cell as the drawing colour, a plain right click as the background.
// With Shift, Alt or Ctrl the button's own colour goes into the cell instead: Ctrl and right turn
// cell 2 from 0x0000FF into 0x654321.
TEST_F(PaletteMouseTest, ButtonsAndModifiersDecideWhatAClickDoes) {
    struct Case {
        TMouseButton button;
        TShiftState shift;
        int cell;
        uint32_t draw, back, cellAfter;
    } cases[] = {
        // Cell 6 is red, cell 2 blue in the default palette.
        {0, 0, 6, 0xFF0000, 0x654321, 0xFF0000},
        {1, 0, 2, 0x123456, 0x0000FF, 0x0000FF},
        {0, ssShift, 6, 0x123456, 0x654321, 0x123456},
        {0, ssAlt, 6, 0x123456, 0x654321, 0x123456},
        {1, ssCtrl, 2, 0x123456, 0x654321, 0x654321},
        {2, 0, 6, 0x123456, 0x654321, 0xFF0000},          // middle: nothing
        {2, ssShift, 6, 0x123456, 0x654321, 0xFF0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " shift " << c.shift);
        // Brings the default colours back: the Shift and Alt cases leave 0x123456 in cell 6, and
        // the middle button cases expect it red again.
        BuildPaletteBar(form, 16, true);
        form->DrawCol->SetColor(ColorOfPixel(0x123456));
        form->BackCol->SetColor(ColorOfPixel(0x654321));
        const POINT p = CellPoint(c.cell);
        form->PaletteHolderMouseDown(form->PaletteHolder, c.button, c.shift, p.x, p.y);
        EXPECT_EQ(Draw(), c.draw);
        EXPECT_EQ(Back(), c.back);
        EXPECT_EQ(uint32_t(PaletteColors[c.cell]), c.cellAfter);
        int right, bottom;
        PaletteCellCorner(c.cell, right, bottom);
        // Reads the drawn pixel, so a store that changes PaletteColors without repainting the bar
        // fails here.
        EXPECT_EQ(*PaletteBuffer.At(right, bottom) & 0xFFFFFF, c.cellAfter) << "the bar shows the cell";
    }
}

// Holds a key down in this thread's keyboard state for one scope.
class KeyHeld {
public:
    // SetKeyboardState replaces all 256 entries, so one entry is changed in a copy of the current
    // state. The high bit, 0x80, marks a key as down.
    explicit KeyHeld(int key) {
        GetKeyboardState(saved_);
        BYTE state[256];
        std::copy(std::begin(saved_), std::end(saved_), state);
        state[key] = 0x80;
        SetKeyboardState(state);
    }
    ~KeyHeld() { SetKeyboardState(saved_); }
    // A copy would restore the saved state a second time from its own destructor.
    KeyHeld(const KeyHeld&) = delete;
    KeyHeld& operator=(const KeyHeld&) = delete;

private:
    BYTE saved_[256];
};

TEST_F(PaletteMouseTest, PressesOnTheBarWindowReachTheHandler) {
    struct Case {
        int key;  // held during the press, or 0
        UINT down, up;
        uint32_t cell9, draw, back;
    } cases[] = {
        {VK_SHIFT, WM_LBUTTONDOWN, WM_LBUTTONUP, 0x123456, 0x123456, 0x654321},
        {0, WM_LBUTTONDOWN, WM_LBUTTONUP, 0x008080, 0x008080, 0x654321},
        {0, WM_RBUTTONDOWN, WM_RBUTTONUP, 0x008080, 0x123456, 0x008080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " message " << c.down);
        BuildPaletteBar(form, 16, true);
        form->DrawCol->SetColor(ColorOfPixel(0x123456));
        form->BackCol->SetColor(ColorOfPixel(0x654321));
        const POINT p = CellPoint(9);
        {
            // KeyHeld cannot be copied or moved, so emplace builds it in place, and only when the
            // case names a key. The inner scope releases it before the checks.
            std::optional<KeyHeld> held;
            if (c.key) held.emplace(c.key);
            // wParam is 0 and carries no MK_SHIFT, so Shift can only be seen through the keyboard
            // state. SendMessageW returns once the message is handled, while the key is still
            // held.
            SendMessageW(form->PaletteHolder->Handle(), c.down, 0, MAKELPARAM(p.x, p.y));
            SendMessageW(form->PaletteHolder->Handle(), c.up, 0, MAKELPARAM(p.x, p.y));
        }
        EXPECT_EQ(uint32_t(PaletteColors[9]), c.cell9);
        EXPECT_EQ(Draw(), c.draw);
        EXPECT_EQ(Back(), c.back);
    }
}

TEST_F(PaletteMouseTest, APressBelowTheCellsChangesNothing) {
    int colours[256];
    std::copy(std::begin(PaletteColors), std::end(PaletteColors), colours);
    // Four rows of 16 bar pixels end at view y 128, so y 131 is bar row 65, just below the last
    // cell. Tried as a take, then as a store.
    form->PaletteHolderMouseDown(form->PaletteHolder, 0, 0, 4, 2 * 64 + 3);
    form->PaletteHolderMouseDown(form->PaletteHolder, 0, ssShift, 4, 2 * 64 + 3);
    EXPECT_EQ(Draw(), 0x123456u);
    EXPECT_TRUE(std::equal(std::begin(colours), std::end(colours), PaletteColors));
}

TEST(PaletteReadoutText, DecimalOrTwoHexDigits) {
    EXPECT_EQ(PaletteReadout(0xFF0A00, false), "r:255 g:10 b:0");
    EXPECT_EQ(PaletteReadout(0xFF0A00, true), "r:FF g:0A b:00");
}

TEST_F(PaletteMouseTest, PointerShowsTheCellColourAndLeavingClearsIt) {
    NewImageWindow(20, 10, "");
    ASSERT_NE(ActiveImageForm, nullptr);
    TStatusPanel* panel = ActiveImageForm->StatusBar->Panels[2];
    struct Case {
        bool hex;
        const char* text;
    } cases[] = {{false, "r:0 g:0 b:255"}, {true, "r:00 g:00 b:FF"}};
    for (const Case& c : cases) {
        // Set before the move without rebuilding anything, so the readout must follow the setting
        // as it is at that moment.
        ColorInHex = c.hex;
        const POINT p = CellPoint(2);
        form->PaletteHolderMouseMove(form->PaletteHolder, 0, p.x, p.y);
        EXPECT_EQ(panel->Text(), c.text);
        ASSERT_TRUE(form->PaletteHolder->OnMouseLeave);
        form->PaletteHolder->OnMouseLeave(form->PaletteHolder);
        EXPECT_EQ(panel->Text(), "");
    }
}

// The 8 colours come after the 256 to show that a scroll bar once visible goes away again.
TEST_F(PaletteMouseTest, AWideBarScrollsSideways) {
    struct Case {
        int count;
        bool scrolls;
    } cases[] = {{16, false}, {256, true}, {8, false}};
    form->Palettebar->Float(400, 200);
    form->Palettebar->Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        BuildPaletteBar(form, c.count, true);
        EXPECT_EQ(form->PaletteScroll->HorzScrollBar.IsScrollBarVisible(), c.scrolls);
        EXPECT_FALSE(form->PaletteScroll->VertScrollBar.IsScrollBarVisible());
        // The box is 56 wide. Four columns of 7 at zoom 2 fill it exactly, while 256 colours make
        // the holder 128 wide and leave 72 to scroll.
        EXPECT_EQ(form->PaletteScroll->HorzScrollBar.MaxPosition(), std::max(0, form->PaletteHolder->Width() - 56));
    }
    // Scrolled to its end, the last column is under the pointer where the
    // box ends.
    BuildPaletteBar(form, 256, true);
    form->PaletteScroll->HorzScrollBar.SetPosition(form->PaletteScroll->HorzScrollBar.MaxPosition());
    // Scrolling moves the holder itself, here to -72, so its x 127 appears at 55, the last column
    // of the box.
    EXPECT_EQ(form->PaletteHolder->Left(), 56 - 128);
    form->DrawCol->SetColor(ColorOfPixel(0x123456));
    // The position is in the holder's own coordinates, so the scroll offset is not subtracted.
    form->PaletteHolderMouseDown(form->PaletteHolder, 0, 0, 127, 127);
    EXPECT_EQ(Draw(), uint32_t(PaletteColors[255]));
}

}  // namespace
