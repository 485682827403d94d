// Starts a windowed program, waits for its main window (found by class) to
// be visible, then closes it as the user would and waits for the process to
// end. Prints "launch-to-window <ms>" and "close-to-exit <ms>".
// With --dismiss <title>, a window of that title (a dialog the program shows
// at start-up) is waited for and dismissed with its default button first,
// and the close starts once it is gone. With --close <class>, the window
// closed is the visible one of that class rather than the one waited for.
// Usage: bench_startup_probe_win [--dismiss <title>] [--close <class>] <program> <window class> [arguments]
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
    const wchar_t* windowClass;  // or null: by title
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK Visit(HWND window, LPARAM data) {
    auto* s = reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[128];
    if (owner != s->process || !IsWindowVisible(window)) return TRUE;
    const bool match = s->windowClass ? GetClassNameW(window, name, 128) && lstrcmpiW(name, s->windowClass) == 0
                                      : GetWindowTextW(window, name, 128) && lstrcmpW(name, s->title) == 0;
    if (match) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

// The default push button among a window's children (whatever its class is
// called, a button control says what it is when asked).
BOOL CALLBACK VisitButton(HWND window, LPARAM data) {
    if (SendMessageW(window, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) {
        *reinterpret_cast<HWND*>(data) = window;
        return FALSE;
    }
    return TRUE;
}

// Polls (2 ms steps) until a visible window of the search is there or the
// process ended; false when the limit passed first.
bool WaitFor(Search& s, HANDLE process, double start, double limit) {
    s.found = nullptr;
    while (Now() - start < limit) {
        EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
        if (s.found) return true;
        if (WaitForSingleObject(process, 2) == WAIT_OBJECT_0) return false;
    }
    return false;
}
}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const wchar_t *dismiss = nullptr, *closeClass = nullptr;
    int first = 1;
    while (argv && argc > first + 1 && (lstrcmpW(argv[first], L"--dismiss") == 0 || lstrcmpW(argv[first], L"--close") == 0)) {
        (lstrcmpW(argv[first], L"--dismiss") == 0 ? dismiss : closeClass) = argv[first + 1];
        first += 2;
    }
    if (!argv || argc < first + 2) {
        fprintf(stderr, "usage: bench_startup_probe_win [--dismiss <title>] [--close <class>] <program> <window class> "
                        "[arguments]\n");
        return 2;
    }
    const wchar_t* program = argv[first];
    std::wstring command = L"\"" + std::wstring(program) + L"\"";
    for (int i = first + 2; i < argc; ++i) command += L" \"" + std::wstring(argv[i]) + L"\"";
    STARTUPINFOW si{sizeof(si)};
    PROCESS_INFORMATION pi{};
    double start = Now();
    if (!CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        fprintf(stderr, "cannot start the program (error %lu)\n", GetLastError());
        return 1;
    }
    const double limit = 60000;
    Search s{pi.dwProcessId, argv[first + 1], nullptr, nullptr};
    const bool shownOk = WaitFor(s, pi.hProcess, start, limit);
    double shown = Now();
    if (!shownOk) {
        fprintf(stderr, "no visible window of class %ls\n", argv[first + 1]);
        TerminateProcess(pi.hProcess, 1);
        return 1;
    }
    if (dismiss) {
        Search dialog{pi.dwProcessId, nullptr, dismiss, nullptr};
        if (!WaitFor(dialog, pi.hProcess, Now(), limit)) {
            fprintf(stderr, "no visible window titled %ls\n", dismiss);
            TerminateProcess(pi.hProcess, 1);
            return 1;
        }
        WaitForInputIdle(pi.hProcess, 10000);
        HWND button = nullptr;
        EnumChildWindows(dialog.found, VisitButton, reinterpret_cast<LPARAM>(&button));
        if (!button) {
            fprintf(stderr, "the window titled %ls has no default button\n", dismiss);
            TerminateProcess(pi.hProcess, 1);
            return 1;
        }
        PostMessageW(button, BM_CLICK, 0, 0);
        const double clicked = Now();
        while (IsWindow(dialog.found) && IsWindowVisible(dialog.found) && Now() - clicked < limit) Sleep(2);
    }
    if (closeClass) {
        Search main{pi.dwProcessId, closeClass, nullptr, nullptr};
        if (!WaitFor(main, pi.hProcess, Now(), limit)) {
            fprintf(stderr, "no visible window of class %ls\n", closeClass);
            TerminateProcess(pi.hProcess, 1);
            return 1;
        }
        s.found = main.found;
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
