// The component dialog's parameter rows: per kind the row built, its height,
// hidden rows, and the value read back from the controls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "check_box.h"
#include "combo_box.h"
#include "comp_support.h"
#include "label.h"
#include "scroll_bar.h"
#include "spin_edit.h"
#include "view/view_control.h"
#include "windows/image_forms.h"

namespace {

// Builds component parameter rows from text lines on a real dialog and compares the controls, the
// layout and the bytes read back with worked-out numbers. MakeComponentEntry puts the lines into
// CompTable[0] and copies the defaults into the last-used values, so a stored value has to be
// written after it and before BuildParamRow. The builder moves y and the value pointer through its
// reference arguments, which is how consecutive rows find their place. ReadCompControls then packs
// the controls into the global CompValues in row order.
class CompRowsTest : public CompDialogTest {};

TEST_F(CompRowsTest, EachKindBuildsItsRowAndReadsItsValueBack) {
    NewImageWindow(101, 51, "");
    const struct {
        const char* line;
        int level;         // the user level in force
        int32_t stored;    // the last-used value (ignored for reals and buttons)
        // False for an unknown kind, a default that does not parse or missing fields. Then y and
        // the value pointer stay where they were and no control is made.
        bool built;
        int advance;       // how far y moves
        int bytes;         // value bytes the row packs
        int32_t readBack;  // the packed value read from the controls
    } cases[] = {
        {"I,Radius,0,100,5", 1, 42, true, 25, 4, 42},
        {"I,Radius,0,100,5", 1, 500, true, 25, 4, 100},  // the spin edit keeps its limits
        {"I2,Radius,0,100,5", 0, 42, true, 0, 4, 42},    // hidden for a novice, still read
        {"I2,Radius,0,100,5", 1, 42, true, 25, 4, 42},
        {"B,Go", 1, 0, true, 26, 0, 0},
        {"B,Start,Run it", 1, 0, true, 26, 0, 0},
        {"C,Sharp,1", 1, 1, true, 23, 4, 1},
        {"C,Sharp,0", 1, 0, true, 23, 4, 0},
        {"C,Sharp,", 1, 1, true, 23, 4, 1},  // an empty rest still makes the box
        {"C,Sharp,x", 1, 1, false, 0, 0, 0},
        {"S,Level,0,255,128", 1, 200, true, 22, 4, 200},
        {"S,Level,0,9,1", 1, 3, true, 22, 4, 3},
        {"L,Mode,3,One,Two,Three,1", 1, 2, true, 26, 4, 2},
        {"L,Mode,3,One,Two,1", 1, 2, false, 0, 0, 0},  // the default is missing
        {"O,Colour,FF0000", 1, 0x00FF00, true, 27, 4, 0x00FF00},
        {"P,Centre,0,0", 1, 0, true, 26, 4, 0},
        {"G,Window,1", 1, 1, true, 94, 4, 1},
        {"X,Nothing,1", 1, 7, false, 0, 0, 0},
        {"I,Radius,0,100", 1, 7, false, 0, 0, 0},
        {"I", 1, 7, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Level = c.level;
        QXCDSTR& e = MakeComponentEntry({c.line});
        // Overwrites the default that MakeComponentEntry copied here, so a row showing the default
        // instead would fail: the first case stores 42 against a default of 5.
        PutInt(e.values.data(), c.stored);
        OpenDialog();
        int y = 4;
        const uint8_t* values = e.values.data();
        EXPECT_EQ(BuildParamRow(0, y, 259, values), c.built);
        EXPECT_EQ(y - 4, c.advance);
        // The I2 case at level 0 expects 4 bytes with no advance: a hidden row takes no height but
        // still consumes its value, otherwise the rows after it would read the wrong bytes.
        EXPECT_EQ(values - e.values.data(), c.bytes);
        EXPECT_EQ(e.paramControls[0].first != nullptr, c.built);
        if (c.built) {
            EXPECT_EQ(e.paramControls[0].first->Visible(), c.advance > 0);
        }
        EXPECT_EQ(CompRowsHeight(), c.advance);
        // The expected values contain no such byte, so a row that writes nothing can be told from
        // one that writes zeros.
        std::memset(CompValues, 0xEE, QXC_PARAM_VALUES);
        ReadCompControls();
        if (c.bytes == 4) EXPECT_EQ(GetInt(CompValues), c.readBack);
        if (c.bytes == 0) EXPECT_EQ(CompValues[0], 0xEE);  // nothing written
        CloseDialog();
    }
}

TEST_F(CompRowsTest, RealRowKeepsItsDecimalsAndReadsADouble) {
    NewImageWindow(20, 20, "");
    QXCDSTR& e = MakeComponentEntry({"F,Amount,2,0.25,-10,10,1.5", "I,After,0,9,4"});
    OpenDialog();
    int y = 4;
    const uint8_t* values = e.values.data();
    ASSERT_TRUE(BuildParamRow(0, y, 259, values));
    ASSERT_TRUE(BuildParamRow(1, y, 259, values));
    // A real takes 8 bytes and an integer 4, so the shared pointer has moved 12 after both rows.
    EXPECT_EQ(values - e.values.data(), 12);
    auto* spin = dynamic_cast<TRxSpinEdit*>(e.paramControls[0].first);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->Decimals(), 2);
    EXPECT_DOUBLE_EQ(spin->Value(), 1.5);
    // Width from the decimals and the point's place in "-10": (2 + 4) x 7 + 27.
    EXPECT_EQ(spin->Width(), 69);
    // The control ends 2 pixels inside the row width of 259, which puts its left edge at 188.
    EXPECT_EQ(spin->Left(), 259 - 69 - 2);
    // -3.75 has an exact binary form and fits two decimals, so it comes back without rounding.
    spin->SetValue(-3.75);
    ReadCompControls();
    EXPECT_DOUBLE_EQ(GetDouble(CompValues), -3.75);
    EXPECT_EQ(GetInt(CompValues + 8), 4);  // the next value follows the 8 bytes
}

TEST_F(CompRowsTest, SliderLargeChangeFollowsItsRange) {
    NewImageWindow(20, 20, "");
    const struct {
        const char* line;
        int largeChange;
    } cases[] = {{"S,A,0,255,0", 16}, {"S,A,0,9,0", 1}, {"S,A,-100,100,0", 12}, {"S,A,5,5,5", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        QXCDSTR& e = MakeComponentEntry({c.line});
        OpenDialog();
        int y = 4;
        const uint8_t* values = e.values.data();
        ASSERT_TRUE(BuildParamRow(0, y, 259, values));
        auto* bar = dynamic_cast<TScrollBar*>(e.paramControls[0].first);
        ASSERT_NE(bar, nullptr);
        // The step is about a sixteenth of the range and at least 1: 255 / 16 = 15.9 gives 16, 200
        // / 16 = 12.5 gives 12, and a range of 9 or of 0 gives 1.
        EXPECT_EQ(bar->LargeChange, c.largeChange);
        CloseDialog();
    }
}

TEST_F(CompRowsTest, ListSelectsTheStoredItem) {
    NewImageWindow(20, 20, "");
    QXCDSTR& e = MakeComponentEntry({"L,Mode,3,One,Two,Three,1"});
    PutInt(e.values.data(), 2);
    OpenDialog();
    int y = 4;
    const uint8_t* values = e.values.data();
    ASSERT_TRUE(BuildParamRow(0, y, 259, values));
    auto* list = dynamic_cast<TComboBox*>(e.paramControls[0].first);
    ASSERT_NE(list, nullptr);
    // Stored list values count from 1 and the combo box from 0, so the stored 2 selects index 1,
    // the item Two.
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(list->Items().size(), 3u);
    // The longest item, Three, has 5 characters, which makes the box 62 pixels wide.
    EXPECT_EQ(list->Width(), (5 + 1) * 7 + 20);
}

TEST_F(CompRowsTest, PositionShowsPixelsAndPacksBack) {
    NewImageWindow(101, 51, "");
    QXCDSTR& e = MakeComponentEntry({"P,Centre,0,0"});
    // The stored form has x in the low 16 bits and y in the high 16, both as a share of 65535
    // whatever the picture's size.
    PutInt(e.values.data(), int32_t(32768u | 65535u << 16));
    OpenDialog();
    int y = 4;
    const uint8_t* values = e.values.data();
    ASSERT_TRUE(BuildParamRow(0, y, 259, values));
    auto* xs = dynamic_cast<TRxSpinEdit*>(e.paramControls[0].first);
    auto* ys = dynamic_cast<TRxSpinEdit*>(e.paramControls[0].second);
    ASSERT_TRUE(xs && ys);
    // 32768 x 100 / 65535 is just above 50; the full 65535 for y means the last row, 50 in a
    // height of 51.
    EXPECT_EQ(xs->Value(), 50);
    EXPECT_EQ(ys->Value(), 50);
    EXPECT_EQ(xs->MaxValue(), 100);
    EXPECT_EQ(ys->MaxValue(), 50);
    EXPECT_EQ(xs->Left() + xs->Width() + 3, ys->Left());
    xs->SetValue(100);
    ys->SetValue(25);
    ReadCompControls();
    const uint32_t packed = uint32_t(GetInt(CompValues));
    EXPECT_EQ(packed & 0xFFFF, 65535u);
    // 25 x 65535 / 50 is 32767.5 and the integer division drops the half, so 32767 is expected.
    EXPECT_EQ(packed >> 16, 25u * 65535u / 50u);
}

// The pixel is the value's share of size - 1, rounded to the nearest: with a size of 2, 32768
// gives 1 and 32767 gives 0. Sizes of 1 and 0 give pixel 0 without a division.
TEST(CompPosition, OnePixelSidesHaveNoDivisor) {
    const struct {
        int size;
        uint16_t value;
        int pixel;
    } cases[] = {{1, 65535, 0}, {0, 100, 0}, {101, 32768, 50}, {2, 32768, 1}, {2, 32767, 0}, {256, 65535, 255}};
    for (const auto& c : cases) {
        EXPECT_EQ(CompPositionToPixel(c.value, c.size), c.pixel) << c.size << " " << c.value;
        EXPECT_LE(CompPixelToPosition(c.pixel, c.size), 65535);
    }
    EXPECT_EQ(CompPixelToPosition(0, 1), 0);
    EXPECT_EQ(CompPixelToPosition(100, 101), 65535);
}

TEST_F(CompRowsTest, WindowNumberIsLoweredToTheOpenWindows) {
    NewImageWindow(40, 30, "");
    NewImageWindow(30, 40, "");
    NewImageWindow(20, 20, "");
    // The stored number is lowered to this count, so a window left open from elsewhere would
    // change the expected 3.
    ASSERT_EQ(ImageFormCount, 3);
    QXCDSTR& e = MakeComponentEntry({"G,Other,1"});
    PutInt(e.values.data(), 5);
    OpenDialog();
    int y = 4;
    const uint8_t* values = e.values.data();
    ASSERT_TRUE(BuildParamRow(0, y, 259, values));
    EXPECT_EQ(e.paramControls[0].first->Tag, 3);
    auto* spin = dynamic_cast<TRxSpinEdit*>(e.paramControls[0].third);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->Value(), 3);
    EXPECT_EQ(spin->Tag, 0 * 256 + 5);
    ReadCompControls();
    EXPECT_EQ(GetInt(CompValues), 3);
    // The thumbnail of window 3 (20 x 20) fits 90 high, centred in its box.
    ASSERT_NE(e.paramControls[0].thumb, nullptr);
    EXPECT_EQ(e.paramControls[0].thumb->Width(), 90);
    // The thumbnail is 90 wide in a box of 120, so (120 - 90) / 2 = 15 is added to the box's left
    // edge at 259 - 123 = 136.
    EXPECT_EQ(e.paramControls[0].first->Left(), 259 - 123 + 15);
    // Window 1 is 40 x 30: 120 x 90.
    spin->SetValue(1);
    // Setting the spin edit is enough to change the tag and the thumbnail; the row is not built
    // again.
    EXPECT_EQ(e.paramControls[0].first->Tag, 1);
    EXPECT_EQ(e.paramControls[0].thumb->Width(), 120);
    ReadCompControls();
    EXPECT_EQ(GetInt(CompValues), 1);
}

TEST_F(CompRowsTest, DefaultsThroughTheRowsGiveTheSameBytes) {
    // One open window covers the default 1 of the G line. A higher default would be lowered and no
    // longer match the packed defaults.
    NewImageWindow(64, 64, "");
    QXCDSTR& e = MakeComponentEntry({"I,Radius,-5,100,-3", "F,Amount,1,0.5,0,10,2.5", "B,Go", "C,Soft,1",
                                     "S,Level,0,255,77", "L,Mode,3,A,B,C,3", "O,Tint,12AB34", "X,Bad,1",
                                     "G,Win,1", "C,Never,x", "I,Small,0,9,9"});
    OpenDialog();
    int y = 4;
    const uint8_t* values = e.values.data();
    for (int i = 0; i < 12; ++i) BuildParamRow(i, y, 259, values);
    // Cleared first because the comparison covers the whole block while the rows fill 36 bytes of
    // it: 8 for the real and 4 for each of seven others.
    std::memset(CompValues, 0, sizeof CompValues);
    ReadCompControls();
    EXPECT_EQ(std::memcmp(CompValues, e.defaults.data(), QXC_PARAM_VALUES), 0);
    // Preset brings the defaults back after the rows were changed.
    dynamic_cast<TRxSpinEdit*>(e.paramControls[0].first)->SetValue(50);
    // The index is the line's place in the entry, so 4 is the slider although the button at 2 has
    // no value.
    dynamic_cast<TScrollBar*>(e.paramControls[4].first)->SetPosition(3);
    dynamic_cast<TCheckBox*>(e.paramControls[3].first)->SetChecked(false);
    ReadCompControls();
    // Shows that the changes reached CompValues; otherwise the comparison after Preset could pass
    // with nothing to undo.
    EXPECT_NE(std::memcmp(CompValues, e.defaults.data(), QXC_PARAM_VALUES), 0);
    CompForm->PresetBtnClick(CompForm);
    // No read comes in between, so the Preset handler has to refresh CompValues itself.
    EXPECT_EQ(std::memcmp(CompValues, e.defaults.data(), QXC_PARAM_VALUES), 0);
}

TEST_F(CompRowsTest, SetParamMessageChangesTheRow) {
    NewImageWindow(101, 51, "");
    QXCDSTR& e = MakeComponentEntry({"S,Level,0,255,10", "I,Count,0,9,1", "P,At,0,0", "B,Go"});
    OpenDialog();
    int y = 4;
    const uint8_t* values = e.values.data();
    for (int i = 0; i < 12; ++i) BuildParamRow(i, y, 259, values);
    auto* bar = dynamic_cast<TScrollBar*>(e.paramControls[0].first);
    auto* count = dynamic_cast<TRxSpinEdit*>(e.paramControls[1].first);
    ASSERT_TRUE(bar && count);
    const struct {
        int index, sub;
        LPARAM value;
    } steps[] = {
        {0, QXCS_MIN, 20},      // the slider's minimum
        {0, QXCS_VALUE, 99},    // its position and value label
        {1, QXCS_DECIMALS, 3},  // integers have no decimals: nothing
        {1, QXCS_MAX, 5},
        {1, QXCS_VALUE, 8},     // kept within the new maximum
        {2, QXCS_VALUE, LPARAM((65535u << 16) | 32768u)},  // x high, y low
        {3, QXCS_VISIBLE, 0},
    };
    // The order of the steps counts: the maximum 5 is set before the value 8, which is why the
    // count ends at 5.
    for (const auto& s : steps) SetCompParamControl(s.index, s.sub, s.value);
    EXPECT_EQ(bar->Min(), 20);
    EXPECT_EQ(bar->Position(), 99);
    EXPECT_EQ(e.paramControls[0].second->Caption(), "99");
    EXPECT_EQ(count->MaxValue(), 5);
    EXPECT_EQ(count->Value(), 5);
    // The message packs the point the other way round from the stored value: the high word 65535
    // is x, giving 100, and the low word 32768 is y, giving 32768 x 50 / 65535 = 25.
    EXPECT_EQ(dynamic_cast<TRxSpinEdit*>(e.paramControls[2].first)->Value(), 100);
    EXPECT_EQ(dynamic_cast<TRxSpinEdit*>(e.paramControls[2].second)->Value(), 25);
    EXPECT_FALSE(e.paramControls[3].first->Visible());
    EXPECT_TRUE(bar->Visible());
}

}  // namespace
