/*
 * Runs long operations against a made-up clock and a small copy of an image window, and checks the
 * progress bar, the stop paths, the time report and the rule for queued messages. A run goes from
 * ProgressStart through steps to ProgressEnd; OpStopped is false only while it goes on
 * undisturbed, and a step's answer tells the working loop whether to continue. The ticks, the name
 * and OpStopped are globals shared by all runs, so the fixture resets what a test depends on. The
 * later tests cover the main window's private messages, recorded as a list of names, and the debug
 * log's lines and file.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form_fixture.h"
#include "application.h"
#include "buffer.h"
#include "shell/debug_log.h"
#include "form.h"
#include "gfxfile.h"
#include "shell/long_operation.h"
#include "shell/main_form.h"
#include "panel.h"
#include "shell/program_folder.h"
#include "shell/progress.h"
#include "progress_bar.h"
#include "speed_button.h"
#include "shell/startup.h"
#include "status_bar.h"
#include "stream.h"
#include "lang/lang.h"
#include "ui/pump.h"
#include "tools/language_scope.h"

namespace {

// An image window's status bar as the image windows lay it out: four panels,
// a hidden Cancel button and a hidden progress bar over the bar.
struct ImageWindowParts {
    // Has no owner and is deleted by the destructor; the controls below are created with it as
    // their owner, so they are not deleted one by one.
    TForm* form = new TForm(nullptr);
    TStatusBar* statusBar = new TStatusBar(form);
    TSpeedButton* cancel = new TSpeedButton(form);
    TDSProgress* bar = new TDSProgress(form);
    TPanel* view = new TPanel(form);

    ImageWindowParts() {
        form->SetBounds(100, 100, 400, 300);
        view->SetAlign(alClient);
        view->SetParent(form);
        statusBar->SetParent(form);
        for (int w : {44, 72, 110, 50}) statusBar->Panels.Add()->SetWidth(w);
        cancel->SetCaption("Cancel");
        cancel->SetBounds(0, 1, 44, 17);
        cancel->SetVisible(false);
        cancel->SetParent(statusBar);
        // Connects the button to the real stop routine, so that posted mouse messages test the
        // whole way from press to stop.
        cancel->OnClick = [](TObject*) { StopLongOperation(); };
        bar->Tag = 44;
        bar->SetBounds(44, 2, 100, 15);
        bar->SetVisible(false);
        bar->SetParent(statusBar);
        form->Show();
    }
    ~ImageWindowParts() { delete form; }
    // The order is that of ProgressTarget's fields: status bar, progress bar, Cancel button, view.
    ProgressTarget Target() const { return {statusBar, bar, cancel, view}; }
};

// Gives the progress routines a clock and a target that the tests control. No test has to wait:
// time passes only when now is changed.
struct ProgressFixture : MainFormTest {
    // Made after the main window, which owns it, and freed before it.
    std::unique_ptr<ImageWindowParts> ownParts = std::make_unique<ImageWindowParts>();
    ImageWindowParts& parts = *ownParts;
    // Milliseconds. The value is far above the 100 and 2000 ms intervals, so a tick of 0 counts as
    // long ago.
    uint32_t now = 100000;

    void SetUp() override {
        // Both functions read this fixture each time they are called, so a changed now takes
        // effect at the next step. TearDown must take them away before the fixture's members are
        // gone.
        SetProgressSources({[this] { return now; }, [this] { return parts.Target(); }});
        startup::InstallProgressCallbacks();
        // Left from an earlier test, this tick could hold back the first bar movement; at 0 the
        // first step is 100000 ms later and moves the bar at once.
        BarTick = 0;
        RepaintTick = 0;
        ProgressName.clear();
    }
    void TearDown() override {
        // A test that failed half-way may leave a run open. It is ended first, while the clock,
        // the target and the windows still exist; only then are the sources removed and the image
        // window freed, and the main window comes last.
        if (LongOperationRunning()) ProgressEnd();
        SetProgressSources({});
        Application->OnMessage = nullptr;
        ownParts.reset();
        MainFormTest::TearDown();
    }
    // Asks the system as well as the three objects. WindowsDisabled is not simply the opposite: a
    // state in which only some are disabled fails both.
    static bool WindowsEnabled() {
        return MainForm->Enabled() && MainForm->ToolPanel->Enabled() && MainForm->PalettePanel->Enabled() &&
               IsWindowEnabled(MainForm->Handle());
    }
    static bool WindowsDisabled() {
        return !MainForm->Enabled() && !MainForm->ToolPanel->Enabled() && !MainForm->PalettePanel->Enabled() &&
               !IsWindowEnabled(MainForm->Handle());
    }
    // With no rectangle and no erasing, the call only reports whether a paint is pending and
    // leaves it pending.
    bool ViewInvalid() { return GetUpdateRect(parts.view->Handle(), nullptr, FALSE) != FALSE; }
};

TEST_F(ProgressFixture, StartShowsTheBarBesideTheCancelButtonAndDisablesTheWindows) {
    struct Case {
        bool cancelShown;
        int max;
        int left;
    };
    // Hidden, shown, hidden again: the bar starts at 44 without the Cancel button and at 44 + 44 =
    // 88 with it, then returns to 44, so the offset is worked out anew for each run and does not
    // add up. The width is what remains of the status bar.
    for (const Case& c : {Case{false, 100, 44}, Case{true, 250, 88}, Case{false, 7, 44}}) {
        parts.cancel->SetVisible(c.cancelShown);
        // Any value but 0, so that the reset at the start can be seen.
        parts.bar->SetPosition(30);
        ProgressStart(c.max);
        EXPECT_TRUE(parts.bar->Visible());
        EXPECT_EQ(parts.bar->Position(), 0);
        EXPECT_EQ(parts.bar->Max(), c.max);
        EXPECT_EQ(parts.bar->Left(), c.left) << c.cancelShown;
        EXPECT_EQ(parts.bar->Width(), parts.statusBar->Width() - c.left);
        EXPECT_FALSE(OpStopped);
        // -1 means that no step has come yet; the first step replaces it with its own tick.
        // RepaintTick, by contrast, is set at the start already.
        EXPECT_EQ(ProgressStartTick, -1);
        EXPECT_EQ(RepaintTick, now);
        EXPECT_TRUE(WindowsDisabled());
        ProgressEnd();
        EXPECT_FALSE(parts.bar->Visible());
        // True after a normal end as well: between runs the flag says stop.
        EXPECT_TRUE(OpStopped);
        EXPECT_TRUE(WindowsEnabled());
    }
}

// The bar moves only when more than 100 ms have passed since it last moved. The step at 100 is
// held back and the one at 101 gets through; from there 150 is only 49 ms later, while 202 is 101
// ms later and moves it again. Held-back positions are dropped, not queued.
TEST_F(ProgressFixture, TheBarMovesAtMostEveryHundredMilliseconds) {
    struct Step {
        uint32_t at;  // ms after the start
        int position;
        int shown;
    };
    ProgressStart(100);
    uint32_t start = now;
    for (const Step& s : {Step{0, 10, 10}, Step{50, 20, 10}, Step{100, 30, 10}, Step{101, 40, 40}, Step{150, 50, 40},
                          Step{202, 60, 60}, Step{5000, 100, 100}}) {
        now = start + s.at;
        ProgressStep(s.position);
        EXPECT_EQ(parts.bar->Position(), s.shown) << "step at " << s.at;
    }
    // The first step was at 0 ms, so both ticks are the same; the later steps must not overwrite
    // it.
    EXPECT_EQ(ProgressStartTick, int(start)) << "the first step takes the start tick";
}

TEST_F(ProgressFixture, TickDifferencesWrapAroundLikeTheTickCount) {
    // 64 ms before the 32-bit tick count wraps to zero. BarTick gets the same value so that the
    // first step finds no time passed.
    now = 0xFFFFFFC0u;
    BarTick = 0xFFFFFFC0u;
    ProgressStart(100);
    ProgressStep(10);
    EXPECT_EQ(parts.bar->Position(), 0) << "no time has passed";
    now = 0x00000030u;  // 0x70 = 112 ms later, past the wrap
    // Unsigned subtraction gives 0x30 - 0xFFFFFFC0 = 0x70, or 112, which is over 100. A plain
    // comparison of the two ticks would take the later one for the earlier and the bar would stand
    // still.
    ProgressStep(20);
    EXPECT_EQ(parts.bar->Position(), 20);
    // The report counts from the first step, so 112 + 1500 = 1612 ms, shown as 1.61.
    now = 0x00000030u + 1500;
    SetProgressName("Procin");
    ProgressEnd();
    // 0x40 ms before the wrap, 0x30 after it, then 1.5 s.
    EXPECT_EQ(parts.statusBar->Panels[3]->Text(), LangText("Procin") + "   1.61 " + LangText("Sec"));
}

TEST_F(ProgressFixture, TheViewIsRepaintedAtMostEveryTwoSeconds) {
    // Clears the paint pending since the window was shown; otherwise the first step would seem to
    // have asked for one.
    ValidateRect(parts.view->Handle(), nullptr);
    ProgressStart(100);
    uint32_t start = now;
    struct Step {
        uint32_t at;
        bool invalid;
    };
    // The interval counts from the start and then from each repaint, and must be exceeded: 2000 is
    // too early and 2001 is not. The next one needs more than 2001 + 2000, so 4001 fails and 4002
    // passes, and 3000 is far too early.
    for (const Step& s : {Step{0, false}, Step{1500, false}, Step{2000, false}, Step{2001, true}, Step{3000, false},
                          Step{4001, false}, Step{4002, true}}) {
        now = start + s.at;
        ProgressStep(1);
        EXPECT_EQ(ViewInvalid(), s.invalid) << "step at " << s.at;
        // Takes the paint back, so that the next row sees only what its own step asked for.
        ValidateRect(parts.view->Handle(), nullptr);
    }
}

// The time runs from the first step, not from ProgressStart: with a first step at 40 ms and an end
// 1500 ms after it, the panel says 1.50 and not 1.54. The number is padded to six characters with
// a blank on either side, so 1.50 has three blanks before it and 123.46 one.
TEST_F(ProgressFixture, TheEndReportsNameSecondsAndUnitInPanelThree) {
    struct Case {
        const char* key;
        uint32_t firstStep;  // ms from the start to the first step
        uint32_t end;        // ms from the first step to the end
        const char* seconds;
    };
    for (const Case& c : {Case{"ImgLoaded", 40, 1500, "   1.50 "}, Case{"ImgSaved", 0, 0, "   0.00 "},
                          Case{"Procin", 300, 123456, " 123.46 "}}) {
        ProgressStart(100);
        now += c.firstStep;
        ProgressStep(50);
        now += c.end;
        SetProgressName(c.key);
        ProgressEnd();
        EXPECT_EQ(parts.statusBar->Panels[3]->Text(), LangText(c.key) + c.seconds + LangText("Sec")) << c.key;
        // The text the status bar really shows must match the panel's own, which could change
        // without reaching the window.
        EXPECT_EQ(parts.statusBar->ShownText(3), parts.statusBar->Panels[3]->Text());
    }
}

TEST_F(ProgressFixture, ALoadOfOneAndAHalfSecondsReadsAsTheTextsWithTwoLeadingBlanks) {
    // Goes through the library's function pointers, as a real load does, and not straight to the
    // routines. The step at 0 fixes the start tick; the one at 100 comes 1500 ms later and does
    // not move it.
    GFXFile::PrStart();
    GFXFile::PrStep(0);
    now += 1500;
    GFXFile::PrStep(100);
    SetProgressName("ImgLoaded");
    GFXFile::PrEnd();
    EXPECT_EQ(parts.statusBar->Panels[3]->Text(), LangText("ImgLoaded") + "   1.50 " + LangText("Sec"));
}

// With no step there is no first-step tick, so the end falls back on the start's: 700 ms give
// 0.70. Taking the -1 as a tick would give a wildly wrong time.
TEST_F(ProgressFixture, AnEndWithoutStepsCountsFromTheStart) {
    ProgressStart(10);
    now += 700;
    SetProgressName("Procin");
    ProgressEnd();
    EXPECT_EQ(parts.statusBar->Panels[3]->Text(), LangText("Procin") + "   0.70 " + LangText("Sec"));
}

// Only a run that finished reports its time: a stopped one says it was
// stopped, a failed one leaves the panel empty, and the next finished run
// reports its time again.
TEST_F(ProgressFixture, OnlyAFinishedRunReportsItsTime) {
    // Needed for the check at the end, which wants a real text for ProcStopped and not its key
    // handed back.
    EnglishLanguageScope english;
    enum class End { Finished, Stopped, Failed };
    struct Case {
        End end;
        const char* what;
    } cases[] = {{End::Stopped, "stopped"}, {End::Failed, "failed"}, {End::Finished, "finished"},
                 {End::Failed, "failed again"}, {End::Finished, "finished after a failure"}};
    // The order matters: a finished run follows a failed one, so a failure mark that outlived its
    // run would leave the last report empty.
    for (const Case& c : cases) {
        ProgressStart(10);
        ProgressStep(5);
        now += 810;
        // Sets the flag directly, with no message and no further step, so the end routine alone
        // has to see that the run was stopped.
        if (c.end == End::Stopped) OpStopped = true;
        // Has to come between the start and the end: ProgressEnd reads the mark when it chooses
        // the panel's text.
        if (c.end == End::Failed) ProgressFailed();
        SetProgressName("Procin");
        ProgressEnd();
        const std::string want = c.end == End::Finished ? LangText("Procin") + "   0.81 " + LangText("Sec")
                                 : c.end == End::Stopped ? LangText("ProcStopped")
                                                         : std::string();
        EXPECT_EQ(parts.statusBar->Panels[3]->Text(), want) << c.what;
        EXPECT_TRUE(OpStopped) << c.what << ": the run is over";
    }
    EXPECT_NE(LangText("ProcStopped"), "ProcStopped") << "the text comes from the language file";
}

TEST(ProgressReport, FormatsNameSecondsAndUnit) {
    struct Case {
        const char* name;
        double seconds;
        const char* unit;
        const char* text;
    };
    // Six characters is a minimum width, not a limit: 999.999 rounds to 1000.00, which takes seven
    // and pushes the unit along. An empty name or unit leaves the blanks in place.
    for (const Case& c : {Case{"Loaded in", 1.5, "sec", "Loaded in   1.50 sec"},
                          Case{"A", 0.0, "s", "A   0.00 s"},
                          Case{"A", 999.999, "s", "A 1000.00 s"},
                          Case{"A", 12345.678, "s", "A 12345.68 s"},
                          Case{"", 2.25, "", "   2.25 "},
                          Case{"Procin", 65.43, "Sec", "Procin  65.43 Sec"}})
        EXPECT_EQ(ProgressReportText(c.name, c.seconds, c.unit), c.text);
}

// A step answers true for carry on and false for stop. Outside a run it must be false, so that a
// loop which goes on stepping after the end breaks off, and such a step must not open a new run.
TEST_F(ProgressFixture, StepsBetweenOperationsSayStop) {
    EXPECT_TRUE(OpStopped) << "nothing runs";
    EXPECT_FALSE(GfxProgressStep(10));
    ProgressStart(100);
    EXPECT_TRUE(GfxProgressStep(10));
    ProgressEnd();
    EXPECT_FALSE(GfxProgressStep(20)) << "a stray step after the end";
    EXPECT_FALSE(LongOperationRunning());
}

// A filter's loop over ten rows: stopped at the sixth step by the user.
TEST_F(ProgressFixture, AStoppedOperationStopsEndsItsProgressAndEnablesTheWindows) {
    // The two Esc cases differ in the window that has the focus. Without a visible Cancel button
    // the operation cannot be stopped, so Esc does nothing and all ten rows are done.
    enum How { EscOnTheImage, EscOnTheView, CancelButton, EscWithoutCancelButton };
    struct Case {
        How how;
        int stepsDone;
    };
    for (const Case& c : {Case{EscOnTheImage, 5}, Case{EscOnTheView, 5}, Case{CancelButton, 5},
                          Case{EscWithoutCancelButton, 10}}) {
        parts.cancel->SetVisible(c.how != EscWithoutCancelButton);
        int done = 0;
        ProgressStart(10);
        for (int row = 0; row < 10; ++row) {
            // The messages are posted just before the sixth step, so GfxProgressStep itself has to
            // take them from the queue. It then returns false for row 5, and rows 0 to 4 make five
            // done.
            if (row == 5) {
                if (c.how == CancelButton) {
                    PostMessageW(parts.cancel->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
                    PostMessageW(parts.cancel->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
                } else {
                    HWND target = c.how == EscOnTheView ? parts.view->Handle() : parts.form->Handle();
                    PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0);
                }
            }
            now += 30;
            if (!GfxProgressStep(row)) break;
            ++done;
        }
        // Stopping only ends the loop. The windows stay disabled until ProgressEnd, so the user
        // cannot start something else while the operation is still cleaning up.
        EXPECT_TRUE(WindowsDisabled()) << "still running until the end routine";
        ProgressEnd();
        EXPECT_EQ(done, c.stepsDone) << c.how;
        EXPECT_TRUE(OpStopped);
        EXPECT_FALSE(parts.bar->Visible());
        EXPECT_TRUE(WindowsEnabled());
        // A message still queued here, such as the Esc that was ignored, would otherwise reach the
        // next case's run.
        Application->ProcessMessages();  // what the run did not take
    }
}

// Repeatable noise: the unsigned product wraps, and its low 24 bits become the pixel, so
// neighbouring pixels differ while each run gives the same picture.
Buffer Picture(int w, int h) {
    Buffer b;
    EXPECT_TRUE(b.Alloc({w, h}));
    for (int i = 0; i < w * h; ++i) b.pixels[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
    return b;
}

TEST_F(ProgressFixture, TheLibraryStopsALoadWhenTheUserStops) {
    Buffer picture = Picture(40, 300);
    TMemoryStream file;
    file.name = "p.bmp";
    GFXSaveParams params;
    params.bpp = 24;
    // Saved before any case runs, so that both loads read the same bytes and only the Esc differs.
    ASSERT_TRUE(GFXFile::SaveStream(picture, &file, nullptr, &params));
    struct Case {
        bool stop;
        bool loaded;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        // Esc stops a run only while this button is shown.
        parts.cancel->SetVisible(true);
        // Waits in the queue before the load starts and is found by one of the load's own steps,
        // so LoadStream gives false although the file is good.
        if (c.stop) PostMessageW(parts.form->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
        // A new stream for each case, as the load moves the read position.
        TMemoryStream in(file.bytes.data(), file.bytes.size());
        Buffer image;
        SetProgressName("ImgLoaded");
        EXPECT_EQ(GFXFile::LoadStream(image, &in, nullptr, nullptr, 0, nullptr), c.loaded) << c.stop;
        EXPECT_TRUE(OpStopped) << "the library ended the progress";
        EXPECT_TRUE(WindowsEnabled());
        EXPECT_FALSE(parts.bar->Visible());
        Application->ProcessMessages();
    }
}

// With an empty target all four pointers are null. The step comes 5000 ms after the start, past
// both the 100 ms and the 2000 ms limits, so the bar and repaint branches are reached with nothing
// to draw on. Disabling the windows does not depend on the target.
TEST_F(ProgressFixture, WithoutAnImageWindowTheRoutinesStillRunAndEnd) {
    SetProgressSources({[this] { return now; }, [] { return ProgressTarget{}; }});
    ProgressStart(100);
    EXPECT_TRUE(WindowsDisabled());
    now += 5000;
    EXPECT_TRUE(GfxProgressStep(50));
    SetProgressName("ImgSaved");
    ProgressEnd();
    EXPECT_TRUE(OpStopped);
    EXPECT_TRUE(WindowsEnabled());
}

// The gate's rule for queued messages while an operation runs.
TEST_F(ProgressFixture, DuringARunOnlyStopEscAndCancelGetThrough) {
    TForm dialog(nullptr);
    auto* stop = new TSpeedButton(&dialog);
    stop->SetParent(&dialog);
    dialog.Handle();
    // Exempts this one control from the rule for as long as the guard lives, here to the end of
    // the test.
    AllowDuringLongOperation stopAllowed(stop);
    parts.cancel->SetVisible(true);
    // swallowed means that the message is kept from its window, stops that the gate itself ends
    // the run.
    struct Case {
        const char* what;
        HWND hwnd;
        UINT msg;
        WPARAM wParam;
        bool swallowed;
        bool stops;
    };
    HWND image = parts.form->Handle(), view = parts.view->Handle(), cancel = parts.cancel->Handle();
    // Mouse and key input is swallowed, paints and timers pass so that the windows stay alive. The
    // press and release on Cancel pass without stopping anything here: the stop comes from the
    // button's click once they are delivered. Esc is both swallowed and obeyed, on the main window
    // and on the exempt Stop button too.
    const Case cases[] = {
        {"a key on the image", image, WM_KEYDOWN, 'A', true, false},
        {"a character on the view", view, WM_CHAR, 'a', true, false},
        {"a press on the view", view, WM_LBUTTONDOWN, MK_LBUTTON, true, false},
        {"a right press on the view", view, WM_RBUTTONDOWN, MK_RBUTTON, true, false},
        {"a move over the view", view, WM_MOUSEMOVE, 0, true, false},
        {"the wheel on the view", view, WM_MOUSEWHEEL, 0, true, false},
        {"a press on the caption", image, WM_NCLBUTTONDOWN, HTCAPTION, true, false},
        {"the close box", image, WM_NCLBUTTONDOWN, HTCLOSE, true, false},
        {"Alt+F4", image, WM_SYSKEYDOWN, VK_F4, true, false},
        {"a press on the main window", MainForm->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, true, false},
        {"a paint", view, WM_PAINT, 0, false, false},
        {"a timer", MainForm->Handle(), WM_TIMER, 1, false, false},
        {"a press on Cancel", cancel, WM_LBUTTONDOWN, MK_LBUTTON, false, false},
        {"a release on Cancel", cancel, WM_LBUTTONUP, 0, false, false},
        {"a press on a dialog's Stop", stop->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, false, false},
        {"Esc on the image", image, WM_KEYDOWN, VK_ESCAPE, true, true},
        {"Esc on the main window", MainForm->Handle(), WM_KEYDOWN, VK_ESCAPE, true, true},
        {"Esc on a dialog's Stop", stop->Handle(), WM_KEYDOWN, VK_ESCAPE, true, true},
    };
    for (const Case& c : cases) {
        // Each row gets a run of its own, since an Esc row leaves OpStopped set.
        ProgressStart(100);
        MSG m{c.hwnd, c.msg, c.wParam, 0};
        EXPECT_EQ(LongOperationSwallows(m), c.swallowed) << c.what;
        EXPECT_EQ(OpStopped, c.stops) << c.what;
        ProgressEnd();
        // Between runs everything gets through and Esc stops nothing.
        EXPECT_FALSE(LongOperationSwallows(m)) << c.what;
        EXPECT_TRUE(OpStopped);
    }
}

// The same press is let through inside the block and swallowed right after it, so the guard's
// destructor takes the exemption back in mid-run. The run itself goes on the whole time.
TEST_F(ProgressFixture, AStopControlIsAllowedOnlyWhileItsGuardLives) {
    TForm dialog(nullptr);
    auto* stop = new TSpeedButton(&dialog);
    stop->SetParent(&dialog);
    dialog.Handle();
    MSG press{stop->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, 0};
    ProgressStart(100);
    {
        AllowDuringLongOperation allowed(stop);
        EXPECT_FALSE(LongOperationSwallows(press));
    }
    EXPECT_TRUE(LongOperationSwallows(press));
    ProgressEnd();
}

TEST_F(ProgressFixture, KeysSwallowedByTheGateNeverReachTheWindow) {
    int keys = 0;
    // Lets the form see keys before its controls do, so that the counter would catch one wherever
    // the focus is.
    parts.form->KeyPreview = true;
    parts.form->OnKeyDown = [&](TObject*, WORD&, TShiftState) { ++keys; };
    ProgressStart(100);
    // Posted and not sent, because the gate looks at messages as they are taken from the queue; a
    // sent one goes straight to the window procedure.
    PostMessageW(parts.form->Handle(), WM_KEYDOWN, 'B', 0);
    Application->ProcessMessages();
    EXPECT_EQ(keys, 0);
    ProgressEnd();
    PostMessageW(parts.form->Handle(), WM_KEYDOWN, 'B', 0);
    Application->ProcessMessages();
    EXPECT_EQ(keys, 1) << "after the run keys arrive again";
}

TEST_F(ProgressFixture, StartUpHandsTheThreeRoutinesToTheLibrary) {
    // The fixture's SetUp has installed the routines already. Clearing them first makes sure that
    // the call below is what sets them.
    GFXFile::SetProgFunc(nullptr, nullptr, nullptr);
    startup::InstallProgressCallbacks();
    EXPECT_EQ(GFXFile::PrStart, &GfxProgressStart);
    EXPECT_EQ(GFXFile::PrStep, &GfxProgressStep);
    EXPECT_EQ(GFXFile::PrEnd, &ProgressEnd);
    EXPECT_TRUE(bool(Application->OnMessage));
}

// The main window's routing of its private messages.
struct PrivateMessageFixture : MainFormTest {
    std::vector<std::string> calls;
    // A marker that is neither null nor a real item, so a null pointer that arrives can be told
    // from none arriving. It is only compared, never followed.
    TMenuItem* browsed = reinterpret_cast<TMenuItem*>(1);
    bool mainShownAtTip = false;

    // Puts recorders in place of the real actions. Each adds a name to calls, so a test can
    // compare which ones ran and in what order.
    void SetUp() override {
        auto& a = MainForm->PrivateActions;
        a.ShowTipOfTheDay = [this] {
            calls.push_back("tip");
            mainShownAtTip = MainForm->Visible();
        };
        a.ReselectPreviousTool = [this] { calls.push_back("reselect"); };
        a.BrowseCompEffects = [this](TMenuItem* item) {
            calls.push_back("browse");
            browsed = item;
        };
        a.MakeStartupBlankWindow = [this] { calls.push_back("blank"); };
        a.CloseUntouchedStartupWindows = [this] { calls.push_back("close"); };
        a.ReshowBrowserForm = [this] { calls.push_back("reshow"); };
        a.ComponentMessage = [this](TMessage& m) { calls.push_back("comp" + std::to_string(m.Msg)); };
    }
    // Dispatches directly, without the queue, so the result is ready on return. The list is
    // cleared first and holds only what this one message caused.
    std::vector<std::string> Route(UINT number, WPARAM w = 0, LPARAM l = 0) {
        calls.clear();
        TMessage m{number, w, l, 0};
        MainForm->Dispatch(m);
        return calls;
    }
};

using Calls = std::vector<std::string>;

TEST_F(PrivateMessageFixture, EachMessageReachesItsHandler) {
    struct Case {
        UINT number;
        WPARAM wParam;
        Calls calls;
    };
    using namespace privmsg;
    const WPARAM code = ReshowBrowserCode;
    // Tests the edges of each number. ReshowBrowser needs its exact code in wParam, so one less,
    // one more and 0 are ignored, as are the neighbouring message numbers with the right code. The
    // component range includes both its first and last number and passes the message on whole,
    // which is why the recorded name carries the number.
    const Case cases[] = {
        {ReshowBrowser, code, {"reshow"}},
        {ReshowBrowser, code - 1, {}},
        {ReshowBrowser, 0, {}},
        {ReshowBrowser, code + 1, {}},
        {ReshowBrowser - 1, code, {}},
        {ReshowBrowser + 1, code, {}},
        {ComponentFirst - 1, 0, {}},
        {ComponentFirst, 0, {"comp" + std::to_string(ComponentFirst)}},
        {ComponentFirst + 4, 0, {"comp" + std::to_string(ComponentFirst + 4)}},
        {ComponentLast, 0, {"comp" + std::to_string(ComponentLast)}},
        {ComponentLast + 1, 0, {}},
        {ShowTip - 1, 0, {}},
        {NewStartupImage, 0, {"blank"}},
        {CloseStartupImages, 0, {"close"}},
        {CloseStartupImages + 1, 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Route(c.number, c.wParam), c.calls) << c.number << " " << c.wParam;
}

// Only the blank window depends on the flag. It is reset within the test to show that the same
// message works again, so the refusal is not lasting.
TEST_F(PrivateMessageFixture, NoNewWindowDuringShutdown) {
    MainForm->ShuttingDown = true;
    EXPECT_EQ(Route(privmsg::NewStartupImage), Calls{});
    EXPECT_EQ(Route(privmsg::CloseStartupImages), Calls{"close"}) << "closing untouched windows does not look at shutdown";
    MainForm->ShuttingDown = false;
    EXPECT_EQ(Route(privmsg::NewStartupImage), Calls{"blank"});
}

TEST_F(PrivateMessageFixture, BrowseEffectsReselectsTheToolThenBrowsesTheGroup) {
    // Wider than 32 bits, so a pointer cut down on its way through lParam would not compare equal.
    TMenuItem* item = reinterpret_cast<TMenuItem*>(uintptr_t(0x12345678abcdULL));
    EXPECT_EQ(Route(privmsg::BrowseEffects, 0, reinterpret_cast<LPARAM>(item)), (Calls{"reselect", "browse"}));
    EXPECT_EQ(browsed, item) << "the whole 64-bit pointer arrives";
    // A null item is passed on too: the tool is reselected and the browser called just the same.
    EXPECT_EQ(Route(privmsg::BrowseEffects, 0, 0), (Calls{"reselect", "browse"}));
    EXPECT_EQ(browsed, nullptr);
}

TEST_F(PrivateMessageFixture, TipOfTheDayComesAfterTheMainWindowIsShown) {
    bool wasVisible = MainForm->Visible();
    // Starts from a hidden window, so that its being visible inside the tip's handler can only
    // come from the message; the tip would otherwise appear with no window behind it.
    MainForm->Hide();
    EXPECT_EQ(Route(privmsg::ShowTip), Calls{"tip"});
    EXPECT_TRUE(mainShownAtTip);
    EXPECT_TRUE(IsWindowVisible(MainForm->Handle()));
    MainForm->SetVisible(wasVisible);
}

TEST_F(PrivateMessageFixture, PostedMessagesArriveThroughTheMessageLoop) {
    calls.clear();
    PostMessageW(MainForm->Handle(), privmsg::CloseStartupImages, 0, 0);
    PostMessageW(MainForm->Handle(), privmsg::ReshowBrowser, privmsg::ReshowBrowserCode, 0);
    // Neither handler runs until the queue is pumped. Posted messages to one window keep their
    // order, so close comes first.
    ASSERT_TRUE(PumpUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (Calls{"close", "reshow"}));
}

// A message that is none of the private ones must still be answered by the form, here with the
// caption's length, and must not reach a recorder.
TEST_F(PrivateMessageFixture, OtherMessagesKeepTheFormsDefaultHandling) {
    calls.clear();
    TMessage m{WM_GETTEXTLENGTH, 0, 0, 0};
    MainForm->Dispatch(m);
    EXPECT_EQ(m.Result, LRESULT(MainForm->Caption().size()));
    EXPECT_TRUE(calls.empty());
}

TEST(DebugLog, LinesCarryTheTickInSecondsAndTheText) {
    struct Case {
        uint32_t tick;
        const char* text;
        const char* line;
    };
    // Seconds are zero-padded to six characters with two rounded decimals: 1500 gives 001.50,
    // 123456 gives 123.46, and 5 ms round up to 000.01. Longer times widen the field, as in
    // 1234.57. A null text is written like an empty one.
    for (const Case& c : {Case{0, "x", "[000.00] x\n"}, Case{1500, "Application closed.", "[001.50] Application closed.\n"},
                          Case{123456, "scan", "[123.46] scan\n"}, Case{1234567, "long", "[1234.57] long\n"},
                          Case{5, "", "[000.01] \n"}, Case{0, nullptr, "[000.00] \n"}})
        EXPECT_EQ(FormatLogLine(c.tick, c.text), c.line) << c.tick;
}

TEST(DebugLog, LinesAreAppendedAndAnUnopenableLogDropsThem) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::string path = WideToUtf8(temp) + "qx_log_test.log";
    // A file left by an earlier run would be appended to and spoil the comparison.
    DeleteFileW(Utf8ToWide(path).c_str());
    EXPECT_TRUE(AppendLogLine(path, 1000, "one"));
    EXPECT_TRUE(AppendLogLine(path, 2500, "two"));
    // Read as binary, so that the carriage returns written in text mode stay visible.
    FILE* f = _wfopen(Utf8ToWide(path).c_str(), L"rb");
    ASSERT_NE(f, nullptr);
    char content[256]{};
    size_t n = fread(content, 1, sizeof content - 1, f);
    fclose(f);
    DeleteFileW(Utf8ToWide(path).c_str());
    EXPECT_EQ(std::string(content, n), "[001.00] one\r\n[002.50] two\r\n") << "a text-mode log";
    std::string missing = WideToUtf8(temp) + "no_such_folder_qx\\QX.LOG";
    // The folder does not exist, so the log cannot be opened. The call reports that and creates
    // nothing.
    EXPECT_FALSE(AppendLogLine(missing, 1, "dropped"));
    EXPECT_EQ(GetFileAttributesW(Utf8ToWide(missing).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(DebugLog, TheShippedProgramWritesNoLog) {
    EXPECT_FALSE(LogEnabled);
    std::string log = ProgramFolder() + "QX.LOG";
    // Checked before writing, or a file that was there already would be blamed on WriteLog.
    ASSERT_EQ(GetFileAttributesW(Utf8ToWide(log).c_str()), INVALID_FILE_ATTRIBUTES) << "a log left from elsewhere";
    WriteLog("nothing");
    EXPECT_EQ(GetFileAttributesW(Utf8ToWide(log).c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
