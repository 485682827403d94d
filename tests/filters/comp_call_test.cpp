// Calling components: the host record each call completes, the tables, the
// parameter block's window numbers, clicks, and components that fault or
// break the calling convention.
#include <gtest/gtest.h>

#include <windows.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_form_fixture.h"
#include "comp_call.h"
#include "comp_table.h"
#include "comp_tools.h"
#include "lang/lang.h"
#include "palette/palette_bar.h"
#include "loaded_component.h"
#include "register_probe.h"
#include "shell/program_folder.h"
#include "timer_list.h"
#include "utf8.h"
#include "windows/image_forms.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct ShownBox {
    std::string text, caption;
    UINT flags;
};

// Records the message boxes instead of showing them.
class BoxRecorder {
public:
    // Puts its own function in place of the program's and keeps the earlier one, which the
    // destructor restores. The function answers IDOK at once, so no test waits for a user. It
    // holds a pointer to this object, which is why copying is forbidden.
    BoxRecorder()
        : before_(SetLangMessageBoxFunc([this](const std::string& text, const std::string& caption, UINT flags) {
              boxes.push_back({text, caption, flags});
              return IDOK;
          })) {}
    ~BoxRecorder() { SetLangMessageBoxFunc(before_); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;
    // Declared ahead of before_, whose initializer installs the function, so the list already
    // exists when the first box could arrive.
    std::vector<ShownBox> boxes;

private:
    LangMessageBoxFunc before_;
};

// Pixels whose tag byte and colours differ from pixel to pixel.
void FillPattern(Buffer& buffer, uint32_t seed) {
    for (int y = 0; y < buffer.Height(); ++y)
        for (int x = 0; x < buffer.Width(); ++x) {
            // The seed gives each window its own pattern, so pixels taken from the wrong window
            // show up as a difference. The product wraps around in 32 bits, which does no harm
            // here.
            uint32_t colour = (seed * 2654435761u) ^ uint32_t(x * 7919 + y * 104729);
            // Bit 0x4000000 goes to pixels whose x + y divides by three, such as (0,0), (1,2) and
            // (3,0). The tests treat it as the mark of a selected pixel, and each picture has
            // pixels with and without it.
            uint32_t tag = ((x + y) % 3 == 0) ? 0x4000000u : 0;
            *buffer.At(buffer.bounds.left + x, buffer.bounds.top + y) = (colour & 0x00FFFFFFu) | tag;
        }
}

// Makes the target the same size and copies row by row, so nothing is assumed about how the rows
// of either buffer follow one another. Since the target is allocated anew, pointers into it must
// be taken after this call. A failed allocation is reported but ends this helper only, not the
// calling test.
void CopyInto(Buffer& target, const Buffer& source) {
    ASSERT_TRUE(target.Alloc(Pair<int>{source.Width(), source.Height()}));
    for (int y = 0; y < source.Height(); ++y)
        std::memcpy(target.At(target.bounds.left, target.bounds.top + y),
                    source.At(source.bounds.left, source.bounds.top + y), size_t(source.Width()) * 4);
}

uint32_t* FirstPixel(const Buffer& buffer) { return buffer.At(buffer.bounds.left, buffer.bounds.top); }

// Open image windows, the last one active, and the component tool's copy
// of the active document as the tool keeps it while it runs.
class CompCallTest : public MainFormTest {
protected:
    // Each window is one pixel wider and higher than the one before: three give 24x16, 25x17 and
    // 26x18. A size reported for the wrong window therefore cannot match by chance.
    void OpenWindows(int count, int width = 24, int height = 16) {
        for (int i = 0; i < count; ++i) {
            NewImageWindow(width + i, height + i, "");
            FillPattern(ActiveImageForm->document, uint32_t(i + 1));
        }
        CopyInto(ComponentTool.CompImage, ActiveImageForm->document);
        std::free(CompImages);
        // One zeroed entry for each open window. The old array is freed first, so a test may call
        // this again, and TearDown releases the last one.
        CompImages = static_cast<CompImage*>(std::calloc(size_t(ImageFormCount), sizeof(CompImage)));
        CompImageCount = ImageFormCount;
    }
    // The host record as the run on the image sets it before the call.
    void AimAtActiveDocument() {
        UDBuffer& document = ActiveImageForm->document;
        // Clears the record, so the fields the call itself has to fill in start out empty and
        // cannot keep values from an earlier call.
        CompHostRecord = CompHost{};
        // The component reads from the tool's copy and writes into the document. The copy must
        // already match the document, because its address is taken here.
        CompHostRecord.source = FirstPixel(ComponentTool.CompImage);
        CompHostRecord.dest = FirstPixel(document);
        CompHostRecord.width = document.Width();
        CompHostRecord.height = document.Height();
        CompHostRecord.left = 0;
        CompHostRecord.top = 0;
        // Right and bottom are the last pixels inside the area, so a picture 24 wide ends at 23.
        CompHostRecord.right = document.Width() - 1;
        CompHostRecord.bottom = document.Height() - 1;
    }
    void TearDown() override {
        std::free(CompImages);
        // Cleared so that the next OpenWindows does not free the same array a second time.
        CompImages = nullptr;
        CompImageCount = 0;
        CompHostRecord = CompHost{};
        ComponentTool.CompImage.Free();  // the tool is static: its copy would outlive the test
        MainFormTest::TearDown();
    }
};

// A full circle has 1024 steps. Sine and cosine are scaled by 512 and the tangent by 1024, so step
// 128, an eighth of the circle, gives a tangent of 1024. The listed rows pin exact integers,
// including those where the table departs from the plain formula.
TEST(CompTables, FollowTheirFormulasAndTheRowsComponentsKnow) {
    const int32_t* cosine = CompCosTable();
    const int32_t* sine = CompSinTable();
    const int32_t* tangent = CompTanTable();
    const struct {
        const char* table;
        const int32_t* entries;
        int index;
        int32_t value;
    } rows[] = {
        {"cos", cosine, 0, 512},       {"cos", cosine, 256, 0},       {"cos", cosine, 512, -512},
        {"sin", sine, 0, 0},           {"sin", sine, 255, 511},       {"tan", tangent, 1, 6},
        {"tan", tangent, 128, 1024},   {"tan", tangent, 255, 167761}, {"tan", tangent, 256, -167772},
        {"tan", tangent, 511, -6},     {"tan", tangent, 512, 6},      {"tan", tangent, 0, -6},
    };
    for (const auto& row : rows) EXPECT_EQ(row.entries[row.index], row.value) << row.table << "[" << row.index << "]";
    // The quarter sine is the full cosine read backwards from its zero.
    for (int k = 1; k < 256; ++k) EXPECT_EQ(sine[k], cosine[256 - k]) << k;
    // A full period: cos(2 pi - x) = cos(x).
    for (int k = 1; k < 512; ++k) EXPECT_EQ(cosine[k], cosine[1024 - k]) << k;
    for (int k = 0; k < 1024; ++k) {
        // These steps lie at the zeros and poles. The table holds -6 at 0 where the formula gives
        // 0, and 167761 at 255 where it gives about 166884, so a tolerance of 2 cannot hold there;
        // the rows above check them exactly.
        if (k % 512 == 0 || k % 512 == 255 || k % 512 == 256) continue;
        EXPECT_NEAR(tangent[k], 1024.0 * std::tan(kPi * k / 512.0), 2.0) << k;
        // The tangent repeats after 512 steps, and the remainder wraps the index round: step 600
        // is compared with step 88. The two halves may differ by one.
        EXPECT_NEAR(tangent[k], tangent[(k + 512) % 1024], 1) << "two periods, " << k;
    }
}

// A position becomes x * 65535 / (width - 1) in whole numbers, so the last pixel gives exactly
// 65535. For 50 in a width of 101 that is 50 * 65535 / 100 = 32767.5, cut to 32767. With a width
// of 1 the divisor would be zero, and the result is 0 instead; each axis is handled on its own.
TEST(CompClickRecord, ScalesThePositionAcrossThePicture) {
    const struct {
        int x, y, width, height;
        bool right, onPreview;
        int32_t wantX, wantY;
    } cases[] = {
        {100, 0, 101, 50, false, false, 65535, 0},        // the right edge
        {0, 49, 101, 50, true, false, 0, 65535},          // the bottom edge
        {50, 25, 101, 51, false, true, 32767, 32767},     // the middle, integer division
        {1, 1, 3, 4, false, false, 32767, 21845},
        {0, 0, 1, 1, false, false, 0, 0},                 // one pixel: nothing to divide by
        {0, 5, 1, 11, true, true, 0, 32767},              // one pixel wide only
    };
    for (const auto& c : cases) {
        CompClick click = MakeCompClick(c.x, c.y, c.width, c.height, c.right, c.onPreview);
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " of " << c.width << "x" << c.height);
        EXPECT_EQ(click.x, c.wantX);
        EXPECT_EQ(click.y, c.wantY);
        EXPECT_EQ(click.width, c.width);
        EXPECT_EQ(click.height, c.height);
        EXPECT_EQ(click.rightButton, c.right ? 1 : 0);
        EXPECT_EQ(click.onPreview, c.onPreview ? 1 : 0);
    }
}

