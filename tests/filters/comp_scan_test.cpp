// The component scan: a components folder of test components under a
// program folder of the test's own, scanned into a fresh main window.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/main_form_fixture.h"
#include "app/tool_support/logging_tool.h"
#include "bitmap.h"
#include "comp_scan.h"
#include "comp_table.h"
#include "comp_tools.h"
#include "lang/lang.h"
#include "menu.h"
#include "settings/settings.h"
#include "shell/program_folder.h"
#include "tool_manager/tool_base.h"
#include "tool_manager/tool_panel.h"
#include "tool_manager/tool_registry.h"
#include "toolbar_button.h"
#include "utf8.h"

namespace fs = std::filesystem;

namespace {

// Copies ready-built test components into a temporary Comps folder, makes its parent the program
// folder, runs ScanComponents and checks what this left in the component table, the effect groups,
// the Image menu, the tool registry and the failure list. The fixture notes the menu's own items
// before a scan, so that a test can pick out the added ones by position. Files have to be put in
// place before the scan. The program folder, the component count, the current component and the
// groups are globals, saved on construction and put back at the end.
class CompScanTest : public MainFormTest {
protected:
    // The globals are saved in the initialiser list, before the body changes the program folder.
    // The base class has been constructed by then, so the form's menu can be searched.
    CompScanTest()
        : oldFolder_(ProgramFolder()), oldCount_(CompCount), oldCurrent_(CurComponent), oldGroups_(EffectGroups) {
        // The process number keeps test programs running side by side apart, and the counter does
        // the same for tests within one program.
        static std::atomic<int> serial{0};
        fs::path temp = fs::temp_directory_path() /
                        ("qx_comp_scan_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++serial));
        // Process numbers are used again, so a folder left by an earlier run is cleared first.
        fs::remove_all(temp);
        fs::create_directories(temp / "Comps");
        root_ = temp;
        // The built components lie under the real program folder, so the path comes from the saved
        // one.
        built_ = fs::path(Utf8ToWide(oldFolder_)) / "comp_scan";
        SetProgramFolder(WideToUtf8(temp.wstring()) + "\\");
        imageMenu = form->Find<TMenuItem>("Image1");
        // Kept as pointers, so a test can also check that the very same items survive. A missing
        // Image menu leaves the list empty instead of faulting here.
        for (int i = 0; imageMenu && i < imageMenu->Count(); ++i) builtIn.push_back(imageMenu->Items(i));
        UseQXC = true;
    }
    ~CompScanTest() override {
        SetProgramFolder(oldFolder_);
        CompCount = oldCount_;
        CurComponent = oldCurrent_;
        EffectGroups = oldGroups_;
        // With an error code the removal does not throw file errors out of the destructor, for
        // instance when a file is still in use.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Copies a built test component to Comps\<to> (sub-folders made).
    std::string Put(const char* component, const std::string& to) {
        fs::path target = root_ / "Comps" / fs::path(Utf8ToWide(to));
        fs::create_directories(target.parent_path());
        fs::copy_file(built_ / (std::string(component) + ".qxc"), target, fs::copy_options::overwrite_existing);
        // The path has the form the table stores, so tests can compare it with fileName.
        return Path(to);
    }
    std::string Path(const std::string& inComps) const {
        return WideToUtf8((root_ / "Comps").wstring()) + "\\" + inComps;
    }
    fs::path Folder(const std::string& inComps) const { return root_ / "Comps" / fs::path(Utf8ToWide(inComps)); }

    // The items the scan added to a menu (after the built-in ones).
    std::vector<TMenuItem*> Added(TMenuItem* menu) const {
        std::vector<TMenuItem*> added;
        // Relies on the scan adding behind the built-in items. In a group's menu nothing is
        // skipped, as the scan made the whole menu.
        for (int i = 0; i < menu->Count(); ++i)
            if (menu != imageMenu || i >= int(builtIn.size())) added.push_back(menu->Items(i));
        return added;
    }
    static std::vector<std::string> Captions(const std::vector<TMenuItem*>& items) {
        std::vector<std::string> captions;
        for (TMenuItem* item : items) captions.push_back(item->Caption());
        return captions;
    }

    TMenuItem* imageMenu = nullptr;
    std::vector<TMenuItem*> builtIn;

private:
    std::string oldFolder_;
    int oldCount_, oldCurrent_;
    std::vector<std::string> oldGroups_;
    fs::path root_, built_;
};

TEST_F(CompScanTest, RootComponentsJoinTheImageMenuAndSubFoldersBecomeGroups) {
    ASSERT_NE(imageMenu, nullptr);
    Put("invert_test", "invert_test.qxc");
    Put("plain", "plain.qxc");
    std::string blur = Put("soft_blur", "photo effects\\soft_blur.qxc");
    Put("plain", "b.more\\plain.qxc");

    ScanComponents();

    ASSERT_EQ(CompCount, 4);
    // The folder b.more gives the group B: the part from the dot on is dropped and words get
    // capitals. B comes first although the photo folder was made earlier.
    EXPECT_EQ(EffectGroups, (std::vector<std::string>{"B", "Photo Effects"}));
    std::vector<TMenuItem*> added = Added(imageMenu);
    ASSERT_EQ(Captions(added), (std::vector<std::string>{"&Invert Test", "&Plain", "&B", "&Photo Effects"}));
    // A component item carries its index in CompTable. The two in the root take 0 and 1, then
    // b.more takes 2 and photo effects 3.
    EXPECT_EQ(added[0]->Tag, 0);
    EXPECT_EQ(added[1]->Tag, 1);
    EXPECT_EQ(added[2]->Tag, 1);  // the groups count from 1
    EXPECT_EQ(added[3]->Tag, 2);

    TMenuItem* photo = added[3];
    ASSERT_EQ(Captions(Added(photo)), (std::vector<std::string>{LangText("Browse"), "-", "&Soft Blur"}));
    EXPECT_EQ(photo->Items(0)->Tag, 3) << "Browse starts at the group's first component";
    EXPECT_EQ(photo->Items(2)->Tag, 3);
    TMenuItem* b = added[2];
    ASSERT_EQ(Captions(Added(b)), (std::vector<std::string>{LangText("Browse"), "-", "&Plain"}));
    EXPECT_EQ(b->Items(0)->Tag, 2);

    EXPECT_EQ(CompTable[3].name, "Soft Blur");
    EXPECT_EQ(CompTable[3].fileName, blur);
    EXPECT_EQ(CompTable[3].options, "PW");
    EXPECT_EQ(CompTable[0].kinds[0], KindInteger);
    EXPECT_EQ(CompTable[0].process, nullptr) << "nothing stays loaded after the scan";
    // GetModuleHandleW finds a loaded module without loading it or adding a reference, so null
    // means the scan has let go of the file.
    EXPECT_EQ(GetModuleHandleW(Utf8ToWide(blur).c_str()), nullptr);
}

TEST_F(CompScanTest, ClickingAComponentChoosesItAndTheComponentTool) {
    Put("plain", "a.qxc");
    Put("plain", "fx\\b.qxc");
    ScanComponents();
    ASSERT_EQ(CompCount, 2);
    // The tool in use learns which tool takes over from it.
    struct HandingOverTool : LoggingTool {
        using LoggingTool::LoggingTool;
        // Replaces the logging base's version and does not call it; the successor is noted in the
        // list alone.
        void Deactivate(P_icon* next) override { handedTo.push_back(next); }
        std::vector<P_icon*> handedTo;
    };
    ToolLog log;
    HandingOverTool plain("plainTool", log);
    SelectTool(&plain, true, -1);
    ASSERT_EQ(CurrentTool, &plain);

    // Item 0 is the root component and item 1 the group; at() throws rather than reading past the
    // end if the group is missing.
    TMenuItem* group = Added(imageMenu).at(1);
    CurComponent = 0;
    // Index 2 lies behind Browse and the separator and is component 1 of the table, so the click
    // has to change the number from 0.
    group->Items(2)->Click();
    EXPECT_EQ(CurComponent, 1);
    EXPECT_EQ(plain.handedTo, (std::vector<P_icon*>{&ComponentTool}));
    // Puts IdleTool in use before the local tool goes out of scope, so that CurrentTool is not
    // left pointing to it.
    SelectTool(&IdleTool, true, -1);
}

TEST_F(CompScanTest, FilesThatAreNoUsableComponentsAreSkipped) {
    Put("old_effect", "old.qxc");
    Put("no_entry", "noentry.qxc");
    Put("faulting_desc", "faulting.qxc");
    Put("wild_desc", "wild.qxc");
    Put("plain", "plain.qxc");
    Put("plain", "plain.dll");  // not the mask
    { std::ofstream(Folder("text.qxc")) << "Ver=2\rName=Text\r"; }
    // A module for 32-bit processors: the same file with the machine of its
    // header changed, which is all a loader looks at first.
    std::string x86 = Put("plain", "x86.qxc");
    {
        // Opening for both reading and writing keeps the contents; opening for output alone would
        // empty the file.
        std::fstream file(Folder("x86.qxc"), std::ios::in | std::ios::out | std::ios::binary);
        uint32_t peOffset = 0;
        // A Windows module holds the offset of its PE header at 0x3C. That header starts with a
        // 4-byte signature and the machine number follows, hence the + 4 below.
        file.seekg(0x3C);
        file.read(reinterpret_cast<char*>(&peOffset), 4);
        const uint16_t i386 = IMAGE_FILE_MACHINE_I386;
        file.seekp(peOffset + 4);
        file.write(reinterpret_cast<const char*>(&i386), 2);
        ASSERT_TRUE(file.good());
    }

    ScanComponents();

    EXPECT_EQ(CompCount, 1);
    EXPECT_EQ(CompTable[0].fileName, Path("plain.qxc"));
    EXPECT_EQ(Captions(Added(imageMenu)), (std::vector<std::string>{"&Plain"}));
    // Being skipped and being listed differ: the files without a usable description or entry and
    // the text file are left out quietly, while the module for another processor is reported.
    EXPECT_EQ(FailedComponents(), (std::vector<std::string>{x86}));
}

TEST_F(CompScanTest, AComponentWhoseStartUpCodeFaultsIsSkippedAndListed) {
    const std::string crash = Put("crashing_start", "crash.qxc");
    const std::string nested = Put("crashing_start", "effects\\crash2.qxc");
    Put("plain", "plain.qxc");
    Put("plain", "effects\\plain2.qxc");
    // Twice: the loader is as sound after the first scan as before it.
    for (int scan = 1; scan <= 2; ++scan) {
        // Removes what the round before put into the menu; in the first round there is nothing to
        // remove.
        DeleteComponentGroups();
        ScanComponents();
        EXPECT_EQ(CompCount, 2) << "scan " << scan;
        // Compared as a set, so the order in which the root and the sub-folder are reported does
        // not matter.
        std::set<std::string> failed(FailedComponents().begin(), FailedComponents().end());
        EXPECT_EQ(failed, (std::set<std::string>{crash, nested})) << "scan " << scan;
        for (int i = 0; i < CompCount; ++i) EXPECT_EQ(CompTable[i].name, "Plain") << "scan " << scan;
    }
    // Another thread can load modules now: no loader lock was left behind.
    struct Load {
        std::wstring path;
        bool loaded = false;
    } load{Utf8ToWide(Path("plain.qxc"))};
    // Loading a module needs the process-wide loader lock. If the faulting start-up code had left
    // this thread owning it, loads here would still work while another thread would wait without
    // end.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* data) -> DWORD {
            auto* l = static_cast<Load*>(data);
            HMODULE m = LoadLibraryW(l->path.c_str());
            l->loaded = m != nullptr;
            if (m) FreeLibrary(m);
            return 0;
        },
        &load, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The limit of one minute turns a hang into a failed assertion.
    const DWORD waited = WaitForSingleObject(thread, 60000);
    CloseHandle(thread);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "a load on another thread hangs";
    EXPECT_TRUE(load.loaded);
}

TEST_F(CompScanTest, EveryTwentiethItemOfAMenuStartsANewColumn) {
    // Counting from 100 gives names of equal length, so their alphabetical order is also their
    // number order.
    for (int i = 0; i < 15; ++i) Put("plain", "root" + std::to_string(100 + i) + ".qxc");
    for (int i = 0; i < 25; ++i) Put("plain", "many\\c" + std::to_string(100 + i) + ".qxc");
    ScanComponents();
    ASSERT_EQ(CompCount, 40);
    // The last added item is the group's menu with Browse, a separator and 25 components: 27 items
    // and one break, at index 20.
    for (TMenuItem* menu : {imageMenu, Added(imageMenu).back()}) {
        ASSERT_GT(menu->Count(), 21);
        for (int i = 0; i < menu->Count(); ++i) {
            // The program's own items are not judged, but they do count towards the twenty.
            if (menu == imageMenu && i < int(builtIn.size())) continue;
            EXPECT_EQ(menu->Items(i)->BarBreak, i > 0 && i % 20 == 0) << menu->Caption() << " item " << i + 1;
        }
    }
    EXPECT_TRUE(Added(imageMenu).back()->Items(20)->BarBreak) << "the 21st item";
}

TEST_F(CompScanTest, AMenuHoldingOneItemGetsASeparatorFirst) {
    while (imageMenu->Count() > 1) delete imageMenu->Items(imageMenu->Count() - 1);
    // The other items have been deleted, so their pointers leave the list too and Added starts
    // right after the one that remains.
    builtIn.resize(1);
    Put("plain", "a.qxc");
    Put("plain", "b.qxc");
    ScanComponents();
    EXPECT_EQ(Captions(Added(imageMenu)), (std::vector<std::string>{"-", "&Plain", "&Plain"}));
}

TEST_F(CompScanTest, TheTableHoldsAtMost256Components) {
    // One file more than the table holds, named p1000 to p1256.
    for (int i = 0; i < MaxComponents + 1; ++i) Put("plain", "p" + std::to_string(1000 + i) + ".qxc");
    ScanComponents();
    EXPECT_EQ(CompCount, MaxComponents);
    // The last place goes to p1255; the file after it gets neither an entry nor a menu item.
    EXPECT_EQ(CompTable[MaxComponents - 1].fileName, Path("p" + std::to_string(1000 + MaxComponents - 1) + ".qxc"));
    EXPECT_EQ(int(Added(imageMenu).size()), MaxComponents);
}

TEST_F(CompScanTest, DeletingTheGroupsRemovesTheMenusAndARescanBuildsThemAgain) {
    Put("plain", "a.qxc");
    Put("soft_blur", "photo effects\\b.qxc");
    Put("plain", "zz\\c.qxc");
    ScanComponents();
    ASSERT_EQ(Added(imageMenu).size(), 3u);

    // This takes out the root component's item as well as the group menus.
    DeleteComponentGroups();
    EXPECT_TRUE(EffectGroups.empty());
    EXPECT_EQ(Added(imageMenu).size(), 0u);
    ASSERT_EQ(imageMenu->Count(), int(builtIn.size()));
    // Compared by pointer: the same items have to remain in their old order, not equal copies of
    // them.
    for (size_t i = 0; i < builtIn.size(); ++i) EXPECT_EQ(imageMenu->Items(int(i)), builtIn[i]);

    ScanComponents();
    EXPECT_EQ(Captions(Added(imageMenu)), (std::vector<std::string>{"&Plain", "&Photo Effects", "&Zz"}));
    EXPECT_EQ(EffectGroups, (std::vector<std::string>{"Photo Effects", "Zz"}));
}

TEST_F(CompScanTest, NothingIsScannedWhileComponentsAreSwitchedOff) {
    Put("plain", "a.qxc");
    Put("plain", "fx\\b.qxc");
    UseQXC = false;
    // A count that a scan of these two files would not give, so clearing or refilling the table
    // before the switch is tested would show.
    CompCount = 7;
    EffectGroups = {"Kept"};
    ScanComponents();
    EXPECT_EQ(CompCount, 7);
    EXPECT_EQ(EffectGroups, (std::vector<std::string>{"Kept"}));
    EXPECT_TRUE(Added(imageMenu).empty());
}

TEST_F(CompScanTest, IconsBecomeVariantsOfOneToolGroupOnTheFirstScanOnly) {
    Put("invert_test", "a.qxc");
    Put("plain", "b.qxc");
    Put("soft_blur", "c.qxc");
    int groupsBefore = ToolGroupCount;
    int variantsBefore = ToolVariantCount;

    ScanComponents();

    ASSERT_EQ(CompCount, 3);
    ASSERT_EQ(ToolGroupCount, groupsBefore + 1);
    ASSERT_EQ(ToolVariantCount, variantsBefore + 2);
    // Groups are numbered from 1, so the newest is at the count itself. Variants are numbered from
    // 0, so the first new one has the old count as its number.
    const ToolGroup& g = ToolGroups[ToolGroupCount];
    EXPECT_EQ(g.columns, 8);
    EXPECT_EQ(g.count, 2);
    EXPECT_EQ(g.shortcut, 'I');
    EXPECT_EQ(g.first, variantsBefore);
    EXPECT_EQ(CompTable[0].toolVariant, variantsBefore);
    // A component without an icon gets -1 and uses up no number, so c.qxc follows directly on
    // a.qxc.
    EXPECT_EQ(CompTable[1].toolVariant, -1);
    EXPECT_EQ(CompTable[2].toolVariant, variantsBefore + 1);
    for (int v = g.first; v < g.first + g.count; ++v) {
        EXPECT_EQ(ToolVariants[v].tool, &ComponentBrushTool);
        // The module is gone again: the glyph is the icon's own picture.
        const TBitmap* glyph = ToolVariants[v].glyph;
        ASSERT_NE(glyph, nullptr);
        // Collects the distinct pixel values. A glyph that had lost its picture along with the
        // module would lack the icon's two colours.
        std::set<uint32_t> colours;
        for (int y = 0; y < glyph->Height(); ++y)
            for (int x = 0; x < glyph->Width(); ++x) colours.insert(glyph->ScanLine(y)[x]);
        EXPECT_TRUE(colours.count(0xFF0000u)) << "variant " << v;
        EXPECT_TRUE(colours.count(0x0000FFu)) << "variant " << v;
    }
    ASSERT_NE(g.button, nullptr);
    // rfind limited to position 0 tests for a prefix, so the hint may go on after the component's
    // name.
    EXPECT_EQ(g.button->Hint.rfind("Invert Test", 0), 0u) << g.button->Hint;
    EXPECT_EQ(ComponentBrushTool.button, g.button);

    ScanComponents();
    EXPECT_EQ(ToolVariantCount, variantsBefore + 2);
    EXPECT_EQ(ToolGroupCount, groupsBefore + 1);
    // The second scan fills the table anew but registers no variants, so the entries have none
    // although those of the first scan still exist.
    EXPECT_EQ(CompTable[0].toolVariant, -1);
    EXPECT_EQ(CompTable[2].toolVariant, -1);
}


// One tool serves every component icon: each variant is named after its
// component in the variants pop-up and on the group button when chosen.
TEST_F(CompScanTest, ComponentIconsAreHintedByTheirComponentsNames) {
    Put("invert_test", "a.qxc");
    Put("soft_blur", "c.qxc");
    ScanComponents();
    ASSERT_EQ(CompCount, 2);
    const int group = ToolGroupCount;
    const ToolGroup& g = ToolGroups[group];
    ASSERT_EQ(g.count, 2);
    ASSERT_NE(g.button, nullptr);
    std::vector<std::string> names;
    for (int v = g.first; v < g.first + g.count; ++v) {
        std::string name;
        // Finds the component that owns the variant from the table, so the expected name does not
        // depend on ToolVariantName.
        for (int i = 0; i < CompCount; ++i)
            if (CompTable[size_t(i)].toolVariant == v) name = CompTable[size_t(i)].name;
        ASSERT_FALSE(name.empty()) << "variant " << v;
        EXPECT_EQ(ToolVariantName(v), name);
        names.push_back(name);
    }
    // With two equal names, a hint taken from the wrong component would go unnoticed.
    EXPECT_NE(names[0], names[1]);

    form->IconTimer->Tag = group;
    // The timer's tag holds the group to open; calling the handler directly saves waiting for the
    // timer.
    form->ShowIconPanel(form->IconTimer);
    ASSERT_NE(IconPanel, nullptr);
    for (int i = 0; i < g.count; ++i) EXPECT_EQ(IconPanel->Buttons[i]->Hint, names[size_t(i)]) << i;
    CloseIconPanel();
    Application->FreeReleasedForms();

    // Chosen from the pop-up (without a picture the tool hands back at once).
    for (int i : {1, 0}) {
        // The second variant comes first because the button names the first one after the scan, so
        // both steps have to change the hint.
        SelectTool(&ComponentBrushTool, true, g.first + i);
        EXPECT_EQ(g.button->Hint, names[size_t(i)] + " (I)") << i;
    }
}

}  // namespace
