// The expression filter editor on a real image window: opening, preview,
// OK and Cancel with the undo history, runs stopped or interrupted, syntax
// marks, files and the plug-in maker.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/loop_keys.h"
#include "app/main_form_fixture.h"
#include "app/tool_support/logging_tool.h"
#include "button.h"
#include "check_box.h"
#include "document/undo.h"
#include "edit.h"
#include "expr_run.h"
#include "ff_filter.h"
#include "ff_form.h"
#include "label.h"
#include "lang/lang.h"
#include "memo.h"
#include "menu.h"
#include "run_environment.h"
#include "scroll_bar.h"
#include "spin_edit.h"
#include "settings/settings.h"
#include "shell/long_operation.h"
#include "shell/progress.h"
#include "ui/pump.h"
#include "utf8.h"
#include "view/view_control.h"

namespace {

// Drives the expression filter editor through a real main window and image windows, and compares
// the image byte for byte before and after each action. The fixture installs the undo hooks, the
// run environment and a message box that only records its text, and puts them back afterwards. A
// typical test makes a noise image, opens the editor by selecting its tool, sets formulas, then
// presses Preview, OK or Cancel and looks at the pixels, the undo list and FFFilterTool. FFState
// and FilterSliderValues outlive the dialog, so they are reset around each test. Runs are
// interrupted by posting a window message before the preview starts, which the run handles while
// it reports progress.
std::vector<std::string> UndoKeys(const UDBuffer& d) {
    std::vector<std::string> keys;
    for (UndoEntry* e = d.undoList; e; e = e->older) keys.push_back(e->key);
    return keys;
}

// Copies the image row by row, so pixel (x, y) is at y * width + x. The whole 32 bits are taken,
// so a comparison also covers the tag bits.
std::vector<uint32_t> Pixels(const Buffer& b) {
    std::vector<uint32_t> v;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) v.push_back(*b.At(x, y));
    return v;
}

// A folder of the test's own; removes only the files the test names.
class TestFolder {
public:
    // The process id keeps test programs running side by side apart, and the counter keeps folders
    // within one process apart.
    TestFolder() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The path ends in a backslash, so a file name can be appended to it directly.
        path_ = WideToUtf8(temp) + "qxff" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++count_) + "\\";
        CreateDirectoryW(Utf8ToWide(path_).c_str(), nullptr);
    }
    // A folder can be removed only when it is empty, so the files go first. Deleting a name that
    // was registered but never created fails without harm, which lets tests register files that
    // are meant to be absent.
    ~TestFolder() {
        for (const std::string& f : made_) DeleteFileW(Utf8ToWide(path_ + f).c_str());
        RemoveDirectoryW(Utf8ToWide(path_).c_str());
    }
    // The full name of a file the folder will remove.
    std::string File(const std::string& name) {
        // Registers the name without creating the file. Asking for the same name again only adds a
        // second deletion attempt.
        made_.push_back(name);
        return path_ + name;
    }
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW(Utf8ToWide(path_ + "*").c_str(), &data);
        // No search handle was opened in this case, so there is nothing to close and the list is
        // returned empty.
        if (h == INVALID_HANDLE_VALUE) return names;
        do {
            std::string n = WideToUtf8(data.cFileName);
            if (n != "." && n != "..") names.push_back(n);
        } while (FindNextFileW(h, &data));
        FindClose(h);
        return names;
    }

private:
    static inline int count_ = 0;
    std::string path_;
    std::vector<std::string> made_;
};

// Binary mode keeps line ends as given. The filter files depend on this, since carriage returns
// and line feeds are both used in the tests.
void WriteBytes(const std::string& name, const std::string& bytes) {
    std::ofstream out(std::filesystem::path(Utf8ToWide(name)), std::ios::binary);
    out << bytes;
}

