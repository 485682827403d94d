// The common routines on Windows: files, INI, environment, registry, shell
// folders, the message box, DDE and shell links.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <future>
#include <thread>

#include "common_win.h"
#include "dde_win.h"
#include "setup_errors.h"
#include "setup_samples.h"
#include "shell_link_win.h"
#include "win_fixture.h"
#include "../../graphics/utf8.h"

using namespace setup;
using namespace setup_test;

// A folder passes with or without a trailing backslash, and a drive root counts as a folder too. A
// file passes PathExists but fails FolderExists, so the two tests cannot stand in for each other.
TEST(CommonWin, PathTests) {
    TestFolder folder;
    std::string file = folder / "a.txt";
    WriteBytes(file, {'x'});
    EXPECT_TRUE(FolderExists(folder.Path()));
    EXPECT_TRUE(FolderExists(folder.Path() + "\\"));
    EXPECT_FALSE(FolderExists(file));
    EXPECT_TRUE(PathExists(file));
    EXPECT_FALSE(PathExists(folder / "missing"));
    // Windows reports a missing path as 0xFFFFFFFF, which is -1 once it is taken as a signed
    // number.
    EXPECT_EQ(PathAttributes(folder / "missing"), -1);
    EXPECT_TRUE(FolderExists("C:\\"));
    EXPECT_FALSE(PathExists("Q:\\no\\such\\drive"));
}

// A key with an empty value still counts as present, so presence cannot be judged by the text read
// being non-empty. A missing key and a missing section both count as absent.
TEST(CommonWin, IniKeyExistsAndWriteIniText) {
    TestFolder folder;
    std::string ini = folder / "t.ini";
    EXPECT_FALSE(IniKeyExists("S", "k", ini));
    ASSERT_TRUE(WriteIniText("S", "k", "value", ini));
    ASSERT_TRUE(WriteIniText("S", "default1", "x1234x", ini));
    ASSERT_TRUE(WriteIniText("S", "default2", "x5678x", ini));
    ASSERT_TRUE(WriteIniText("S", "empty", "", ini));
    EXPECT_TRUE(IniKeyExists("S", "k", ini));
    EXPECT_TRUE(IniKeyExists("S", "default1", ini));  // the second read differs
    EXPECT_TRUE(IniKeyExists("S", "default2", ini));
    EXPECT_TRUE(IniKeyExists("S", "empty", ini));
    EXPECT_FALSE(IniKeyExists("S", "other", ini));
    EXPECT_FALSE(IniKeyExists("T", "k", ini));
    // With the section, key and text all null, this call flushes the system's cached copy of the
    // INI file, so that the direct read below finds the text on disk.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, Utf8ToWide(ini).c_str());
    EXPECT_NE(ReadText(ini).find("k=value"), std::string::npos);
}

// 1000 characters must come back whole, not cut at the length of some first buffer.
TEST(CommonWin, EnvironmentTextGrowsToFit) {
    std::string longValue(1000, 'v');
    SetEnvironmentVariableW(L"QX_SETUP_TEST_VAR", Utf8ToWide(longValue).c_str());
    EXPECT_EQ(EnvText("QX_SETUP_TEST_VAR"), longValue);
    // A null value removes the variable. EnvText then gives empty text, so its callers cannot tell
    // an unset variable from an empty one.
    SetEnvironmentVariableW(L"QX_SETUP_TEST_VAR", nullptr);
    EXPECT_EQ(EnvText("QX_SETUP_TEST_VAR"), "");
}

TEST(CommonWin, TempFolderSkipsMissingFolders) {
    // These variables belong to the whole process, so the old values are kept and later tests get
    // them back.
    std::string oldTmp = EnvText("TMP"), oldTemp = EnvText("TEMP");
    TestFolder folder;
    // TMP names a folder that does not exist, so the answer has to come from TEMP.
    SetEnvironmentVariableW(L"TMP", L"Q:\\no\\such\\folder");
    SetEnvironmentVariableW(L"TEMP", Utf8ToWide(folder.Path()).c_str());
    std::string temp = TempFolder();
    // The old values return right after the one call under test. Empty text becomes null, which
    // removes the variable, because EnvText gives empty text for an unset one.
    SetEnvironmentVariableW(L"TMP", oldTmp.empty() ? nullptr : Utf8ToWide(oldTmp).c_str());
    SetEnvironmentVariableW(L"TEMP", oldTemp.empty() ? nullptr : Utf8ToWide(oldTemp).c_str());
    EXPECT_EQ(temp, folder.Path() + "\\");
    EXPECT_EQ(TempFolder().back(), '\\');
}

