// The main window's answer to the system's question whether the session may
// end, sent through the window from another thread as the system sends it,
// while the message loop runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/files/file_test_support.h"
#include "app/files/image_io_support.h"
#include "app/loop_keys.h"
#include "app/view_drag.h"
#include "app/main_form_fixture.h"
#include "app/tool_support/line_chain.h"
#include "app/tool_support/logging_tool.h"
#include "comp_table.h"
#include "comp_tools.h"
#include "custom_filter.h"
#include "document/undo.h"
#include "ff_filter.h"
#include "files/image_io.h"
#include "pens.h"
#include "tools/test_brushes.h"
#include "filters/comp_support.h"
#include "shell/program_folder.h"
#include "shell/shutdown.h"
#include "text_tool.h"
#include "ui/pump.h"
#include "utf8.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

// Answers the changed-picture questions from a list and records them.
class ScriptedQuestions : public ImageWindowHost {
public:
    std::vector<int> answers;
    std::vector<std::string> asked;
    std::vector<unsigned> buttons;  // MB_YESNO or MB_YESNOCANCEL of each question
    int ShowMessageBox(const std::string& text, const std::string&, unsigned flags) override {
        asked.push_back(text);
        buttons.push_back(flags & MB_TYPEMASK);
        const int answer = answers.empty() ? IDCANCEL : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return answer;
    }
    void Clear() {
        asked.clear();
        buttons.clear();
    }
};

class EndSession : public MainFormTest {
protected:
    void SetUp() override { previous_ = SetImageWindowHost(&questions); }
    void TearDown() override {
        SelectTool(&plainTool, true, -1);
        Application->FreeReleasedForms();
        SetImageWindowHost(previous_);
        MainFormTest::TearDown();
    }
    // The message as the system sends it: from another thread, handled by
    // the loop that runs here meanwhile.
    LRESULT SendThroughLoop(UINT message, WPARAM wParam) {
        DWORD_PTR result = 12345;
        bool returned = false;
        const HWND main = form->Handle();
        std::thread system([&] {
            if (!SendMessageTimeoutW(main, message, wParam, ENDSESSION_LOGOFF, SMTO_NORMAL, 20000, &result))
                result = 12345;
            returned = true;
        });
        const bool done = PumpUntil([&] { return returned; }, 25000);
        system.join();
        EXPECT_TRUE(done) << "the main window answers";
        return LRESULT(result);
    }
    LRESULT Query() { return SendThroughLoop(WM_QUERYENDSESSION, 0); }
    void NewChangedPicture() {
        NewImageWindow(20, 10, "");
        ActiveImage->changes = 1;
    }

    ScriptedQuestions questions;
    ToolLog log_;
    LoggingTool plainTool{"plainTool", log_};

private:
    ImageWindowHost* previous_ = nullptr;
};

// The query asks as Exit asks but closes nothing: another program may still
// refuse, and the session go on with every picture as it was.
TEST_F(EndSession, TheQueryAsksButClosesNothingAndARefusedEndForgetsTheAnswers) {
    NewChangedPicture();
    NewChangedPicture();
    questions.answers = {IDNO, IDCANCEL};
    EXPECT_EQ(Query(), 0) << "Cancel is \"not now\"";
    EXPECT_EQ(questions.asked.size(), 2u);
    EXPECT_EQ(questions.buttons, (std::vector<unsigned>{MB_YESNOCANCEL, MB_YESNOCANCEL}));
    ASSERT_EQ(ImageFormCount, 2) << "nothing is closed at the query";
    EXPECT_EQ(ImageForms[1]->document.changes, 1) << "the picture answered No keeps its changes";
    EXPECT_EQ(ImageForms[1]->sessionEndDiscards, ImageForms[1]->document.changes.Mark())
        << "and the answer is kept for the end";
    EXPECT_FALSE(ImageForms[0]->sessionEndDiscards.has_value());

    questions.Clear();
    questions.answers = {IDNO, IDNO};
    EXPECT_EQ(Query(), 1);
    EXPECT_EQ(questions.asked.size(), 2u) << "each query asks afresh";
    ASSERT_EQ(ImageFormCount, 2);

    // Another program refused: the session goes on, and so do the pictures.
    EXPECT_EQ(SendThroughLoop(WM_ENDSESSION, FALSE), 0);
    ASSERT_EQ(ImageFormCount, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ImageForms[i]->document.changes, 1);
        EXPECT_FALSE(ImageForms[i]->sessionEndDiscards.has_value()) << "the answers are forgotten";
    }
    EXPECT_FALSE(form->ShuttingDown);
    EXPECT_FALSE(Application->Terminated());

    questions.Clear();
    questions.answers = {IDNO, IDNO};
    EXPECT_EQ(Query(), 1);
    EXPECT_EQ(questions.asked.size(), 2u) << "the next query asks again";
    SendThroughLoop(WM_ENDSESSION, FALSE);

    // With nothing changed the session may end at once.
    for (int i = 0; i < ImageFormCount; ++i) ImageForms[i]->document.changes = 0;
    questions.Clear();
    EXPECT_EQ(Query(), 1);
    EXPECT_TRUE(questions.asked.empty());
}