std::string ReadBytes(const std::string& name) {
    std::ifstream in(std::filesystem::path(Utf8ToWide(name)), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FFEditorTest : public MainFormTest {
protected:
    void SetUp() override {
        // Saved before InstallDocumentUndo replaces the hooks, since TearDown has to put back the
        // ones that were there earlier.
        hooks_ = DocumentUndo;
        InstallDocumentUndo();
        UndoMem = 1 << 20;
        UndoDisk = 1 << 20;
        FFState = FFStoredState{};
        std::memset(FilterSliderValues, 0, sizeof FilterSliderValues);
        // The environment is a member of the fixture, so it lives as long as the pointer to it is
        // installed; TearDown takes it out again before the member goes.
        previousEnvironment_ = SetExprRunEnvironment(&environment_);
        startup::InstallProgressCallbacks();
        // Stands in for the message box: a real one would block the test waiting for a click.
        // Texts collect in messages, and the caller is told that OK was pressed.
        previousBox_ = SetLangMessageBoxFunc([this](const std::string& text, const std::string&, UINT) {
            messages.push_back(text);
            return IDOK;
        });
        // Gives the editor a tool to return to. Tests check that plain is current again after
        // Cancel.
        SelectTool(&plain, true, -1);
    }
    void TearDown() override {
        // Closes an editor that a test left open, while the image, the undo hooks and the
        // environment it may use are still in place.
        if (CurrentTool == &FFFilterTool) SelectTool(&plain, true, -1);
        Application->FreeReleasedForms();
        if (ActiveImage) {
            while (ActiveImage->undoList) DropUndo(*ActiveImage);
            while (ActiveImage->redoList) DropRedo(*ActiveImage);
        }
        SetLangMessageBoxFunc(previousBox_);
        SetExprRunEnvironment(previousEnvironment_);
        FFState = FFStoredState{};
        std::memset(FilterSliderValues, 0, sizeof FilterSliderValues);
        MainFormTest::TearDown();
        // Comes after the base class has torn down its windows, so the document hooks from SetUp
        // stay in force while images are being closed.
        DocumentUndo = hooks_;
    }

    // An image window with noise, some pixels carrying tag bits.
    UDBuffer& Image(int width, int height, uint32_t seed = 7) {
        // The new window becomes the active one, which is why the pixels are then written through
        // ActiveImage.
        NewImageWindow(width, height, "");
        std::mt19937 rng(seed);
        // Colours are random in the low 24 bits only. Pixels where x + y is a multiple of 5 carry
        // the Transparent tag, so a filter that damages tags is noticed.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                *ActiveImage->At(x, y) = (uint32_t(rng()) & 0x00FFFFFF) | ((x + y) % 5 == 0 ? PixelTag::Transparent : 0);
        return *ActiveImage;
    }
    // Selecting the tool is what creates the form. The reference is good for one opening: OK and
    // Cancel end it, and FreeReleasedForms then disposes of the closed form.
    TFFactForm& Open() {
        SelectTool(&FFFilterTool, true, -1);
        EXPECT_NE(FFactForm, nullptr);
        return *FFactForm;
    }
    // Each SetText acts like an edit by the user, so the channel is compiled again and its syntax
    // mark updated before this returns.
    static void SetFormulas(TFFactForm& f, const std::string& r, const std::string& g, const std::string& b) {
        f.RedCh->SetText(r);
        f.GreenCh->SetText(g);
        f.BlueCh->SetText(b);
    }

    std::vector<std::string> messages;
    ToolLog log;
    LoggingTool plain{"plainTool", log};

private:
    // Value of DocumentUndo from before SetUp, copied and not pointed to.
    DocumentUndoHooks hooks_;
    ProgramRunEnvironment environment_;
    ExprRunEnvironment* previousEnvironment_ = nullptr;
    LangMessageBoxFunc previousBox_;
};

// The image is scaled up or down until one side meets its limit, the fraction is dropped, and no
// side falls below 1. 100 x 400 gives a height of 90 and a width of 22.5, cut to 22; 1000 x 1
// gives 0.12 for the height, raised to 1.
TEST(FFThumbnail, FitsTheImageInto120By90) {
    const struct {
        int w, h, tw, th;
    } cases[] = {
        {40, 30, 120, 90},  {400, 100, 120, 30}, {100, 400, 22, 90}, {1, 1000, 1, 90},
        {1000, 1, 120, 1},  {120, 90, 120, 90},  {7, 3, 120, 51},    {3000, 2000, 120, 80},
    };
    for (const auto& c : cases) {
        const Pair<int> size = FFThumbnailSize(c.w, c.h);
        EXPECT_EQ(size.x, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(size.y, c.th) << c.w << "x" << c.h;
    }
}

TEST_F(FFEditorTest, OpeningShowsTheStoredFilterAndAThumbnail) {
    Image(40, 20);
    // Stored before Open, because the form fills its boxes and sliders from FFState and
    // FilterSliderValues while it opens.
    FFState.filter.red = "255-r";
    FFState.filter.title = "Negative";
    FFState.filter.names[2] = "Amount";
    FilterSliderValues[2] = 77;
    TFFactForm& f = Open();
    EXPECT_EQ(f.RedCh->Text(), "255-r");
    EXPECT_EQ(f.Title->Text(), "Negative");
    EXPECT_EQ(f.SliderName[2]->Text(), "Amount");
    EXPECT_EQ(f.Slider[2]->Position(), 77);
    EXPECT_EQ(f.SliderValue[2]->Caption(), "77");
    for (int i = 0; i < 8; ++i) {
        // The slider names are typed in a fixed-pitch face; the window has it.
        ASSERT_NE(f.SliderName[i]->OwnFont(), nullptr) << i;
        EXPECT_EQ(f.SliderName[i]->OwnFont()->Name(), "Courier New") << i;
        EXPECT_EQ(f.SliderName[i]->OwnFont()->Size(), 9) << i;
        // OwnFont is only the control's own record; asking the window for its font handle shows
        // that the face really reached the Windows control.
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(f.SliderName[i]->Handle(), WM_GETFONT, 0, 0)),
                  const_cast<TFont*>(f.SliderName[i]->OwnFont())->Handle())
            << i;
    }
    // 40 x 20 grows by 3 to 120 x 60, so the width decides and 30 of the 90 rows are unused.
    EXPECT_EQ(f.Thumbnail().Width(), 120);
    EXPECT_EQ(f.Thumbnail().Height(), 60);
    EXPECT_EQ(f.InstPreviewBuf->Left(), 2);
    EXPECT_EQ(f.InstPreviewBuf->Top(), 17);
    // The instant preview shows the negative of the thumbnail.
    const uint32_t t = *f.Thumbnail().At(5, 5), p = *f.PreviewBuffer().At(5, 5);
    // Only red has a changed formula. Its byte becomes 255 minus the old one, while green and blue
    // must come through as they were.
    EXPECT_EQ(p & 0xFFFFFF, (0xFF0000 - (t & 0xFF0000)) | (t & 0xFFFF));
    // The open editor owes the document a restore on closing, even though nothing was previewed
    // yet. The thumbnail preview does not count as a preview of the document, so FFactPreviewDone
    // stays 0.
    EXPECT_EQ(FFFilterTool.restore, 1);
    EXPECT_EQ(FFFilterTool.FFactPreviewDone, 0);
}

// Cancel has to bring back the document from the backup, leave no undo state and return to the
// earlier tool, while keeping what was typed.
TEST_F(FFEditorTest, CancelAfterPreviewRestoresEveryByte) {
    UDBuffer& doc = Image(64, 48);
    const std::vector<uint32_t> before = Pixels(doc);
    TFFactForm& f = Open();
    SetFormulas(f, "255-r", "g/2", "b+ctl(0)");
    f.Slider[0]->SetPosition(40);
    ASSERT_TRUE(f.PreviewBtnClick(f.PreviewBtn));
    EXPECT_NE(Pixels(doc), before);
    // The formulas change the colours only. Tag bits must survive the preview itself and not just
    // the restore.
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(Pixels(doc)[i] & PixelTag::TagMask, before[i] & PixelTag::TagMask) << i;
    f.CancelBtn->Click();
    EXPECT_EQ(FFactForm, nullptr);
    EXPECT_EQ(CurrentTool, &plain);
    EXPECT_EQ(Pixels(doc), before);
    EXPECT_EQ(doc.undoList, nullptr);
    // The texts and sliders live on for the next opening.
    EXPECT_EQ(FFState.filter.green, "g/2");
    EXPECT_EQ(FilterSliderValues[0], 40);
}

// OK after a finished preview accepts the pixels on screen, and the undo state it adds must hold
// the image from before the preview, not the previewed one.
TEST_F(FFEditorTest, OkKeepsTheShownImageWithOneUndoState) {
    UDBuffer& doc = Image(32, 24);
    const std::vector<uint32_t> before = Pixels(doc);
    const int changes = doc.changes;
    TFFactForm& f = Open();
    SetFormulas(f, "b", "r", "g");
    ASSERT_TRUE(f.PreviewBtnClick(f.PreviewBtn));
    // OK after a preview does not run again: a pixel changed since stays.
    *doc.At(3, 3) = 0x123456;
    f.OkBtn->Click();
    EXPECT_EQ(FFactForm, nullptr);
    EXPECT_EQ(*doc.At(3, 3), 0x123456u);
    // The formulas rotate the channels: new red is the old blue, new green the old red, new blue
    // the old green. Index 3 * 32 + 4 is pixel (4, 3) in the 32 wide copy.
    EXPECT_EQ(*doc.At(4, 3) & 0xFFFFFF, ((before[3 * 32 + 4] & 0xFF) << 16) | ((before[3 * 32 + 4] >> 16 & 0xFF) << 8) |
                                            (before[3 * 32 + 4] >> 8 & 0xFF));
    EXPECT_EQ(doc.changes, changes + 1);
    ASSERT_NE(doc.undoList, nullptr);
    EXPECT_EQ(doc.undoList->key, "FilterFact");
    // Preview and OK together make a single state, so one undo step is enough to get back to the
    // start.
    EXPECT_EQ(doc.undoList->older, nullptr);
    ASSERT_TRUE(UndoStep(doc, true));
    EXPECT_EQ(Pixels(doc), before);
}

// A pixel changed by hand shows whether a run took place: it survives when the preview is skipped
// and is overwritten when the filter runs.
TEST_F(FFEditorTest, PreviewRunsOnceUntilSomethingChanges) {
    UDBuffer& doc = Image(16, 16);
    TFFactForm& f = Open();
    SetFormulas(f, "ctl(1)", "0", "0");
    ASSERT_TRUE(f.PreviewBtnClick(f.PreviewBtn));
    EXPECT_EQ(*doc.At(0, 0) & 0xFFFFFF, 0u);
    // A second preview without a change leaves a changed pixel alone...
    *doc.At(1, 1) = 0x00ABCDEF;
    ASSERT_TRUE(f.PreviewBtnClick(f.PreviewBtn));
    EXPECT_EQ(*doc.At(1, 1), 0x00ABCDEFu);
    // ...a moved slider runs again, from the backup.
    f.Slider[1]->SetPosition(200);
    // Moving the slider alone clears the mark of a finished preview; the next click then runs the
    // filter again.
    EXPECT_EQ(FFFilterTool.FFactPreviewDone, 0);
    ASSERT_TRUE(f.PreviewBtnClick(f.PreviewBtn));
    // ctl(1) is now 200 and sits in the red byte, so both the hand-changed pixel and an ordinary
    // one become 200 << 16.
    EXPECT_EQ(*doc.At(1, 1) & 0xFFFFFF, 200u << 16);
    EXPECT_EQ(*doc.At(0, 0) & 0xFFFFFF, 200u << 16);
}

TEST_F(FFEditorTest, WithASelectionOnlySelectedPixelsChangeAndTagsStay) {
    UDBuffer& doc = Image(20, 20);
    for (int y = 5; y <= 9; ++y)
        for (int x = 4; x <= 12; ++x) *doc.At(x, y) |= PixelTag::Selected;
    // The bounds are inclusive, matching the loops above: columns 4 to 12 and rows 5 to 9.
    doc.selLeft = 4, doc.selTop = 5, doc.selRight = 12, doc.selBottom = 9;
    // Setting tags and bounds is not enough for a selection made by hand; the outline has to be
    // traced from them as well.
    TraceSelection(doc, false);
    ASSERT_NE(doc.outline, nullptr);
    const std::vector<uint32_t> before = Pixels(doc);
    TFFactForm& f = Open();
    SetFormulas(f, "0", "0", "255");
    // No preview came first, so OK itself runs the filter here.
    f.OkBtn->Click();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const uint32_t was = before[size_t(y) * 20 + size_t(x)], now = *doc.At(x, y);
            const bool selected = (was & PixelTag::Selected) != 0;
            EXPECT_EQ(now & PixelTag::TagMask, was & PixelTag::TagMask) << x << "," << y;
            // Formulas 0, 0, 255 give plain blue, 0x0000FF, inside the selection. Outside it the
            // old colour has to stay.
            EXPECT_EQ(now & 0xFFFFFF, selected ? 0xFFu : was & 0xFFFFFF) << x << "," << y;
        }
    ASSERT_NE(doc.undoList, nullptr);
    // The undo state covers just the selection's rectangle, yet undoing it must still give back
    // the whole image, as the last comparison shows.
    EXPECT_EQ(doc.undoList->left, 4);
    EXPECT_EQ(doc.undoList->right, 12);
    EXPECT_EQ(doc.undoList->top, 5);
    EXPECT_EQ(doc.undoList->bottom, 9);
    ASSERT_TRUE(UndoStep(doc, true));
    EXPECT_EQ(Pixels(doc), before);
}

