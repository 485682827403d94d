// The tip of the day: the reader of the tips file and the form around it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/dialogs/dialog_test_support.h"
#include "dialogs/tip_form.h"
#include "file_label.h"
#include "app/files/image_io_support.h"
#include "settings/settings.h"
#include "shell/private_messages.h"
#include "ui/pump.h"

namespace {

// A line is a help number, a comma and the text. Indexes count lines from 0, so index 1 is "Second
// tip".
const std::string kThreeTips = "10,First tip\n20,Second tip\n0,Third tip\n";

TEST(TipReader, EachTipInTurnAndBackToTheFirst) {
    // The index names the line to read and comes back as the one after it. Reading the third tip
    // at 2 leaves 3, which is past the end; the wrap comes only with the next read, which gives
    // the first tip and leaves 1.
    struct Step {
        int indexBefore;
        Tip tip;
        int indexAfter;
    } steps[] = {
        {2, {0, "Third tip"}, 3},
        {3, {10, "First tip"}, 1},   // past the last line: the first again
        {1, {20, "Second tip"}, 2},
        {99, {10, "First tip"}, 1},  // a stored index beyond the file
        {-4, {10, "First tip"}, 1},  // a damaged setting
    };
    for (const Step& s : steps) {
        int index = s.indexBefore;
        const std::optional<Tip> tip = ReadTip(kThreeTips, index);
        ASSERT_TRUE(tip) << s.indexBefore;
        EXPECT_EQ(*tip, s.tip) << s.indexBefore;
        EXPECT_EQ(index, s.indexAfter) << s.indexBefore;
    }
}

TEST(TipReader, AnEmptyFileHasNoTip) {
    for (const std::string& contents : {std::string(), std::string("")}) {
        // Not 0, so that a reader which resets the index when it finds no tip would be noticed.
        // The stored place must survive an empty file.
        int index = 5;
        EXPECT_FALSE(ReadTip(contents, index));
        EXPECT_EQ(index, 5);
    }
}

TEST(TipReader, LineFormsAndLengths) {
    // The limit counts the number and comma too, leaving 1,020 characters of text. The case with
    // "yz" added goes over by two and loses just those.
    const std::string longText(kMaxTipLine - 3, 'x');  // "42," and the text: 1,023 characters
    // Only the first comma divides number from text. Without a comma the whole line is text, and a
    // missing or unreadable number becomes 0, the value for a tip without help.
    struct Case {
        std::string contents;
        Tip tip;
    } cases[] = {
        {"42," + longText + "\n", {42, longText}},
        {"42," + longText + "yz\n", {42, longText}},  // what passes the longest line is not read
        {"7,Windows line end\r\n", {7, "Windows line end"}},
        {"7,Last line without end", {7, "Last line without end"}},
        {"No comma here\n", {0, "No comma here"}},
        {"abc,Not a number\n", {0, "Not a number"}},
        {"5,Commas, inside, the text\n", {5, "Commas, inside, the text"}},
        {"5,\n", {5, ""}},
    };
    for (const Case& c : cases) {
        int index = 0;
        const std::optional<Tip> tip = ReadTip(c.contents, index);
        ASSERT_TRUE(tip) << c.contents.substr(0, 40);
        EXPECT_EQ(tip->helpContext, c.tip.helpContext) << c.contents.substr(0, 40);
        EXPECT_EQ(tip->text, c.tip.text) << c.contents.substr(0, 40);
        // One line was read from index 0, so the index is 1 even where the line was cut short or
        // had no line end.
        EXPECT_EQ(index, 1);
    }
}

// The form with its tips file in a folder of the test's own, standing in for
// the program folder.
class TipFormTest : public DialogTest {
protected:
    // The program folder must be switched before a test writes or reads tips, as the name of the
    // tips file follows from it. Message boxes are replaced by a recorder that answers IDOK at
    // once, since a real one would hold up the test.
    void SetUp() override {
        DialogTest::SetUp();
        savedFolder_ = ProgramFolder();
        SetProgramFolder(folder_.path());
        savedMessageBox_ = SetLangMessageBoxFunc([this](const std::string& text, const std::string&, UINT) {
            messages.push_back(text);
            return IDOK;
        });
    }
    // The recorder holds a pointer to this fixture, so it has to be taken out before the fixture
    // goes. The place is put back because each form writes it when it is destroyed; the base class
    // comes last, as it came first in SetUp.
    void TearDown() override {
        SetLangMessageBoxFunc(savedMessageBox_);
        SetProgramFolder(savedFolder_);
        TipLeft = savedLeft_, TipTop = savedTop_;
        DialogTest::TearDown();
    }
    // Binary mode keeps "\n" from becoming "\r\n" on Windows, so the tests decide the line ends.
    // The unnamed stream closes at the end of the statement, and the file is complete on return.
    void WriteTips(const std::string& contents) {
        std::ofstream(std::filesystem::u8path(TipsFileName()), std::ios::binary) << contents;
    }