// The user is in the middle of something of the program: nothing is asked
// or closed under it. Once it is gone, the query asks again.
TEST_F(EndSession, WhileADialogOrAWorkWindowIsUpTheAnswerIsNotNow) {
    // The component table as the test found it, put back however it ends.
    struct ComponentGlobals {
        QXCDSTR entry = CompTable[0];
        int count = CompCount, current = CurComponent, left = CompFormLeft, top = CompFormTop;
        uint8_t autoPlace = CompDialogAutoPlace;
        ~ComponentGlobals() {
            CompTable[0] = entry;
            CompCount = count, CurComponent = current, CompFormLeft = left, CompFormTop = top;
            CompDialogAutoPlace = autoPlace;
        }
    } componentGlobals;
    auto choose = [](P_icon* tool) { return [tool] { SelectTool(tool, true, -1); }; };
    // A component with a parameter, chosen as its menu item chooses it.
    auto component = [] {
        QXCDSTR& e = MakeComponentEntry({"O,Glow colour,FF8000"});
        e.fileName = CutToProgramFolder(ModuleFileName()) + "testcomps\\invert.qxc";
        CurComponent = 0;
        SelectTool(&ComponentTool, true, -1);
    };
    struct Case {
        const char* what;
        std::function<void()> open;  // empty: the main window is disabled
        std::function<bool()> isOpen;
    } cases[] = {
        {"a dialog or question", {}, {}},
        {"the text tool's window", choose(&TextTool), [] { return TextForm != nullptr; }},
        {"the custom filter's window", choose(&CustomFilterTool), [] { return CFilterForm != nullptr; }},
        {"the Filter Factory", choose(&FFFilterTool), [] { return FFactForm != nullptr; }},
        {"a component's dialog", component, [] { return CompForm != nullptr; }},
    };
    NewChangedPicture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        questions.Clear();
        if (c.open) {
            c.open();
            ASSERT_TRUE(c.isOpen()) << "the window is open";
            EXPECT_TRUE(IsWindowEnabled(form->Handle())) << "a modeless window leaves the main window enabled";
        } else {
            EnableWindow(form->Handle(), FALSE);
        }
        questions.answers = {IDNO};
        EXPECT_EQ(Query(), 0);
        EXPECT_TRUE(questions.asked.empty());
        ASSERT_EQ(ImageFormCount, 1);
        EXPECT_EQ(ImageForms[0]->document.changes, 1);
        if (c.open) {
            SelectTool(&plainTool, true, -1);
            Application->FreeReleasedForms();
            PumpUntil([&] { return !c.isOpen(); }, 2000);
            ASSERT_FALSE(c.isOpen());
        } else {
            EnableWindow(form->Handle(), TRUE);
        }
        questions.answers = {IDCANCEL};
        EXPECT_EQ(Query(), 0);
        EXPECT_EQ(questions.asked.size(), 1u) << "without it the picture is asked about";
        ImageForms[0]->document.changes = 1;
    }
}

