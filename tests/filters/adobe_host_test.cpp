// Running filter plug-ins: the test modules beside this program, and the
// host's callbacks called as a filter would call them.
#include <windows.h>
#include <xmmintrin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "adobe_run.h"

namespace {

namespace fs = std::filesystem;
// The selection tag lies above the 24 colour bits, so inverting a colour can't touch it. The same
// value is passed to Run as the mask.
constexpr uint32_t kSelected = 0x04000000u;

fs::path ProgramFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

std::string ModuleRef(const char* module, const char* entry) {
    return (ProgramFolder() / "adobe_filters" / module).string() + "#" + entry;
}

// Binary mode keeps the bytes as the module wrote them. A file that doesn't exist gives an empty
// string, so the comparison in the test fails and nothing is thrown here.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A scratch folder, and the environment variables the test modules read;
// both gone afterwards.
class AdobeRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep runs that go on side by side out of each other's
        // files.
        folder_ = fs::temp_directory_path() /
                  ("qx_adobe_" + std::to_string(GetCurrentProcessId()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
        SetEnv("QX_ADOBE_PROBE", (folder_ / "probe.txt").string());
        SetEnv("QX_ADOBE_LOG", (folder_ / "log.txt").string());
        SetEnv("QX_ADOBE_ERROR", "");
    }
    void TearDown() override {
        // The variables belong to the process and would outlive the fixture. A null value removes
        // them.
        for (const char* name : {"QX_ADOBE_PROBE", "QX_ADOBE_LOG", "QX_ADOBE_ERROR"})
            SetEnvironmentVariableA(name, nullptr);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    static void SetEnv(const char* name, const std::string& value) { SetEnvironmentVariableA(name, value.c_str()); }

    // Adds a line naming the dump file to each request, which is where Dump() reads afterwards.
    // The stream closes on return, so the request is complete on disk before the run opens it.
    void WriteProbe(const std::string& lines) {
        std::ofstream out(folder_ / "probe.txt");
        out << lines << "dump " << (folder_ / "dump.bin").string() << "\n";
    }
    std::string Dump() { return ReadFile(folder_ / "dump.bin"); }
    std::string Log() { return ReadFile(folder_ / "log.txt"); }

    // An image whose pixels differ in every plane, with tags.
    static void Paint(Buffer& b, int w, int h) {
        // Pixel (3, 2) becomes 0x811B1606: tag byte 0x81, red 27, green 22, blue 6. The tag byte
        // alternates between 0x80 and 0x81, so a run that disturbs it is noticed, and neither
        // value contains the selection bit.
        ASSERT_TRUE(b.Alloc({w, h}));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                *b.At(x, y) = uint32_t(0x80 + (x + y) % 2) << 24 | uint32_t(x * 9) << 16 | uint32_t(y * 11) << 8 |
                              uint32_t(x * y % 256);
    }
    static void CopyOf(Buffer& target, Buffer& source) {
        // The target has to start as a full copy, tags included, because the tests expect each
        // pixel the filter may not change to equal the source.
        ASSERT_TRUE(target.Alloc({source.Width(), source.Height()}));
        target.Copy(source, {0, 0}, 0xFFFFFFFFu);
    }
    // The area's four edges are inclusive, so a picture of 16 by 12 is covered by 0, 0, 15, 11. A
    // mask of 0 means that there is no selection.
    static int Run(Buffer& src, Buffer& dst, const std::string& ref, Rect area, uint32_t mask = 0) {
        return RunFilterPlugIn(src, dst, ref, nullptr, nullptr, nullptr, 0xFFFFFF, 0, nullptr, area, mask);
    }

    fs::path folder_;
};

TEST_F(AdobeRunTest, ProbeOutputIsTheInverseOfItsInputWithinFilterRectangleAndSelection) {
    struct Case {
        const char* what;
        // The probe's rectangles are top, left, bottom, right with the end excluded, unlike the
        // area. The area 1, 1, 12, 9 is therefore requested as 1 1 10 13.
        std::string request;
        Rect area;
        bool selection;
    } cases[] = {
        {"whole image", "in 0 0 12 16\nout 0 0 12 16\n", Rect{0, 0, 15, 11}, false},
        {"part of the image", "in 0 0 12 16\nout 0 0 12 16\n", Rect{3, 2, 9, 7}, false},
        {"output past the edges, replicated", "in -2 -2 14 18\nout -2 -2 14 18\ninPad -1\noutPad -1\n",
         Rect{0, 0, 15, 11}, false},
        {"selection", "in 1 1 10 13\nout 1 1 10 13\n", Rect{1, 1, 12, 9}, true},
        {"green only with dummies", "in 0 0 12 16\nout 0 0 12 16\ninLo 1\ninHi 1\noutLo 1\noutHi 1\n"
                                    "inPre 1\noutPre 1\ninPost 2\noutPost 2\ndummy 3\n",
         Rect{0, 0, 15, 11}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Buffer src, dst;
        Paint(src, 16, 12);
        // Selects pairs of columns in a slanted pattern: (5, 2) gives (2 + 2) % 3 = 1 and is
        // selected, (4, 1) gives 3 % 3 = 0 and is not. It also covers pixels outside the area, so
        // both limits are tested. The tags are set before the copy, so both pictures carry them.
        if (c.selection)
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 16; ++x)
                    if ((x / 2 + y) % 3) *src.At(x, y) |= kSelected;
        CopyOf(dst, src);
        WriteProbe(c.request);
        ASSERT_EQ(Run(src, dst, ModuleRef("adobe_probe.8bf", "ProbeEntry"), c.area, c.selection ? kSelected : 0), 0);
        // Planes 0 to 2 are red, green and blue. The expected range is read from the request's own
        // text: only the green case narrows it, to plane 1.
        int lo = 0, hi = 2;
        if (c.request.find("inLo 1") != std::string::npos) lo = hi = 1;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint32_t old = *src.At(x, y);
                // Even when the request reaches past the picture, only pixels inside the area may
                // change.
                const bool inArea = x >= c.area.left && x <= c.area.right && y >= c.area.top && y <= c.area.bottom;
                const bool open = !c.selection || (old & kSelected);
                // Flips one byte for each plane processed. Plane 1 gives a shift of 8, so in the
                // green case only 0x0000FF00 is inverted and the dummies must leave no trace.
                uint32_t want = old;
                if (inArea && open)
                    for (int p = lo; p <= hi; ++p) want ^= 0xFFu << (16 - 8 * p);
                ASSERT_EQ(*dst.At(x, y), want) << "x " << x << " y " << y;
            }
    }
}

TEST_F(AdobeRunTest, RecordTellsFilterCaseMaskAndBudget) {
    struct Case {
        const char* what;
        // The picture is 10 by 8, so a bottom edge of 6 leaves out the last row, which is enough
        // to turn case 1 into case 2.
        Rect area;
        // A nonzero mask decides by itself: with the area still covering the whole picture, the
        // expected case is 2 and haveMask is 1.
        uint32_t mask;
        int filterCase;
    } cases[] = {
        {"whole image, no selection", Rect{0, 0, 9, 7}, 0, 1},
        {"visible part only", Rect{0, 0, 9, 6}, 0, 2},
        {"selection covering everything", Rect{0, 0, 9, 7}, kSelected, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Buffer src, dst;
        Paint(src, 10, 8);
        CopyOf(dst, src);
        WriteProbe("in 0 0 1 1\n");
        ASSERT_EQ(Run(src, dst, ModuleRef("adobe_probe.8bf", "ProbeEntry"), c.area, c.mask), 0);
        std::istringstream dump(Dump());
        std::string line;
        // The first line is read and dropped, since only the second holds the values compared
        // here.
        std::getline(dump, line);
        std::getline(dump, line);
        std::ostringstream want;
        // The space depends on the picture's size: 10 * 8 * 8 + 0x200000 is 2097792.
        want << "filterCase " << c.filterCase << " haveMask " << (c.mask ? 1 : 0) << " maxSpace "
             << 10 * 8 * 8 + 0x200000 << " planes 3";
        EXPECT_EQ(line, want.str());
    }
}

TEST_F(AdobeRunTest, HandleSuiteGivesOutAtMost1024HandlesARunAndTheyDieWithIt) {
    // 1024 and 1025 lie on either side of the limit. Asking for more doesn't fail the run: the
    // filter just gets 1024.
    for (int asked : {1, 1024, 1025, 1100}) {
        SCOPED_TRACE(asked);
        Buffer src, dst;
        Paint(src, 4, 4);
        CopyOf(dst, src);
        WriteProbe("handles " + std::to_string(asked) + "\nin 0 0 1 1\n");
        ASSERT_EQ(Run(src, dst, ModuleRef("adobe_probe.8bf", "ProbeEntry"), Rect{0, 0, 3, 3}), 0);
        const std::string dump = Dump();
        // The dump's first line tells how many handles the filter obtained. If the single handle
        // of the first pass outlived its run, the pass asking for 1024 would come up short.
        EXPECT_EQ(dump.substr(0, dump.find('\n')), "handles " + std::to_string(std::min(asked, 1024)));
        EXPECT_EQ(AdobeHost.handles, nullptr);
    }
}

TEST_F(AdobeRunTest, ResultCodesAndTheSelectorsSentForEachError) {
    struct Case {
        const char* error;  // "selector result"
        // -128 gives 1 only when it comes from selector 3 or 4. From selectors 1 and 2 it gives
        // -1, as the other codes do from selectors 1 to 4. A failure in selector 5 is ignored.
        int result;
        // The selectors in the order the module was called. An error in 1, 2 or 3 ends the calls
        // there, while one in 4 is still followed by 5.
        const char* selectors;
    } cases[] = {
        {"", 0, "12345"},
        {"1 -128", -1, "1"},
        {"1 -30100", -1, "1"},
        {"2 -108", -1, "12"},
        {"2 -128", -1, "12"},
        {"3 -128", 1, "123"},
        {"3 -30100", -1, "123"},
        {"4 -128", 1, "12345"},
        {"4 -30101", -1, "12345"},
        {"5 -1", 0, "12345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Without this, the selectors logged by the previous case could be read as this one's.
        fs::remove(folder_ / "log.txt");
        SetEnv("QX_ADOBE_ERROR", c.error);
        Buffer src, dst;
        Paint(src, 6, 5);
        CopyOf(dst, src);
        EXPECT_EQ(Run(src, dst, ModuleRef("adobe_errors.8bf", "ErrorEntry"), Rect{0, 0, 5, 4}), c.result);
        EXPECT_EQ(Log(), c.selectors);
        // The module writes zeros into the first row: kept only when the run succeeded.
        const bool changed = *dst.At(2, 0) != *src.At(2, 0);
        // Column 2 is checked because its source colour is 0x120000, so zeros written there show.
        // The colour at column 0 is already zero and would prove nothing.
        EXPECT_EQ(changed, c.result == 0);
        for (int x = 0; x < 6; ++x) EXPECT_EQ(*dst.At(x, 1), *src.At(x, 1));
    }
}

TEST_F(AdobeRunTest, ReferencesThatDoNotLeadToAnEntryPointFailWithoutCallingAnything) {
    std::string noHash = ModuleRef("adobe_errors.8bf", "ErrorEntry");
    // Without the '#', the entry name runs into the file name and the reference can't be split.
    noHash.erase(noHash.find('#'), 1);
    const std::string cases[] = {
        noHash,
        (folder_ / "missing.8bf").string() + "#ErrorEntry",
        ModuleRef("adobe_errors.8bf", "NoSuchEntry"),
        "",
    };
    for (const std::string& ref : cases) {
        SCOPED_TRACE(ref);
        Buffer src, dst;
        Paint(src, 3, 3);
        CopyOf(dst, src);
        EXPECT_EQ(Run(src, dst, ref, Rect{0, 0, 2, 2}), -1);
        // The module logs each selector it receives, so the missing file shows that it was never
        // called. The folder is new for this test, so no earlier log can be there.
        EXPECT_FALSE(fs::exists(folder_ / "log.txt"));
    }
}

// Reads the x87 control word without waiting for pending floating-point exceptions. It is volatile
// so that the compiler can't drop the second read or reuse the first.
uint16_t X87Control() {
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

TEST_F(AdobeRunTest, FaultingFilterRaisesAfterCleaningUpAndLeavesThePictureAndFloatingPointState) {
    Buffer src, dst;
    Paint(src, 8, 6);
    CopyOf(dst, src);
    // The x87 unit and SSE keep separate control registers, and a plug-in can change either one.
    // Both are noted before the run and have to be the same after the fault.
    const uint16_t x87 = X87Control();
    const uint32_t mxcsr = _mm_getcsr();
    EXPECT_THROW(Run(src, dst, ModuleRef("adobe_fault.8bf", "FaultEntry"), Rect{0, 0, 7, 5}), EFilterPlugInFault);
    EXPECT_EQ(X87Control(), x87);
    EXPECT_EQ(_mm_getcsr(), mxcsr);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(*dst.At(x, y), *src.At(x, y));
    // The blocks and the handle table belong to one run, so the exception must not leave them
    // behind for the next.
    EXPECT_FALSE(AdobeHost.caches.in.block || AdobeHost.caches.out.block || AdobeHost.caches.mask.block);
    EXPECT_EQ(AdobeHost.handles, nullptr);
    // The program goes on: the next run works.
    WriteProbe("in 0 0 6 8\nout 0 0 6 8\n");
    // The same two pictures serve again, since the faulting run left them equal.
    EXPECT_EQ(Run(src, dst, ModuleRef("adobe_probe.8bf", "ProbeEntry"), Rect{0, 0, 7, 5}), 0);
    // The complement also flips the tag byte, so both sides are cut to the colour. The source
    // colour 0x090B01 has to become 0xF6F4FE.
    EXPECT_EQ(*dst.At(1, 1) & 0xFFFFFF, ~*src.At(1, 1) & 0xFFFFFF);
}

// ---- Callbacks called directly --------------------------------------------

class AdobeCallbackTest : public ::testing::Test {
protected:
    // No plug-in is loaded here. The global AdobeHost gets what the callbacks read, and the tests
    // then call them directly. Replacing the record keeps fields set by an earlier test from
    // leaking into this one.
    void SetUp() override {
        Paint();
        // A picture 5 wide and 4 high over the fixture's own pixels.
        AdobeHost.source = AdobePixels{pixels_.data(), 5, 5, 4};
        AdobeHost.record = FilterRecord{};
        AdobeHost.record.imageMode = plugInModeRGBColor;
        AdobeHost.record.foreColor[0] = 1, AdobeHost.record.foreColor[1] = 2, AdobeHost.record.foreColor[2] = 3;
        AdobeHost.record.backColor[0] = 200, AdobeHost.record.backColor[1] = 201, AdobeHost.record.backColor[2] = 202;
        AdobeHost.handles = &handles_;
        AdobeHost.pickColor = nullptr;
    }
    void TearDown() override {
        // AdobeHost outlives the fixture, so pointers into its members have to be cleared before
        // those members are destroyed.
        AdobeHost.handles = nullptr;
        AdobeHost.source = AdobePixels{};
        AdobeHost.pickColor = nullptr;
    }
    void Paint() {
        // Every pixel gets a colour of its own, so sampling the wrong place shows. The last one,
        // number 19, is 190, 57, 19.
        for (int i = 0; i < 20; ++i) pixels_[size_t(i)] = uint32_t(i * 10) << 16 | uint32_t(i * 3) << 8 | uint32_t(i);
    }
    std::vector<uint32_t> pixels_ = std::vector<uint32_t>(20);
    // The handle callbacks take their slots from this table through AdobeHost.handles.
    HandleTable handles_;
};

// Fields not set here are zero, including the selector's parameter. The gamut flag starts at 1, so
// that a successful call can be seen to clear it. The components are copied without a length
// check, so pass no more than the record holds.
ColorServicesInfo Info(int16_t selector, int16_t from, int16_t to, std::initializer_list<int16_t> c) {
    ColorServicesInfo info{};
    info.infoSize = sizeof info;
    info.selector = selector;
    info.sourceSpace = from;
    info.resultSpace = to;
    info.resultGamutInfoValid = 1;
    std::copy(c.begin(), c.end(), info.colorComponents);
    return info;
}

// One colour channel from its ink and black, stopping at zero: Cmyk(10, 5) is 240, and Cmyk(200,
// 100) is 0 because the sum is cut to 255.
int Cmyk(int c, int k) { return 255 - std::min(255, c + k); }

TEST_F(AdobeCallbackTest, ColourServicesConvertBetweenSpaces) {
    struct Case {
        const char* what;
        ColorServicesInfo info;
        OSErr result;
        // Only the components listed are compared. For refused requests they repeat the input, as
        // a failed call must leave it unchanged. Red to gray gives 765 >> 3 = 95, and each of the
        // first three sums in RGB to CMYK leaves out its own channel.
        std::vector<int> components;
    } cases[] = {
        {"CMYK to RGB", Info(1, 2, 0, {10, 20, 30, 5}), noErr, {Cmyk(10, 5), Cmyk(20, 5), Cmyk(30, 5)}},
        {"CMYK to RGB saturates", Info(1, 2, 0, {200, 100, 250, 100}), noErr, {Cmyk(200, 100), Cmyk(100, 100), Cmyk(250, 100)}},
        {"red to gray", Info(1, 0, 4, {255, 0, 0}), noErr, {(3 * 255) >> 3}},
        {"gray to RGB", Info(1, 4, 0, {77}), noErr, {77, 77, 77}},
        {"RGB to CMYK sums", Info(1, 0, 2, {10, 20, 30}), noErr, {20 + 30, 10 + 30, 10 + 20, 0}},
        {"low bytes only", Info(1, -1, 0, {0x1FF, 0x102, 3}), noErr, {0xFF, 2, 3}},
        {"unknown source space", Info(1, 7, 0, {1, 2, 3}), -1, {1, 2, 3}},
        {"unknown result space", Info(1, 0, 9, {1, 2, 3}), -1, {1, 2, 3}},
        {"unknown selector", Info(8, 0, 0, {1, 2, 3}), -1, {1, 2, 3}},
        {"foreground", Info(3, 0, 0, {}), noErr, {1, 2, 3}},
        {"background", Info(3, 0, 0, {}), noErr, {200, 201, 202}},
    };
    // Index 10 is the last row, the background colour. The foreground row keeps the 0 from Info. A
    // row inserted above has to move this index too.
    cases[10].info.selectorParameter.specialColorID = 1;
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HostColorServices(&c.info), c.result);
        for (size_t i = 0; i < c.components.size(); ++i) EXPECT_EQ(c.info.colorComponents[i], c.components[i]) << i;
        // Success must clear the flag that Info set. For refused requests it is not checked.
        if (c.result == noErr) {
            EXPECT_EQ(c.info.resultGamutInfoValid, 0);
        }
    }
}

TEST_F(AdobeCallbackTest, ColourServicesSamplePointsAndRefuseShortRecords) {
    // A point is v, then h: {3, 4} is the last pixel, 3 * 5 + 4 = 19. Swapping the two would read
    // the wrong one.
    for (Point16 at : {Point16{0, 0}, Point16{3, 4}, Point16{2, 1}}) {
        ColorServicesInfo info = Info(2, 0, 0, {});
        info.selectorParameter.globalSamplePoint = &at;
        ASSERT_EQ(HostColorServices(&info), noErr);
        const uint32_t pixel = pixels_[size_t(at.v * 5 + at.h)];
        EXPECT_EQ(info.colorComponents[0], int(pixel >> 16 & 0xFF));
        EXPECT_EQ(info.colorComponents[1], int(pixel >> 8 & 0xFF));
        EXPECT_EQ(info.colorComponents[2], int(pixel & 0xFF));
    }
    // Each point is only one step outside: below the last row, right of the last column, above the
    // first row.
    for (Point16 at : {Point16{4, 0}, Point16{0, 5}, Point16{-1, 0}}) {
        ColorServicesInfo info = Info(2, 0, 0, {});
        info.selectorParameter.globalSamplePoint = &at;
        EXPECT_EQ(HostColorServices(&info), -1);
    }
    // Info leaves the sample point null, and that has to be refused rather than read.
    ColorServicesInfo none = Info(2, 0, 0, {});
    EXPECT_EQ(HostColorServices(&none), -1);
    ColorServicesInfo shortRecord = Info(1, 0, 0, {1, 2, 3});
    // The request is otherwise valid, so the refusal can come only from the size the record
    // states.
    shortRecord.infoSize = 35;
    EXPECT_EQ(HostColorServices(&shortRecord), -1);
}

TEST_F(AdobeCallbackTest, ChooseColourHandsThePickerTheStartColourAndPrompt) {
    // The picker below captures nothing, so it hands out what it was given through these statics.
    static uint32_t seen;
    static std::string prompt;
    static bool hadPrompt;
    AdobeHost.pickColor = [](uint32_t colour, const char* caption) -> uint32_t {
        seen = colour;
        hadPrompt = caption != nullptr;
        prompt = caption ? caption : "";
        return 0x00A0B0C0;
    };
    // The prompt is a counted string: the first byte says 5, so the text ends after the '!'. The
    // two letters behind it show that the count is used and not a terminator.
    const uint8_t counted[] = {5, 'P', 'i', 'c', 'k', '!', 'x', 'y'};
    // The start colour is built from the low bytes alone, so 0x112 counts as 0x12. The source
    // space of 2 doesn't convert it: the picker gets 0x123456 just as given.
    ColorServicesInfo info = Info(0, 2, 0, {0x112, 0x34, 0x56});
    info.selectorParameter.pickerPrompt = const_cast<uint8_t*>(counted);
    ASSERT_EQ(HostColorServices(&info), noErr);
    EXPECT_EQ(seen, 0x00123456u);
    EXPECT_EQ(prompt, "Pick!");
    EXPECT_EQ(info.colorComponents[0], 0xA0);
    EXPECT_EQ(info.colorComponents[1], 0xB0);
    EXPECT_EQ(info.colorComponents[2], 0xC0);
    // Without a prompt the picker must receive a null caption, not an empty one.
    info = Info(0, 0, 0, {1, 2, 3});
    ASSERT_EQ(HostColorServices(&info), noErr);
    EXPECT_FALSE(hadPrompt);
}

TEST_F(AdobeCallbackTest, HandlesAreSlotsTheFilterCanDereferenceResizeAndDispose) {
    HandleProcs& h = HostHandleProcs;
    EXPECT_EQ(h.handleProcsVersion, 1);
    EXPECT_EQ(h.numHandleProcs, 7);
    // A handle is the address of a slot, and the slot holds the block's address, so the filter
    // reaches its data through one more dereference.
    Handle a = h.newProc(4);
    ASSERT_NE(a, nullptr);
    std::memcpy(*a, "abcd", 4);
    EXPECT_EQ(h.getSizeProc(a), 4);
    // Growing may move the block, so its address is fetched again through the handle. The handle
    // itself and the first four bytes have to survive.
    ASSERT_EQ(h.setSizeProc(a, 1000), noErr);
    EXPECT_EQ(std::string(static_cast<char*>(h.lockProc(a, 1)), 4), "abcd");
    EXPECT_EQ(h.getSizeProc(a), 1000);
    // Null handles are tolerated by all four calls: resizing fails, the size is 0, locking gives
    // null, and disposing does nothing.
    EXPECT_EQ(h.setSizeProc(nullptr, 10), -1);
    EXPECT_EQ(h.getSizeProc(nullptr), 0);
    EXPECT_EQ(h.lockProc(nullptr, 0), nullptr);
    h.disposeProc(nullptr);
    // The lowest free slot is taken first.
    Handle b = h.newProc(1);
    h.disposeProc(a);
    // Disposing the first handle while the second lives leaves a gap below it. The next handle
    // must have the first one's address again, which shows that the gap was filled.
    EXPECT_EQ(handles_.Used(), 1);
    EXPECT_EQ(h.newProc(2), a);
    EXPECT_NE(b, a);
}

TEST_F(AdobeCallbackTest, PropertiesAnswerTheHostsKeys) {
    constexpr OSType kBim = 0x3842494D;
    struct Case {
        OSType signature, key;
        int32_t index;
        OSErr result;
        intptr_t simple;
    } cases[] = {
        {kBim, 0x696E7470, 0, noErr, 2}, {kBim, 0x6D6F6465, 0, noErr, 3}, {kBim, 0x6E756368, 0, noErr, 3},
        {kBim, 0x12345678, 0, -1, -7},   {0x41424344, 0x6E756368, 0, -1, -7},
    };
    for (const Case& c : cases) {
        // Starts at a value no property returns, so a refused request can be seen to leave it
        // alone. The last case pairs a key that works with another signature, and both have to
        // match.
        intptr_t simple = -7;
        EXPECT_EQ(HostGetProperty(c.signature, c.key, c.index, &simple, nullptr), c.result);
        EXPECT_EQ(simple, c.simple);
    }
    for (int index = 0; index < 3; ++index) {
        // This key answers with a new handle and not with a number. Each channel's name is one
        // letter and a zero byte, hence size 2, and index 3 lies past the last channel.
        Handle name = nullptr;
        ASSERT_EQ(HostGetProperty(kBim, 0x6E6D6368, index, nullptr, &name), noErr);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(HostHandleProcs.getSizeProc(name), 2);
        EXPECT_EQ(static_cast<char*>(*name)[0], "RGB"[index]);
        EXPECT_EQ(static_cast<char*>(*name)[1], 0);
    }
    Handle none = nullptr;
    EXPECT_EQ(HostGetProperty(kBim, 0x6E6D6368, 3, nullptr, &none), -1);
    EXPECT_EQ(HostPropertyProcs.setPropertyProc(kBim, 0x6E756368, 0, 5, nullptr), noErr);
}

// An image plane that owns its bytes. The record p points into the vector, so a copied Plane would
// still refer to the original's bytes.
struct Plane {
    std::vector<uint8_t> bytes;
    PSImagePlane p;
    Plane(Rect16 bounds, int fill) {
        const int w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
        bytes.assign(size_t(w * h), uint8_t(fill));
        p = PSImagePlane{bytes.data(), bounds, w, 1};
    }
    // Takes coordinates within the plane's bounds, not counted from zero. With bounds starting at
    // row 1 and 4 columns wide, (2, 2) is byte 1 * 4 + 2 = 6.
    uint8_t& At(int x, int y) {
        return bytes[size_t((y - p.bounds.top) * p.rowBytes + (x - p.bounds.left))];
    }
};

// Blends in 16.16 fixed point, f being the share of b, and adds one half to round. Lerp(10, 57,
// 0x8000) is 33.5 and gives 34.
int Lerp(int a, int b, int f) { return (a * (65536 - f) + b * f + 32768) >> 16; }

TEST_F(AdobeCallbackTest, Interpolate2DServesAreasWithAnyLeftEdge) {
    Plane src(Rect16{0, 0, 3, 4}, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) src.At(x, y) = uint8_t(10 + x * 40 + y * 7);
    // With a left edge of 2, the coordinate list must still be read from its beginning: it is
    // counted from the area's edge and not from the plane's.
    for (int left : {0, 2}) {
        SCOPED_TRACE(left);
        Plane dst(Rect16{0, 0, 2, 6}, 1);
        Rect16 area{0, int16_t(left), 2, int16_t(left + 3)};
        // (v, h) pairs: exact, half way on both axes, outside, last column with a fraction.
        std::vector<Fixed> coords = {0x10000, 0x20000, 0x8000, 0x18000, 0x50000, 0,
                                     0x28000, 0x38000, 0x10000, 0x4000,  -0x10000, 0};
        ASSERT_EQ(HostInterpolate2D(&src.p, &dst.p, &area, coords.data(), 1), noErr);
        // The callback uses up the area by moving its top down to its bottom, which is why each
        // pass builds a new one.
        EXPECT_EQ(area.top, area.bottom);
        EXPECT_EQ(dst.At(left, 0), src.At(2, 1));
        // Blends along both rows first and then between them: 50 and 90 give 70, 57 and 97 give
        // 77, and those two give 74.
        EXPECT_EQ(dst.At(left + 1, 0),
                  Lerp(Lerp(src.At(1, 0), src.At(2, 0), 0x8000), Lerp(src.At(1, 1), src.At(2, 1), 0x8000), 0x8000));
        EXPECT_EQ(dst.At(left + 2, 0), 1);  // outside the source: unchanged
        EXPECT_EQ(dst.At(left, 1), src.At(3, 2));  // last row and column: no neighbour to blend
        EXPECT_EQ(dst.At(left + 1, 1), Lerp(src.At(0, 1), src.At(1, 1), 0x4000));  // whole row, blend along it
        EXPECT_EQ(dst.At(left + 2, 1), 1);
    }
    EXPECT_EQ(HostImageServicesProcs.numImageServicesProcs, 1);
}

TEST_F(AdobeCallbackTest, Interpolate1DBlendsAlongRowsAndSkipsRowsOutsideTheSource) {
    Plane src(Rect16{1, 0, 3, 4}, 0);
    for (int y = 1; y < 3; ++y)
        for (int x = 0; x < 4; ++x) src.At(x, y) = uint8_t(5 + x * 50 + y);
    // Method 0 takes the column to the left without rounding, so 2.75 reads column 2. Method 1
    // blends with the next column: 107 and 157 at three quarters give 145.
    for (int16_t method : {0, 1}) {
        SCOPED_TRACE(method);
        Plane dst(Rect16{0, 0, 3, 3}, 9);
        Rect16 area{0, 0, 3, 3};
        // One horizontal position a pixel, as the source row is the destination's own. The source
        // has rows 1 and 2 only.
        const std::vector<Fixed> coords = {0x10000, 0x10000, 0x10000,   // row 0: outside the source's rows
                                           0x18000, 0x38000, 0x50000,   // row 1
                                           0x0, 0x2C000, -0x8000};       // row 2
        ASSERT_EQ(HostInterpolate1D(&src.p, &dst.p, &area, const_cast<Fixed*>(coords.data()), method), noErr);
        // The area is used up to its end although its first row was skipped.
        EXPECT_EQ(area.top, 3);
        for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.At(x, 0), 9);
        EXPECT_EQ(dst.At(0, 1), method ? Lerp(src.At(1, 1), src.At(2, 1), 0x8000) : src.At(1, 1));
        EXPECT_EQ(dst.At(1, 1), src.At(3, 1));  // last column: nothing to blend with
        EXPECT_EQ(dst.At(2, 1), 9);
        EXPECT_EQ(dst.At(0, 2), src.At(0, 2));
        EXPECT_EQ(dst.At(1, 2), method ? Lerp(src.At(2, 2), src.At(3, 2), 0xC000) : src.At(2, 2));
        EXPECT_EQ(dst.At(2, 2), 9);
    }
}

TEST_F(AdobeCallbackTest, BufferSuiteHandsOutBlocksByAddress) {
    BufferProcs& b = HostBufferProcs;
    EXPECT_EQ(b.bufferProcsVersion, 2);
    EXPECT_EQ(b.numBufferProcs, 5);
    EXPECT_EQ(b.spaceProc(), 0xA00000);
    BufferID id = nullptr;
    ASSERT_EQ(b.allocateProc(64, &id), noErr);
    // The identifier is the block's address, so locking returns it unchanged.
    EXPECT_EQ(b.lockProc(id, 1), id);
    // Writes all 64 bytes asked for, so a block that is too small may show up here or when it is
    // freed.
    std::memset(b.lockProc(id, 0), 0x33, 64);
    b.unlockProc(id);
    b.freeProc(id);
    EXPECT_EQ(b.allocateProc(-5, &id), -1);
}

}  // namespace