// The pixel heap that fails every request while `failing` is set.
bool gFailing = false;
// Holds the heap that was installed before. The two functions below pass requests on to it, so
// blocks obtained earlier can still be released correctly.
PixelHeap gHeap;
void* FailingGet(size_t bytes) { return gFailing ? nullptr : gHeap.get(bytes); }
void PassRelease(void* block) { gHeap.release(block); }

// OK must save the undo state before it changes the image. When neither memory nor disk can take
// the state, OK is refused and the user can go on in the same dialog.
TEST_F(FFEditorTest, AFailedUndoPushChangesNothing) {
    UDBuffer& doc = Image(16, 12);
    const std::vector<uint32_t> before = Pixels(doc);
    TFFactForm& f = Open();
    SetFormulas(f, "255", "255", "255");
    // Neither memory nor a swap file can hold the state.
    const std::string undoDir = UndoDir;
    UndoDir = "Q:\\no such folder\\";
    // SetPixelHeap returns the heap it replaces. gHeap has to receive it before a request comes
    // in, since FailingGet and PassRelease both go through it.
    gHeap = Buffer::SetPixelHeap(PixelHeap{&FailingGet, &PassRelease});
    gFailing = true;
    f.OkBtn->Click();
    // Requests work again before the checks, so that the comparison and the later preview are not
    // affected by the forced failure.
    gFailing = false;
    Buffer::SetPixelHeap(gHeap);
    UndoDir = undoDir;
    // Refused: no state, the image untouched, the dialog still open.
    EXPECT_EQ(doc.undoList, nullptr);
    EXPECT_EQ(Pixels(doc), before);
    ASSERT_EQ(FFactForm, &f);
    // The restore is still owed after the refusal; without it, the Cancel at the end would leave
    // the previewed image in place.
    EXPECT_EQ(FFFilterTool.restore, 1);
    // A preview then shows the filter, and closing puts the image back.
    ASSERT_TRUE(f.PreviewBtnClick(f.PreviewBtn));
    EXPECT_EQ(*doc.At(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    f.CancelBtn->Click();
    EXPECT_EQ(Pixels(doc), before);
}

// Something arrives while a preview runs on the image; the run's first
// progress step handles it.
struct Interruption {
    const char* what;
    // Only posts a message, so that it waits in the queue until the preview that starts afterwards
    // lets messages through.
    std::function<void(FFEditorTest&, TFFactForm&)> post;
    // Tells the two expected outcomes apart: either the run stops and the editor stays usable, or
    // the editor closes and the image is restored.
    bool dialogStays;
};

// Goes through four ways to disturb a run. A form must not be destroyed while its own filter loop
// is still on the stack, so closing it or choosing another tool has to wait until the run has
// ended.
TEST_F(FFEditorTest, RunsInterruptedStopAndFinishSafely) {
    ToolLog otherLog;
    LoggingTool other{"otherTool", otherLog};
    constexpr UINT kAct = WM_APP + 77;
    const Interruption cases[] = {
        {"Esc", [](FFEditorTest&, TFFactForm& f) { PostMessageW(f.Handle(), WM_KEYDOWN, VK_ESCAPE, 0); }, true},
        {"Stop button", [](FFEditorTest&, TFFactForm& f) {
             // A click on the preview button during a run means stop. It is wrapped in a message
             // handler so that it happens inside the run and not before it.
             f.HandleMessageNumber(kAct, [&f](TMessage&) { f.PreviewBtn->Click(); });
             PostMessageW(f.Handle(), kAct, 0, 0);
         }, true},
        {"closing the dialog", [](FFEditorTest&, TFFactForm& f) { PostMessageW(f.Handle(), WM_CLOSE, 0, 0); }, false},
        {"another tool", [&other](FFEditorTest&, TFFactForm& f) {
             f.HandleMessageNumber(kAct, [&other](TMessage&) { SelectTool(&other, true, -1); });
             PostMessageW(f.Handle(), kAct, 0, 0);
         }, false},
    };
    for (const Interruption& c : cases) {
        CloseAllImageWindows();
        SelectTool(&plain, true, -1);
        // The picture is tall enough for the run to report progress before its last row; a small
        // one could be finished before the message is handled.
        UDBuffer& doc = Image(300, 400);
        const std::vector<uint32_t> before = Pixels(doc);
        TFFactForm& f = Open();
        SetFormulas(f, "255-r", "255-g", "255-b");
        c.post(*this, f);
        // The result is not checked, because in two of the cases the editor closes as part of this
        // call. The checks below look at the state it leaves.
        f.PreviewBtnClick(f.PreviewBtn);
        EXPECT_FALSE(LongOperationRunning()) << c.what;
        if (c.dialogStays) {
            ASSERT_EQ(FFactForm, &f) << c.what;
            EXPECT_FALSE(f.running) << c.what;
            EXPECT_TRUE(f.OkBtn->Enabled()) << c.what;
            // Stopped after the first rows: the last row is as it was, and
            // the image does not count as previewed.
            EXPECT_EQ(FFFilterTool.FFactPreviewDone, 0) << c.what;
            const std::vector<uint32_t> now = Pixels(doc);
            // The first pixel is changed and the last is not, which shows that the run had started
            // and was cut short.
            EXPECT_NE(now[0], before[0]) << c.what;
            EXPECT_EQ(now.back(), before.back()) << c.what;
            // OK filters the whole picture, not just the rows shown.
            f.OkBtn->Click();
            const std::vector<uint32_t> after = Pixels(doc);
            // 255 minus a byte equals flipping its bits, so the exclusive or with 0xFFFFFF gives
            // the expected colours and leaves the tags alone. A pixel filtered twice would be back
            // at its old value and fail here.
            for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], before[i] ^ 0xFFFFFFu) << c.what << " " << i;
            EXPECT_EQ(UndoKeys(doc), std::vector<std::string>{"FilterFact"}) << c.what;
        } else {
            // The close waited for the run, then put the image back.
            EXPECT_EQ(FFactForm, nullptr) << c.what;
            EXPECT_NE(CurrentTool, &FFFilterTool) << c.what;
            EXPECT_EQ(Pixels(doc), before) << c.what;
            // Closing also has to release the copy of the image, not just write it back.
            EXPECT_TRUE(FFFilterTool.backup.Empty()) << c.what;
        }
        // The closed form is disposed of here, between cases, when no call into it is running any
        // more.
        Application->FreeReleasedForms();
        while (doc.undoList) DropUndo(doc);
    }
    // The other tool goes with this test.
    SelectTool(&plain, true, -1);
}

