// The filter plug-in scan over the test modules the build makes: the menu it
// builds, what it refuses, what it lists as failed, and the cache that spares
// unchanged modules a load.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "adobe_cache.h"
#include "adobe_plugins.h"
#include "adobe_scan.h"
#include "app/main_form_fixture.h"
#include "graphics/tempfolder.h"
#include "utf8.h"

namespace {

// The program's strings hold UTF-8. A path made directly from a std::string would be read in the
// system's code page on Windows, and a folder name with other letters would go wrong; char8_t
// states the encoding.
std::filesystem::path U8Path(const std::string& s) {
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

// Where the build puts the test modules: beside this program.
std::string ModulesFolder() {
    return CutToProgramFolder(ModuleFileName()) + "adobe_scan\\";
}

// An item's Tag is resolved to its record's texts here, so a comparison checks what a click would
// refer to and not just the index, which grows with each scan.
struct MenuEntry {
    std::string category;  // the sub-menu's caption
    std::string caption;
    std::string reference;  // of the record the item's Tag names
    std::string name;
    bool operator==(const MenuEntry&) const = default;
};

// Lets a failed comparison print menu entries as text instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const MenuEntry& e) {
    return out << e.category << " / " << e.caption << " -> " << e.reference << " (" << e.name << ")";
}

// Gives each test its own plug-in folder and program folder, so modules and the cache file never
// carry over, and counts the loads per module. The loader, the program folder and the record list
// belong to the whole program and are put back in TearDown.
class AdobeScanTest : public MainFormTest {
protected:
    // The initializers run before the body, so the old values are saved before the body replaces
    // them.
    AdobeScanTest() : savedProgramFolder_(ProgramFolder()), savedPlugIns_(AdobePlugIns) {
        plugDir = folder_.File("plug");
        // This path ends in a backslash because file names are appended to it directly; plugDir
        // has none, and PlugPath adds it.
        progDir = folder_.File("prog") + "\\";
        std::filesystem::create_directories(U8Path(plugDir));
        std::filesystem::create_directories(U8Path(progDir));
        SetProgramFolder(progDir);
        UseAdobe = true;
        AdobeLoc = plugDir;
        // Begins an empty record list, so that the indexes in the tests count from 0.
        MakeAdobePlugInsHead();
        // Counts under the base name and then does the real load, so the tests exercise true
        // modules. The function holds a pointer to this fixture and has to be removed before the
        // fixture is gone.
        SetPlugInModuleLoader([this](const std::string& path) {
            ++loads[PlugInBaseName(path)];
            return LoadPlugInModuleAsData(path);
        });
    }
    void TearDown() override {
        SetPlugInModuleLoader({});
        SetProgramFolder(savedProgramFolder_);
        AdobePlugIns = savedPlugIns_;
        AdobeCategoryMenus = nullptr;  // the item goes with the main window
        MainFormTest::TearDown();
    }

    // Copies a built module into the scanned folder and returns its new path. With a second name
    // the copy poses as another module, and since an existing file is overwritten, a test can
    // change a module in place between two scans.
    std::string Install(const std::string& module, const std::string& as = "") {
        const std::string from = ModulesFolder() + module + ".8bf";
        const std::string to = PlugPath(as.empty() ? module : as);
        // Names the missing file in the report before copy_file throws for it.
        EXPECT_TRUE(std::filesystem::exists(U8Path(from))) << from;
        std::filesystem::copy_file(U8Path(from), U8Path(to), std::filesystem::copy_options::overwrite_existing);
        return to;
    }
    std::string PlugPath(const std::string& base) const { return plugDir + "\\" + base + ".8bf"; }

    // As the preferences dialog does before it scans again.
    void Rescan() {
        // Deleting a null pointer does nothing, so this also serves as a first scan. The pointer
        // is cleared because a scan that finds no filters must leave it null, not pointing at the
        // deleted item.
        delete AdobeCategoryMenus;
        AdobeCategoryMenus = nullptr;
        ScanFilterPlugIns();
    }

