// A continuous line or curve chain left waiting, interrupted by Save or by a visit to
// another picture's window, then Rotate or Stretch with Preview and OK, as
// the user does them through the program's menus, keys and message loop:
// each Ctrl+Z gives back exactly the picture before its step, down to the
// picture as its file was opened.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/loop_keys.h"
#include "app/tool_support/line_chain.h"
#include "document/undo.h"
#include "picture_transform.h"
#include "tool_manager/option_bar.h"
#include "toolbar_button.h"
#include "tools/language_scope.h"
#include "tools/test_brushes.h"

namespace {

// Drives one story through the program: a chain of lines or curves is left waiting, an
// interruption comes, then a transform, and Ctrl+Z walks all of it back. Shots of the picture are
// gathered before each step, and the undo walk compares against them from the newest to the
// oldest. The tools, their options and the undo environment are globals, so the fixture sets them
// up before each test and puts them back afterwards.
class InterruptedChain : public FileCommandTest {
protected:
    void SetUp() override {
        FileCommandTest::SetUp();
        // The first callback reports a fixed 1 << 30, so what undo makes of that figure does not
        // vary with the machine. The call returns the environment it replaces, which TearDown
        // hands back.
        environment_ = SetUndoEnvironment({[] { return int64_t(1) << 30; }, {}});
        form->DrawCol->SetColor(ColorOfPixel(0x00C01020));
        SetOnePixelDrawingBrush();
        form->Show();
    }
    void TearDown() override {
        // The preview, the chain tool and the windows go while the test's undo environment is
        // still in place; the options and the environment follow, and the base class comes last.
        HideToolPreview();
        SelectTool(&PenContTool, true, -1);
        CloseAllImageWindows();
        RotatePictureTool.angleOption = rotate_.first;
        RotatePictureTool.keepSizeOption = rotate_.second;
        StretchPictureTool.percentX = stretch_.first;
        StretchPictureTool.percentY = stretch_.second;
        SetUndoEnvironment(environment_);
        FileCommandTest::TearDown();
    }

    // A grey picture of its own file, opened with File > Open.
    UDBuffer& OpenGrey(const std::string& name) {
        Buffer picture;
        EXPECT_TRUE(picture.Alloc({80, 50}));
        picture.Box(picture.bounds, 0x808080);
        WritePicture(name, picture);
        // The answer is laid ready before the click, because the click is what runs the open
        // dialog.
        dialogs.Accept(name);
        Click("OpenImage");
        EXPECT_EQ(ActiveImage->fileName, name);
        ShowActiveForTheMouse(form);
        ::SetFocus(ActiveImageForm->ShowBuf->Handle());
        keys.Settle("opening");
        return *ActiveImage;
    }

