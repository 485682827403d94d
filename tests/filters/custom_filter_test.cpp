// The custom filter as the user meets it: the tool, its dialog and the runs
// on a picture held by a recording tool host.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "acf_file.h"
#include "app/main_form_fixture.h"
#include "app/tool_support/logging_tool.h"
#include "app/tool_support/recording_tool_host.h"
#include "custom_filter.h"
#include "custom_filter_form.h"
#include "lang/lang.h"
#include "settings/settings.h"
#include "shell/progress.h"
#include "ui/pump.h"

namespace {

// Opens the custom filter by selecting its tool, presses the dialog's buttons by calling their
// handlers, and checks the host's picture, undo list and message boxes. Expected recomputes the
// result with Convolution from the pixels saved beforehand, so a preview or OK can be compared
// exactly. The tool, its form and the remembered matrix are globals, which the fixture sets before
// each test and puts back after it. The last tests interrupt a run by posting a message before it
// starts or by acting from the progress clock, because the run handles such events between rows.
constexpr uint32_t kSel = PixelTag::Selected;
constexpr uint32_t kTrans = PixelTag::Transparent;

// The filter's globals as a test finds them, put back afterwards.
struct FilterGlobals {
    // The initialisers read the globals, so creating the object is what takes the copy. It has to
    // exist before a test changes any of them.
    KernelValues memory = KernelMemory;
    int32_t left = CFilterFormLeft, top = CFilterFormTop;
    std::string folder = CFilterFolder;
    uint8_t clipping = CFilterClipping;
    void Put() const {
        KernelMemory = memory;
        CFilterFormLeft = left, CFilterFormTop = top;
        CFilterFolder = folder;
        CFilterClipping = clipping;
    }
};

const KernelValues kStartMatrix = {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0};

class CustomFilterTest : public MainFormTest {
protected:
    // globals_ is a member and already holds the old values when this body starts to overwrite the
    // globals.
    CustomFilterTest() {
        Clipping = false;
        KernelMemory = kStartMatrix;
        CFilterFormLeft = -1;
        // Each channel changes at its own rate, and every third diagonal is marked transparent. A
        // shifted row, a swapped channel or a lost tag then shows up when pixels are compared.
        for (int y = 0; y < host.document.Height(); ++y)
            for (int x = 0; x < host.document.Width(); ++x)
                *host.document.At(x, y) = uint32_t(x * 13 + y * 7) << 16 | uint32_t(x * 5) << 8 | uint32_t(y * 3) |
                                          ((x + y) % 3 == 0 ? kTrans : 0u);
        // Records the text and answers OK at once, so that no test waits for a person. The
        // function captures this fixture and must be taken out before the fixture is gone, which
        // the destructor does.
        previousBox_ = SetLangMessageBoxFunc([this](const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        // Gives the filter a tool to go back to. The tests read CurrentTool == &plainTool as the
        // sign that the dialog has been left.
        SelectTool(&plainTool, true, -1);
    }
    // The filter's form is closed while the tool is still current: the base
    // resets the tool state, and a form left open would greet the next test.
    void TearDown() override {
        if (CurrentTool == &CustomFilterTool) SelectTool(&plainTool, true, -1);
        Application->FreeReleasedForms();
        MainFormTest::TearDown();
    }
    ~CustomFilterTest() override {
        SetLangMessageBoxFunc(previousBox_);
        // Runs after TearDown has left the tool, so whatever closing the form wrote to the globals
        // is replaced as well.
        globals_.Put();
    }

    // Selecting the tool creates the form. The result is null when the tool gives up at once, as
    // it does without memory for its snapshot, so callers check it before use.
    TCFilterForm* Open() {
        SelectTool(&CustomFilterTool, true, -1);
        return CFilterForm;
    }
    // What the filter should give for the picture as it was.
    std::vector<uint32_t> Expected(const std::vector<uint32_t>& before, const KernelValues& cells, int divisor,
                                   int bias, bool selectedOnly = false) const {
        const int w = host.document.Width(), h = host.document.Height();
        std::vector<uint32_t> out = before;
        // Reads from before and writes to a copy, because each pixel needs its neighbours as they
        // were. Built without a key colour, so no pixel counts as a hole.
        const Convolution conv(cells, divisor, bias);
        for (int y = 0; y < h; ++y)
            conv.FilterRow({before.data(), w, w, h}, out.data() + size_t(y) * size_t(w), y, 0, w - 1, selectedOnly);
        return out;
    }
    // The form is released first and destroyed later. CFilterForm becomes null only then, so the
    // wait must come before a test looks at it.
    void Closed() {
        Application->FreeReleasedForms();
        PumpUntil([] { return CFilterForm == nullptr; }, 2000);
    }

    // Members are built in this order: globals_ comes before anything that could touch the
    // globals, and log_ before plainTool, which is handed it.
    FilterGlobals globals_;
    ToolLog log_;
    LoggingTool plainTool{"plainTool", log_};
    RecordingToolHost host{9, 30};
    std::vector<std::string> boxes;
    LangMessageBoxFunc previousBox_;
};

TEST_F(CustomFilterTest, CancelAfterPreviewRestoresThePictureByteForByte) {
    const auto before = host.Pixels();
    TCFilterForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Cells[12]->Text(), "1");
    // A cell holding 0 is shown as empty text, not as "0".
    EXPECT_EQ(form->Cells[0]->Text(), "");
    form->PreviewBtnClick(form->PreviewBtn);
    EXPECT_EQ(host.Pixels(), Expected(before, kStartMatrix, 1, 0));
    form->CancelBtnClick(form->CancelBtn);
    EXPECT_EQ(CurrentTool, &plainTool);
    EXPECT_EQ(host.Pixels(), before);
    // A preview writes to the picture itself but leaves no undo step. Cancel has to restore the
    // pixels from the tool's own snapshot.
    EXPECT_TRUE(host.pushes.empty());
    Closed();
    EXPECT_EQ(CFilterForm, nullptr);
}

TEST_F(CustomFilterTest, NoMemoryForTheSnapshotLeavesTheToolAtOnce) {
    const auto before = host.Pixels();
    // Makes every pixel allocation fail while it is in scope. SetPixelHeap returns the heap it
    // replaces, and the destructor puts that back even if the test leaves early.
    struct FailingHeap {
        PixelHeap previous;
        FailingHeap() : previous(Buffer::SetPixelHeap({[](size_t) -> void* { return nullptr; }, [](void*) {}})) {}
        ~FailingHeap() { Buffer::SetPixelHeap(previous); }
    };
    {
        // The inner scope ends before the checks, which therefore run with the normal heap.
        FailingHeap heap;
        SelectTool(&CustomFilterTool, true, -1);
    }
    EXPECT_EQ(boxes, std::vector<std::string>{LangText("NoMem")});
    EXPECT_EQ(CurrentTool, &plainTool);
    EXPECT_EQ(CFilterForm, nullptr);
    EXPECT_EQ(host.Pixels(), before);
    EXPECT_TRUE(host.pushes.empty());
}

TEST_F(CustomFilterTest, OkKeepsTheResultAndUndoBringsThePictureBack) {
    const auto before = host.Pixels();
    const int changes = host.document.changes;
    TCFilterForm* form = Open();
    ASSERT_NE(form, nullptr);
    form->ShowCell(12, 2);
    form->DivFactor->SetValue(3);
    form->Bias->SetValue(-4);
    // No preview came first, so OK has to run the filter itself. With these values a flat area of
    // 30 becomes 10 * 30 / 3 - 4 = 96.
    form->OkBtnClick(form->OkBtn);
    KernelValues cells = kStartMatrix;
    cells[12] = 2;
    EXPECT_EQ(host.Pixels(), Expected(before, cells, 3, -4));
    EXPECT_EQ(host.pushes, std::vector<std::string>{"CustFilt"});
    EXPECT_EQ(host.document.changes, changes + 1);
    EXPECT_EQ(CurrentTool, &plainTool);
    // The matrix is kept for the next opening, divisor and bias are not.
    EXPECT_EQ(KernelMemory, cells);
    ASSERT_TRUE(host.UndoNewest());
    EXPECT_EQ(host.Pixels(), before);
}

TEST_F(CustomFilterTest, AFailedUndoPushChangesNothing) {
    const auto before = host.Pixels();
    const int changes = host.document.changes;
    TCFilterForm* form = Open();
    ASSERT_NE(form, nullptr);
    // Set after the dialog is open, so the push that fails is the one made by OK. The dialog still
    // closes, but pixels and change count stay as they were.
    host.failNextPush = true;
    form->OkBtnClick(form->OkBtn);
    EXPECT_EQ(host.Pixels(), before);
    EXPECT_EQ(host.document.changes, changes);
    EXPECT_TRUE(host.undoStates.empty());
    EXPECT_EQ(CurrentTool, &plainTool);
}

TEST_F(CustomFilterTest, WithASelectionOnlySelectedPixelsChangeAndKeepTheirTags) {
    // Selects every second pixel of the box, 12 of 24. A run that went by the box alone would
    // change the other 12 and fail.
    for (int y = 4; y <= 9; ++y)
        for (int x = 2; x <= 5; ++x)
            if ((x + y) % 2 == 0) *host.document.At(x, y) |= kSel;
    host.document.outline = SelectionOutline::Create();
    // The bounds are inclusive and must match the loops above.
    host.document.selLeft = 2, host.document.selRight = 5, host.document.selTop = 4, host.document.selBottom = 9;
    // Taken after the selection is marked, so the tag comparison below includes the selected bit.
    const auto before = host.Pixels();
    TCFilterForm* form = Open();
    ASSERT_NE(form, nullptr);
    form->OkBtnClick(form->OkBtn);
    const auto after = host.Pixels();
    const auto expected = Expected(before, kStartMatrix, 1, 0, true);
    EXPECT_EQ(after, expected);
    // Counts real changes so that the test cannot pass on a run that did nothing.
    int changed = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i] & PixelTag::TagMask, before[i] & PixelTag::TagMask) << i;
        if (!(before[i] & kSel)) {
            EXPECT_EQ(after[i], before[i]) << i;
        }
        changed += after[i] != before[i];
    }
    EXPECT_GT(changed, 0);
    host.document.outline.reset();
}

