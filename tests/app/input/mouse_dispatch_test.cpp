// Presses, moves and releases turned into the current tool's operations:
// scripts of timed events against logging tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/tool_support/event_script.h"
#include "app/tool_support/logging_tool.h"
#include "app/tool_support/recording_tool_host.h"
#include "input/dispatch_state.h"
#include "input/mouse_dispatch.h"
#include "tool_manager/tool_base.h"

namespace {

using Log = std::vector<std::string>;

// Turns a case's description into a test name, since gtest accepts only letters, digits and
// underscores there: "16 pixels is a drag" becomes 16_pixels_is_a_drag. Names must stay unique
// within a table after this change. The cast is needed because isalnum is undefined for negative
// char values.
std::string TestName(const char* text) {
    std::string n;
    for (const char* p = text; *p; ++p) n += std::isalnum((unsigned char)*p) ? *p : '_';
    return n;
}

// A 64 x 48 picture at zoom 1 with a pen (the tool to go back to) and tools
// of one, two and three steps.
class DispatchTest : public ::testing::Test {
protected:
    RecordingToolHost host{64, 48};
    // Stands before the tools because they are built with it, and members are built in the order
    // they are declared.
    ToolLog log;
    LoggingTool pen{"pen", log};
    LoggingTool dot{"dot", log};
    LoggingTool line{"line", log};
    LoggingTool curve{"curve", log};
    LoggingTool picker{"picker", log};
    LoggingTool measure{"measure", log};

    // line keeps its default of two steps. The pen is chosen last, with no step under way, so it
    // is the tool that a transient one goes back to.
    DispatchTest() {
        dot.Steps(1);
        curve.Steps(3);
        picker.Kind(toolkind::Transient).Steps(1);
        measure.Kind(toolkind::Transient).Steps(2);
        SelectTool(&pen, true, -1);
    }

    // Chooses a tool by name and empties the log, so that a test sees only the calls made by its
    // own script. An unknown name throws from at() instead of choosing nothing.
    void Use(const std::string& name) {
        std::map<std::string, P_icon*> tools{{"pen", &pen},       {"dot", &dot},         {"line", &line},
                                             {"curve", &curve},   {"picker", &picker},   {"measure", &measure}};
        SelectTool(tools.at(name), true, -1);
        log.Take();
    }