// OK keeps the image as shown only when a finished preview of exactly the
// shown formulas and values covers it; a pixel changed after the preview
// tells which way OK went.
TEST_F(FFEditorTest, OkRunsTheWholeFilterUnlessAFinishedPreviewOfItCoversThePicture) {
    constexpr UINT kStop = WM_APP + 79;
    const auto esc = [](TFFactForm& f) { PostMessageW(f.Handle(), WM_KEYDOWN, VK_ESCAPE, 0); };
    const auto stopButton = [](TFFactForm& f) {
        f.HandleMessageNumber(kStop, [&f](TMessage&) { f.PreviewBtn->Click(); });
        PostMessageW(f.Handle(), kStop, 0, 0);
    };
    // Lets the uninterrupted case go through the same steps as the others, without a test for an
    // empty function.
    const auto nothing = [](TFFactForm&) {};
    struct Case {
        const char* what;
        std::function<void(TFFactForm&)> firstRun;  // posted before the first preview
        bool secondPreview;                         // a preview without interruption follows
        bool okKeepsTheShownImage;
    } cases[] = {
        {"finished preview", nothing, false, true},
        {"preview stopped by Esc", esc, false, false},
        {"preview stopped by the Stop button", stopButton, false, false},
        {"stopped, then previewed to the end", esc, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloseAllImageWindows();
        SelectTool(&plain, true, -1);
        UDBuffer& doc = Image(300, 400);
        const std::vector<uint32_t> before = Pixels(doc);
        TFFactForm& f = Open();
        SetFormulas(f, "255-r", "255-g", "255-b");
        c.firstRun(f);
        // A preview stopped by the user also returns true, so this result does not tell whether
        // the whole picture was covered.
        ASSERT_TRUE(f.PreviewBtnClick(f.PreviewBtn));
        if (c.secondPreview) ASSERT_TRUE(f.PreviewBtnClick(f.PreviewBtn));
        ASSERT_EQ(FFactForm, &f);
        // Placed in the last pixel, which a stopped run has not reached. The tags are kept, so
        // only the colour differs from what the filter would leave.
        const uint32_t marker = (*doc.At(299, 399) & PixelTag::TagMask) | 0x00123456;
        *doc.At(299, 399) = marker;
        f.OkBtn->Click();
        EXPECT_EQ(FFactForm, nullptr);
        const std::vector<uint32_t> after = Pixels(doc);
        // Leaves out the last pixel, which holds the marker and is checked separately below.
        for (size_t i = 0; i + 1 < after.size(); ++i) ASSERT_EQ(after[i], before[i] ^ 0xFFFFFFu) << i;
        // The marker survives if OK accepted the shown image. If OK ran the filter, it started
        // from the backup, so the result is the inverse of the old pixel and not of the marker.
        EXPECT_EQ(after.back(), c.okKeepsTheShownImage ? marker : before.back() ^ 0xFFFFFFu);
        EXPECT_EQ(UndoKeys(doc), std::vector<std::string>{"FilterFact"});
        Application->FreeReleasedForms();
        while (doc.undoList) DropUndo(doc);
    }
}

// A formula changed where no change event reaches the dialog still counts
// as another filter: OK runs what is shown.
TEST_F(FFEditorTest, OkAfterAChangeTheEditorWasNotToldOfRunsAgain) {
    UDBuffer& doc = Image(40, 30);
    const std::vector<uint32_t> before = Pixels(doc);
    TFFactForm& f = Open();
    SetFormulas(f, "255-r", "255-g", "255-b");
    ASSERT_TRUE(f.PreviewBtnClick(f.PreviewBtn));
    // The preview counts as finished, so without a comparison of the actual formulas and values OK
    // would take the image as shown.
    ASSERT_EQ(FFFilterTool.FFactPreviewDone, 1);
    // The value ctl(0) reads changes behind the slider's back.
    FilterSliderValues[0] = 9;
    *doc.At(0, 0) = (before[0] & PixelTag::TagMask) | 0x00ABCDEF;
    f.OkBtn->Click();
    // The marker is gone and the pixel is the inverse of the original. Slider 0 counts as a change
    // even though none of the three formulas reads it.
    EXPECT_EQ(*doc.At(0, 0), before[0] ^ 0xFFFFFFu);
}

// The switch arrives in the middle of a run on the first image. The run has to end and the first
// image has to be restored before the editor attaches itself to the second one.
TEST_F(FFEditorTest, SwitchingWindowsDuringARunWaitsForItsEnd) {
    UDBuffer& first = Image(300, 400, 1);
    const std::vector<uint32_t> firstBefore = Pixels(first);
    UDBuffer& second = Image(30, 20, 2);
    const std::vector<uint32_t> secondBefore = Pixels(second);
    // Creating the second window made it active, so the first is brought back before the editor
    // opens on it.
    ActivateImage(0);
    ASSERT_EQ(ActiveImage, &first);
    TFFactForm& f = Open();
    SetFormulas(f, "0", "0", "0");
    constexpr UINT kSwitch = WM_APP + 78;
    f.HandleMessageNumber(kSwitch, [](TMessage&) { ActivateImage(1); });
    PostMessageW(f.Handle(), kSwitch, 0, 0);
    f.PreviewBtnClick(f.PreviewBtn);
    // The first image is as it was; the editor is open again on the second.
    EXPECT_EQ(ActiveImage, &second);
    EXPECT_EQ(Pixels(first), firstBefore);
    ASSERT_NE(FFactForm, nullptr);
    EXPECT_NE(FFactForm, &f);
    // The tool must point to the new document; a later Cancel would otherwise write its backup
    // into the wrong image.
    EXPECT_EQ(FFFilterTool.document, &second);
    EXPECT_EQ(CurrentTool, &FFFilterTool);
    // Proves that the reopened editor works on the second image, with the formulas carried over
    // from the first: all zeros give black.
    ASSERT_TRUE(FFactForm->PreviewBtnClick(FFactForm->PreviewBtn));
    EXPECT_EQ(*second.At(0, 0) & 0xFFFFFF, 0u);
    FFactForm->CancelBtn->Click();
    EXPECT_EQ(Pixels(second), secondBefore);
}

// Goes through the menu item instead of SelectTool, so the link between the item and the editor is
// covered too.
TEST_F(FFEditorTest, TheImageMenuOpensTheEditor) {
    Image(8, 8);
    auto* item = form->Find<TMenuItem>("FilterFactory1");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->Enabled());
    item->Click();
    EXPECT_EQ(CurrentTool, &FFFilterTool);
    ASSERT_NE(FFactForm, nullptr);
    EXPECT_TRUE(FFactForm->Visible());
    FFactForm->CancelBtn->Click();
    EXPECT_EQ(FFactForm, nullptr);
    EXPECT_EQ(CurrentTool, &plain);
}