TEST(CommonWin, WindowsAndShortPaths) {
    EXPECT_TRUE(FolderExists(WindowsFolder()));
    EXPECT_TRUE(FolderExists(SystemFolder()));
    // A path without a short form comes back unchanged, including its spaces.
    EXPECT_EQ(ShortPathOf("Q:\\missing\\file name.txt"), "Q:\\missing\\file name.txt");
    TestFolder folder;
    std::string file = folder / "a long file name.text";
    WriteBytes(file, {'x'});
    // Whether a volume keeps short names varies, so the test asks only that the result still leads
    // to the file.
    EXPECT_TRUE(PathExists(ShortPathOf(file)));
}

TEST(CommonWin, RegistryStringsAndValueTests) {
    TestKey key("strings");
    // Sizes are in bytes and include the closing zero: "text" is 5 characters of 2 bytes, so 10.
    // The value "none" has size 0 and lacks even the closing zero.
    auto set = [&](const wchar_t* name, DWORD type, const void* data, DWORD size) {
        RegSetValueExW(key.Key(), name, 0, type, static_cast<const BYTE*>(data), size);
    };
    set(L"sz", REG_SZ, L"text", 10);
    set(L"expand", REG_EXPAND_SZ, L"%PATH%", 14);
    set(L"empty", REG_SZ, L"", 2);
    set(L"none", REG_SZ, L"", 0);
    DWORD number = 5;
    set(L"dword", REG_DWORD, &number, 4);

    std::string value = "stale";
    EXPECT_TRUE(ReadRegistryString(key.Key(), "sz", value));
    EXPECT_EQ(value, "text");
    // An expandable string is returned as stored, with its % signs; expanding it is left to the
    // caller.
    EXPECT_TRUE(ReadRegistryString(key.Key(), "expand", value));
    EXPECT_EQ(value, "%PATH%");
    EXPECT_TRUE(ReadRegistryString(key.Key(), "empty", value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(ReadRegistryString(key.Key(), "none", value));
    EXPECT_EQ(value, "");
    // The value exists but holds a number, so the read fails on its type and not on its absence.
    EXPECT_FALSE(ReadRegistryString(key.Key(), "dword", value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(ReadRegistryString(key.Key(), "missing", value));

    EXPECT_TRUE(HasRegistryValue(key.Key(), "dword"));
    EXPECT_FALSE(HasRegistryValue(key.Key(), "missing"));
    // An empty name means the key's default value. It is absent until the null-named set below
    // creates it.
    EXPECT_FALSE(HasRegistryValue(key.Key(), ""));
    set(nullptr, REG_SZ, L"default", 16);
    EXPECT_TRUE(HasRegistryValue(key.Key(), ""));
}

TEST(CommonWin, DeleteRegistryTreeRemovesEverySubKey) {
    TestKey key("tree");
    // Parents stand before their children in this list. The branch under "a" is three levels deep
    // and also forks, so deleting it takes real recursion.
    for (const char* sub : {"a", "a\\b", "a\\b\\c", "a\\d", "e"}) {
        HKEY k;
        RegCreateKeyExW(key.Key(), Utf8ToWide(sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
        RegSetValueExW(k, L"v", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"x"), 4);
        RegCloseKey(k);
    }
    EXPECT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, key.Path() + "\\a"));
    HKEY k;
    EXPECT_NE(RegOpenKeyExW(key.Key(), L"a", 0, KEY_READ, &k), ERROR_SUCCESS);
    // The neighbour "e" must outlive the removal of "a". This open succeeds, and that is why the
    // handle can be closed below.
    EXPECT_EQ(RegOpenKeyExW(key.Key(), L"e", 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_FALSE(DeleteRegistryTree(HKEY_CURRENT_USER, key.Path() + "\\missing"));
}

// The predefined root handles are sign-extended from 32 bits. In a 64-bit program 0x80000002 must
// become 0xFFFFFFFF80000002; filling up with zeros would give a handle that Windows does not know
// as a root.
TEST(CommonWin, RegistryRootsWidenBySignExtension) {
    EXPECT_EQ(RootKeyHandle(0x80000000u), HKEY_CLASSES_ROOT);
    EXPECT_EQ(RootKeyHandle(0x80000001u), HKEY_CURRENT_USER);
    EXPECT_EQ(RootKeyHandle(0x80000002u), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(RootKeyHandle(0x80000003u), HKEY_USERS);
    EXPECT_EQ(RootKeyName(HKEY_LOCAL_MACHINE), "HKEY_LOCAL_MACHINE");
    EXPECT_EQ(RootKeyName(HKEY_CLASSES_ROOT), "HKEY_CLASSES_ROOT");
    EXPECT_EQ(RootKeyName(HKEY_CURRENT_USER), "HKEY_CURRENT_USER");
}

TEST(CommonWin, ShellFoldersOnlyOnTheNewShell) {
    EXPECT_FALSE(ShellFolder(CSIDL_PROGRAMS).empty());
    EXPECT_FALSE(WindowsSettingText("ProgramFilesDir").empty());
    // Order matters: the checks above run on the platform as it is, the ones below on a pretended
    // version 3.0 of the 95 family, where both lookups give empty text.
    PlatformScope old(Win9x(0x0300));
    EXPECT_EQ(ShellFolder(CSIDL_PROGRAMS), "");
    EXPECT_EQ(WindowsSettingText("ProgramFilesDir"), "");
    EXPECT_TRUE(HasAdminRights());  // not NT
}

TEST(CommonWin, MessageBoxKindsAndErrorText) {
    struct Case {
        MessageKind kind;
        const char* caption;
        const char* expectedCaption;
        UINT icon;
    };
    const Case cases[] = {
        {mbInformation, "", "Information", MB_ICONINFORMATION},
        {mbConfirmation, "", "Confirm", MB_ICONQUESTION},
        {mbError, "", "Error", MB_ICONEXCLAMATION},
        {mbCriticalError, "", "Error", MB_ICONSTOP},
        {mbConfirmation, "Own", "Own", MB_ICONQUESTION},
    };
    // An empty caption is replaced by the default for its kind, while a given one is kept. The
    // icon follows the kind in both cases and is added to the button flags.
    for (const Case& c : cases) {
        MessageBoxStyle s = StyleOfMessageBox(c.kind, c.caption, MB_YESNO);
        EXPECT_EQ(s.Caption, c.expectedCaption);
        EXPECT_EQ(s.Flags, UINT(MB_YESNO) | c.icon);
    }
    // A full stop is added when the last character sorts after '.' (0x2E). So '?' (0x3F) and '5'
    // (0x35) get one, while '!' (0x21) and '.' itself do not. Empty text stays empty.
    EXPECT_EQ(ErrorBoxText("Disk full"), "Disk full.");
    EXPECT_EQ(ErrorBoxText("Done."), "Done.");
    EXPECT_EQ(ErrorBoxText("Why?"), "Why?.");    // '?' comes after '.'
    EXPECT_EQ(ErrorBoxText("Code -5"), "Code -5.");
    EXPECT_EQ(ErrorBoxText("Ends with !"), "Ends with !");  // '!' comes before '.'
    EXPECT_EQ(ErrorBoxText(""), "");
}

TEST(CommonWin, MessageBoxDisablesTheProgramsWindowsWhileItShows) {
    // A visible topmost window of this thread gives the box something to disable and to take out
    // of the topmost layer.
    HWND window = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Written by the answering thread and read by this one, hence atomic.
    std::atomic<bool> sawDisabled{false}, sawNotTopmost{false}, boxDone{false};
    const DWORD process = GetCurrentProcessId();
    // Another thread answers the box, as a user would, once it has looked at
    // the owner window while the box shows.
    std::thread answer([&] {
        const DWORD start = GetTickCount();
        // The unsigned difference stays right even if the tick count wraps during the wait. The
        // limit is 10 seconds.
        while (!boxDone && GetTickCount() - start < 10000) {
            HWND box = FindWindowW(L"#32770", L"Confirm");
            DWORD owner = 0;
            // FindWindowW looks through the windows of all processes, so the process number keeps
            // the test from answering some other program's dialog with the same caption.
            if (box && GetWindowThreadProcessId(box, &owner) && owner == process && IsWindowVisible(box)) {
                sawDisabled = !IsWindowEnabled(window);
                sawNotTopmost = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0;
                // Both states are recorded before the answer, because the box restores the window
                // once it closes. The message is posted, so this thread does not wait for the box
                // to handle it.
                PostMessageW(box, WM_COMMAND, IDYES, 0);
                return;
            }
            Sleep(10);  // between looks for the box
        }
        // Not found in time: close whatever box came, so the test fails instead of hanging.
        if (HWND box = FindWindowW(L"#32770", L"Confirm")) PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    });
    // This call blocks until the box is answered, which is why the answer needs a second thread.
    // The empty caption becomes "Confirm", the title that thread looks for.
    int button = SetupMessageBox("Continue?", "", mbConfirmation, MB_YESNO);
    // Ends the search at once if the box returned without an answer. The join must come before the
    // function ends, since the thread uses these locals by reference.
    boxDone = true;
    answer.join();
    EXPECT_EQ(button, IDYES);
    EXPECT_TRUE(sawDisabled);
    EXPECT_TRUE(sawNotTopmost);
    EXPECT_TRUE(IsWindowEnabled(window));
    EXPECT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    DestroyWindow(window);
}

namespace {

// A DDE partner in its own thread that refuses the command "[Refuse]".
class TestDdeServer {
public:
    TestDdeServer() {
        std::future<void> ready = ready_.get_future();
        thread_ = std::thread([this] { Run(); });
        ready.wait();  // set once the service is named; nothing before it waits
    }
    ~TestDdeServer() {
        // WM_QUIT makes GetMessageW return 0 and so ends the loop in Run. The constructor waited
        // for threadId_, so the number is set here.
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    TestDdeServer(const TestDdeServer&) = delete;
    TestDdeServer& operator=(const TestDdeServer&) = delete;

private:
    static HDDEDATA CALLBACK Callback(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
        if (type == XTYP_CONNECT) return reinterpret_cast<HDDEDATA>(TRUE);
        if (type == XTYP_EXECUTE) {
            DWORD size = 0;
            // The text is compared before DdeUnaccessData, because the pointer holds only until
            // that call.
            auto* text = reinterpret_cast<const wchar_t*>(DdeAccessData(data, &size));
            bool refuse = text && wcscmp(text, L"[Refuse]") == 0;
            DdeUnaccessData(data);
            return reinterpret_cast<HDDEDATA>(refuse ? DDE_FNOTPROCESSED : DDE_FACK);
        }
        return nullptr;
    }
    // DDEML ties an instance to the thread that initialized it, so naming the service, handling
    // its messages and taking it down all happen in this one function.
    void Run() {
        DWORD instance = 0;
        DdeInitializeW(&instance, Callback, APPCLASS_STANDARD, 0);
        HSZ service = DdeCreateStringHandleW(instance, L"QXSETUPTEST", CP_WINUNICODE);
        DdeNameService(instance, service, nullptr, DNS_REGISTER);
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before WM_QUIT can be posted
        threadId_ = GetCurrentThreadId();
        ready_.set_value();
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        DdeNameService(instance, service, nullptr, DNS_UNREGISTER);
        DdeFreeStringHandle(instance, service);
        DdeUninitialize(instance);
    }

    // Started in the constructor's body, when the members declared below it already exist; Run
    // uses them from the new thread.
    std::thread thread_;
    DWORD threadId_ = 0;  // written before ready_ is set, read after
    std::promise<void> ready_;
};

} // namespace

TEST(CommonWin, DdeClientErrorsAndRefusedCommands) {
    TDDE dde;
    EXPECT_NE(dde.Instance(), 0u);
    try {
        dde.Connect("QXNOSUCHSERVICE", "QXNOSUCHSERVICE");
        ADD_FAILURE() << "connected";
    } catch (const Exception& e) {
        // A match of rfind at position 0 means "starts with". The error number that follows is
        // left open.
        EXPECT_EQ(std::string(e.what()).rfind("DDE: Unable to establish DDE connection (code: ", 0), 0u) << e.what();
    }

    TestDdeServer server;
    HCONV conversation = nullptr;
    try {
        conversation = dde.Connect("QXSETUPTEST", "QXSETUPTEST");
    } catch (const Exception& e) {
        GTEST_SKIP() << "no DDE conversation between threads here: " << e.what();
    }
    EXPECT_TRUE(dde.Execute(conversation, "[CreateGroup(\"Quillix\")]", false));
    // The last argument decides how a refusal is told: true gives a false result, and false raises
    // the exception expected below.
    EXPECT_FALSE(dde.Execute(conversation, "[Refuse]", true));
    try {
        dde.Execute(conversation, "[Refuse]", false);
        ADD_FAILURE() << "refusal not raised";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "DDE: Command was not successful");
    }
    dde.Disconnect(conversation);
}

TEST(CommonWin, ShellLinkHoldsWhatWasGiven) {
    ComSession com;
    TestFolder folder;
    std::string link = folder / "Quillix.lnk";
    CreateShellLink(link, "Quillix paint", "C:\\windows\\notepad.exe", true, 3, "C:\\windows\\notepad.exe",
                    "C:\\windows", "/a b");
    ASSERT_TRUE(PathExists(link));

    // The link is read back through the shell's own object, so a mistake in the writing code
    // cannot hide behind the same mistake in reading.
    IShellLinkW* shell = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           reinterpret_cast<void**>(&shell))));
    IPersistFile* file = nullptr;
    shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    ASSERT_TRUE(SUCCEEDED(file->Load(Utf8ToWide(link).c_str(), STGM_READ)));
    wchar_t text[MAX_PATH];
    shell->GetArguments(text, MAX_PATH);
    EXPECT_EQ(WideToUtf8(text), "/a b");
    shell->GetDescription(text, MAX_PATH);
    EXPECT_EQ(WideToUtf8(text), "Quillix paint");
    shell->GetWorkingDirectory(text, MAX_PATH);
    EXPECT_EQ(WideToUtf8(text), "C:\\windows");
    int index = 0;
    shell->GetIconLocation(text, MAX_PATH, &index);
    EXPECT_EQ(index, 3);
    shell->GetPath(text, MAX_PATH, nullptr, 0);
    // Compared without regard to case, since Windows paths ignore it.
    EXPECT_EQ(_wcsicmp(text, L"C:\\windows\\notepad.exe"), 0);
    file->Release();
    shell->Release();
    // The show command lies in the link's fixed header (Wine does not load it back).
    std::string bytes = ReadText(link);
    ASSERT_GT(bytes.size(), 64u);
    // Byte 60 is the low byte of the header's 32-bit show command, stored low byte first. The
    // value 7 is SW_SHOWMINNOACTIVE, asked for by the true argument above.
    EXPECT_EQ(uint8_t(bytes[60]), SW_SHOWMINNOACTIVE);
}

TEST(CommonWin, EdgeStylesDrawTheirBorders) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's context: a fresh memory context holds a one-colour bitmap, and a
    // bitmap compatible with that would be monochrome.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 20, 20);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // On a black ground, the pixel (2, 10) lies on the left edge of the rectangle and must change,
    // while the middle (10, 10) must stay black. A style that filled the inside would fail too.
    auto drawn = [&](int style) {
        RECT all{0, 0, 20, 20};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        DrawEdgeStyle(dc, RECT{2, 2, 18, 18}, style);
        return GetPixel(dc, 2, 10) != RGB(0, 0, 0) && GetPixel(dc, 10, 10) == RGB(0, 0, 0);
    };
    for (int style : {0, 1, 2, 3, 4, 5, 128 + 1}) EXPECT_TRUE(drawn(style)) << style;
    EXPECT_FALSE(drawn(6));
    // The bitmap has to leave the context before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}