    // Flattens the two menu levels in the order shown, so one comparison covers captions, order
    // and records. No menu gives an empty list.
    std::vector<MenuEntry> Menu() const {
        std::vector<MenuEntry> entries;
        if (!AdobeCategoryMenus) return entries;
        for (int c = 0; c < AdobeCategoryMenus->Count(); ++c) {
            TMenuItem* sub = AdobeCategoryMenus->Items(c);
            for (int i = 0; i < sub->Count(); ++i) {
                TMenuItem* item = sub->Items(i);
                entries.push_back({sub->Caption(), item->Caption(), PlugInRefAt(item->Tag), PlugInNameAt(item->Tag)});
            }
        }
        return entries;
    }

    // Builds the reference as path, "#" and entry point. The filter's caption gets its "&" here,
    // but the category is passed with its own, as in Expect("&Old", "Legacy", "old_style",
    // "ENTRYPOINT3").
    MenuEntry Expect(const std::string& category, const std::string& name, const std::string& module,
                     const std::string& entry) const {
        return {category, "&" + name, PlugPath(module) + "#" + entry, name};
    }

    // Reads the file on disk, not the program's memory, and keeps the order of its entries.
    std::vector<std::string> CachedReferences() const {
        const auto bytes = TempFolder::Read(progDir + "adobe.cch");
        std::vector<std::string> refs;
        for (const FileDesc& e : ParseCacheBytes(bytes)) refs.push_back(e.reference);
        return refs;
    }

    int TotalLoads() const {
        int n = 0;
        for (const auto& [name, count] : loads) n += count;
        return n;
    }

    std::string plugDir, progDir;
    // Reading a name that was never loaded creates it with 0, so the tests can compare without
    // looking it up first.
    std::map<std::string, int> loads;

private:
    TempFolder folder_;
    std::string savedProgramFolder_;
    std::vector<AdobePlugInDesc> savedPlugIns_;
};

// "&blur" and "&Blur" stay two sub-menus, and they stand in the order in which the walk first met
// them, not sorted. A filter without a category goes under "&Default", between the two.
TEST_F(AdobeScanTest, CategoriesAreCaseSensitiveInOrderOfTheirFirstFilter) {
    Install("two_filters");
    Install("lower_blur");
    ScanFilterPlugIns();
    // The folder is walked in name order: lower_blur before two_filters.
    EXPECT_EQ(Menu(), (std::vector<MenuEntry>{
                          Expect("&blur", "Tiny", "lower_blur", "TinyEntry"),
                          Expect("&Default", "lower_blur", "lower_blur", "OldKey"),
                          Expect("&Blur", "Soft", "two_filters", "SoftEntry"),
                          Expect("&Blur", "Hard", "two_filters", "HardEntry"),
                      }));
    ASSERT_NE(AdobeCategoryMenus, nullptr);
    EXPECT_EQ(AdobeCategoryMenus->Caption(), "&Adobe");
    // The parent item carries an index that names no record.
    EXPECT_EQ(AdobeCategoryMenus->Tag, -1);
    EXPECT_EQ(AdobeCategoryMenus->Count(), 3);
    TMenuItem* image = form->Find<TMenuItem>("Image1");
    ASSERT_NE(image, nullptr);
    const int at = image->IndexOf(AdobeCategoryMenus);
    // The next line reads the item before this one, so position 0 has to stop the test.
    ASSERT_GT(at, 0);
    EXPECT_EQ(image->Items(at - 1)->Caption(), "-");
    for (int i = 0; i < at - 1; ++i) EXPECT_NE(image->Items(i)->Caption(), "-") << "not after the first separator";
    for (int c = 0; c < AdobeCategoryMenus->Count(); ++c)
        for (int i = 0; i < AdobeCategoryMenus->Items(c)->Count(); ++i)
            EXPECT_TRUE(bool(AdobeCategoryMenus->Items(c)->Items(i)->OnClick));
    EXPECT_TRUE(FailedPlugIns().empty());
}

TEST_F(AdobeScanTest, EachKindOfDescriptionGivesItsFiltersOrNone) {
    struct Case {
        const char* module;
        std::vector<MenuEntry> menu;
    };
    const Case cases[] = {
        {"old_style", {Expect("&Old", "Legacy", "old_style", "ENTRYPOINT3")}},
        {"not_filter", {}},  // its older description is never read
        {"truncated", {}},
    };
    TMenuItem* image = form->Find<TMenuItem>("Image1");
    // Counted before the first scan. Comparing against it shows that a scan adds at most one item
    // and that the item of the previous case has gone.
    const int imageItems = image->Count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        // Starts each case with an empty folder, so the menu and the cache can come from one
        // module alone.
        std::filesystem::remove_all(U8Path(plugDir));
        std::filesystem::create_directories(U8Path(plugDir));
        Install(c.module);
        Rescan();
        EXPECT_EQ(Menu(), c.menu);
        EXPECT_EQ(image->Count(), imageItems + (c.menu.empty() ? 0 : 1));
        EXPECT_EQ(loads[c.module], 1);
        EXPECT_TRUE(FailedPlugIns().empty());
        std::vector<std::string> refs;
        for (const MenuEntry& e : c.menu) refs.push_back(e.reference);
        EXPECT_EQ(CachedReferences(), refs) << "a module without filters is not cached";
    }
}