// The end comes: what the query settled is not asked again; a picture that
// changed since, or that the query never reached, is asked without Cancel.
TEST_F(EndSession, AtTheEndOnlyPicturesTheQueryDidNotSettleAreAsked) {
    NewChangedPicture();  // [1] answered No, then changed again
    NewChangedPicture();  // [2] answered No
    NewImageWindow(20, 10, "");  // [3] unchanged at the query, changed after it
    questions.answers = {IDNO, IDNO};
    EXPECT_EQ(Query(), 1);
    ASSERT_EQ(questions.asked.size(), 2u);
    ImageForms[0]->document.changes = 2;
    ImageForms[2]->document.changes = 1;
    questions.Clear();
    questions.answers = {IDNO, IDNO};
    shutdown::AskAboutUnsettledPictures();
    ASSERT_EQ(questions.asked.size(), 2u);
    EXPECT_NE(questions.asked[0].find("[3]"), std::string::npos) << questions.asked[0];
    EXPECT_NE(questions.asked[1].find("[1]"), std::string::npos) << questions.asked[1];
    EXPECT_EQ(questions.buttons, (std::vector<unsigned>{MB_YESNO, MB_YESNO}));
    EXPECT_EQ(ImageFormCount, 3);

    // The system ends the session although the answer was "not now": every
    // changed picture is asked about.
    shutdown::ForgetSessionEndAnswers();
    questions.Clear();
    questions.answers = {IDNO, IDNO, IDNO};
    shutdown::AskAboutUnsettledPictures();
    EXPECT_EQ(questions.asked.size(), 3u);
}

// The system may end the process as soon as the end of the session is
// answered. The pictures' and the brush's states, undo and redo, are in
// swap files; a process of its own ends right after the answer, without the
// tidy exit whose destructors would remove what the end left, and tells by
// its exit code: 0 when no swap file is left, else the files left; 99 when
// the query refused, 100 and the files on disk when the states were not all
// there before the end.
class EndSessionProcess : public EndSession {
protected:
    int EndAndCountSwapFiles() {
        const TempFolder swapFolder;  // gone, with what the end left, before the process ends
        const std::string& folder = swapFolder.path();
        UndoDir = folder;
        UndoMem = 0;
        UndoDisk = 1 << 30;
        for (int picture = 0; picture < 2; ++picture) {
            NewImageWindow(64, 48, "");
            UDBuffer& d = *ActiveImage;
            for (uint32_t k = 0; k < 3; ++k) {
                PushUndo(d, "Pen", nullptr, -1, 0, 0, 0);
                *d.At(int(k), 0) = 0x102030 * (k + 1);
                ++d.changes;
            }
            UndoStep(d, true);
        }
        if (BrushImage.Empty()) BrushImage.Alloc(Pair<int>{5, 5});
        PushUndo(BrushImage, "ResetBr", nullptr, -1, 0, 0, 0);
        const int onDisk = FileCountIn(folder);
        int code = onDisk == 2 * 3 + 1 ? 0 : 100 + std::min(onDisk, 50);
        questions.answers = {IDNO, IDNO};
        if (Query() != 1 && code == 0) code = 99;
        SendThroughLoop(WM_ENDSESSION, TRUE);
        if (code == 0) code = std::min(FileCountIn(folder), 98);
        std::fflush(nullptr);
        return code;
    }
};

TEST_F(EndSessionProcess, NoSwapFileIsLeftWhenTheProcessEndsRightAfterTheEnd) {
    RegistryKeySnapshot settings(L"Software\\Brenmor\\QX");  // the end saves the settings
    EXPECT_EXIT(std::_Exit(EndAndCountSwapFiles()), ::testing::ExitedWithCode(0), "");
}