// The marks are judged per channel, and the last row returns to correct formulas to show that they
// disappear again.
TEST_F(FFEditorTest, SyntaxMarksFollowEachChannel) {
    Image(8, 8);
    TFFactForm& f = Open();
    const struct {
        const char* r;
        const char* g;
        const char* b;
        bool marks[3];
    } cases[] = {
        {"r", "g", "b", {false, false, false}},
        {"r+", "g", "b", {true, false, false}},
        {"r", "g*)", "b", {false, true, false}},
        {"(r", "g", "nosuch(1)", {true, false, true}},
        {"r", "g", "b", {false, false, false}},
    };
    for (const auto& c : cases) {
        SetFormulas(f, c.r, c.g, c.b);
        TLabel* labels[3] = {f.RedSyntax, f.GreenSyntax, f.BlueSyntax};
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(labels[ch]->Visible(), c.marks[ch]) << c.r << " " << c.g << " " << c.b << " channel " << ch;
            EXPECT_EQ(f.ChannelResult(ch).error, c.marks[ch]);
        }
    }
    // A click on the mark selects the failing token.
    SetFormulas(f, "r + g * ) + b", "g", "b");
    // The fault is the closing parenthesis, the ninth character. The blank before it belongs to
    // the marked part, so the parenthesis is the last character of the selection.
    const ChannelCompile& result = f.ChannelResult(0);
    ASSERT_TRUE(result.error);
    f.RedSyntax->OnClick(f.RedSyntax);
    EXPECT_EQ(f.RedCh->SelEnd(), result.errorEnd);
    EXPECT_EQ(f.RedCh->SelStart(), result.errorEnd - result.errorLength);
    EXPECT_EQ(f.RedCh->Text().substr(f.RedCh->SelStart(), f.RedCh->SelEnd() - f.RedCh->SelStart()).find(')'),
              result.errorLength - 1);
}

