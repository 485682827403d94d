// Starts a windowed program, waits for its main window (found by class) to
// be visible, then closes it as the user would and waits for the process to
// end. Prints "launch-to-window <ms>" and "close-to-exit <ms>".
// Usage: bench_startup_probe_win <program> <window class> [arguments]
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {
double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

struct Search {
    DWORD process;
    const wchar_t* windowClass;
    HWND found;
};

BOOL CALLBACK Visit(HWND window, LPARAM data) {
    auto* s = reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[128];
    if (owner == s->process && IsWindowVisible(window) && GetClassNameW(window, name, 128) &&
        lstrcmpiW(name, s->windowClass) == 0) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3) {
        fprintf(stderr, "usage: bench_startup_probe_win <program> <window class> [arguments]\n");
        return 2;
    }
    std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
    for (int i = 3; i < argc; ++i) command += L" \"" + std::wstring(argv[i]) + L"\"";
    STARTUPINFOW si{sizeof(si)};
    PROCESS_INFORMATION pi{};
    double start = Now();
    if (!CreateProcessW(argv[1], command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        fprintf(stderr, "cannot start the program (error %lu)\n", GetLastError());
        return 1;
    }
    Search s{pi.dwProcessId, argv[2], nullptr};
    const double limit = 60000;
    while (!s.found && Now() - start < limit) {
        EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
        if (!s.found) {
            if (WaitForSingleObject(pi.hProcess, 2) == WAIT_OBJECT_0) break;
        }
    }
    double shown = Now();
    if (!s.found) {
        fprintf(stderr, "no visible window of class %ls\n", argv[2]);
        TerminateProcess(pi.hProcess, 1);
        return 1;
    }
    // Closing starts once the program is waiting for input, as a user's Alt+F4 would.
    WaitForInputIdle(pi.hProcess, 10000);
    double closing = Now();
    PostMessageW(s.found, WM_CLOSE, 0, 0);
    bool ended = WaitForSingleObject(pi.hProcess, DWORD(limit)) == WAIT_OBJECT_0;
    double ended_at = Now();
    if (!ended) {
        fprintf(stderr, "the program did not end\n");
        TerminateProcess(pi.hProcess, 1);
        return 1;
    }
    printf("launch-to-window %.0f\nclose-to-exit %.0f\n", shown - start, ended_at - closing);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 0;
}
