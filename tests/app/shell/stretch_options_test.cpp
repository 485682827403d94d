/*
 * Drives the stretch option bar through SetOptionValue and checks which of its pixel and percent
 * options follow, and how often each handler runs. SetUp swaps in message tables that hold the
 * bar's text, opens a 200 by 100 picture, builds the bar and binds four counting wrappers around
 * main form handlers. The tests that change an option seed the bar with Quietly, make one change,
 * then read the option values, the counts in calls and StretchBusy. TearDown puts the shared
 * tables and bar state back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/shell/shell_command_fixture.h"
#include "lang/lang.h"
#include "shell/stretch_options.h"
#include "tool_manager/option_bar.h"

namespace {

// The stretch bar as the English language file describes it.
std::string EnglishStretchBar() {
    // Without the variable the path starts at the current directory. A file that can't be opened
    // ends the loop at once, and the empty result trips the assertion in SetUp.
    const char* root = std::getenv("QX_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/app/lang/English.txt");
    const std::string prefix = "STRETCHBAR=";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    return {};
}

// The stretch bar with the four handlers bound as the stretch tool binds
// them, each call counted.
class StretchOptions : public ShellCommandTest {
protected:
    void SetUp() override {
        ShellCommandTest::SetUp();
        // Saved before the first assertion, because TearDown also runs after a failed SetUp and
        // writes these pointers back.
        keys_ = MessageKeys, texts_ = MessageTexts;
        keys = {"STRETCHBAR"};
        texts = {EnglishStretchBar()};
        ASSERT_FALSE(texts[0].empty()) << "QX_SOURCE_DIR names the sources";
        // The tables now point into this fixture, so they must be put back before it is destroyed.
        MessageKeys = &keys, MessageTexts = &texts;
        NewImageWindow(200, 100, "");
        BuildOptionBar("STRETCHBAR");
        ASSERT_GE(OptionCount, 5);
        Bind(stretchoption::WidthPixels, &TMainForm::StretchXChange);
        Bind(stretchoption::HeightPixels, &TMainForm::StretchYChange);
        Bind(stretchoption::WidthPercent, &TMainForm::StretchPercXChange);
        Bind(stretchoption::HeightPercent, &TMainForm::StretchPercYChange);
    }
    void TearDown() override {
        MessageKeys = keys_, MessageTexts = texts_;
        OptionCount = 0;
        BarLevel = -1;
        ShellCommandTest::TearDown();
    }
    void Bind(int option, void (TMainForm::*handler)(TObject*)) {
        SetOptionHandler(option, [this, option, handler](TObject* s) {
            ++calls[option];
            (form->*handler)(s);
        });
    }
    // Sets the options without their handlers.
    void Quietly(std::initializer_list<std::pair<int, double>> values) {
        // The wrappers stay bound while the values are written, so the four low bits are set to
        // hold the handlers off. The earlier mask is then put back.
        const int busy = form->StretchBusy;
        form->StretchBusy = 0xF;
        for (auto [i, v] : values) SetOptionValue(i, v);
        form->StretchBusy = busy;
        // Cleared last, so that counts made by the seeding don't mix with those of the change
        // under test.
        calls.clear();
    }
    static double Option(int i) { return GetOptionValue(i); }

    std::map<int, int> calls;
    std::vector<std::string> keys, texts;

private:
    std::vector<std::string>* keys_ = nullptr;
    std::vector<std::string>* texts_ = nullptr;
};

TEST_F(StretchOptions, HalfTheWidthWithProportionsKeptHalvesBothSides) {
    using namespace stretchoption;
    Quietly({{WidthPixels, 200}, {HeightPixels, 100}, {WidthPercent, 100}, {HeightPercent, 100}, {KeepProportions, 1}});
    // 50 percent of 200 gives 100 pixels. Kept proportions carry the 50 over to the height, and 50
    // percent of 100 gives 50 pixels.
    SetOptionValue(WidthPercent, 50);
    EXPECT_EQ(Option(WidthPixels), 100);
    EXPECT_EQ(Option(HeightPercent), 50);
    EXPECT_EQ(Option(HeightPixels), 50);
    EXPECT_EQ(Option(WidthPercent), 50);
    for (int i : {WidthPixels, HeightPixels, WidthPercent, HeightPercent}) EXPECT_EQ(calls[i], 1) << "option " << i;
    EXPECT_EQ(form->StretchBusy, 0);
}

TEST_F(StretchOptions, WithoutProportionsOnlyTheOwnSideFollows) {
    using namespace stretchoption;
    Quietly({{WidthPixels, 200}, {HeightPixels, 100}, {WidthPercent, 100}, {HeightPercent, 100}, {KeepProportions, 0}});
    SetOptionValue(HeightPercent, 30);
    EXPECT_EQ(Option(HeightPixels), 30);
    EXPECT_EQ(Option(WidthPixels), 200);
    EXPECT_EQ(Option(WidthPercent), 100);
    EXPECT_EQ(calls[HeightPercent], 1);
    EXPECT_EQ(calls[HeightPixels], 1);
    // Indexing the map adds a zero for a handler that never ran, so the sum is safe to read.
    EXPECT_EQ(calls[WidthPixels] + calls[WidthPercent], 0);
    EXPECT_EQ(form->StretchBusy, 0);
}

TEST_F(StretchOptions, PixelsSetThePercentOnceWithoutComingBack) {
    using namespace stretchoption;
    struct Case {
        int option;
        double value;
        int percentOption;
        // Percent of the picture's own side: 50 of 200 is 25, 300 of 200 is 150, and -100 of 100
        // keeps its sign.
        double percent;
    } cases[] = {{WidthPixels, 50, WidthPercent, 25}, {WidthPixels, 300, WidthPercent, 150}, {HeightPixels, 25, HeightPercent, 25},
                 {HeightPixels, -100, HeightPercent, -100}};
    for (const Case& c : cases) {
        Quietly({{WidthPixels, 200}, {HeightPixels, 100}, {WidthPercent, 100}, {HeightPercent, 100}, {KeepProportions, 1}});
        SetOptionValue(c.option, c.value);
        EXPECT_EQ(Option(c.percentOption), c.percent) << c.option << " := " << c.value;
        EXPECT_EQ(Option(c.option), c.value) << "the typed pixels are not rewritten";
        EXPECT_EQ(calls[c.option], 1);
        EXPECT_EQ(calls[c.percentOption], 1);
        EXPECT_EQ(form->StretchBusy, 0);
    }
}

TEST_F(StretchOptions, ThePictureSizeIsTheActiveDocuments) {
    SIZE s = StretchPictureSize();
    EXPECT_EQ(s.cx, 200);
    EXPECT_EQ(s.cy, 100);
}

}  // namespace