    // Picks the Click entries out of the log and leaves the log itself as it is.
    Log Clicks() const {
        Log clicks;
        std::copy_if(log.entries.begin(), log.entries.end(), std::back_inserter(clicks),
                     [](const std::string& e) { return e.find(".Click") != std::string::npos; });
        return clicks;
    }
};

struct StepCase {
    const char* name;
    const char* tool;
    const char* script;
    // An entry reads tool.Operation@step(x,y). The step is the value of ToolStep during the call,
    // and 3 means a drag.
    Log clicks;
    int step;             // ToolStep afterwards
    const char* current;  // the current tool afterwards
};
// gtest finds this through the argument's namespace and prints the name when a case fails, instead
// of the bytes of the struct.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }


// A release ends a drag if 300 ms have passed since the press or the pointer has moved 16 pixels
// along one axis; otherwise it was a click and the tool waits for the next one. The axes count
// separately: from 10,10 to 25,25 is 15 on each and still a click. A drag ends with Click@3 and
// supplies the second point, so a three-step tool goes on at step 2. A transient tool hands over
// to the pen once its last step is done.
const StepCase kSteps[] = {
    {"quick release in place waits for the second click", "line", "press 10 10; wait 200; move 20 10; release",
     {"line.Click@0(10,10)"}, 1, "line"},
    {"release far away ends a drag", "line", "press 10 10; wait 200; move 30 10; release",
     {"line.Click@0(10,10)", "line.Click@3(30,10)"}, 0, "line"},
    {"late release ends a drag", "line", "press 10 10; wait 400; move 20 10; release",
     {"line.Click@0(10,10)", "line.Click@3(20,10)"}, 0, "line"},
    {"release at the timer's end is a drag", "line", "press 10 10; wait 300; release",
     {"line.Click@0(10,10)", "line.Click@3(10,10)"}, 0, "line"},
    {"16 pixels is a drag", "line", "press 10 10; move 10 26; release",
     {"line.Click@0(10,10)", "line.Click@3(10,26)"}, 0, "line"},
    {"15 pixels is a click", "line", "press 10 10; move 25 25; release", {"line.Click@0(10,10)"}, 1, "line"},
    {"second click ends two steps", "line", "press 10 10; release; wait 900; press 40 30; release",
     {"line.Click@0(10,10)", "line.Click@1(40,30)"}, 0, "line"},
    {"three clicks end three steps", "curve", "press 10 10; release; press 20 20; release; press 30 30; release",
     {"curve.Click@0(10,10)", "curve.Click@1(20,20)", "curve.Click@2(30,30)"}, 0, "curve"},
    {"a drag gives three steps their second point", "curve", "press 10 10; move 40 10; release",
     {"curve.Click@0(10,10)", "curve.Click@3(40,10)"}, 2, "curve"},
    {"a drag and a click end three steps", "curve", "press 10 10; move 40 10; release; press 5 40; release",
     {"curve.Click@0(10,10)", "curve.Click@3(40,10)", "curve.Click@2(5,40)"}, 0, "curve"},
    {"one step is a click per press", "dot", "press 5 5; move 30 30; release; press 6 6; release",
     {"dot.Click@0(5,5)", "dot.Click@0(6,6)"}, 0, "dot"},
    {"transient one step goes back at once", "picker", "press 5 5; release", {"picker.Click@0(5,5)"}, 0, "pen"},
    {"transient two steps go back after the drag", "measure", "press 5 5; move 30 5; release",
     {"measure.Click@0(5,5)", "measure.Click@3(30,5)"}, 0, "pen"},
    {"transient waits for its second click", "measure", "press 5 5; release", {"measure.Click@0(5,5)"}, 1,
     "measure"},
    {"right button presses too", "line", "rpress 10 10; move 40 10; release",
     {"line.Click@0(10,10)", "line.Click@3(40,10)"}, 0, "line"},
};

// DispatchTest is already a gtest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ClickAndDrag : public DispatchTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(ClickAndDrag, ClicksAndSteps) {
    const StepCase& c = GetParam();
    Use(c.tool);
    EventScript(host).Run(c.script);
    EXPECT_EQ(Clicks(), c.clicks);
    EXPECT_EQ(ToolStep, c.step);
    EXPECT_EQ(LoggingTool::NameOf(CurrentTool), c.current);
    // Every script in the table ends with a release, so no button may count as held and the mouse
    // must be free again.
    EXPECT_EQ(MouseHeld, 0);
    EXPECT_FALSE(host.captured);
}

INSTANTIATE_TEST_SUITE_P(Dispatch, ClickAndDrag, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return TestName(info.param.name); });

TEST_F(DispatchTest, RightButtonReachesTheTool) {
    Use("dot");
    unsigned shiftAtClick = 0;
    // The button is read inside the click, while it is still down.
    dot.onClick = [&] { shiftAtClick = MouseShift; };
    EventScript(host).Run("rpress 3 3; release");
    EXPECT_EQ(shiftAtClick, mouseshift::Right);
}

TEST_F(DispatchTest, DragFollowsThePointerAndEndsWithADirtyRectReset) {
    Use("line");
    // Starts with a rectangle that is not empty, so that the reset at the end shows.
    DirtyRect = Rect{1, 2, 3, 4};
    // The second move to 11,10 stays on the same image point and must log nothing. The wait takes
    // the press past 300 ms, so the release is a drag although the pointer moved only two pixels.
    EventScript(host).Run("press 10 10; move 11 10; move 11 10; move 12 10; wait 350; release");
    EXPECT_EQ(log.entries, (Log{"line.Click@0(10,10)", "line.MouseMove@3(10,10)",
                                "line.HidePreview@3", "line.MouseMove@3(11,10)", "line.HidePreview@3",
                                "line.MouseMove@3(12,10)", "line.HidePreview@3", "line.Click@3(12,10)",
                                "line.MouseMove@0(12,10)"}))
        << "a move that keeps the image point calls nothing";
    // The reset rectangle is inside out, with left and top far above right and bottom, so it holds
    // no point.
    EXPECT_EQ(DirtyRect, (Rect{65535, 65535, -1, -1}));
}

// The view point is divided by the zoom and rounded down: at 1.5, view 5,7 is 3.33,4.67 and gives
// image point 3,4. At one third it must give exactly 15,21, without a rounding error turning 15
// into 14.
struct ZoomCase {
    double zoom;
    POINT view;
    POINT image;
};

