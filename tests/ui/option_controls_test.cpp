// The class-library controls a tool's option bar is made of: number boxes,
// check boxes, colour swatches, picture buttons and a toolbar laid out in a row.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <clocale>
#include <memory>
#include <string>

#include "check_box.h"
#include "color_swatch.h"
#include "form.h"
#include "label.h"
#include "picture_button.h"
#include "spin_edit.h"
#include "toolbar.h"
#include "toolbar_sep.h"

namespace {

std::string WindowText(HWND h) {
    wchar_t buffer[128];
    GetWindowTextW(h, buffer, 128);
    return WideToUtf8(buffer);
}

// An integer box ignores the number of places and rounds a half away from zero: -2.5 prints as -3.
// A float rounds an exact half to the even digit, so -7.125 gives -7.12 and 1234.5 gives 1234. A
// value that rounds to zero loses its minus sign, as -0.001 does.
TEST(SpinEditText, PrintsWithAPointAndTheGivenPlaces) {
    struct Case {
        double value;
        TValueType type;
        int decimals;
        const char* text;
    } cases[] = {
        {10, vtInteger, 0, "10"},       {10.6, vtInteger, 2, "11"},   {-2.5, vtInteger, 0, "-3"},
        {0.5, vtFloat, 1, "0.5"},       {0.25, vtFloat, 3, "0.250"},  {-0.001, vtFloat, 2, "0.00"},
        {1234.5, vtFloat, 0, "1234"},   {-7.125, vtFloat, 2, "-7.12"}, {0, vtFloat, 2, "0.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(TRxSpinEdit::Format(c.value, c.type, c.decimals), c.text) << c.value;
}

// Blanks around the number, a leading sign and a missing digit before the point are accepted; a
// comma, an exponent or trailing letters make the whole text fail.
TEST(SpinEditText, ReadsOnlyWholeNumbersWithAPoint) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"0.5", true, 0.5}, {" 12 ", true, 12}, {"-3.25", true, -3.25}, {"+4", true, 4}, {".5", true, 0.5},
        {"0,5", false, 0},  {"", false, 0},     {"abc", false, 0},       {"5x", false, 0}, {"1e3", false, 0},
        {"-", false, 0},    {" ", false, 0},
    };
    for (const Case& c : cases) {
        // -99 is none of the expected values, so a failed read that wrote to v would show.
        double v = -99;
        EXPECT_EQ(TRxSpinEdit::Parse(c.text, v), c.ok) << c.text;
        if (c.ok) EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        else EXPECT_EQ(v, -99) << "a failed read leaves the value alone: " << c.text;
    }
}

// A comma as the C library's decimal point changes nothing.
TEST(SpinEditText, IgnoresTheLocalesDecimalComma) {
    // The name is copied because a later setlocale call may overwrite the string it returned.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // The first name is the Windows spelling, the second a form used elsewhere. When neither is
    // installed the locale stays as it was, and without a comma the test is skipped below.
    if (!std::setlocale(LC_NUMERIC, "German_Germany.1252")) std::setlocale(LC_NUMERIC, "de_DE");
    const bool comma = std::localeconv()->decimal_point[0] == ',';
    double v = 0;
    const bool read = TRxSpinEdit::Parse("0.5", v);
    const std::string printed = TRxSpinEdit::Format(0.5, vtFloat, 1);
    // The locale belongs to the whole process, so it is put back before the skip or an expectation
    // can end the test.
    std::setlocale(LC_NUMERIC, before.c_str());
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma";
    EXPECT_TRUE(read);
    EXPECT_DOUBLE_EQ(v, 0.5);
    EXPECT_EQ(printed, "0.5");
}

// A number box holding 10 within 1 to 999, and a check box that can take the focus from it. The
// handlers are attached last, so setting the box up counts as no change.
struct SpinEditWindow : ::testing::Test {
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    TRxSpinEdit* spin = new TRxSpinEdit(form.get());
    TCheckBox* other = new TCheckBox(form.get());
    int changes = 0, exits = 0;

    SpinEditWindow() {
        form->SetBounds(0, 0, 300, 100);
        spin->SetBounds(4, 4, 80, 21);
        spin->SetMinValue(1);
        spin->SetMaxValue(999);
        spin->SetValue(10);
        spin->SetParent(form.get());
        other->SetBounds(100, 4, 80, 17);
        other->SetParent(form.get());
        spin->OnChange = [this](TObject*) { ++changes; };
        spin->OnExit = [this](TObject*) { ++exits; };
    }
};

