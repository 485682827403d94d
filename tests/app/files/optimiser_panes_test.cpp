/*
 * Checks the calculations and lists behind the optimiser without opening a window. The zoom and
 * layout tests feed plain numbers to the optim functions and compare the results with tables
 * worked out for a pane of 178 x 189 pixels. The format tests walk the registered GFXFile formats
 * and check the depth, type and extension lists made from them. The last test follows a private
 * temporary folder from its first use to its removal.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "files/image_io.h"
#include "files/optimiser_panes.h"
#include "gfxfile.h"
#include "utf8.h"

namespace {

// Walks the linked list of formats for an exact name. Returns null if there is none, so callers
// assert on the result before they use it.
GFXFile* FormatNamed(const std::string& name) {
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next)
        if (f->name == name) return f;
    return nullptr;
}

bool IsFolder(const std::string& name) {
    const DWORD a = GetFileAttributesW(Utf8ToWide(name).c_str());
    // The failure value has all bits set, the directory bit included, so it must be ruled out
    // first or a missing path would count as a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The smaller of 178 / width and 189 / height decides, and is rounded down to a step between 10
// and 3200. ShownZoom then replaces it by 100 if a side would be under 4 pixels: 2 x 300 gets 60,
// but 2 * 0.6 is about 1 pixel, so 100 is shown.
TEST(OptimiserZoom, InitialZoomFitsOneBoxInZoomSteps) {
    struct Case {
        int w, h, zoom, shown;
    } cases[] = {
        {640, 480, 20, 20},    // 178 / 640 = 27 %, rounded down to a tens step
        {100, 50, 100, 100},   // 178 %, rounded down to a hundreds step
        {40, 30, 400, 400},    // 445 %
        {3, 3, 3200, 3200},    // 5933 %, capped
        {2000, 2000, 10, 10},  // 8 %, raised to the least
        {2, 300, 60, 100},     // 63 %, but narrower than 4 pixels
        {300, 3, 50, 100},     // 59 %, lower than 4 pixels
        {178, 189, 100, 100},
        {1, 1, 3200, 3200},
        {30000, 1, 10, 100},
    };
    for (const Case& c : cases) {
        const int zoom = optim::InitialZoom(c.w, c.h);
        EXPECT_EQ(zoom, c.zoom) << c.w << " x " << c.h;
        EXPECT_EQ(optim::ShownZoom(zoom, c.w, c.h), c.shown) << c.w << " x " << c.h;
    }
}

// The step changes at exactly 100: up from there goes to 200, down goes to 90. At the ends, 10 and
// 3200, the zoom stays where it is.
TEST(OptimiserZoom, KeyStepsAreTensBelowAHundredAndHundredsAbove) {
    struct Case {
        int from, in, out;
    } cases[] = {{10, 20, 10},   {90, 100, 80},  {100, 200, 90},    {200, 300, 100},
                 {3100, 3200, 3000}, {3200, 3200, 3100}, {50, 60, 40}};
    for (const Case& c : cases) {
        EXPECT_EQ(optim::ZoomIn(c.from), c.in) << "+ from " << c.from;
        EXPECT_EQ(optim::ZoomOut(c.from), c.out) << "- from " << c.from;
    }
}

// The origin is where the picture's left or top edge lies in the box, so it is negative when
// scrolled. A larger picture is held between box - extent and 0: 178 - 640 = -462 is the furthest
// it may go. A smaller one ignores the old origin and is centred: (178 - 128) / 2 = 25.
TEST(OptimiserLayout, ZoomKeepsTheCentrePointAndLeavesNoGap) {
    struct Case {
        const char* what;
        int origin, centre, zoom, lastZoom, extent, box, expected;
    } cases[] = {
        {"smaller than the box is centred", 0, 89, 20, 20, 128, 178, 25},
        {"smaller vertically", 0, 94, 20, 20, 96, 189, 46},
        {"the centre point stays", -100, 89, 200, 100, 2000, 178, -289},  // point 189 -> 378 at the centre
        {"never starts right of the box edge", 100, 89, 100, 100, 640, 178, 0},
        {"no gap at the far edge", -1000, 89, 100, 100, 640, 178, -462},
        {"exactly the box", 0, 89, 100, 100, 178, 178, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(optim::ZoomedOrigin(c.origin, c.centre, c.zoom, c.lastZoom, c.extent, c.box), c.expected)
            << c.what;
    // 640 * 20 / 100 = 128, the extent used in the first row above.
    EXPECT_EQ(optim::ZoomedExtent(640, 20), 128);
    EXPECT_EQ(optim::ZoomedExtent(30000, 3200), 960000) << "64-bit product";
}

// The same limits as for zooming: -400 - 300 = -700 is held at 178 - 640 = -462, and -10 + 50 = 40
// at 0. A picture of 100 in a box of 178 goes to (178 - 100) / 2 = 39 whatever the movement.
TEST(OptimiserLayout, PanningStopsAtTheEdgesAndNeverMovesASmallPicture) {
    struct Case {
        const char* what;
        int origin, delta, extent, box, expected;
    } cases[] = {
        {"30 to the left", -100, -30, 640, 178, -130},
        {"not past the right edge", -400, -300, 640, 178, -462},
        {"not past the left edge", -10, 50, 640, 178, 0},
        {"a narrow picture stays centred", 39, -30, 100, 178, 39},
        {"a narrow picture is put back in the middle", 0, 0, 100, 178, 39},
        {"no move", -50, 0, 640, 178, -50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(optim::PannedOrigin(c.origin, c.delta, c.extent, c.box), c.expected) << c.what;
}

TEST(OptimiserFormats, DepthEntriesFollowEachFormatsMasks) {
    using Keys = std::vector<std::string>;
    struct Case {
        const char* format;
        Keys keys;
        // Paired with keys by position, and the order counts because whole lists are compared.
        std::vector<int> codes;
    } cases[] = {
        {"JPEG", {"SOTC", "SOGS"}, {24, -8}},
        {"Windows Bitmap", {"SOTC", "SO256", "SO16", "SOMC", "SOAD"}, {24, 8, 4, 1, -1}},
        {"CompuServe GIF", {"SO256", "SO16", "SOMC", "SOAD"}, {8, 4, 1, -1}},
        {"TrueVision Targa", {"SOTC", "SO256"}, {24, 8}},
        {"Portable Network Graphics", {"SOTC", "SO256", "SO16", "SOMC", "SOAD"}, {24, 8, 4, 1, -1}},
    };
    for (const Case& c : cases) {
        GFXFile* format = FormatNamed(c.format);
        ASSERT_NE(format, nullptr) << c.format;
        Keys keys;
        std::vector<int> codes;
        for (const optim::DepthEntry& e : optim::DepthEntries(*format)) {
            keys.push_back(e.key);
            codes.push_back(e.code);
        }
        EXPECT_EQ(keys, c.keys) << c.format;
        EXPECT_EQ(codes, c.codes) << c.format;
    }
    // The sign does not decide: -8 and -1 count as palette depths just as 8, 4 and 1 do.
    for (int code : {8, 4, -8, 1, -1}) EXPECT_TRUE(optim::IsPaletteDepth(code)) << code;
    for (int code : {24, 16, 15, 0}) EXPECT_FALSE(optim::IsPaletteDepth(code)) << code;
}

TEST(OptimiserFormats, TypeListIsTheSavingFormatsByName) {
    // Starts at a value that is no valid answer here, so the 0 expected below must have been
    // written by the call.
    int jpeg = 7;
    // The filter alternates description and pattern, split by bars. The name is the description up
    // to its bracket, and the second argument receives the place of JPEG, or -1 if it is not in
    // the list.
    EXPECT_EQ(optim::TypeEntries("JPEG (*.JPG,*.JPEG)|*.JPG;*.JPEG|Windows Bitmap (*.BMP)|*.BMP|", jpeg),
              (std::vector<std::string>{"JPEG", "Windows Bitmap"}));
    EXPECT_EQ(jpeg, 0);
    EXPECT_TRUE(optim::TypeEntries("", jpeg).empty());
    EXPECT_EQ(jpeg, -1);
    EXPECT_EQ(optim::TypeEntries("Odd|*.X|", jpeg), std::vector<std::string>{""}) << "no pattern: no name";

    std::string filter;
    BuildFormatFilter(&filter, true);
    const std::vector<std::string> entries = optim::TypeEntries(filter, jpeg);
    std::vector<std::string> saving;
    // The expected list is built independently: a format with a colour mask of 0 cannot save and
    // is left out, the others keep their list order.
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next)
        if (f->colourMask != 0) saving.push_back(f->name);
    EXPECT_EQ(entries, saving);
    ASSERT_GE(jpeg, 0);
    // SaveFormatAt counts from 1, as file dialog filters do, so 1 is added to the entry index.
    EXPECT_EQ(SaveFormatAt(jpeg + 1), FormatNamed("JPEG")) << "the entry index is the place among saving formats";
}

// Where a filter has several patterns, such as *.JPG;*.JPEG, the first one counts; the star is
// dropped and the dot kept.
TEST(OptimiserFormats, PreviewExtensionIsTheFilterFirstPattern) {
    struct Case {
        const char* format;
        const char* extension;
    } cases[] = {{"JPEG", ".JPG"}, {"Windows Bitmap", ".BMP"}, {"CompuServe GIF", ".GIF"},
                 {"Amiga IFF", ".IFF"}};
    for (const Case& c : cases) {
        GFXFile* format = FormatNamed(c.format);
        ASSERT_NE(format, nullptr) << c.format;
        EXPECT_EQ(optim::PreviewExtension(*format), c.extension) << c.format;
    }
}

TEST(OptimiserTempFolder, EachOptimiserHasItsOwnFolderThatGoesWithItsFiles) {
    wchar_t temp[MAX_PATH + 1];
    // GetTempPathW returns the length without the final zero, which is just what the string
    // constructor needs.
    const std::string systemTemp = WideToUtf8(std::wstring(temp, GetTempPathW(MAX_PATH + 1, temp)));
    std::string first;
    {
        // Both objects live in this inner block, so their destructors have run when the folder is
        // looked for below.
        optim::PrivateTempFolder a, b;
        EXPECT_FALSE(a.Made()) << "made on first use only";
        first = a.Path();
        EXPECT_EQ(a.Path(), first) << "one folder for the object's life";
        EXPECT_NE(b.Path(), first) << "unique per optimiser";
        EXPECT_EQ(first.rfind(systemTemp, 0), 0u) << first;
        EXPECT_GT(first.size(), systemTemp.size()) << "not the shared folder itself";
        // The closing backslash lets a file name be added directly, as is done below.
        EXPECT_EQ(first.back(), '\\');
        EXPECT_TRUE(IsFolder(first));
        HANDLE f = CreateFileW(Utf8ToWide(first + "0.JPG").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                               nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        // Windows does not delete a file while this handle holds it without sharing, so it is
        // closed before the folder is removed.
        CloseHandle(f);
    }
    EXPECT_FALSE(IsFolder(first)) << "removed with the file in it";
}

}  // namespace