class ImagePoint : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(ImagePoint, PressGivesTheImagePoint) {
    const ZoomCase& c = GetParam();
    RecordingToolHost host(64, 48, c.zoom);
    ToolLog log;
    LoggingTool dot{"dot", log};
    dot.Steps(1);
    SelectTool(&dot, true, -1);
    log.Take();
    EventScript(host).Press(c.view.x, c.view.y).Release();
    EXPECT_EQ(log.entries.at(0), "dot.Click@0(" + std::to_string(c.image.x) + "," + std::to_string(c.image.y) + ")");
    // The view position is kept as it came, not scaled to the picture.
    EXPECT_EQ(ViewMouseX, c.view.x);
    EXPECT_EQ(ViewMouseY, c.view.y);
}

INSTANTIATE_TEST_SUITE_P(Dispatch, ImagePoint,
                         ::testing::Values(ZoomCase{2.0, {5, 7}, {2, 3}}, ZoomCase{1.0 / 3, {5, 7}, {15, 21}},
                                           ZoomCase{1.0, {5, 7}, {5, 7}}, ZoomCase{4.0, {3, 3}, {0, 0}},
                                           ZoomCase{1.5, {5, 7}, {3, 4}}));

// With ImagePoints the script names picture points, and the script player has to find a view point
// that leads back to them. At zoom 1/3 one view pixel spans three picture points, so only
// multiples of 3 can be hit; 12,18 is reached from view 4,6.
TEST(EventScriptTest, ImagePointsReachTheSameImagePoint) {
    for (double zoom : {1.0 / 3, 0.5, 1.5, 2.0, 3.0}) {
        RecordingToolHost host(64, 48, zoom);
        ToolLog log;
        LoggingTool dot{"dot", log};
        dot.Steps(1);
        SelectTool(&dot, true, -1);
        EventScript(host).ImagePoints().Press(12, 18).Release();
        EXPECT_EQ(MouseX, 12) << "zoom " << zoom;
        EXPECT_EQ(MouseY, 18) << "zoom " << zoom;
    }
}

// Shift stays held from its command until it is released, and a press adds the button to it, so
// the last key sees both. Key codes may be written in hexadecimal or decimal.
TEST(EventScriptTest, KeysGoToTheKeyHandlerWithTheHeldShift) {
    RecordingToolHost host(16, 16);
    std::vector<std::pair<unsigned short, unsigned>> keys;
    EventScript script(host);
    // The handler has to be set before the script runs, because a key command without one is an
    // error.
    script.OnKey([&](unsigned short& key, unsigned shift) { keys.emplace_back(key, shift); });
    script.Run("key 0x41; shift; key 66; press 3 3; key 0x1B");
    EXPECT_EQ(keys, (std::vector<std::pair<unsigned short, unsigned>>{
                        {0x41, 0}, {66, mouseshift::Shift}, {0x1B, mouseshift::Shift | mouseshift::Left}}));
}

// One mistake each: an unknown command, a missing coordinate, a word instead of a number,
// characters after a number, and a key without a handler. Throwing keeps a mistyped script from
// passing as a shorter one.
TEST(EventScriptTest, MistakesInAScriptAreReported) {
    RecordingToolHost host(16, 16);
    for (const char* script : {"prss 1 1", "press 1", "wait soon", "move 1 2x", "key 0x41"})
        EXPECT_ANY_THROW(EventScript(host).Run(script)) << script;
}

// For dir, -1 is undecided, 0 is vertical and 1 is horizontal.
struct AxisCase {
    const char* name;
    const char* script;
    POINT point;  // MouseX, MouseY afterwards
    int dir;      // AxisDir afterwards
};
void PrintTo(const AxisCase& c, std::ostream* os) { *os << c.name; }


// The anchor is where the pointer was when Shift went down. The axis with the larger distance wins
// once it is far enough, and the other coordinate then stays at the anchor: from 10,10 to 15,12 is
// 5 against 2, so the point becomes 15,10. Equal distances leave the choice open however large
// they are here, and once made the choice holds until Shift is released.
const AxisCase kAxes[] = {
    {"3 pixels decide nothing", "move 10 10; shift; move 13 12", {13, 12}, -1},
    {"5 pixels lock horizontally", "move 10 10; shift; move 15 12", {15, 10}, 1},
    {"the lock holds", "move 10 10; shift; move 15 12; move 30 25", {30, 10}, 1},
    {"vertical lock", "move 10 10; shift; move 12 16", {10, 16}, 0},
    {"equal distances decide nothing", "move 10 10; shift; move 16 16", {16, 16}, -1},
    {"releasing Shift ends the lock", "move 10 10; shift; move 15 12; unshift; move 30 25", {30, 25}, -1},
    {"Shift outside the picture does not lock", "shift; move 10 10; move 15 12", {15, 12}, -1},
    {"presses are locked too", "move 10 10; shift; move 16 11; press 30 20; release", {30, 10}, 1},
};

