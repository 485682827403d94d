#include <gtest/gtest.h>

#include "combo_box.h"
#include "form.h"
#include "label.h"
#include "menu.h"
#include "published.h"

namespace {

TEST(Published, SplitListText) {
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"a|b|c", {L"a", L"b", L"c"}},
        {L"single", {L"single"}},
        {L"", {}},
        {L"|", {L""}},
        {L"a|", {L"a"}},
        {L"a||b", {L"a", L"", L"b"}},
        {L"|a", {L"", L"a"}},
        {L" x | y ", {L" x ", L" y "}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitListText(c.text), c.lines) << Narrow(c.text);
}

// Which class publishes what: each row names an object and a property.
TEST(Published, PropertiesByClass) {
    TForm form(nullptr);
    auto* label = new TLabel(&form);
    auto* combo = new TComboBox(&form);
    auto* item = new TMenuItem(&form);
    auto* plain = new TComponent(&form);
    struct Case {
        TComponent* object;
        const wchar_t* name;
        bool published;
        TPropertyKind kind;
    } cases[] = {
        {label, L"Caption", true, TPropertyKind::String},
        {label, L"caption", true, TPropertyKind::String},
        {label, L"HINT", true, TPropertyKind::String},
        {label, L"Left", true, TPropertyKind::Integer},
        {label, L"Tag", true, TPropertyKind::Integer},
        {label, L"Items", false, TPropertyKind::String},
        {label, L"HelpContext", false, TPropertyKind::String},
        {&form, L"HelpContext", true, TPropertyKind::Integer},
        {combo, L"Items", true, TPropertyKind::StringList},
        {combo, L"ItemIndex", true, TPropertyKind::Integer},
        {item, L"Caption", true, TPropertyKind::String},
        {item, L"Hint", false, TPropertyKind::String},
        {item, L"Left", false, TPropertyKind::String},
        {plain, L"Tag", true, TPropertyKind::Integer},
        {plain, L"Caption", false, TPropertyKind::String},
        {label, L"", false, TPropertyKind::String},
        {nullptr, L"Caption", false, TPropertyKind::String},
    };
    for (const Case& c : cases) {
        const TPublishedProperty* p = FindPublishedProperty(c.object, c.name);
        EXPECT_EQ(p != nullptr, c.published) << Narrow(c.name);
        if (p && c.published) {
            EXPECT_EQ(p->kind, c.kind) << Narrow(c.name);
        }
    }
}

TEST(Published, SetFromText) {
    TForm form(nullptr);
    auto* label = new TLabel(&form);
    auto* item = new TMenuItem(&form);
    label->SetLeft(5);
    label->Tag = 3;
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        bool set;
    } cases[] = {
        {L"Caption", L"Text", true},  {L"Hint", L"A hint", true}, {L"Left", L"12", true},
        {L"Tag", L"-7", true},        {L"Tag", L"x1", false},     {L"Tag", L"1x", false},
        {L"Tag", L"", false},         {L"Tag", L"99999999999", false}, {L"Top", L"+4", true},
        {L"Color", L"255", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SetPublishedProperty(label, c.name, c.value), c.set) << Narrow(c.name);
    EXPECT_EQ(label->Caption(), L"Text");
    EXPECT_EQ(label->Hint, L"A hint");
    EXPECT_EQ(label->Left(), 12);
    EXPECT_EQ(label->Top(), 4);
    EXPECT_EQ(label->Tag, -7);
    EXPECT_TRUE(SetPublishedProperty(item, L"caption", L"&Open"));
    EXPECT_EQ(item->Caption(), L"&Open");
    EXPECT_TRUE(SetPublishedProperty(&form, L"HelpContext", L"1510"));
    EXPECT_EQ(form.HelpContext, 1510);
}

TEST(Published, ComboBoxListKeepsNothingButShowsItsFirstItem) {
    TForm form(nullptr);
    auto* combo = new TComboBox(&form);
    combo->SetItems({L"a", L"b", L"c"});
    combo->SetItemIndex(2);
    EXPECT_EQ(combo->Text(), L"c");
    EXPECT_TRUE(SetPublishedProperty(combo, L"Items", L"x|y"));
    EXPECT_EQ(combo->Items(), (std::vector<std::wstring>{L"x", L"y"}));
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_EQ(combo->Text(), L"x");
    EXPECT_TRUE(SetPublishedProperty(combo, L"Items", L""));
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), L"");
    for (int index : {-5, 0, 3}) {
        combo->SetItemIndex(index);
        EXPECT_EQ(combo->ItemIndex(), -1) << index;
    }
}

TEST(Published, ComboBoxWindowShowsItsItems) {
    TForm form(nullptr);
    auto* combo = new TComboBox(&form);
    combo->SetItems({L"one", L"two"});
    combo->SetItemIndex(1);
    combo->SetParent(&form);
    form.Handle();
    HWND list = FindWindowExW(combo->Handle(), nullptr, L"COMBOBOX", nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 1);
    SetPublishedProperty(combo, L"Items", L"p|q|r");
    EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
    wchar_t text[16] = {};
    SendMessageW(list, CB_GETLBTEXT, 2, LPARAM(text));
    EXPECT_STREQ(text, L"r");
}

}  // namespace
