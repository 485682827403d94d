/*
 * Drives the undo and redo pop-up without a user: where it is placed, what it lists, and what
 * clicks, keys and button hints do. Tests on the fixture build a document with History, open the
 * list with OpenUndoList and call the handlers of the global UndoForm directly. Tag 0 means the
 * undo list and tag 1 the redo list. ActiveImage, ToolStep, UndoFormOpen and the document host are
 * shared state, so the fixture sets or restores what it touches around each test.
 */
#include "app/document/undo_fixture.h"
#include "edit/undo_form.h"
#include "tool_manager/tool_base.h"
#include "tool_manager/tool_panel.h"

namespace {

// The windows around the documents do nothing here.
class QuietHost : public DocumentHost {
public:
    float ZoomFactor() override { return 1.0f; }
    void InvalidateActiveView() override {}
    void InvalidateImageRect(int, int, int, int) override {}
    void DrawAntsOnView(UDBuffer&, bool) override {}
    void SetActivityTimer(bool) override {}
    void SetHourglass(bool) override {}
    bool ConfirmPartialPreview() override { return true; }
};

// Handles messages already waiting for this thread. The cap of 1000 ends the loop even if handlers
// keep posting new ones.
void PumpPending() {
    MSG msg;
    for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class UndoFormTest : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        previousHost_ = SetDocumentHost(&host_);
        ToolStep = 0;
    }
    void TearDown() override {
        // The pop-up closes first and its waiting messages run while ActiveImage and the quiet
        // host are still in place; the base class cleans up last.
        CloseUndoListPopup();
        PumpPending();
        ActiveImage = nullptr;
        ToolStep = 0;
        SetDocumentHost(previousHost_);
        UndoTest::TearDown();
    }

    // A document with `n` pushed states "K1".."Kn", the pictures before each.
    UDBuffer& History(int n, std::vector<std::vector<uint32_t>>& pictures) {
        // Leaves n + 1 pictures: pictures[i - 1] is the one before "Ki" and pictures[n] the
        // current one. Undoing k steps must therefore give pictures[n - k].
        UDBuffer& d = AddDocument(8, 6, 1);
        for (int i = 1; i <= n; ++i) {
            pictures.push_back(Pixels(d));
            EXPECT_TRUE(PushUndo(d, "K" + std::to_string(i), nullptr, -1, 0, 0, 0));
            // A different fill for each step makes the pictures differ, so a wrong number of steps
            // shows up in the pixels.
            Fill(d, uint32_t(100 + i));
        }
        pictures.push_back(Pixels(d));
        ActiveImage = &d;
        return d;
    }

private:
    // The program gets a plain pointer to this member, so the previous host must be back before
    // the fixture is destroyed.
    QuietHost host_;
    DocumentHost* previousHost_ = nullptr;
};

// Follows older from the head, so the first key belongs to the step that would be taken next. An
// empty list gives no keys.
std::vector<std::string> Keys(UndoEntry* head) {
    std::vector<std::string> keys;
    for (; head != nullptr; head = head->older) keys.push_back(head->key);
    return keys;
}

TEST(UndoPopupPlaceTest, StaysInsideTheWorkArea) {
    struct Case {
        POINT pointer;
        POINT at;
    };
    const RECT area{0, 0, 1280, 1000};
    const SIZE size{160, 114};
    // The largest left edge is 1280 - 160 = 1120 and the largest top is 1000 - 114 = 886. A
    // pointer at 1270 is pulled back to 1120, one at -20 moves up to 0, and 1120, 886 fits
    // exactly.
    const Case cases[] = {
        {{100, 100}, {100, 100}},   {{1270, 100}, {1120, 100}}, {{100, 990}, {100, 886}},
        {{1279, 999}, {1120, 886}}, {{-20, -5}, {0, 0}},        {{1120, 886}, {1120, 886}},
    };
    for (const Case& c : cases) {
        const POINT at = PlaceUndoPopup(c.pointer, size, area);
        EXPECT_EQ(at.x, c.at.x) << c.pointer.x << "," << c.pointer.y;
        EXPECT_EQ(at.y, c.at.y) << c.pointer.x << "," << c.pointer.y;
    }
}

TEST_F(UndoFormTest, TheListShowsTheStatesNewestFirstAtMostEightHigh) {
    struct Case {
        int states, tag, items;
    };
    // Ten states still give eight visible lines, so the form is 8 * 13 + 10 = 114 high and the
    // list 106, while Items holds all ten.
    const Case cases[] = {{3, 0, 3}, {10, 0, 8}, {8, 0, 8}, {2, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.states) + " states, tag " + std::to_string(c.tag));
        std::vector<std::vector<uint32_t>> pictures;
        UDBuffer& d = History(c.states, pictures);
        // The redo case starts with undoing every state, which moves them to the redo list.
        for (int i = 0; c.tag == 1 && i < c.states; ++i) ASSERT_TRUE(UndoStep(d, true));
        OpenUndoList(c.tag, POINT{50, 60});
        ASSERT_NE(UndoForm, nullptr);
        EXPECT_EQ(UndoFormOpen, 1);
        std::vector<std::string> expected;
        for (const std::string& key : Keys(c.tag == 1 ? d.redoList : d.undoList)) expected.push_back(LangText(key));
        EXPECT_EQ(UndoForm->UndoList->Items(), expected);
        EXPECT_EQ(UndoForm->UndoList->Tag, c.tag);
        EXPECT_EQ(UndoForm->Height(), c.items * 13 + 10);
        EXPECT_EQ(UndoForm->UndoList->Height(), c.items * 13 + 2);
        CloseUndoListPopup();
        EXPECT_EQ(UndoFormOpen, 0);
        EXPECT_EQ(UndoForm, nullptr);
        PumpPending();
        // Each case starts with its own document. The reference d is dead from here on, so this
        // must stay the last step.
        docs.clear();
    }
}

