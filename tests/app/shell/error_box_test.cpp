// Errors that end a handler of the program: shown in the user's language by
// the message loop, which goes on.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/main_form_fixture.h"
#include "exception.h"
#include "lang/lang.h"
#include "shell/error_box.h"
#include "tools/language_scope.h"

namespace {

// One recorded message box. The defaulted comparison lets whole vectors be compared, so a missing,
// extra or reordered box fails as surely as a wrong text.
struct Shown {
    std::string text, caption;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) { return out << s.caption << ": " << s.text; }

// Replaces two hooks for the length of a test: the message box function, so that boxes are
// recorded in shown and none waits for a user, and the application's exception handler, so that
// ShowCommandError receives what a handler throws.
class ErrorBoxTest : public MainFormTest {
protected:
    void SetUp() override {
        previousBox_ = SetLangMessageBoxFunc([this](const std::string& text, const std::string& caption, UINT) {
            shown.push_back({text, caption});
            return IDOK;
        });
        previousHandler_ = Application->OnException;
        Application->OnException = ShowCommandError;
    }
    void TearDown() override {
        // Both hooks go back before the base class tears down. The box function captures this, so
        // it must not stay installed once the fixture is gone.
        Application->OnException = previousHandler_;
        SetLangMessageBoxFunc(previousBox_);
        MainFormTest::TearDown();
    }

    std::vector<Shown> shown;

private:
    // As a member, the message table is in place before SetUp and lasts until after TearDown, so
    // the LangText calls in the test and those behind the box read the same texts.
    MessageTableScope texts_{EnglishEntries({"Err", "NoMem", "CmdFailed"})};
    LangMessageBoxFunc previousBox_;
    std::function<void(std::exception_ptr)> previousHandler_;
};

TEST_F(ErrorBoxTest, AHandlersErrorIsShownInTheUsersLanguageAndTheLoopGoesOn) {
    struct Case {
        const char* what;
        std::function<void()> fail;
        std::vector<Shown> boxes;
    } cases[] = {
        {"the program's own error", [] { throw Exception("The file is damaged."); },
         {{"The file is damaged.", LangText("Err")}}},
        {"out of memory", [] { throw std::bad_alloc(); }, {{LangText("NoMem"), LangText("Err")}}},
        {"a standard error", [] { throw std::length_error("vector"); },
         {{LangText("CmdFailed") + "\n\nvector", LangText("Err")}}},
        {"anything else", [] { throw 7; }, {{LangText("CmdFailed"), LangText("Err")}}},
        {"a silent abort", [] { Abort(); }, {}},
    };
    // The texts come from the language, not from the keys.
    ASSERT_NE(LangText("CmdFailed"), "CmdFailed");
    ASSERT_NE(LangText("NoMem"), "NoMem");
    constexpr UINT kFail = WM_APP + 91, kNext = WM_APP + 92;
    // The handler for kFail is registered once and calls through this pointer, which the loop aims
    // at the current case.
    const std::function<void()>* failing = nullptr;
    int next = 0;
    form->HandleMessageNumber(kFail, [&](TMessage&) { (*failing)(); });
    form->HandleMessageNumber(kNext, [&](TMessage&) { ++next; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        next = 0;
        failing = &c.fail;
        PostMessageW(form->Handle(), kFail, 0, 0);
        // Posted behind kFail in the same queue, so it is handled second. Once next is 1, the
        // failing handler has ended and the loop has gone on to another message.
        PostMessageW(form->Handle(), kNext, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return next == 1; }));
        // For the silent abort the expected list is empty: that exception must be swallowed
        // without a box.
        EXPECT_EQ(shown, c.boxes);
        EXPECT_FALSE(Application->Terminated());
        EXPECT_TRUE(IsWindow(form->Handle()));
    }
}

}  // namespace
