// Brace constants, the command line, paths, temporary names and WININIT.INI
// as tables.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "braces.h"
#include "command_line.h"
#include "file_ops.h"
#include "setup_errors.h"
#include "setup_text.h"

using namespace setup;

namespace {

// Folders for the brace tests. The user's folders lie on U: and the shared ones on S:, so an
// expected text shows which list a constant was taken from. Both lists keep the same order:
// desktop, start menu, programs, startup, send-to, fonts. Tests that need a missing folder take a
// copy and blank one entry.
SetupFolders SampleFolders() {
    SetupFolders f;
    // A drive root ends in a backslash already, which is what makes the {src}\SETUP.1 row a test
    // of joining.
    f.SourceDir = "D:\\";
    f.TempDir = "C:\\Temp\\rv-00001.tmp";
    f.AppDir = "C:\\Program Files\\Quillix";
    f.WinDir = "C:\\Windows";
    f.SysDir = "C:\\Windows\\System32";
    f.SysDrive = "C:";
    f.ProgFilesDir = "C:\\Program Files";
    f.ComFilesDir = "C:\\Program Files\\Common Files";
    f.FontsDir = "C:\\Windows\\Fonts";
    // The group name carries its own backslash. Put after a folder it gives S:\Programs\Quillix\,
    // so {group}\Quillix must drop one backslash, while {groupname}\x keeps both.
    f.GroupName = "Quillix\\";
    // The last entry is empty on purpose: {fonts} must then give FontsDir, and not the S:\Fonts of
    // the shared list below.
    f.UserFolders = {"U:\\Desktop", "U:\\Start", "U:\\Programs", "U:\\StartUp", "U:\\SendTo", ""};
    f.SharedFolders = {"S:\\Desktop", "S:\\Start", "S:\\Programs", "S:\\StartUp", "S:\\SendTo", "S:\\Fonts"};
    return f;
}

// Environment lookup handed to ResolveBraces, so that results do not depend on the machine. An
// unknown name gives an empty text, which is why [{%MISSING}] becomes [] instead of raising as an
// unknown constant does. ROOT ends in a backslash to test joining for variables too.
std::string Env(const std::string& name) {
    static const std::map<std::string, std::string> vars = {{"HOME", "C:\\Users\\qx"}, {"ROOT", "E:\\"}};
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
}

// The folders are taken by value and the default is built anew for each call, so no case can
// change what the next one sees.
std::string Resolve(const std::string& text, SetupFolders f = SampleFolders()) { return ResolveBraces(text, f, Env); }

} // namespace

