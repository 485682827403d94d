// Tool changes, one-shot commands, toggles, transient tools and suspension,
// told as scripts of manager calls against logging tools.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "app/tool_support/logging_tool.h"
#include "app/tool_support/recording_tool_host.h"
#include "tool_manager/tool_base.h"

namespace {

using Log = std::vector<std::string>;

// Holds one logging tool for each behaviour the manager tells apart, and a small script language
// to drive them. The tools write to the shared log, which is declared before them and so outlives
// them.
class ToolManagerTest : public ::testing::Test {
protected:
    RecordingToolHost host{64, 48};
    ToolLog log;
    LoggingTool pen{"pen", log};
    LoggingTool line{"line", log};
    LoggingTool picker{"picker", log};
    LoggingTool clear{"clear", log};
    LoggingTool wipe{"wipe", log};
    LoggingTool grid{"grid", log};

    // pen and line differ just in Undo: leaving line in the middle of its steps rolls back,
    // leaving pen does not. clear and wipe are the same pair among the one-shot tools.
    ToolManagerTest() {
        line.Undo();
        picker.Kind(toolkind::Transient).Steps(1);
        clear.Kind(toolkind::OneShot);
        wipe.Kind(toolkind::OneShot).Undo();
        grid.Kind(toolkind::Toggle).Steps(0);
    }

    // An unknown name throws, so a typing error in a script fails the test instead of passing a
    // null tool to the manager.
    P_icon* Tool(const std::string& name) {
        std::map<std::string, P_icon*> tools{{"pen", &pen},     {"line", &line}, {"picker", &picker},
                                             {"clear", &clear}, {"wipe", &wipe}, {"grid", &grid}};
        auto it = tools.find(name);
        if (it == tools.end()) throw std::invalid_argument("no tool " + name);
        return it->second;
    }