TEST_F(SpinEditWindow, SetValueKeepsTheLimitsAndReportsEachChange) {
    form->Handle();
    ASSERT_NE(spin->EditHandle(), nullptr);
    EXPECT_EQ(WindowText(spin->EditHandle()), "10");
    EXPECT_TRUE(GetWindowLongPtrW(spin->EditHandle(), GWL_STYLE) & ES_RIGHT);
    // The value goes 10, 15, 1, 999, 1, 12. No two neighbours are equal after clamping and
    // rounding, so each step must report exactly one change.
    struct Case {
        double set, value;
    } cases[] = {{15, 15}, {0, 1}, {5000, 999}, {-3, 1}, {12.4, 12}};
    for (const Case& c : cases) {
        const int before = changes;
        spin->SetValue(c.set);
        EXPECT_EQ(spin->Value(), c.value) << c.set;
        EXPECT_EQ(WindowText(spin->EditHandle()), TRxSpinEdit::Format(c.value, vtInteger, 0));
        EXPECT_EQ(changes, before + 1) << c.set;
    }
    spin->SetValue(12);
    EXPECT_EQ(changes, 5) << "the same value again is no change";
}

TEST_F(SpinEditWindow, TypedDigitsBecomeTheValueAndLeavingPutsItInRange) {
    form->Show();
    spin->SetFocus();
    ASSERT_TRUE(spin->Focused());
    // Selecting the whole text makes the first typed digit replace the 10 instead of being added
    // to it.
    SendMessageW(spin->EditHandle(), EM_SETSEL, 0, -1);
    for (wchar_t ch : std::wstring(L"42")) SendMessageW(spin->EditHandle(), WM_CHAR, ch, 1);
    EXPECT_EQ(spin->Text(), "42");
    EXPECT_EQ(spin->Value(), 42);
    EXPECT_GE(changes, 1);
    // A text that is no number keeps the last value; one out of range reads clamped.
    SendMessageW(spin->EditHandle(), WM_CHAR, L'x', 1);
    EXPECT_EQ(spin->Value(), 42);
    SetWindowTextW(spin->EditHandle(), L"5000");
    // Value() clamps what it reads without waiting for the focus to leave; the text itself is
    // checked for 999 only after leaving.
    EXPECT_EQ(spin->Value(), 999);
    EXPECT_EQ(exits, 0);
    other->SetFocus();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(spin->Text(), "999") << "leaving shows the value within its limits";
}

TEST_F(SpinEditWindow, TheArrowsStepByTheIncrement) {
    spin->Increment = 5;
    form->Handle();
    // The arrows are a Windows up-down control inside the box; FindWindowEx looks for it by class
    // among the direct children.
    HWND arrows = FindWindowExW(spin->Handle(), nullptr, UPDOWN_CLASSW, nullptr);
    ASSERT_NE(arrows, nullptr);
    RECT r;
    GetClientRect(arrows, &r);
    // The height of the point picks the arrow: 2 from the top hits the upper one, 2 from the
    // bottom the lower one.
    auto press = [&](int y) {
        SendMessageW(arrows, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right / 2, y));
        SendMessageW(arrows, WM_LBUTTONUP, 0, MAKELPARAM(r.right / 2, y));
    };
    press(2);
    EXPECT_EQ(spin->Value(), 15) << "upper arrow";
    press(r.bottom - 2);
    press(r.bottom - 2);
    EXPECT_EQ(spin->Value(), 5) << "lower arrow";
    press(r.bottom - 2);
    EXPECT_EQ(spin->Value(), 1) << "not below the minimum";
}

// Without an owner or a parent there is no edit window, so the text and the value must come from
// the object itself.
TEST(SpinEdit, ADecimalBoxKeepsItsPlacesWithoutAWindow) {
    TRxSpinEdit spin(nullptr);
    spin.SetValueType(vtFloat);
    spin.SetDecimals(2);
    spin.SetMinValue(-1);
    spin.SetMaxValue(1);
    spin.SetValue(0.5);
    EXPECT_EQ(spin.Text(), "0.50");
    EXPECT_DOUBLE_EQ(spin.Value(), 0.5);
    // The two places apply to printing a set value; a text with three places keeps its full
    // precision.
    spin.SetText("0.125");
    EXPECT_DOUBLE_EQ(spin.Value(), 0.125);
    spin.SetText("7");
    EXPECT_DOUBLE_EQ(spin.Value(), 1);
}