TEST(Braces, ConstantsTable) {
    // Doubled braces are taken in pairs from the left: in {{app} the first two give one brace and
    // app} is then plain text, and {{{{ is two pairs and gives two braces.
    const std::pair<const char*, const char*> cases[] = {
        {"{src}\\SETUP.1", "D:\\SETUP.1"},  // a drive root never gives two backslashes
        {"{tmp}\\x", "C:\\Temp\\rv-00001.tmp\\x"},
        {"{app}\\QUILLX.exe", "C:\\Program Files\\Quillix\\QUILLX.exe"},
        {"{win}|{sys}|{sd}", "C:\\Windows|C:\\Windows\\System32|C:"},
        {"{pf}+{cf}", "C:\\Program Files+C:\\Program Files\\Common Files"},
        {"{groupname}\\x", "Quillix\\\\x"},  // the group name keeps a following backslash
        {"{group}\\Quillix", "S:\\Programs\\Quillix\\Quillix"},  // the group's own backslash is enough
        {"{userdesktop};{userstartmenu};{userprograms};{userstartup};{sendto}",
         "U:\\Desktop;U:\\Start;U:\\Programs;U:\\StartUp;U:\\SendTo"},
        {"{commondesktop};{commonstartmenu};{commonprograms};{commonstartup}",
         "S:\\Desktop;S:\\Start;S:\\Programs;S:\\StartUp"},
        {"{fonts}\\a.fon", "C:\\Windows\\Fonts\\a.fon"},  // empty user fonts: FontsDir
        {"a{\\}b", "a\\b"},
        {"{\\}\\", "\\\\"},
        {"{%HOME}\\docs", "C:\\Users\\qx\\docs"},
        {"{%ROOT}\\x", "E:\\x"},
        {"[{%MISSING}]", "[]"},
        {"{{app}", "{app}"},   // a doubled brace is a literal brace
        {"{{{{", "{{"},
        {"x{}y", "x{}y"},      // an empty name stays
        {"no braces", "no braces"},
        {"open { only", "open { only"},
        {"close } only", "close } only"},
        {"{app}{app}", "C:\\Program Files\\QuillixC:\\Program Files\\Quillix"},
        {"", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(Resolve(in), out) << in;
}

TEST(Braces, ValuesAreNotScannedAgain) {
    SetupFolders f = SampleFolders();
    // A second scan of the result would find {win} in the value and give C:\C:\Windows.
    f.AppDir = "C:\\{win}";
    EXPECT_EQ(Resolve("{app}", f), "C:\\{win}");
}

TEST(Braces, AppAtADriveRootGivesOneBackslash) {
    SetupFolders f = SampleFolders();
    // Plain joining would give C:\\QUILLX.exe: the folder ends in a backslash and the text after
    // the constant begins with one.
    f.AppDir = "C:\\";
    EXPECT_EQ(Resolve("{app}\\QUILLX.exe", f), "C:\\QUILLX.exe");
}

TEST(Braces, UnknownOrEmptyConstantsRaise) {
    SetupFolders noGroup = SampleFolders();
    // Entry 2 is the shared programs folder, on which {group} is built. Without it the group name
    // alone would be a relative path, so resolving must raise.
    noGroup.SharedFolders[2] = "";
    SetupFolders noApp = SampleFolders();
    noApp.AppDir = "";
    SetupFolders noDesktop = SampleFolders();
    noDesktop.UserFolders[0] = "";
    SetupFolders noFonts = SampleFolders();
    // The user's fonts entry is empty in the sample already, so this takes away the last folder
    // {fonts} may use. The shared S:\Fonts is still set and must not be used instead.
    noFonts.FontsDir = "";
    // {APP}, {App} and { app} come with the full sample folders: they fail on the name alone, as
    // constants are matched with their case and blanks.
    const std::pair<const char*, SetupFolders> cases[] = {
        {"{APP}", SampleFolders()},     {"{App}", SampleFolders()},   {"{unknown}", SampleFolders()},
        {"{group}", noGroup},           {"{app}", noApp},             {"{userdesktop}", noDesktop},
        {"{fonts}", noFonts},           {"{ app}", SampleFolders()},
    };
    for (const auto& [text, folders] : cases) {
        try {
            Resolve(text, folders);
            // Reached only when nothing was thrown. ADD_FAILURE does not leave the test, so the
            // remaining rows still run.
            ADD_FAILURE() << text << " resolved";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Internal error C100") << text;
        }
    }
}

TEST(CommandLine, TailAfterTheProgramName) {
    // A blank ends the program name only outside quotes, and quotes may open in the middle of it:
    // C:\a"b c"d.exe is one name. The blanks after the name belong to neither part.
    const std::pair<const char*, const char*> cases[] = {
        {"Setup.exe /SL a", "/SL a"},
        {"\"C:\\My Apps\\Setup.exe\"   /DIR=x", "/DIR=x"},
        {"C:\\a\"b c\"d.exe rest", "rest"},
        {"Setup.exe", ""},
        {"", ""},
    };
    for (auto [line, tail] : cases) EXPECT_EQ(CommandTail(line), tail) << line;
}

TEST(CommandLine, TokensTable) {
    // Quotes group characters and are dropped, without ending a token: "a b"c" d" is a b, c and a
    // blank with d, joined to a bc d.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"/DIR=\"C:\\My Apps\" /SL", {"/DIR=C:\\My Apps", "/SL"}},
        {"  a\tb\r\nc  ", {"a", "b", "c"}},
        {"\"\" a", {"a"}},                   // a pair of quotes is skipped
        {"\"a b\"c\" d\"", {"a bc d"}},
        {"\"unterminated run", {"unterminated run"}},
        {"a \" \" b", {"a", " ", "b"}},  // a quoted blank is a token
        {"a \"", {"a"}},                  // nothing from the first empty token on
        {"x \"\"\"\" y", {"x", "y"}},
        {"", {}},
    };
    for (const auto& [tail, tokens] : cases) EXPECT_EQ(ParamsOf(tail), tokens) << tail;

    // NextParam also returns the position to go on from. Handing it back as the start of the next
    // call walks along the line.
    auto [first, next] = NextParam("/DIR=\"C:\\My Apps\" /SL", 0);
    EXPECT_EQ(first, "/DIR=C:\\My Apps");
    EXPECT_EQ(NextParam("/DIR=\"C:\\My Apps\" /SL", next).first, "/SL");
}

TEST(CommandLine, TokensStopAt4096Characters) {
    // The token keeps 4096 letters, but the position must pass the whole run of 5000. Otherwise
    // the 904 letters left over would come back as a token of their own before b.
    std::string tail = std::string(5000, 'a') + " b";
    auto [token, next] = NextParam(tail, 0);
    EXPECT_EQ(token, std::string(4096, 'a'));
    EXPECT_EQ(NextParam(tail, next).first, "b");  // the rest of the long token was skipped
    // The limit is on the token, not on each quoted part: 3000 and 3000 characters join to 6000
    // and are cut to 4096.
    std::string quoted = "\"" + std::string(3000, 'q') + "\"" + std::string(3000, 'r');
    EXPECT_EQ(NextParam(quoted, 0).first.size(), 4096u);
}

TEST(CommandLine, SwitchesTable) {
    // The expected values stand in the order HasSl, SlFile, SourceDir, SetupOffset,
    // DiskDataOffset, DirParam, GroupParam, Silent. Rows that leave out the last one expect Setup
    // not to be silent.
    struct Case {
        std::vector<std::string> params;
        SetupCommand expected;
    };
    const std::string exe = "C:\\Install\\Setup.exe";
    // SourceDir is the folder of the program, or of the /SL file when /SL is accepted. /SL needs
    // three parameters after it; with two it is passed over and they are still read as switches,
    // as /DIR=a and /GROUP=b show. A second /SL changes nothing, while the last /DIR= wins. Unlike
    // /SL, the names /DIR=, /GROUP= and /SILENT match in either case, but /SILENT must be the
    // whole parameter.
    const Case cases[] = {
        {{exe}, {false, "", "C:\\Install", 0, 0, "", ""}},
        {{"C:\\Setup.exe"}, {false, "", "C:\\", 0, 0, "", ""}},
        {{exe, "/SL", "E:\\data\\SETUP.0", "1024", "0"}, {true, "E:\\data\\SETUP.0", "E:\\data", 1024, 0, "", ""}},
        {{exe, "/SL", "E:\\setup.exe", "100", "200", "/dir=X:\\a", "/Group=G"},
         {true, "E:\\setup.exe", "E:\\", 100, 200, "X:\\a", "G"}},
        {{exe, "/sl", "E:\\SETUP.0", "1", "2"}, {false, "", "C:\\Install", 0, 0, "", ""}},  // case-sensitive
        {{exe, "/SL", "E:\\SETUP.0", "1"}, {false, "", "C:\\Install", 0, 0, "", ""}},       // too few
        {{exe, "/SL", "/DIR=a", "/GROUP=b"}, {false, "", "C:\\Install", 0, 0, "a", "b"}},
        {{exe, "/DIR=first", "/DIR=second", "/GROUP=", "/other"}, {false, "", "C:\\Install", 0, 0, "second", ""}},
        {{exe, "/DIR", "/GROUPX=y", "/DIR=C:\\My Apps"}, {false, "", "C:\\Install", 0, 0, "C:\\My Apps", ""}},
        {{exe, "/SL", "F:\\s.0", "0", "0", "/SL", "x", "1", "2"}, {true, "F:\\s.0", "F:\\", 0, 0, "", ""}},
        {{exe, "/silent", "/GROUP=g"}, {false, "", "C:\\Install", 0, 0, "", "g", true}},
        {{exe, "/SL", "E:\\SETUP.0", "1", "2", "/SILENT"}, {true, "E:\\SETUP.0", "E:\\", 1, 2, "", "", true}},
        {{exe, "/SILENTLY", "/SILENT=1"}, {false, "", "C:\\Install", 0, 0, "", "", false}},
    };
    for (const Case& c : cases) {
        SetupCommand got = ParseSetupCommand(c.params);
        // The joined parameters are only for the failure message, to tell which row went wrong.
        std::string line;
        for (const std::string& p : c.params) line += p + " ";
        EXPECT_EQ(got.HasSl, c.expected.HasSl) << line;
        EXPECT_EQ(got.SlFile, c.expected.SlFile) << line;
        EXPECT_EQ(got.SourceDir, c.expected.SourceDir) << line;
        EXPECT_EQ(got.SetupOffset, c.expected.SetupOffset) << line;
        EXPECT_EQ(got.DiskDataOffset, c.expected.DiskDataOffset) << line;
        EXPECT_EQ(got.DirParam, c.expected.DirParam) << line;
        EXPECT_EQ(got.GroupParam, c.expected.GroupParam) << line;
        EXPECT_EQ(got.Silent, c.expected.Silent) << line;
        // SilentRequested looks at the parameters by itself, without the full parse, and the two
        // must agree on each row.
        EXPECT_EQ(SilentRequested(c.params), c.expected.Silent) << line;
    }
}

TEST(CommandLine, SlOffsetsMustBeIntegers) {
    // Only the first offset is bad, the second stays a valid 0. 99999999999 has digits only but
    // does not fit in 32 bits, and must raise instead of wrapping round.
    for (const char* bad : {"12x", "", "99999999999", "1.5"}) {
        try {
            ParseSetupCommand({"C:\\Setup.exe", "/SL", "C:\\S.0", bad, "0"});
            ADD_FAILURE() << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + bad + "' is not a valid integer value");
        }
    }
    // Known before the offsets are converted, so that their failure is silent too.
    EXPECT_TRUE(SilentRequested({"C:\\Setup.exe", "/SL", "C:\\S.0", "ten", "0", "/SILENT"}));
    // The same bad offset without /SILENT gives false, so the true above comes from the switch and
    // not from the failed number.
    EXPECT_FALSE(SilentRequested({"C:\\Setup.exe", "/SL", "C:\\S.0", "ten", "0"}));
    // The lowest 32-bit value must be accepted: its digits without the sign, 2147483648, are
    // already one too many for a positive number.
    EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
    EXPECT_EQ(StrToInt("+17"), 17);
}

