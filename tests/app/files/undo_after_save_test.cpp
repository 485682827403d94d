// Undo and Redo after saving, as the user does them: strokes with the pen on
// a shown image window, Save and Save As, the keys of Undo, Redo, Save and
// Close through the program's message loop, and the files read back. A step
// back changes the pixels and the selection, never the file a picture is
// saved to; a picture counts as changed whenever it shows something other
// than its file holds.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/loop_keys.h"
#include "app/tool_support/line_chain.h"
#include "app/view_drag.h"
#include "pens.h"
#include "tool_manager/tool_base.h"
#include "tools/test_brushes.h"
#include "view/view_control.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"
#include "windows/zoom.h"

namespace {

std::vector<char> FileBytes(const std::string& name) {
    std::ifstream in(Utf8ToWide(name).c_str(), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Answers the close question and records it.
class CloseQuestions : public ImageWindowHost {
public:
    int answer = IDCANCEL;
    std::vector<std::string> asked;
    int ShowMessageBox(const std::string& text, const std::string&, unsigned) override {
        asked.push_back(text);
        return answer;
    }
};

class UndoAfterSave : public FileCommandTest {
protected:
    void SetUp() override {
        FileCommandTest::SetUp();
        previousHost_ = SetImageWindowHost(&questions);
        form->DrawCol->SetColor(ColorOfPixel(0x00C01020));
        SetOnePixelDrawingBrush();
        SelectTool(&PenContTool, true, -1);
        form->Show();
    }
    void TearDown() override {
        HideToolPreview();
        CloseAllImageWindows();
        SetImageWindowHost(previousHost_);
        FileCommandTest::TearDown();
    }

    // The image window of the active picture, shown and at zoom 1 so that
    // every image point has a view point of its own.
    void ShowActive() {
        strokes_ = 0;
        ShowActiveForTheMouse(form);
        ::SetFocus(ActiveImageForm->ShowBuf->Handle());
        keys.Settle("showing the picture");
    }

    // A pen stroke across the picture, a row lower each time on a picture.
    void Stroke() {
        DragAcrossView(ActiveImageForm->ShowBuf->Handle(), 3, 12, 24, 4 + 3 * strokes_++);
        HideToolPreview();
        keys.Settle("a stroke");
    }

    void Undo() { keys.Press('Z', ssCtrl, "Ctrl+Z"); }
    void Redo() { keys.Press(VK_BACK, TShiftState(ssShift | ssAlt), "Shift+Alt+BkSp"); }
    void Save() { keys.Press('S', ssCtrl, "Ctrl+S"); }
    void SaveAs(const std::string& name) {
        dialogs.Accept(name);
        Click("Saveas1");
        keys.Settle("Save As");
    }
    // A picture of a file of its own, opened with File > Open.
    UDBuffer& Open(const std::string& name) {
        Buffer picture;
        EXPECT_TRUE(picture.Alloc({40, 30}));
        PaintGradient(picture);
        WritePicture(name, picture);
        dialogs.Accept(name);
        Click("OpenImage");
        EXPECT_EQ(ActiveImage->fileName, name);
        ShowActive();
        return *ActiveImage;
    }
    // A new picture, saved once.
    UDBuffer& NewSaved(const std::string& name) {
        NewGradientDocument(40, 30);
        ShowActive();
        SaveAs(name);
        EXPECT_EQ(ActiveImage->changes, 0);
        return *ActiveImage;
    }
    bool ShowsItsFile(const UDBuffer& doc) { return ColoursOf(doc) == ColoursOf(ReadPicture(doc.fileName)); }
    std::string Caption() const { return ActiveImageForm->Caption(); }

    CloseQuestions questions;
    LoopDriver keys;

private:
    BrushScope brush_;
    ImageWindowHost* previousHost_ = nullptr;
    int strokes_ = 0;
};

// Open keep.bmp, a stroke, Save As keep-copy.bmp, Undo: the picture stays
// bound to the copy, and the next stroke and Save go there, not over the
// original.
TEST_F(UndoAfterSave, UndoAfterSaveAsKeepsTheNewFile) {
    const std::string original = folder + "keep.bmp", copy = folder + "keep-copy.bmp";
    UDBuffer& doc = Open(original);
    const std::vector<char> originalBytes = FileBytes(original);
    const std::vector<uint32_t> opened = ColoursOf(doc);
    Stroke();
    ASSERT_NE(ColoursOf(doc), opened) << "the stroke painted";
    SaveAs(copy);
    ASSERT_EQ(doc.fileName, copy);
    const std::string captionAfterSave = Caption();

    Undo();
    EXPECT_EQ(ColoursOf(doc), opened);
    EXPECT_EQ(doc.fileName, copy);
    EXPECT_EQ(doc.noFile, 0);
    EXPECT_EQ(Caption(), captionAfterSave);
    EXPECT_NE(doc.changes, 0) << "the screen no longer shows keep-copy.bmp";

    Stroke();
    Save();
    EXPECT_TRUE(dialogs.requests.size() == 2u) << "Save wrote to the bound file without asking";
    EXPECT_EQ(FileBytes(original), originalBytes);
    EXPECT_TRUE(ShowsItsFile(doc));
    EXPECT_EQ(doc.changes, 0);
}

// Save u7.bmp, a stroke, Save, Undo, Ctrl+F4: the close asks, and Yes
// writes what the screen shows.
TEST_F(UndoAfterSave, ClosingAfterUndoingASavedStrokeAsks) {
    const std::string name = folder + "u7.bmp";
    UDBuffer& doc = NewSaved(name);
    const std::vector<uint32_t> first = ColoursOf(doc);
    Stroke();
    Save();
    ASSERT_TRUE(ShowsItsFile(doc));
    Undo();
    ASSERT_EQ(ColoursOf(doc), first);
    EXPECT_FALSE(ShowsItsFile(doc));
    EXPECT_NE(doc.changes, 0);

    TImageForm* window = ActiveImageForm;
    NewGradientDocument();  // so that closing the last window brings no fresh one
    window->BringToFront();
    ActivateImage(window->windowIndex);
    ::SetFocus(window->ShowBuf->Handle());
    keys.Settle("back to u7.bmp");
    ASSERT_EQ(ActiveImageForm, window);

    questions.answer = IDCANCEL;
    keys.Press(VK_F4, ssCtrl, "Ctrl+F4, Cancel");
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_NE(questions.asked[0].find("u7.bmp"), std::string::npos);
    ASSERT_NE(std::find(ImageForms, ImageForms + ImageFormCount, window), ImageForms + ImageFormCount);
    CloseCancelled = false;

    questions.answer = IDYES;
    keys.Press(VK_F4, ssCtrl, "Ctrl+F4, Yes");
    PumpUntil([&] { return std::find(ImageForms, ImageForms + ImageFormCount, window) == ImageForms + ImageFormCount; });
    EXPECT_EQ(questions.asked.size(), 2u);
    EXPECT_EQ(ColoursOf(ReadPicture(name)), first);
}

// Steps of Undo, Redo, strokes and saves: after each, the file name is the
// last one saved to, and the picture counts as unchanged exactly when it
// shows what that file holds.
TEST_F(UndoAfterSave, ChangedFollowsWhetherThePictureShowsItsFile) {
    struct Case {
        const char* name;
        const char* steps;  // p stroke, u Undo, r Redo, s Save, a Save As a new name
    };
    const Case cases[] = {
        {"back to the saved pixels", "pupr"},
        {"undo past a save and forward again", "ppspuurr"},
        {"save in the middle of the history", "ppuusrr" "uu"},
        {"a new stroke after undoing to the saved state", "pupupr"},
        {"a new stroke where the saved state was ahead", "psuup" "uur"},
        {"save as then undo and redo", "pauurr"},
        {"save, undo, save again, redo", "pusru"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string fileName = folder + "steps" + std::to_string(n++) + ".bmp";
        UDBuffer& doc = NewSaved(fileName);
        int step = 0;
        for (const char* s = c.steps; *s != 0; ++s, ++step) {
            switch (*s) {
                case 'p': Stroke(); break;
                case 'u': Undo(); break;
                case 'r': Redo(); break;
                case 's': Save(); break;
                case 'a':
                    fileName = folder + "steps" + std::to_string(n++) + ".bmp";
                    SaveAs(fileName);
                    break;
            }
            ASSERT_EQ(doc.fileName, fileName) << "after step " << step << " '" << *s << "'";
            EXPECT_EQ(doc.noFile, 0) << "after step " << step << " '" << *s << "'";
            EXPECT_EQ(doc.changes == 0, ShowsItsFile(doc)) << "after step " << step << " '" << *s << "'";
        }
        CloseAllImageWindows();
    }
    EXPECT_TRUE(questions.asked.empty());
}

}  // namespace