TEST_F(CompCallTest, TheCallCompletesTheHostRecordFromTheProgram) {
    LoadedComponent component(TestComponentPath("invert.qxc"));
    ASSERT_TRUE(component.Loaded());
    OpenWindows(3);
    // Counts from 0, so this is the second window; the record numbers windows from 1 and reports
    // it as 2.
    ActivateImage(1);
    // OpenWindows copied the third window, which was active then. The tool's copy has to follow
    // the change before the record is aimed at it.
    CopyInto(ComponentTool.CompImage, ActiveImageForm->document);
    AimAtActiveDocument();
    // Red and blue differ in both colours, so a call that passed on the colour in the wrong byte
    // order would fail the comparison with the pixel value.
    form->DrawCol->SetColor(ColorOfPixel(0xFF2010));
    form->BackCol->SetColor(ColorOfPixel(0x0030C0));
    PaletteColors[0] = 0x123456;
    PaletteColors[255] = 0xABCDEF;

    // Both codes must get a completed record, not just the first call of a run.
    for (int32_t code : {int32_t(QXC_START), int32_t(QXC_PROCESS)}) {
        SCOPED_TRACE(code);
        const int before = component.Calls();
        ASSERT_TRUE(CallCompProcess(code));
        ASSERT_EQ(component.Calls(), before + 1);
        const CompLogEntry& call = component.LastCall();
        EXPECT_EQ(call.code, code);
        EXPECT_EQ(call.host.mainWindow, form->Handle());
        EXPECT_EQ(call.host.drawColor, 0xFF2010u);
        EXPECT_EQ(call.host.backColor, 0x0030C0u);
        EXPECT_EQ(call.host.cosTable, CompCosTable());
        EXPECT_EQ(call.host.sinTable, CompSinTable());
        EXPECT_EQ(call.host.tanTable, CompTanTable());
        EXPECT_EQ(call.host.paletteCount, Palette);
        ASSERT_NE(call.host.palette, nullptr);
        EXPECT_EQ(call.host.palette[0], 0x123456u);
        EXPECT_EQ(call.host.palette[255], 0xABCDEFu);
        EXPECT_EQ(call.host.activeWindow, 2);
        // What the caller set goes through unchanged.
        EXPECT_EQ(call.host.source, FirstPixel(ComponentTool.CompImage));
        EXPECT_EQ(call.host.dest, FirstPixel(ActiveImageForm->document));
        EXPECT_EQ(call.host.right, ActiveImageForm->document.Width() - 1);
        // The open images: the active one is the tool's unchanged copy.
        ASSERT_EQ(call.host.images, CompImages);
        for (int i = 0; i < 3; ++i) {
            // The casts give both branches the same type, so the expression yields a reference and
            // does not copy a picture.
            const Buffer& expected = i == 1 ? static_cast<const Buffer&>(ComponentTool.CompImage)
                                            : static_cast<const Buffer&>(ImageForms[i]->document);
            EXPECT_EQ(call.images[i].pixels, FirstPixel(expected)) << "window " << i + 1;
            EXPECT_EQ(call.images[i].width, expected.Width()) << "window " << i + 1;
            EXPECT_EQ(call.images[i].height, expected.Height()) << "window " << i + 1;
        }
    }
}