class AxisLockTable : public DispatchTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(AxisLockTable, PointAndDirection) {
    const AxisCase& c = GetParam();
    // A one-step tool is never waiting for a second click, so only the lock affects the point.
    Use("dot");
    EventScript(host).Run(c.script);
    EXPECT_EQ(MouseX, c.point.x);
    EXPECT_EQ(MouseY, c.point.y);
    EXPECT_EQ(AxisDir, c.dir);
}

INSTANTIATE_TEST_SUITE_P(Dispatch, AxisLockTable, ::testing::ValuesIn(kAxes),
                         [](const auto& info) { return TestName(info.param.name); });

struct OutsideCase {
    const char* name;
    int mode;
    const char* script;  // after the tool was chosen; ends with the pointer off the picture
    POINT point;
    bool moveCalled;  // the last operation logged is MouseMove at that point
};
void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.name; }


// The picture is 64 x 48, so keeping 100,-5 on it gives 63,0. Between clicks, modes 1 and 2 clamp
// the point; during a drag mode 1 leaves it free but still calls MouseMove, while mode 2 clamps
// it. Mode 0 neither clamps nor calls. With no step under way modes 1 and 2 act like mode 0. When
// the pointer leaves and nothing keeps the point, it becomes -32768,-32768.
const OutsideCase kOutside[] = {
    {"mode 0 waiting: free, not followed", 0, "press 10 10; release; move 100 -5", {100, -5}, false},
    {"mode 1 waiting: kept on the picture", 1, "press 10 10; release; move 100 -5", {63, 0}, true},
    {"mode 2 waiting: kept on the picture", 2, "press 10 10; release; move 100 -5", {63, 0}, true},
    {"mode 0 dragging: free, not followed", 0, "press 10 10; move 100 -5", {100, -5}, false},
    {"mode 1 dragging: free but followed", 1, "press 10 10; move 100 -5", {100, -5}, true},
    {"mode 2 dragging: kept on the picture", 2, "press 10 10; move 100 -5", {63, 0}, true},
    {"mode 2 idle: free, not followed", 2, "move 5 5; move 100 -5", {100, -5}, false},
    {"mode 1 idle: free, not followed", 1, "move 5 5; move -3 20", {-3, 20}, false},
    {"mode 2 leaving: the pointer is clamped", 2, "press 10 10; release; pointer 80 20; leave", {63, 20}, true},
    {"mode 1 leaving while dragging: kept as it was", 1, "press 10 10; move 70 20; leave", {70, 20}, true},
    {"mode 0 leaving: the point is forgotten", 0, "press 10 10; release; move 12 12; leave", {-32768, -32768},
     false},
};

class OutsideModes : public DispatchTest, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(OutsideModes, ClampingAndCalls) {
    const OutsideCase& c = GetParam();
    line.Outside(c.mode);
    Use("line");
    EventScript(host).Run(c.script);
    EXPECT_EQ(MouseX, c.point.x);
    EXPECT_EQ(MouseY, c.point.y);
    // Built from the step after the script, which is the step during the last move. If the move
    // was not passed on, some other entry is the last one.
    const std::string move = "line.MouseMove@" + std::to_string(ToolStep) + "(" + std::to_string(c.point.x) + "," +
                             std::to_string(c.point.y) + ")";
    // back() on an empty log would be undefined, so the test stops here first.
    ASSERT_FALSE(log.entries.empty());
    EXPECT_EQ(log.entries.back() == move, c.moveCalled) << "last call " << log.entries.back();
}

INSTANTIATE_TEST_SUITE_P(Dispatch, OutsideModes, ::testing::ValuesIn(kOutside),
                         [](const auto& info) { return TestName(info.param.name); });

