/*
 * Wraps the Windows calls setup needs for paths, INI files, the registry, the command line and
 * message boxes. Text is UTF-8 on the outside and is converted to wide text right at each call.
 * Most lookups report failure through an empty or unchanged result rather than an exception. The
 * registry helpers build on each other, and SetupMessageBox relies on ModalScope to disable the
 * thread's windows and restore them afterwards.
 */
#include "common_win.h"

#include <shlobj.h>

#include <algorithm>
#include <utility>

#include "command_line.h"
#include "platform.h"
#include "setup_errors.h"
#include "setup_text.h"
#include "../graphics/utf8.h"

namespace setup {

namespace {

// No "insert a disk" boxes while probing paths on removable drives.
class QuietErrors {
public:
    // The error mode belongs to the whole process, so the old one is kept and put back by the
    // destructor.
    QuietErrors() : old_(SetErrorMode(SEM_FAILCRITICALERRORS)) {}
    ~QuietErrors() { SetErrorMode(old_); }

private:
    UINT old_;
};

std::string IniFileOrDefault(const std::string& file) { return file.empty() ? "win.ini" : file; }

std::string BufferCall(DWORD (*call)(wchar_t*, DWORD)) {
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD n = call(buffer.data(), DWORD(buffer.size()));
    // A result above the buffer size is the size needed, including the terminator; on success it
    // is the length without it. A failed call returns 0 and ends as an empty string.
    if (n > buffer.size()) {
        buffer.resize(n);
        n = call(buffer.data(), DWORD(buffer.size()));
    }
    buffer.resize(n < buffer.size() ? n : 0);
    return WideToUtf8(buffer);
}

// These wrappers give the system calls the plain function type BufferCall takes; the originals
// differ in calling convention and integer type.
DWORD WindowsDirectoryCall(wchar_t* b, DWORD n) { return GetWindowsDirectoryW(b, n); }
DWORD SystemDirectoryCall(wchar_t* b, DWORD n) { return GetSystemDirectoryW(b, n); }

} // namespace

// Returns -1 when the path cannot be queried, which is INVALID_FILE_ATTRIBUTES read as a signed
// number.
int32_t PathAttributes(const std::string& path) {
    std::string p = path;
    // A drive root keeps its backslash, because "C:" alone means the current folder on that drive.
    if (!(p.size() >= 2 && p.compare(p.size() - 2, 2, ":\\") == 0)) p = WithoutBackslash(p);
    QuietErrors quiet;
    return int32_t(GetFileAttributesW(Utf8ToWide(p).c_str()));
}

bool FolderExists(const std::string& path) {
    int32_t a = PathAttributes(path);
    return a != -1 && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path) { return PathAttributes(path) != -1; }

bool IniKeyExists(const std::string& section, const std::string& key, const std::string& file) {
    // A key that exists reads the same whatever the default; try two defaults.
    std::wstring s = Utf8ToWide(section), k = Utf8ToWide(key), f = Utf8ToWide(IniFileOrDefault(file));
    auto readsDefault = [&](const wchar_t* def) {
        wchar_t buffer[8];
        GetPrivateProfileStringW(s.c_str(), k.c_str(), def, buffer, 8, f.c_str());
        return wcscmp(buffer, def) == 0;
    };
    // One default is not enough, since the stored value could happen to equal it. A key holding
    // "x1234x" matches the first default but not the second, so it counts as present. A key with
    // an empty value reads as "" and counts too.
    return !(readsDefault(L"x1234x") && readsDefault(L"x5678x"));
}

bool WriteIniText(const std::string& section, const std::string& key, const std::string& value,
                  const std::string& file) {
    // Without a file name the text goes to win.ini through the profile call, the same file
    // IniKeyExists then reads.
    if (file.empty())
        return WriteProfileStringW(Utf8ToWide(section).c_str(), Utf8ToWide(key).c_str(), Utf8ToWide(value).c_str()) != 0;
    return WritePrivateProfileStringW(Utf8ToWide(section).c_str(), Utf8ToWide(key).c_str(), Utf8ToWide(value).c_str(),
                                      Utf8ToWide(file).c_str()) != 0;
}

// A missing variable and an empty one both give an empty string.
std::string EnvText(const std::string& name) {
    std::wstring n = Utf8ToWide(name);
    std::wstring buffer(255, L'\0');
    for (;;) {
        DWORD got = GetEnvironmentVariableW(n.c_str(), buffer.data(), DWORD(buffer.size()));
        if (got == 0) return {};
        if (got < buffer.size()) {
            buffer.resize(got);
            return WideToUtf8(buffer);
        }
        // Here got is the size needed with the terminator: a value of 300 characters returns 301,
        // and the next round returns 300, which fits. It loops rather than retrying once because
        // the variable may grow between calls.
        buffer.resize(got);
    }
}

std::string WindowsFolder() { return BufferCall(WindowsDirectoryCall); }
std::string SystemFolder() { return BufferCall(SystemDirectoryCall); }

std::string ExpandedPath(const std::string& path) {
    std::wstring p = Utf8ToWide(path);
    // Asked with no buffer, the call returns the size including the terminator; the second call
    // returns the length without it, hence the comparison below.
    DWORD n = GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring buffer(n, L'\0');
    n = GetFullPathNameW(p.c_str(), n, buffer.data(), nullptr);
    buffer.resize(n < buffer.size() ? n : 0);
    return buffer.empty() ? path : WideToUtf8(buffer);
}

// TMP is tried before TEMP, and a value counts only if the folder exists. Otherwise the Windows
// folder is used. The result is a full path ending in a backslash.
std::string TempFolder() {
    std::string folder;
    for (const char* name : {"TMP", "TEMP"}) {
        std::string value = EnvText(name);
        if (!value.empty() && FolderExists(value)) {
            folder = value;
            break;
        }
    }
    if (folder.empty()) folder = WindowsFolder();
    return WithBackslash(ExpandedPath(folder));
}

std::string ShortPathOf(const std::string& path) {
    std::wstring p = Utf8ToWide(path);
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD n = GetShortPathNameW(p.c_str(), buffer.data(), DWORD(buffer.size()));
    if (n > buffer.size()) {
        buffer.resize(n);
        n = GetShortPathNameW(p.c_str(), buffer.data(), DWORD(buffer.size()));
    }
    // A path with no short form to be had, such as one that does not exist, comes back unchanged.
    if (n == 0 || n >= buffer.size()) return path;
    buffer.resize(n);
    return WideToUtf8(buffer);
}

bool OnWindowsNT() { return CurrentPlatform().OnNT; }

// Tests the rights by using them: opening the service manager with write access succeeds only for
// an account that holds administrative rights. Systems other than NT have no such rights, so the
// answer there is true.
bool HasAdminRights() {
    if (!OnWindowsNT()) return true;
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE);
    if (!manager) return false;
    CloseServiceHandle(manager);
    return true;
}

