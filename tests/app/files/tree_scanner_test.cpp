// The folder tree scanner on small private trees: the order of what it
// reports, recursion, the mask, sizes and a folder link that leads back up.
#include "files/tree_scanner.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/files/image_io_support.h"

namespace {

// What a scan reported, one line per event: "F name size", "D folder", "E folder"
// (names relative to the scanned root).
class ScanLog {
public:
    // The callbacks keep a pointer to this log, so it must be made before the scan and stay in
    // place until the scan ends. The root is given with its closing backslash, which leaves an
    // empty name for the root itself: "D  0" with two spaces.
    explicit ScanLog(TTreeScanner& scanner, const std::string& root) : root_(root) {
        scanner.OnFileFound = [this](TObject* s) {
            auto* t = static_cast<TTreeScanner*>(s);
            lines.push_back("F " + Relative(t->FileFound()) + " " + std::to_string(t->FileSize()));
        };
        scanner.OnDirectoryFound = [this](TObject* s) {
            auto* t = static_cast<TTreeScanner*>(s);
            lines.push_back("D " + Relative(t->FileFound()) + " " + std::to_string(t->FileSize()));
            // Adds a line only if the flag is off during a callback, so each expected list checks
            // the flag too.
            if (!t->SearchInProgress()) lines.push_back("not in progress");
        };
        // The end event is logged without a name; its place in the list tells which folder it
        // closes.
        scanner.OnDirectoryDone = [this](TObject*) { lines.push_back("E"); };
    }
    std::vector<std::string> lines;

private:
    std::string Relative(const std::string& path) const {
        // Looking backwards from position 0 can match only at the start, so this asks whether the
        // path begins with the root. Other paths are marked and fail the comparison.
        return path.rfind(root_, 0) == 0 ? path.substr(root_.size()) : "outside:" + path;
    }
    std::string root_;
};

// Makes one level only, so parents come first. The assertion leaves just this helper; the caller
// carries on with the failure recorded.
void MakeFolder(const std::string& path) { ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(path).c_str(), nullptr)) << path; }

// root: b.lng (3 bytes), A.lng (1), c.txt (2); Sub/ with x.lng (4) and
// Deeper/ with y.lng (5); a/ empty.
void MakeTree(const TempFolder& root) {
    // The files and folders are made in another order than the reports list them. Plain byte order
    // would put Sub before a, so expecting a first shows that case is ignored.
    WriteBytes(root / "b.lng", "bbb");
    WriteBytes(root / "A.lng", "a");
    WriteBytes(root / "c.txt", "cc");
    MakeFolder(root / "Sub");
    WriteBytes(root / "Sub\\x.lng", "xxxx");
    MakeFolder(root / "Sub\\Deeper");
    WriteBytes(root / "Sub\\Deeper\\y.lng", "yyyyy");
    MakeFolder(root / "a");
}

struct ScanCase {
    // Becomes part of the test's name, so it must be unique and hold only letters and digits.
    const char* name;
    const char* mask;
    bool recursive;
    std::vector<std::string> expected;
};

class TreeScannerOrder : public ::testing::TestWithParam<ScanCase> {};

TEST_P(TreeScannerOrder, ReportsFilesSortedThenFoldersSorted) {
    const ScanCase& c = GetParam();
    TempFolder root;
    MakeTree(root);
    TTreeScanner scanner(nullptr);
    // The scan is expected to add the backslash itself, which the last check of this test
    // confirms.
    scanner.InitialDirectory = root.path().substr(0, root.path().size() - 1);  // without the slash
    scanner.FileMask = c.mask;
    scanner.Recursive = c.recursive;
    ScanLog log(scanner, root.path());
    scanner.Scan();
    EXPECT_EQ(log.lines, c.expected);
    EXPECT_FALSE(scanner.SearchInProgress());
    EXPECT_EQ(scanner.InitialDirectory, root.path());
}