// Fields are filled, saved, overwritten with other values and loaded again, so a field the loader
// skips would keep the wrong value. Blanks around a formula are the one thing not kept.
TEST_F(FFEditorTest, SaveThenLoadGivesTheSameFilter) {
    TestFolder folder;
    Image(8, 8);
    TFFactForm& f = Open();
    SetFormulas(f, "  r*ctl(0)/255 ", "g", "(b+r)/2");
    f.Category->SetText("");
    f.Title->SetText("Tint");
    f.Author->SetText("Ann");
    f.Copyright->SetText("(c) 2026");
    f.SliderName[0]->SetText("Amount");
    f.SliderName[7]->SetText("Last one");
    f.Slider[0]->SetPosition(99);
    f.Slider[7]->SetPosition(255);
    // Set directly, since alpha is taken from FFState and not from one of the three formula boxes;
    // it must travel through the file all the same.
    FFState.filter.alpha = "a/2";
    const std::string name = folder.File("tint.afs");
    f.SaveFilterFile(name);
    EXPECT_TRUE(messages.empty());
    // The first line is the format's header, and lines are ended by a carriage return.
    EXPECT_EQ(ReadBytes(name).substr(0, 9), "%RGB-1.0\r");

    SetFormulas(f, "0", "0", "0");
    f.Title->SetText("other");
    f.Category->SetText("other");
    f.SliderName[7]->SetText("");
    f.Slider[0]->SetPosition(1);
    f.Slider[7]->SetPosition(2);
    FFState.filter.alpha = "a";
    f.LoadFilterFile(name);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(f.RedCh->Text(), "r*ctl(0)/255");
    EXPECT_EQ(f.BlueCh->Text(), "(b+r)/2");
    EXPECT_EQ(f.Category->Text(), "");
    EXPECT_EQ(f.Title->Text(), "Tint");
    EXPECT_EQ(f.Author->Text(), "Ann");
    EXPECT_EQ(f.Copyright->Text(), "(c) 2026");
    EXPECT_EQ(f.SliderName[0]->Text(), "Amount");
    EXPECT_EQ(f.SliderName[7]->Text(), "Last one");
    EXPECT_EQ(f.Slider[0]->Position(), 99);
    // Loading has to update the value array the formulas read as well as the slider and its
    // caption.
    EXPECT_EQ(FilterSliderValues[7], 255);
    EXPECT_EQ(f.SliderValue[7]->Caption(), "255");
    EXPECT_EQ(FFState.filter.alpha, "a/2");
    EXPECT_FALSE(f.RedSyntax->Visible());
}