TEST_F(DispatchTest, PressBesideThePictureCountsOnlyWhileKeptOnIt) {
    line.Outside(2);
    Use("line");
    mousedispatch::PressBesidePicture(mouseshift::Left, 90, 10);
    EXPECT_EQ(Clicks(), Log{}) << "no step active";
    // The first click leaves the line at step 1, and from then on mode 2 keeps the point on the
    // picture.
    EventScript(host).Run("press 10 10; release");
    // Drops the first click, so that the check below sees only the press beside the picture.
    log.Take();
    // View point 90,-10 is clamped to 63,0 and counts as the second click, which finishes the
    // line.
    mousedispatch::PressBesidePicture(mouseshift::Left, 90, -10);
    mousedispatch::Release();
    EXPECT_EQ(Clicks(), Log{"line.Click@1(63,0)"});
    EXPECT_EQ(ToolStep, 0);
}

TEST_F(DispatchTest, LeavingClearsThePanelsAndHidesThePreviewOnce) {
    Use("dot");
    EventScript(host).Run("move 12 7");
    EXPECT_EQ(host.status[1], "12,7");
    // Filled by hand, to show that leaving clears this panel as well.
    host.status[2] = "r:1 g:2 b:3";
    log.Take();
    // The second leave finds the pointer already outside and must not call HidePreview again.
    EventScript(host).Run("leave; leave");
    EXPECT_EQ(log.Take(), Log{"dot.HidePreview@0"});
    EXPECT_TRUE(OutsidePicture);
    EXPECT_EQ(ViewMouseX, -1);
    for (int panel = 1; panel <= 3; ++panel) EXPECT_EQ(host.status[panel], "") << "panel " << panel;
}

TEST_F(DispatchTest, FirstPressDeselectsAndTakesTheUndoState) {
    line.Undo();
    Use("line");
    // Two presses make one line. Only the first one deselects, takes the undo state and drops the
    // redo list, so that one undo removes the whole line.
    EventScript(host).Run("press 10 10; release; press 20 20; release");
    EXPECT_EQ(host.deselects, 1);
    EXPECT_EQ(host.pushes, std::vector<std::string>{"line"});
    EXPECT_EQ(host.redoDrops, 1);
    // A tool that does not deselect still gets its undo state: the pushes go to 2 while the
    // deselects stay at 1.
    line.Deselects(false);
    EventScript(host).Run("press 10 10; release");
    EXPECT_EQ(host.deselects, 1);
    EXPECT_EQ(host.pushes.size(), 2u);
}

TEST_F(DispatchTest, FailedUndoPushAbandonsThePress) {
    line.Undo();
    Use("line");
    // Fails a single push. The rest of the same drag must do nothing either, because its press was
    // never accepted.
    host.failNextPush = true;
    EventScript(host).Run("press 10 10; move 40 10; release");
    EXPECT_EQ(Clicks(), Log{});
    EXPECT_EQ(ToolStep, 0);
    EXPECT_EQ(MouseHeld, 0);
    EXPECT_FALSE(host.captured);
    EXPECT_EQ(host.failedPushes, 1);
    // The redo list is dropped only after the push has worked, so a failed press costs the user
    // nothing.
    EXPECT_EQ(host.redoDrops, 0) << "the redo list stays";
    // The next press works as usual.
    EventScript(host).Run("press 10 10; move 40 10; release");
    EXPECT_EQ(Clicks(), (Log{"line.Click@0(10,10)", "line.Click@3(40,10)"}));
    EXPECT_EQ(host.redoDrops, 1);
}

TEST_F(DispatchTest, UnfinishedStepsRollBackAndFinishedOnesUndo) {
    // The line paints its first point at the press.
    line.Undo();
    line.onClick = [this] { host.document.PutPixel({MouseX, MouseY}, 0x00FF0000); };
    Use("line");
    const std::vector<uint32_t> before = host.Pixels();
    EventScript(host).Run("press 10 10; release");
    // Without a changed pixel here, the comparison after the rollback would prove nothing.
    ASSERT_NE(host.Pixels(), before);
    // Choosing another tool at step 1 abandons the line: its pixels are put back and its undo
    // state is removed, so no empty undo step remains.
    SelectTool(&pen, true, -1);
    EXPECT_EQ(host.Pixels(), before) << "the first click's point is gone";
    EXPECT_TRUE(host.undoStates.empty()) << "and so is its undo state";

    Use("line");
    // The drag supplies both points, so the step is back at 0 and the change of tool has nothing
    // to roll back.
    EventScript(host).Run("press 10 10; move 40 10; release");
    ASSERT_EQ(ToolStep, 0);
    SelectTool(&pen, true, -1);
    EXPECT_NE(host.Pixels(), before) << "finished steps stay";
    EXPECT_TRUE(host.UndoNewest());
    EXPECT_EQ(host.Pixels(), before) << "one undo restores the picture";
}

