/*
 * Checks the form that asks for the user level, first by itself and then through AskUserLevel,
 * which creates, shows and frees it. ShowModal and AskUserLevel block until the question is
 * answered, so each test prepares the answer beforehand: as messages waiting in the queue, or as a
 * timer that fires inside the modal loop. The result arrives in the global Level, which the tests
 * set to a wrong value first so that a missing assignment shows.
 */
#include <gtest/gtest.h>

#include "application.h"
#include "lang/lang.h"
#include "dialogs/level_form.h"
#include "shell/program_folder.h"
#include "settings/settings.h"
#include "shell/startup.h"

namespace {

// The level is saved when the fixture is constructed and put back by its destructor, so it is
// restored even when a failed assertion ends a test early.
struct LevelFormTest : ::testing::Test {
    int savedLevel = Level;
    ~LevelFormTest() override { Level = savedLevel; }
};

// A press and release on a control, waiting in the queue for a modal loop.
void PostClick(TControl* c) {
    // Asking for the handle here gives the messages a window to wait for, before the form is
    // shown. The point (5, 5) lies inside the button, so press and release make a click.
    PostMessageW(c->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(c->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

TEST_F(LevelFormTest, ControlsCarryTheNamesTranslationUses) {
    TAskLevelForm form(Application);
    EXPECT_EQ(form.Name, "AskLevelForm");
    EXPECT_EQ(form.Caption(), "Set QX user level");
    // A null caption means that only some text is required, not a particular one.
    struct Case {
        const char* name;
        const char* caption;
    } cases[] = {{"NoviceBtn", "Novice"}, {"ExpertBtn", "Expert"}, {"InfoLab", nullptr}};
    for (const Case& c : cases) {
        auto* control = form.Find<TControl>(c.name);
        ASSERT_NE(control, nullptr) << c.name;
        if (c.caption) EXPECT_EQ(control->Caption(), c.caption);
        else EXPECT_FALSE(control->Caption().empty());
        EXPECT_EQ(control->Parent(), &form);
    }
    LONG style = GetWindowLongW(form.Handle(), GWL_STYLE);
    EXPECT_EQ(style & WS_SYSMENU, 0) << "no icons in the caption bar";
    EXPECT_NE(GetWindowLongW(form.Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
}

TEST_F(LevelFormTest, EachButtonSetsTheLevelAndEndsTheQuestion) {
    struct Case {
        const char* button;
        int level;
    } cases[] = {{"NoviceBtn", 0}, {"ExpertBtn", 1}};
    for (const Case& c : cases) {
        TAskLevelForm form(Application);
        // 7 is the value of neither button, so a click that left the level alone would be noticed.
        Level = 7;
        PostClick(form.Find<TControl>(c.button));
        EXPECT_EQ(form.ShowModal(), mrOk) << c.button;
        EXPECT_EQ(Level, c.level) << c.button;
        EXPECT_FALSE(form.Visible());
    }
}

TEST_F(LevelFormTest, AReleaseWithoutAPressIsNoClick) {
    TAskLevelForm form(Application);
    Level = 7;
    PostMessageW(form.ExpertBtn->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    // The stray release does not end the dialog, so a close request is queued behind it. Without
    // that ShowModal would not return.
    PostMessageW(form.Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(Level, 7);
}

// The question as the settings loader asks it: the form exists only while
// it is shown, and closing it otherwise leaves the level at 0.
struct Answer {
    // A timer procedure gets no pointer to data of its own, so the question and its outcome pass
    // through static members.
    static inline const char* button = nullptr;
    static inline bool sawForm = false;
    static inline std::string expertCaption;
    static void CALLBACK Give(HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        // Recorded before the early return, so a timer that fires without a form leaves false for
        // the test to see.
        sawForm = AskLevelForm != nullptr && AskLevelForm->Visible();
        if (!AskLevelForm) return;
        expertCaption = AskLevelForm->ExpertBtn->Caption();
        if (button) AskLevelForm->Find<TButton>(button)->Click();
        else PostMessageW(AskLevelForm->Handle(), WM_CLOSE, 0, 0);
    }
};

TEST_F(LevelFormTest, AskUserLevelShowsAndFreesTheForm) {
    // The question is asked in the language loaded before it.
    if (ProgramFolder().empty()) SetProgramFolder(CutToProgramFolder(ModuleFileName()));
    std::string savedLanguage = Language;
    // Language only has to name English while the texts are loaded. The user's setting goes back
    // at once and the loaded texts stay.
    Language = "English";
    startup::CreateLanguage();
    Language = savedLanguage;
    struct Case {
        const char* button;
        int level;
    } cases[] = {{"ExpertBtn", 1}, {"NoviceBtn", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        Answer::button = c.button;
        Answer::sawForm = false;
        // Starts from the opposite level. In the last case it is 1, so closing the form without an
        // answer really has to bring it to 0.
        Level = 1 - c.level;
        // The timer must be set first, since the next call does not return until the form has been
        // answered.
        SetTimer(nullptr, 0, 10, Answer::Give);
        EXPECT_EQ(AskUserLevel(), c.level);
        EXPECT_EQ(Level, c.level);
        EXPECT_TRUE(Answer::sawForm);
        EXPECT_EQ(AskLevelForm, nullptr);
        // A form built without the language file says "Expert", as the first test shows. The
        // ampersand is the sign that the translation was applied.
        EXPECT_EQ(Answer::expertCaption, "&Expert")
            << "translated from the language's [AskLevelForm] section";
    }
}

}  // namespace
