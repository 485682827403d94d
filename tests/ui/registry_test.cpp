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
    std::wstring key = L"Software\\QuillixTests\\" + std::to_wstring(GetCurrentProcessId());
    ~TestKey() override {
        TRegistry reg;
        reg.DeleteKey(L"\\" + key);
        reg.DeleteKey(L"\\Software\\QuillixTests");
    }
};

TEST_F(TestKey, ValuesRoundTrip) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(key + L"\\Preferences", true));
        reg.WriteInteger(L"Palette", 16);
        reg.WriteInteger(L"Negative", -5);
        reg.WriteBool(L"MaxQX", true);
        reg.WriteString(L"DefPal", L"C:\\pal\\default.pal");
        reg.WriteString(L"Empty", L"");
    }
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey(key + L"\\Missing", false));
    ASSERT_TRUE(reg.OpenKey(key, false));
    ASSERT_TRUE(reg.OpenKey(L"Preferences", false)) << "a relative path continues from the open key";
    EXPECT_EQ(reg.ReadInteger(L"Palette"), 16);
    EXPECT_EQ(reg.ReadInteger(L"Negative"), -5);
    EXPECT_TRUE(reg.ReadBool(L"MaxQX"));
    EXPECT_EQ(reg.ReadString(L"DefPal"), L"C:\\pal\\default.pal");
    EXPECT_EQ(reg.ReadString(L"Empty"), L"");
    EXPECT_TRUE(reg.ValueExists(L"Empty"));
    EXPECT_FALSE(reg.ValueExists(L"Absent"));
    EXPECT_EQ(reg.ReadString(L"Absent"), L"");
    EXPECT_THROW(reg.ReadInteger(L"Absent"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger(L"DefPal"), ERegistryException) << "a string is not an integer";
    EXPECT_THROW(reg.ReadString(L"Palette"), ERegistryException) << "an integer is not a string";
    EXPECT_EQ(reg.GetValueNames().size(), 5u);
    EXPECT_TRUE(reg.DeleteValue(L"Negative"));
    EXPECT_FALSE(reg.ValueExists(L"Negative"));
    reg.CloseKey();
    EXPECT_TRUE(reg.KeyExists(key + L"\\Preferences"));
    EXPECT_TRUE(reg.DeleteKey(L"\\" + key));
    EXPECT_FALSE(reg.KeyExists(key));
}

struct BarsForm {
    TForm* form = new TForm(nullptr);
    TDock97* top;
    TDock97* left;
    TToolbar97* tools;
    TToolbar97* standard;
    BarsForm() {
        form->SetBounds(100, 100, 500, 400);
        top = new TDock97(form, dpTop);
        top->Name = L"FuncDock";
        top->SetParent(form);
        left = new TDock97(form, dpLeft);
        left->Name = L"LeftDock";
        left->SetParent(form);
        tools = MakeBar(L"Toolbar", (1u << dpLeft) | (1u << dpRight));
        standard = MakeBar(L"Funcbar", (1u << dpTop));
        form->Handle();
    }
    TToolbar97* MakeBar(const wchar_t* name, unsigned edges) {
        auto* bar = new TToolbar97(form, form);
        bar->Name = name;
        bar->DockableTo = edges;
        auto* p = new TPanel(form);
        p->SetBounds(0, 0, 40, 60);
        p->SetParent(bar);
        return bar;
    }
    ~BarsForm() { delete form; }
};

TEST_F(TestKey, ToolbarPositionsRoundTrip) {
    std::wstring base = key + L"\\Toolbars";
    {
        BarsForm f;
        EXPECT_FALSE(f.tools->DockTo(f.top)) << "the bar docks only left or right";
        ASSERT_TRUE(f.tools->DockTo(f.left, 0, 12));
        f.tools->Show();
        f.standard->Float(321, 234);
        f.standard->Hide();
        RegSaveToolbarPositions(f.form, base);
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(base + L"\\Toolbar", false));
    for (const wchar_t* v : {L"Rev", L"Visible", L"DockedTo", L"DockRow", L"DockPos", L"FloatLeft", L"FloatTop"})
        EXPECT_TRUE(reg.ValueExists(v)) << Narrow(v);
    EXPECT_EQ(reg.ReadString(L"DockedTo"), L"LeftDock");
    reg.CloseKey();

    BarsForm g;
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
    std::wstring base = key + L"\\Toolbars";
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(base + L"\\Toolbar", true));
        reg.WriteInteger(L"Rev", 1);  // another revision's layout
        reg.WriteBool(L"Visible", false);
        ASSERT_TRUE(reg.OpenKey(L"\\" + base + L"\\Funcbar", true));
        reg.WriteInteger(L"Rev", ToolbarPositionsRev);
        reg.WriteString(L"Visible", L"yes");  // ill-typed
    }
    BarsForm f;
    f.tools->Float(50, 60);
    f.tools->Show();
    f.standard->DockTo(f.top);
    f.standard->Show();
    RegLoadToolbarPositions(f.form, base);
    EXPECT_TRUE(f.tools->Visible());
    EXPECT_EQ(f.tools->Left(), 50);
    EXPECT_EQ(f.standard->DockedTo(), f.top);
    EXPECT_TRUE(f.standard->Visible());
}

TEST(IniFile, ValuesRoundTripAndDefaults) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::wstring name = std::wstring(dir) + L"qx_ini_test_" + std::to_wstring(GetCurrentProcessId()) + L".ini";
    {
        TIniFile ini(name);
        ini.WriteString(L"Paths", L"Fonts", L"C:\\fonts");
        ini.WriteInteger(L"Size", L"DefaultX", 640);
        ini.WriteBool(L"Size", L"Square", true);
        EXPECT_EQ(ini.ReadString(L"Paths", L"Fonts", L"x"), L"C:\\fonts");
        EXPECT_EQ(ini.ReadString(L"Paths", L"Missing", L"fallback"), L"fallback");
        EXPECT_EQ(ini.ReadInteger(L"Size", L"DefaultX", 1), 640);
        EXPECT_EQ(ini.ReadInteger(L"Paths", L"Fonts", 7), 7) << "text that is no number gives the default";
        EXPECT_TRUE(ini.ReadBool(L"Size", L"Square", false));
        EXPECT_TRUE(ini.SectionExists(L"Size"));
        ini.DeleteKey(L"Size", L"DefaultX");
        EXPECT_EQ(ini.ReadInteger(L"Size", L"DefaultX", 1), 1);
        ini.EraseSection(L"Size");
        EXPECT_FALSE(ini.SectionExists(L"Size"));
    }
    DeleteFileW(name.c_str());
}

}  // namespace