// The area includes its right and bottom edges: 3 to 9 by 2 to 7 is 7 by 6, or 42 pixels. The last
// case names the whole picture but expects a change just where the selection bit is set.
TEST_F(CompCallTest, AProcessCallWritesTheAreaOfTheHostRecordOnly) {
    LoadedComponent component(TestComponentPath("invert.qxc"));
    ASSERT_TRUE(component.Loaded());
    OpenWindows(1, 20, 12);
    const struct {
        const char* name;
        int left, top, right, bottom;
        int32_t selectionOnly;
    } cases[] = {{"whole picture", 0, 0, 19, 11, 0}, {"an area", 3, 2, 9, 7, 0}, {"selected pixels", 0, 0, 19, 11, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UDBuffer& document = ActiveImageForm->document;
        CopyInto(ComponentTool.CompImage, document);
        // Comes after the copy, whose allocation may have moved the pixels, and before the area is
        // narrowed, since it resets the area to the whole picture.
        AimAtActiveDocument();
        CompHostRecord.left = c.left, CompHostRecord.top = c.top;
        CompHostRecord.right = c.right, CompHostRecord.bottom = c.bottom;
        CompHostRecord.selectionOnly = c.selectionOnly;
        ASSERT_TRUE(CallCompProcess(QXC_PROCESS));
        int changed = 0;
        for (int y = 0; y < document.Height(); ++y)
            for (int x = 0; x < document.Width(); ++x) {
                uint32_t before = *ComponentTool.CompImage.At(x, y);
                bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom &&
                              (!c.selectionOnly || (before & 0x4000000u));
                // Inverts the colour and keeps the top byte, so 0x04FF2010 becomes 0x0400DFEF.
                uint32_t want = inside ? (before & 0xFF000000u) | (~before & 0x00FFFFFFu) : before;
                EXPECT_EQ(*document.At(x, y), want) << x << "," << y;
                changed += inside;
            }
        // Guards the case itself: if no pixel counted as inside, the comparisons would pass even
        // for a component that does nothing.
        EXPECT_GT(changed, 0);
        // Undo the run for the next case.
        CopyInto(document, ComponentTool.CompImage);
    }
}

TEST_F(CompCallTest, AComponentWithoutParametersRunsWithTheDrawingColour) {
    LoadedComponent component(TestComponentPath("fill.qxc"));
    ASSERT_TRUE(component.Loaded());
    OpenWindows(1, 8, 8);
    AimAtActiveDocument();
    // Three pixels of row 3, from x = 2 to 4. The rest of that row must keep its old values, which
    // shows that both ends of the area are respected.
    CompHostRecord.left = 2, CompHostRecord.top = 3, CompHostRecord.right = 4, CompHostRecord.bottom = 3;
    form->DrawCol->SetColor(ColorOfPixel(0x00FF00));
    ASSERT_TRUE(CallCompProcess(QXC_PROCESS));
    const UDBuffer& document = ActiveImageForm->document;
    for (int x = 0; x < 8; ++x) {
        uint32_t before = *ComponentTool.CompImage.At(x, 3);
        uint32_t want = x >= 2 && x <= 4 ? (before & 0xFF000000u) | 0x00FF00u : before;
        EXPECT_EQ(*document.At(x, 3), want) << x;
    }
}

// The number 5 is sent both as a plain integer and as a window number. With three windows open
// only the latter is lowered, to 3, so the limit has to depend on the kind of parameter and not on
// the value or its place alone.
TEST_F(CompCallTest, WindowNumbersAreLoweredToTheOpenWindows) {
    LoadedComponent component(TestComponentPath("invert.qxc"));
    ASSERT_TRUE(component.Loaded());
    OpenWindows(3);
    // The block of the invert component: I at 0, F at 4, G at 12, C at 16,
    // the button takes nothing, S at 20, L at 24, G at 28.
    uint8_t block[QXC_PARAM_BLOCK] = {};
    // Values are copied byte by byte because the block packs them without alignment: the double at
    // offset 4 is not on a multiple of eight.
    auto put = [&block](int offset, int32_t value) { std::memcpy(block + offset, &value, 4); };
    auto get = [](const uint8_t* values, int offset) {
        int32_t value;
        std::memcpy(&value, values + offset, 4);
        return value;
    };
    const double gamma = 2.5;
    put(0, 5);
    std::memcpy(block + 4, &gamma, 8);
    put(12, 5);
    put(16, 1);
    put(20, 200);
    put(24, 3);
    put(28, 2);
    block[QXC_PARAM_VALUES] = 1;
    uint8_t original[QXC_PARAM_BLOCK];
    // Kept to show at the end that the lowering happens in what is sent and not in the caller's
    // own block.
    std::memcpy(original, block, sizeof block);

    ASSERT_TRUE(SendCompParams(block));
    const CompLogEntry& call = component.LastCall();
    ASSERT_EQ(call.code, QXC_PARAMS);
    const struct {
        const char* name;
        int offset;
        int32_t want;
    } values[] = {{"integer 5 stays", 0, 5}, {"window 5 of 3 windows", 12, 3}, {"check", 16, 1},
                  {"slider 200 stays", 20, 200}, {"list", 24, 3}, {"window 2 stays", 28, 2}};
    for (const auto& v : values) EXPECT_EQ(get(call.params, v.offset), v.want) << v.name;
    double sentGamma;
    std::memcpy(&sentGamma, call.params + 4, 8);
    // Exact equality is right here, since the number is passed on and not calculated.
    EXPECT_EQ(sentGamma, gamma);
    EXPECT_EQ(call.params[QXC_PARAM_VALUES], 1);
    EXPECT_EQ(std::memcmp(block, original, sizeof block), 0) << "the caller's block is left alone";
}

// A fault makes the call return false with one box that names the component. Until a new command
// begins, further calls to it return false without reaching it and without a second box. After
// that a different component must run as usual.
TEST_F(CompCallTest, AFaultingComponentShowsOneBoxAndTheProgramGoesOn) {
    BoxRecorder recorder;
    OpenWindows(1);
    // Switched on beforehand, so finding it on after a fault means the call restored it even
    // though the component did not return normally.
    form->ActivityTimer->SetEnabled(true);
    {
        LoadedComponent component(TestComponentPath("fault.qxc"));
        ASSERT_TRUE(component.Loaded());
        AimAtActiveDocument();
        EXPECT_TRUE(CallCompProcess(QXC_START)) << "the start call does not fault";
        EXPECT_TRUE(recorder.boxes.empty());
        CompClick click = MakeCompClick(1, 1, 10, 10, false, false);
        // Both entries take the click so that they fit one table; the process call ignores it.
        const struct {
            const char* name;
            bool (*call)(CompClick*);
        } faulting[] = {
            {"process", [](CompClick*) { return CallCompProcess(QXC_PROCESS); }},
            {"click", [](CompClick* c) { return CallCompGuarded(QXC_CLICK, c); }},
        };
        for (const auto& f : faulting) {
            SCOPED_TRACE(f.name);
            // Without this the click entry would be turned away because of the process fault
            // before it, and would show no box.
            BeginCompCommand();  // each call as the first of its own command
            recorder.boxes.clear();
            EXPECT_FALSE(f.call(&click));
            ASSERT_EQ(recorder.boxes.size(), 1u);
            EXPECT_EQ(recorder.boxes[0].text,
                      LangText("ErrQXC") + " " + CompDescText(component.Name()) + " " + LangText("ErrQXC2"));
            EXPECT_NE(recorder.boxes[0].text.find("Faulting Test"), std::string::npos);
            EXPECT_EQ(recorder.boxes[0].caption, LangText("Err"));
            EXPECT_TRUE(recorder.boxes[0].flags & MB_ICONEXCLAMATION);
            EXPECT_TRUE(form->ActivityTimer->Enabled()) << "the timer runs again";
            // Within the same command the faulted component is not called again.
            const int calls = component.Calls();
            EXPECT_FALSE(f.call(&click));
            EXPECT_EQ(component.Calls(), calls);
            EXPECT_EQ(recorder.boxes.size(), 1u);
        }
    }
    // Another component runs normally afterwards.
    recorder.boxes.clear();
    LoadedComponent other(TestComponentPath("invert.qxc"));
    ASSERT_TRUE(other.Loaded());
    CopyInto(ComponentTool.CompImage, ActiveImageForm->document);
    AimAtActiveDocument();
    EXPECT_TRUE(CallCompProcess(QXC_PROCESS));
    EXPECT_TRUE(recorder.boxes.empty());
    // Compares colours only; the mask leaves out the top byte, which the invert component does not
    // change.
    EXPECT_EQ(*ActiveImageForm->document.At(0, 0) & 0xFFFFFFu, ~*ComponentTool.CompImage.At(0, 0) & 0xFFFFFFu);
}

// The activity timer is off for as long as the component runs: the resize
// component sends a message to the main window in the middle of its call.
bool timerDuringCall = false;
// These live outside the test because a window procedure is a plain function and cannot reach a
// test's local variables.
int resizeMessages = 0;
WNDPROC mainWindowProc = nullptr;
// Notes the timer's state when the resize message comes in, then hands this and other messages to
// the window's own procedure, so the main window goes on working.
LRESULT CALLBACK WatchResize(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == QXCM_RESIZE) {
        ++resizeMessages;
        timerDuringCall = MainForm->ActivityTimer->Enabled();
    }
    return CallWindowProcW(mainWindowProc, window, message, wParam, lParam);
}

