// The radio group: one button per item, one checked at most, translated by
// its Items and kept through a click on a button.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "form.h"
#include "published.h"
#include "radio_group.h"

namespace {

// The rows run on one group, so 3, just past the last index, comes while button 0 is checked and
// has to clear it; -1 and -7 leave it cleared.
TEST(RadioGroup, ItemIndexChecksOneButtonAtMost) {
    TForm form(nullptr);
    auto* group = new TRadioGroup(&form);
    group->SetParent(&form);
    group->SetItems({"a", "b", "c"});
    EXPECT_EQ(group->ItemIndex(), -1) << "nothing checked at first";
    struct Case {
        int set, read;
    } cases[] = {{1, 1}, {2, 2}, {0, 0}, {3, -1}, {-1, -1}, {-7, -1}};
    for (const Case& c : cases) {
        group->SetItemIndex(c.set);
        EXPECT_EQ(group->ItemIndex(), c.read) << c.set;
        int checked = 0;
        // Counting the buttons themselves shows that the one checked before was released, which
        // ItemIndex() alone would not.
        for (int i = 0; i < 3; ++i) checked += group->Button(i)->Checked();
        EXPECT_EQ(checked, c.read < 0 ? 0 : 1) << c.set;
    }
    EXPECT_EQ(group->Button(3), nullptr);
}

// Replacing the items keeps the index as a number: 2 still fits three new items, but not a single
// one, and then nothing is checked.
TEST(RadioGroup, TranslatedItemsKeepTheCheckedIndex) {
    TForm form(nullptr);
    auto* group = new TRadioGroup(&form);
    group->SetParent(&form);
    group->SetItems({"a", "b", "c"});
    group->SetItemIndex(2);
    ASSERT_TRUE(SetPublishedProperty(group, "Items", "x|y|z"));
    EXPECT_EQ(group->Items(), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(group->Button(0)->Caption(), "x");
    EXPECT_EQ(group->ItemIndex(), 2);
    ASSERT_TRUE(SetPublishedProperty(group, "Items", "only"));
    EXPECT_EQ(group->ItemIndex(), -1) << "the checked item is gone";
    EXPECT_EQ(group->Button(1), nullptr) << "buttons beyond the items go";
    ASSERT_TRUE(SetPublishedProperty(group, "ItemIndex", "0"));
    EXPECT_EQ(group->ItemIndex(), 0);
}

TEST(RadioGroup, ClickingAButtonMovesTheIndex) {
    TForm form(nullptr);
    auto* group = new TRadioGroup(&form);
    group->SetParent(&form);
    group->SetItems({"a", "b", "c"});
    group->SetItemIndex(0);
    // The buttons need windows of their own before they can be sent a click.
    form.Handle();
    ASSERT_TRUE(group->Button(1)->HandleAllocated());
    SendMessageW(group->Button(1)->Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_FALSE(group->Button(0)->Checked());
    // The object and its window each report a checked state; both must have let go of the first
    // button.
    EXPECT_EQ(SendMessageW(group->Button(0)->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

}  // namespace
