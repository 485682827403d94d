// The browser's list order, thumbnail sizes, visible ranges and the worker's
// decisions, with the synchronised steps run inline on fake cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "browser/browse_items.h"
#include "browser/browse_thread.h"
#include "buffer.h"

namespace {

// Follows the next links alone, so a broken chain shows as missing or misplaced names; indices and
// prev links are left to ExpectLinked.
std::vector<std::string> Names(const BrowseList& list) {
    std::vector<std::string> names;
    for (II* p = list.Head(); p; p = p->next) names.push_back(p->name);
    return names;
}

// Indices equal positions, and prev mirrors next.
void ExpectLinked(const BrowseList& list) {
    int32_t n = 0;
    II* before = nullptr;
    for (II* p = list.Head(); p; p = p->next, ++n) {
        EXPECT_EQ(p->index, n) << p->name;
        EXPECT_EQ(p->prev, before) << p->name;
        before = p;
    }
    // Catches a stored count that has drifted from the chain, which the checks on the single nodes
    // can't notice. An empty list passes with n at 0.
    EXPECT_EQ(n, list.Count());
}

}  // namespace

TEST(BrowseListTest, FoldersComeFirstWithTheParentAheadOfThem) {
    const std::string f = "C:\\pics\\";
    BrowseList list;
    // The scanner's order: the folder, its files, then its sub-folders.
    list.AddFolder(f, f);
    list.AppendFile(f + "b.png");
    list.AppendFile(f + "a.bmp");
    list.AddFolder(f, f + "Zed\\");
    list.AddFolder(f, f + "alpha\\");
    // Adding the folder to itself gives the "..\" entry. Within the folders and within the files
    // the order of adding is kept: Zed stays before alpha and b.png before a.bmp, so a list that
    // sorted its names would fail here.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"..\\", "Zed\\", "alpha\\", f + "b.png", f + "a.bmp"}));
    ExpectLinked(list);
    EXPECT_EQ(list.Find(3)->isFile, 1);
    EXPECT_EQ(list.Find(2)->isFile, 0);
    EXPECT_EQ(list.Find(5), nullptr);
}

TEST(BrowseListTest, FolderInsertedAfterFilesMovesThemOn) {
    BrowseList list;
    list.AppendFile("x.png");
    list.AppendFile("y.png");
    // The new head takes index 0, so x.png must go from 0 to 1 and y.png from 1 to 2. ExpectLinked
    // fails if the insertion leaves the old numbers in place.
    list.InsertFolder("sub\\");
    EXPECT_EQ(Names(list), (std::vector<std::string>{"sub\\", "x.png", "y.png"}));
    ExpectLinked(list);
}

TEST(BrowseListTest, DriveRootHasNoParent) {
    struct Case {
        std::string folder;
        bool parent;
    };
    // Only the two drive roots get no parent entry. The folder on a network share counts as an
    // ordinary sub-folder and gets one.
    const Case cases[] = {{"C:\\", false}, {"D:\\", false}, {"C:\\a\\", true}, {"\\\\server\\share\\x\\", true}};
    for (const Case& c : cases) {
        BrowseList list;
        list.AddFolder(c.folder, c.folder);
        EXPECT_EQ(list.Count(), c.parent ? 1 : 0) << c.folder;
    }
}

TEST(BrowseListTest, CursorMovesBothWaysAndFindsNothingPastTheEnd) {
    BrowseList list;
    for (int i = 0; i < 10; ++i) list.AppendFile("f" + std::to_string(i));
    // The last argument is the wanted index, not a distance. A null cursor has no place to start
    // from, yet item 7 is found; the next call then goes back from 7 to 2.
    II* c = BrowseList::MoveCursor(list, nullptr, 7);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name, "f7");
    c = BrowseList::MoveCursor(list, c, 2);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name, "f2");
    EXPECT_EQ(BrowseList::MoveCursor(list, c, 10), nullptr);
    EXPECT_EQ(BrowseList::MoveCursor(list, c, -1), nullptr);
    BrowseList empty;
    EXPECT_EQ(BrowseList::MoveCursor(empty, nullptr, 0), nullptr);
}