TEST_F(CompCallTest, TheActivityTimerIsOffDuringTheCallAndOnAfterIt) {
    LoadedComponent component(TestComponentPath("resize.qxc"));
    ASSERT_TRUE(component.Loaded());
    OpenWindows(1);
    AimAtActiveDocument();
    form->ActivityTimer->SetEnabled(true);
    resizeMessages = 0;
    // Starts with the wrong answer, so the later check passes only if the message arrived and
    // found the timer off.
    timerDuringCall = true;
    mainWindowProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(form->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchResize)));
    ASSERT_NE(mainWindowProc, nullptr);
    const bool result = CallCompProcess(QXC_PROCESS);
    // The window gets its own procedure back before the results are checked, so the test's one
    // stays in place for no longer than the call.
    SetWindowLongPtrW(form->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(mainWindowProc));
    EXPECT_TRUE(result);
    EXPECT_EQ(resizeMessages, 1);
    EXPECT_FALSE(timerDuringCall);
    EXPECT_TRUE(form->ActivityTimer->Enabled());
}

// Gives the process call the signature the register probe expects. The unused argument is null,
// and the result widens from bool.
uint64_t ProcessCall(const void*) { return CallCompProcess(QXC_PROCESS); }

TEST_F(CompCallTest, AComponentThatBreaksTheConventionLeavesTheHostIntact) {
    LoadedComponent component(TestComponentPath("clobber.qxc"));
    ASSERT_TRUE(component.Loaded());
    // The exported name stands for a counter inside the component, so the address is read as a
    // number and not called. The component's own count proves that it ran.
    auto* calls = reinterpret_cast<const int32_t*>(GetProcAddress(component.Module(), "ClobberCalls"));
    ASSERT_NE(calls, nullptr);
    OpenWindows(1);
    AimAtActiveDocument();
    const unsigned mxcsr = _mm_getcsr();
    uint16_t control = 0, controlAfter = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    const int before = *calls;
    // Calls through the probe, which returns a mask of the registers that differ afterwards; 0
    // means that none did.
    uint64_t changed = CallWithRegisterProbe(&ProcessCall, nullptr);
    asm volatile("fnstcw %0" : "=m"(controlAfter));
    EXPECT_EQ(*calls, before + 1) << "the component ran";
    EXPECT_EQ(changed, 0u) << std::hex << "changed register bits 0x" << changed;
    // The low six bits are left out, because they are flags that ordinary floating-point work
    // sets. Rounding, exception masks and the modes for tiny numbers must be as before.
    EXPECT_EQ(_mm_getcsr() & 0xFFC0u, mxcsr & 0xFFC0u);
    // The mask keeps the exception masks, precision, rounding and infinity bits of the x87 control
    // word and drops the reserved ones.
    EXPECT_EQ(controlAfter & 0x1F3Fu, control & 0x1F3Fu);
}

