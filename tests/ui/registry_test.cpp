/*
 * Checks how settings are stored: typed registry values, toolbar layouts kept in the registry, and
 * an ini file. The registry tests write below a key named after the process, which the fixture's
 * destructor removes. The toolbar tests save a layout or write its values by hand, load it into a
 * form whose bars start out differently, and look at where the bars went. Stored entries are
 * matched to bars and docks by Name, so the names given in BarsForm are part of what is tested.
 */
#include <gtest/gtest.h>

#include <string>

#include "dock.h"
#include "exception.h"
#include "form.h"
#include "ini_file.h"
#include "panel.h"
#include "registry.h"
#include "toolbar.h"
#include "toolbar_positions.h"

namespace {

// A key of the test's own under HKEY_CURRENT_USER, removed afterwards.
struct TestKey : ::testing::Test {
    std::string key = "Software\\QuillixTests\\" + std::to_string(GetCurrentProcessId());
    ~TestKey() override {
        TRegistry reg;
        // The leading backslash starts the path at the root; a path without it continues from the
        // open key.
        reg.DeleteKey("\\" + key);
        reg.DeleteKey("\\Software\\QuillixTests");
    }
};

TEST_F(TestKey, ValuesRoundTrip) {
    {
        // The writer goes out of scope before the reader opens, so the values come from the
        // registry and not from the object.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(key + "\\Preferences", true));
        reg.WriteInteger("Palette", 16);
        reg.WriteInteger("Negative", -5);
        reg.WriteBool("MaxQX", true);
        reg.WriteString("DefPal", "C:\\pal\\default.pal");
        reg.WriteString("Empty", "");
    }
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey(key + "\\Missing", false));
    ASSERT_TRUE(reg.OpenKey(key, false));
    ASSERT_TRUE(reg.OpenKey("Preferences", false)) << "a relative path continues from the open key";
    EXPECT_EQ(reg.ReadInteger("Palette"), 16);
    EXPECT_EQ(reg.ReadInteger("Negative"), -5);
    EXPECT_TRUE(reg.ReadBool("MaxQX"));
    EXPECT_EQ(reg.ReadString("DefPal"), "C:\\pal\\default.pal");
    EXPECT_EQ(reg.ReadString("Empty"), "");
    EXPECT_TRUE(reg.ValueExists("Empty"));
    EXPECT_FALSE(reg.ValueExists("Absent"));
    EXPECT_EQ(reg.ReadString("Absent"), "");
    EXPECT_THROW(reg.ReadInteger("Absent"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("DefPal"), ERegistryException) << "a string is not an integer";
    EXPECT_THROW(reg.ReadString("Palette"), ERegistryException) << "an integer is not a string";
    // These are Palette, Negative, MaxQX, DefPal and Empty; the failed reads have added nothing.
    EXPECT_EQ(reg.GetValueNames().size(), 5u);
    EXPECT_TRUE(reg.DeleteValue("Negative"));
    EXPECT_FALSE(reg.ValueExists("Negative"));
    reg.CloseKey();
    EXPECT_TRUE(reg.KeyExists(key + "\\Preferences"));
    EXPECT_TRUE(reg.DeleteKey("\\" + key));
    EXPECT_FALSE(reg.KeyExists(key));
}

// A form with a top and a left dock, and two bars with different rights: Toolbar may go left or
// right, Funcbar only to the top. Deleting the form is the only clean-up.
struct BarsForm {
    TForm* form = new TForm(nullptr);
    TDock97* top;
    TDock97* left;
    TToolbar97* tools;
    TToolbar97* standard;
    BarsForm() {
        form->SetBounds(100, 100, 500, 400);
        top = new TDock97(form, dpTop);
        top->Name = "FuncDock";
        top->SetParent(form);
        left = new TDock97(form, dpLeft);
        left->Name = "LeftDock";
        left->SetParent(form);
        tools = MakeBar("Toolbar", (1u << dpLeft) | (1u << dpRight));
        standard = MakeBar("Funcbar", (1u << dpTop));
        form->Handle();
    }
    TToolbar97* MakeBar(const char* name, unsigned edges) {
        auto* bar = new TToolbar97(form, form);
        bar->Name = name;
        // One bit per dock edge, the bit number being the edge's value.
        bar->DockableTo = edges;
        auto* p = new TPanel(form);
        p->SetBounds(0, 0, 40, 60);
        p->SetParent(bar);
        return bar;
    }
    ~BarsForm() { delete form; }
};

TEST_F(TestKey, ToolbarPositionsRoundTrip) {
    std::string base = key + "\\Toolbars";
    {
        BarsForm f;
        EXPECT_FALSE(f.tools->DockTo(f.top)) << "the bar docks only left or right";
        // Row 0 at position 12, which the load below must bring back as DockPos.
        ASSERT_TRUE(f.tools->DockTo(f.left, 0, 12));
        f.tools->Show();
        f.standard->Float(321, 234);
        f.standard->Hide();
        RegSaveToolbarPositions(f.form, base);
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(base + "\\Toolbar", false));
    for (const char* v : {"Rev", "Visible", "DockedTo", "DockRow", "DockPos", "FloatLeft", "FloatTop"})
        EXPECT_TRUE(reg.ValueExists(v)) << v;
    EXPECT_EQ(reg.ReadString("DockedTo"), "LeftDock");
    reg.CloseKey();

    BarsForm g;
    // The bars start in the opposite state, one floating and the other docked and shown, so a load
    // that did nothing would fail.
    g.tools->Float(10, 10);
    g.standard->DockTo(g.top);
    g.standard->Show();
    RegLoadToolbarPositions(g.form, base);
    EXPECT_EQ(g.tools->DockedTo(), g.left);
    EXPECT_EQ(g.tools->DockPos, 12);
    EXPECT_TRUE(g.tools->Visible());
    EXPECT_TRUE(g.standard->Floating());
    EXPECT_EQ(g.standard->Left(), 321);
    EXPECT_EQ(g.standard->Top(), 234);
    EXPECT_FALSE(g.standard->Visible());
    EXPECT_EQ(g.left->Width(), g.tools->Width()) << "the dock grows to its bar";
}

TEST_F(TestKey, DamagedOrForeignToolbarEntriesLeaveBarsAlone) {
    std::string base = key + "\\Toolbars";
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(base + "\\Toolbar", true));
        reg.WriteInteger("Rev", 1);  // another revision's layout
        // The bar itself is shown, so an entry that was used in spite of its Rev would hide it.
        reg.WriteBool("Visible", false);
        // Without the backslash this path would continue from the Toolbar key just opened.
        ASSERT_TRUE(reg.OpenKey("\\" + base + "\\Funcbar", true));
        reg.WriteInteger("Rev", ToolbarPositionsRev);
        reg.WriteString("Visible", "yes");  // ill-typed
    }
    BarsForm f;
    f.tools->Float(50, 60);
    f.tools->Show();
    f.standard->DockTo(f.top);
    f.standard->Show();
    // A value of the wrong type under a valid Rev must neither throw out of the load nor move or
    // hide the bar.
    RegLoadToolbarPositions(f.form, base);
    EXPECT_TRUE(f.tools->Visible());
    EXPECT_EQ(f.tools->Left(), 50);
    EXPECT_EQ(f.standard->DockedTo(), f.top);
    EXPECT_TRUE(f.standard->Visible());
}