TEST_F(CustomFilterTest, PreviewRunsAgainOnlyAfterAChange) {
    TCFilterForm* form = Open();
    ASSERT_NE(form, nullptr);
    form->PreviewBtnClick(form->PreviewBtn);
    // Keeps the filtered value, then the pixel is overwritten with a marker. A marker that
    // survives a preview shows that the preview did not run.
    const uint32_t filtered = *host.document.At(4, 4);
    *host.document.At(4, 4) = 0x123456;
    form->PreviewBtnClick(form->PreviewBtn);
    EXPECT_EQ(*host.document.At(4, 4), 0x123456u) << "the image already showed this result";
    form->Bias->SetValue(1);
    // The bias ends where it began, yet the edit alone makes the preview run again. Getting the
    // first result back also shows that it starts from the snapshot, not from pixels already
    // filtered.
    form->Bias->SetValue(0);
    form->PreviewBtnClick(form->PreviewBtn);
    EXPECT_EQ(*host.document.At(4, 4), filtered);
    // A change of the Clipping setting runs again too.
    *host.document.At(4, 4) = 0x123456;
    Clipping = true;
    form->PreviewBtnClick(form->PreviewBtn);
    // Checks only that the marker was replaced, not what the new colour is.
    EXPECT_NE(*host.document.At(4, 4), 0x123456u);
}

