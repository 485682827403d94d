// The component template: a filter made into a component with the maker
// runs, through the component calls, to the same pixels as the filter itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "comp_call.h"
#include "comp_table.h"
#include "expr_run.h"
#include "ff_maker.h"
#include "loaded_component.h"

namespace {

// Compiles small formulas, puts their code into the bytes of the template library, loads the
// result as a component and compares its pixels with those of RunExpressionFilter. The path runs
// from the compiler through MakeComponent, a temporary file and LoadedComponent to
// CallCompProcess. Pictures and area reach the component through the global CompHostRecord, which
// is filled before the calls and cleared after them because it points into local buffers. Pictures
// of one size made with the same seed are equal, so untouched pixels can be compared as well.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(std::filesystem::path(Utf8ToWide(path)), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The folder comes from the module's own file name, so the current directory has no influence.
std::string TemplatePath() { return CutToProgramFolder(ModuleFileName()) + "ffqxc.dll"; }

// A component file in the temporary folder, deleted with the object.
class TempComponentFile {
public:
    // The stream is local and closes when the constructor ends, so the file is free for the loader
    // afterwards.
    explicit TempComponentFile(const std::vector<uint8_t>& bytes) {
        wchar_t folder[MAX_PATH], name[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        // With a unique number of 0, Windows picks a free name and creates the file at once, which
        // keeps the name from being handed out twice.
        GetTempFileNameW(folder, L"qxc", 0, name);
        path_ = WideToUtf8(name);
        std::ofstream out(std::filesystem::path(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        written_ = bool(out);
    }
    // Windows does not delete a module that is still loaded. The tests declare the LoadedComponent
    // after this object, so that one is destroyed first.
    ~TempComponentFile() { DeleteFileW(Utf8ToWide(path_).c_str()); }
    // A copy would delete the file while the other object still names it.
    TempComponentFile(const TempComponentFile&) = delete;
    TempComponentFile& operator=(const TempComponentFile&) = delete;
    const std::string& Path() const { return path_; }
    bool Written() const { return written_; }

private:
    std::string path_;
    bool written_ = false;
};

struct Picture {
    Picture(int width, int height, uint32_t seed) {
        // A constructor cannot return a failure, so a failed allocation is thrown and the pixel
        // loop does not run on an empty buffer.
        if (!buffer.Alloc(Pair<int>{width, height})) throw std::bad_alloc();
        std::mt19937 rng(seed);
        // The mask leaves 27 bits, so the fourth byte holds 0 to 7 and takes part in the pixel
        // comparisons too.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) *buffer.At(x, y) = uint32_t(rng()) & 0x07FFFFFFu;
    }
    // Gives the address of the top left pixel, found from the buffer's own bounds, as the host
    // record needs it.
    uint32_t* First() const { return buffer.At(buffer.bounds.left, buffer.bounds.top); }
    Buffer buffer;
};

struct FormulaCase {
    const char* name;
    const char* channels[3];
    std::array<std::string, 8> sliderNames;
    std::array<int32_t, 8> sliders;  // as the component's parameters send them
};

TEST(ComponentTemplate, AMadeComponentRunsLikeTheFilterItself) {
    const std::vector<uint8_t> templateBytes = ReadFileBytes(TemplatePath());
    ASSERT_FALSE(templateBytes.empty()) << TemplatePath();
    const FormulaCase cases[] = {
        {"channels swapped and sliders", {"b + ctl(0) - 128", "r * ctl(1) / 255", "g ^ ctl(2)"},
         {"Shift", "Scale", "Mask", "", "", "", "", ""}, {200, 90, 37, 0, 0, 0, 0, 0}},
        {"position and size", {"x * 255 / X", "y * 255 / Y", "(r + g + b) / 3 + ctl(0) / 4"},
         {"Add", "", "", "", "", "", "", ""}, {255, 0, 0, 0, 0, 0, 0, 0}},
        {"neighbours and angles", {"cnv(1,2,1,2,4,2,1,2,1,16)", "d * 255 / 1024 + ctl(1) - ctl(0)", "m + i"},
         {"Low", "High", "", "", "", "", "", ""}, {10, 250, 0, 0, 0, 0, 0, 0}},
        // The unnamed sliders around it keep the values the filter was made with.
        {"the second slider alone", {"r + ctl(1) - ctl(0)", "g * ctl(2) / 255", "b ^ ctl(7)"},
         {"", "Gain", "", "", "", "", "", ""}, {0, 60, 0, 0, 0, 0, 0, 0}},
    };
    for (const FormulaCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExprCompiler compiler;
        for (int n = 0; n < 3; ++n) ASSERT_FALSE(compiler.CompileChannel(n, c.channels[n]).error) << c.channels[n];
        compiler.BuildPrologue();
        const ExprCode& code = compiler.Code();
        // The spans copy nothing and point into the compiler's storage, so the compiler has to
        // live until MakeComponent has run. The prologue is built before they are taken.
        const std::array<std::span<const uint8_t>, 4> blocks = {
            std::span<const uint8_t>(code.Block(0)), std::span<const uint8_t>(code.Block(1)),
            std::span<const uint8_t>(code.Block(2)), std::span<const uint8_t>(code.Block(3))};
        ComponentText text;
        text.title = std::string("Template ") + c.name;
        text.author = "Tests";
        text.copyright = "Quillix";
        text.names = c.sliderNames;
        // The preset the description carries differs from what is sent, so
        // the run shows that the sent values are the ones used.
        for (int i = 0; i < 8; ++i) text.sliders[i] = 255 - c.sliders[i];
        // Shift, for example, is made with a preset of 255 - 200 = 55 and later run with 200.
        const std::vector<uint8_t> made = MakeComponent(templateBytes, blocks, text);
        TempComponentFile file(made);
        ASSERT_TRUE(file.Written());

        LoadedComponent component(file.Path());
        ASSERT_TRUE(component.Loaded()) << component.Description();
        EXPECT_EQ(component.Name(), text.title);

        // The editor computes with every slider: the named ones as the user
        // sets them on the component, the others as they were at Make.
        Picture source(23, 17, 5), result(23, 17, 6), expected(23, 17, 6);
        FilterContext context;
        int32_t sliders[8];
        // In the last case ctl(0) has no name and stays at 255 - 0 = 255 while ctl(1) is the sent
        // 60, so the red formula works out r + 60 - 255.
        for (int i = 0; i < 8; ++i) sliders[i] = c.sliderNames[i].empty() ? text.sliders[i] : c.sliders[i];
        RunExpressionFilter(code, context, sliders, source.buffer, expected.buffer, false, nullptr);

        // The host reads the component's parameters as it does for any
        // component and sends their values, the named ones changed.
        QXCDSTR entry;
        ASSERT_TRUE(ParseCompDescription(component.Description(), entry));
        uint8_t values[QXC_PARAM_BLOCK] = {};
        // The smaller of the two sizes limits the copy, and whatever the defaults do not cover
        // stays zero.
        std::memcpy(values, entry.defaults.data(), std::min(sizeof values, entry.defaults.size()));
        for (int i = 0; i < 8; ++i) {
            // The offset 4 * i below holds because no slider is left out. A missing one would take
            // no bytes and move those after it forward.
            ASSERT_GE(entry.parLines[size_t(i)].size(), 3u) << "every slider is a parameter: " << i;
            if (!c.sliderNames[i].empty()) std::memcpy(values + 4 * i, &c.sliders[i], 4);
        }

        CompHostRecord = CompHost{};
        CompHostRecord.source = source.First();
        CompHostRecord.dest = result.First();
        CompHostRecord.width = 23;
        CompHostRecord.height = 17;
        // The right and bottom edges belong to the area: 23 columns end at 22 and 17 rows at 16.
        CompHostRecord.right = 22;
        CompHostRecord.bottom = 16;
        ASSERT_TRUE(CallCompProcess(QXC_START));
        // The values go in between start and process, so the processing call finds the changed
        // sliders and not the presets.
        ASSERT_TRUE(SendCompParams(values));
        ASSERT_TRUE(CallCompProcess(QXC_PROCESS));
        // Counts each differing pixel but reports the first five: the increment is reached for
        // unequal pixels alone.
        int differ = 0;
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 23; ++x)
                if (*result.buffer.At(x, y) != *expected.buffer.At(x, y) && differ++ < 5)
                    ADD_FAILURE() << x << "," << y << ": " << std::hex << *result.buffer.At(x, y) << " want "
                                  << *expected.buffer.At(x, y);
        EXPECT_EQ(differ, 0);
        CompHostRecord = CompHost{};
    }
}

// The program's selection as a filter run sees it.
class SelectionEnvironment : public ExprRunEnvironment {
public:
    // The run in the test above gets no environment. This one says that a selection exists, as
    // selectionOnly tells the component.
    bool HasSelection() override { return true; }
    void ProgressStart(const char*, int) override {}
    bool ProgressStep(int) override { return true; }
    void ProgressEnd() override {}
};

TEST(ComponentTemplate, OnlySelectedPixelsOfTheAreaChange) {
    const std::vector<uint8_t> templateBytes = ReadFileBytes(TemplatePath());
    ASSERT_FALSE(templateBytes.empty());
    ExprCompiler compiler;
    // With x and y in the formulas, a component that counted positions from the area's corner
    // instead of the picture's would give other pixels.
    const char* channels[3] = {"255 - r", "g / 2 + x", "b + y"};
    for (int n = 0; n < 3; ++n) ASSERT_FALSE(compiler.CompileChannel(n, channels[n]).error);
    compiler.BuildPrologue();
    const ExprCode& code = compiler.Code();
    const std::array<std::span<const uint8_t>, 4> blocks = {
        std::span<const uint8_t>(code.Block(0)), std::span<const uint8_t>(code.Block(1)),
        std::span<const uint8_t>(code.Block(2)), std::span<const uint8_t>(code.Block(3))};
    ComponentText text;
    text.title = "Template selection";
    TempComponentFile file(MakeComponent(templateBytes, blocks, text));
    ASSERT_TRUE(file.Written());
    LoadedComponent component(file.Path());
    ASSERT_TRUE(component.Loaded()) << component.Description();

    // The whole picture filtered over its selection, as the program does it.
    Picture source(19, 14, 8), result(19, 14, 9), filtered(19, 14, 9);
    FilterContext context;
    const int32_t sliders[8] = {};
    SelectionEnvironment selection;
    RunExpressionFilter(code, context, sliders, source.buffer, filtered.buffer, false, &selection);

    // Both ends are included, so the area is 10 x 8 = 80 of the picture's 266 pixels.
    const int left = 3, top = 2, right = 12, bottom = 9;
    CompHostRecord = CompHost{};
    CompHostRecord.source = source.First();
    CompHostRecord.dest = result.First();
    CompHostRecord.width = 19;
    CompHostRecord.height = 14;
    CompHostRecord.left = left, CompHostRecord.top = top, CompHostRecord.right = right, CompHostRecord.bottom = bottom;
    CompHostRecord.selectionOnly = 1;
    // Neither a start nor parameters are sent here; the formulas use no sliders.
    ASSERT_TRUE(CallCompProcess(QXC_PROCESS));
    CompHostRecord = CompHost{};
    // Seed 9 is also that of the result, so this is the destination as it was before the call.
    const Picture untouched(19, 14, 9);
    int changed = 0;
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 19; ++x) {
            const bool inside = x >= left && x <= right && y >= top && y <= bottom;
            const uint32_t want = inside ? *filtered.buffer.At(x, y) : *untouched.buffer.At(x, y);
            EXPECT_EQ(*result.buffer.At(x, y), want) << x << "," << y;
            changed += *result.buffer.At(x, y) != *untouched.buffer.At(x, y);
        }
    // Had the filter changed no pixel at all, the comparisons above would also pass for a
    // component that does nothing.
    EXPECT_GT(changed, 0);
}

TEST(ComponentTemplate, TheBareTemplateOffersNoComponent) {
    // The template is opened as it is, without blocks or text from the maker, so it has nothing to
    // describe.
    LoadedComponent component(TemplatePath());
    EXPECT_FALSE(component.Loaded()) << "no description: the scan skips it";
    EXPECT_EQ(component.Description(), "");
}

// A filter can be put in only if the file goes on far enough behind the marker. The zero test
// starts after the marker's 4 bytes and ends 64 KB from its start.
TEST(ComponentTemplate, TheReservedBlockIsTheTemplatesLastMarkerAndHoldsALargeFilter) {
    const std::vector<uint8_t> templateBytes = ReadFileBytes(TemplatePath());
    ASSERT_FALSE(templateBytes.empty());
    // An offset from the start of the file, so the file size minus it is the space that remains,
    // marker included.
    const size_t marker = LastTemplateMarker(templateBytes);
    // Four blocks as large as the compiler makes them and twelve long lines.
    EXPECT_GE(templateBytes.size() - marker, size_t(20 + 4 * ExprCompiler::BlockSpace + 8 * 600));
    // The marker starts a block of zeros: the maker's insert and the text's end.
    for (size_t i = marker + 4; i < marker + 64 * 1024; ++i) ASSERT_EQ(templateBytes[i], 0) << i - marker;
}

}  // namespace