// Pictures of the real undo history, painted with the pen through the
// view, with Undo and Redo from the keyboard; each step runs in a process of
// its own (the end of the session ends the program's shutdown steps).
class EndSessionStrokes : public EndSession {
protected:
    void SetUp() override {
        EndSession::SetUp();
        documentUndo_ = DocumentUndo;
        InstallDocumentUndo();
        UndoDir = undoFolder.path();
        UndoMem = 1 << 20;
        UndoDisk = 1 << 20;
        BackupFiles = false;
        AutoReload = false;
        form->DrawCol->SetColor(ColorOfPixel(0x00C01020));
        SetOnePixelDrawingBrush();
        SelectTool(&PenContTool, true, -1);
        form->Show();
    }
    void TearDown() override {
        EndSession::TearDown();
        DocumentUndo = documentUndo_;
    }
    void ShowActive() {
        ShowActiveForTheMouse(form);
        ::SetFocus(ActiveImageForm->ShowBuf->Handle());
        keys.Settle("showing the picture");
    }
    HWND View() const { return ActiveImageForm->ShowBuf->Handle(); }
    void Stroke() {
        DragAcrossView(View(), 3, 12, 24, 4 + 3 * strokes_++);
        HideToolPreview();
        keys.Settle("a stroke");
    }
    // A picture of a file of its own, with three strokes.
    UDBuffer& OpenPainted(const std::string& name) {
        Buffer picture;
        EXPECT_TRUE(picture.Alloc({40, 30}));
        PaintGradient(picture);
        GFXtra32 extra;
        GFXSaveParams params;
        EXPECT_TRUE(GFXFile::Save(picture, name, &extra, &params)) << name;
        LoadImageFile(nullptr, name, 0, true);
        EXPECT_TRUE(ActiveImage && ActiveImage->fileName == name);
        ShowActive();
        for (int i = 0; i < 3; ++i) Stroke();
        EXPECT_EQ(ActiveImage->changes, 3);
        return *ActiveImage;
    }
    int SwapFilesLeft() const { return int(undoFolder.Files().size()); }

    TempFolder undoFolder, pictures;
    LoopDriver keys;

private:
    BrushScope brush_;
    DocumentUndoHooks documentUndo_;
    int strokes_ = 0;
};

// A No at the query covers the pixels it was given. Whatever changes them
// after it is asked about at the end, even a change that brings the change
// count back to the one answered (a step back and a new stroke).
class EndSessionAfterNo : public EndSessionStrokes {
protected:
    // The pictures the end asks about after No at the query and then the
    // steps (U undo, R redo, S stroke); 100 and more when a step went wrong.
    int AskedAtTheEndAfter(const std::string& steps) {
        UDBuffer& doc = OpenPainted(pictures / "painted.bmp");
        questions.answers = {IDNO};
        if (Query() != 1 || questions.asked.size() != 1) return 100;
        for (char step : steps) {
            if (step == 'U') keys.Press('Z', ssCtrl, "Ctrl+Z");
            if (step == 'R') keys.Press(VK_BACK, TShiftState(ssShift | ssAlt), "Shift+Alt+BkSp");
            if (step == 'S') Stroke();
        }
        if (steps == "US" && doc.changes != 3) return 101;  // the count is the one answered No
        questions.Clear();
        questions.answers = {IDNO};
        SendThroughLoop(WM_ENDSESSION, TRUE);
        std::fflush(nullptr);
        return int(questions.asked.size());
    }
};

TEST_F(EndSessionAfterNo, AnyChangeAfterTheAnswerIsAskedAboutAtTheEnd) {
    RegistryKeySnapshot settings(L"Software\\Brenmor\\QX");  // the end saves the settings
    struct Case {
        const char* steps;
        int asked;
    } const cases[] = {
        {"", 0},     // the pixels answered No
        {"S", 1},    // one more stroke
        {"US", 1},   // a step back and a new stroke: the same count, other pixels
        {"UR", 1},   // back and forward again: asked rather than guessed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("steps \"") + c.steps + "\"");
        EXPECT_EXIT(std::_Exit(AskedAtTheEndAfter(c.steps)), ::testing::ExitedWithCode(c.asked), "");
    }
}

