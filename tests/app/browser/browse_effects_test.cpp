// The effect browser as the user opens it: an effect group's "Browse" item,
// the components found by the scan of a components folder of the test's own,
// and the worker thread placing each component's thumbnail through the
// message loop. The thumbnails must hold what the component made of the
// active picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dialogs/dialog_test_support.h"
#include "app/files/image_io_support.h"
#include "browser/browse_form.h"
#include "button.h"
#include "comp_scan.h"
#include "comp_table.h"
#include "label.h"
#include "menu.h"
#include "panel.h"
#include "settings/settings.h"
#include "shell/program_folder.h"
#include "types.h"
#include "ui/pump.h"
#include "windows/image_forms.h"

namespace {

// A picture of four flat quarters: halving it keeps every quarter's colour.
constexpr uint32_t kQuarters[4] = {0x336699, 0xCC2211, 0x11AA44, 0x8040F0};
constexpr uint32_t kDrawing = 0x2A5B7C;

uint32_t QuarterAt(int x, int y, int width, int height) {
    return kQuarters[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
}

// What a thumbnail cell showed while the browser was open.
struct SeenCell {
    std::string label;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // colour only, row by row
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

class BrowseEffectsTest : public DialogTest {
protected:
    BrowseEffectsTest()
        : oldFolder_(ProgramFolder()), oldCount_(CompCount), oldCurrent_(CurComponent), oldGroups_(EffectGroups) {}
    void SetUp() override {
        DialogTest::SetUp();
        const std::string built = oldFolder_ + "testcomps\\";
        ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(root / "Comps").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(root / "Comps\\tone effects").c_str(), nullptr));
        for (const char* name : {"invert.qxc", "fill.qxc"})
            ASSERT_TRUE(CopyFileW(Utf8ToWide(built + name).c_str(),
                                  Utf8ToWide(root / ("Comps\\tone effects\\" + std::string(name))).c_str(), FALSE))
                << built << name;
        SetProgramFolder(root.path());
        UseQXC = true;
        ScanComponents();
    }
    void TearDown() override {
        DeleteComponentGroups();
        SetProgramFolder(oldFolder_);
        CompCount = oldCount_;
        CurComponent = oldCurrent_;
        EffectGroups = oldGroups_;
        BrowseFormLeft = savedLeft_, BrowseFormTop = savedTop_;
        DialogTest::TearDown();
    }

    // The "Browse" item of the group the scan made of a sub-folder.
    TMenuItem* BrowseItemOf(const std::string& caption) const {
        TMenuItem* image = form->Find<TMenuItem>("Image1");
        for (int i = 0; image && i < image->Count(); ++i) {
            TMenuItem* group = image->Items(i);
            if (group->Caption() == caption && group->Count() > 2) return group->Items(0);
        }
        return nullptr;
    }

    // Opens the browser from the menu item and reads every placed cell once
    // the worker has placed the given number of them; then closes it.
    std::vector<SeenCell> BrowseAndSee(TMenuItem* item, int count) {
        std::vector<SeenCell> seen;
        bool placed = false;
        DuringModal look([&] {
            TBrowseForm* b = BrowseForm;
            if (!b) return;
            auto placedCells = [b] {
                int n = 0;
                for (int c = 0; c < b->CellCount(); ++c) n += b->CellTag(c) != -1;
                return n;
            };
            placed = PumpUntil([&] { return placedCells() == count; }, 30000);
            for (int n = 0; n < count; ++n) {
                for (int c = 0; c < b->CellCount(); ++c) {
                    if (b->CellTag(c) != n) continue;
                    SeenCell cell;
                    cell.label = b->CellLabel(c)->Caption();
                    const Buffer& p = b->CellPicture(c);
                    if (!p.Empty()) {
                        cell.width = p.Width(), cell.height = p.Height();
                        for (int y = p.bounds.top; y <= p.bounds.bottom; ++y)
                            for (int x = p.bounds.left; x <= p.bounds.right; ++x)
                                cell.pixels.push_back(*p.At(x, y) & PixelTag::ColorMask);
                    }
                    seen.push_back(cell);
                }
            }
            b->CloseBtn->Click();
        });
        item->Click();
        EXPECT_TRUE(DuringModal::Ran());
        EXPECT_TRUE(placed) << "the worker placed " << count << " thumbnails";
        return seen;
    }

    TempFolder root;

private:
    std::string oldFolder_;
    int oldCount_, oldCurrent_;
    std::vector<std::string> oldGroups_;
    int savedLeft_ = BrowseFormLeft, savedTop_ = BrowseFormTop;
};

}  // namespace

TEST_F(BrowseEffectsTest, EachThumbnailIsItsComponentAppliedToTheActivePicture) {
    constexpr int w = 240, h = 180;
    NewImageWindow(w, h, "");
    UDBuffer& picture = *ActiveImage;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) *picture.At(x, y) = QuarterAt(x, y, w, h);
    form->DrawCol->SetColor(ColorOfPixel(kDrawing));
    TMenuItem* browse = BrowseItemOf("&Tone Effects");
    ASSERT_NE(browse, nullptr) << "the scan made the group";

    const std::vector<SeenCell> seen = BrowseAndSee(browse, 2);
    ASSERT_EQ(seen.size(), 2u);
    // The scan lists the folder's components in the order the folder gives;
    // each cell says which one it shows.
    for (const SeenCell& cell : seen) {
        SCOPED_TRACE(cell.label);
        ASSERT_EQ(cell.width, 120);
        ASSERT_EQ(cell.height, 90);
        int white = 0;
        for (uint32_t p : cell.pixels) white += p == 0xFFFFFF;
        EXPECT_EQ(white, 0) << "no pixel of the thumbnail is left white";
        if (cell.label == "Invert Test") {
            for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {119, 0}, {5, 89}, {119, 89}, {30, 20}})
                EXPECT_EQ(cell.At(x, y), ~QuarterAt(x, y, 120, 90) & PixelTag::ColorMask) << x << "," << y;
        } else if (cell.label == "Fill Test") {
            for (uint32_t p : cell.pixels) ASSERT_EQ(p, kDrawing) << "filled with the drawing colour";
        } else {
            ADD_FAILURE() << "a cell shows an unknown label";
        }
    }
    // The thumbnails are made on copies: the picture is as it was.
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; x += 7) ASSERT_EQ(*picture.At(x, y) & PixelTag::ColorMask, QuarterAt(x, y, w, h));
}