    // select <tool> [variant], previous, suspend, resume, step <n> (a tool
    // half-way through its steps), return <tool> (ReturnTool), separated by ';'.
    void Run(const std::string& script) {
        std::istringstream commands(script);
        std::string command;
        while (std::getline(commands, command, ';')) {
            std::istringstream in(command);
            std::string word, name;
            // Skips blank commands, which lets a row have an empty setup script.
            if (!(in >> word)) continue;
            if (word == "select") {
                in >> name;
                // Stays -1 when the script names no variant, because reading at the end of the
                // stream fails without touching the number.
                int variant = -1;
                in >> variant;
                SelectTool(Tool(name), true, variant);
            } else if (word == "previous") {
                SelectPreviousTool(true);
            } else if (word == "suspend") {
                SuspendTool();
            } else if (word == "resume") {
                ResumeTool();
            } else if (word == "step") {
                in >> ToolStep;
            } else if (word == "return") {
                in >> name;
                // Sets the global directly, as a caller would before a one-shot. The one-shot uses
                // it up: the table expects ReturnTool to be null at the end.
                ReturnTool = Tool(name);
            } else {
                throw std::invalid_argument("unknown command " + word);
            }
        }
    }
};

// One row of the table: given brings the manager into a state, when is the part under test, and
// the remaining fields describe the log and the globals afterwards.
struct SequenceCase {
    const char* name;
    const char* given;  // its calls are not logged
    const char* when;
    Log calls;
    const char* current;
    const char* last;
    // -1 while suspended, 0 otherwise. This count, not SuspendedTool, tells whether a resume has
    // anything to do, since SuspendedTool keeps its tool after a resume.
    int suspendCount;
    const char* suspended;
    // Counts the roll-backs made by when; those of given are cleared first.
    int rollBacks;
};
// Makes a failing row print its name instead of the struct's bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }


// The argument of Deactivate is the tool that comes next, or null for a suspension. A one-shot
// runs a full change in both directions: from pen, clear gives pen.Deactivate(clear),
// clear.Activate, clear.Deactivate(pen), pen.Activate. It hands over to ReturnTool if that is set,
// otherwise to the tool it interrupted. Transient tools, one-shots and toggles do not become
// LastTool, which is why picker can be current while last is still pen.
const SequenceCase kSequences[] = {
    {"first selection", "", "select pen", {"pen.Activate"}, "pen", "pen", 0, "null", 0},
    {"change of tool", "select pen", "select line", {"pen.Deactivate(line)", "line.Activate"}, "line", "line", 0,
     "null", 0},
    {"transient is not the last tool", "select pen", "select picker 5", {"pen.Deactivate(picker)", "picker.Activate"},
     "picker", "pen", 0, "null", 0},
    {"previous tool after a transient", "select pen; select picker 5", "previous",
     {"picker.Deactivate(pen)", "pen.Activate"}, "pen", "pen", 0, "null", 0},
    {"one-shot hands back to the current tool", "select pen", "select clear",
     {"pen.Deactivate(clear)", "clear.Activate", "clear.Deactivate(pen)", "pen.Activate"}, "pen", "pen", 0, "null", 0},
    {"one-shot hands over to the return tool", "select pen; return line", "select clear",
     {"pen.Deactivate(clear)", "clear.Activate", "clear.Deactivate(line)", "line.Activate"}, "line", "line", 0,
     "null", 0},
    {"one-shot brings the transient tool back", "select pen; select picker 7", "select clear",
     {"picker.Deactivate(clear)", "clear.Activate", "clear.Deactivate(picker)", "picker.Activate"}, "picker", "pen",
     0, "null", 0},
    {"toggle on and off leaves the tool", "select pen", "select grid; select grid",
     {"grid.Activate", "grid.Deactivate(pen)"}, "pen", "pen", 0, "null", 0},
    {"suspend and resume", "select pen", "suspend; resume", {"pen.Deactivate(null)", "pen.Activate"}, "pen", "pen",
     0, "pen", 0},
    {"suspension is one level deep", "select pen", "suspend; suspend; resume",
     {"pen.Deactivate(null)", "pen.Activate"}, "pen", "pen", 0, "pen", 0},
    {"resume without suspend does nothing", "select pen", "resume", {}, "pen", "pen", 0, "null", 0},
    {"second resume does nothing", "select pen", "suspend; resume; resume", {"pen.Deactivate(null)", "pen.Activate"},
     "pen", "pen", 0, "pen", 0},
    {"selection while suspended drops the resume", "select pen; suspend", "select line; resume", {"line.Activate"},
     "line", "line", 0, "null", 0},
    {"suspended tool stays out of service", "select pen", "suspend", {"pen.Deactivate(null)"}, "idle", "pen", -1,
     "pen", 0},
    {"one-shot while suspended returns to the suspended tool", "select pen; suspend", "select clear",
     {"clear.Activate", "clear.Deactivate(pen)", "pen.Activate"}, "pen", "pen", 0, "null", 0},
    {"toggle while suspended keeps the suspension", "select pen; suspend", "select grid; resume",
     {"grid.Activate", "pen.Activate"}, "pen", "pen", 0, "pen", 0},
    {"leaving unfinished undo steps rolls back", "select line; step 1", "select pen",
     {"line.Deactivate(pen)", "pen.Activate"}, "pen", "pen", 0, "null", 1},
    {"leaving finished steps keeps the state", "select line", "select pen", {"line.Deactivate(pen)", "pen.Activate"},
     "pen", "pen", 0, "null", 0},
    {"undo one-shot rolls back the steps once only", "select line; step 1", "select wipe",
     {"line.Deactivate(wipe)", "wipe.Activate", "wipe.Deactivate(line)", "line.Activate"}, "line", "line", 0, "null",
     1},
    // Suspending ends unfinished steps as a tool change does: the work that
    // follows (a save, another window, a filter) must not find their state.
    {"suspension rolls back unfinished undo steps", "select line; step 2", "suspend", {"line.Deactivate(null)"},
     "idle", "line", -1, "line", 1},
    {"suspension after finished steps keeps the state", "select line", "suspend", {"line.Deactivate(null)"}, "idle",
     "line", -1, "line", 0},
    {"suspension of steps that pushed nothing rolls nothing back", "select pen; step 1", "suspend",
     {"pen.Deactivate(null)"}, "idle", "pen", -1, "pen", 0},
    {"a second suspension rolls back nothing more", "select line; step 1", "suspend; suspend",
     {"line.Deactivate(null)"}, "idle", "line", -1, "line", 1},
};

// Takes the tools and the script runner from the fixture and adds the row as parameter.
class ToolSequence : public ToolManagerTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(ToolSequence, CallsAndState) {
    const SequenceCase& c = GetParam();
    Run(c.given);
    log.Take();
    // Together with emptying the log this separates the setup from the part under test; a
    // roll-back during given must not count.
    host.rollBacks = 0;
    Run(c.when);
    EXPECT_EQ(log.Take(), c.calls);
    EXPECT_EQ(LoggingTool::NameOf(CurrentTool), c.current);
    EXPECT_EQ(LoggingTool::NameOf(LastTool), c.last);
    EXPECT_EQ(SuspendCount, c.suspendCount);
    EXPECT_EQ(LoggingTool::NameOf(SuspendedTool), c.suspended);
    EXPECT_EQ(host.rollBacks, c.rollBacks);
    // These last two checks hold for the whole table. A row that toggles while a step is open does
    // not fit here, because a toggle keeps ToolStep; that case has its own test below.
    EXPECT_EQ(ReturnTool, nullptr);
    EXPECT_EQ(ToolStep, 0);
}

INSTANTIATE_TEST_SUITE_P(Manager, ToolSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) {
                             // Test names may hold letters, digits and underscores, so other
                             // characters become underscores: "one-shot hands back" turns into
                             // one_shot_hands_back. Two rows must still differ after this, since
                             // the test library refuses duplicate names.
                             std::string n;
                             // The cast matters because isalnum is undefined for negative values
                             // other than EOF, and char may be signed.
                             for (const char* p = info.param.name; *p; ++p) n += std::isalnum((unsigned char)*p) ? *p : '_';
                             return n;
                         });