// The system may end the session without a query, or after another
// program's; it ends the process a few seconds into whatever the program
// does then. A question nobody answers: the process is ended when the
// system's wait for the main window's answer runs out, and tells by its
// exit code how many swap files were left (0 is none).
class QuestionNobodyAnswers : public ImageWindowHost {
public:
    int ShowMessageBox(const std::string&, const std::string&, unsigned) override {
        asked = true;
        // Held up as a box waits for the user; the process is ended meanwhile.
        WaitForSingleObject(never_.get(), 60000);
        return IDNO;
    }
    bool asked = false;

private:
    struct Close {
        void operator()(HANDLE h) const { CloseHandle(h); }
    };
    std::unique_ptr<void, Close> never_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

class ForcedEnd : public EndSessionStrokes {
protected:
    void SetUp() override {
        EndSessionStrokes::SetUp();
        UndoMem = 0;  // every state in a swap file
    }
    // An unfinished pen stroke over the painted picture: its pixels are in
    // the picture until the tool is taken out of service.
    void BeginStroke() {
        SendMessageW(View(), WM_MOUSEMOVE, 0, ViewPointOf(2, 20));
        SendMessageW(View(), WM_LBUTTONDOWN, MK_LBUTTON, ViewPointOf(2, 20));
        SendMessageW(View(), WM_MOUSEMOVE, MK_LBUTTON, ViewPointOf(30, 22));
        keys.Settle("a stroke begun");
    }
    // 0 when nothing is left; the swap files left; 100 and more when the
    // states were not on disk before the end.
    int KilledFiveSecondsIntoTheEnd() {
        QuestionNobodyAnswers host;
        SetImageWindowHost(&host);
        OpenPainted(pictures / "painted.bmp");
        BeginStroke();
        if (SwapFilesLeft() < 3) return 100 + SwapFilesLeft();
        const HWND main = form->Handle();
        const std::string folder = undoFolder.path();
        std::thread system([main, folder] {
            DWORD_PTR result = 0;
            SendMessageTimeoutW(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &result);
            std::fflush(nullptr);
            TerminateProcess(GetCurrentProcess(), UINT(std::min<size_t>(FileNamesIn(folder).size(), 99)));
        });
        PumpUntil([] { return false; }, 30000);
        system.join();
        return 98;  // the system's thread did not end the process
    }
    // A Yes at the forced end: 0 when the picture is saved, and no swap file
    // is left, not even of the state a save keeps for reading a lossy file
    // back; 2 is added when the file (`exact`: not of a lossy format) does
    // not hold the picture as it was before the unfinished stroke.
    int YesAtTheForcedEnd(const std::string& fileName, bool exact) {
        AutoReload = true;
        const std::string name = pictures / fileName;
        UDBuffer& doc = OpenPainted(name);
        const std::vector<uint32_t> painted = ColoursOf(doc);
        BeginStroke();
        if (ColoursOf(doc) == painted) return 100;  // the stroke is in the picture
        questions.answers = {IDYES};
        SendThroughLoop(WM_ENDSESSION, TRUE);
        int code = 0;
        if (questions.asked.size() != 1 || doc.changes != 0) code |= 1;
        if (exact && ColoursOf(ReadPicture(name)) != painted) code |= 2;
        if (SwapFilesLeft() != 0) code |= 4;
        std::fflush(nullptr);
        return code;
    }
    static Buffer ReadPicture(const std::string& name) {
        Buffer b;
        GFXtra32 extra;
        GFXFile::Load(b, name, &extra, 0, nullptr);
        return b;
    }
};

TEST_F(ForcedEnd, TheSwapFilesGoBeforeAQuestionTheSystemDoesNotWaitFor) {
    RegistryKeySnapshot settings(L"Software\\Brenmor\\QX");
    EXPECT_EXIT(std::_Exit(KilledFiveSecondsIntoTheEnd()), ::testing::ExitedWithCode(0), "");
}

TEST_F(ForcedEnd, AYesSavesThePictureWithoutTheToolsUnfinishedStroke) {
    RegistryKeySnapshot settings(L"Software\\Brenmor\\QX");
    struct Case {
        const char* file;
        bool exact;
    } const cases[] = {{"painted.bmp", true}, {"painted.jpg", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EXIT(std::_Exit(YesAtTheForcedEnd(c.file, c.exact)), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