TEST_F(FFEditorTest, BadFilterFilesAreReportedAndLaterEditsStillCompile) {
    TestFolder folder;
    Image(8, 8);
    TFFactForm& f = Open();
    const std::string noColon = folder.File("nocolon.afs");
    // A header, eight slider values and then the texts, with line feeds as line ends. Only the
    // last line is faulty, so the load fails late, after the formulas have been taken over; that
    // is why the red box shows r/2.
    WriteBytes(noColon, "%RGB-1.0\n5\n0\n0\n0\n0\n0\n0\n0\nr/2\n\ng\n\nb\n\na\n\nC\n\nT\n\nA\n\nX\n\nno colon\n");
    const std::string badHeader = folder.File("header.afs");
    // This load fails at the first line, so the boxes keep what they had.
    WriteBytes(badHeader, "%RGB-2.0\n");
    const struct {
        std::string file;
        const char* message;
        const char* red;  // the red box after the load
    } cases[] = {
        {noColon, "NotValidFF", "r/2"},
        {badHeader, "NotValidFF", "r"},
        {folder.File("missing.afs"), "CantOpenFilter", "r"},
    };
    for (const auto& c : cases) {
        SetFormulas(f, "r", "g", "b");
        messages.clear();
        f.LoadFilterFile(c.file);
        // Comparing the whole list shows that each failure is reported once and not several times.
        EXPECT_EQ(messages, std::vector<std::string>{LangText(c.message)}) << c.file;
        EXPECT_EQ(f.RedCh->Text(), c.red) << c.file;
        // The loading mark is gone: an edit compiles and shows its fault.
        f.RedCh->SetText("r+");
        EXPECT_TRUE(f.RedSyntax->Visible()) << c.file;
    }
}

// The component is a copy of a template with the filter's data written over the part marked FFCD.
// A template without the marker, without enough room after it, or missing altogether must give one
// message and no file.
TEST_F(FFEditorTest, MakeWritesTheComponentOrNothing) {
    TestFolder folder;
    Image(8, 8);
    TFFactForm& f = Open();
    SetFormulas(f, "r", "g", "b");
    f.Title->SetText("Plain, simple");
    const std::string goodTemplate = folder.File("good.dll");
    WriteBytes(goodTemplate, "MZ" + std::string(100, 'a') + "FFCD" + std::string(8000, '.'));
    const std::string shortTemplate = folder.File("short.dll");
    // Has the marker but only 20 bytes behind it, too few for the data.
    WriteBytes(shortTemplate, "MZ" + std::string(100, 'a') + "FFCD" + std::string(20, '.'));
    const std::string noMarker = folder.File("nomarker.dll");
    WriteBytes(noMarker, "MZ" + std::string(8000, '.'));
    const struct {
        std::string templ;
        bool made;
    } cases[] = {
        {goodTemplate, true},
        {shortTemplate, false},
        {noMarker, false},
        {folder.File("absent.dll"), false},
    };
    for (const auto& c : cases) {
        messages.clear();
        const std::string out = folder.File("made.qxc");
        // Removes the component of an earlier case, so the listing taken next holds only what was
        // there before this attempt.
        DeleteFileW(Utf8ToWide(out).c_str());
        const std::vector<std::string> listingBefore = folder.Listing();
        f.MakeComponentFile(out, c.templ);
        if (c.made) {
            EXPECT_TRUE(messages.empty()) << c.templ;
            const std::string made = ReadBytes(out), templ = ReadBytes(c.templ);
            // The data replaces bytes of the template and adds none, so both files have the same
            // size.
            EXPECT_EQ(made.size(), templ.size());
            // 2 + 100 + 4 = 106 bytes: the part before the marker is copied as it is, and the
            // marker itself is turned into lower case.
            EXPECT_EQ(made.substr(0, 106), "MZ" + std::string(100, 'a') + "ffcd");
            // The comma of the title is written as a blank, which together with the blank already
            // there makes two.
            EXPECT_NE(made.find("Name=Plain  simple\r"), std::string::npos);
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{LangText("CantSaveComp")}) << c.templ;
            // No component and no temporary file left behind.
            EXPECT_EQ(folder.Listing(), listingBefore) << c.templ;
        }
    }
}

TEST_F(FFEditorTest, KeysOfTheDialog) {
    UDBuffer& doc = Image(10, 10);
    const std::vector<uint32_t> before = Pixels(doc);
    {
        TFFactForm& f = Open();
        SetFormulas(f, "0", "0", "0");
        // Enter in a formula box is a new line, not OK.
        f.RedCh->SetFocus();
        // The key is passed by reference, so it needs a variable; the handler is called directly,
        // without the message loop.
        WORD key = VK_RETURN;
        f.OnKeyDown(&f, key, TShiftState{});
        EXPECT_EQ(FFactForm, &f);
        // Esc is Cancel.
        key = VK_ESCAPE;
        f.OnKeyDown(&f, key, TShiftState{});
        EXPECT_EQ(FFactForm, nullptr);
        EXPECT_EQ(Pixels(doc), before);
    }
    // The first form is closed but not yet disposed of; this is done before the next one is
    // opened.
    Application->FreeReleasedForms();
    {
        TFFactForm& f = Open();
        f.OkBtn->SetFocus();
        WORD key = VK_RETURN;
        f.OnKeyDown(&f, key, TShiftState{});
        EXPECT_EQ(FFactForm, nullptr);
        // No formulas were set in this second opening. The zeros typed before the Cancel are still
        // stored, so OK gives black.
        EXPECT_EQ(*doc.At(5, 5) & 0xFFFFFF, 0u);
        EXPECT_EQ(UndoKeys(doc), std::vector<std::string>{"FilterFact"});
    }
}