    // The text of each message box in the order shown; title and flags are dropped.
    std::vector<std::string> messages;

private:
    TempFolder folder_;
    std::string savedFolder_;
    LangMessageBoxFunc savedMessageBox_;
    // Read when the fixture is constructed, before a form of the test can change them.
    int savedLeft_ = TipLeft, savedTop_ = TipTop;
};

TEST_F(TipFormTest, ShowsTheStoredTipAndCountsOn) {
    WriteTips(kThreeTips);
    // Constructing the form already reads a tip: index 1 shows the second and leaves 2. The first
    // click shows the third and leaves 3, and the next one wraps to the first and leaves 1.
    TODIndex = 1;
    TTipForm form(Application);
    EXPECT_EQ(form.TipText->Caption(), "Second tip");
    EXPECT_EQ(form.HelpContext, 20);
    EXPECT_TRUE(form.HelpBtn->Enabled());
    EXPECT_EQ(TODIndex, 2);
    form.NextTipBtn->Click();
    EXPECT_EQ(form.TipText->Caption(), "Third tip");
    EXPECT_FALSE(form.HelpBtn->Enabled()) << "a tip numbered 0 has no help";
    form.NextTipBtn->Click();
    EXPECT_EQ(form.TipText->Caption(), "First tip");
    EXPECT_EQ(TODIndex, 1);
    EXPECT_TRUE(messages.empty());
}

// No tips file, or one without a tip: the message names the file, and
// neither the Help menu nor the start-up message opens an empty form.
TEST_F(TipFormTest, WithoutATipTheMessageNamesTheFileAndNoFormOpens) {
    struct Case {
        bool file;
        const char* key;
    } cases[] = {{true, "NoTips"}, {false, "NoTOD"}};  // an empty file; no file at all
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        if (c.file) WriteTips("");
        else std::filesystem::remove(std::filesystem::u8path(TipsFileName()));
        // The two checks after this make sure the file name really took the place of %s; otherwise
        // the comparisons below could agree on an unfilled text.
        const std::string expected = LangTextWith(c.key, TipsFileName());
        EXPECT_NE(expected.find(TipsFileName()), std::string::npos);
        EXPECT_EQ(expected.find("%s"), std::string::npos);
        {
            messages.clear();
            TODIndex = 4;
            // Constructed directly, the form still exists without a tip but stays empty, reports
            // once and leaves TODIndex alone. The block ends its life before the two commands are
            // tried.
            TTipForm form(Application);
            EXPECT_FALSE(form.HasTip());
            EXPECT_EQ(form.TipText->Caption(), "");
            EXPECT_FALSE(form.HelpBtn->Enabled());
            EXPECT_EQ(TODIndex, 4);
            EXPECT_EQ(messages, std::vector<std::string>{expected});
        }
        for (const char* way : {"menu", "start-up"}) {
            SCOPED_TRACE(way);
            messages.clear();
            bool formShown = false;
            DuringModal look([&] {
                if (auto* tips = ActiveFormOf<TTipForm>()) {
                    formShown = true;
                    // Ends the modal loop if a form does open, so that the test fails instead of
                    // hanging.
                    tips->ModalResult = mrOk;
                }
            });
            if (std::string(way) == "menu") {
                auto* item = form->Find<TMenuItem>("Tod1");
                ASSERT_NE(item, nullptr);
                item->OnClick(item);
            } else {
                // The menu command has done its work when OnClick returns, but a posted message is
                // handled only once messages are pumped, so this way has to wait for the text to
                // arrive.
                PostMessageW(form->Handle(), privmsg::ShowTip, 0, 0);
                ASSERT_TRUE(PumpUntil([&] { return !messages.empty(); }));
            }
            // The look comes after the command when no form holds a modal loop.
            ASSERT_TRUE(PumpUntil([] { return DuringModal::Ran(); }));
            EXPECT_FALSE(formShown);
            EXPECT_EQ(messages, std::vector<std::string>{expected});
        }
    }
}

TEST_F(TipFormTest, TheCheckBoxIsTheStartUpSetting) {
    WriteTips(kThreeTips);
    for (bool tick : {true, false}) {
        // Starts as the opposite of the tick to be set, so both directions are tested: the box
        // takes its state from ShowTOD, and the setting has the new state once the form is gone.
        ShowTOD = !tick;
        {
            TTipForm form(Application);
            EXPECT_EQ(form.ShowTipsCB->Checked(), !tick);
            form.ShowTipsCB->SetChecked(tick);
        }
        EXPECT_EQ(ShowTOD, tick);
    }
}

TEST_F(TipFormTest, OpensCentredThenWhereItWasLeft) {
    WriteTips(kThreeTips);
    // -1 again means no remembered place. The first form then has to be destroyed, at the end of
    // the block, before its moved place can be found by the second.
    TipLeft = -1;
    POINT centre;
    {
        TTipForm form(Application);
        centre = CentredIn(WorkArea, form.Width(), form.Height());
        EXPECT_EQ(form.Left(), centre.x);
        EXPECT_EQ(form.Top(), centre.y);
        form.SetLeft(centre.x + 33);
        form.SetTop(centre.y + 11);
    }
    TTipForm again(Application);
    EXPECT_EQ(again.Left(), centre.x + 33);
    EXPECT_EQ(again.Top(), centre.y + 11);
}

