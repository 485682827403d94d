// Looking at and driving another process's windows from a test, as a user
// would: its top-level windows and their children by caption or class,
// buttons pressed by message, and the process run to its end.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "common_win.h"
#include "setup_text.h"
#include "win_fixture.h"
#include "../../graphics/utf8.h"

namespace setup_test {

// A window's text, asked of the window itself (another process's edit box
// keeps its text where GetWindowText does not look).
inline std::string TextOf(HWND window) {
    wchar_t text[512] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied);
    return WideToUtf8(text);
}

inline std::string ClassOf(HWND window) {
    wchar_t cls[128] = {};
    GetClassNameW(window, cls, 128);
    return WideToUtf8(cls);
}

// The visible top-level window of the process (any process: 0) with the
// caption, or (caption empty) of the class.
inline HWND FindTopWindow(DWORD process, const std::string& caption, const std::string& className = "") {
    struct Search {
        DWORD Process;
        std::string Caption, Class;
        HWND Found;
    } search{process, caption, className, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if ((s->Process == 0 || owner == s->Process) && IsWindowVisible(window) &&
                (s->Caption.empty() || TextOf(window) == s->Caption) &&
                (s->Class.empty() || ClassOf(window) == s->Class)) {
                s->Found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// The visible child window with the text, or (text empty) of the class.
inline HWND FindChild(HWND parent, const std::string& text, const std::string& className = "") {
    struct Search {
        std::string Text, Class;
        HWND Found;
    } search{text, className, nullptr};
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            const bool match = s->Class.empty() ? TextOf(window) == s->Text : ClassOf(window) == s->Class;
            if (match && IsWindowVisible(window)) {
                s->Found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// The texts of all the window's children, a line each.
inline std::string ChildTexts(HWND window) {
    std::string text;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            *reinterpret_cast<std::string*>(data) += TextOf(child) + "\n";
            return TRUE;
        },
        LPARAM(&text));
    return text;
}

// A started program, ended (hard) when the test leaves it running.
class ProcessHandle {
public:
    explicit ProcessHandle(const std::string& commandLine, const std::string& folder = "") {
        std::wstring line = Utf8ToWide(commandLine);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        const std::wstring wideFolder = Utf8ToWide(folder);
        started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  folder.empty() ? nullptr : wideFolder.c_str(), &startup, &info_) != 0;
        if (!started_) startError_ = GetLastError();
    }
    ~ProcessHandle() {
        if (!started_) return;
        if (WaitForSingleObject(info_.hProcess, 0) != WAIT_OBJECT_0) {
            TerminateProcess(info_.hProcess, 99);
            WaitForSingleObject(info_.hProcess, 30000);
        }
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
    }
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    bool Started() const { return started_; }
    // Why the start failed, for the test's message.
    std::string StartError() const {
        wchar_t* text = nullptr;
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, startError_, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        std::string said = text ? WideToUtf8(text) : std::string();
        if (text) LocalFree(text);
        return "system error " + std::to_string(startError_) + (said.empty() ? "" : ": " + said);
    }
    DWORD Id() const { return info_.dwProcessId; }
    std::optional<DWORD> WaitForExit(DWORD milliseconds) {
        if (WaitForSingleObject(info_.hProcess, milliseconds) != WAIT_OBJECT_0) return std::nullopt;
        DWORD code = 99;
        GetExitCodeProcess(info_.hProcess, &code);
        return code;
    }
    bool Running() { return WaitForSingleObject(info_.hProcess, 0) != WAIT_OBJECT_0; }

private:
    PROCESS_INFORMATION info_{};
    bool started_ = false;
    DWORD startError_ = 0;
};

// Runs a program to its end: its exit code, or nothing when it could not
// start or did not end within the limit.
inline std::optional<DWORD> RunToEnd(const std::string& commandLine, DWORD milliseconds = 240000) {
    ProcessHandle process(commandLine);
    if (!process.Started()) {
        ADD_FAILURE() << commandLine << " did not start: " << process.StartError();
        return std::nullopt;
    }
    return process.WaitForExit(milliseconds);
}

// The id of a process started by `parent`, once there is one (0 after a minute).
inline DWORD ChildOf(DWORD parent) {
    DWORD child = 0;
    PollUntil(
        [&] {
            HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
            if (snapshot == INVALID_HANDLE_VALUE) return false;
            PROCESSENTRY32W entry{};
            entry.dwSize = sizeof entry;
            for (BOOL more = Process32FirstW(snapshot, &entry); more && !child; more = Process32NextW(snapshot, &entry))
                if (entry.th32ParentProcessID == parent && entry.th32ProcessID != parent) child = entry.th32ProcessID;
            CloseHandle(snapshot);
            return child != 0;
        },
        std::chrono::seconds(60));
    return child;
}

// Waits for a process the test did not start itself: true once it has ended
// (or had ended already).
inline bool ProcessEnded(DWORD id, DWORD milliseconds) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process) return true;
    const bool ended = WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// Waits for a message box of that process (any: 0) and caption (any: empty)
// whose text holds `part`.
inline HWND BoxSaying(DWORD process, const std::string& caption, const std::string& part,
                      std::chrono::seconds limit = std::chrono::seconds(60)) {
    HWND box = nullptr;
    auto found = [&] {
        box = FindTopWindow(process, caption, "#32770");
        return box && ChildTexts(box).find(part) != std::string::npos;
    };
    return PollUntil(found, limit) ? box : nullptr;
}

// Waits for the uninstaller's box (of that process, any: 0) whose text holds `part`.
inline HWND UninstallBoxSaying(DWORD process, const std::string& part,
                               std::chrono::seconds limit = std::chrono::seconds(60)) {
    return BoxSaying(process, "Uninstall", part, limit);
}

// Waits for the wizard page of that caption.
inline void WaitForPage(DWORD process, const std::string& page, HWND& wizard) {
    ASSERT_TRUE(PollUntil([&] { return (wizard = FindTopWindow(process, page)) != nullptr; }, std::chrono::seconds(120)))
        << "no page " << page;
}

// Presses the button of the wizard page.
inline void Press(HWND wizard, const std::string& button) {
    HWND pressed = nullptr;
    ASSERT_TRUE(PollUntil([&] { return (pressed = FindChild(wizard, button)) != nullptr; }, std::chrono::seconds(30)))
        << "no button " << button;
    PostMessageW(pressed, BM_CLICK, 0, 0);
}

// Waits for the page and presses the button there.
inline void PressOnPage(DWORD process, const std::string& page, const std::string& button) {
    HWND wizard = nullptr;
    ASSERT_NO_FATAL_FAILURE(WaitForPage(process, page, wizard));
    ASSERT_NO_FATAL_FAILURE(Press(wizard, button));
}

// The Setup.exe the build ships, or empty outside ctest.
inline std::string ShippedSetup() {
    const char* dist = std::getenv("QX_DIST_DIR");
    if (!dist) return {};
    return setup::ReplaceAll(std::string("Z:") + dist, "/", "\\") + "\\Setup.exe";
}

// Uninstall entries (current user and machine) whose uninstaller lies in the folder.
inline int UninstallEntriesFor(const std::string& folder) {
    int count = 0;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        HKEY uninstall = nullptr;
        if (RegOpenKeyExW(root, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                          KEY_READ, &uninstall) != ERROR_SUCCESS)
            continue;
        wchar_t name[256];
        for (DWORD i = 0;; ++i) {
            DWORD length = 256;
            if (RegEnumKeyExW(uninstall, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            HKEY entry = nullptr;
            if (RegOpenKeyExW(uninstall, name, 0, KEY_QUERY_VALUE, &entry) != ERROR_SUCCESS) continue;
            std::string command;
            if (setup::ReadRegistryString(entry, "UninstallString", command) && command.find(folder) != std::string::npos)
                ++count;
            RegCloseKey(entry);
        }
        RegCloseKey(uninstall);
    }
    return count;
}

} // namespace setup_test