TEST(Paths, HelpersTable) {
    EXPECT_EQ(WithBackslash("C:\\x"), "C:\\x\\");
    EXPECT_EQ(WithBackslash("C:\\x\\"), "C:\\x\\");
    // An empty folder stays empty. A backslash here would turn a name joined to it from a relative
    // path into one at the drive's root.
    EXPECT_EQ(WithBackslash(""), "");
    EXPECT_EQ(WithoutBackslash("C:\\x\\"), "C:\\x");
    EXPECT_EQ(WithoutBackslash("C:\\x"), "C:\\x");
    // On Windows C: without the backslash means the current folder of that drive, so a root must
    // keep it.
    EXPECT_EQ(WithoutBackslashUnlessRoot("C:\\"), "C:\\");
    EXPECT_EQ(WithoutBackslashUnlessRoot("C:\\x\\"), "C:\\x");
    EXPECT_EQ(WithoutBackslashUnlessRoot("\\"), "\\");
    EXPECT_EQ(FolderOf("C:\\a\\b.exe"), "C:\\a");
    // The folder of a file in the root keeps its backslash, while C:b.exe names no root and gives
    // only C:.
    EXPECT_EQ(FolderOf("C:\\b.exe"), "C:\\");
    EXPECT_EQ(FolderOf("C:b.exe"), "C:");
    EXPECT_EQ(FolderOf("b.exe"), "");
    EXPECT_EQ(FileNameOf("C:\\a\\b.exe"), "b.exe");

    EXPECT_EQ(QuoteIfSpaced("C:\\Program Files\\a.exe"), "\"C:\\Program Files\\a.exe\"");
    // A path that is quoted already must not get a second pair.
    EXPECT_EQ(QuoteIfSpaced("\"C:\\Program Files\\a.exe\""), "\"C:\\Program Files\\a.exe\"");
    EXPECT_EQ(QuoteIfSpaced("C:\\a.exe"), "C:\\a.exe");
    // Blanks at the ends are trimmed before looking for one inside, so they cause no quotes.
    EXPECT_EQ(QuoteIfSpaced("  C:\\a.exe "), "C:\\a.exe");

    EXPECT_EQ(ReplaceAll("[name] and [name]", "[name]", "Quillix"), "Quillix and Quillix");
    // The text put in is not searched again: aa gives four letters, where a search from the same
    // place would find a new a without end.
    EXPECT_EQ(ReplaceAll("aa", "a", "aa"), "aaaa");
    // An empty text to find would match at each position, so the input comes back unchanged.
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAll("Abc", "a", "x"), "Abc");
}