TEST_F(CustomFilterTest, TypingKeepsDigitsAndALeadingSign) {
    TCFilterForm* form = Open();
    ASSERT_NE(form, nullptr);
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"1a", "1"}, {"-5", "-5"}, {"+7", "+7"}, {"5-", "5"}, {"12x3", "123"}, {"--", "-"}, {"x", ""}};
    // A sign is taken only as the first character, so "5-" keeps the 5 and "--" one dash. Other
    // characters are dropped where they come, which turns "12x3" into "123".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TEdit* cell = form->Cells[3];
        cell->SetText("");
        cell->SetFocus();
        // SendMessageW returns after the cell has handled the character, so the text is complete
        // when the loop ends.
        for (const char* p = c.typed; *p; ++p) SendMessageW(cell->Handle(), WM_CHAR, WPARAM(*p), 0);
        EXPECT_EQ(cell->Text(), c.shown);
    }
    // A number box takes the same rule.
    form->Bias->SetText("");
    SendMessageW(form->Bias->EditHandle(), WM_CHAR, WPARAM('4'), 0);
    SendMessageW(form->Bias->EditHandle(), WM_CHAR, WPARAM('q'), 0);
    EXPECT_EQ(form->Bias->Text(), "4");
}

TEST_F(CustomFilterTest, LeavingACellLimitsItsValue) {
    TCFilterForm* form = Open();
    ASSERT_NE(form, nullptr);
    const struct {
        const char* text;
        const char* shown;
        int value;
    } cases[] = {{"5000", "999", 999}, {"-1000", "-999", -999}, {"-", "", 0},   {"+", "", 0},
                 {"0", "", 0},         {"42", "42", 42},       {"+8", "8", 8}, {"-0", "", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        form->Cells[9]->SetText(c.text);
        // Setting the text does not limit it; leaving the cell does. Values are held to -999 to
        // 999, a lone sign or a zero becomes empty text, and empty text reads as 0.
        form->CellExit(form->Cells[9]);
        EXPECT_EQ(form->Cells[9]->Text(), c.shown);
        EXPECT_EQ(form->CellValue(9), c.value);
    }
}

TEST_F(CustomFilterTest, ArrowKeysMoveBetweenRows) {
    TCFilterForm* form = Open();
    ASSERT_NE(form, nullptr);
    const struct {
        int from;
        WORD key;
        int to;
    } cases[] = {{7, VK_DOWN, 12}, {7, VK_UP, 2}, {2, VK_UP, 2}, {22, VK_DOWN, 22}, {19, VK_DOWN, 24}, {5, VK_UP, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.key));
        form->Cells[size_t(c.from)]->SetFocus();
        WORD key = c.key;
        form->FormKeyDown(form, key, 0);
        EXPECT_EQ(GetFocus(), form->Cells[size_t(c.to)]->Handle());
    }
    // Leaving a cell by the arrow limits it.
    form->Cells[7]->SetText("5000");
    form->Cells[7]->SetFocus();
    WORD key = VK_DOWN;
    form->FormKeyDown(form, key, 0);
    EXPECT_EQ(form->Cells[7]->Text(), "999");
}