// A stored dock the form does not have (a layout of another version, an
// edited entry) or one the bar may not use: the bar goes to its default dock,
// or floats where it was stored when it has none.
TEST_F(TestKey, AnUnknownDockPutsTheBarOnItsDefaultDock) {
    std::string base = key + "\\Toolbars";
    struct Case {
        const char* bar;
        const char* dockedTo;
        bool hasDefault;
        const char* expectedDock;  // nullptr: floating at the stored place
    } cases[] = {
        {"Funcbar", "GoneDock", true, "FuncDock"},
        {"Funcbar", "LeftDock", true, "FuncDock"},  // a dock of an edge it may not use
        {"Funcbar", "", true, nullptr},              // stored floating: floats
        {"Funcbar", "GoneDock", false, nullptr},
        {"Toolbar", "GoneDock", false, nullptr},
        {"Toolbar", "LeftDock", false, "LeftDock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bar) + " in \"" + c.dockedTo + "\"" + (c.hasDefault ? " with a default" : ""));
        {
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(base + "\\" + c.bar, true));
            reg.WriteInteger("Rev", ToolbarPositionsRev);
            reg.WriteBool("Visible", true);
            reg.WriteString("DockedTo", c.dockedTo);
            reg.WriteInteger("DockRow", 7);
            reg.WriteInteger("DockPos", 90);
            reg.WriteInteger("FloatLeft", 150);
            reg.WriteInteger("FloatTop", 20);
        }
        BarsForm f;
        // Only Funcbar can get a default dock; a row for Toolbar that asked for one would have no
        // effect.
        if (c.hasDefault) f.standard->DefaultDock = f.top;
        // Funcbar starts docked at the top and Toolbar floating at 400, 300, so a bar expected to
        // float at 150, 20 has to be moved there by the load.
        f.standard->DockTo(f.top);
        f.standard->Show();
        f.tools->Float(400, 300);
        f.tools->Show();
        RegLoadToolbarPositions(f.form, base);
        TToolbar97* bar = f.form->Find<TToolbar97>(c.bar);
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->Visible());
        if (c.expectedDock) {
            ASSERT_NE(bar->DockedTo(), nullptr);
            EXPECT_EQ(bar->DockedTo()->Name, c.expectedDock);
        } else {
            EXPECT_TRUE(bar->Floating());
            EXPECT_EQ(bar->Left(), 150);
            EXPECT_EQ(bar->Top(), 20);
        }
        TRegistry reg;
        // Removed after each row, as an entry left for Funcbar would otherwise be loaded along
        // with the next one for Toolbar.
        reg.DeleteKey("\\" + base);
    }
}

