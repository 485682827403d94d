/*
 * Takes the settings through loading, changing, saving and loading again, with stored values of
 * wrong type, size and range on the way. Most loops walk SettingsTable, so an entry added there is
 * tested with the rest. Env answers the questions put to the machine and the user with fixed
 * figures and records their order in asked. Load reads a real registry key named after the
 * process, while some tests hand a MemoryRegistry to LoadPreferencesFrom. The settings are shared
 * variables and controls of the form, so tests scramble them first to see what a load really sets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/main_form_fixture.h"
#include "application.h"
#include "exception.h"
#include "shell/main_form.h"
#include "registry.h"
#include "registry_values.h"
#include "settings/settings.h"
#include "shell/startup.h"
#include "view/view_control.h"

namespace {


// A value of the setting's type that differs from its default; n keeps the
// values of one type apart, so that two entries cannot share a variable or a
// key unnoticed.
SettingValue OtherValue(const Setting& s, int n) {
    switch (s.Type()) {
    case SettingType::Bool: return s.def.number == 0;
    case SettingType::Int: {
        // Inside the setting's range, which a stored value must keep to.
        const int v = s.def.number + 1000 + n;
        // When the sum passes the top of the range, the top itself is used, or the bottom if the
        // default is already the top. In a range of 0 to 10 a default of 5 gives 10 and a default
        // of 10 gives 0.
        return v <= s.def.highest ? v : (s.def.number == s.def.highest ? s.def.lowest : s.def.highest);
    }
    case SettingType::Swatch: return 0x102030 + n;  // neither white nor black
    case SettingType::String: return "C:\\folder " + std::to_string(n) + "\\";
    }
    return 0;
}

// Turns a value into text so that a failed comparison prints something readable. A Bool shows as
// true or false, so it never equals the number 1.
std::string Show(const SettingValue& v) {
    if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    if (auto* i = std::get_if<int>(&v)) return std::to_string(*i);
    return std::get<std::string>(v);
}

// 3,000,000 KB free: 750,000 clusters of 8 sectors of 512 bytes.
constexpr uint32_t kFreeClusters = 750000;
constexpr uint64_t kTotalPhysical = 12ull << 30;  // 12 GiB: 4,194,304 KB a third

// A fresh main window per test (the fixture puts the settings back); the
// settings live under a key of the test's own.
struct SettingsTest : MainFormTest {
    std::string top = "Software\\QuillixSettingsTest" + std::to_string(GetCurrentProcessId());
    std::string base = top + "\\QX\\";

    // What the loader asked of the machine and the user, in order.
    std::vector<std::string> asked;
    // The root last passed to diskFreeSpace, kept to show which drive was measured.
    std::string diskRoot;
    // Read when askLevel is called, so a test may change it up to the moment it loads.
    int levelAnswer = 1;
    bool diskAnswers = true;

    // The callbacks hold a pointer to this fixture, so the environment must not outlive the test.
    SettingsEnvironment Env() {
        SettingsEnvironment env;
        env.createLanguage = [this] {
            asked.push_back("language");
            // Checked inside the callback, because only there can it be seen that the language was
            // read before Lang is created.
            EXPECT_EQ(Language, expectedLanguage) << "Lang comes after \"Language\" is read";
        };
        env.askLevel = [this] {
            asked.push_back("level");
            return levelAnswer;
        };
        env.tempFolder = [this] {
            asked.push_back("temp");
            return std::string("D:\\Temp\\");
        };
        env.totalPhysicalMemory = [this] {
            asked.push_back("memory");
            return kTotalPhysical;
        };
        env.diskFreeSpace = [this](const std::string& root, uint32_t& spc, uint32_t& bps, uint32_t& free) {
            asked.push_back("disk");
            diskRoot = root;
            spc = 8, bps = 512, free = kFreeClusters;
            return diskAnswers;
        };
        return env;
    }
    // A test that stores another language must change this before it loads.
    std::string expectedLanguage = "English";

    void Load() { LoadSettingsFrom(form, base, Env()); }

    // Makes the key if needed and leaves reg on it, so that further reads and writes through the
    // same reg go to Preferences.
    TRegistry& Prefs(TRegistry& reg) {
        EXPECT_TRUE(reg.OpenKey("\\" + base + "Preferences", true));
        return reg;
    }
    // Calls the system directly, so a test can store any type with any number of bytes, including
    // pairs that do not fit together.
    void SetRaw(const char* name, DWORD type, const void* data, DWORD size) {
        TRegistry reg;
        ASSERT_EQ(RegSetValueExW(Prefs(reg).CurrentKey(), Utf8ToWide(name).c_str(), 0, type,
                                 static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
    }
    void SetString(const char* name, const char* text) {
        const std::wstring wide = Utf8ToWide(text);
        // The size is in bytes and counts the closing NUL, as Windows expects for REG_SZ.
        SetRaw(name, REG_SZ, wide.c_str(), DWORD((wide.size() + 1) * sizeof(wchar_t)));
    }
    void SetDword(const char* name, DWORD v) { SetRaw(name, REG_DWORD, &v, sizeof(v)); }

    // Every setting away from its default (strings "stale"), so that a default
    // must be set.
    void Scramble() {
        int n = 0;
        // The count n moves on only for settings that are not strings, as the other branch is not
        // evaluated for them.
        for (const Setting& s : SettingsTable())
            AssignValue(s, form, s.Type() == SettingType::String ? SettingValue("stale") : OtherValue(s, ++n));
        // Set on its own, so that a load has to clear it when nothing is stored.
        MinToTaskbar = true;
    }
    // What an absent setting becomes, asked of an environment of its own so
    // that the test's record of questions stays as the loader left it.
    std::optional<SettingValue> Default(const Setting& s) {
        std::vector<std::string> keep = asked;
        std::optional<SettingValue> v = DefaultValue(s, Env());
        asked = keep;
        return v;
    }

    ~SettingsTest() override {
        TRegistry reg;
        reg.DeleteKey("\\" + top);
    }
};

TEST_F(SettingsTest, FirstStartTakesEveryDefault) {
    Scramble();
    // Moved away from the corner, so that the 0, 0 expected below must come from the load.
    form->SetLeft(50);
    form->SetTop(60);
    Load();
    for (const Setting& s : SettingsTable()) {
        std::optional<SettingValue> def = Default(s);
        // A setting without a default keeps what it had, which Scramble made "stale" for strings.
        EXPECT_EQ(Show(CurrentValue(s, form)), def ? Show(*def) : "stale") << s.name;
    }
    // The figures a user meets, whatever the table says.
    EXPECT_FALSE(MinToTaskbar);
    EXPECT_FALSE(MinToTaskbarNext);
    EXPECT_FALSE(Clipping);
    EXPECT_TRUE(ResizeNeigh);
    EXPECT_TRUE(ShowTOD);
    EXPECT_EQ(Palette, 8);
    EXPECT_EQ(MRUFiles, 6);
    EXPECT_EQ(DefPal, "stale") << "an absent \"DefPal\" is not read";
    EXPECT_EQ(AdobeLoc, "stale") << "an absent \"AdobeLoc\" is not read";
    EXPECT_EQ(ImageDir, "");
    EXPECT_EQ(BrushDir, "");
    EXPECT_EQ(Language, "English");
    EXPECT_EQ(Level, 1) << "the answer to the level question";
    EXPECT_EQ(UndoDir, "D:\\Temp\\");
    // Both budgets are a third in kilobytes: 12 GiB is 12,582,912 KB, which gives 4,194,304, and
    // the 3,000,000 KB free on the disk give 1,000,000.
    EXPECT_EQ(UndoMem, 4194304);
    EXPECT_EQ(UndoDisk, 1000000);
    EXPECT_EQ(diskRoot, "D:\\") << "measured on the undo folder's drive";
    EXPECT_EQ(form->DrawCol->Color(), clWhite);
    EXPECT_EQ(form->BackCol->Color(), clBlack);
    EXPECT_EQ(form->Left(), 0);
    EXPECT_EQ(form->Top(), 0);
    // The order matters for the last three: the undo folder has to be known before the disk is
    // measured, since its drive is the one asked about.
    EXPECT_EQ(asked, (std::vector<std::string>{"language", "level", "temp", "memory", "disk"}));
    TRegistry reg;
    EXPECT_TRUE(reg.KeyExists(base + "MainForm")) << "missing keys are made when opened";
    EXPECT_TRUE(reg.KeyExists(base + "Preferences"));
}

TEST_F(SettingsTest, ShutdownAfterFirstStartWritesEverythingButLanguage) {
    Load();
    SaveSettingsTo(form, base);
    TRegistry reg;
    std::vector<std::string> names = Prefs(reg).GetValueNames();
    // The full list of value names. A setting that is to be saved under a new name must be added
    // here as well.
    std::vector<std::string> expected = {
        "Level",      "Clipping",    "OptimBrush", "InstBrush",  "AntiAlias",   "FixRefresh", "ResizeNeigh",
        "AlwaysDock", "FlatIcons",   "MaxQX",      "MinToTaskbar", "ColorInHex", "AutoLoadPalette",
        "Palette",    "DrawCol",     "BgndCol",    "BackupFiles", "DefPal",     "AutoReload", "CacheThumbs",
        "MRUFiles",   "UndoDir",     "UndoMem",    "UndoDisk",   "UseQXC",      "UseAdobe",   "AdobeLoc",
        "ShowTOD",    "TODIndex",    "DefFileExt", "ImageDir",   "BrushDir"};
    // The registry promises no order for its values, so both lists are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(reg.ReadInteger("DrawCol"), 0xFFFFFF);
    EXPECT_EQ(reg.ReadInteger("Palette"), 8);
    EXPECT_EQ(reg.ReadInteger("ResizeNeigh"), 1) << "a boolean is stored as 0 or 1";
    EXPECT_EQ(reg.ReadInteger("Clipping"), 0);

    // The save has stored the level, so this second load must find it and not ask again.
    asked.clear();
    Load();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "level"), 0) << "the level question is asked once";

    // Moves reg from Preferences to the window's key. The false means that the key is not made
    // here, so this fails if the save did not write it.
    ASSERT_TRUE(reg.OpenKey("\\" + base + "MainForm", false));
    EXPECT_EQ(reg.ReadInteger("Left"), form->Left());
    EXPECT_FALSE(reg.ReadBool("Maximized"));
    EXPECT_TRUE(reg.KeyExists("\\" + base + "Toolbars\\" + form->Toolbar->Name));
    EXPECT_TRUE(reg.KeyExists("\\" + base + "Toolbars\\" + form->Palettebar->Name));
    EXPECT_TRUE(form->Toolbar->Floating());
    EXPECT_TRUE(form->Palettebar->Floating());
    EXPECT_FALSE(form->Toolbar->Visible()) << "the bars are hidden at shutdown";
    EXPECT_FALSE(form->Palettebar->Visible());
}

TEST_F(SettingsTest, EveryValueSurvivesARestart) {
    // Runs parallel to SettingsTable: entry i is the value chosen for setting i, and the loops
    // below rely on that.
    std::vector<SettingValue> chosen;
    int n = 0;
    for (const Setting& s : SettingsTable()) {
        chosen.push_back(OtherValue(s, ++n));
        AssignValue(s, form, chosen.back());
        // The createLanguage callback compares Language with expectedLanguage, so the fixture has
        // to learn the name chosen here.
        if (s.variable == SettingVariable(&Language)) expectedLanguage = std::get<std::string>(chosen.back());
    }
    form->SetLeft(123);
    form->SetTop(45);
    SaveSettingsTo(form, base);

    TRegistry reg;
    Prefs(reg);
    for (size_t i = 0; i < chosen.size(); ++i) {
        const Setting& s = SettingsTable()[i];
        // Settings marked as saved are skipped. The others must be absent after SaveSettingsTo,
        // and the test then writes them itself. They have to be strings, because std::get throws
        // for any other kind.
        if (s.saved) continue;
        EXPECT_FALSE(reg.ValueExists(s.key)) << s.name << " is written elsewhere";
        // As the dialog that owns it writes it.
        reg.WriteString(s.key, std::get<std::string>(chosen[i]));
    }
    reg.CloseKey();

    Scramble();
    // Scramble has just set this to true; it is cleared so that the true found after the load can
    // come only from the stored choice.
    MinToTaskbar = false;
    form->SetLeft(0);
    form->SetTop(0);
    Load();

    // Read through the table again, so a value that landed in another setting's variable or under
    // another's key shows up by name.
    for (size_t i = 0; i < chosen.size(); ++i)
        EXPECT_EQ(Show(CurrentValue(SettingsTable()[i], form)), Show(chosen[i])) << SettingsTable()[i].name;
    EXPECT_TRUE(MinToTaskbar) << "the stored choice is the run's";
    EXPECT_EQ(form->Left(), 123);
    EXPECT_EQ(form->Top(), 45);
    EXPECT_EQ(asked, (std::vector<std::string>{"language"})) << "nothing is measured or asked when stored";
}

TEST_F(SettingsTest, ColoursAreStoredAsPixelValues) {
    form->DrawCol->SetColor(0x332211);  // class-library colours: blue 0x33, green 0x22, red 0x11
    form->BackCol->SetColor(0xCCBBAA);
    SaveSettingsTo(form, base);
    TRegistry reg;
    // The two forms have their red and blue bytes swapped: the class library keeps red lowest, the
    // stored pixel value keeps it highest, so 0x332211 is stored as 0x112233.
    EXPECT_EQ(Prefs(reg).ReadInteger("DrawCol"), 0x112233);
    EXPECT_EQ(reg.ReadInteger("BgndCol"), 0xAABBCC);
    // Both are set to black first, so the colours checked below have to come from the registry.
    form->DrawCol->SetColor(0);
    form->BackCol->SetColor(0);
    Load();
    EXPECT_EQ(form->DrawCol->Color(), 0x332211);
    EXPECT_EQ(form->BackCol->Color(), 0xCCBBAA);
}

TEST_F(SettingsTest, ValuesOfTheWrongTypeFallBackToTheirDefaults) {
    const BYTE blob[3] = {1, 2, 3};
    // The writers are plain function pointers and their lambdas capture nothing, so the fixture
    // and the bytes are passed in as arguments.
    struct Malformed {
        const char* what;
        void (*write)(SettingsTest& t, const Setting& s, const BYTE* blob);
    } cases[] = {
        {"numbers as text, texts as numbers",
         [](SettingsTest& t, const Setting& s, const BYTE*) {
             if (s.Type() == SettingType::String) t.SetDword(s.key, 7);
             else t.SetString(s.key, "1");
         }},
        {"bytes", [](SettingsTest& t, const Setting& s, const BYTE* b) { t.SetRaw(s.key, REG_BINARY, b, 3); }},
    };
    for (const Malformed& c : cases) {
        // Every setting is written in each round, so the second round replaces all that the first
        // one stored.
        for (const Setting& s : SettingsTable()) c.write(*this, s, blob);
        Scramble();
        levelAnswer = 0;
        asked.clear();
        ASSERT_NO_THROW(Load()) << c.what;
        for (const Setting& s : SettingsTable()) {
            // Default uses the same levelAnswer as the load, so both agree on Level. Settings
            // without a default must still show "stale": a malformed value is treated like an
            // absent one.
            std::optional<SettingValue> def = Default(s);
            EXPECT_EQ(Show(CurrentValue(s, form)), def ? Show(*def) : "stale") << c.what << ": " << s.name;
        }
        EXPECT_EQ(Language, "English") << c.what;
        EXPECT_EQ(Palette, 8) << c.what;
        EXPECT_EQ(form->DrawCol->Color(), clWhite) << c.what;
        // A malformed level counts as no level, so the user is asked, and asked only once.
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "level"), 1) << c.what;
    }
}

TEST_F(SettingsTest, ValuesOfTheWrongSizeOrRangeFallBackToTheirDefaults) {
    using Raw = std::optional<std::pair<uint32_t, std::vector<uint8_t>>>;
    const std::vector<uint8_t> longText(regvalue::kMaxStringBytes + 2, 'a');
    // Lays a number out as four bytes, lowest first. It takes 64 bits so that one below the lowest
    // or above the highest value cannot overflow on the way in; -1 comes out as four bytes of FF.
    const auto number = [](int64_t v) {
        std::vector<uint8_t> b;
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint64_t(v) >> (8 * i)));
        return b;
    };
    struct Malformed {
        const char* what;
        std::function<Raw(const Setting&)> raw;  // nullopt: the value is absent
    } cases[] = {
        {"numbers of two bytes, texts past the longest path",
         [&](const Setting& s) -> Raw {
             if (s.Type() == SettingType::String) return std::pair{regvalue::kString, longText};
             return std::pair{regvalue::kDword, std::vector<uint8_t>{1, 0}};
         }},
        {"numbers of eight bytes, lists of texts",
         [&](const Setting& s) -> Raw {
             // Type 7 is a list of texts. The bytes hold a proper list of one entry, so it is the
             // type that makes it unusable.
             if (s.Type() == SettingType::String) return std::pair{7u, std::vector<uint8_t>{'a', 0, 0, 0, 0, 0}};
             return std::pair{regvalue::kDword, std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}};
         }},
        {"numbers just below their range",
         [&](const Setting& s) -> Raw {
             // No number lies below INT_MIN, and Bool and String settings have no range to leave,
             // so for these the value is left out and the default is expected all the same.
             if (s.def.lowest == INT_MIN || s.Type() == SettingType::Bool || s.Type() == SettingType::String)
                 return std::nullopt;
             return std::pair{regvalue::kDword, number(int64_t(s.def.lowest) - 1)};
         }},
        {"numbers just above their range",
         [&](const Setting& s) -> Raw {
             // The same at the upper end, where INT_MAX leaves no room for a larger number.
             if (s.def.highest == INT_MAX || s.Type() == SettingType::Bool || s.Type() == SettingType::String)
                 return std::nullopt;
             return std::pair{regvalue::kDword, number(int64_t(s.def.highest) + 1)};
         }},
    };
    for (const Malformed& c : cases) {
        // A new registry for each case, so that values left out in this case are really absent and
        // not left over from the one before.
        MemoryRegistry reg;
        for (const Setting& s : SettingsTable())
            if (Raw raw = c.raw(s)) reg.Set(s.key, raw->first, raw->second);
        Scramble();
        levelAnswer = 0;
        asked.clear();
        ASSERT_NO_THROW(LoadPreferencesFrom(form, reg, Env())) << c.what;
        for (const Setting& s : SettingsTable()) {
            std::optional<SettingValue> def = Default(s);
            EXPECT_EQ(Show(CurrentValue(s, form)), def ? Show(*def) : "stale") << c.what << ": " << s.name;
        }
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "level"), 1) << c.what;
    }
}

TEST_F(SettingsTest, NumbersAtTheEdgesOfTheirRangesAreRead) {
    // Values that lie just inside, the counterpart of the test above: there one step outside a
    // range is refused, here the ends themselves must be taken.
    const std::pair<const char*, int> cases[] = {{"Level", 1},   {"Level", 0},          {"Palette", 1},
                                                 {"MRUFiles", 0}, {"UndoMem", INT_MAX}, {"DrawCol", 0xFFFFFF},
                                                 {"BgndCol", 0}};
    for (const auto& [key, stored] : cases) {
        // Holds this one value only, so all other settings take their absent course during the
        // load.
        MemoryRegistry reg;
        reg.SetInteger(key, stored);
        Scramble();
        LoadPreferencesFrom(form, reg, Env());
        // Compared as strings, since two equal texts behind char pointers need not share an
        // address.
        const auto s = std::find_if(SettingsTable().begin(), SettingsTable().end(),
                                    [&](const Setting& setting) { return std::string(setting.key) == key; });
        // Has to stop the test here, because the next line reads through the iterator.
        ASSERT_NE(s, SettingsTable().end()) << key;
        // Colours show as decimal numbers too, so 0xFFFFFF is compared as 16777215.
        EXPECT_EQ(Show(CurrentValue(*s, form)), std::to_string(stored)) << key;
    }
}

TEST_F(SettingsTest, TheRealRegistryRefusesOddSizesToo) {
    const BYTE two[2] = {1, 0};
    const std::wstring withNul = std::wstring(L"C:\\Undo") + L'\0' + L"junk";
    for (const Setting& s : SettingsTable()) {
        // Twelve characters are 24 bytes, and one more is written to make the size odd. That byte
        // is the first half of the string's own terminator, so the read stays inside its memory.
        if (s.Type() == SettingType::String) SetRaw(s.key, REG_SZ, withNul.data(), DWORD(withNul.size() * 2 + 1));
        else SetRaw(s.key, REG_DWORD, two, sizeof two);
    }
    Scramble();
    levelAnswer = 0;
    // Language is one of the strings just written, so the callback has to expect this text as
    // well.
    expectedLanguage = "C:\\Undo";
    ASSERT_NO_THROW(Load());
    for (const Setting& s : SettingsTable()) {
        if (s.Type() == SettingType::String) {
            // Text ends at its first NUL; the odd last byte is no character.
            EXPECT_EQ(Show(CurrentValue(s, form)), "C:\\Undo") << s.name;
        } else {
            std::optional<SettingValue> def = Default(s);
            // Unlike the strings, every other setting must have a default; without this check the
            // next line would read an empty value.
            ASSERT_TRUE(def) << s.name;
            EXPECT_EQ(Show(CurrentValue(s, form)), Show(*def)) << s.name;
        }
    }
}

TEST_F(SettingsTest, MainWindowPlacement) {
    // The three values count only together: if one is missing, the window goes to 0, 0 and is not
    // maximised, even when the others are there.
    struct Case {
        const char* what;
        bool left, top;
        DWORD maximized;  // 2: absent
        int expectLeft, expectTop;
        bool expectMaximized;
    } cases[] = {
        {"all present", true, true, 0, 140, 90, false},
        {"maximised", true, true, 1, 140, 90, true},
        {"no Left: origin, never maximised", false, true, 1, 0, 0, false},
        {"no Top", true, false, 1, 0, 0, false},
        {"no Maximized: a failed read all the same", true, true, 2, 0, 0, false},
    };
    for (const Case& c : cases) {
        {
            TRegistry reg;
            // Clears what the previous case stored, so that a value this case leaves out is really
            // absent.
            reg.DeleteKey("\\" + base + "MainForm");
            ASSERT_TRUE(reg.OpenKey("\\" + base + "MainForm", true));
            if (c.left) reg.WriteInteger("Left", 140);
            if (c.top) reg.WriteInteger("Top", 90);
            if (c.maximized != 2) reg.WriteBool("Maximized", c.maximized != 0);
        }
        form->SetWindowState(wsNormal);
        // 33 and 44 appear in no expected result, so a load that leaves the position alone is
        // noticed.
        form->SetLeft(33);
        form->SetTop(44);
        Load();
        EXPECT_EQ(form->WindowState() == wsMaximized, c.expectMaximized) << c.what;
        // A shown window that is maximised sits elsewhere: the position read
        // is the one it takes when restored.
        form->SetWindowState(wsNormal);
        EXPECT_EQ(form->Left(), c.expectLeft) << c.what;
        EXPECT_EQ(form->Top(), c.expectTop) << c.what;
    }
}

// Two variables share this choice: MinToTaskbarNext is what the user picks and what is stored,
// while MinToTaskbar is what the run goes by and changes only at a load.
TEST_F(SettingsTest, TaskbarChoiceTakesEffectAtTheNextStart) {
    Load();
    ASSERT_FALSE(MinToTaskbar);
    MinToTaskbarNext = true;  // the Preferences dialog
    SaveSettingsTo(form, base);
    EXPECT_FALSE(MinToTaskbar) << "fixed for the run";
    TRegistry reg;
    EXPECT_EQ(Prefs(reg).ReadInteger("MinToTaskbar"), 1);
    // Stands for the next start of the program, where the stored choice reaches both variables.
    Load();
    EXPECT_TRUE(MinToTaskbar);
    EXPECT_TRUE(MinToTaskbarNext);
}

TEST_F(SettingsTest, LevelAskedOnlyWhenAbsent) {
    struct Case {
        int stored;  // -1: absent
        int answer;
        int expect;
        int asks;
    } cases[] = {{-1, 1, 1, 1}, {-1, 0, 0, 1}, {0, 1, 0, 0}, {1, 0, 1, 0}};
    // Where a level is stored, the answer is set to the opposite one, so a loader that asked
    // anyway would end up with the wrong level.
    for (const Case& c : cases) {
        TRegistry reg;
        // The key is shared by all rounds, so the level of the round before has to go first.
        Prefs(reg).DeleteValue("Level");
        if (c.stored >= 0) reg.WriteInteger("Level", c.stored);
        asked.clear();
        levelAnswer = c.answer;
        // Neither a stored value nor an answer in the table is 9, so the level checked below must
        // have been set by the load.
        Level = 9;
        Load();
        EXPECT_EQ(Level, c.expect) << c.stored << " " << c.answer;
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "level"), c.asks) << c.stored;
    }
}

TEST_F(SettingsTest, ReadersTakeTheDefaultUnlessAnIntegerIsThere) {
    SetDword("Five", 5);
    SetDword("Zero", 0);
    SetString("Text", "5");
    TRegistry reg;
    Prefs(reg);
    // Each name is read three times with different defaults. A stored number decides both Bools, 5
    // as true and 0 as false, while text or nothing leaves the default; "5" as text is not
    // converted.
    struct Case {
        const char* name;
        int expectInt;     // default 42
        bool expectFalse;  // default false
        bool expectTrue;   // default true
    } cases[] = {
        {"Five", 5, true, true}, {"Zero", 0, false, false}, {"Text", 42, false, true}, {"Absent", 42, false, true}};
    for (const Case& c : cases) {
        int i = -1;
        // Each variable starts as the opposite of its default, so a reader that writes nothing
        // when the value is missing is caught.
        bool a = true, b = false;
        ReadIntDefault(reg, c.name, &i, 42);
        ReadBoolDefault(reg, c.name, &a, false);
        ReadBoolDefault(reg, c.name, &b, true);
        EXPECT_EQ(i, c.expectInt) << c.name;
        EXPECT_EQ(a, c.expectFalse) << c.name;
        EXPECT_EQ(b, c.expectTrue) << c.name;
    }
}

TEST(UndoBudgets, DiskDefaultFromTheUndoFolderDrive) {
    // The result is a third of the free kilobytes. For E: that is 4096 * 100,000,000 bytes, or
    // 400,000,000 KB, which gives 133,333,333. For the share it is 3 clusters of 4 KB, or 12 KB,
    // which gives 4. More than an int can hold stops at INT_MAX.
    struct Case {
        const char* undoDir;
        uint32_t sectorsPerCluster, bytesPerSector, freeClusters;
        bool answers;
        const char* root;
        int expect;
    } cases[] = {
        {"C:\\Temp\\", 8, 512, 750000, true, "C:\\", 1000000},           // 3,000,000 KB free
        {"E:\\swap", 1, 4096, 100000000, true, "E:\\", 133333333},       // 400 GB: past 32 bits
        {"F:\\", 64, 4096, 4000000000u, true, "F:\\", INT_MAX},          // beyond what the setting holds
        {"\\\\srv\\share\\undo\\", 8, 512, 3, true, "\\\\srv\\share\\", 4},
        {"", 8, 512, 750000, true, "\\", 1000000},                       // no folder: the current drive
        {"Q:\\gone\\", 8, 512, 750000, false, "Q:\\", 0},                // cannot be asked
        {"C:\\", 8, 512, 0, true, "C:\\", 0},
    };
    for (const Case& c : cases) {
        std::string root;
        SettingsEnvironment env;
        env.diskFreeSpace = [&](const std::string& r, uint32_t& spc, uint32_t& bps, uint32_t& free) {
            // Recorded even when the answer is a failure, so the Q: row still checks which root
            // was asked for.
            root = r;
            spc = c.sectorsPerCluster, bps = c.bytesPerSector, free = c.freeClusters;
            return c.answers;
        };
        EXPECT_EQ(UndoDiskDefault(c.undoDir, env), c.expect) << c.undoDir;
        EXPECT_EQ(root, c.root) << c.undoDir;
    }
}

TEST(UndoBudgets, MemoryDefaultIsAThirdInKilobytes) {
    struct Case {
        uint64_t bytes;
        int expect;
    } cases[] = {{0, 0}, {3072, 1}, {3ull << 30, 1048576}, {(1ull << 32) - 1, 1398101}, {1ull << 60, INT_MAX}};
    // The bytes are divided by 1024 and by 3 and rounded down: one byte short of 4 GiB gives
    // 1398101. The largest row would pass the range of an int and stops at INT_MAX.
    for (const Case& c : cases) EXPECT_EQ(UndoMemDefault(c.bytes), c.expect) << c.bytes;
}

TEST(UndoBudgets, RealMachineGivesPlausibleFigures) {
    // The real callbacks of the machine running the test. Their figures differ from one machine to
    // another, so only lower limits and the closing backslash are checked.
    SettingsEnvironment env = SettingsEnvironment::System();
    std::string temp = env.tempFolder();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '\\');
    EXPECT_GT(env.totalPhysicalMemory(), 16ull << 20);
    EXPECT_GT(UndoDiskDefault(temp, env), 0) << "the temporary folder's drive has room";
}

}  // namespace