TEST_F(TipFormTest, HelpMenuShowsATipModallyAndEscClosesIt) {
    WriteTips(kThreeTips);
    TODIndex = 0;
    std::string shown;
    bool modal = false;
    // Its window goes without being hidden first (under Wine a hide of a
    // framed window waits for a window manager, and delayed the exit).
    int hides = 0;
    DuringModal act([&] {
        auto* tips = ActiveFormOf<TTipForm>();
        if (!tips) return;
        shown = tips->TipText->Caption();
        modal = tips->Modal();
        // WM_WINDOWPOSCHANGING arrives before a window is hidden and carries SWP_HIDEWINDOW in its
        // flags. The message is passed on to DefaultHandler so that counting does not change what
        // the window does. The pointer is captured by value, because this handler outlives the
        // look that installs it.
        tips->HandleMessageNumber(WM_WINDOWPOSCHANGING, [&hides, tips](TMessage& m) {
            if (reinterpret_cast<WINDOWPOS*>(m.LParam)->flags & SWP_HIDEWINDOW) ++hides;
            tips->DefaultHandler(m);
        });
        WORD key = VK_ESCAPE;
        // Calls the key handler itself, so the result does not depend on which control has the
        // focus.
        tips->FormKeyDown(tips, key, 0);
    });
    auto* item = form->Find<TMenuItem>("Tod1");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->Enabled());
    item->OnClick(item);
    EXPECT_TRUE(DuringModal::Ran());
    EXPECT_TRUE(modal);
    EXPECT_EQ(shown, "First tip");
    EXPECT_EQ(TODIndex, 1);
    EXPECT_EQ(hides, 0);
}

TEST_F(TipFormTest, TranslatedFromTheLanguage) {
    WriteTips(kThreeTips);
    TTipForm form(Application);
    EXPECT_EQ(form.Name, "TipForm");
    EXPECT_EQ(form.WelcomeLab->Caption(), "Welcome to Quillix");
    EXPECT_EQ(form.ShowTipsCB->Caption(), "&Show Tips on Startup");
    EXPECT_EQ(form.CloseBtn->ModalResult, mrOk);
    EXPECT_NE(GetWindowLongW(form.Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
}

// The check box's caption fits beside its box and no control covers another,
// with the shipped caption and with a longer translation.
TEST_F(TipFormTest, TheBottomRowShowsTheWholeCheckBoxCaption) {
    WriteTips(kThreeTips);
    // In a caption a single & marks the access key and is not drawn, while && draws one &. The
    // width is therefore measured with the text as shown, not with the caption.
    struct Case {
        std::string caption;  // empty: the form's own
        std::string shown;
    } cases[] = {
        {"", "Show Tips on Startup"},
        {"&Show the tips each time the program starts", "Show the tips each time the program starts"},
        {"Tips && tricks at &startup", "Tips & tricks at startup"},
    };
    for (const Case& c : cases) {
        TTipForm form(Application);
        // Taken before FitBottomRow can widen the form, to compare with at the end.
        const int formWidth = form.ClientWidth();
        if (!c.caption.empty()) {
            form.ShowTipsCB->SetCaption(c.caption);
            form.FitBottomRow();
        }
        TCheckBox* box = form.ShowTipsCB;
        EXPECT_GE(box->Width(), GetSystemMetrics(SM_CXMENUCHECK) + LabelTextWidth(c.shown)) << c.shown;
        // The right edge reached so far. Each button must start at or beyond it and then moves it
        // on, so the buttons have to be listed from left to right; the last value must still lie
        // inside the form.
        int right = box->Left() + box->Width();
        for (TButton* b : {form.NextTipBtn, form.HelpBtn, form.CloseBtn}) {
            EXPECT_GE(b->Left(), right) << b->Name << " covers what is left of it: " << c.shown;
            EXPECT_EQ(b->Top(), 198) << b->Name;
            right = b->Left() + b->Width();
        }
        EXPECT_LE(right, form.ClientWidth()) << c.shown;
        EXPECT_GE(form.ClientWidth(), formWidth) << "the form never narrows";
    }
}

TEST(ShippedTips, EveryLineIsATip) {
    // The English tips file beside the program.
    if (ProgramFolder().empty()) SetProgramFolder(CutToProgramFolder(ModuleFileName()));
    std::ifstream file(std::filesystem::u8path(ProgramFolder() + "English.tip"), std::ios::binary);
    ASSERT_TRUE(file) << "the tips file is installed beside the program";
    std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    int index = 0, count = 0;
    for (;;) {
        const int before = index;
        std::optional<Tip> tip = ReadTip(contents, index);
        ASSERT_TRUE(tip);
        // The index grows by one per tip and falls back to 1 after the last: with 12 tips the
        // thirteenth read goes from 12 to 1 and ends the loop uncounted. Equality counts as well,
        // since a file with a single tip goes from 1 to 1.
        if (index <= before) break;  // came round to the first
        EXPECT_GE(tip->text.size(), 20u) << "tip " << count;
        EXPECT_LE(tip->text.size(), kMaxTipLine);
        ++count;
    }
    EXPECT_GE(count, 12);
}

}  // namespace