// An edit box's own keys reach the box, through the message loop, in the
// editor's formula box and in a number box of the main window: none of them
// runs a menu command (Ctrl+A is Brush > Get All, which would end the editor).
TEST_F(FFEditorTest, EditKeysReachTheEditBoxFirst) {
    Image(10, 10);
    TFFactForm& f = Open();
    // Keys go to the window with the focus, and a control can take the focus only when it and its
    // parents are visible.
    form->Show();
    form->GridBar->Show();
    LoopDriver keys;
    struct Box {
        const char* name;
        // The window that receives the text. For the number box this is the inner edit control and
        // not the control around it.
        HWND edit;
    } const boxes[] = {{"formula box", f.RedCh->Handle()}, {"main window's number box", form->GridDx->EditHandle()}};
    // One key press with the state before and after it. The positions count characters in "12345":
    // Shift+Left from 3 selects from 2 to 3.
    const struct Case {
        WORD key;
        TShiftState mods;
        const char* keyName;
        int selStart, selEnd;        // before the key, in "12345"
        std::wstring text;           // after it
        int afterStart, afterEnd;
        const wchar_t* clipboardBefore;  // nullptr: left alone
        const wchar_t* clipboardAfter;   // nullptr: not looked at
        bool typeFirst;              // "9" typed at the end before the key
    } cases[] = {
        {'A', ssCtrl, "Ctrl+A", 2, 2, L"12345", 0, 5, nullptr, nullptr, false},
        {VK_HOME, 0, "Home", 3, 3, L"12345", 0, 0, nullptr, nullptr, false},
        {VK_END, 0, "End", 1, 1, L"12345", 5, 5, nullptr, nullptr, false},
        {VK_LEFT, 0, "Left", 3, 3, L"12345", 2, 2, nullptr, nullptr, false},
        {VK_RIGHT, 0, "Right", 3, 3, L"12345", 4, 4, nullptr, nullptr, false},
        {VK_LEFT, ssShift, "Shift+Left", 3, 3, L"12345", 2, 3, nullptr, nullptr, false},
        {VK_DELETE, 0, "Delete", 0, 0, L"2345", 0, 0, nullptr, nullptr, false},
        {'X', ssCtrl, "Ctrl+X", 0, 2, L"345", 0, 0, L"7", L"12", false},
        {'C', ssCtrl, "Ctrl+C", 1, 3, L"12345", 1, 3, L"7", L"23", false},
        {'V', ssCtrl, "Ctrl+V", 5, 5, L"123458", 6, 6, L"8", nullptr, false},
        {'Z', ssCtrl, "Ctrl+Z", 5, 5, L"12345", -1, -1, nullptr, nullptr, true},
    };
    auto setClipboard = [](const wchar_t* text) {
        if (!OpenClipboard(nullptr)) return false;
        EmptyClipboard();
        // The terminating zero is included, because a reader of CF_UNICODETEXT relies on it to
        // find the end.
        const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        std::memcpy(GlobalLock(block), text, bytes);
        GlobalUnlock(block);
        // From here on the block belongs to the system, so it is not freed by this function.
        SetClipboardData(CF_UNICODETEXT, block);
        CloseClipboard();
        return true;
    };
    // Returns an empty text if the clipboard cannot be opened or holds no text. The text is copied
    // before closing, as the handle remains the clipboard's property.
    auto clipboard = [] {
        std::wstring text;
        if (!OpenClipboard(nullptr)) return text;
        if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
            text = static_cast<const wchar_t*>(GlobalLock(h));
            GlobalUnlock(h);
        }
        CloseClipboard();
        return text;
    };
    for (const Box& box : boxes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(box.name) + ", " + c.keyName);
            SetWindowTextW(box.edit, L"12345");
            // Setting the text must not be something Ctrl+Z can take back. With the history
            // emptied, only the typed 9 is left to undo.
            SendMessageW(box.edit, EM_EMPTYUNDOBUFFER, 0, 0);
            SetForegroundWindow(GetAncestor(box.edit, GA_ROOT));
            ::SetFocus(box.edit);
            if (c.typeFirst) {
                SendMessageW(box.edit, EM_SETSEL, 5, 5);
                // TRUE makes the replacement undoable. "123459" then goes back to "12345" on
                // Ctrl+Z.
                SendMessageW(box.edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"9"));
            }
            SendMessageW(box.edit, EM_SETSEL, c.selStart, c.selEnd);
            // Different text is put there first, so a copy or cut that did nothing would leave the
            // 7 and be noticed.
            if (c.clipboardBefore) ASSERT_TRUE(setClipboard(c.clipboardBefore));
            // Lets pending focus messages run out before the key is pressed; otherwise it could
            // reach another window.
            keys.Settle("the focus put in place");
            ASSERT_EQ(GetFocus(), box.edit);
            keys.Press(c.key, c.mods, c.keyName);
            // Checked before the text, since a menu command that ended the editor would also have
            // taken the formula box away.
            ASSERT_EQ(CurrentTool, &FFFilterTool) << "no menu command ended the editor";
            ASSERT_EQ(FFactForm, &f);
            wchar_t text[64] = {};
            GetWindowTextW(box.edit, text, 64);
            EXPECT_EQ(std::wstring(text), c.text);
            DWORD start = 0, end = 0;
            SendMessageW(box.edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            // -1 marks a case where the selection after the key is not checked, as for Ctrl+Z.
            if (c.afterStart >= 0) {
                EXPECT_EQ(int(start), c.afterStart);
                EXPECT_EQ(int(end), c.afterEnd);
            }
            if (c.clipboardAfter) EXPECT_EQ(clipboard(), c.clipboardAfter);
        }
    }
    form->GridBar->Hide();
}

}  // namespace
