// The browser as the user meets it: a real folder of pictures, the worker
// thread placing thumbnails through the message loop, the cache reused,
// scrolling and closing while the worker runs, double clicks and Esc.
#include <gtest/gtest.h>
#include <windows.h>

#include <knownfolders.h>

#include <string>
#include <vector>

#include "app/dialogs/dialog_test_support.h"
#include "app/files/image_io_support.h"
#include "browser/browse_form.h"
#include "browser/thumb_cache.h"
#include "holes.h"
#include "combo_box.h"
#include "settings/image_folder.h"
#include "shell/program_folder.h"
#include "label.h"
#include "scroll_bar.h"
#include "shell/private_messages.h"
#include "tool_manager/tool_base.h"
#include "ui/pump.h"
#include "view/view_control.h"

namespace {

class BrowseFormTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        ImageDir = folder.path();
        CacheThumbs = false;
    }
    void TearDown() override {
        delete browser;
        browser = nullptr;
        BrowseForm = nullptr;
        BrowseFormLeft = savedLeft_, BrowseFormTop = savedTop_;
        DialogTest::TearDown();
    }

    std::string Picture(const std::string& path, int width, int height, uint32_t colour = 0x336699) {
        Buffer b;
        EXPECT_TRUE(b.Alloc({width, height}));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) *b.At(x, y) = colour + uint32_t(x);
        GFXSaveParams params;
        params.bpp = 24;
        EXPECT_TRUE(GFXFile::Save(b, path, nullptr, &params)) << path;
        return path;
    }
    static std::string Numbered(int i) {
        char name[32];
        snprintf(name, sizeof name, "img%03d.bmp", i);
        return name;
    }

    void Open() {
        if (!browser) {
            browser = new TBrowseForm(Application);
            browser->DoCreate();
        }
        BrowseForm = browser;
        browser->Show();
    }
    int Placed() const {
        int n = 0;
        for (int c = 0; c < browser->CellCount(); ++c) n += browser->CellTag(c) != -1;
        return n;
    }
    // Waits until the visible items that exist are all placed.
    bool WaitPlaced(int count) {
        return PumpUntil([&] { return Placed() == count; }, 30000);
    }
    int CellOf(int item) const {
        for (int c = 0; c < browser->CellCount(); ++c)
            if (browser->CellTag(c) == item) return c;
        return -1;
    }
    void DoubleClick(int item) {
        const int c = CellOf(item);
        ASSERT_NE(c, -1) << "item " << item << " is not shown";
        // As the mouse gives it: a double click message on the cell's view.
        SendMessageW(browser->CellView(c)->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(4, 4));
    }

    TempFolder folder;
    TBrowseForm* browser = nullptr;

private:
    int savedLeft_ = BrowseFormLeft, savedTop_ = BrowseFormTop;
};

