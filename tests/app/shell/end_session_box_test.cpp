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
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

// Once a message box of the user-interface thread is up, sends the end of
// the session to the main window (the box's loop handles it), then answers
// the box if it is still there.
class EndWhileABoxIsUp {
public:
    explicit EndWhileABoxIsUp(HWND main) : main_(main), ui_(GetCurrentThreadId()), worker_([this] { Watch(); }) {}
    ~EndWhileABoxIsUp() {
        stop_ = true;
        worker_.join();
    }
    EndWhileABoxIsUp(const EndWhileABoxIsUp&) = delete;
    EndWhileABoxIsUp& operator=(const EndWhileABoxIsUp&) = delete;

    bool BoxCame() const { return boxCame_; }
    bool EndHandled() const { return endHandled_; }

private:
    struct Search {
        DWORD thread;
        HWND found = nullptr;
    };
    static BOOL CALLBACK FindBox(HWND h, LPARAM p) {
        auto* s = reinterpret_cast<Search*>(p);
        wchar_t cls[16] = {};
        GetClassNameW(h, cls, 16);
        if (IsWindowVisible(h) && std::wstring(cls) == L"#32770" && GetWindowThreadProcessId(h, nullptr) == s->thread) {
            s->found = h;
            return FALSE;
        }
        return TRUE;
    }
    void Watch() {
        while (!stop_) {
            Search s{ui_};
            EnumWindows(FindBox, reinterpret_cast<LPARAM>(&s));
            if (s.found && !boxCame_) {
                boxCame_ = true;
                DWORD_PTR result = 0;
                endHandled_ = SendMessageTimeoutW(main_, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 20000,
                                                  &result) != 0;
                if (IsWindow(s.found)) {
                    HWND ok = GetDlgItem(s.found, IDOK);
                    PostMessageW(s.found, WM_COMMAND, MAKEWPARAM(ok ? IDOK : IDCANCEL, BN_CLICKED), LPARAM(ok));
                }
            }
            Sleep(10);
        }
    }

    HWND main_;
    DWORD ui_;
    std::atomic<bool> stop_{false}, boxCame_{false}, endHandled_{false};
    std::thread worker_;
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
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        const std::string folder = WideToUtf8(temp) + "qxendbox" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryW(Utf8ToWide(folder).c_str(), nullptr);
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
        }
        if (code == 0 && !Application->Terminated()) code = 3;
        if (code == 0 && (d.undoList != nullptr || d.redoList != nullptr)) code = 4;
        if (code == 0 && (UndoMemTotal != 0 || UndoDiskTotal != 0 || RedoMemTotal != 0 || RedoDiskTotal != 0)) code = 5;
        if (code == 0 && FileCountIn(folder) != 0) code = 6;
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW(Utf8ToWide(folder + "*").c_str(), &data);
        if (h != INVALID_HANDLE_VALUE) {
            do DeleteFileW(Utf8ToWide(folder + WideToUtf8(data.cFileName)).c_str());
            while (FindNextFileW(h, &data));
            FindClose(h);
        }
        RemoveDirectoryW(Utf8ToWide(folder).c_str());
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