    static void PressOption(int option) {
        auto* button = dynamic_cast<TToolbarButton97*>(OptionControls[option]);
        ASSERT_NE(button, nullptr) << "option " << option << " is no button";
        ASSERT_TRUE(button->OnClick);
        // The handler is called directly with the button as its sender. A failed ASSERT above
        // leaves only this helper, not the test that called it.
        button->OnClick(button);
    }

public:
    // The interruptions.
    void Save() { keys.Press('S', ssCtrl, "Ctrl+S"); }
    void VisitOtherWindow() {
        // Twice through the command comes back to the start only with two picture windows open,
        // which is why the test closes all windows after each case.
        Click("NextImage1");
        keys.Settle("the other picture");
        Click("NextImage1");
        keys.Settle("back");
    }
    // The transforms, each with Preview and then OK.
    void Rotate90() {
        Click("Rotate1");
        ASSERT_EQ(CurrentTool, &RotatePictureTool);
        // The options belong to the bar on show, so they are set only after the check that the
        // menu command has made its tool current.
        SetOptionValue(0, 0);
        SetOptionValue(1, 90);
        PressOption(2);
        PressOption(3);
    }
    void Stretch() {
        Click("StretchMirror1");
        ASSERT_EQ(CurrentTool, &StretchPictureTool);
        SetOptionValue(4, 0);
        SetOptionValue(0, 120);
        SetOptionValue(1, 30);
        PressOption(5);
        PressOption(6);
    }

protected:
    LoopDriver keys;

private:
    // As a member it is in place before SetUp and goes after TearDown, so the bars have their
    // texts the whole time.
    MessageTableScope bars_{
        EnglishEntries({"LINEBAR", "CURVEBAR", "SplnStr", "SplnEnd", "SplnCtr", "ROTATEBAR", "STRETCHBAR"})};
    BrushScope brush_;
    UndoEnvironment environment_;
    // Read while the fixture is built, before a test can change the options.
    std::pair<double, bool> rotate_{RotatePictureTool.angleOption, RotatePictureTool.keepSizeOption};
    std::pair<float, float> stretch_{StretchPictureTool.percentX, StretchPictureTool.percentY};
};

TEST_F(InterruptedChain, EachUndoGivesBackThePictureBeforeItsStep) {
    using Step = void (InterruptedChain::*)();
    struct Case {
        const char* what;
        P_icon* chain;
        // The test's class derives from the fixture, and C++ lets it form these pointers through
        // the fixture's name only to public members.
        Step interrupt, transform;
    };
    // Lines run all four pairings; curves run two, which still take in both interruptions and both
    // transforms.
    const Case cases[] = {
        {"lines, Save, then Rotate 90", &LineContTool, &InterruptedChain::Save, &InterruptedChain::Rotate90},
        {"lines, Save, then Stretch", &LineContTool, &InterruptedChain::Save, &InterruptedChain::Stretch},
        {"lines, another window, then Rotate 90", &LineContTool, &InterruptedChain::VisitOtherWindow,
         &InterruptedChain::Rotate90},
        {"lines, another window, then Stretch", &LineContTool, &InterruptedChain::VisitOtherWindow,
         &InterruptedChain::Stretch},
        {"curves, Save, then Rotate 90", &SplineContTool, &InterruptedChain::Save, &InterruptedChain::Rotate90},
        {"curves, another window, then Stretch", &SplineContTool, &InterruptedChain::VisitOtherWindow,
         &InterruptedChain::Stretch},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewImageWindow(30, 20, "");  // the other picture
        UDBuffer& doc = OpenGrey(folder + "grey" + std::to_string(++serial) + ".bmp");
        std::vector<PictureShot> history;
        const PictureShot opened = Shot(doc);
        if (c.chain == &SplineContTool)
            DrawWaitingChain({{5, 5}, {60, 8}, {30, 20}, {10, 40}, {40, 30}}, history, c.chain);
        else
            DrawWaitingChain({{5, 5}, {60, 8}, {40, 40}}, history, c.chain);
        // This ties the last Ctrl+Z of the walk below to the picture as opened.
        ASSERT_EQ(history.front(), opened);
        (this->*c.interrupt)();
        ASSERT_EQ(ActiveImage, &doc);
        ASSERT_EQ(CurrentTool, c.chain);
        // The picture before the transform is the newest shot, so the first Ctrl+Z must give it
        // back. With three shots, i runs 2, 1, 0 for Ctrl+Z number 1, 2, 3.
        history.push_back(Shot(doc));
        (this->*c.transform)();
        keys.Settle("the transform");
        // Without a visible change the first undo check would pass even if nothing had been
        // undone.
        ASSERT_NE(Shot(doc), history.back()) << "the transform changed the picture";
        ASSERT_TRUE(boxes.empty()) << boxes.front();
        // The keys go to the picture, as after a click on its caption.
        ::SetFocus(ActiveImageForm->ShowBuf->Handle());
        for (size_t i = history.size(); i-- > 0;) {
            SCOPED_TRACE("Ctrl+Z number " + std::to_string(history.size() - i));
            keys.Press('Z', ssCtrl, "Ctrl+Z");
            const PictureShot now = Shot(doc);
            // The size is compared first, since a quarter turn makes 80 x 50 into 50 x 80.
            ASSERT_EQ(now.width, history[i].width);
            ASSERT_EQ(now.height, history[i].height);
            ASSERT_TRUE(now == history[i]) << "the picture is not the one before the step";
        }
        EXPECT_EQ(doc.undoList, nullptr) << "no state is left beyond the picture as opened";
        // With no undo state left, another Ctrl+Z must change nothing and bring up no message.
        keys.Press('Z', ssCtrl, "one Ctrl+Z too many");
        EXPECT_EQ(Shot(doc), opened);
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        // This ends the life of doc; the next case opens its own pair of windows.
        CloseAllImageWindows();
    }
}

}  // namespace