FILETIME WrittenAt(const std::string& name) {
    FILETIME t{};
    HANDLE h = CreateFileW(Utf8ToWide(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    GetFileTime(h, nullptr, nullptr, &t);
    CloseHandle(h);
    return t;
}

void SetWrittenAt(const std::string& name, FILETIME t) {
    HANDLE h = CreateFileW(Utf8ToWide(name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetFileTime(h, nullptr, nullptr, &t);
    CloseHandle(h);
}

}  // namespace

TEST_F(BrowseFormTest, FolderOf130PicturesFillsTheFirstRowsAndASecondVisitUsesTheCache) {
    for (int i = 0; i < 130; ++i) Picture(folder / Numbered(i), 64, 48);
    CreateDirectoryW(Utf8ToWide(folder / "Sub2").c_str(), nullptr);
    CreateDirectoryW(Utf8ToWide(folder / "sub1").c_str(), nullptr);
    CacheThumbs = true;

    Open();
    EXPECT_EQ(browser->Items().Count(), 133);
    EXPECT_EQ(browser->Panel1->Height(), 34 * 120);
    EXPECT_EQ(browser->ScrollBar1->Max(), 34 * 30 - 90);
    ASSERT_TRUE(WaitPlaced(12));
    EXPECT_EQ(browser->CellLabel(CellOf(0))->Caption(), "..");
    EXPECT_EQ(browser->CellLabel(CellOf(1))->Caption(), "SUB1");
    EXPECT_EQ(browser->CellLabel(CellOf(2))->Caption(), "SUB2");
    EXPECT_EQ(browser->CellLabel(CellOf(3))->Caption(), "img000.bmp");
    for (int folderItem : {0, 1}) {
        const Buffer& glyph = browser->CellPicture(CellOf(folderItem));
        EXPECT_EQ(glyph.Width(), 102) << "folder glyph of item " << folderItem;
        EXPECT_EQ(glyph.Height(), 89) << "folder glyph of item " << folderItem;
    }
    const Buffer& first = browser->CellPicture(CellOf(3));
    EXPECT_EQ(first.Width(), 120);
    EXPECT_EQ(first.Height(), 90);
    EXPECT_EQ(browser->CellView(CellOf(3))->Hint.rfind("64 x 48 ", 0), 0u) << browser->CellView(CellOf(3))->Hint;
    browser->Hide();
    ASSERT_EQ(folder.Files().count("browser.qx"), 1u);

    // img000 changes for real; img001 to img008 get other contents of the
    // same size and date, which only a reload would notice.
    Picture(folder / Numbered(0), 32, 64);
    for (int i = 1; i <= 8; ++i) {
        const std::string name = folder / Numbered(i);
        const FILETIME t = WrittenAt(name);
        std::string junk = ReadBytes(name);
        for (char& c : junk) c = 'J';
        WriteBytes(name, junk);
        SetWrittenAt(name, t);
    }
    Open();
    ASSERT_TRUE(WaitPlaced(12));
    const Buffer& changed = browser->CellPicture(CellOf(3));
    const ThumbSize want = FitThumb(32, 64);
    EXPECT_EQ(changed.Width(), want.width);
    EXPECT_EQ(changed.Height(), want.height);
    for (int item = 4; item <= 11; ++item) {
        const Buffer& p = browser->CellPicture(CellOf(item));
        EXPECT_EQ(p.Width(), 120) << "item " << item << " came from the cache";
        EXPECT_EQ(p.Height(), 90) << "item " << item;
    }
    browser->Hide();
}

// A picture with holes: its thumbnail has white there, halved with the holes
// counted as absent, so none of the key runs into the colour beside them; a
// cache entry of an older build, which drew holes in the key, is made again.
TEST_F(BrowseFormTest, HolesAreWhiteInTheThumbnailAndAnOlderCacheEntryIsMadeAgain) {
    constexpr uint32_t kKey = 0x0404FC, kColour = 0x336699;
    // 240 x 180 halves to 120 x 90: holes over the left 100 columns and every
    // fourth column after, so every other box of the right part is half holes.
    Buffer b;
    ASSERT_TRUE(b.Alloc({240, 180}));
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 240; ++x) *b.At(x, y) = x < 100 || x % 4 == 0 ? kKey : kColour;
    GFXSaveParams params;
    params.bpp = 24;
    params.transparent = true;
    GFXtra32 extra;
    extra.background = kKey;
    ASSERT_TRUE(GFXFile::Save(b, folder / "holes.png", &extra, &params));
    auto expectThumbnail = [&](const char* when) {
        SCOPED_TRACE(when);
        const Buffer& t = browser->CellPicture(CellOf(1));
        ASSERT_EQ(t.Width(), 120);
        ASSERT_EQ(t.Height(), 90);
        int wrong = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x) wrong += (*t.At(x, y) & 0xFFFFFFu) != (x < 50 ? holes::Paper : kColour);
        EXPECT_EQ(wrong, 0) << "first row: " << std::hex << *t.At(0, 0) << " " << *t.At(50, 0) << " " << *t.At(51, 0);
    };
    CacheThumbs = true;
    Open();
    ASSERT_TRUE(WaitPlaced(2));
    expectThumbnail("made");
    browser->Hide();

    // As an older build left it: the entry without its white-holes flag and
    // the thumbnail in the key colour.
    std::string cache = ReadBytes(folder / "browser.qx");
    ASSERT_GE(cache.size(), size_t(thumbcache::SlotOffset(1)));
    ASSERT_EQ(uint8_t(cache[0]), thumbcache::kEntryValid | thumbcache::kEntryPaperHoles);
    cache[0] = char(thumbcache::kEntryValid);
    for (int i = 0; i < thumbcache::kSlotBytes; i += 3) {
        cache[size_t(thumbcache::SlotOffset(0) + i)] = char(kKey >> 16);
        cache[size_t(thumbcache::SlotOffset(0) + i + 1)] = char(kKey >> 8);
        cache[size_t(thumbcache::SlotOffset(0) + i + 2)] = char(kKey);
    }
    WriteBytes(folder / "browser.qx", cache);
    Open();
    ASSERT_TRUE(WaitPlaced(2));
    expectThumbnail("after an older build's cache");
    browser->Hide();
    EXPECT_EQ(uint8_t(ReadBytes(folder / "browser.qx")[0]), thumbcache::kEntryValid | thumbcache::kEntryPaperHoles);
}

TEST_F(BrowseFormTest, ScrollingFastAndClosingWhileTheWorkerRunsNeverHangs) {
    for (int i = 0; i < 130; ++i) Picture(folder / Numbered(i), 320, 240);
    Open();
    for (int round = 0; round < 3; ++round) {
        for (int p = 0; p <= browser->ScrollBar1->Max(); p += 37) {
            browser->ScrollBar1->SetPosition(p);
            int position = p;
            browser->ScrollBar1Scroll(browser->ScrollBar1, scTrack, position);
            Application->ProcessMessages();
        }
        browser->Hide();
        EXPECT_EQ(browser->Worker(), nullptr);
        EXPECT_EQ(browser->CellCount(), 0);
        browser->ScrollBar1->SetPosition(0);
        Open();
    }
    // After all that the first screen still fills, each item in one cell.
    ASSERT_TRUE(WaitPlaced(12));
    for (int c = 0; c < browser->CellCount(); ++c) {
        const int tag = browser->CellTag(c);
        if (tag != -1) EXPECT_EQ(CellOf(tag), c);
    }
    browser->Hide();
}

TEST_F(BrowseFormTest, AnEmptyImageDirBrowsesThePicturesFolder) {
    ImageDir.clear();
    Open();
    EXPECT_EQ(browser->Folder(), ShellKnownFolder(FOLDERID_Pictures));
    EXPECT_NE(browser->Folder(), ProgramFolder());
}

TEST_F(BrowseFormTest, DoubleClickEntersFoldersAndOpensPictures) {
    const std::string inner = folder / "inner\\";
    CreateDirectoryW(Utf8ToWide(inner).c_str(), nullptr);
    Picture(inner + "a.bmp", 20, 10);
    Picture(inner + "b.bmp", 20, 10);
    const std::string top = Picture(folder / "top.bmp", 40, 30);

    Open();
    ASSERT_EQ(browser->Items().Count(), 3);
    ASSERT_TRUE(WaitPlaced(3));
    DoubleClick(1);  // "inner\"
    ASSERT_TRUE(PumpUntil([&] { return browser->Folder() == inner; })) << browser->Folder();
    EXPECT_EQ(ImageDir, inner);
    EXPECT_EQ(browser->Items().Count(), 3);  // "..", a.bmp, b.bmp
    ASSERT_TRUE(WaitPlaced(3));
    EXPECT_EQ(browser->CellLabel(CellOf(1))->Caption(), "a.bmp");

    DoubleClick(0);  // ".."
    ASSERT_TRUE(PumpUntil([&] { return browser->Folder() == folder.path(); })) << browser->Folder();
    ASSERT_TRUE(WaitPlaced(3));

    const int windows = ImageFormCount;
    DoubleClick(2);
    EXPECT_EQ(browser->ModalResult, mrOk);
    EXPECT_EQ(browser->chosen, top);
    browser->Hide();
    ASSERT_EQ(ImageFormCount, windows + 1);
    EXPECT_EQ(ActiveImage->fileName, top);
    EXPECT_EQ(ActiveImage->Width(), 40);
}

// After a change of folder the browser is still the active window with the
// focus inside it, so the keyboard still reaches it.
TEST_F(BrowseFormTest, AFolderChangeKeepsTheBrowserActive) {
    const std::string inner = folder / "inner\\";
    CreateDirectoryW(Utf8ToWide(inner).c_str(), nullptr);
    Picture(inner + "a.bmp", 20, 10);
    Open();
    ASSERT_TRUE(WaitPlaced(2));
    SetActiveWindow(browser->Handle());
    SetFocus(browser->DriveComboBox->Handle());
    DoubleClick(1);  // "inner\"
    ASSERT_TRUE(PumpUntil([&] { return browser->Folder() == inner; })) << browser->Folder();
    ASSERT_TRUE(WaitPlaced(2));
    EXPECT_EQ(GetActiveWindow(), browser->Handle());
    EXPECT_TRUE(IsChild(browser->Handle(), GetFocus()));
    const HWND combo = browser->DriveComboBox->Handle();
    EXPECT_TRUE(GetFocus() == combo || IsChild(combo, GetFocus())) << "the focus stays where it was";
    browser->Hide();
}

TEST_F(BrowseFormTest, EscClosesTheModalBrowserWithoutOpeningAnythingAndTheToolComesBack) {
    Picture(folder / "one.bmp", 16, 16);
    P_icon* before = CurrentTool;
    const int windows = ImageFormCount;
    bool sawBrowser = false;
    DuringModal esc([&] {
        sawBrowser = BrowseForm && BrowseForm->Visible();
        if (!BrowseForm) return;
        // The key as the keyboard gives it, to the control that has the focus.
        HWND focus = GetFocus();
        if (!focus || !IsChild(BrowseForm->Handle(), focus)) focus = BrowseForm->Handle();
        PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        PostMessageW(focus, WM_KEYUP, VK_ESCAPE, LPARAM(0xC0010001));
    });
    ShowBrowserForm(1130);
    EXPECT_TRUE(sawBrowser);
    EXPECT_EQ(BrowseForm, nullptr);
    EXPECT_EQ(CurrentTool, before);
    EXPECT_EQ(ImageFormCount, windows);
    EXPECT_NE(BrowseFormLeft, -1) << "the position is kept for the next time";
}