class CustomFilterFileTest : public CustomFilterTest {
protected:
    void SetUp() override {
        // The name is the same for each test, so anything left by an interrupted run is removed
        // before the folder is made afresh.
        folder_ = std::filesystem::temp_directory_path() / "qx_custom_filter_files";
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder_);
        CustomFilterTest::TearDown();
    }
    // The dialogs answer with this path.
    void Answer(TCFilterForm* form, const std::filesystem::path& path) {
        // Stands in for the user choosing a file and pressing OK. The path is captured by value
        // because the form calls this after Answer has returned.
        form->ExecuteDialog = [path](TOpenDialog& dialog) {
            dialog.FileName = path.string();
            return true;
        };
    }
    std::filesystem::path folder_;
};

TEST_F(CustomFilterFileTest, SaveThenLoadGivesBackCellsDivisorAndBias) {
    TCFilterForm* form = Open();
    ASSERT_NE(form, nullptr);
    const auto path = folder_ / "edge.acf";
    Answer(form, path);
    form->ShowCell(0, -1);
    form->ShowCell(24, 999);
    form->ShowCell(12, 0);
    // 257 does not fit in one byte and the bias is negative, so a file that lost the upper byte or
    // the sign would be noticed.
    form->DivFactor->SetValue(257);
    form->Bias->SetValue(-12);
    form->SaveBtnClick(form->SaveBtn);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(CFilterFolder, folder_.string() + "\\");
    // Reads the file without the form, so an error in saving cannot be hidden by a matching one in
    // loading.
    const AcfValues saved = ReadAcfFile(path.string());
    EXPECT_EQ(saved.cells[0], -1);
    EXPECT_EQ(saved.divisor, 257);
    EXPECT_EQ(saved.bias, -12);

    // Replaces every value first; otherwise a load that did nothing would pass.
    for (int i = 0; i < 25; ++i) form->ShowCell(i, 3);
    form->DivFactor->SetValue(1);
    form->Bias->SetValue(0);
    form->LoadBtnClick(form->LoadBtn);
    EXPECT_EQ(form->CurrentFilter(), saved);
    EXPECT_EQ(form->Cells[0]->Text(), "-1");
    EXPECT_EQ(form->Cells[12]->Text(), "");
}

TEST_F(CustomFilterFileTest, ALoadedValueIsLimitedOnlyWhenItsCellIsLeft) {
    TCFilterForm* form = Open();
    ASSERT_NE(form, nullptr);
    AcfValues v;
    v.cells[6] = 5000;
    v.divisor = 0;  // a damaged divisor: at least 1 where it is used
    // Written directly, since a cell of the form would be limited to 999 on being left.
    WriteAcfFile((folder_ / "big.acf").string(), v);
    Answer(form, folder_ / "big.acf");
    form->LoadBtnClick(form->LoadBtn);
    EXPECT_EQ(form->Cells[6]->Text(), "5000");
    EXPECT_EQ(form->DivisorValue(), 1);
    form->CellExit(form->Cells[6]);
    EXPECT_EQ(form->Cells[6]->Text(), "999");
}