// A module that fails to load must not cost its neighbour anything: the two filters of the good
// one still reach the menu and the cache, while the failures are listed by base name in the order
// of the walk.
TEST_F(AdobeScanTest, ModulesThatDoNotLoadAreListedAndNotCached) {
    Install("two_filters");
    Install("machine32");
    // 600 equal bytes form no module, so this one fails for its content, while machine32 is a real
    // file the build made.
    TempFolder::Write(PlugPath("broken"), std::vector<uint8_t>(600, 0x4D));
    ScanFilterPlugIns();
    EXPECT_EQ(FailedPlugIns(), (std::vector<std::string>{"broken", "machine32"}));
    EXPECT_EQ(Menu().size(), 2u);
    EXPECT_EQ(CachedReferences(),
              (std::vector<std::string>{PlugPath("two_filters") + "#SoftEntry", PlugPath("two_filters") + "#HardEntry"}));

    // Tried again at the next scan; the list holds the last scan's failures only.
    std::filesystem::remove(U8Path(PlugPath("broken")));
    Rescan();
    // A failure leaves nothing in the cache to spare the second attempt, so the count goes from 1
    // to 2.
    EXPECT_EQ(loads["machine32"], 2);
    EXPECT_EQ(FailedPlugIns(), std::vector<std::string>{"machine32"});
}

TEST_F(AdobeScanTest, CacheSparesUnchangedModulesAndFollowsChangedAndRemovedOnes) {
    const std::string module = Install("two_filters");
    ScanFilterPlugIns();
    const std::vector<MenuEntry> first = Menu();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(loads["two_filters"], 1);
    // Kept as raw bytes, so the later comparison also catches a change in order or layout.
    const auto cacheBytes = TempFolder::Read(progDir + "adobe.cch");

    Rescan();
    EXPECT_EQ(loads["two_filters"], 1) << "an unchanged module is not loaded again";
    EXPECT_EQ(Menu(), first);
    EXPECT_EQ(TempFolder::Read(progDir + "adobe.cch"), cacheBytes);
    // The first scan's records stay behind the new ones.
    EXPECT_EQ(PlugInNameAt(0), "Soft");
    // Each scan appends two records: Soft and Hard take 0 and 1 in the first scan, 2 and 3 in the
    // second. A menu built by the second scan therefore uses the higher indexes.
    EXPECT_EQ(PlugInNameAt(2), "Soft");

    // Another module under the same name: its size differs, so it is read
    // and its filters replace the cached ones in the menu and the file.
    ASSERT_NE(std::filesystem::file_size(U8Path(ModulesFolder() + "lower_blur.8bf")),
              std::filesystem::file_size(U8Path(module)));
    Install("lower_blur", "two_filters");
    Rescan();
    EXPECT_EQ(loads["two_filters"], 2);
    // The filter without a name of its own takes the file's base name, so it is now called
    // "two_filters", though the same module was "lower_blur" under its own file name.
    EXPECT_EQ(Menu(), (std::vector<MenuEntry>{Expect("&blur", "Tiny", "two_filters", "TinyEntry"),
                                              Expect("&Default", "two_filters", "two_filters", "OldKey")}));
    EXPECT_EQ(CachedReferences(), (std::vector<std::string>{module + "#TinyEntry", module + "#OldKey"}));

    std::filesystem::remove(U8Path(module));
    Rescan();
    EXPECT_EQ(AdobeCategoryMenus, nullptr);
    EXPECT_TRUE(CachedReferences().empty()) << "a removed module leaves the cache";
    // One load for the first content and one for the replacement; neither the unchanged scan nor
    // the one after the removal adds any.
    EXPECT_EQ(TotalLoads(), 2);
}