TEST_F(UndoFormTest, AnEmptyListOpensNothing) {
    std::vector<std::vector<uint32_t>> pictures;
    History(2, pictures);
    // Nothing was undone, so the redo list is empty although the undo list holds two states.
    OpenUndoList(1, POINT{50, 60});
    EXPECT_EQ(UndoForm, nullptr);
    EXPECT_EQ(UndoFormOpen, 0);
}

TEST_F(UndoFormTest, ClickingTheThirdLineUndoesThreeSteps) {
    std::vector<std::vector<uint32_t>> pictures;
    UDBuffer& d = History(5, pictures);
    OpenUndoList(0, POINT{10, 10});
    ASSERT_NE(UndoForm, nullptr);
    TUndoForm* form = UndoForm;
    // Lines count from 0, so index 2 takes back K5, K4 and K3 and leaves the picture from before
    // K3, pictures[2].
    form->UndoList->SetItemIndex(2);
    form->UndoListClick(form->UndoList);
    EXPECT_EQ(Pixels(d), pictures[2]);
    EXPECT_EQ(Keys(d.undoList), (std::vector<std::string>{"K2", "K1"}));
    EXPECT_EQ(Keys(d.redoList), (std::vector<std::string>{"K3", "K4", "K5"}));
    EXPECT_EQ(UndoFormOpen, 0);
    ExpectConsistent();

    OpenUndoList(1, POINT{10, 10});
    ASSERT_NE(UndoForm, nullptr);
    // The redo list now reads K3, K4, K5. Index 1 redoes the first two, which gives the picture
    // from before K5, pictures[4].
    UndoForm->UndoList->SetItemIndex(1);
    UndoForm->UndoListClick(UndoForm->UndoList);
    EXPECT_EQ(Pixels(d), pictures[4]);
    EXPECT_EQ(Keys(d.redoList), (std::vector<std::string>{"K5"}));
    ExpectConsistent();
}

TEST_F(UndoFormTest, TheReleaseOfTheButtonOnALineStepsOnceOnly) {
    std::vector<std::vector<uint32_t>> pictures;
    UDBuffer& d = History(3, pictures);
    OpenUndoList(0, POINT{10, 10});
    ASSERT_NE(UndoForm, nullptr);
    // Kept in a local because the form is called again after a line was picked, when UndoForm need
    // not point to it any more.
    TUndoForm* form = UndoForm;
    form->UndoList->SetItemIndex(0);
    form->UndoList->OnMouseUp(form->UndoList, 1, 0, 5, 5);  // the right button picks nothing
    EXPECT_EQ(Count(d.undoList), 3);
    form->UndoList->OnMouseUp(form->UndoList, 0, 0, 5, 5);
    EXPECT_EQ(Pixels(d), pictures[2]);
    // The selection change the system reports after it is the same click.
    form->UndoListClick(form->UndoList);
    EXPECT_EQ(Count(d.undoList), 2);
    EXPECT_EQ(Count(d.redoList), 1);
}

TEST_F(UndoFormTest, AClickWhileAToolIsHalfWayDoesNothing) {
    std::vector<std::vector<uint32_t>> pictures;
    UDBuffer& d = History(3, pictures);
    OpenUndoList(0, POINT{10, 10});
    ASSERT_NE(UndoForm, nullptr);
    // Set after the list has opened, so the test reaches the click itself and not a refusal to
    // open.
    ToolStep = 1;
    UndoForm->UndoList->SetItemIndex(1);
    UndoForm->UndoListClick(UndoForm->UndoList);
    EXPECT_EQ(Pixels(d), pictures[3]);
    EXPECT_EQ(Count(d.undoList), 3);
    EXPECT_EQ(UndoFormOpen, 1);
}

TEST_F(UndoFormTest, EscapeClosesThePopUp) {
    std::vector<std::vector<uint32_t>> pictures;
    History(1, pictures);
    OpenUndoList(0, POINT{10, 10});
    ASSERT_NE(UndoForm, nullptr);
    // Return goes first to show that a key other than Escape leaves the list open.
    WORD key = VK_RETURN;
    UndoForm->FormKeyDown(UndoForm, key, 0);
    EXPECT_EQ(UndoFormOpen, 1);
    key = VK_ESCAPE;
    UndoForm->FormKeyDown(UndoForm, key, 0);
    EXPECT_EQ(UndoFormOpen, 0);
}

TEST_F(UndoFormTest, ButtonHintsNameTheNewestState) {
    // With no document made yet, the hint is the bare command word.
    EXPECT_EQ(UndoButtonHint(0), LangText("Undo"));
    std::vector<std::vector<uint32_t>> pictures;
    UDBuffer& d = History(2, pictures);
    EXPECT_EQ(UndoButtonHint(0), LangText("Undo") + " " + LangText("K2"));
    EXPECT_EQ(UndoButtonHint(1), LangText("Redo"));
    // K2 moves to the redo list, so the undo hint falls back to K1 and the redo hint gains K2.
    ASSERT_TRUE(UndoStep(d, true));
    EXPECT_EQ(UndoButtonHint(0), LangText("Undo") + " " + LangText("K1"));
    EXPECT_EQ(UndoButtonHint(1), LangText("Redo") + " " + LangText("K2"));
}

}  // namespace
