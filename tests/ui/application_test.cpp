#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "application.h"
#include "exception.h"
#include "form.h"
#include "menu.h"
#include "message_box_watcher.h"
#include "pump.h"

namespace {

TEST(Synchronize, OtherThreadsRunCodeOnTheUserInterfaceThread) {
    DWORD ui = GetCurrentThreadId(), ranOn = 0, workerSaw = 0;
    bool errorCame = false;          // read after the join
    std::atomic<bool> finished{false};  // polled while the worker runs
    std::thread worker([&] {
        Application->Synchronize([&] { ranOn = GetCurrentThreadId(); });
        workerSaw = ranOn;  // the call has run before Synchronize returns
        try {
            Application->Synchronize([] { throw Exception("in the UI thread"); });
        } catch (const Exception& e) {
            errorCame = e.Message() == "in the UI thread";
        }
        finished = true;
    });
    bool done = PumpUntil([&] { return finished.load(); });
    worker.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(ranOn, ui);
    EXPECT_EQ(workerSaw, ui);
    EXPECT_TRUE(errorCame);
    int direct = 0;
    Application->Synchronize([&] { ++direct; });
    EXPECT_EQ(direct, 1) << "on the user-interface thread it runs at once";
}

struct FormFixture : ::testing::Test {
    TForm* form = new TForm(nullptr);
    ~FormFixture() override { delete form; }
};

TEST_F(FormFixture, KeyPreviewSeesKeysBeforeTheMenu) {
    auto* menu = new TMainMenu(form);
    menu->Build({{0, "Options1", "&Options"}, {1, "ToolbarVisib", "&Toolbar Visible", "F5"}});
    form->SetMenu(menu);
    int menuRuns = 0;
    std::vector<WORD> previewed;
    form->Find<TMenuItem>("ToolbarVisib")->OnClick = [&](TObject*) { ++menuRuns; };
    form->KeyPreview = true;
    form->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        previewed.push_back(key);
        if (key == VK_F6) key = 0;  // swallowed
    };
    form->Show();
    PostMessageW(form->Handle(), WM_KEYDOWN, VK_F5, 0);
    PostMessageW(form->Handle(), WM_KEYDOWN, VK_F6, 0);
    ASSERT_TRUE(PumpUntil([&] { return previewed.size() == 2; }));
    EXPECT_EQ(previewed, (std::vector<WORD>{VK_F5, VK_F6}));
    EXPECT_EQ(menuRuns, 1);
    // Zeroing F5 keeps it from the menu.
    form->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { key = 0; };
    PostMessageW(form->Handle(), WM_KEYDOWN, VK_F5, 0);
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(menuRuns, 1);
}

TEST_F(FormFixture, KeyPreviewSeesKeyReleasesAndStopsTheZeroedOnes) {
    std::vector<WORD> previewed, reached;
    form->KeyPreview = true;
    form->OnKeyUp = [&](TObject*, WORD& key, TShiftState) {
        previewed.push_back(key);
        if (key == VK_F6) key = 0;
    };
    for (UINT message : {UINT(WM_KEYUP), UINT(WM_SYSKEYUP)})
        form->HandleMessageNumber(message, [&](TMessage& msg) { reached.push_back(WORD(msg.WParam)); });
    bool drained = false;
    form->HandleMessageNumber(WM_APP + 5, [&](TMessage&) { drained = true; });
    form->Show();
    PostMessageW(form->Handle(), WM_KEYUP, VK_F5, 1u << 31);
    PostMessageW(form->Handle(), WM_KEYUP, VK_F6, 1u << 31);
    PostMessageW(form->Handle(), WM_SYSKEYUP, VK_MENU, 1u << 31);
    PostMessageW(form->Handle(), WM_APP + 5, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return drained; }));
    EXPECT_EQ(previewed, (std::vector<WORD>{VK_F5, VK_F6, VK_MENU}));
    EXPECT_EQ(reached, (std::vector<WORD>{VK_F5, VK_MENU}));
}