std::vector<std::string> ProcessParams() {
    std::wstring module(MAX_PATH, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, module.data(), DWORD(module.size()));
    // A full buffer means the path was cut, so the name is left empty rather than wrong.
    module.resize(n < module.size() ? n : 0);
    std::vector<std::string> params{WideToUtf8(module)};
    for (std::string& p : ParamsOf(CommandTail(WideToUtf8(GetCommandLineW())))) params.push_back(std::move(p));
    return params;
}

// The program name at index 0 is not counted, so ParamText takes 1 to ParamCount() for the
// parameters. An index outside the list gives an empty string.
int ParamCount() { return int(ProcessParams().size()) - 1; }

std::string ParamText(int n) {
    std::vector<std::string> params = ProcessParams();
    return n >= 0 && size_t(n) < params.size() ? params[size_t(n)] : std::string();
}

// Accepts only the two string types and leaves value empty whenever it returns false. References
// such as %PATH% in a REG_EXPAND_SZ value are not expanded.
bool ReadRegistryString(HKEY key, const std::string& name, std::string& value) {
    value.clear();
    std::wstring n = Utf8ToWide(name);
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, n.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    if (size < 2) return true;
    // The size is in bytes and the buffer in characters. Stored strings may or may not include a
    // terminator, so there is one spare character, and trailing zeros are stripped afterwards.
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = size;
    if (RegQueryValueExW(key, n.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got) !=
        ERROR_SUCCESS)
        return false;
    buffer.resize(got / sizeof(wchar_t));
    while (!buffer.empty() && buffer.back() == L'\0') buffer.pop_back();
    value = WideToUtf8(buffer);
    return true;
}

