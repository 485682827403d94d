// The colour dialog: its colour maths, the saturation/value square, and the
// dialog driven inside its modal run as a user drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/dialogs/dialog_test_support.h"
#include "app/files/file_test_support.h"
#include "app/tool_support/recording_tool_host.h"
#include "brush_engine.h"
#include "brush_state.h"
#include "comp_form.h"
#include "comp_table.h"
#include "comp_tools.h"
#include "filters/comp_support.h"
#include "input/colour_keys.h"
#include "palette/colour_dialog.h"
#include "settings/settings.h"
#include "shell/program_folder.h"
#include "text_form.h"
#include "text_tool.h"
#include "tool_manager/tool_base.h"
#include "ui/pump.h"
#include "view/view_control.h"

namespace {

// Pixels are 0xRRGGBB, and the mask drops whatever lies in the top byte. The results are signed,
// so that the differences taken below can be negative.
int R(uint32_t c) { return int(c >> 16 & 0xFF); }
int G(uint32_t c) { return int(c >> 8 & 0xFF); }
int B(uint32_t c) { return int(c & 0xFF); }

TEST(ColourModels, KnownColoursConvertBothWays) {
    struct Case {
        // Hue is in degrees from 0 to 359, saturation and value run from 0 to 255. A grey has no
        // hue of its own and is expected with hue and saturation 0, as 128, 128, 128 gives 0, 0,
        // 128.
        int r, g, b, h, s, v;
    } cases[] = {
        {255, 0, 0, 0, 255, 255},   {0, 0, 255, 240, 255, 255}, {0, 255, 0, 120, 255, 255},
        {255, 255, 0, 60, 255, 255}, {0, 0, 0, 0, 0, 0},         {128, 128, 128, 0, 0, 128},
        {255, 0, 255, 300, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        // Every expected figure is 0 or more, so an output that was never written shows up as -1.
        int h = -1, s = -1, v = -1;
        RGBToHSV(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(v, c.v);
        int r = -1, g = -1, b = -1;
        // Converts from the table's figures and not from those just computed, so that two errors
        // cannot cancel each other out.
        HSVToRGB(c.h, c.s, c.v, &r, &g, &b);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
    }
    int r, g, b;
    HSVToRGB(360, 255, 255, &r, &g, &b);
    EXPECT_EQ((r << 16 | g << 8 | b), 0xFF0000) << "a hue of 360 counts as 0";
}

// Hue and saturation are truncated to whole numbers: a component may move by
// a few steps on the way back, the brightest one never.
TEST(ColourModels, RoundTripsOverAGridStayClose) {
    // The largest drift of a component so far, over the whole grid of 18 steps a side, which is
    // 5832 colours.
    int worst = 0;
    for (int r = 0; r <= 255; r += 15)
        for (int g = 0; g <= 255; g += 15)
            for (int b = 0; b <= 255; b += 15) {
                int h, s, v;
                RGBToHSV(r, g, b, &h, &s, &v);
                ASSERT_TRUE(h >= 0 && h <= 359 && s >= 0 && s <= 255 && v == std::max({r, g, b}))
                    << r << "," << g << "," << b;
                int r2, g2, b2;
                HSVToRGB(h, s, v, &r2, &g2, &b2);
                // Value is the largest component itself, so it has to survive exactly even where
                // truncated hue and saturation shift the other two.
                EXPECT_EQ(std::max({r2, g2, b2}), v) << r << "," << g << "," << b;
                worst = std::max({worst, std::abs(r - r2), std::abs(g - g2), std::abs(b - b2)});
                ASSERT_LE(worst, 6) << r << "," << g << "," << b << " came back as " << r2 << "," << g2 << "," << b2;
            }
    // The other direction, starting from hue, saturation and value. The way back is held to the
    // exact value only: with little saturation or value, whole-number components are too coarse to
    // carry the hue, and a grey carries none.
    for (int h = 0; h < 360; h += 7)
        for (int s = 0; s <= 255; s += 51)
            for (int v = 0; v <= 255; v += 51) {
                int r, g, b;
                HSVToRGB(h, s, v, &r, &g, &b);
                ASSERT_TRUE(r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255) << h << "," << s << "," << v;
                int h2, s2, v2;
                RGBToHSV(r, g, b, &h2, &s2, &v2);
                EXPECT_EQ(v2, v);
                if (s == 255 && v == 255) {
                    const int dh = std::abs(h2 - h);
                    // Hue is a circle, so the shorter way round counts: 359 against 1 differs by
                    // 358, and 360 - 358 gives a distance of 2.
                    EXPECT_LE(std::min(dh, 360 - dh), 2) << "hue " << h;
                }
            }
}

TEST(SVSquare, EachPixelIsItsSaturationAndValueInTheHue) {
    Buffer square;
    ASSERT_TRUE(square.Alloc({kSVSquareSide, kSVSquareSide}));
    for (int hue : {0, 37, 60, 119, 180, 245, 300, 359}) {
        SCOPED_TRACE(hue);
        // The marker is put at saturation 0 and value 0, which is pixel 0, 0; that pixel is
        // therefore left out of the comparisons below.
        DrawSVSquare(square, hue, 0, 0, 0xFFFFFF);
        for (int y = 0; y < kSVSquareSide; ++y)
            for (int x = 0; x < kSVSquareSide; ++x) {
                if (x == 0 && y == 0) continue;  // the marker
                int r, g, b;
                // The square is drawn at half scale: x is half the saturation and y half the
                // value, so pixel 50, 100 stands for saturation 100 and value 200.
                HSVToRGB(hue, 2 * x, 2 * y, &r, &g, &b);
                const uint32_t p = *square.At(x, y);
                // Stepped in fixed point, the row may land one below the
                // exact figure.
                ASSERT_LE(std::abs(R(p) - r), 1) << x << "," << y;
                ASSERT_LE(std::abs(G(p) - g), 1) << x << "," << y;
                ASSERT_LE(std::abs(B(p) - b), 1) << x << "," << y;
            }
        // Value 0 is black whatever the hue and saturation. The row is read from x = 1 because the
        // marker covers its first pixel.
        for (int x = 1; x < kSVSquareSide; ++x) ASSERT_EQ(*square.At(x, 0) & 0xFFFFFF, 0u) << "the top row is black";
        // Left column: no saturation, grey of the row's value.
        EXPECT_EQ(*square.At(0, 100), 0xC8C8C8u);
    }
}

// The marker is black or white, whichever suits the colour it is given. Pure blue gets white and
// pure green black although both have one component at 255, so neither the largest component nor a
// plain average can decide it. Among the greys the change lies between 0x7F and 0x80.
TEST(SVSquare, MarkerStandsOutAgainstTheColour) {
    Buffer square;
    ASSERT_TRUE(square.Alloc({kSVSquareSide, kSVSquareSide}));
    struct Case {
        uint32_t colour, marker;
    } cases[] = {{0x000000, 0xFFFFFF}, {0xFFFFFF, 0x000000}, {0x0000FF, 0xFFFFFF},
                 {0x00FF00, 0x000000}, {0x808080, 0x000000}, {0x7F7F7F, 0xFFFFFF}};
    for (const Case& c : cases) {
        EXPECT_EQ(SVMarkerColour(c.colour), c.marker) << std::hex << c.colour;
        // The position comes from saturation and value, the marker's shade from the colour passed
        // last; the two need not agree, which lets one fixed spot serve every row. Here 200 / 2
        // and 90 / 2 put it at 100, 45.
        DrawSVSquare(square, 120, 200, 90, c.colour);
        EXPECT_EQ(*square.At(100, 45), c.marker) << "at saturation / 2, value / 2";
    }
    // 255 / 2 is cut to 127, so the largest saturation and value fall on the same pixel as 254
    // would.
    DrawSVSquare(square, 120, 255, 255, 0xFFFFFF);
    EXPECT_EQ(*square.At(127, 127), 0u) << "full saturation and value mark the far corner";
}

TEST(ColourEdits, OneNumberInRangeIsTaken) {
    struct Case {
        const char* text;
        bool hex;
        // -1 stands for a text that is not taken, which no component can be. Hexadecimal "100" is
        // 256 and so out of range, and "1F " fails for its trailing blank alone.
        int value;
    } cases[] = {
        {"1F", true, 31}, {"1f", true, 31}, {"1F ", true, -1}, {"FF", true, 255}, {"100", true, -1},
        {"", true, -1},   {"G", true, -1},  {"31", false, 31}, {"255", false, 255}, {"256", false, -1},
        {"-1", false, -1}, {"3x", false, -1}, {"0", false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseColourComponent(c.text, c.hex), c.value) << '"' << c.text << '"' << (c.hex ? " hex" : "");
    EXPECT_EQ(ColourComponentText(31, true), "1F");
    // Hexadecimal text is padded to two digits, so 5 becomes "05"; it uses capitals, as 31 gives
    // "1F".
    EXPECT_EQ(ColourComponentText(5, true), "05");
    EXPECT_EQ(ColourComponentText(31, false), "31");
}

// The dialog as the program has it, for the main window of the test.
class ColourDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        dialog = std::make_unique<TColorSel>(Application);
        saved_ = ColorSel;
        // Code that reaches the colour dialog through this global now meets the dialog the test
        // looks at. The earlier pointer is kept for TearDown.
        ColorSel = dialog.get();
        // Three different components, so that a mix-up of red, green and blue would change the
        // result.
        form->DrawCol->SetColor(ColorOfPixel(0x102030));
        form->BackCol->SetColor(ColorOfPixel(0xFFFFFF));
    }
    void TearDown() override {
        // The global is set back before the dialog is freed, so that it does not point at a freed
        // dialog while the base class tears down.
        ColorSel = saved_;
        dialog.reset();
        DialogTest::TearDown();
    }
    // The drawing swatch as 0xRRGGBB, without the top byte, ready to compare with the tables.
    uint32_t DrawPixel() const { return PixelOfColor(form->DrawCol->Color()) & 0xFFFFFF; }

    std::unique_ptr<TColorSel> dialog;
    BrushScope brush;

private:
    TColorSel* saved_ = nullptr;
};

TEST_F(ColourDialogTest, BarsStartInvertedAtTheSwatchColour) {
    uint32_t during = 0;
    // EditColor blocks until the dialog closes, so whatever has to be seen while it is open is
    // read by this function, set up beforehand. It must also close the dialog, or EditColor would
    // not return.
    DuringModal act([&] {
        during = dialog->BarColour();
        // The bars run backwards: a position is 255 less the component, so red 0x10 stands at 239
        // and full red at 0.
        EXPECT_EQ(dialog->Red->Position(), 255 - 0x10);
        EXPECT_EQ(dialog->Green->Position(), 255 - 0x20);
        EXPECT_EQ(dialog->Blue->Position(), 255 - 0x30);
        // The edits show the same component in the number base ColorInHex selects; 0x20 is 32.
        EXPECT_EQ(dialog->GreenEdit->Text(), ColorInHex ? "20" : "32");
        EXPECT_EQ(dialog->Caption(), LangText("SelDrawCol"));
        dialog->CancelBtn->Click();
    });
    EXPECT_EQ(dialog->EditColor(form->DrawCol), mrCancel);
    // Without this check the expectations inside the function could go unmet unnoticed, simply
    // because it was never called.
    EXPECT_TRUE(DuringModal::Ran());
    EXPECT_EQ(during, 0x102030u);
}

// Every opening is titled by its caller, never with the title of the one
// before: the palette's swatches, the text tool's shadow swatch and the colour
// row of a component's dialog, each opened by a mouse press on the swatch in
// its own window.
TEST_F(ColourDialogTest, EachCallerTitlesTheDialog) {
    NewImageWindow(160, 120, "");
    P_icon* before = CurrentTool;
    const int textLeft = TextFormLeft, textTop = TextFormTop;
    const uint32_t shadow = TextTool.shadowColour;
    // Copied whole, because the test puts its own component at index 0 of the table and has to
    // give the old entry back at the end.
    const QXCDSTR entry = CompTable[0];
    const int compCount = CompCount, current = CurComponent, compLeft = CompFormLeft, compTop = CompFormTop;
    const uint8_t autoPlace = CompDialogAutoPlace;

    // The text tool's window, as choosing the tool opens it.
    auto textShadowSwatch = []() -> TControl* {
        // Choosing the tool is what opens its window. If none came up, the null result fails the
        // check in the loop instead of being followed.
        SelectTool(&TextTool, true, -1);
        return TextForm ? TextForm->ShColor : nullptr;
    };
    // A component with one colour parameter, chosen as its menu item chooses
    // it: the component tool opens its dialog with the parameter's row.
    auto componentSwatch = []() -> TControl* {
        // The second field, "Glow colour", is the title expected of the dialog.
        QXCDSTR& e = MakeComponentEntry({"O,Glow colour,FF8000"});
        e.fileName = CutToProgramFolder(ModuleFileName()) + "testcomps\\invert.qxc";
        CurComponent = 0;
        SelectTool(&ComponentTool, true, -1);
        // The swatch is reached through the table entry, where the dialog's controls are recorded
        // once it is open.
        return CompForm ? e.paramControls[0].first : nullptr;
    };
    // Wraps a swatch that already exists in a function, so that the main window's swatches fit the
    // same table as those made on demand.
    auto swatch = [](TControl* c) { return [c]() -> TControl* { return c; }; };
    struct Case {
        const char* what;
        // A function and not a pointer, because the text tool's and the component's swatches exist
        // only after their tool has been chosen. It runs when the loop reaches its row, so the
        // openings follow one another in the table's order.
        std::function<TControl*()> caller;
        std::string shown;
    } cases[] = {
        {"the drawing colour swatch", swatch(form->DrawCol), LangText("SelDrawCol")},
        {"the text tool's shadow colour", textShadowSwatch, LangText("SelShadCol")},
        {"the background swatch after it", swatch(form->BackCol), LangText("SelBackCol")},
        {"a component's colour parameter", componentSwatch, "Glow colour"},
        {"the drawing colour again", swatch(form->DrawCol), LangText("SelDrawCol")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Called once a row, before the press, since for two of the rows the call changes the
        // current tool.
        TControl* target = c.caller();
        ASSERT_NE(target, nullptr) << "the caller's window is open";
        std::string caption, gradient;
        TControl* edited = nullptr;
        // Title, gradient text and target are copied while the dialog is open and compared after
        // it has closed. Cancel leaves the swatch's colour as it was.
        DuringModal act([&] {
            caption = dialog->Caption();
            gradient = dialog->Cap->Caption;
            edited = dialog->Target;
            dialog->CancelBtn->Click();
        });
        // A left press on the swatch, as the mouse gives it.
        SendMessageW(target->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        // SendMessageW returns only when the press has been handled, so the dialog has opened and
        // closed by now and the release reaches the swatch afterwards.
        SendMessageW(target->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
        // Checked before the copies are compared, since they are still empty or null if no dialog
        // opened.
        ASSERT_TRUE(DuringModal::Ran()) << "the press opened the dialog";
        EXPECT_EQ(edited, target) << "the dialog edits the pressed swatch";
        EXPECT_EQ(caption, c.shown);
        EXPECT_EQ(gradient, c.shown);
    }

    SelectTool(before, true, -1);
    // The windows go while messages are handled, not at once on the change of tool. Both have to
    // be gone and the released forms freed before the table entry is put back, because the entry
    // records the component window's controls.
    PumpUntil([] { return CompForm == nullptr && TextForm == nullptr; }, 2000);
    Application->FreeReleasedForms();
    CompTable[0] = entry;
    CompCount = compCount, CurComponent = current, CompFormLeft = compLeft, CompFormTop = compTop;
    CompDialogAutoPlace = autoPlace;
    TextFormLeft = textLeft, TextFormTop = textTop;
    TextTool.shadowColour = shadow;
}

TEST_F(ColourDialogTest, SwatchFollowsTheBarsAndCancelRestoresIt) {
    struct Case {
        const char* button;
        // Red at position 0 is 255, blue at position 255 is 0 and green stays 0x20, which makes
        // 0xFF2000 for OK; Cancel has to bring back 0x102030.
        uint32_t after;
    } cases[] = {{"CancelBtn", 0x102030}, {"OkBtn", 0xFF2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Set anew for each row, so that no row depends on the colour an earlier one left.
        form->DrawCol->SetColor(ColorOfPixel(0x102030));
        uint32_t live = 0;
        DuringModal act([&] {
            dialog->Red->SetPosition(0);       // full red
            dialog->Blue->SetPosition(255);    // no blue
            // Read before the button is clicked. This is what makes the Cancel row telling: the
            // swatch did change, and the old colour had to be put back.
            live = DrawPixel();
            dialog->Find<TButton>(c.button)->Click();
        });
        dialog->EditColor(form->DrawCol);
        EXPECT_EQ(live, 0xFF2000u) << "the swatch follows the bars at once";
        EXPECT_EQ(DrawPixel(), c.after);
    }
}

TEST_F(ColourDialogTest, EscCancelsAndEnterKeeps) {
    struct Case {
        WORD key;
        // Blue at position 0 is 255, so the colour kept is 0x1020FF.
        uint32_t after;
    } cases[] = {{VK_ESCAPE, 0x102030}, {VK_RETURN, 0x1020FF}};
    for (const Case& c : cases) {
        form->DrawCol->SetColor(ColorOfPixel(0x102030));
        DuringModal act([&] {
            dialog->Blue->SetPosition(0);
            WORD key = c.key;
            // The handler is called directly, which leaves keyboard focus out of the test. No
            // button is clicked, so the key alone has to end the modal run.
            dialog->FormKeyDown(dialog.get(), key, 0);
        });
        dialog->EditColor(form->DrawCol);
        EXPECT_EQ(DrawPixel(), c.after) << c.key;
    }
}

TEST_F(ColourDialogTest, TypedValuesMoveTheirBarOnlyWhenValid) {
    struct Case {
        bool hex;
        const char* text;
        // A refused text leaves the starting green, 0x20. That holds for "300", which is above
        // 255, for the empty text and for "1F " with its blank.
        int green;  // the colour's green afterwards
    } cases[] = {{true, "1F", 31}, {true, "1F ", 0x20}, {false, "31", 31}, {false, "300", 0x20}, {false, "", 0x20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"' << (c.hex ? " hex" : ""));
        // Set before the dialog opens, because the edits are filled in this base on opening.
        ColorInHex = c.hex;
        form->DrawCol->SetColor(ColorOfPixel(0x102030));
        int green = -1;
        DuringModal act([&] {
            // Setting the text counts as typing: it raises the edit's change event, and the bar
            // has already moved when the next line reads it.
            dialog->GreenEdit->SetText(c.text);
            green = 255 - dialog->Green->Position();
            dialog->OkBtn->Click();
        });
        dialog->EditColor(form->DrawCol);
        EXPECT_EQ(green, c.green);
        // The bar was checked while the dialog was open; this checks that OK carried the same
        // green into the swatch.
        EXPECT_EQ(G(DrawPixel()), c.green);
    }
}

// A value typed into an edit is taken when the focus leaves it too, not only
// as it is typed.
TEST_F(ColourDialogTest, LeavingAnEditTakesItsValue) {
    ColorInHex = false;
    form->DrawCol->SetColor(ColorOfPixel(0x102030));
    int green = -1;
    DuringModal act([&] {
        // Takes away the route the typing test relies on. The dialog belongs to this test alone,
        // so the handler need not be put back.
        dialog->GreenEdit->OnChange = nullptr;  // only the leaving may move the bar
        // The edit needs the focus first; otherwise moving to the blue edit would not count as
        // leaving this one.
        SetFocus(dialog->GreenEdit->Handle());
        dialog->GreenEdit->SetText("31");
        const int before = 255 - dialog->Green->Position();
        EXPECT_EQ(before, 0x20) << "typing alone moved nothing here";
        SetFocus(dialog->BlueEdit->Handle());
        green = 255 - dialog->Green->Position();
        dialog->OkBtn->Click();
    });
    dialog->EditColor(form->DrawCol);
    EXPECT_EQ(green, 31);
    EXPECT_EQ(G(DrawPixel()), 31);
}

TEST_F(ColourDialogTest, SquareSetsSaturationAndValueInTheHue) {
    struct Case {
        // Coordinates are doubled, so 127 along one side gives 254. The far corner is the
        // exception and counts as 255 in both, without which the full colour could not be picked.
        // In the last row 200 is clamped to 127 and -5 to 0.
        int x, y, saturation, value;
        uint32_t colour;
    } cases[] = {
        {127, 127, 255, 255, 0x00FF00},  // the far corner is the full colour
        {0, 127, 0, 254, 0xFEFEFE},      // no saturation: grey
        {200, -5, 254, 0, 0x000000},     // clamped into the square; top is black
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // Gives the hue bar its 120. Grey and black carry no hue, so the later rows would lose it
        // if it were worked out again from the colour.
        form->DrawCol->SetColor(ColorOfPixel(0x00FF00));  // hue 120
        int saturation = -1, value = -1, hue = -1;
        // No row expects the colour 1, while 0 would pass for the black row even if nothing had
        // been read.
        uint32_t colour = 1;
        DuringModal act([&] {
            dialog->HSVBufMouseDown(dialog->HSVBuf, 0, 0, c.x, c.y);
            dialog->HSVBufMouseUp(dialog->HSVBuf, 0, 0, c.x, c.y);
            // Read from the dialog and not worked out from the colour: black at 254, 0 still has
            // its saturation, which the colour cannot show.
            saturation = dialog->Saturation, value = dialog->Value, hue = dialog->HVal->Position();
            colour = dialog->BarColour();
            dialog->OkBtn->Click();
        });
        dialog->EditColor(form->DrawCol);
        EXPECT_EQ(saturation, c.saturation);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(hue, 120) << "the hue bar stays where it was";
        EXPECT_EQ(colour, c.colour);
        EXPECT_EQ(DrawPixel(), c.colour);
    }
}

TEST_F(ColourDialogTest, HueBarTurnsTheColourAtItsSaturationAndValue) {
    form->DrawCol->SetColor(ColorOfPixel(0xFF0000));
    uint32_t colour = 0;
    DuringModal act([&] {
        // Pure red has saturation and value 255, so turning the hue from 0 to 240 must give pure
        // blue.
        dialog->HVal->SetPosition(240);
        colour = dialog->BarColour();
        dialog->OkBtn->Click();
    });
    dialog->EditColor(form->DrawCol);
    EXPECT_EQ(colour, 0x0000FFu);
    EXPECT_EQ(DrawPixel(), 0x0000FFu);
    // Packed with the hue on top, as it can exceed 255 and needs more than eight bits; here the
    // Tag is 0xF0FFFF.
    EXPECT_EQ(form->DrawCol->Tag, 240 << 16 | 255 << 8 | 255) << "the swatch keeps hue, saturation and value";
}

// The whole way a colour takes: chosen in the dialog, kept by the swatch,
// stamped by the brush every stroke tool paints with.
TEST_F(ColourDialogTest, PureRedChosenInTheDialogPaintsRed) {
    RecordingToolHost host(8, 8);
    // A brush of one pixel marks a single point, so the neighbour at 4, 4 must keep the picture's
    // white.
    ASSERT_TRUE(BrushImage.Alloc({1, 1}));
    *BrushImage.At(0, 0) = 0x000000;
    BrushState = BrushStateRec{};
    BrushState.mode = 1;  // the brush takes the drawing colour
    // Called before the colour is chosen and not again by the test, so the new red has to reach
    // the brush by the program's own way.
    ColorizeBrush(false);
    ColorInHex = false;
    DuringModal act([&] {
        // Each edit changes one component: 0x102030 becomes 0xFF2030, then 0xFF0030 and at last
        // 0xFF0000.
        dialog->RedEdit->SetText("255");
        dialog->GreenEdit->SetText("0");
        dialog->BlueEdit->SetText("0");
        dialog->OkBtn->Click();
    });
    EXPECT_EQ(dialog->EditColor(form->DrawCol), mrOk);
    StampBrush(3, 4, StampKind::Real);
    EXPECT_EQ(*host.document.At(3, 4) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(*host.document.At(4, 4) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(ColourDialogTest, SwatchPressOpensTheDialogForThatSwatch) {
    struct Case {
        TPanel* swatch;
        const char* caption;
    } cases[] = {{form->DrawCol, "SelDrawCol"}, {form->BackCol, "SelBackCol"}};
    for (const Case& c : cases) {
        TControl* target = nullptr;
        std::string caption;
        DuringModal act([&] {
            target = dialog->Target;
            caption = dialog->Caption();
            dialog->CancelBtn->Click();
        });
        // Tested first because the next line calls the handler directly, without a mouse message.
        ASSERT_TRUE(c.swatch->OnMouseDown);
        c.swatch->OnMouseDown(c.swatch, 0, 0, 3, 3);
        EXPECT_TRUE(DuringModal::Ran());
        // The target tells the two swatches apart even if their titles were the same text.
        EXPECT_EQ(target, c.swatch);
        EXPECT_EQ(caption, LangText(c.caption));
    }
}

TEST_F(ColourDialogTest, PickerBufferLivesWithTheDialog) {
    EXPECT_EQ(PickerBuffer.Width(), kSVSquareSide);
    EXPECT_EQ(PickerBuffer.Height(), kSVSquareSide);
    EXPECT_EQ(dialog->HSVBuf->buffer, &PickerBuffer);
    // Frees the dialog early to look at the global buffer it leaves behind. TearDown resets the
    // pointer again, which does nothing once it is empty.
    dialog.reset();
    EXPECT_TRUE(PickerBuffer.Empty());
}

}  // namespace