TEST_F(FormFixture, CloseAsksFirstThenHides) {
    bool allow = false;
    int closes = 0;
    form->OnCloseQuery = [&](TObject*, bool& can) { can = allow; };
    form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    form->Show();
    SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(closes, 0);
    allow = true;
    form->Close();
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
    EXPECT_EQ(closes, 1);
}

TEST_F(FormFixture, ShowModalRunsUntilAResultIsSet) {
    constexpr UINT kFinish = WM_APP + 77;
    form->HandleMessageNumber(kFinish, [&](TMessage& m) { form->ModalResult = int(m.WParam); });
    TForm* other = new TForm(nullptr);
    other->Show();
    bool otherDisabledMeanwhile = false;
    form->OnShow = [&](TObject*) {
        otherDisabledMeanwhile = !IsWindowEnabled(other->Handle());
        PostMessageW(form->Handle(), kFinish, mrOk, 0);
    };
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_TRUE(otherDisabledMeanwhile);
    EXPECT_TRUE(IsWindowEnabled(other->Handle()));
    EXPECT_FALSE(form->Visible());
    EXPECT_THROW({ other->ShowModal(); }, EInvalidOperation) << "a visible form cannot be made modal";
    delete other;
}

// Closing a modal form: one that frees itself (caFree) loses its window
// without a hide (which Wine makes wait for a window manager); one that only
// hides keeps its window, hidden, for the next showing.
TEST_F(FormFixture, ModalFormThatFreesItselfIsNotHiddenFirst) {
    struct Case {
        TCloseAction action;
        bool keepsWindow;
    } cases[] = {{caFree, false}, {caHide, true}};
    form->Show();
    for (const Case& c : cases) {
        TForm* modal = new TForm(nullptr);
        modal->SetBorderStyle(bsToolWindow);
        constexpr UINT kFinish = WM_APP + 79;
        modal->HandleMessageNumber(kFinish, [&](TMessage&) { modal->ModalResult = mrOk; });
        int hides = 0;
        modal->HandleMessageNumber(WM_WINDOWPOSCHANGING, [&](TMessage& m) {
            if (reinterpret_cast<WINDOWPOS*>(m.LParam)->flags & SWP_HIDEWINDOW) ++hides;
            modal->DefaultHandler(m);
        });
        modal->OnClose = [&](TObject*, TCloseAction& action) { action = c.action; };
        bool hidden = false;
        modal->OnHide = [&](TObject*) { hidden = true; };
        modal->OnShow = [&](TObject*) { PostMessageW(modal->Handle(), kFinish, 0, 0); };
        EXPECT_EQ(modal->ShowModal(), mrOk) << c.action;
        EXPECT_EQ(modal->HandleAllocated(), c.keepsWindow) << c.action;
        EXPECT_EQ(hides, c.keepsWindow ? 1 : 0) << c.action;
        EXPECT_FALSE(modal->Visible()) << c.action;
        EXPECT_TRUE(hidden) << c.action;
        EXPECT_TRUE(IsWindowEnabled(form->Handle())) << c.action;
        delete modal;
    }
}