bool HasRegistryValue(HKEY key, const std::string& name) {
    if (RegQueryValueExW(key, Utf8ToWide(name).c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
        return true;
    if (!name.empty()) return false;
    // The default value may not answer a query; look for it among the values.
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[2];
        DWORD length = 2;
        if (RegEnumValueW(key, i, valueName, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return false;
        if (length == 0) return true;
    }
}

bool DeleteRegistryTree(HKEY root, const std::string& subkey) {
    std::wstring sub = Utf8ToWide(subkey);
    // On NT a key that still has subkeys cannot be deleted, so the children go first, each through
    // a recursive call. Elsewhere RegDeleteKeyW removes the whole branch itself.
    if (OnWindowsNT()) {
        RegKey key;
        if (RegOpenKeyExW(root, sub.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, key.Receive()) !=
            ERROR_SUCCESS)
            return false;
        DWORD longest = 0;
        RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr);
        std::wstring name(std::max<DWORD>(longest, 1) + 1, L'\0');
        DWORD index = 0;
        for (;;) {
            DWORD length = DWORD(name.size());
            if (RegEnumKeyExW(key.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            std::string child = subkey + "\\" + WideToUtf8(std::wstring(name.data(), length));
            // After a deletion the next subkey moves into the same index, so index advances only
            // past a child that could not be removed. Advancing every time would skip every other
            // subkey.
            if (!DeleteRegistryTree(root, child)) ++index;
        }
    }
    return RegDeleteKeyW(root, sub.c_str()) == ERROR_SUCCESS;
}

// A key that cannot be opened gives an empty list, just like one without subkeys.
std::vector<std::string> SubkeyNames(HKEY root, const std::string& subkey) {
    std::vector<std::string> names;
    RegKey key;
    if (RegOpenKeyExW(root, Utf8ToWide(subkey).c_str(), 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE,
                      key.Receive()) != ERROR_SUCCESS)
        return names;
    DWORD longest = 0;
    RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    std::wstring name(std::max<DWORD>(longest, 255) + 1, L'\0');
    for (DWORD index = 0;; ++index) {
        // The call overwrites length with the length of the name, so it must be set to the full
        // buffer size before each round.
        DWORD length = DWORD(name.size());
        if (RegEnumKeyExW(key.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(WideToUtf8(std::wstring(name.data(), length)));
    }
    return names;
}

// In a 64-bit program 0x80000002 becomes 0xFFFFFFFF80000002, the value of HKEY_LOCAL_MACHINE; zero
// extension would give a handle the system does not know.
HKEY RootKeyHandle(uint32_t root) {
    // Predefined handles are negative 32-bit numbers; widen them by sign extension.
    return reinterpret_cast<HKEY>(intptr_t(int32_t(root)));
}

std::string RootKeyName(HKEY root) {
    if (root == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
    if (root == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
    if (root == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
    if (root == HKEY_USERS) return "HKEY_USERS";
    char text[32];
    snprintf(text, sizeof text, "0x%08X", unsigned(uintptr_t(root)));
    return text;
}

std::string ShellFolder(int csidl) {
    if (!CurrentPlatform().NewShell) return {};
    PIDLIST_ABSOLUTE list = nullptr;
    // The shell allocates the item list and the caller must free it, even when it has no file
    // system path and the result stays empty.
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) || !list) return {};
    wchar_t path[MAX_PATH];
    std::string result;
    if (SHGetPathFromIDListW(list, path)) result = WideToUtf8(path);
    CoTaskMemFree(list);
    return result;
}

std::string WindowsSettingText(const std::string& name) {
    if (!CurrentPlatform().NewShell) return {};
    RegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_QUERY_VALUE,
                      key.Receive()) != ERROR_SUCCESS)
        return {};
    std::string value;
    // The return value can be ignored, since value is empty after a failed read.
    ReadRegistryString(key.Get(), name, value);
    return value;
}

MessageBoxStyle StyleOfMessageBox(MessageKind kind, const std::string& caption, UINT flags) {
    static const char* const kCaptions[] = {"Information", "Confirm", "Error", "Error"};
    static const UINT kIcons[] = {MB_ICONINFORMATION, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONSTOP};
    // A kind outside the tables is treated as index 2, an "Error" caption with the exclamation
    // icon.
    size_t k = size_t(kind) < 4 ? size_t(kind) : 2;
    return {caption.empty() ? kCaptions[k] : caption, flags | kIcons[k]};
}

namespace {

struct DisabledWindows {
    std::vector<HWND> enabled, topmost;
};

BOOL CALLBACK DisableWindow(HWND window, LPARAM data) {
    auto* d = reinterpret_cast<DisabledWindows*>(data);
    // Only windows that were enabled are recorded, so those already disabled stay disabled when
    // the box closes.
    if (IsWindowEnabled(window)) {
        EnableWindow(window, FALSE);
        d->enabled.push_back(window);
    }
    if (IsWindowVisible(window) && (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
        // A topmost window could cover the box. It leaves the topmost band and is then put at the
        // front of the normal windows.
        SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        d->topmost.push_back(window);
    }
    return TRUE;
}

// Keeps the program's windows disabled and out of the topmost band while a box shows.
class ModalScope {
public:
    // Focus and active window are read before any window is disabled, because disabling can take
    // the focus away.
    ModalScope() : focus_(GetFocus()) {
        owner_ = GetActiveWindow();
        EnumThreadWindows(GetCurrentThreadId(), DisableWindow, reinterpret_cast<LPARAM>(&windows_));
    }
    ~ModalScope() {
        // Windows may have been destroyed while the box was open, so each handle is checked. Focus
        // comes last because a disabled window cannot receive it.
        for (HWND w : windows_.topmost)
            if (IsWindow(w)) SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        for (HWND w : windows_.enabled)
            if (IsWindow(w)) EnableWindow(w, TRUE);
        if (focus_ && IsWindow(focus_)) SetFocus(focus_);
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
    HWND Owner() const { return owner_; }

private:
    HWND focus_;
    HWND owner_;
    DisabledWindows windows_;
};

} // namespace

int SetupMessageBox(const std::string& text, const std::string& caption, MessageKind kind, UINT flags) {
    MessageBoxStyle style = StyleOfMessageBox(kind, caption, flags);
    ModalScope scope;
    return MessageBoxW(scope.Owner(), Utf8ToWide(text).c_str(), Utf8ToWide(style.Caption).c_str(), style.Flags);
}

std::string ErrorBoxText(const std::string& text) {
    // Letters and digits lie above '.' in ASCII, so "Disk full" gains a full stop while text
    // ending in '.' or '!' stays as it is. The unsigned cast makes a final UTF-8 byte count as a
    // letter.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') return text + ".";
    return text;
}

// Has no owner and does not disable the program's windows, unlike SetupMessageBox.
void ShowErrorBox(const std::string& text) {
    MessageBoxW(nullptr, Utf8ToWide(ErrorBoxText(text)).c_str(), L"Error", MB_ICONSTOP | MB_OK);
}

void DrawEdgeStyle(HDC dc, RECT rect, int style) {
    static const UINT kEdges[6][2] = {
        {EDGE_RAISED, BF_RECT},         {EDGE_SUNKEN, BF_RECT},     {EDGE_RAISED, BF_RECT | BF_SOFT},
        {EDGE_SUNKEN, BF_RECT | BF_SOFT}, {BDR_RAISEDINNER, BF_RECT}, {BDR_SUNKENOUTER, BF_RECT}};
    // Only the remainder picks the edge: 130 draws the same as 2. Negative styles keep a negative
    // remainder or give 0, and remainders outside the table draw nothing.
    int s = style % 128;
    if (s < 0 || s > 5) return;
    DrawEdge(dc, &rect, kEdges[s][0], kEdges[s][1]);
}

// When this throws, the destructor does not run, so CoUninitialize is called only after a
// CoInitialize that succeeded.
ComSession::ComSession() {
    if (FAILED(CoInitialize(nullptr))) throw Exception("CoInitialize failed");
}

ComSession::~ComSession() { CoUninitialize(); }

} // namespace setup