TEST_F(CustomFilterFileTest, BadFilesAreReportedAndChangeNothing) {
    TCFilterForm* form = Open();
    ASSERT_NE(form, nullptr);
    const AcfValues shown = form->CurrentFilter();
    const struct {
        const char* name;
        std::string content;  // empty: no file
        bool save;
        const char* message;
    } cases[] = {
        {"short.acf", std::string(53, '\1'), false, "CantOpenFilter"},
        {"missing.acf", "", false, "CantOpenFilter"},
        {"no folder\\x.acf", "", true, "CantSaveFilter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        // An entry without content gets no file. For the save case the folder is missing as well,
        // and the last check makes sure that saving did not create it.
        if (!c.content.empty()) std::ofstream(folder_ / c.name, std::ios::binary) << c.content;
        Answer(form, folder_ / c.name);
        if (c.save)
            form->SaveBtnClick(form->SaveBtn);
        else
            form->LoadBtnClick(form->LoadBtn);
        // Must stop here on failure, because the next line reads boxes[0].
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], LangText(c.message));
        EXPECT_EQ(form->CurrentFilter(), shown);
    }
    EXPECT_FALSE(std::filesystem::exists(folder_ / "no folder"));
}

TEST_F(CustomFilterTest, EscStopsARunAfterItsRow) {
    const auto before = host.Pixels();
    TCFilterForm* form = Open();
    ASSERT_NE(form, nullptr);
    form->PreviewBtn->SetFocus();
    // Posted, not sent: the key waits in the queue until the run itself looks for messages. It
    // therefore arrives in the middle of the run although the click comes later.
    PostMessageW(form->PreviewBtn->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    form->PreviewBtnClick(form->PreviewBtn);
    const auto after = host.Pixels();
    const auto full = Expected(before, kStartMatrix, 1, 0);
    const size_t w = size_t(host.document.Width());
    // The first row is done, the last is not.
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + ptrdiff_t(w), full.begin()));
    EXPECT_TRUE(std::equal(after.end() - ptrdiff_t(w), after.end(), before.end() - ptrdiff_t(w)));
    // An unfinished run must not count as shown. If it did, the next preview would find nothing
    // changed and leave the picture half filtered.
    EXPECT_EQ(CustomFilterTool.CFilterPreviewDone, 0);
    EXPECT_EQ(form->running, 0);
    EXPECT_TRUE(form->OkBtn->Enabled());
    EXPECT_EQ(CFilterForm, form) << "Esc during a run does not close the dialog";
    // The next run does all the rows.
    form->PreviewBtnClick(form->PreviewBtn);
    EXPECT_EQ(host.Pixels(), full);
}

TEST_F(CustomFilterTest, ClosingTheDialogDuringARunStopsItThenCloses) {
    const auto before = host.Pixels();
    TCFilterForm* form = Open();
    ASSERT_NE(form, nullptr);
    // Waits in the queue like a posted key, so the run meets it between rows. By the time the
    // click returns, the run has ended, the tool is left and the picture is restored.
    PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
    form->PreviewBtnClick(form->PreviewBtn);
    EXPECT_EQ(CurrentTool, &plainTool);
    EXPECT_EQ(host.Pixels(), before);
    Closed();
    EXPECT_EQ(CFilterForm, nullptr);
}

TEST_F(CustomFilterTest, ChoosingAnotherToolDuringARunWaitsForTheRow) {
    const auto before = host.Pixels();
    TCFilterForm* form = Open();
    ASSERT_NE(form, nullptr);
    // The progress clock is read at every row: the second row chooses
    // another tool, as a click that came in during the run would.
    int rows = 0;
    bool formDuringSwitch = false;
    SetProgressSources({[&]() -> uint32_t {
                            if (++rows == 2) {
                                SelectTool(&plainTool, true, -1);
                                // Noted while the run is still on the stack. SelectTool has
                                // returned by now, but the rest of the run still needs the form
                                // and the snapshot.
                                formDuringSwitch = CFilterForm == form && !CustomFilterTool.backup.Empty();
                            }
                            return 0;
                        },
                        {}});
    form->PreviewBtnClick(form->PreviewBtn);
    // The clock function holds references to locals of this test, so it is taken out before they
    // go out of scope.
    SetProgressSources({});
    // Without a second row the switch would never have happened and the checks below would mean
    // little.
    EXPECT_GE(rows, 2);
    EXPECT_TRUE(formDuringSwitch) << "the snapshot and the dialog stay until the row is done";
    EXPECT_EQ(CurrentTool, &plainTool);
    EXPECT_EQ(host.Pixels(), before);
    EXPECT_TRUE(CustomFilterTool.backup.Empty());
    Closed();
    EXPECT_EQ(CFilterForm, nullptr);
}

}  // namespace