// Covers an index whose table entry has no process function and an index that equals the limit.
// Both are refused without a box, since no component has failed. The entry and the current index
// are put back at the end for later tests.
TEST_F(CompCallTest, NoRunningComponentIsNoCall) {
    BoxRecorder recorder;
    const int savedCurrent = CurComponent;
    const QxcProcessFn savedProcess = CompTable[0].process;
    CompTable[0].process = nullptr;
    CurComponent = 0;
    EXPECT_FALSE(CallCompProcess(QXC_START));
    EXPECT_FALSE(CallCompGuarded(QXC_END, nullptr));
    CurComponent = MaxComponents;
    EXPECT_FALSE(CallCompGuarded(QXC_END, nullptr));
    EXPECT_TRUE(recorder.boxes.empty());
    CompTable[0].process = savedProcess;
    CurComponent = savedCurrent;
}

TEST(TestComponents, TheBrushComponentCarriesItsButtonPicture) {
    // Mapped as data, so the component's code does not run and no host record is needed to look at
    // its resources.
    HMODULE module = LoadLibraryExW(Utf8ToWide(TestComponentPath("photo effects\\iconbrush.qxc")).c_str(),
                                    nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    // With sizes of 0 and no default-size flag the picture is loaded at its own size, so the 16 by
    // 16 below is that of the resource and not a scaled one.
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(module, L"BRUSHBMP", IMAGE_BITMAP, 0, 0, 0));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ASSERT_NE(GetObjectW(bitmap, sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, 16);
    EXPECT_EQ(info.bmHeight, 16);
    DeleteObject(bitmap);
    FreeLibrary(module);
}

}  // namespace
