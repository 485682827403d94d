/*
 * Drives the image windows of a Windows desktop picture editor through real forms and real window
 * messages, under GoogleTest. The tests open windows, then check the shared globals they all work
 * on: the table ImageForms with its count, the active form and document, the untitled counter and
 * the docking and level settings. Calls that would leave the windows, such as message boxes,
 * saving and suspending the tool, end in a recording host that the fixture installs before a test
 * and takes out after it. Closing finishes later in the message loop, so a test pumps messages
 * before it reads the table again. Many tests run a table of cases in one fixture and therefore
 * close the windows and reset the host between cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "app/main_form_fixture.h"
#include "buffer.h"
#include "gfxfile.h"
#include "application.h"
#include "windows/image_caption.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"
#include "shell/main_form.h"
#include "ui/pump.h"
#include "settings/settings.h"
#include "shell/startup.h"
#include "lang/lang.h"
#include "windows/zoom.h"
#include "file_label.h"
#include "tools/language_scope.h"
#include "tool_manager/tool_host.h"
#include "utf8.h"

namespace {

// Stands in for the units the windows call out to: records what they were
// asked and answers message boxes without showing any.
class RecordingHost : public ImageWindowHost {
public:
    // One message box that was asked for. Boxes asked for by key carry both the keys and the
    // looked-up texts; boxes asked for with finished text leave the two keys empty, so a test can
    // tell the two routes apart.
    struct Box {
        std::string textKey, captionKey;
        std::string text, caption;
        unsigned flags;
    };
    std::vector<Box> boxes;
    // Returned by ShowMessageBox only, as LangMessageBox gives IDOK whatever stands here. With the
    // default a changed document refuses to close, so a test that wants it gone must set IDNO, or
    // IDYES together with saveSucceeds.
    int answer = IDCANCEL;
    bool saveSucceeds = false;
    int saves = 0;
    // Kept to compare addresses with. After a successful save the form goes on to close, so the
    // pointer must not be followed later.
    TImageForm* activeDuringSave = nullptr;
    int suspends = 0, resumes = 0;

    // Looks both texts up at the time of the call, so the record holds the words of the language
    // in force at that moment.
    int LangMessageBox(const std::string& textKey, const std::string& captionKey, unsigned flags) override {
        boxes.push_back({textKey, captionKey, LangText(textKey), LangText(captionKey), flags});
        return IDOK;
    }
    int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
        boxes.push_back({"", "", text, caption, flags});
        return answer;
    }
    // Plays the part of a save: success clears the change count of the active document, failure
    // leaves it as it was. The active form is noted first, because the caller may switch back to
    // another window once this returns. Success needs an active document, since ActiveImage is
    // written through.
    bool SaveActiveImage() override {
        ++saves;
        activeDuringSave = ActiveImageForm;
        if (saveSucceeds) ActiveImage->changes = 0;
        return saveSucceeds;
    }
    void SuspendTool() override { ++suspends; }
    void ResumeTool() override { ++resumes; }
};

// Tells whether the message is waiting in the queue for the main form, and takes out each copy of
// it, so a second call returns false. Passing the message as both ends of the filter range leaves
// other messages queued. It has to run before anything pumps the loop, which would hand the
// message to its handler and empty the queue.
bool Posted(UINT message) {
    MSG msg;
    bool found = false;
    while (PeekMessageW(&msg, MainForm->Handle(), message, message, PM_REMOVE)) found = true;
    return found;
}

// Every test starts and ends without image windows and with its own host.
class ImageWindows : public MainFormTest {
protected:
    // These globals outlive a test, so they are set here rather than trusted to be at their
    // defaults. Untitled numbers expected further down start from 1 because of this.
    void SetUp() override {
        previousHost_ = SetImageWindowHost(&host);
        UntitledCount = 1;
        AlwaysDock = false;
        MaxQX = false;
        Level = 1;
    }
    // The windows close while the test's own host is still installed, so whatever they call out to
    // on the way lands in the recorder. Only then does the previous host come back, and the base
    // fixture is taken down last.
    void TearDown() override {
        CloseAllImageWindows();
        SetImageWindowHost(previousHost_);
        MainFormTest::TearDown();
    }
    static void CloseEverything() { CloseAllImageWindows(); }
    // The empty name makes the document untitled, so each call that succeeds uses up one number of
    // UntitledCount.
    static void New(int w = 416, int h = 312) { NewImageWindow(w, h, ""); }
    // Two windows touching left to right, linked as neighbours.
    static std::pair<TImageForm*, TImageForm*> SideBySide() {
        New();
        New();
        TImageForm* a = ImageForms[0];
        TImageForm* b = ImageForms[1];
        // The right edge of a is 0 + 400 = 400, which is the left edge of b, and both run from 100
        // to 400 in height. The links are worked out from these bounds, so the rebuild has to come
        // after both moves. The two forms are taken from slots 0 and 1, which needs an empty table
        // at the start.
        a->SetBounds(0, 100, 400, 300);
        b->SetBounds(400, 100, 300, 300);
        RebuildNeighbours();
        return {a, b};
    }
    // Close only starts the matter; the count falls while messages are pumped. The document must
    // be unchanged or the host's answer must allow closing, otherwise the wait runs out. A failed
    // assertion here leaves only this helper, and the calling test carries on.
    static void CloseAndWait(TImageForm* form) {
        int before = ImageFormCount;
        form->Close();
        ASSERT_TRUE(PumpUntil([&] { return ImageFormCount == before - 1; }));
    }

    RecordingHost host;
    ImageWindowHost* previousHost_ = nullptr;
};

TEST_F(ImageWindows, NewWindowHoldsABlankUntitledDocument) {
    // The background colour has to be set before the window is made, since the new document is
    // filled with it. RGB puts red in the lowest byte, giving 0x563412 here, while the document's
    // pixels have red on top, hence the 0x123456 compared with below.
    MainForm->BackCol->SetColor(RGB(0x12, 0x34, 0x56));
    New(40, 30);
    ASSERT_EQ(ImageFormCount, 1);
    TImageForm* f = ImageForms[0];
    EXPECT_EQ(ActiveImageForm, f);
    EXPECT_EQ(ActiveImage, &f->document);
    EXPECT_EQ(f->windowIndex, 0);
    EXPECT_EQ(f->document.Width(), 40);
    EXPECT_EQ(f->document.Height(), 30);
    EXPECT_EQ(f->document.changes, 0);
    EXPECT_EQ(f->document.noFile, 1);
    EXPECT_EQ(f->document.startupBlank, 0);
    EXPECT_EQ(f->document.untitledNumber, 1);
    EXPECT_EQ(UntitledCount, 2);
    // Wrong pixels are counted and checked once, so a bad fill gives one failure with a number
    // instead of 1200. The top byte is masked off because it is not part of the colour.
    int wrong = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) wrong += (*f->document.At(x, y) & 0xFFFFFF) != 0x123456;
    EXPECT_EQ(wrong, 0);
    // The view points at the document itself, not at a copy. The cast brings both sides to the
    // same base pointer type before they are compared.
    EXPECT_EQ(f->ShowBuf->buffer, static_cast<Buffer*>(&f->document));
    EXPECT_EQ(f->StatusBar->Panels[0]->Text(), "P");
    EXPECT_TRUE(Posted(privmsg::CloseStartupImages));
    MainForm->BackCol->SetColor(clBlack);
}

TEST_F(ImageWindows, UntitledNumbersCountUpAndNamedDocumentsTakeNone) {
    New();
    NewImageWindow(10, 10, "C:\\pictures\\cat.bmp");
    New();
    ASSERT_EQ(ImageFormCount, 3);
    EXPECT_EQ(ImageForms[0]->document.untitledNumber, 1);
    EXPECT_EQ(ImageForms[2]->document.untitledNumber, 2);
    // UntitledCount is the next number to give out: it began at 1, the two untitled windows took 1
    // and 2, and the named one between them took none.
    EXPECT_EQ(UntitledCount, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ImageForms[i]->windowIndex, i);
    // Numbers are never handed out twice, even after a close.
    CloseAndWait(ImageForms[2]);
    New();
    EXPECT_EQ(ActiveImage->untitledNumber, 3);
}

TEST_F(ImageWindows, ThirtyTwoWindowsAndTheThirtyThirdIsRefused) {
    for (int i = 0; i < kMaxImageForms; ++i) New(8, 8);
    ASSERT_EQ(ImageFormCount, 32);
    EXPECT_TRUE(host.boxes.empty());
    // The state before the refused call is kept, to show that the failure leaves table, active
    // pair and counter as they were and uses up no untitled number.
    TImageForm* active = ActiveImageForm;
    int untitled = UntitledCount;
    EXPECT_THROW(New(8, 8), EAbort);
    EXPECT_EQ(ImageFormCount, 32);
    EXPECT_EQ(ActiveImageForm, active);
    EXPECT_EQ(ActiveImage, &active->document);
    EXPECT_EQ(UntitledCount, untitled);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].textKey, "NoMem");
    EXPECT_EQ(host.boxes[0].captionKey, "Err");
    EXPECT_EQ(host.boxes[0].flags, unsigned(MB_ICONEXCLAMATION));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(ImageForms[i]->windowIndex, i);
    auto* menu = MainForm->Find<TMenuItem>("Window1");
    ASSERT_NE(menu, nullptr);
    // The window entries come first in this menu, so with 32 windows they fill places 0 to 31 and
    // the fixed item follows at 32. An entry left behind by the refused window would push it to
    // 33.
    EXPECT_EQ(menu->Items(32)->Name, "PrevImage1");
}

TEST_F(ImageWindows, PixelsThatCannotBeHadLeaveThePreviousDocumentActive) {
    // The large sizes have products beyond 32 bits. 100000 x 100000 is 10000000000 and would wrap
    // to 1410065408, and 70000 x 70000 is 4900000000 and would wrap to 605032704. Both look like
    // valid positive counts, so a check on a wrapped product would let them through.
    struct Case {
        const char* what;
        bool withWindow;
        int w, h;
    } cases[] = {
        {"more than the address range, with a window", true, 100000, 100000},
        {"zero width, with a window", true, 0, 10},
        {"negative height, without a window", false, 10, -5},
        {"more than the address range, without a window", false, 70000, 70000},
    };
    for (const Case& c : cases) {
        CloseEverything();
        host.boxes.clear();
        if (c.withWindow) New(20, 20);
        // In the cases without a window these hold the empty state, and the checks below ask only
        // that it has not changed. That is also why the form and its document are looked into only
        // under withWindow.
        TImageForm* before = ActiveImageForm;
        UDBuffer* image = ActiveImage;
        int count = ImageFormCount, untitled = UntitledCount;
        EXPECT_THROW(NewImageWindow(c.w, c.h, ""), EAbort) << c.what;
        EXPECT_EQ(ImageFormCount, count) << c.what;
        EXPECT_EQ(ActiveImageForm, before) << c.what;
        EXPECT_EQ(ActiveImage, image) << c.what;
        EXPECT_EQ(UntitledCount, untitled) << c.what;
        ASSERT_EQ(host.boxes.size(), 1u) << c.what;
        EXPECT_EQ(host.boxes[0].textKey, "NoMem") << c.what;
        if (c.withWindow) {
            EXPECT_EQ(before->StatusBar->Panels[0]->Text(), "P") << c.what;
            EXPECT_EQ(image->Width(), 20) << c.what;
        }
    }
}

TEST_F(ImageWindows, ActivationSwitchesDocumentZoomAndStatusLetter) {
    New();
    New();
    New();
    ASSERT_EQ(ActiveImageForm, ImageForms[2]);
    // Written straight into the form, without touching the zoom control. When the window is
    // activated again further down, this stored position must reach the control and give the
    // factor 3.0.
    ImageForms[2]->zoomPos = 3;
    ActivateImage(0);
    EXPECT_EQ(ActiveImageForm, ImageForms[0]);
    EXPECT_EQ(ActiveImage, &ImageForms[0]->document);
    EXPECT_EQ(ImageForms[0]->StatusBar->Panels[0]->Text(), "P");
    EXPECT_EQ(ImageForms[2]->StatusBar->Panels[0]->Text(), "");
    // One switch makes one suspend and one resume. The three windows opened before have added
    // nothing to the counts, so the numbers here come from ActivateImage alone.
    EXPECT_EQ(host.suspends, 1);
    EXPECT_EQ(host.resumes, 1);
    EXPECT_TRUE(MainForm->ActivityTimer->Enabled());
    ActivateImage(2);
    EXPECT_EQ(MainForm->Zoom->Position(), 3);
    EXPECT_DOUBLE_EQ(ImageForms[2]->zoomValue, 3.0);
    // Activating the active window again does nothing.
    ActivateImage(2);
    // Still 2: one for the switch to window 0, one for the switch back, none for the repeated
    // call.
    EXPECT_EQ(host.suspends, 2);
    // Out of the table: nothing.
    ActivateImage(5);
    ActivateImage(-1);
    EXPECT_EQ(ActiveImageForm, ImageForms[2]);
}

TEST_F(ImageWindows, ClosingTheActiveWindowActivatesTheOneInItsSlot) {
    // The window that moves into the freed slot becomes active: closing 1 of 0, 1, 2 brings the
    // old 2 into slot 1. Closing the last one leaves its slot empty, so the new last window, the
    // old 1, is taken.
    struct Case {
        int close;
        int expectedActive;  // index in the table before the close
    } cases[] = {{1, 2}, {2, 1}, {0, 1}};
    for (const Case& c : cases) {
        CloseEverything();
        New();
        New();
        New();
        // The pointers are kept because the table closes up after a removal, and an index from
        // before would then name another window.
        TImageForm* forms[3] = {ImageForms[0], ImageForms[1], ImageForms[2]};
        ActivateImage(c.close);
        CloseAndWait(forms[c.close]);
        EXPECT_EQ(ImageFormCount, 2);
        EXPECT_EQ(ActiveImageForm, forms[c.expectedActive]) << c.close;
        EXPECT_EQ(ActiveImage, &forms[c.expectedActive]->document) << c.close;
        for (int i = 0; i < ImageFormCount; ++i) EXPECT_EQ(ImageForms[i]->windowIndex, i);
        auto* menu = MainForm->Find<TMenuItem>("Window1");
        EXPECT_EQ(menu->Items(2)->Name, "PrevImage1");
        // Two windows are left, so no blank replacement may be asked for. That request belongs to
        // the closing of the last window.
        EXPECT_FALSE(Posted(privmsg::NewStartupImage));
    }
}

TEST_F(ImageWindows, ClosingAnInactiveWindowKeepsTheActiveOne) {
    New();
    New();
    TImageForm* active = ActiveImageForm;
    CloseAndWait(ImageForms[0]);
    EXPECT_EQ(ActiveImageForm, active);
    // It stood at index 1 and moved down when slot 0 went. The index stored in the form has to
    // follow the table, since both are used to find a window.
    EXPECT_EQ(active->windowIndex, 0);
}

TEST_F(ImageWindows, ClosingTheLastWindowLeavesNoActiveDocumentAndAsksForANewOne) {
    New();
    ImageForms[0]->document.changes = 0;
    ImageForms[0]->Close();
    // Freed here rather than by the loop, so the posted message is still queued.
    Application->FreeReleasedForms();
    EXPECT_EQ(ImageFormCount, 0);
    EXPECT_EQ(ActiveImageForm, nullptr);
    EXPECT_EQ(ActiveImage, nullptr);
    EXPECT_TRUE(Posted(privmsg::NewStartupImage));
    // What privmsg::NewStartupImage does: an untouched 416 x 312 window.
    MakeStartupBlankWindow();
    ASSERT_EQ(ImageFormCount, 1);
    EXPECT_EQ(ActiveImage->Width(), 416);
    EXPECT_EQ(ActiveImage->Height(), 312);
    EXPECT_EQ(ActiveImage->startupBlank, 1);
    EXPECT_TRUE(ActiveImageForm->Visible());
    // Not while shutting down.
    CloseEverything();
    // The flag is cleared again before the count is checked, so it is back to normal whatever the
    // check says.
    MainForm->ShuttingDown = true;
    MakeStartupBlankWindow();
    MainForm->ShuttingDown = false;
    EXPECT_EQ(ImageFormCount, 0);
}

TEST_F(ImageWindows, CloseQuestionOnAChangedDocument) {
    // The columns after the answer say what must follow from it: whether the window goes, whether
    // CloseCancelled is raised, and how often a save is tried. A failed save counts as a cancel,
    // since closing would lose the changes.
    struct Case {
        const char* what;
        int answer;
        bool saveSucceeds;
        bool closes;
        bool cancelled;
        int saves;
    } cases[] = {
        {"Cancel keeps the window", IDCANCEL, false, false, true, 0},
        {"No closes without saving", IDNO, false, true, false, 0},
        {"Yes with a failed save keeps the window and its changes", IDYES, false, false, true, 1},
        {"Yes with a good save closes", IDYES, true, true, false, 1},
    };
    for (const Case& c : cases) {
        CloseEverything();
        host.boxes.clear();
        host.saves = 0;
        host.activeDuringSave = nullptr;
        host.answer = c.answer;
        host.saveSucceeds = c.saveSucceeds;
        // Each case opens two untitled windows. Without this reset the second case would start at
        // number 3, and the expected question, which names number 1, would not match.
        UntitledCount = 1;
        New();
        New();
        // The window asked to close is not the active one, as the second New made ImageForms[1]
        // active. It must become active for the save and then give way to the other again, which
        // the checks below follow through.
        TImageForm* asked = ImageForms[0];
        TImageForm* other = ImageForms[1];
        asked->document.changes = 5;
        CloseCancelled = false;
        asked->Close();
        // Where the window stays, the count is 2 already and this returns at once. The
        // ProcessMessages after it gives a close that was wrongly queued the chance to happen
        // before the count is read. The result is not checked here because the count is compared
        // below.
        PumpUntil([&] { return ImageFormCount == (c.closes ? 1 : 2); }, 1000);
        Application->ProcessMessages();
        ASSERT_EQ(host.boxes.size(), 1u) << c.what;
        EXPECT_EQ(host.boxes[0].text, LangText("Untitled") + " 1 [1] " + LangText("Changed")) << c.what;
        EXPECT_EQ(host.boxes[0].caption, LangText("Warn")) << c.what;
        EXPECT_EQ(host.boxes[0].flags, unsigned(MB_YESNOCANCEL | MB_ICONQUESTION)) << c.what;
        EXPECT_EQ(ImageFormCount, c.closes ? 1 : 2) << c.what;
        EXPECT_EQ(CloseCancelled, c.cancelled) << c.what;
        EXPECT_EQ(host.saves, c.saves) << c.what;
        if (c.saves) {
            EXPECT_EQ(host.activeDuringSave, asked) << c.what;
        }
        EXPECT_EQ(ActiveImageForm, other) << c.what;
        EXPECT_EQ(ActiveImage, &other->document) << c.what;
        if (!c.closes) {
            EXPECT_EQ(ImageForms[0], asked) << c.what;
            // Neither a cancel nor a failed save may touch the change count, or the next close
            // would go through without a question.
            EXPECT_EQ(asked->document.changes, 5) << c.what;
        }
    }
}

TEST_F(ImageWindows, UnchangedDocumentClosesWithoutAQuestion) {
    New();
    New();
    CloseAndWait(ImageForms[1]);
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(ImageWindows, CloseAllStopsAtTheFirstRefusal) {
    New();
    New();
    New();
    // The middle window of three is the changed one, so the closing order shows in the result.
    // From the end, one window goes before the refusal and one is never reached.
    ImageForms[1]->document.changes = 1;
    host.answer = IDCANCEL;
    EXPECT_FALSE(CloseAllImages());
    PumpUntil([] { return ImageFormCount == 2; }, 1000);
    // The last went, the changed one refused, the first was not asked.
    EXPECT_EQ(ImageFormCount, 2);
    EXPECT_EQ(ImageForms[1]->document.changes, 1);
    // As at shutdown: no replacement window once the last one has gone.
    host.answer = IDNO;
    MainForm->ShuttingDown = true;
    EXPECT_TRUE(CloseAllImages());
    EXPECT_TRUE(PumpUntil([] { return ImageFormCount == 0; }));
    MainForm->ShuttingDown = false;
}

TEST_F(ImageWindows, CaptionsShowNameAndZoom) {
    New();
    TImageForm* f = ActiveImageForm;
    const std::string untitled = LangText("Untitled") + " 1";
    // Mode 2 stands for a shown window and mode 1 for a minimised one. The window text and the
    // menu entry have the short name without the zoom, while the gradient caption has the longer
    // form. Only a named document drops its zoom when minimised. Percentages are cut, not rounded:
    // 2/3 is 66.67 and shows as 66.
    struct Case {
        const char* what;
        std::string fileName;
        int position;
        int mode;
        std::string window, gradient;
    } cases[] = {
        {"untitled at 1", "", 1, 2, untitled, untitled + " [100%]"},
        {"untitled minimised keeps the zoom", "", 3, 1, untitled, untitled + " [300%]"},
        {"untitled at 2/3", "", -1, 2, untitled, untitled + " [66%]"},
        {"untitled at 1/10", "", -8, 2, untitled, untitled + " [10%]"},
        {"named, shown: full path and zoom", "C:\\pics\\sea.png", -2, 2, "sea.png", "C:\\pics\\sea.png [50%]"},
        {"named, minimised: short name only", "C:\\pics\\sea.png", -2, 1, "sea.png", "sea.png"},
        {"forward slashes", "D:/x/y/z.gif", 1, 2, "z.gif", "D:/x/y/z.gif [100%]"},
    };
    for (const Case& c : cases) {
        f->document.fileName = c.fileName;
        MainForm->Zoom->SetPosition(c.position);
        UpdateCaption(f, c.mode);
        EXPECT_EQ(f->Caption(), c.window) << c.what;
        EXPECT_EQ(f->Cap->Caption, c.gradient) << c.what;
        EXPECT_EQ(f->windowMenuItem->Caption(), c.window) << c.what;
    }
    // Mode 0 asks the window: a hidden, not minimised window counts as shown.
    f->document.fileName = "C:\\pics\\sea.png";
    MainForm->Zoom->SetPosition(1);
    UpdateCaption(f, 0);
    EXPECT_EQ(f->Cap->Caption, "C:\\pics\\sea.png [100%]");
}

// A name beyond ASCII, in a folder of the test's own: the picture opens into
// an image window under that name, the captions show it exactly, and saving
// the document writes that very file and no other.
TEST_F(ImageWindows, AFileNameBeyondAsciiOpensShowsAndSavesUnderItsName) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process number in the folder name keeps two runs at the same time apart. GetTempPathW
    // returns a path that ends in a backslash, so the name can be added directly.
    const std::string folder = WideToUtf8(temp) + "qx_namen_" + std::to_string(GetCurrentProcessId()) + "\\";
    const std::string shortName = "Grüße_画像.bmp";
    const std::string path = folder + shortName;
    ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(folder).c_str(), nullptr));
    // Lists the files in the folder and leaves out directories, which also drops the entries "."
    // and "..". Comparing the whole list, not just looking for the file, shows up a second file
    // saved under a garbled name.
    auto folderEntries = [&] {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW(Utf8ToWide(folder + "*").c_str(), &found);
        if (h == INVALID_HANDLE_VALUE) return names;
        do
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
        while (FindNextFileW(h, &found));
        FindClose(h);
        return names;
    };
    GFXSaveParams params;
    params.bpp = 24;
    {
        Buffer picture;
        ASSERT_TRUE(picture.Alloc({12, 9}));
        // The product is unsigned and wraps without harm. As the factor is odd, the low 24 bits
        // differ for each of the 108 pixels, so a picture that comes back shifted, flipped or with
        // its rows mixed up cannot match by chance.
        for (int i = 0; i < 12 * 9; ++i) picture.pixels[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
        ASSERT_TRUE(GFXFile::Save(picture, path, nullptr, &params));
    }
    ASSERT_EQ(folderEntries(), std::vector<std::wstring>{Utf8ToWide(shortName)});

    NewImageWindow(12, 9, path);
    TImageForm* f = ActiveImageForm;
    f->document.fileName = path;  // what loading a file records
    ASSERT_TRUE(GFXFile::Load(f->document, f->document.fileName, nullptr, 0, nullptr));
    EXPECT_EQ(f->document.Width(), 12);
    // Column 3 of row 2 in a picture 12 wide is pixel 2 * 12 + 3 = 27, so the value is the one the
    // fill loop gave to i = 27.
    EXPECT_EQ(*f->document.At(3, 2) & 0xFFFFFF, uint32_t((2 * 12 + 3) * 2654435761u) & 0xFFFFFF);
    MainForm->Zoom->SetPosition(1);
    UpdateCaption(f, 2);
    // The title is read back from Windows as wide text. A name that had passed through the system
    // code page on its way would lose characters and differ here, even if the form's own string
    // were right.
    wchar_t title[MAX_PATH] = {};
    GetWindowTextW(f->Handle(), title, MAX_PATH);
    EXPECT_EQ(std::wstring(title), Utf8ToWide(shortName));
    EXPECT_EQ(f->Caption(), shortName);
    EXPECT_EQ(f->Cap->Caption, path + " [100%]");
    EXPECT_EQ(f->windowMenuItem->Caption(), shortName);

    *f->document.At(3, 2) = 0x00FF00;
    ASSERT_TRUE(GFXFile::Save(f->document, f->document.fileName, nullptr, &params));
    EXPECT_EQ(folderEntries(), std::vector<std::wstring>{Utf8ToWide(shortName)}) << "saved under its own name";
    Buffer back;
    ASSERT_TRUE(GFXFile::Load(back, path, nullptr, 0, nullptr));
    EXPECT_EQ(*back.At(3, 2) & 0xFFFFFF, 0x00FF00u);

    // The file goes first because RemoveDirectoryW removes empty folders only.
    DeleteFileW(Utf8ToWide(path).c_str());
    RemoveDirectoryW(Utf8ToWide(folder).c_str());
}

TEST_F(ImageWindows, NewWindowsCascadeExceptBelowAnUntouchedStartupImage) {
    New();
    TImageForm* first = ActiveImageForm;
    // The first window stands under the strip and shares its last pixel row, hence the - 1. The
    // left edge follows the main form but is held at 0 when that lies further left.
    EXPECT_EQ(first->Left(), std::max(0, MainForm->Left()));
    EXPECT_EQ(first->Top(), MainForm->Top() + MainForm->Height() - 1);
    New();
    EXPECT_EQ(ActiveImageForm->Left(), first->Left() + CaptionHeight);
    EXPECT_EQ(ActiveImageForm->Top(), first->Top() + CaptionHeight);

    CloseEverything();
    New();
    // With no changes made, this mark lets the next window take the first place again instead of
    // stepping down by a caption height. The document is due to vanish, so nothing needs to stay
    // visible beneath.
    ActiveImage->startupBlank = 1;
    New();
    EXPECT_EQ(ActiveImageForm->Left(), std::max(0, MainForm->Left()));
    EXPECT_EQ(ActiveImageForm->Top(), MainForm->Top() + MainForm->Height() - 1);
    // A changed start-up image is cascaded from like any other.
    ActiveImage->startupBlank = 1;
    ActiveImage->changes = 1;
    TImageForm* changed = ActiveImageForm;
    New();
    EXPECT_EQ(ActiveImageForm->Left(), changed->Left() + CaptionHeight);
}

TEST_F(ImageWindows, UntouchedStartupWindowsGoWhenAnotherComes) {
    New();
    ActiveImage->startupBlank = 1;
    TImageForm* blank = ActiveImageForm;
    // Alone it stays.
    CloseUntouchedStartupWindows();
    Application->ProcessMessages();
    EXPECT_EQ(ImageFormCount, 1);
    New();
    TImageForm* second = ActiveImageForm;
    CloseUntouchedStartupWindows();
    EXPECT_TRUE(PumpUntil([] { return ImageFormCount == 1; }));
    EXPECT_EQ(ImageForms[0], second);
    EXPECT_NE(ImageForms[0], blank);

    // Painted on: it stays.
    CloseEverything();
    New();
    ActiveImage->startupBlank = 1;
    ActiveImage->changes = 2;
    New();
    CloseUntouchedStartupWindows();
    // Waits for something that must not happen, so running out of time is the good outcome and the
    // result is not checked. The 300 ms give a wrongly started close time to show up in the count.
    PumpUntil([] { return ImageFormCount < 2; }, 300);
    EXPECT_EQ(ImageFormCount, 2);
}

TEST_F(ImageWindows, ApplyZoomShowsTheViewAtTheZoomedSize) {
    // The view size is the picture size times the factor, cut to whole pixels: 417 * 3 / 4 =
    // 312.75 gives 312 and 313 * 3 / 4 = 234.75 gives 234. The encoded zoom for 3/4 is 3 + 4 *
    // 65536 = 262147. In the last two cases the position asked for is not used: the view would be
    // 40000 wide or 1 x 1, and the control itself goes back to 1.
    struct Case {
        const char* what;
        int w, h;
        int position;
        int expectedPosition;
        double factor;
        const char* label;
        int viewZoom;  // numerator + 65536 * denominator; a whole factor is just its numerator
        LONG viewW, viewH;
    } cases[] = {
        {"416 x 312 at 1", 416, 312, 1, 1, 1.0, "1", 1, 416, 312},
        {"416 x 312 at 2", 416, 312, 2, 2, 2.0, "2", 2, 832, 624},
        {"416 x 312 at 1/2", 416, 312, -2, -2, 0.5, "1/2", 1 + 2 * 65536, 208, 156},
        {"417 x 313 at 3/4", 417, 313, 0, 0, 0.75, "3/4", 3 + 4 * 65536, 312, 234},
        {"20000 x 100 at 2 is shown at 1", 20000, 100, 2, 1, 1.0, "1", 1, 20000, 100},
        {"2 x 2 at 1/2 is shown at 1", 2, 2, -2, 1, 1.0, "1", 1, 2, 2},
    };
    for (const Case& c : cases) {
        CloseEverything();
        New(c.w, c.h);
        MainForm->Zoom->SetPosition(c.position);
        // With -1 here the zoom keeps the middle of the view in place and does not depend on where
        // the mouse happens to be.
        ViewMouseX = -1;
        ApplyZoom();
        TImageForm* f = ActiveImageForm;
        EXPECT_EQ(MainForm->Zoom->Position(), c.expectedPosition) << c.what;
        EXPECT_EQ(f->zoomPos, c.expectedPosition) << c.what;
        EXPECT_DOUBLE_EQ(f->zoomValue, c.factor) << c.what;
        EXPECT_EQ(f->ShowBuf->Width(), c.viewW) << c.what;
        EXPECT_EQ(f->ShowBuf->Height(), c.viewH) << c.what;
        EXPECT_EQ(MainForm->ZoomLab->Caption(), c.label) << c.what;
        EXPECT_EQ(f->ShowBuf->Zoom(), c.viewZoom) << c.what;
        // A view smaller than the box is centred; a larger one scrolls.
        int cw = f->MaxSize->ClientWidth(), ch = f->MaxSize->ClientHeight();
        if (c.viewW <= cw) {
            EXPECT_EQ(f->ShowBuf->Left(), (cw - c.viewW) / 2) << c.what;
            EXPECT_EQ(f->MaxSize->HorzScrollBar.Range(), 0) << c.what;
        } else {
            EXPECT_LE(f->ShowBuf->Left(), 0) << c.what;
            EXPECT_EQ(f->MaxSize->HorzScrollBar.Range(), c.viewW) << c.what;
        }
        if (c.viewH <= ch) {
            EXPECT_EQ(f->ShowBuf->Top(), (ch - c.viewH) / 2) << c.what;
        }
    }
}

TEST_F(ImageWindows, ZoomingKeepsThePointUnderTheCentre) {
    New(2000, 2000);
    TImageForm* f = ActiveImageForm;
    MainForm->Zoom->SetPosition(1);
    ViewMouseX = -1;
    ApplyZoom();
    f->MaxSize->HorzScrollBar.SetPosition(600);
    f->MaxSize->VertScrollBar.SetPosition(400);
    int cw = f->MaxSize->ClientWidth(), ch = f->MaxSize->ClientHeight();
    // The picture point under the centre is the scroll position plus half the box. At zoom 2 that
    // point lies at twice the distance, and taking off half the box gives the new position. With a
    // box 400 wide: 600 + 200 = 800, then 1600 - 200 = 1400.
    int imageX = 600 + cw / 2, imageY = 400 + ch / 2;  // under the centre at zoom 1
    MainForm->Zoom->SetPosition(2);
    ViewMouseX = -1;
    ApplyZoom();
    EXPECT_EQ(f->MaxSize->HorzScrollBar.Position(), imageX * 2 - cw / 2);
    EXPECT_EQ(f->MaxSize->VertScrollBar.Position(), imageY * 2 - ch / 2);
    EXPECT_EQ(f->ShowBuf->Left(), -f->MaxSize->HorzScrollBar.Position());
}

// Off until the form's own layout gives the scroll box the client size that
// the fitting computes with (the box measures far smaller than the form).
TEST_F(ImageWindows, SizeWindowFitsTheWindowToTheImage) {
    New(416, 312);
    TImageForm* f = ActiveImageForm;
    EXPECT_EQ(MainForm->Zoom->Position(), 1);
    // The box is fitted two pixels larger than the picture each way, so at zoom 1 the picture
    // shows whole without scroll bars.
    EXPECT_EQ(f->MaxSize->ClientWidth(), 416 + 2);
    EXPECT_EQ(f->MaxSize->ClientHeight(), 312 + 2);
    // A tiny image is enlarged to fill the smallest window.
    New(20, 10);
    EXPECT_GT(MainForm->Zoom->Position(), 1);
    EXPECT_LE(ActiveImageForm->ShowBuf->Height(), ActiveImageForm->MaxSize->ClientHeight());
    // One larger than the screen is reduced to fit it.
    New(6000, 300);
    // Position 0 is 3/4 and the negative ones are smaller still, so anything up to 0 is a
    // reduction.
    EXPECT_LE(MainForm->Zoom->Position(), 0);
    EXPECT_LT(ActiveImageForm->Left() + ActiveImageForm->Width(), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(ActiveImageForm->ShowBuf->Width(), ActiveImageForm->MaxSize->ClientWidth());
}

// A picture that grew and shrank again (a turn and its undo) is shown as
// before: the bars follow the view's size against the area the box has
// without them, whatever bars the larger picture had put up.
TEST_F(ImageWindows, TheScrollBarsFollowThePictureBackDownToItsFittedSize) {
    New(416, 312);
    TImageForm* f = ActiveImageForm;
    ASSERT_FALSE(f->MaxSize->HorzScrollBar.IsScrollBarVisible());
    ASSERT_FALSE(f->MaxSize->VertScrollBar.IsScrollBarVisible());
    // Measured while no bar shows, which the two assertions above make sure of. These are the full
    // client sizes the cases are built from; taken with a bar up they would be too small by its
    // thickness.
    const int fullW = f->MaxSize->ClientWidth(), fullH = f->MaxSize->ClientHeight();
    const int barW = GetSystemMetrics(SM_CXVSCROLL), barH = GetSystemMetrics(SM_CYHSCROLL);
    // One bar can force the other. A picture of fullW + 1 by fullH needs the horizontal bar, which
    // leaves only fullH - barH rows, so the vertical bar must come too. If the height is already
    // fullH - barH, it still fits and the vertical bar stays away. The cases with too much height
    // mirror this.
    struct Case {
        const char* what;
        int w, h;
        bool horz, vert;
    } cases[] = {
        {"the picture as it was", 416, 312, false, false},
        {"exactly the whole box", fullW, fullH, false, false},
        {"one column too wide", fullW + 1, fullH - barH, true, false},
        {"too wide, and the bar takes the last rows", fullW + 1, fullH, true, true},
        {"too high, and the bar takes the last columns", fullW, fullH + 1, true, true},
        {"too high alone", fullW - barW, fullH + 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Larger than the box both ways first, as a turned picture is.
        ASSERT_TRUE(ActiveImage->Alloc({fullW + 200, fullH + 200}));
        ApplyZoom();
        ASSERT_TRUE(f->MaxSize->HorzScrollBar.IsScrollBarVisible());
        ASSERT_TRUE(f->MaxSize->VertScrollBar.IsScrollBarVisible());
        ASSERT_TRUE(ActiveImage->Alloc({c.w, c.h}));
        ApplyZoom();
        EXPECT_EQ(f->MaxSize->HorzScrollBar.IsScrollBarVisible(), c.horz);
        EXPECT_EQ(f->MaxSize->VertScrollBar.IsScrollBarVisible(), c.vert);
        const int cw = f->MaxSize->ClientWidth(), ch = f->MaxSize->ClientHeight();
        // Each bar takes its thickness from the other direction: the vertical one from the width,
        // the horizontal one from the height. The picture is then centred in what is left.
        EXPECT_EQ(cw, fullW - (c.vert ? barW : 0));
        EXPECT_EQ(ch, fullH - (c.horz ? barH : 0));
        if (!c.horz) {
            EXPECT_EQ(f->ShowBuf->Left(), (cw - c.w) / 2);
        }
        if (!c.vert) {
            EXPECT_EQ(f->ShowBuf->Top(), (ch - c.h) / 2);
        }
    }
}

// Every text the program may show as a tool's prompt (every message of the
// English file) shows whole in the hint panel, in the window of a new picture
// and in a narrow one: a text too long for one line goes on over more, the
// bar growing to hold it, and the bar is one line high again afterwards.
TEST_F(ImageWindows, EveryPromptShowsWholeInTheHintPanel) {
    const std::vector<TextEntry> texts = EnglishFileEntries();
    // Guards against an empty or broken text list, with which the loop below would pass without
    // checking anything.
    ASSERT_GT(texts.size(), 100u);
    Level = 1;
    for (const int pictureWidth : {416, 280}) {
        SCOPED_TRACE("picture " + std::to_string(pictureWidth) + " wide");
        New(pictureWidth, 150);
        TImageForm* f = ActiveImageForm;
        TStatusBar* bar = f->StatusBar;
        ASSERT_GT(bar->PanelRect(3).right - bar->PanelRect(3).left, 40) << "the hint panel has room";
        // Height of the bar and of the picture area before a prompt is set. They are the measure
        // for the growing and shrinking checked below.
        const int oneLine = bar->Height();
        const int viewHeight = f->MaxSize->ClientHeight();
        HDC dc = GetDC(bar->Handle());
        // A fresh device context has the system's default font, so the bar's own font is selected
        // to measure the text as the bar draws it.
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(bar->Handle(), WM_GETFONT, 0, 0)));
        bool wrapped = false;
        for (const auto& [key, text] : texts) {
            SCOPED_TRACE(key + ": " + text);
            CurrentToolHost().SetStatusText(3, text);
            // Read after the text is set, because the bar may have grown for it and the panel with
            // it.
            const RECT panel = bar->PanelRect(3);
            const std::wstring wide = Utf8ToWide(text);
            // DT_CALCRECT draws nothing: it wraps the text at the width given here and sets the
            // rectangle to the room the lines need. The width is 6 less than the panel's, to allow
            // for its margins. DT_NOPREFIX has an ampersand measured as a character instead of
            // read as an underline mark.
            RECT need{0, 0, panel.right - panel.left - 6, 0};
            DrawTextW(dc, wide.c_str(), int(wide.size()), &need, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
            EXPECT_LE(need.bottom - need.top, panel.bottom - panel.top - 2) << "the text's lines fit the panel";
            EXPECT_LE(need.right - need.left, panel.right - panel.left - 6) << "no line is cut at the side";
            EXPECT_EQ(bar->ShownText(3), text);
            EXPECT_LE(bar->Top() + bar->Height(), f->ClientHeight()) << "the bar stays inside the window";
            // The extra lines must not be paid for by the picture, so its box keeps the height it
            // had before the first prompt.
            EXPECT_EQ(f->MaxSize->ClientHeight(), viewHeight) << "the picture keeps its room";
            wrapped = wrapped || bar->Height() > oneLine;
        }
        // The old font goes back before the context is released, since a font should not stay
        // selected in a context that is given back.
        SelectObject(dc, old);
        ReleaseDC(bar->Handle(), dc);
        if (pictureWidth == 280) {
            EXPECT_TRUE(wrapped) << "some prompts need a second line in a narrow window";
        }
        CurrentToolHost().SetStatusText(3, "Ok");
        EXPECT_EQ(bar->Height(), oneLine) << "a short prompt takes one line again";
        EXPECT_EQ(bar->ShownText(3), "Ok");
    }
}

TEST_F(ImageWindows, ZoomClickWithAndWithoutShift) {
    New(300, 200);
    // Shift adds one more step to the one the up-down has made: from 4 it goes to 5 and the click
    // makes it 6. At the ends the extra step is held back: 31 moves to 32 and stays there, -7
    // moves to -8 and stays there. Without Shift the click leaves the move alone, 4 to 3.
    struct Case {
        int start;
        TUDBtnType button;
        bool shift;
        int expected;
    } cases[] = {{31, btNext, true, 32}, {-7, btPrev, true, -8}, {4, btNext, true, 6}, {4, btPrev, false, 3}};
    for (const Case& c : cases) {
        BYTE keys[256];
        GetKeyboardState(keys);
        // The high bit, 0x80, marks a key as held down in the thread's key table. It is cleared
        // again after the click so that later cases and tests do not run with Shift down.
        keys[VK_SHIFT] = c.shift ? 0x80 : 0;
        SetKeyboardState(keys);
        // The up-down has already moved by one when its click event comes.
        MainForm->Zoom->SetPosition(c.start + (c.button == btNext ? 1 : -1));
        MainForm->ZoomClick(MainForm->Zoom, c.button);
        EXPECT_EQ(MainForm->Zoom->Position(), c.expected) << c.start;
        EXPECT_EQ(ActiveImageForm->zoomPos, c.expected) << c.start;
        keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
    }
}

TEST_F(ImageWindows, RelinkingFollowsTheWindowsAndForgetsClosedOnes) {
    auto [a, b] = SideBySide();
    ASSERT_EQ(a->neighbours.size(), 1u);
    EXPECT_EQ(a->neighbours[0].window, b);
    // Sides are seen from the window that holds the link: b lies to the right of a, side 1, and a
    // lies to the left of b, side 3.
    EXPECT_EQ(a->neighbours[0].side, 1);
    ASSERT_EQ(b->neighbours.size(), 1u);
    EXPECT_EQ(b->neighbours[0].side, 3);
    CloseAndWait(b);
    // No rebuild is called here, so the closing itself has to drop the link. Otherwise a would
    // keep a pointer to a form that is gone.
    EXPECT_TRUE(a->neighbours.empty());
}

TEST_F(ImageWindows, LinkedResizeThroughTheSizingMessage) {
    auto [a, b] = SideBySide();
    // The rectangle Windows would propose while the right edge of a is dragged from 400 to 450.
    // The neighbour gives up those 50 pixels: its left edge goes to 450 and its width from 300 to
    // 250, so its right edge stays at 700.
    RECT r{0, 100, 450, 400};
    ResizeNeigh = true;
    SendMessageW(a->Handle(), WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.right, 450);
    EXPECT_EQ(b->Left(), 450);
    EXPECT_EQ(b->Width(), 250);
    // The resize moves windows without relinking them, and this flag notes that the stored links
    // no longer match the positions.
    EXPECT_TRUE(NeighboursStale);
    // Switched off: the neighbour stays.
    ResizeNeigh = false;
    r = RECT{0, 100, 500, 400};
    SendMessageW(a->Handle(), WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(b->Left(), 450);
    ResizeNeigh = true;
}

TEST_F(ImageWindows, MaximisedPlacementFillsTheWorkAreaBelowTheStrip) {
    New();
    MINMAXINFO info{};
    SendMessageW(ActiveImageForm->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // The window reaches past the work area so that its frame lies outside: 4 pixels on the left
    // and, with 10 added to the width, 6 on the right. With the strip at the top of the work area,
    // the height ends 6 below the bottom: - 1 for the shared row and + 7.
    EXPECT_EQ(info.ptMaxPosition.x, WorkArea.left - 4);
    EXPECT_EQ(info.ptMaxPosition.y, MainForm->Top() + MainForm->Height() - 1);
    EXPECT_EQ(info.ptMaxSize.x, WorkArea.right - WorkArea.left + 10);
    EXPECT_EQ(info.ptMaxSize.y, WorkArea.bottom - WorkArea.top - MainForm->Height() + 7);
}

// In the background the active image window's caption greys with the
// strip's, and comes back when the program is active again; the window need
// not have the system's focus to look active.
TEST_F(ImageWindows, ActiveWindowsCaptionGreysInTheBackground) {
    // Two colours that cannot be taken for each other or for the system colours, so the checks
    // show which of the two was copied into the caption.
    ActiveCaptionColor = 0x123456;
    InactiveCaptionColor = 0x654321;
    New(64, 48);
    New(64, 48);
    TImageForm* current = ActiveImageForm;
    TImageForm* other = ImageForms[0];
    // The handlers are called directly, so the test does not depend on the program really gaining
    // or losing the foreground. The third step shows that the greying works again after a return
    // to the front.
    struct Step {
        const char* what;
        void (TMainForm::*handler)(TObject*);
        TColor begin, end;
    } steps[] = {
        {"to the background", &TMainForm::AppDeactivate, clInactiveCaption, 0x654321},
        {"back to the front", &TMainForm::AppActivate, clActiveCaption, 0x123456},
        {"to the background again", &TMainForm::AppDeactivate, clInactiveCaption, 0x654321},
    };
    for (const Step& s : steps) {
        (MainForm->*s.handler)(Application);
        EXPECT_EQ(current->Cap->InactiveBeginColor, s.begin) << s.what;
        EXPECT_EQ(current->Cap->InactiveEndColor, s.end) << s.what;
        // Its active look stays active: it marks the program's document.
        EXPECT_EQ(current->Cap->ActiveBeginColor, clActiveCaption) << s.what;
        // Another image window keeps the inactive look it has anyway.
        EXPECT_EQ(other->Cap->InactiveBeginColor, clInactiveCaption) << s.what;
        EXPECT_EQ(other->Cap->ActiveBeginColor, clInactiveCaption) << s.what;
    }
}

// Every bar docked in the window lies whole inside its dock, and the picture
// area beside the docks keeps the minimum size.
::testing::AssertionResult ShowsDockedBarsWhole(TImageForm* f) {
    // Stops at the first bar that ends below its dock and names it with the sizes. Returning an
    // AssertionResult instead of asserting lets the caller add its own case text to the message.
    for (TDock97* dock : {f->LeftDock, f->RightDock})
        for (TToolbar97* bar : dock->Toolbars())
            if (bar->Top() + bar->Height() > dock->Height())
                return ::testing::AssertionFailure()
                       << bar->Caption() << " reaches " << bar->Top() + bar->Height() << ", its dock is "
                       << dock->Height() << " high (window " << f->Width() << "x" << f->Height() << ")";
    // What the two docks leave of the window's outer width, so the frame is included. Less than
    // 192 fails even when the bars themselves fit.
    const int pictureArea = f->Width() - f->LeftDock->Width() - f->RightDock->Width();
    if (pictureArea < 192) return ::testing::AssertionFailure() << "picture area " << pictureArea << " wide";
    return ::testing::AssertionSuccess();
}

// Small pictures (a paste as new, a crop, a brush made an image) get windows
// that show the docked Tools and Palette bars whole, and so does fitting the
// window to its picture afterwards.
TEST_F(ImageWindows, SmallPicturesGetWindowsThatShowTheDockedBarsWhole) {
    // With this set, a new window takes the visible bars into its own docks. The windows of
    // earlier cases stay open, so for each case the bars have to move over from the one before,
    // which the two assertions on the docks confirm.
    AlwaysDock = true;
    MainForm->Toolbar->SetVisible(true);
    MainForm->Palettebar->SetVisible(true);
    struct Case {
        const char* what;
        int width, height;
    } cases[] = {{"paste as new", 70, 46}, {"crop", 32, 23}, {"brush to image", 73, 49}, {"one pixel", 1, 1},
                 {"a wide strip", 900, 3}};
    for (const Case& c : cases) {
        New(c.width, c.height);
        TImageForm* f = ActiveImageForm;
        ASSERT_EQ(f->LeftDock->Toolbars().size(), 1u) << c.what;
        ASSERT_EQ(f->RightDock->Toolbars().size(), 1u) << c.what;
        EXPECT_TRUE(ShowsDockedBarsWhole(f)) << c.what;
        // Fitting to a tiny picture would shrink the window below what the bars need, so the same
        // check is made again after it.
        MainForm->FitToImage1Click(nullptr);
        EXPECT_TRUE(ShowsDockedBarsWhole(f)) << c.what << ", fitted";
        // The picture is shown whole, centred in the room it has.
        EXPECT_LE(f->ShowBuf->Width(), f->MaxSize->ClientWidth()) << c.what;
        EXPECT_LE(f->ShowBuf->Height(), f->MaxSize->ClientHeight()) << c.what;
    }
    // A bar docked into a window too small for it makes the window grow.
    AlwaysDock = false;
    // Floating the bar and switching AlwaysDock off lets the next window open with an empty left
    // dock. It then starts at a size that takes no account of the bar.
    MainForm->Toolbar->Float();
    New(40, 30);
    TImageForm* small = ActiveImageForm;
    ASSERT_TRUE(small->LeftDock->Toolbars().empty());
    ASSERT_TRUE(MainForm->Toolbar->DockTo(small->LeftDock));
    EXPECT_TRUE(ShowsDockedBarsWhole(small));
    MINMAXINFO info{};
    SendMessageW(small->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // The window's height less the dock's is what lies outside the dock, and the bar's height
    // comes on top. With a window of 300, a dock of 240 and a bar of 200, the minimum must be at
    // least 260, so dragging cannot cut the bar off again.
    EXPECT_GE(info.ptMinTrackSize.y, small->Height() - small->LeftDock->Height() + MainForm->Toolbar->Height());
}

// The strip grows a row for an option bar and another for the grid bar: the
// windows below it move down out of its way, and back when it shrinks.
TEST_F(ImageWindows, ImageWindowsKeepClearOfTheGrowingStrip) {
    MainForm->SetBounds(0, 0, 700, 80);
    MainForm->Show();
    MainForm->FitToToolbars();
    New(200, 100);
    TImageForm* parked = ActiveImageForm;
    New(200, 100);
    TImageForm* below = ActiveImageForm;
    // Placed well under the strip, even once it has grown, to show that only windows in the way
    // are moved.
    below->SetBounds(300, 400, below->Width(), below->Height());
    parked->Show();
    below->Show();
    const int parkedTop = parked->Top(), belowTop = below->Top();
    ASSERT_EQ(parkedTop, MainForm->Top() + MainForm->Height() - 1);
    // Worked out anew at each call, because the strip's height changes during the test.
    auto lastRow = [] { return MainForm->Top() + MainForm->Height() - 1; };

    MainForm->GridBar->DockRow = 1;
    MainForm->GridBar->Show();
    MainForm->GridBar->AdjustSize();
    MainForm->FitToToolbars();
    // If the strip had not grown, the checks after this would hold without any window having
    // moved.
    ASSERT_GT(lastRow(), parkedTop) << "the strip grew";
    EXPECT_EQ(parked->Top(), lastRow());
    EXPECT_EQ(below->Top(), belowTop);
    // Besides the forms' own numbers, the real screen rectangles are compared, which shows that
    // the bar is not covered by the window.
    RECT grid{}, image{};
    GetWindowRect(MainForm->GridBar->Handle(), &grid);
    GetWindowRect(parked->Handle(), &image);
    EXPECT_GE(image.top, grid.bottom) << "the grid bar shows whole above the window";

    MainForm->GridBar->Hide();
    MainForm->FitToToolbars();
    EXPECT_EQ(parked->Top(), parkedTop) << "back under the strip";
    EXPECT_EQ(below->Top(), belowTop);
}

TEST_F(ImageWindows, NoviceLevelHidesTheSettingButtons) {
    // The level is set before the window is made, as the form arranges its buttons then. Hiding
    // them narrows the first panel from 44 to 16, and the Tag of the progress bar has to carry the
    // same number.
    struct Case {
        int level;
        bool visible;
        int panelWidth;
    } cases[] = {{1, true, 44}, {0, false, 16}};
    for (const Case& c : cases) {
        Level = c.level;
        New();
        TImageForm* f = ActiveImageForm;
        EXPECT_EQ(f->AntiAliasBtn->Visible(), c.visible) << c.level;
        EXPECT_EQ(f->InstBrushBtn->Visible(), c.visible) << c.level;
        EXPECT_EQ(f->StatusBar->Panels[0]->Width(), c.panelWidth) << c.level;
        EXPECT_EQ(f->ProgressBar->Tag, c.visible ? 44 : 16) << c.level;
        EXPECT_FALSE(f->ProgressBar->Visible());
        EXPECT_FALSE(f->CancelProgressBtn->Visible());
    }
}

TEST_F(ImageWindows, ASelectionShowsMarchingAntsOnTheView) {
    // A mid grey picture makes the ants stand out, as they are drawn in pure black and white. The
    // colour is put back once the document has been filled.
    MainForm->BackCol->SetColor(RGB(0x80, 0x80, 0x80));
    New(416, 312);
    MainForm->BackCol->SetColor(clBlack);
    TImageForm* f = ActiveImageForm;
    UDBuffer& doc = f->document;
    f->Show();
    // A selection is the tag on its pixels together with the bounds, which are inclusive: 100 to
    // 199 is 100 columns. The tag is added with an OR so that the colour stays. Tracing uses both
    // to build the outline, and only then can it be scaled to the view.
    for (int y = 50; y <= 149; ++y)
        for (int x = 100; x <= 199; ++x) *doc.At(x, y) |= PixelTag::Selected;
    doc.selLeft = 100;
    doc.selRight = 199;
    doc.selTop = 50;
    doc.selBottom = 149;
    TraceSelection(doc, false);
    ScaleOutline(doc);
    ASSERT_NE(doc.viewOutline, nullptr);
    // At this width the view is shown at zoom 1, so picture coordinates can be used directly for
    // reading the screen below.
    ASSERT_EQ(f->ShowBuf->Width(), 416);
    // Gives the window 300 ms to paint itself. The ants are then drawn once more, so that the
    // pixels read next include them.
    DWORD until = GetTickCount() + 300;
    PumpUntil([&] { return GetTickCount() > until; });
    DrawMarchingAnts(doc, false);

    HDC dc = GetDC(f->ShowBuf->Handle());
    // Each entry is a run of n pixels from x0, y0 in steps of dx, dy. The two borders lie on the
    // first selected row and column. The other runs stay clear of the outline and must show
    // nothing but the grey.
    struct Line {
        const char* what;
        int x0, y0, dx, dy, n;
        bool ants;
    } lines[] = {
        {"top border", 100, 50, 1, 0, 100, true},
        {"left border", 100, 50, 0, 1, 100, true},
        {"inside the selection", 110, 100, 1, 0, 80, false},
        {"outside the selection", 250, 200, 1, 0, 100, false},
    };
    for (const Line& l : lines) {
        int grey = 0, blackOrWhite = 0, other = 0;
        for (int i = 0; i < l.n; ++i) {
            COLORREF c = GetPixel(dc, l.x0 + i * l.dx, l.y0 + i * l.dy);
            if (c == RGB(0x80, 0x80, 0x80)) ++grey;
            else if (c == RGB(0, 0, 0) || c == RGB(255, 255, 255)) ++blackOrWhite;
            else ++other;
        }
        EXPECT_EQ(other, 0) << l.what;
        if (l.ants) {
            // More than 33 of the 100 border pixels must be black or white. Asking for a part and
            // not for all leaves room for dashes that let the picture show through.
            EXPECT_GT(blackOrWhite, l.n / 3) << l.what;
        } else {
            EXPECT_EQ(grey, l.n) << l.what;
        }
    }
    ReleaseDC(f->ShowBuf->Handle(), dc);
}

}  // namespace
