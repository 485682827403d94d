// The system ends the session while the undo history shows one of its
// message boxes: the end, handled in the box's message loop, drops every
// state, and once the box is answered the history touches none of them. A
// process of its own shows the box, has the end sent to the main window
// from another thread as the system sends it, and tells by its exit code:
// 0 when the box came, the end was handled and nothing of the history is
// left (no state, no count, no swap file); a crash ends it otherwise.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "app/document/undo_fixture.h"
#include "app/files/image_io_support.h"
#include "app/main_form_fixture.h"
#include "ui/message_box_watcher.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

// Once a message box of the user-interface thread is up, sends the end of
// the session to the main window (the box's loop handles it), then answers
// the box if it is still there.
class EndWhileABoxIsUp {
public:
    explicit EndWhileABoxIsUp(HWND main)
        : main_(main), boxes_(GetCurrentThreadId(), [this](HWND) { EndTheSession(); }) {}

    bool BoxCame() const { return boxCame_; }
    bool EndHandled() const { return endHandled_; }
    // The end comes once: a box shown after it is one too many.
    size_t Boxes() const { return boxes_.Texts().size(); }

private:
    void EndTheSession() {
        if (boxCame_.exchange(true)) return;
        DWORD_PTR result = 0;
        endHandled_ =
            SendMessageTimeoutW(main_, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 20000, &result) != 0;
    }

    HWND main_;
    std::atomic<bool> boxCame_{false}, endHandled_{false};
    MessageBoxWatcher boxes_;  // last: its thread uses the members above
};

// Swap files cannot be made while it lives.
class SwapFilesRefused {
public:
    SwapFilesRefused() {
        undo_swap::SetSwapSystem({[](std::string_view op, const std::string&) { return op == "create"; }, {}, {}});
    }
    ~SwapFilesRefused() { undo_swap::SetSwapSystem({}); }
    SwapFilesRefused(const SwapFilesRefused&) = delete;
    SwapFilesRefused& operator=(const SwapFilesRefused&) = delete;
};

class EndSessionDuringUndoBox : public MainFormTest {
protected:
    // Makes a picture's history ready with `prepare`, runs `step` (which
    // shows a box) with the end of the session sent while the box is up, and
    // gives the exit code the process ends with.
    int StepThroughTheEnd(const std::function<void(UDBuffer&)>& prepare, const std::function<void(UDBuffer&)>& step) {
        const TempFolder swapFolder;  // gone, with what the end left, before the process ends
        const std::string& folder = swapFolder.path();
        UndoDir = folder;
        UndoMem = 1 << 30;
        UndoDisk = 1 << 30;
        InstallDocumentUndo();
        SetLangMessageBoxFunc({});  // the real boxes, with their message loops
        NewImageWindow(160, 120, "");  // six tiles
        UDBuffer& d = *ActiveImage;
        prepare(d);
        int code = 0;
        {
            EndWhileABoxIsUp end(form->Handle());
            step(d);
            if (!end.BoxCame()) code = 1;
            else if (!end.EndHandled()) code = 2;
            else if (end.Boxes() != 1) code = 7;
        }
        if (code == 0 && !Application->Terminated()) code = 3;
        if (code == 0 && (d.undoList != nullptr || d.redoList != nullptr)) code = 4;
        if (code == 0 && (UndoMemTotal != 0 || UndoDiskTotal != 0 || RedoMemTotal != 0 || RedoDiskTotal != 0)) code = 5;
        if (code == 0 && FileCountIn(folder) != 0) code = 6;
        std::fflush(nullptr);
        return code;
    }
};

void Paint(UDBuffer& d, uint32_t seed) {
    for (int y = 0; y < d.Height(); ++y)
        for (int x = 0; x < d.Width(); ++x) *d.At(x, y) = seed + uint32_t(x * 7 + y * 131);
}

// A state pushed for the whole picture, then the picture painted over.
void OneState(UDBuffer& d) {
    ASSERT_TRUE(PushUndo(d, "Pen", nullptr, -1, 0, 0, 0));
    Paint(d, 0x204060);
}

// A stroke's open state with one tile saved and the stroke painted there.
void OpenStroke(UDBuffer& d) {
    ASSERT_TRUE(PushStrokeUndo(d, "Pen"));
    ASSERT_TRUE(SaveBeforeChange(d, Rect{2, 2, 20, 20}));
    Paint(d, 0x406080);
}

TEST_F(EndSessionDuringUndoBox, EachBoxAnsweredAfterTheEndTouchesNoStateTheEndDropped) {
    RegistryKeySnapshot settings(L"Software\\Brenmor\\QX");  // the end saves the settings
    struct Case {
        const char* what;
        std::function<void(UDBuffer&)> prepare, step;
    } const cases[] = {
        {"undo of a state whose swap file is gone",
         [](UDBuffer& d) {
             UndoMem = 0;
             OneState(d);
             ASSERT_TRUE(d.undoList->onDisk);
             DeleteFileW(Utf8ToWide(d.undoList->swapName).c_str());
         },
         [](UDBuffer& d) { UndoStep(d, true); }},
        {"undo whose redo state is given up",
         OneState,
         [](UDBuffer& d) {
             SwapFilesRefused swap;
             RefusedMemory memory(size_t(d.Width()) * d.Height() * 4);
             UndoStep(d, true);
         }},
        {"a stroke taken back when it ends",
         OpenStroke,
         [](UDBuffer& d) {
             SwapFilesRefused swap;
             RefusedMemory memory(1024);
             ExtendUndo(d, 2, 2, 20, 20);
         }},
        {"a stroke whose next change is refused",
         OpenStroke,
         [](UDBuffer& d) {
             SwapFilesRefused swap;
             RefusedMemory memory(1024);
             SaveBeforeChange(d, Rect{100, 70, 120, 90});  // a tile not saved yet
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(std::_Exit(StepThroughTheEnd(c.prepare, c.step)), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
