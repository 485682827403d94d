// The wizard's texts, page walk, folder and group checks, path shortening,
// gauge and next-disk names as tables.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "wizard_logic.h"

using namespace setup;

namespace {

// A megabyte is 1048576 bytes, and one byte more already shows 1.1. The 10.9 and 11.0 rows sit on
// either side of 0.9 MB, which is 943718.4 bytes. 5368709120 does not fit into 32 bits and still
// counts in megabytes; a negative size shows 0.0.
TEST(WizardTexts, MegabytesRoundUpToOneDecimal) {
    const struct {
        int64_t Bytes;
        const char* Text;
    } cases[] = {{0, "0.0"},           {1048575, "1.0"},  {1048576, "1.0"},  {1048577, "1.1"},
                 {1572864, "1.5"},     {1, "0.1"},        {2097151, "2.0"},  {10 * 1048576 + 943718, "10.9"}, {10 * 1048576 + 943719, "11.0"},
                 {5368709120, "5120.0"}, {-5, "0.0"}};
    for (const auto& c : cases) EXPECT_EQ(SpaceTextOf(c.Bytes), c.Text) << c.Bytes;
}

// Each kind of placeholder is replaced wherever it occurs. The kinds are handled in turn, so in
// the last call "[name]" first becomes "[mb]" and the later pass for the size turns that into
// "9.9".
TEST(WizardTexts, FillNamesReplacesEveryPlaceholder) {
    EXPECT_EQ(FillNames("[name] is [name/ver]; [name] needs [mb] MB", "Quillix", "Quillix 2.0", "3.4"),
              "Quillix is Quillix 2.0; Quillix needs 3.4 MB");
    EXPECT_EQ(FillNames("no names here", "A", "B", "1.0"), "no names here");
    // A name that itself holds a placeholder is not filled again.
    EXPECT_EQ(FillNames("[name]", "[mb]", "", "9.9"), "9.9");
}

// The hint to go back makes sense just when there is a folder or group page to return to. The same
// conditions object is changed step by step, so each check builds on the settings before it.
TEST(WizardTexts, ReadyAndFinishedTextsFollowThePagesThatCanAppear) {
    const std::string reviewHint = "or click Back";
    PageConditions c;
    c.NoFolderPage = true;
    c.NeedsIcons = false;
    EXPECT_EQ(ReadyText(c).find(reviewHint), std::string::npos);
    // The folder page is still off, so it is the group page, needed for icons, that brings the
    // hint back.
    c.NeedsIcons = true;
    EXPECT_NE(ReadyText(c).find(reviewHint), std::string::npos);
    c.NoGroupPage = true;
    EXPECT_EQ(ReadyText(c).find(reviewHint), std::string::npos);
    // The group page stays off here; allowing the folder page is enough for the hint.
    c.NoFolderPage = false;
    EXPECT_NE(ReadyText(c).find(reviewHint), std::string::npos);
    EXPECT_NE(FinishedText(true).find("installed icons."), std::string::npos);
    EXPECT_EQ(FinishedText(false),
              "Setup has finished installing [name] on your computer.\r\n\r\nClick Finish to exit Setup.");
}

// The message names files by their last path element and lists four at most: six files give "a, b,
// c, d and 2 more". One file takes the singular, and an empty list leaves the plain text.
TEST(WizardTexts, TheLastPageSaysWhichFilesWereSkipped) {
    const struct {
        std::vector<std::string> skipped;
        std::string says;
    } cases[] = {
        {{}, "Setup has finished installing [name] on your computer.\r\n\r\nClick Finish to exit Setup."},
        {{"C:\\Q\\QUILLX.exe"},
         "Setup has finished, but 1 file was skipped and [name] may not work: QUILLX.exe.\r\n\r\nRun Setup again "
         "from an undamaged copy to install what is missing.\r\n\r\nClick Finish to exit Setup."},
        {{"C:\\Q\\a.dll", "C:\\Q\\b.lng"}, "2 files were skipped and [name] may not work: a.dll and b.lng."},
        {{"C:\\Q\\a", "C:\\Q\\b", "C:\\Q\\c", "C:\\Q\\d"}, "4 files were skipped and [name] may not work: a, b, c and d."},
        {{"C:\\Q\\a", "C:\\Q\\b", "C:\\Q\\c", "C:\\Q\\d", "C:\\Q\\e", "C:\\Q\\f"},
         "6 files were skipped and [name] may not work: a, b, c, d and 2 more."},
    };
    for (const auto& c : cases) {
        const std::string text = FinishedText(false, c.skipped);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        // However the first sentence turns out, the text has to end by telling the user how to
        // leave.
        EXPECT_NE(text.find("Click Finish to exit Setup."), std::string::npos) << text;
    }
}

// Each of the seven conditions gets a bit of its own, so the numbers 0 to 127 cover every
// combination. For example 40, which is 8 + 32, asks for the folder and the group page.
PageConditions ConditionsOf(unsigned bits) {
    PageConditions c;
    c.HasLicense = bits & 1;
    c.HasInfoBefore = bits & 2;
    c.NoFolderPage = bits & 4;
    c.UseAppFolder = bits & 8;
    c.NoGroupPage = bits & 16;
    c.NeedsIcons = bits & 32;
    c.HasInfoAfter = bits & 64;
    return c;
}

// Walks all 128 combinations in both directions, so a change to the skipping rules that breaks one
// direction shows up with the bits that caused it.
TEST(WizardPages, EveryFlagCombinationWalksFromWelcomeToReadyAndBack) {
    for (unsigned bits = 0; bits < 128; ++bits) {
        const PageConditions c = ConditionsOf(bits);
        std::vector<int> forward{wpWelcome};
        // The guard bounds the steps: should NextPage() ever stay on one page, the loop still ends
        // and the ASSERT below reports it.
        for (int guard = 0; forward.back() != wpReady && guard < kWizardPages; ++guard)
            forward.push_back(NextPage(forward.back(), c));
        ASSERT_EQ(forward.back(), wpReady) << bits;
        for (size_t i = 1; i < forward.size(); ++i) {
            // Page numbers must rise strictly, which rules out both loops and repeated pages.
            EXPECT_GT(forward[i], forward[i - 1]) << bits;
            EXPECT_FALSE(ShouldSkipPage(forward[i], c)) << bits;
        }
        // Every page between that is not skipped is visited.
        for (int page = wpWelcome; page <= wpReady; ++page)
            EXPECT_EQ(std::count(forward.begin(), forward.end(), page), ShouldSkipPage(page, c) ? 0 : 1)
                << bits << " page " << page;
        std::vector<int> back{wpReady};
        for (int guard = 0; back.back() != wpWelcome && guard < kWizardPages; ++guard)
            back.push_back(PreviousPage(back.back(), c));
        ASSERT_EQ(back.back(), wpWelcome) << bits;
        // Read from its end, the way back has to be the same list, so Back never lands on a page
        // that Next passed over.
        EXPECT_EQ(std::vector<int>(back.rbegin(), back.rend()), forward) << bits;
        // The ready page is its own successor: moving on from there is not part of the page walk.
        // The last and first pages likewise stay put.
        EXPECT_EQ(NextPage(wpReady, c), wpReady);
        EXPECT_EQ(NextPage(wpInfoAfter, c), wpFinished);
        EXPECT_EQ(NextPage(wpFinished, c), wpFinished);
        EXPECT_EQ(PreviousPage(wpWelcome, c), wpWelcome);
    }
}

// Spells out a few walks that the full sweep checks just against ShouldSkipPage(). In the third
// row the bits 4 and 16 suppress the folder and group pages although 8 and 32 ask for them.
TEST(WizardPages, WhichPagesAreSkipped) {
    const struct {
        unsigned Bits;
        std::vector<int> Walk;
    } cases[] = {
        {0, {wpWelcome, wpReady}},
        {1 | 2 | 8 | 32, {wpWelcome, wpLicense, wpInfoBefore, wpSelectDir, wpSelectProgramGroup, wpReady}},
        {8 | 4 | 32 | 16, {wpWelcome, wpReady}},
        {8, {wpWelcome, wpSelectDir, wpReady}},
        {32, {wpWelcome, wpSelectProgramGroup, wpReady}},
        {2, {wpWelcome, wpInfoBefore, wpReady}},
    };
    for (const auto& c : cases) {
        // The walk stops at ten pages, so a step that never reaches the ready page fails the
        // comparison instead of running on.
        std::vector<int> walk{wpWelcome};
        while (walk.back() != wpReady && walk.size() < 10) walk.push_back(NextPage(walk.back(), ConditionsOf(c.Bits)));
        EXPECT_EQ(walk, c.Walk) << c.Bits;
    }
}

// Notebook2 matters while Notebook1 is on page 0; on the other outer pages it is -1. The last page
// offers Back just when there is an information page after the installation to return to.
TEST(WizardPages, LookOfEachPage) {
    const struct {
        int Page;
        bool InfoAfter;
        int Notebook1, Notebook2;
        const char *Caption, *Next, *Cancel;
        bool Back, CancelShown, Click;
    } cases[] = {
        {wpWelcome, false, 0, 0, "Welcome", "&Next >", "Cancel", false, true, false},
        {wpLicense, false, 1, -1, "License Agreement", "&Yes", "&No", true, true, true},
        {wpInfoBefore, false, 2, -1, "Information", "&Next >", "Cancel", true, true, true},
        {wpSelectDir, false, 0, 1, "Select Destination Directory", "&Next >", "Cancel", true, true, true},
        {wpSelectProgramGroup, false, 0, 2, "Select Program Group", "&Next >", "Cancel", true, true, true},
        {wpReady, false, 0, 3, "Ready to Install", "&Install", "Cancel", true, true, false},
        {wpInfoAfter, true, 3, -1, "Information", "&Next >", "Cancel", false, false, true},
        {wpFinished, false, 0, 4, "Setup Completed", "&Finish", "Cancel", false, false, false},
        {wpFinished, true, 0, 4, "Setup Completed", "&Finish", "Cancel", true, false, false},
    };
    for (const auto& c : cases) {
        const PageLook look = LookOfPage(c.Page, c.InfoAfter);
        EXPECT_EQ(look.Notebook1, c.Notebook1) << c.Page;
        EXPECT_EQ(look.Notebook2, c.Notebook2) << c.Page;
        EXPECT_EQ(look.Caption, c.Caption) << c.Page;
        EXPECT_EQ(look.NextCaption, c.Next) << c.Page;
        EXPECT_EQ(look.CancelCaption, c.Cancel) << c.Page;
        EXPECT_EQ(look.BackVisible, c.Back) << c.Page;
        EXPECT_EQ(look.CancelVisible, c.CancelShown) << c.Page;
        // Not every page has a hint on what to click; the table records whether there is one, not
        // its wording.
        EXPECT_EQ(!look.ClickText.empty(), c.Click) << c.Page;
    }
}

// Records the boxes a check shows and answers questions from a script.
struct PromptLog {
    std::vector<std::string> Errors, Questions;
    // Questions are accepted unless the test sets this to false.
    bool Answer = true;
    // The returned functions write into this object, so it has to outlive them. The tests keep the
    // log as a local variable and make the prompts anew for each check.
    WizardPrompts Prompts() {
        return {[this](const std::string& text) { Errors.push_back(text); },
                [this](const std::string& text, const std::string& caption, bool) {
                    // Caption and text are joined with a bar, caption first, so a test can compare
                    // the start for the caption and search the whole for the wording.
                    Questions.push_back(caption + "|" + text);
                    return Answer;
                }};
    }
};

// Each row gives the typed text, the text the check leaves behind and the one error expected. A
// double backslash counts as a UNC path even in the middle. "C:\a,b" passes under the newer shell,
// while the older one also forbids commas, brackets and parentheses.
TEST(WizardChecks, FolderTable) {
    const std::string unc = "Setup cannot install to a UNC pathname";
    const std::string full = "You must enter a full path with drive letter";
    const std::string colon = "cannot include any of the following characters after the colon:\r\n\r\n/ : * ? \" < > |";
    const std::string oldColon = "after the colon:\r\n\r\n/ : * ? \" < > | , ( ) [ ]";
    const std::string noDrive = "The drive you selected does not exist";
    const struct {
        std::string Typed;
        bool NewShell;
        bool Ok;
        std::string After;
        std::string Error;  // start of the error box, empty for none
    } cases[] = {
        {"C:\\", true, false, "C:\\", full},
        {"  C:\\Program Files\\App\\ ", true, true, "C:\\Program Files\\App", ""},
        {"\\\\server\\share", true, false, "\\\\server\\share", unc},
        {"C:\\a\\\\b", true, false, "C:\\a\\\\b", unc},
        {"C:\\a:b", true, false, "C:\\a:b", colon},
        {"C:\\a,b", true, true, "C:\\a,b", ""},
        {"C:\\a,b", false, false, "C:\\a,b", oldColon},
        {"C:\\a(b)", false, false, "C:\\a(b)", oldColon},
        {"Games", true, false, "Games", full},
        {"C:Games", true, false, "C:Games", full},
        {"1:\\x", true, false, "1:\\x", noDrive},
        {"Q:\\x", true, false, "Q:\\x", noDrive},  // the drive cannot be read
        {"c:\\lower", true, true, "c:\\lower", ""},
    };
    for (const auto& c : cases) {
        PromptLog log;
        FolderCheckContext context;
        context.NewShell = c.NewShell;
        context.TotalSize = 1000;
        // An empty result means that the drive cannot be read. Other drives report 2^40 bytes, far
        // above the 1000 needed, so no space question comes up. This includes "1", so the row with
        // "1:\x" fails because a digit is no drive letter.
        context.FreeSpace = [](char letter) -> std::optional<uint64_t> {
            if (letter == 'Q') return std::nullopt;
            return uint64_t{1} << 40;
        };
        context.FolderExists = [](const std::string&) { return false; };
        std::string text = c.Typed;
        // The check takes the text by reference and stores the cleaned form in it, which the next
        // line compares.
        EXPECT_EQ(CheckFolder(text, context, log.Prompts()), c.Ok) << c.Typed;
        EXPECT_EQ(text, c.After) << c.Typed;
        if (c.Error.empty()) {
            EXPECT_TRUE(log.Errors.empty()) << c.Typed;
        } else {
            ASSERT_EQ(log.Errors.size(), 1u) << c.Typed;
            EXPECT_NE(log.Errors[0].find(c.Error), std::string::npos) << c.Typed << ": " << log.Errors[0];
        }
        // A bad path is refused outright, and a good one here has space and no existing folder, so
        // no row leads to a question.
        EXPECT_TRUE(log.Questions.empty()) << c.Typed;
    }
}

TEST(WizardChecks, FolderSpaceAndExistingFolderQuestions) {
    // 5 GB cut to 32 bits would be 1 GB, less than the 3 GB asked for in the first row, and would
    // wrongly bring up the space question.
    const uint64_t fiveGb = uint64_t{5} << 30;
    const struct {
        uint64_t Free;
        int64_t Total;
        bool Exists, NoWarning, Answer;
        bool Ok;
        std::vector<std::string> Captions;
    } cases[] = {
        // Free space above 4 GB must not wrap around below the size needed.
        {fiveGb, int64_t{3} << 30, false, false, false, true, {}},
        {1024 * 1024, 2048 * 1024, false, false, false, false, {"Not Enough Disk Space"}},
        {1024 * 1024, 2048 * 1024, false, false, true, true, {"Not Enough Disk Space"}},
        {fiveGb, 10, true, false, true, true, {"Directory Exists"}},
        {fiveGb, 10, true, false, false, false, {"Directory Exists"}},
        {fiveGb, 10, true, true, false, true, {}},
        {10, 20, true, false, true, true, {"Not Enough Disk Space", "Directory Exists"}},
    };
    // The space question comes before the one about the existing folder, and a No to either ends
    // the check with a refusal. The last row answers both with Yes.
    for (const auto& c : cases) {
        PromptLog log;
        log.Answer = c.Answer;
        FolderCheckContext context;
        context.TotalSize = c.Total;
        context.NoFolderWarning = c.NoWarning;
        context.FreeSpace = [&](char) -> std::optional<uint64_t> { return c.Free; };
        // Notes which folder the check looks up, to prove that the trailing backslash is gone by
        // then.
        std::vector<std::string> asked;
        context.FolderExists = [&](const std::string& folder) {
            asked.push_back(folder);
            return c.Exists;
        };
        std::string text = "D:\\Apps\\Quillix\\";
        EXPECT_EQ(CheckFolder(text, context, log.Prompts()), c.Ok) << c.Free << " " << c.Total;
        ASSERT_EQ(log.Questions.size(), c.Captions.size());
        for (size_t i = 0; i < c.Captions.size(); ++i)
            EXPECT_EQ(log.Questions[i].substr(0, c.Captions[i].size()), c.Captions[i]);
        // Nothing is looked up when the check ends earlier or the warning is switched off, so the
        // list may be empty.
        if (!asked.empty()) EXPECT_EQ(asked.front(), "D:\\Apps\\Quillix");
    }
    PromptLog log;
    FolderCheckContext context;
    // The figures in the question are in KB: 3 GB is 3145728 KB, and the 1 GB that is free is
    // 1048576 KB.
    context.TotalSize = int64_t{3} << 30;
    context.FreeSpace = [](char) -> std::optional<uint64_t> { return uint64_t{1} << 30; };
    std::string text = "D:\\x";
    CheckFolder(text, context, log.Prompts());
    ASSERT_EQ(log.Questions.size(), 1u);
    EXPECT_NE(log.Questions[0].find("at least 3145728 KB"), std::string::npos) << log.Questions[0];
    EXPECT_NE(log.Questions[0].find("only has 1048576 KB available"), std::string::npos) << log.Questions[0];
}

// Under the newer shell a group may be nested: repeated backslashes shrink to one, and those at
// either end go. The older shell refuses a backslash, but the edit still gets the shortened text.
// With no icons the text is neither checked nor changed.
TEST(WizardChecks, GroupTable) {
    const std::string bad = "The group name cannot include any of the following characters:\r\n\r\n";
    const std::string dots = "The group name cannot include \".\" or \"..\" as a folder name.";
    const struct {
        std::string Typed;
        bool NewShell, NoIcons, Ok;
        std::string After, Error;
    } cases[] = {
        {"Games\\\\Arcade\\", true, false, true, "Games\\Arcade", ""},
        {"Games\\\\Arcade\\", false, false, false, "Games\\Arcade", bad + "\\ / : *"},
        {"\\\\\\\\Deep\\\\\\Group\\", true, false, true, "Deep\\Group", ""},
        {"  Quillix  ", true, false, true, "Quillix", ""},
        {"   ", true, false, false, "", "You must enter a group name."},
        {"\\", true, false, false, "", "You must enter a group name."},
        {"a,b", true, false, false, "a,b", bad + "/ : * ? \" < > | ,"},
        {"a:b", true, false, false, "a:b", bad},
        {"a:b", true, true, true, "a:b", ""},  // no icons: the text is not looked at
        {"", false, true, true, "", ""},
        // Names of dots lead out of the Start menu; dots inside a name do not.
        {"..\\..\\..\\Escaped", true, false, false, "..\\..\\..\\Escaped", dots},
        {"Quillix\\..", true, false, false, "Quillix\\..", dots},
        {"Quillix\\.\\Tools", true, false, false, "Quillix\\.\\Tools", dots},
        {"Quillix\\...\\x", true, false, false, "Quillix\\...\\x", dots},
        {"Quillix\\. .\\x", true, false, false, "Quillix\\. .\\x", dots},
        {"..Quillix\\Tools..", true, false, true, "..Quillix\\Tools..", ""},
        {"Quillix 2.0", true, false, true, "Quillix 2.0", ""},
    };
    for (const auto& c : cases) {
        PromptLog log;
        std::string text = c.Typed;
        // The typed text is changed in place, also when the name is refused.
        EXPECT_EQ(CheckGroup(text, c.NoIcons, c.NewShell, log.Prompts()), c.Ok) << c.Typed;
        EXPECT_EQ(text, c.After) << c.Typed;
        if (c.Error.empty()) {
            EXPECT_TRUE(log.Errors.empty()) << c.Typed;
        } else {
            ASSERT_EQ(log.Errors.size(), 1u) << c.Typed;
            // Errors are compared from their start. The list of forbidden characters differs
            // between the shells, and rows that name part of it check that part as well.
            EXPECT_EQ(log.Errors[0].substr(0, c.Error.size()), c.Error) << c.Typed;
        }
    }
}

// Counts one unit per character, so a width limit is simply a text length and the results do not
// depend on a font.
int CharWidth(const std::string& text) { return static_cast<int>(text.size()); }

// Every step is given exactly its own length, which must count as fitting. The whole path is 42
// wide and the next form 32: folders after the drive go first, then the drive, then the dots.
TEST(PathLabel, ShortensStepByStepDownToTheFileName) {
    const std::string path = "C:\\Program Files\\Setup Files\\Data\\file.bin";
    const std::vector<std::string> steps = {
        path,
        "C:\\...\\Setup Files\\Data\\file.bin",
        "C:\\...\\Data\\file.bin",
        "C:\\...\\file.bin",
        "...\\file.bin",
        "file.bin",
    };
    for (const auto& expected : steps)
        EXPECT_EQ(ShortenPath(path, CharWidth(expected), CharWidth), expected);
    // The file name is the last resort and is returned even where it does not fit.
    EXPECT_EQ(ShortenPath(path, 0, CharWidth), "file.bin");
    EXPECT_EQ(ShortenPath(path, 1000, CharWidth), path);
}

// Some of these paths already contain "...", where replacing a folder with dots would change
// nothing. Counting the measurements makes sure that the shortening still comes to an end.
TEST(PathLabel, EveryShapeOfPathEndsEvenWhenNothingFits) {
    const char* paths[] = {"C:\\...\\x", "\\...\\x", "...\\x", "a\\b\\c", "C:x", "C:", "\\\\srv\\share\\f",
                           "", "\\", "C:\\", "...\\...\\...\\y", "name.txt"};
    for (const char* path : paths) {
        int calls = 0;
        auto counting = [&](const std::string& text) {
            ++calls;
            return CharWidth(text);
        };
        const std::string shortened = ShortenPath(path, 0, counting);
        // Each round of shortening has to measure again, so a bound on the calls is a bound on the
        // rounds.
        EXPECT_LT(calls, 20) << path;
        const std::string p = path;
        const size_t slash = p.rfind('\\');
        // The name is what follows the last backslash. Without a backslash a drive prefix is
        // dropped, so "C:x" leaves "x" and "C:" leaves nothing; "name.txt" stays as it is.
        std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
        if (slash == std::string::npos && p.size() >= 2 && p[1] == ':') name = p.substr(2);
        EXPECT_EQ(shortened, name) << path;
    }
}

// Both results are rounded to the nearest: 2 of 3 gives "67 %" and 7 of 10 pixels, 1 of 3 gives 3.
// A range without width counts as 0 %. Across the whole 32-bit range the gauge shows "?" and no
// fill.
TEST(Gauge, TextAndFill) {
    const struct {
        int32_t Min, Max, Progress;
        int Bar;
        const char* Text;
        int Filled;
    } cases[] = {
        {0, 200, 50, 100, "25 %", 25},  {0, 100, 100, 57, "100 %", 57}, {5, 5, 5, 100, "0 %", 0},
        {0, 100, 0, 80, "0 %", 0},      {-100, 100, 0, 10, "50 %", 5},  {0, 3, 1, 10, "33 %", 3},
        {0, 3, 2, 10, "67 %", 7},       {0, 2147483647, 2147483647, 400, "100 %", 400},
        {-2147483647, 2147483647, 0, 400, "?", 0},
    };
    for (const auto& c : cases) {
        // Progress is set last, because it is held within the bounds of the moment: 2147483647
        // would be cut to 100 before the maximum is raised.
        GaugeRange gauge;
        gauge.SetMaxValue(c.Max);
        gauge.SetMinValue(c.Min);
        gauge.SetProgress(c.Progress);
        EXPECT_EQ(gauge.Text(), c.Text) << c.Min << ".." << c.Max << " at " << c.Progress;
        EXPECT_EQ(gauge.FilledWidth(c.Bar), c.Filled) << c.Min << ".." << c.Max << " at " << c.Progress;
    }
}

// A new gauge runs from 0 to 100. The steps build on each other: moving a bound past the progress
// drags the progress along, as 80 falls to 60 when the maximum does.
TEST(Gauge, BoundsKeepProgressInsideAndRefuseCrossing) {
    GaugeRange gauge;
    gauge.SetProgress(300);
    EXPECT_EQ(gauge.Progress(), 100);
    gauge.SetProgress(-4);
    EXPECT_EQ(gauge.Progress(), 0);
    gauge.SetProgress(80);
    gauge.SetMaxValue(60);
    EXPECT_EQ(gauge.Progress(), 60);
    // A minimum equal to the maximum is taken and gives an empty range.
    gauge.SetMinValue(60);
    EXPECT_EQ(gauge.Progress(), 60);
    gauge.SetMaxValue(90);
    // The progress of 60 now lies below the minimum and is raised to 70.
    gauge.SetMinValue(70);
    EXPECT_EQ(gauge.Progress(), 70);
    try {
        // 91 lies above the maximum of 90. The upper end in the message is the maximum less one,
        // 89.
        gauge.SetMinValue(91);
        ADD_FAILURE() << "a minimum above the maximum was taken";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Value must be between -2147483647 and 89");
    }
    try {
        // 69 lies below the minimum of 70, and the lower end in the message is the minimum plus
        // one, 71.
        gauge.SetMaxValue(69);
        ADD_FAILURE() << "a maximum below the minimum was taken";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Value must be between 71 and 2147483647");
    }
    // Both refused calls must leave the bounds as they were.
    EXPECT_EQ(gauge.MinValue(), 70);
    EXPECT_EQ(gauge.MaxValue(), 90);
}

TEST(NextDisk, TypedFolderBecomesTheDiskFilesFullName) {
    const std::map<std::string, std::string> absolute = {
        {"D:\\Disks", "D:\\Disks"}, {"D:\\Disks\\", "D:\\Disks\\"}, {"disks", "C:\\Work\\disks"}, {"E:", "E:\\"}};
    // Stands in for the system's own lookup, so the test needs no such folders. at() throws for a
    // path that is not in the table, so a row with spaces around it passes only if the text is
    // trimmed first.
    auto absolutise = [&](const std::string& path) { return absolute.at(path); };
    const struct {
        const char *Typed, *Full;
    } cases[] = {
        {"D:\\Disks", "D:\\Disks\\SETUP.2"},
        {"D:\\Disks\\", "D:\\Disks\\SETUP.2"},
        {"  D:\\Disks\\  ", "D:\\Disks\\SETUP.2"},
        {"disks", "C:\\Work\\disks\\SETUP.2"},
        {"E:", "E:\\SETUP.2"},
    };
    // Exactly one backslash goes between folder and file, whether or not the folder already ends
    // in one.
    for (const auto& c : cases) EXPECT_EQ(DiskFileName(c.Typed, "SETUP.2", absolutise), c.Full) << c.Typed;
    // The message names the folder without the file: "D:\Disks" loses its trailing backslash, but
    // the root "E:\" below keeps it. The flag chooses between the words "folder" and "directory".
    EXPECT_EQ(DiskNotFoundText("SETUP.2", "D:\\Disks\\SETUP.2", true),
              "The file \"SETUP.2\" could not be located in \"D:\\Disks\". Please insert the correct disk or "
              "select another folder.");
    EXPECT_EQ(DiskNotFoundText("SETUP.3", "E:\\SETUP.3", false),
              "The file \"SETUP.3\" could not be located in \"E:\\\". Please insert the correct disk or select "
              "another directory.");
    // 33 is the length of the expected opening; the rest of the sentence is not compared here.
    EXPECT_EQ(SelectDiskText(2, true).substr(0, 33), "Please insert Disk 2 and click OK");
    EXPECT_NE(SelectDiskText(2, false).find("in a directory other"), std::string::npos);
}

// A colon ends the leading part just as a backslash does, so "C:Quillix" gives "Quillix". A path
// that ends in a backslash has an empty last element.
TEST(WizardTexts, LastElementOfTheDefaultFolder) {
    const struct {
        const char *Text, *Last;
    } cases[] = {{"{pf}\\Quillix", "Quillix"}, {"C:Quillix", "Quillix"}, {"Quillix", "Quillix"}, {"C:\\", ""}};
    for (const auto& c : cases) EXPECT_EQ(LastPathElement(c.Text), c.Last) << c.Text;
}

} // namespace