TEST(IniFile, ValuesRoundTripAndDefaults) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // GetTempPath returns a path ending in a backslash, so the name is added directly; the process
    // id keeps runs apart.
    std::string name = WideToUtf8(dir) + "qx_ini_test_" + std::to_string(GetCurrentProcessId()) + ".ini";
    {
        TIniFile ini(name);
        ini.WriteString("Paths", "Fonts", "C:\\fonts");
        ini.WriteInteger("Size", "DefaultX", 640);
        ini.WriteBool("Size", "Square", true);
        EXPECT_EQ(ini.ReadString("Paths", "Fonts", "x"), "C:\\fonts");
        EXPECT_EQ(ini.ReadString("Paths", "Missing", "fallback"), "fallback");
        EXPECT_EQ(ini.ReadInteger("Size", "DefaultX", 1), 640);
        EXPECT_EQ(ini.ReadInteger("Paths", "Fonts", 7), 7) << "text that is no number gives the default";
        EXPECT_TRUE(ini.ReadBool("Size", "Square", false));
        EXPECT_TRUE(ini.SectionExists("Size"));
        // The key goes but its section stays, still holding Square, until EraseSection.
        ini.DeleteKey("Size", "DefaultX");
        EXPECT_EQ(ini.ReadInteger("Size", "DefaultX", 1), 1);
        ini.EraseSection("Size");
        EXPECT_FALSE(ini.SectionExists("Size"));
    }
    // The file is deleted after the ini object is gone, so nothing the object does on destruction
    // can bring it back.
    DeleteFileW(Utf8ToWide(name).c_str());
}

}  // namespace