TEST_F(DispatchTest, PressThatActivatedTheWindowIsDropped) {
    Use("line");
    // While this timer runs, a press belongs to the change of window and is not passed to the
    // tool.
    host.imageChangeTimer = true;
    EventScript(host).Run("press 10 10; move 40 10");
    // The timer ends before the button comes up: a release whose press was dropped must not click
    // either.
    host.imageChangeTimer = false;
    EventScript(host).Run("release");
    EXPECT_EQ(Clicks(), Log{});
    EXPECT_EQ(ToolStep, 0);
    EXPECT_EQ(host.captures, 0);
}

TEST_F(DispatchTest, ToolThatChangesToolInClickIsLeftAlone) {
    Use("line");
    // The tool is changed from inside its own Click, so when the call returns the current tool is
    // no longer the one that was pressed. The step must not be advanced for the new tool, no drag
    // timer is started (-1), and the release clicks nothing.
    line.onClick = [this] { SelectTool(&dot, false, -1); };
    EventScript(host).Run("press 10 10");
    EXPECT_EQ(CurrentTool, &dot);
    EXPECT_EQ(ToolStep, 0);
    EXPECT_EQ(host.dragTimerEnd, -1) << "the drag timer is for the tool that was pressed";
    EventScript(host).Run("release");
    EXPECT_EQ(Clicks(), Log{"line.Click@0(10,10)"});
}

TEST_F(DispatchTest, OverlayIsRepaintedOnlyWhileShown) {
    Use("line");
    // The overlay is not shown yet, so this call logs nothing; the single entry below comes from
    // the second call.
    mousedispatch::PaintOverlay();
    ToolOverlay = true;
    mousedispatch::PaintOverlay();
    EXPECT_EQ(log.Take(), Log{"line.PaintOverlay"});
}

// A tool that shows a rubber line with marks drawn by exclusive or; the
// faulty one forgets to take its mark away when the pointer goes.
class RubberLine : public P_icon {
public:
    explicit RubberLine(bool faulty) : faulty_(faulty) { outside = 0; }
    void MouseMove() override {
        if (ToolStep == 0) return;
        // The old line has to go before shown_ is overwritten, because it can be removed only by
        // drawing the same coordinates again.
        Hide();
        shown_ = {DragStartX, DragStartY, ToolX, ToolY};
        CurrentToolHost().XorLine(shown_.left, shown_.top, shown_.right, shown_.bottom);
        visible_ = true;
    }
    void HidePreview() override {
        // The faulty tool leaves its line only during a drag (step 3); in the other steps it hides
        // it like the sound one.
        if (!faulty_ || ToolStep != 3) Hide();
    }

private:
    // Drawing a line by exclusive or a second time restores the pixels. The test of visible_
    // matters because another call with no line shown would draw one instead of removing it.
    void Hide() {
        if (!visible_) return;
        CurrentToolHost().XorLine(shown_.left, shown_.top, shown_.right, shown_.bottom);
        visible_ = false;
    }
    bool faulty_;
    bool visible_ = false;
    RECT shown_{};
};

TEST(PreviewTraceCheckTest, TellsAPreviewThatStaysFromOneThatGoes) {
    for (bool faulty : {false, true}) {
        RecordingToolHost host(64, 48);
        RubberLine tool(faulty);
        SelectTool(&tool, true, -1);
        // Made before the script runs, since later pixels are compared with those from this
        // moment.
        PreviewTraceCheck check(host);
        // The pointer leaves with the button still down, so HidePreview is called at step 3, where
        // the two tools differ.
        EventScript(host).Run("press 10 10; move 20 15; move 30 20; leave");
        EXPECT_EQ(bool(check.NoTrace()), !faulty) << (faulty ? "faulty" : "sound") << " tool";
    }
}

TEST(PreviewTraceCheckTest, SeesChangedPixels) {
    RecordingToolHost host(8, 8);
    PreviewTraceCheck check(host);
    EXPECT_TRUE(check.NoTrace());
    // A single changed pixel in the document is enough to count as a trace, not just a line left
    // by a preview.
    host.document.PutPixel({3, 4}, 0x123456);
    EXPECT_FALSE(check.NoTrace());
}

}  // namespace