// A click that reached another window while a modal form was up (and the
// other window disabled) is dropped with the modal loop, so it never acts
// on that window once it is enabled again.
TEST_F(FormFixture, ClicksPendingForOtherWindowsEndWithTheModalLoop) {
    constexpr UINT kFinish = WM_APP + 78;
    form->HandleMessageNumber(kFinish, [&](TMessage& m) { form->ModalResult = int(m.WParam); });
    TForm* other = new TForm(nullptr);
    other->Show();
    int presses = 0;
    other->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++presses; };
    form->OnShow = [&](TObject*) {
        PostMessageW(form->Handle(), kFinish, mrCancel, 0);
        PostMessageW(other->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    };
    EXPECT_EQ(form->ShowModal(), mrCancel);
    Application->ProcessMessages();  // everything still queued
    EXPECT_EQ(presses, 0) << "the click meant for the modal form reached the window behind it";
    // A click after the loop still arrives.
    PostMessageW(other->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_TRUE(PumpUntil([&] { return presses == 1; }));
    delete other;
}

TEST_F(FormFixture, GeometryAndClientSize) {
    form->SetBorderStyle(bsSingle);
    form->SetBounds(30, 40, 300, 200);
    form->Handle();
    EXPECT_EQ(form->Left(), 30);
    EXPECT_EQ(form->Top(), 40);
    EXPECT_EQ(form->Width(), 300);
    form->SetClientHeight(50);
    EXPECT_EQ(form->ClientHeight(), 50);
    form->SetClientWidth(250);
    EXPECT_EQ(form->ClientWidth(), 250);
    LONG style = LONG(GetWindowLongPtrW(form->Handle(), GWL_STYLE));
    EXPECT_FALSE(style & WS_THICKFRAME) << "a single border does not size";
    int moves = 0, sizes = 0;
    form->OnMove = [&](TObject*) { ++moves; };
    form->OnResize = [&](TObject*) { ++sizes; };
    form->SetLeft(60);
    form->SetWidth(320);
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(sizes, 1);
}

// An error that ends a handler is shown in the exception box, which the
// user answers, and the loop goes on: the next message is handled. A
// silent abort shows nothing.
TEST_F(FormFixture, AnErrorInAHandlerIsShownAndTheLoopGoesOn) {
    struct Case {
        const char* what;
        std::function<void()> fail;
        std::vector<std::string> boxes;
    } cases[] = {
        {"the library's error", [] { throw Exception("handler failed"); }, {"handler failed."}},
        {"a standard error", [] { throw std::runtime_error("out of range."); }, {"out of range."}},
        {"something else", [] { throw 42; }, {"Unknown error."}},
        {"a silent abort", [] { Abort(); }, {}},
    };
    constexpr UINT kFail = WM_APP + 78, kNext = WM_APP + 79;
    const std::function<void()>* failing = nullptr;
    int handled = 0;
    form->HandleMessageNumber(kFail, [&](TMessage&) { (*failing)(); });
    form->HandleMessageNumber(kNext, [&](TMessage&) { ++handled; });
    ASSERT_FALSE(Application->OnException) << "the exception box of the library itself";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        failing = &c.fail;
        handled = 0;
        MessageBoxWatcher watcher;
        PostMessageW(form->Handle(), kFail, 0, 0);
        PostMessageW(form->Handle(), kNext, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return handled == 1; }));
        EXPECT_EQ(watcher.Texts(), c.boxes);
        EXPECT_FALSE(Application->Terminated());
    }
}

// With OnException set, the program's own box shows the error instead; an
// error raised while it is up counts as the same failure.
TEST_F(FormFixture, OnExceptionShowsTheErrorsThatReachTheLoop) {
    constexpr UINT kFail = WM_APP + 80, kNext = WM_APP + 81;
    std::vector<std::string> shown;
    bool next = false;
    form->HandleMessageNumber(kFail, [&](TMessage& m) { throw Exception("failure " + std::to_string(m.WParam)); });
    form->HandleMessageNumber(kNext, [&](TMessage&) { next = true; });
    Application->OnException = [&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const Exception& x) {
            shown.push_back(x.Message());
        }
        // A handler that fails while the box is up.
        SendMessageW(form->Handle(), kFail, 99, 0);
    };
    PostMessageW(form->Handle(), kFail, 1, 0);
    PostMessageW(form->Handle(), kFail, 2, 0);
    PostMessageW(form->Handle(), kNext, 0, 0);
    const bool done = PumpUntil([&] { return next; });
    Application->OnException = nullptr;
    ASSERT_TRUE(done);
    EXPECT_EQ(shown, (std::vector<std::string>{"failure 1", "failure 2"}));
}

}  // namespace