// A folder's files come before its subfolders, and its "E" follows everything inside it, so the
// recursive list ends with Deeper, Sub and the root closing in turn. A flat scan names the
// subfolders but does not enter them, so they get no "E". The mask filters files, not folders.
INSTANTIATE_TEST_SUITE_P(
    Cases, TreeScannerOrder,
    ::testing::Values(
        ScanCase{"RecursiveLng", "*.lng", true,
                 {"D  0", "F A.lng 1", "F b.lng 3", "D a\\ 0", "E", "D Sub\\ 0", "F Sub\\x.lng 4", "D Sub\\Deeper\\ 0",
                  "F Sub\\Deeper\\y.lng 5", "E", "E", "E"}},
        ScanCase{"FlatLngReportsFoldersAfterFiles", "*.lng", false,
                 {"D  0", "F A.lng 1", "F b.lng 3", "D a\\ 0", "D Sub\\ 0", "E"}},
        ScanCase{"MaskSelectsOtherFiles", "*.txt", false, {"D  0", "F c.txt 2", "D a\\ 0", "D Sub\\ 0", "E"}},
        ScanCase{"MaskMatchingNothing", "*.none", true,
                 {"D  0", "D a\\ 0", "E", "D Sub\\ 0", "D Sub\\Deeper\\ 0", "E", "E", "E"}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(TreeScanner, MissingFolderReportsOnlyItself) {
    TempFolder root;
    TTreeScanner scanner(nullptr);
    scanner.InitialDirectory = root / "nothing here";
    scanner.FileMask = "*.*";
    ScanLog log(scanner, root.path());
    scanner.Scan();
    // A folder that is not there still gets its pair of start and end events, with the backslash
    // added.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"D nothing here\\ 0", "E"}));
}

TEST(TreeScanner, RelativeStartBecomesFullPath) {
    TempFolder root;
    WriteBytes(root / "one.lng", "1");
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(Utf8ToWide(root.path()).c_str()));
    TTreeScanner scanner(nullptr);
    scanner.FileMask = "*.lng";
    std::vector<std::string> found;
    scanner.OnFileFound = [&](TObject*) { found.push_back(scanner.FileFound()); };
    scanner.Scan();  // empty start: the current folder
    // The current folder belongs to the whole process, and Windows does not remove a folder that
    // is in use as one, so it is set back before the temporary folder is cleaned up.
    SetCurrentDirectoryW(before);
    EXPECT_EQ(found, std::vector<std::string>{root / "one.lng"});
}

// A path past the old 260-character limit is still walked.
TEST(TreeScanner, WalksPathsLongerThanMaxPath) {
    TempFolder root;
    std::string folder = root.path();
    const std::string part(60, 'q');
    for (int i = 0; i < 5; ++i) {
        // Each level adds 60 letters, a digit and a backslash, so five levels make 310 characters
        // on top of the root.
        folder += part + std::to_string(i) + "\\";
        // The prefix lifts the length limit for this call, but needs a full path with backslashes.
        const std::wstring wide = L"\\\\?\\" + Utf8ToWide(folder);
        ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr)) << folder.size();
    }
    ASSERT_GT(folder.size(), size_t(MAX_PATH));
    {
        const std::wstring wide = L"\\\\?\\" + Utf8ToWide(folder + "deep.lng");
        HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(h, "123456", 6, &written, nullptr);
        CloseHandle(h);
    }
    // Recursive is not set, so the find five levels down relies on the scanner's default.
    TTreeScanner scanner(nullptr);
    scanner.InitialDirectory = root.path();
    scanner.FileMask = "*.lng";
    std::vector<std::string> found;
    int64_t size = -1;
    scanner.OnFileFound = [&](TObject*) {
        found.push_back(scanner.FileFound());
        size = scanner.FileSize();
    };
    scanner.Scan();
    // The path is expected without the long-path prefix.
    EXPECT_EQ(found, std::vector<std::string>{folder + "deep.lng"});
    EXPECT_EQ(size, 6);
    // The temporary folder's own clean-up cannot reach past the limit.
    for (std::string f = folder; f.size() > root.path().size();) {
        // The innermost folder goes first, since only an empty one can be removed. Further up
        // there is no deep.lng, and the failed delete does no harm.
        DeleteFileW((L"\\\\?\\" + Utf8ToWide(f + "deep.lng")).c_str());
        RemoveDirectoryW((L"\\\\?\\" + Utf8ToWide(f)).c_str());
        // Starting at size - 2 skips the closing backslash, so "C:\t\q0\q1\" becomes "C:\t\q0\".
        f = f.substr(0, f.rfind('\\', f.size() - 2) + 1);
    }
}

// A link inside the tree back to its root would make the walk endless.
TEST(TreeScanner, DoesNotEnterFolderLinks) {
    TempFolder root;
    MakeFolder(root / "Sub");
    WriteBytes(root / "Sub\\x.lng", "x");
    const std::wstring link = Utf8ToWide(root / "Sub\\loop");
    // Making links can need a right the account lacks, so a failure skips the test.
    if (!CreateSymbolicLinkW(link.c_str(), Utf8ToWide(root.path()).c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
        GTEST_SKIP() << "this system makes no folder links (error " << GetLastError() << ")";
    TTreeScanner scanner(nullptr);
    scanner.InitialDirectory = root.path();
    scanner.FileMask = "*.lng";
    ScanLog log(scanner, root.path());
    scanner.Scan();
    // This removes the link itself and not the folder it points to, and does so before the
    // temporary folder is cleaned up.
    RemoveDirectoryW(link.c_str());
    DeleteFileW(link.c_str());
    // The link gets no line at all, not even a "D".
    EXPECT_EQ(log.lines, (std::vector<std::string>{"D  0", "D Sub\\ 0", "F Sub\\x.lng 1", "E", "E"}));
}

}  // namespace