TEST(TempNames, Base32Digits) {
    EXPECT_EQ(Base32Digits(0), "00000");
    // Five digits of 32 values give 32^5 = 33554432 names, so the highest number is 33554431. The
    // digits are 0 to 9, then A for 10 up to V for 31.
    EXPECT_EQ(Base32Digits(33554431), "VVVVV");
    EXPECT_EQ(Base32Digits(32), "00010");
    EXPECT_EQ(Base32Digits(0xFFFFFFFF), "VVVVV");  // only the low 25 bits
    // The first digit counts 32^4, so 31 of them give V, and the 10 left over gives A in the last
    // place.
    EXPECT_EQ(Base32Digits(31 * 32 * 32 * 32 * 32 + 10), "V000A");
}

TEST(TempNames, FirstFreeNameAfterTheStartWrapping) {
    // From 33554430 the first name tried is VVVVV, which is taken. The count wraps to 00000, taken
    // too, and then finds 00001.
    std::set<std::string> taken = {"C:\\t\\rv-VVVVV.tmp", "C:\\t\\rv-00000.tmp"};
    auto exists = [&](const std::string& n) { return taken.count(n) > 0; };
    EXPECT_EQ(MakeTempNameFrom("C:\\t", ".tmp", 33554430, exists), "C:\\t\\rv-00001.tmp");
    // The start itself is not tried first: 5 gives 00006. A folder with a closing backslash must
    // not get another one.
    EXPECT_EQ(MakeTempNameFrom("C:\\t\\", ".tmp", 5, exists), "C:\\t\\rv-00006.tmp");
    EXPECT_EQ(MakeTempNameFrom("", ".dat", 5, exists), "rv-00006.dat");  // relative to the current folder
}