namespace {

// A test program makes and frees several main forms in one run; a freed one
// must not stay the application's main form.
TEST(ApplicationForms, AFreedMainFormIsForgottenAndTheNextOneTakesItsPlace) {
    ASSERT_EQ(Application->MainForm(), nullptr) << "a main form left from elsewhere";
    TForm* first = nullptr;
    Application->CreateForm(first);
    EXPECT_EQ(Application->MainForm(), first);
    TForm* second = nullptr;
    Application->CreateForm(second);
    EXPECT_EQ(Application->MainForm(), first) << "only the first made is the main form";
    delete second;
    EXPECT_EQ(Application->MainForm(), first) << "freeing another form keeps the main form";
    delete first;
    EXPECT_EQ(Application->MainForm(), nullptr);
    TForm* third = nullptr;
    Application->CreateForm(third);
    EXPECT_EQ(Application->MainForm(), third);
    delete third;
}


// A message box belongs to the active window while that one lives; a form
// on its way out (released, freed from the box's own loop) hands it to the
// main form, and the box lives through the form's going.
TEST(ApplicationForms, AMessageBoxNeverBelongsToAFormOnItsWayOut) {
    ASSERT_EQ(Application->MainForm(), nullptr) << "a main form left from elsewhere";
    TForm* main = nullptr;
    Application->CreateForm(main);
    main->Show();
    const DWORD thread = GetCurrentThreadId();
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released ? "the active form was released" : "the active form lives");
        TForm* other = nullptr;
        Application->CreateForm(other);
        other->Show();
        other->BringToFront();
        const HWND otherHandle = other->Handle();
        ASSERT_EQ(GetActiveWindow(), otherHandle);
        if (released) other->Release();
        std::atomic<HWND> owner{nullptr};
        std::atomic<bool> stop{false};
        std::thread answerer([&] {
            const DWORD begun = GetTickCount();
            while (!stop) {
                struct Search {
                    HWND found = nullptr;
                } s;
                EnumThreadWindows(
                    thread,
                    [](HWND h, LPARAM p) -> BOOL {
                        wchar_t cls[16] = {};
                        GetClassNameW(h, cls, 16);
                        if (!IsWindowVisible(h) || std::wstring(cls) != L"#32770") return TRUE;
                        reinterpret_cast<Search*>(p)->found = h;
                        return FALSE;
                    },
                    reinterpret_cast<LPARAM>(&s));
                // The box is answered once the message loop had its chance
                // to free the released form (the limit only bounds a fault).
                const bool freed = !IsWindow(otherHandle) || GetTickCount() - begun > 10000;
                if (s.found && (!released || freed)) {
                    owner = GetWindow(s.found, GW_OWNER);
                    PostMessageW(s.found, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), LPARAM(GetDlgItem(s.found, IDNO)));
                    return;
                }
                Sleep(10);
            }
        });
        const int answer = Application->MessageBox("Go on?", "Question", MB_YESNO);
        stop = true;
        answerer.join();
        EXPECT_EQ(answer, IDNO) << "the box was not answered by its button";
        EXPECT_EQ(owner.load(), released ? main->Handle() : otherHandle);
        if (released) {
            EXPECT_FALSE(IsWindow(otherHandle)) << "the released form was freed while the box was up";
        } else {
            delete other;
        }
    }
    delete main;
}

// F1 with a help file that is not there does nothing: the help viewer would
// otherwise sit on a question of its own and the call would not come back.
TEST(ApplicationForms, HelpWithoutItsFileDoesNothing) {
    ASSERT_EQ(Application->MainForm(), nullptr) << "a main form left from elsewhere";
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->Handle();
    const std::string saved = Application->HelpFile;
    Application->HelpFile = "C:\\no such folder\\missing.hlp";
    EXPECT_FALSE(Application->HelpCommand(HELP_CONTEXT, 100));
    Application->HelpFile = saved;
    delete form;
}

}  // namespace