TEST(CheckBox, ReportsLeavingTheFocus) {
    auto form = std::make_unique<TForm>(nullptr);
    auto* box = new TCheckBox(form.get());
    auto* next = new TCheckBox(form.get());
    box->SetParent(form.get());
    next->SetBounds(0, 30, 80, 17);
    next->SetParent(form.get());
    int exits = 0;
    box->OnExit = [&](TObject* s) { exits += s == box; };
    form->Show();
    box->SetFocus();
    EXPECT_EQ(exits, 0);
    next->SetFocus();
    EXPECT_EQ(exits, 1);
}

TEST(ColorSwatch, ShowsItsColourInsideAnEdge) {
    auto form = std::make_unique<TForm>(nullptr);
    auto* swatch = new TColorSwatch(form.get());
    EXPECT_EQ(swatch->Width(), 28);
    EXPECT_EQ(swatch->Height(), 20);
    swatch->SetColor(RGB(255, 0, 0));
    swatch->SetParent(form.get());
    form->SetBounds(0, 0, 100, 80);
    form->Show();
    // GetPixel reads what is already drawn, so the swatch has to be painted first.
    swatch->Repaint();
    HDC dc = GetDC(swatch->Handle());
    const COLORREF centre = GetPixel(dc, 14, 10);
    const COLORREF corner = GetPixel(dc, 0, 0);
    ReleaseDC(swatch->Handle(), dc);
    form->Hide();
    EXPECT_EQ(centre, RGB(255, 0, 0));
    EXPECT_NE(corner, RGB(255, 0, 0)) << "the edge";
}

TEST(PictureButton, TogglesAloneInItsGroup) {
    auto form = std::make_unique<TForm>(nullptr);
    auto* a = new TPictureButton(form.get());
    auto* b = new TPictureButton(form.get());
    a->GroupIndex = 1;
    b->GroupIndex = 2;
    a->SetParent(form.get());
    b->SetParent(form.get());
    EXPECT_EQ(a->Width(), 21);
    EXPECT_EQ(a->Height(), 21);
    EXPECT_EQ(a->Glyph, &a->Picture);
    form->Handle();
    // A click is played as a move, a press and a release at one point inside the 21 by 21 button.
    auto click = [](TPictureButton* button) {
        SendMessageW(button->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        SendMessageW(button->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        SendMessageW(button->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    };
    click(a);
    click(b);
    EXPECT_TRUE(a->Down());
    EXPECT_TRUE(b->Down()) << "another group leaves it down";
    click(a);
    EXPECT_FALSE(a->Down()) << "a second click releases it";
}

// The controls of a bar sit in one row in the order they were put on it,
// hidden ones taking no room, each centred on the tallest.
TEST(ToolbarRow, PlacesControlsLeftToRightInOrder) {
    auto form = std::make_unique<TForm>(nullptr);
    auto* bar = new TToolbar97(form.get(), form.get());
    bar->ArrangeInRow = true;
    auto* label = new TLabel(form.get());
    label->SetBounds(50, 50, 30, 14);
    auto* hidden = new TCheckBox(form.get());
    hidden->SetVisible(false);
    auto* sep = new TToolbarSep97(form.get());
    auto* spin = new TRxSpinEdit(form.get());
    // Its own position, 0, would put it leftmost; the row moves it behind the separator.
    spin->SetBounds(0, 0, 60, 21);
    for (TControl* c : std::initializer_list<TControl*>{label, hidden, sep, spin}) c->SetParent(bar);
    bar->AdjustSize();
    EXPECT_LT(label->Left() + label->Width(), sep->Left());
    EXPECT_LT(sep->Left() + sep->Width(), spin->Left());
    EXPECT_LE(spin->Left() - (label->Left() + label->Width()), sep->Width() + 8) << "the hidden box takes no room";
    // Twice the top plus the height is twice the centre, which avoids halves. The tolerance of 1
    // allows an odd difference: a control 14 high in a row 21 high starts at 3 and gives 20
    // against 21.
    for (TControl* c : std::initializer_list<TControl*>{label, spin})
        EXPECT_NEAR(2 * c->Top() + c->Height(), 2 * sep->Top() + sep->Height(), 1) << "centred on the tallest";
    EXPECT_GE(bar->Width(), spin->Left() + spin->Width());
    // Once shown and arranged again, the box takes the place between label and separator that it
    // was given when put on the bar.
    hidden->SetVisible(true);
    bar->AdjustSize();
    EXPECT_LT(label->Left() + label->Width(), hidden->Left());
    EXPECT_LT(hidden->Left() + hidden->Width(), sep->Left());
}

}  // namespace