TEST_F(AdobeScanTest, NothingIsScannedWhenOffOrWithoutALocation) {
    Install("two_filters");
    UseAdobe = false;
    Rescan();
    EXPECT_EQ(AdobeCategoryMenus, nullptr);
    EXPECT_FALSE(TempFolder::Exists(progDir + "adobe.cch")) << "switched off, the scan stops before the cache";

    // An empty location must not fall back to the current folder, which may
    // hold modules (the test modules lie below this program's folder).
    std::vector<wchar_t> saved(MAX_PATH + 1);
    // On success the call returns the length without the terminating null, so the vector is
    // trimmed to the bare path and can be turned into a string below.
    saved.resize(GetCurrentDirectoryW(DWORD(saved.size()), saved.data()));
    SetCurrentDirectoryW(Utf8ToWide(CutToProgramFolder(ModuleFileName())).c_str());
    UseAdobe = true;
    AdobeLoc = "";
    Rescan();
    // The current folder belongs to the whole process, so it is put back before the results are
    // checked.
    SetCurrentDirectoryW(std::wstring(saved.begin(), saved.end()).c_str());
    EXPECT_EQ(AdobeCategoryMenus, nullptr);
    EXPECT_EQ(TotalLoads(), 0);
    EXPECT_FALSE(TempFolder::Exists(progDir + "adobe.cch")) << "without a location the cache is left alone";
}

// The two records added first must vanish: the one filter of old_style gets index 0, and index 1
// is empty again. A plain rescan, by contrast, appends to the list.
TEST_F(AdobeScanTest, StartUpBeginsANewListAndScans) {
    AddAdobePlugIn("old#Ref", "Old");
    AddAdobePlugIn("older#Ref", "Older");
    Install("old_style");
    startup::ScanAdobePlugIns(form);
    EXPECT_EQ(PlugInNameAt(0), "Legacy");
    EXPECT_EQ(PlugInRefAt(1), "");
    EXPECT_EQ(Menu().size(), 1u);
}

TEST_F(AdobeScanTest, ModulesAreMappedAsDataNotLoadedAsCode) {
    const std::string path = Install("two_filters");
    HMODULE data = LoadPlugInModuleAsData(path);
    ASSERT_NE(data, nullptr);
    // The loader's list of modules does not include files mapped as data, so a null handle shows
    // that the module was not loaded to run. Its resources can still be found through the data
    // handle, as the next check shows.
    EXPECT_EQ(GetModuleHandleW(Utf8ToWide(path).c_str()), nullptr);
    EXPECT_NE(FindResourceW(data, MAKEINTRESOURCEW(16), L"PIPL"), nullptr);
    FreeLibrary(data);
}

// Runs without the fixture, so it saves the program's list and puts it back itself. The checks in
// between do not end the test when they fail, so the last line is reached.
TEST(AdobePlugInList, IndexesCountFromTheHeadAndOutOfRangeIsEmpty) {
    const std::vector<AdobePlugInDesc> saved = AdobePlugIns;
    MakeAdobePlugInsHead();
    EXPECT_EQ(PlugInRefAt(0), "");
    EXPECT_EQ(AddAdobePlugIn("a#E", "A"), 0);
    EXPECT_EQ(AddAdobePlugIn("b#E", "B"), 1);
    EXPECT_EQ(AddAdobePlugIn("a#E", "A"), 2) << "records are only appended";
    struct Case {
        int index;
        std::string reference, name;
    };
    // The values are the three valid indexes, the first one past the end, a negative one and one
    // far too large. The invalid ones give empty texts and no error.
    for (const Case& c : {Case{0, "a#E", "A"}, Case{1, "b#E", "B"}, Case{2, "a#E", "A"}, Case{3, "", ""},
                          Case{-1, "", ""}, Case{1 << 30, "", ""}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(PlugInRefAt(c.index), c.reference);
        EXPECT_EQ(PlugInNameAt(c.index), c.name);
    }
    AdobePlugIns = saved;
}

}  // namespace