// clear is selected without a variant, so 7 survives only if the one-shot leaves TransientVariant
// alone. The picker reactivated afterwards needs that value.
TEST_F(ToolManagerTest, TransientKeepsItsVariantThroughAOneShot) {
    Run("select pen; select picker 7; select clear");
    EXPECT_EQ(TransientVariant, 7);
    Run("select picker 9");
    EXPECT_EQ(TransientVariant, 9);
}

// The toggle keeps its on or off state in its own steps field, 0 to 1 and back. line has undo
// steps open at this point, so a toggle handled as a real tool change would reset ToolStep and
// roll back.
TEST_F(ToolManagerTest, ToggleFlipsItsStateAndKeepsTheSteps) {
    Run("select line; step 1");
    Run("select grid");
    EXPECT_EQ(grid.steps, 1);
    EXPECT_EQ(ToolStep, 1) << "a toggle does not touch the current tool's steps";
    EXPECT_EQ(CurrentTool, &line);
    Run("select grid");
    EXPECT_EQ(grid.steps, 0);
    EXPECT_EQ(host.rollBacks, 0);
}

TEST_F(ToolManagerTest, SelectionShowsTheToolOnTheViews) {
    line.cursor = -47;
    line.help = 321;
    line.prompt = "First point";
    // Filled beforehand so that the test can see the selection blank this status field, while the
    // prompt goes to field 3.
    host.status[2] = "r:1 g:2 b:3";
    Run("select line");
    EXPECT_EQ(host.viewCursor, -47);
    EXPECT_EQ(host.helpContext, 321);
    EXPECT_EQ(host.status[2], "");
    EXPECT_EQ(host.status[3], "First point");
}

TEST_F(ToolManagerTest, ActivateMaySelectAnotherTool) {
    // A dialog tool that is done at once hands back from its Activate.
    picker.onActivate = [] { SelectPreviousTool(false); };
    Run("select pen");
    log.Take();
    Run("select picker 3");
    // The second change happens inside the first one's Activate call. When that call returns,
    // CurrentTool is already pen, and the outer selection must not put picker back. The previous
    // tool is pen because the transient picker did not become LastTool.
    EXPECT_EQ(log.Take(), (Log{"pen.Deactivate(picker)", "picker.Activate", "picker.Deactivate(pen)", "pen.Activate"}));
    EXPECT_EQ(CurrentTool, &pen);
}

TEST_F(ToolManagerTest, ResumeBringsBackAPreparedTool) {
    Run("select pen; suspend");
    // Replaces the tool during the suspension. The resume activates whatever SuspendedTool holds,
    // and LastTool stays at pen because this is not a selection.
    SuspendedTool = &line;
    log.Take();
    Run("resume");
    EXPECT_EQ(log.Take(), Log{"line.Activate"});
    EXPECT_EQ(CurrentTool, &line);
    EXPECT_EQ(LastTool, &pen) << "no bookkeeping of the manager";
}

TEST_F(ToolManagerTest, SuspensionForgetsThePointer) {
    Run("select pen");
    MouseX = 5, MouseY = 5;
    NotifyToolMove();
    // Checks the starting point: with the pointer outside, the tool would get no HidePreview and
    // the order below could not be tested.
    ASSERT_FALSE(OutsidePicture);
    log.Take();
    Run("suspend");
    EXPECT_TRUE(OutsidePicture);
    // The preview is hidden before the tool is deactivated. The table's rows do not place the
    // pointer in the picture, so this call is absent from their logs.
    EXPECT_EQ(log.Take(), (Log{"pen.HidePreview@0", "pen.Deactivate(null)"}));
}

// picker is the first selection and transient, so there is no last tool yet. The manager must then
// leave picker active, without even deactivating it.
TEST_F(ToolManagerTest, NullPreviousToolChangesNothing) {
    Run("select picker 2");
    log.Take();
    ASSERT_EQ(LastTool, nullptr);
    Run("previous");
    EXPECT_EQ(log.Take(), Log{});
    EXPECT_EQ(CurrentTool, &picker);
}

}  // namespace