TEST(BrowseSizesTest, ThumbnailFitsInto120By90InSinglePrecision) {
    struct Case {
        int w, h, tw, th;
    };
    // Both sides use one scale, the smaller of 120/w and 90/h, and the results are cut to whole
    // numbers. For 100 x 400 it is 0.225: the width 22.5 becomes 22, and the height falls just
    // short of 90 and becomes 89. A zero side must give 0 x 0 and not a division by zero.
    const Case cases[] = {
        {640, 480, 120, 90},
        {100, 400, 22, 89},  // 0.225 in single precision makes 89
        {1000, 1, 119, 0},   // an empty picture
        {120, 90, 120, 90},
        {0, 10, 0, 0},
    };
    for (const Case& c : cases) {
        const ThumbSize t = FitThumb(c.w, c.h);
        EXPECT_EQ(t.width, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(t.height, c.th) << c.w << "x" << c.h;
    }
}

TEST(BrowseSizesTest, VisibleRangeFollowsTheScrollPosition) {
    struct Case {
        int position, first, last;
    };
    // One unit is 4 pixels; rows are 120 pixels; the box is 360 high.
    const Case cases[] = {{0, 0, 11}, {10, 0, 15}, {30, 4, 15}, {33, 4, 19}, {900, 120, 131}};
    for (const Case& c : cases) {
        // Partly visible rows count in full. Position 10 is pixel 40, so the box covers pixels 40
        // to 400 and touches rows 0 to 3, items 0 to 15. Position 30 is pixel 120, exactly on a
        // row edge, so three rows are enough: items 4 to 15.
        const VisibleRange r = VisibleItems(c.position, 360);
        EXPECT_EQ(r.first, c.first) << c.position;
        EXPECT_EQ(r.last, c.last) << c.position;
        EXPECT_LE(r.last - r.first + 1, 16) << "at most four rows";
    }
}

TEST(BrowseSizesTest, PanelAndScrollRangeFromTheItemCount) {
    struct Case {
        int items, height, max;
    };
    // Four items make a row, and a started row takes its full 120 pixels: 13 items need 4 rows,
    // 480 pixels. The scroll maximum is the part beyond the 360 pixel box in units of 4 pixels,
    // (480 - 360) / 4 = 30, and 0 when everything fits.
    const Case cases[] = {{0, 0, 0}, {11, 360, 0}, {13, 480, 30}, {130, 3960, 900}};
    for (const Case& c : cases) {
        EXPECT_EQ(BrowsePanelHeight(c.items), c.height) << c.items;
        EXPECT_EQ(BrowseScrollMax(BrowsePanelHeight(c.items), 360), c.max) << c.items;
    }
}

TEST(BrowseSizesTest, LabelsKeysAndHints) {
    EXPECT_EQ(FolderLabel("..\\"), "..");
    EXPECT_EQ(FolderLabel("Holiday pics\\"), "HOLIDAY PICS");
    EXPECT_EQ(FolderLabel("Bilder T\xC3\xABst\\"), "BILDER T\xC3\x8BST");           // ë becomes Ë
    EXPECT_EQ(FolderLabel("b\xC3\xAFlder \xC3\xA5\xC3\xA6\\"), "B\xC3\x8FLDER \xC3\x85\xC3\x86");  // ï å æ
    EXPECT_EQ(ThumbKey("C:\\Some Dir\\Photo.JPG"), "photo.jpg");
    EXPECT_EQ(ThumbKey("plain.Png"), "plain.png");
    // Sizes round up to whole KB: one byte over 1024 already shows as 2 KB, while exactly 1024
    // stays at 1 KB.
    EXPECT_EQ(ThumbHint(640, 480, 1025, "pixels", "KB"), "640 x 480 pixels\r\n2 KB");
    EXPECT_EQ(ThumbHint(1, 1, 1024, "pixels", "KB"), "1 x 1 pixels\r\n1 KB");
}

namespace {

// Cells that remember what the worker did with them.
class FakeCells : public BrowseCells {
public:
    explicit FakeCells(int count) : tags(size_t(count), -1) {}
    int CellCount() const override { return int(tags.size()); }
    int CellTag(int cell) const override { return tags[size_t(cell)]; }
    // Notes the item before the tag is overwritten, so freed holds item numbers and not cell
    // numbers.
    void FreeCell(int cell) override {
        freed.push_back(tags[size_t(cell)]);
        tags[size_t(cell)] = -1;
    }
    // The cell must have been freed first. Folders skip MakeThumb, so a worker's list of made
    // thumbnails holds files only. The tag is set last and marks the cell as taken from then on.
    void PlaceCell(int cell, const II& item, TBrowseThread& worker) override {
        EXPECT_EQ(tags[size_t(cell)], -1) << "a cell in use was given again";
        Buffer picture;
        std::string label, hint;
        if (item.isFile) worker.MakeThumb(picture, item.name, label, hint);
        kinds.push_back(item.isFile);
        placed.push_back(item.index);
        tags[size_t(cell)] = item.index;
    }
    std::vector<int> tags;
    std::vector<int> placed;
    std::vector<int> freed;
    std::vector<int> kinds;
};

// Replaces the thumbnail maker with one that only notes the name, so the tests need no picture
// files and can count the requests.
class CountingWorker : public TBrowseThread {
public:
    CountingWorker(BrowseCells& cells, BrowseList& list) : TBrowseThread("", cells, list, nullptr, true) {}
    ~CountingWorker() override {
        // The thread has to end here, in the derived destructor: after it, made and the MakeThumb
        // override are gone while a running thread could still use them. The tests declare the
        // list and the cells before the worker, so those outlive it too.
        Terminate();
        WaitFor();
    }
    int MakeThumb(Buffer&, const std::string& name, std::string& label, std::string&) override {
        made.push_back(name);
        label = name;
        return 0;
    }
    std::vector<std::string> made;
};

// Steps until the worker is idle, with a limit against a loop without end.
int RunUntilIdle(TBrowseThread& worker) {
    int steps = 0;
    while (worker.Step()) {
        if (++steps > 1000) {
            ADD_FAILURE() << "the worker never became idle";
            break;
        }
    }
    return steps;
}

// Both ends are included, and from greater than to gives an empty vector.
std::vector<int> Sequence(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

}  // namespace

TEST(BrowseWorkerTest, ScrollFreesCellsThatLeftAndPlacesOnlyNewItems) {
    BrowseList list;
    for (int i = 0; i < 30; ++i) list.AppendFile("f" + std::to_string(i));
    FakeCells cells(kBrowseCells);
    CountingWorker worker(cells, list);

    worker.SetVisibleRange(0, 11);
    RunUntilIdle(worker);
    EXPECT_EQ(cells.placed, Sequence(0, 11));
    EXPECT_TRUE(cells.freed.empty());

    cells.placed.clear();
    worker.SetVisibleRange(4, 19);
    RunUntilIdle(worker);
    EXPECT_EQ(cells.placed, Sequence(12, 19));
    // Sorted because the order in which cells are freed is no part of the contract; only the set
    // of items that left, 0 to 3, counts. Items 4 to 11 lie in both ranges and must be neither
    // freed nor placed again.
    std::sort(cells.freed.begin(), cells.freed.end());
    EXPECT_EQ(cells.freed, Sequence(0, 3));
    std::set<int> shown;
    for (int t : cells.tags)
        if (t != -1) EXPECT_TRUE(shown.insert(t).second) << "item " << t << " in two cells";
    EXPECT_EQ(shown, (std::set<int>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

TEST(BrowseWorkerTest, RangeChangeMidwayRestartsAtTheNewFirstItem) {
    BrowseList list;
    for (int i = 0; i < 40; ++i) list.AppendFile("f" + std::to_string(i));
    FakeCells cells(kBrowseCells);
    CountingWorker worker(cells, list);
    worker.SetVisibleRange(0, 11);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(worker.Step());  // take the range, place 0, 1, 2
    worker.SetVisibleRange(24, 35);
    RunUntilIdle(worker);
    // Items 3 to 11 of the first range are dropped unplaced once the range changes, and the three
    // cells already filled are given back.
    EXPECT_EQ(cells.placed, (std::vector<int>{0, 1, 2, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35}));
    std::sort(cells.freed.begin(), cells.freed.end());
    EXPECT_EQ(cells.freed, Sequence(0, 2));
}

TEST(BrowseWorkerTest, ShortListsAndTooFewCellsAreSkippedNotOverrun) {
    struct Case {
        int items, cells;
        std::vector<int> placed;
    };
    // Five items under a range of twelve leave the missing indices alone. With two cells for
    // twelve items, the ten that find no free cell are passed over, and the worker must still
    // become idle instead of waiting for one.
    const Case cases[] = {{5, kBrowseCells, Sequence(0, 4)}, {30, 2, Sequence(0, 1)}, {0, kBrowseCells, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + " items, " + std::to_string(c.cells) + " cells");
        BrowseList list;
        for (int i = 0; i < c.items; ++i) list.AppendFile("f" + std::to_string(i));
        FakeCells cells(c.cells);
        CountingWorker worker(cells, list);
        worker.SetVisibleRange(0, 11);
        RunUntilIdle(worker);
        EXPECT_EQ(cells.placed, c.placed);
        // No thumbnail may be made for an item that got no cell.
        EXPECT_EQ(worker.made.size(), c.placed.size());
    }
}

TEST(BrowseWorkerTest, FoldersAndFilesReachTheCellsInListOrder) {
    BrowseList list;
    list.AppendFile("C:\\p\\one.png");
    list.AddFolder("C:\\p\\", "C:\\p\\");
    list.AddFolder("C:\\p\\", "C:\\p\\sub\\");
    FakeCells cells(kBrowseCells);
    CountingWorker worker(cells, list);
    worker.SetVisibleRange(0, 11);
    RunUntilIdle(worker);
    EXPECT_EQ(cells.placed, Sequence(0, 2));
    // The file was appended first but comes last, as item 2, behind the parent and "sub\".
    EXPECT_EQ(cells.kinds, (std::vector<int>{0, 0, 1}));
}