namespace {

// A 32-bit top-down DIB section selected into a memory device context.
class DibCanvas {
public:
    DibCanvas(int w, int h) : width_(w) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        // A negative height makes the top row come first in memory, so At can count rows
        // downwards. At 32 bits a pixel the rows need no padding.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        // The bitmap that was in the context is kept, because ours has to be selected out again
        // before it can be deleted.
        old_ = SelectObject(dc_, bitmap_);
        // A background colour that tells untouched pixels from drawn ones.
        std::fill(bits_, bits_ + size_t(w) * size_t(h), 0x00010203u);
    }
    ~DibCanvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC Dc() const { return dc_; }
    uint32_t At(int x, int y) {
        // GDI may hold drawing calls back in a batch, so they are flushed before the bitmap's
        // memory is read directly.
        GdiFlush();
        return bits_[size_t(y) * size_t(width_) + size_t(x)] & 0xFFFFFF;
    }

private:
    int width_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
    // This memory belongs to the bitmap and goes with it.
    uint32_t* bits_ = nullptr;
};

TEST(AdobeDisplayTest, DisplayPixelsDrawsTheRectangleInStripsAtTheDestination) {
    struct Case {
        const char* what;
        int mapWidth, mapHeight, colBytes;
        VRect rect;
        // When false, the callback must still return noErr but leave the canvas as it was.
        bool drawn;
    } cases[] = {
        {"small rectangle, one strip", 12, 8, 3, VRect{2, 3, 7, 10}, true},
        {"four bytes a pixel", 12, 8, 4, VRect{0, 0, 8, 12}, true},
        {"rows wider than half the work area: one row a strip", 6000, 3, 3, VRect{0, 5990, 3, 6000}, true},
        {"two bytes a pixel: nothing", 12, 8, 2, VRect{0, 0, 8, 12}, false},
        {"empty rectangle: nothing", 12, 8, 3, VRect{4, 4, 4, 9}, false},
    };
    // The callback is called without a run, so the test supplies the header itself. Width and
    // height are left at zero.
    AdobeHost.dibHeader = BITMAPINFOHEADER{};
    AdobeHost.dibHeader.biSize = 40;
    AdobeHost.dibHeader.biPlanes = 1;
    AdobeHost.dibHeader.biBitCount = 24;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(size_t(c.mapWidth) * c.mapHeight * c.colBytes);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 5);
        PSPixelMap map{};
        map.bounds = VRect{0, 0, c.mapHeight, c.mapWidth};
        map.rowBytes = c.mapWidth * c.colBytes;
        map.colBytes = c.colBytes;
        map.baseAddr = bytes.data();
        // Different values, so that a swapped row and column would show.
        const int dstRow = 3, dstCol = 5;
        // An empty rectangle gives 0 rows, so the comparison below has nothing to visit. The
        // canvas still gets at least one row and column, plus a margin.
        const int rows = std::max(c.rect.bottom - c.rect.top, 0), cols = std::max(c.rect.right - c.rect.left, 0);
        DibCanvas canvas(dstCol + std::max(cols, 1) + 2, dstRow + std::max(rows, 1) + 2);
        EXPECT_EQ(HostDisplayPixels(&map, &c.rect, dstRow, dstCol, canvas.Dc()), noErr);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                // Finds the map's pixel for this place. For the first rectangle, the canvas pixel
                // (5, 3) must show row 2, column 3, at byte 2 * 36 + 9 = 81.
                const uint8_t* p =
                    bytes.data() + size_t(c.rect.top + y) * map.rowBytes + size_t(c.rect.left + x) * c.colBytes;
                // The map stores red first, and a fourth byte, where there is one, is ignored.
                const uint32_t want = c.drawn ? uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2] : 0x010203u;
                ASSERT_EQ(canvas.At(dstCol + x, dstRow + y), want) << "x " << x << " y " << y;
            }
        // The pixels just left of and above the destination must keep the background, so drawing
        // that starts too early is caught.
        EXPECT_EQ(canvas.At(dstCol - 1, dstRow), 0x010203u);
        EXPECT_EQ(canvas.At(dstCol, dstRow - 1), 0x010203u);
    }
}

}  // namespace
