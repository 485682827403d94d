/*
 * Checks properties that are found and set by name, as text. FindPublishedProperty tells whether
 * an object publishes a name and of what kind; SetPublishedProperty converts the text for that
 * kind and reports whether it could. Lists are written with bars between the lines, the form
 * SplitListText takes apart. Tests set values by this route and read them back through the
 * control's own members, and for the combo box also through Windows messages.
 */
#include <gtest/gtest.h>

#include "combo_box.h"
#include "form.h"
#include "gradient_caption.h"
#include "label.h"
#include "menu.h"
#include "published.h"

namespace {

// A bar ends a line rather than only separating two: a| gives one line, a lone bar gives one empty
// line, and |a gives an empty line and then a. Blanks are kept.
TEST(Published, SplitListText) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a|b|c", {"a", "b", "c"}},
        {"single", {"single"}},
        {"", {}},
        {"|", {""}},
        {"a|", {"a"}},
        {"a||b", {"a", "", "b"}},
        {"|a", {"", "a"}},
        {" x | y ", {" x ", " y "}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitListText(c.text), c.lines) << c.text;
}

// Which class publishes what: each row names an object and a property.
TEST(Published, PropertiesByClass) {
    TForm form(nullptr);
    auto* label = new TLabel(&form);
    auto* combo = new TComboBox(&form);
    auto* item = new TMenuItem(&form);
    auto* plain = new TComponent(&form);
    auto* bar = new TMarsCaption(&form, &form);
    struct Case {
        TComponent* object;
        const char* name;
        bool published;
        TPropertyKind kind;
    } cases[] = {
        {label, "Caption", true, TPropertyKind::String},
        {label, "caption", true, TPropertyKind::String},
        {label, "HINT", true, TPropertyKind::String},
        {label, "Left", true, TPropertyKind::Integer},
        {label, "Tag", true, TPropertyKind::Integer},
        {label, "Items", false, TPropertyKind::String},
        {label, "HelpContext", false, TPropertyKind::String},
        {&form, "HelpContext", true, TPropertyKind::Integer},
        {combo, "Items", true, TPropertyKind::StringList},
        {combo, "ItemIndex", true, TPropertyKind::Integer},
        {item, "Caption", true, TPropertyKind::String},
        {item, "Hint", false, TPropertyKind::String},
        {item, "Left", false, TPropertyKind::String},
        {plain, "Tag", true, TPropertyKind::Integer},
        {plain, "Caption", false, TPropertyKind::String},
        {bar, "Caption", true, TPropertyKind::String},
        {bar, "Hint", false, TPropertyKind::String},
        {label, "", false, TPropertyKind::String},
        {nullptr, "Caption", false, TPropertyKind::String},
    };
    for (const Case& c : cases) {
        // Names are matched without regard to case, and a null object or an unknown name gives
        // null rather than an error.
        const TPublishedProperty* p = FindPublishedProperty(c.object, c.name);
        EXPECT_EQ(p != nullptr, c.published) << c.name;
        if (p && c.published) {
            EXPECT_EQ(p->kind, c.kind) << c.name;
        }
    }
}

TEST(Published, SetFromText) {
    TForm form(nullptr);
    auto* label = new TLabel(&form);
    auto* item = new TMenuItem(&form);
    // The starting values differ from the expected results, so an assignment that did nothing
    // would show.
    label->SetLeft(5);
    label->Tag = 3;
    struct Case {
        const char* name;
        const char* value;
        bool set;
    } cases[] = {
        {"Caption", "Text", true},  {"Hint", "A hint", true}, {"Left", "12", true},
        {"Tag", "-7", true},        {"Tag", "x1", false},     {"Tag", "1x", false},
        {"Tag", "", false},         {"Tag", "99999999999", false}, {"Top", "+4", true},
        {"Color", "255", false},
    };
    // The rows share one label and run in order. Tag takes -7 first, and the four texts after it
    // must fail without touching it: the whole text has to be a number, and 99999999999 is too
    // large for a 32-bit integer.
    for (const Case& c : cases) EXPECT_EQ(SetPublishedProperty(label, c.name, c.value), c.set) << c.name;
    EXPECT_EQ(label->Caption(), "Text");
    EXPECT_EQ(label->Hint, "A hint");
    EXPECT_EQ(label->Left(), 12);
    EXPECT_EQ(label->Top(), 4);
    EXPECT_EQ(label->Tag, -7);
    EXPECT_TRUE(SetPublishedProperty(item, "caption", "&Open"));
    EXPECT_EQ(item->Caption(), "&Open");
    EXPECT_TRUE(SetPublishedProperty(&form, "HelpContext", "1510"));
    EXPECT_EQ(form.HelpContext, 1510);
}

// A language file names the drawn caption bar's text like any control's: on
// a form that is up, the bar takes it at once.
TEST(Published, TheDrawnCaptionBarTakesItsTextOnAShownForm) {
    TForm form(nullptr);
    form.SetCaption("Form");
    auto* bar = new TMarsCaption(&form, &form);
    bar->Caption = "Preferences";
    form.Show();
    EXPECT_TRUE(SetPublishedProperty(bar, "Caption", "Einstellungen"));
    EXPECT_EQ(bar->Caption, "Einstellungen");
    EXPECT_EQ(form.Caption(), "Form") << "the form's own caption is another property";
    form.Hide();
}

TEST(Published, ComboBoxListKeepsNothingButShowsItsFirstItem) {
    TForm form(nullptr);
    auto* combo = new TComboBox(&form);
    combo->SetItems({"a", "b", "c"});
    // Index 2 does not exist in the two-item list set next; the new list then shows its first item
    // instead of keeping or clearing the index.
    combo->SetItemIndex(2);
    EXPECT_EQ(combo->Text(), "c");
    EXPECT_TRUE(SetPublishedProperty(combo, "Items", "x|y"));
    EXPECT_EQ(combo->Items(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_EQ(combo->Text(), "x");
    EXPECT_TRUE(SetPublishedProperty(combo, "Items", ""));
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "");
    // With no items there is nothing to select, so an index below, at or above 0 ends as -1.
    for (int index : {-5, 0, 3}) {
        combo->SetItemIndex(index);
        EXPECT_EQ(combo->ItemIndex(), -1) << index;
    }
}

TEST(Published, ComboBoxWindowShowsItsItems) {
    TForm form(nullptr);
    auto* combo = new TComboBox(&form);
    // Items and index are set before the window exists; creating it has to pass both on to the
    // Windows list.
    combo->SetItems({"one", "two"});
    combo->SetItemIndex(1);
    combo->SetParent(&form);
    form.Handle();
    // The Windows combo box is a child of the control's own window, so the messages go to that
    // child.
    HWND list = FindWindowExW(combo->Handle(), nullptr, L"COMBOBOX", nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 1);
    SetPublishedProperty(combo, "Items", "p|q|r");
    EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
    wchar_t text[16] = {};
    SendMessageW(list, CB_GETLBTEXT, 2, LPARAM(text));
    EXPECT_STREQ(text, L"r");
}

}  // namespace
