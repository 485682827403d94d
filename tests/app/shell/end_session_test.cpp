// The main window's answer to the system's question whether the session may
// end, sent through the window as the system sends it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_form_fixture.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

// Answers the changed-picture questions from a list and records them.
class ScriptedQuestions : public ImageWindowHost {
public:
    std::vector<int> answers;
    std::vector<std::string> asked;
    int ShowMessageBox(const std::string& text, const std::string&, unsigned) override {
        asked.push_back(text);
        const int answer = answers.empty() ? IDCANCEL : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return answer;
    }
};

class EndSession : public MainFormTest {
protected:
    void SetUp() override { previous_ = SetImageWindowHost(&questions); }
    void TearDown() override {
        SetImageWindowHost(previous_);
        MainFormTest::TearDown();
    }
    LRESULT Query() { return SendMessageW(form->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF); }
    ScriptedQuestions questions;

private:
    ImageWindowHost* previous_ = nullptr;
};

TEST_F(EndSession, ChangedPicturesAreAskedAboutAndOnlyCancelRefuses) {
    form->ShuttingDown = true;  // no untouched window comes after the last
    for (int i = 0; i < 2; ++i) {
        NewImageWindow(20, 10, "");
        ActiveImage->changes = 1;
    }
    questions.answers = {IDNO, IDCANCEL};
    EXPECT_EQ(Query(), 0) << "Cancel is \"not now\"";
    EXPECT_EQ(questions.asked.size(), 2u);
    ASSERT_EQ(ImageFormCount, 1) << "the picture answered No is closed, the cancelled one stays";
    EXPECT_EQ(ImageForms[0]->document.changes, 1);

    questions.asked.clear();
    questions.answers = {IDNO};
    EXPECT_EQ(Query(), 1);
    EXPECT_EQ(questions.asked.size(), 1u);
    PumpUntil([] { return ImageFormCount == 0; }, 2000);
    EXPECT_EQ(ImageFormCount, 0);

    // With nothing changed the session may end at once.
    questions.asked.clear();
    NewImageWindow(20, 10, "");
    EXPECT_EQ(Query(), 1);
    EXPECT_TRUE(questions.asked.empty());
    form->ShuttingDown = false;
}

// A dialog or question of the program is up: the user is in the middle of
// it, and nothing is asked or closed under it.
TEST_F(EndSession, WhileADialogIsUpTheAnswerIsNotNow) {
    NewImageWindow(20, 10, "");
    ActiveImage->changes = 1;
    EnableWindow(form->Handle(), FALSE);
    questions.answers = {IDNO};
    EXPECT_EQ(Query(), 0);
    EnableWindow(form->Handle(), TRUE);
    EXPECT_TRUE(questions.asked.empty());
    EXPECT_EQ(ImageFormCount, 1);
}

// Another program refused: the session goes on and so does the program.
TEST_F(EndSession, AnEndThatDoesNotComeChangesNothing) {
    NewImageWindow(20, 10, "");
    SendMessageW(form->Handle(), WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    EXPECT_EQ(ImageFormCount, 1);
    EXPECT_FALSE(form->ShuttingDown);
    EXPECT_FALSE(Application->Terminated());
}

}  // namespace