TEST(TempNames, EveryNameTakenRaises) {
    uint64_t asked = 0;
    try {
        // The comma counts the call and then answers true, so each name asked for is taken and the
        // search has to give up by itself.
        MakeTempNameFrom("C:\\t", ".tmp", 77, [&](const std::string&) { return ++asked, true; });
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(),
                     "Unable to create a file in the destination directory because it contains too many files");
    }
    EXPECT_EQ(asked, kTempNameRange - 1);  // every name but the start
}

TEST(Wininit, RenameLineGoesAtTheEndOfItsSection) {
    using Lines = std::vector<std::string>;
    // The new line goes just before the next section, even after a blank line, and into the first
    // rename section when there are two. The header matches in either case. An indented header
    // ends the section, though an indented [rename] does not start one.
    const std::pair<Lines, Lines> cases[] = {
        {{}, {"[rename]", "A=B"}},
        {{"[other]", "x=1"}, {"[other]", "x=1", "[rename]", "A=B"}},
        {{"[Rename]", "C=D", "  [next]", "y=2"}, {"[Rename]", "C=D", "A=B", "  [next]", "y=2"}},
        {{"[x]", "[RENAME]", "C=D", "", "[rename]", "E=F"}, {"[x]", "[RENAME]", "C=D", "", "A=B", "[rename]", "E=F"}},
        {{" [rename]", "C=D"}, {" [rename]", "C=D", "[rename]", "A=B"}},  // only an exact line starts the section
    };
    for (const auto& [before, after] : cases) EXPECT_EQ(WininitWithRename(before, "A=B"), after);
}
