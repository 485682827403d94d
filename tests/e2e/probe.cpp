// Looks at a running QUILLX.exe from outside, as a user would, and closes it.
//   probe strip   — the main strip is shown, its size follows the strip rule,
//                   the untouched image window is shown with the "Tools" and
//                   "Palette" bars docked in it; then the main window is closed.
//   probe warning — the display-depth warning is shown and no main window
//                   exists; then the warning is dismissed.
//   probe place X Y  — moves the main window to (X, Y) and closes it.
//   probe placed X Y — the main window starts at (X, Y) and the level question
//                   is not asked again; then it is closed.
//   probe close    — the main window is shown and starts up; then it is closed.
//   probe reachable [NAME=X,Y ...] — with the bars left floating: the main
//                   window, the image window and the floating bars lie in the
//                   work area, no bar covers the main window's caption or
//                   menu or another bar, the Standard bar is docked in the
//                   strip, and each window named (main, or a bar's caption)
//                   is at (X, Y); then the main window is closed.
// On a first start the level question comes before the main window; the
// probe answers it with "Expert".
// Exit code 0 when everything holds; the failures are printed.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "shell/main_menu.h"
#include "utf8.h"

namespace {
int failures = 0;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

bool levelAsked = false;

// Looks again every 20 ms until done() holds or the time is up; the limit
// only bounds a program that never gets there.
bool WaitUntil(const std::function<bool()>& done, DWORD limitMs) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > limitMs) return false;
        Sleep(20);
    }
    return true;
}

// Clicks the level question's Expert button when the question is shown.
void AnswerLevelQuestion() {
    HWND form = FindWindowW(L"TAskLevelForm", nullptr);
    if (!form || !IsWindowVisible(form)) return;
    levelAsked = true;
    HWND expert = FindWindowExW(form, nullptr, L"TButton", L"&Expert");
    if (!expert) expert = FindWindowExW(form, nullptr, L"TButton", L"Expert");
    if (!expert) return;
    PostMessageW(expert, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    PostMessageW(expert, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    // Clicked once: the question goes before anything else is looked at.
    WaitUntil([form] { return !IsWindow(form) || !IsWindowVisible(form); }, 5000);
}

HWND WaitForWindow(const wchar_t* cls, const wchar_t* title, int seconds) {
    HWND found = nullptr;
    WaitUntil([&] {
        HWND h = FindWindowW(cls, title);
        if (h && IsWindowVisible(h)) found = h;
        else AnswerLevelQuestion();
        return found != nullptr;
    }, DWORD(seconds) * 1000);
    return found;
}

struct ChildSearch {
    const wchar_t* cls;
    const wchar_t* title;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectChild(HWND h, LPARAM p) {
    auto* s = reinterpret_cast<ChildSearch*>(p);
    wchar_t cls[64] = {}, text[256] = {};
    GetClassNameW(h, cls, 64);
    GetWindowTextW(h, text, 256);
    if (_wcsicmp(cls, s->cls) == 0 && (!s->title || wcscmp(text, s->title) == 0)) s->found.push_back(h);
    return TRUE;
}

std::vector<HWND> Children(HWND parent, const wchar_t* cls, const wchar_t* title = nullptr) {
    ChildSearch s{cls, title, {}};
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

bool DockedIn(HWND image, const wchar_t* bar) { return Children(image, L"TToolbar97", bar).size() == 1; }

// The Tools bar shows the 17 tool groups in two columns of 28 x 28 buttons
// above Undo and Redo; holding the left button on the rectangle group opens
// its four variants in a row beside it, and Esc closes them.
void CheckToolPanel(HWND image) {
    std::vector<HWND> bars = Children(image, L"TToolbar97", L"Tools");
    if (bars.size() != 1) return;
    int inColumns = 0;
    HWND rectangles = nullptr;
    for (HWND b : Children(bars[0], L"TToolbarButton97")) {
        RECT r;
        GetWindowRect(b, &r);
        POINT at{r.left, r.top};
        ScreenToClient(GetParent(b), &at);
        if (r.right - r.left != 28 || r.bottom - r.top != 28 || (at.x != 0 && at.x != 28) || at.y % 28 != 0) continue;
        ++inColumns;
        if (at.x == 0 && at.y == 2 * 28) rectangles = b;
    }
    std::printf("tool panel: %d buttons in two columns\n", inColumns);
    Check(inColumns == 17 + 2, "the Tools bar shows 17 tool groups and Undo and Redo in two columns");
    Check(rectangles != nullptr, "the rectangle group is the fifth button");
    if (!rectangles) return;
    PostMessageW(rectangles, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    HWND popup = nullptr;
    WaitUntil([&] {
        popup = FindWindowW(L"TIconPanel", nullptr);
        return popup && IsWindowVisible(popup);
    }, 5000);
    PostMessageW(rectangles, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    Check(popup != nullptr && IsWindowVisible(popup), "holding the button opens the variants");
    if (!popup) return;
    RECT pr, br;
    GetWindowRect(popup, &pr);
    GetWindowRect(rectangles, &br);
    std::printf("variants pop-up %ldx%ld at %ld,%ld; button at %ld,%ld\n", pr.right - pr.left, pr.bottom - pr.top,
                pr.left, pr.top, br.left, br.top);
    Check(pr.right - pr.left == 132 && pr.bottom - pr.top == 36, "four variants in a row: 132 x 36");
    Check(pr.left == br.left + 28 && pr.top == br.top, "the pop-up opens beside the button");
    PostMessageW(popup, WM_CHAR, 27, 0);
    Check(WaitUntil([] {
        HWND h = FindWindowW(L"TIconPanel", nullptr);
        return !h || !IsWindowVisible(h);
    }, 5000), "Esc closes the variants");
}

// Start-up is over when the untouched image window is shown with the Tools
// and Palette bars docked in it and the program's message loop answers.
bool WaitForStartUp(HWND main) {
    const bool shown = WaitUntil([] {
        HWND image = FindWindowW(L"TImageForm", nullptr);
        return image && IsWindowVisible(image) && DockedIn(image, L"Tools") && DockedIn(image, L"Palette");
    }, 20000);
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &answer) != 0 && shown;
}

// The strip rule measured on a window of our own with the same style and the
// same menu bar: every menu-bar item, the frame, and 32 pixels.
int ExpectedStripWidth() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ProbeStrip";
    RegisterClassW(&wc);
    HMENU bar = CreateMenu();
    for (const TMenuSpec& s : MainMenuTable())
        if (s.level == 0)
            AppendMenuW(bar, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()),
                        Utf8ToWide(s.caption).c_str());
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
    HWND h = CreateWindowExW(0, L"ProbeStrip", L"Quillix", style, 0, 0, 1200, 100, nullptr, bar, wc.hInstance, nullptr);
    RECT wr, cr;
    GetWindowRect(h, &wr);
    GetClientRect(h, &cr);
    int width = (wr.right - wr.left) - (cr.right - cr.left) + 32;
    for (int i = 0, n = GetMenuItemCount(bar); i < n; ++i) {
        RECT r;
        GetMenuItemRect(h, bar, UINT(i), &r);
        width += r.right - r.left + 1;
    }
    DestroyWindow(h);
    return width;
}

int ProbeStrip() {
    HWND main = WaitForWindow(L"TMainForm", nullptr, 60);
    Check(main != nullptr, "the main window is shown");
    if (!main) return 1;
    WaitForStartUp(main);  // what it waits for is checked one by one below
    HWND image = FindWindowW(L"TImageForm", nullptr);
    RECT cr;
    GetClientRect(main, &cr);
    int tag = ExpectedStripWidth();
    // Fitted to its toolbars, the strip is as wide as the larger of the strip
    // width and the Standard bar's last button + 4, and as high as that bar.
    std::vector<HWND> standard = Children(main, L"TToolbar97", L"Standard");
    Check(standard.size() == 1, "the Standard bar is docked in the strip");
    int contentsRight = 0, barHeight = 0;
    if (!standard.empty()) {
        RECT br;
        GetWindowRect(standard[0], &br);
        barHeight = br.bottom - br.top;
        for (HWND b : Children(standard[0], L"TToolbarButton97")) {
            RECT r;
            GetWindowRect(b, &r);
            contentsRight = std::max(contentsRight, int(r.right - br.left));
        }
    }
    int expectedWidth = std::max(tag, contentsRight + 4);
    std::printf("strip client %ldx%ld; rule width %d (menu rule %d, buttons %d), height %d\n", cr.right, cr.bottom,
                expectedWidth, tag, contentsRight + 4, barHeight);
    Check(cr.right == expectedWidth, "the strip's width follows the rule");
    Check(cr.bottom == barHeight, "the strip is as high as its Standard bar");
    Check(GetMenu(main) != nullptr, "the strip has its menu");
    // With no file named, the untouched image window comes, and the Tools and
    // Palette bars dock into it.
    Check(image != nullptr && IsWindowVisible(image), "the untouched image window is shown");
    if (image) {
        wchar_t title[256] = {};
        GetWindowTextW(image, title, 256);
        Check(std::wstring(title).find(L"Untitled 1") != std::wstring::npos, "the image window is Untitled 1");
        Check(DockedIn(image, L"Tools"), "the Tools bar is docked in the image window");
        Check(DockedIn(image, L"Palette"), "the Palette bar is docked in the image window");
        CheckToolPanel(image);
    }
    PostMessageW(main, WM_CLOSE, 0, 0);
    return failures ? 1 : 0;
}

bool At(HWND window, int x, int y) {
    RECT r;
    return GetWindowRect(window, &r) && r.left == x && r.top == y;
}

int ProbePlace(int x, int y) {
    HWND main = WaitForWindow(L"TMainForm", nullptr, 60);
    Check(main != nullptr, "the main window is shown");
    if (!main) return 1;
    // Moved only after start-up, which places the window itself.
    Check(WaitForStartUp(main), "start-up ends with the bars docked in the image window");
    SetWindowPos(main, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Check(WaitUntil([&] { return At(main, x, y); }, 5000), "the main window moves");
    PostMessageW(main, WM_CLOSE, 0, 0);
    return failures ? 1 : 0;
}

int ProbePlaced(int x, int y) {
    HWND main = WaitForWindow(L"TMainForm", nullptr, 60);
    Check(main != nullptr, "the main window is shown");
    if (!main) return 1;
    Check(WaitForStartUp(main), "start-up ends with the bars docked in the image window");
    RECT r;
    GetWindowRect(main, &r);
    std::printf("main window at (%ld, %ld)\n", r.left, r.top);
    Check(At(main, x, y), "the main window starts where it was closed");
    Check(!levelAsked, "the level question is asked only on the first start");
    PostMessageW(main, WM_CLOSE, 0, 0);
    return failures ? 1 : 0;
}

int ProbeClose() {
    HWND main = WaitForWindow(L"TMainForm", nullptr, 60);
    Check(main != nullptr, "the main window is shown");
    if (!main) return 1;
    Check(WaitForStartUp(main), "start-up ends with the bars docked in the image window");
    PostMessageW(main, WM_CLOSE, 0, 0);
    return failures ? 1 : 0;
}

struct TopLevelSearch {
    DWORD process;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectFloatingBar(HWND h, LPARAM p) {
    auto* s = reinterpret_cast<TopLevelSearch*>(p);
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    DWORD process = 0;
    GetWindowThreadProcessId(h, &process);
    if (process == s->process && _wcsicmp(cls, L"TToolbar97") == 0 && IsWindowVisible(h)) s->found.push_back(h);
    return TRUE;
}

std::string Title(HWND h) {
    wchar_t text[256] = {};
    GetWindowTextW(h, text, 256);
    return WideToUtf8(text);
}

std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

bool Within(const RECT& r, const RECT& area) {
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

int ProbeReachable(const std::vector<std::string>& places) {
    HWND main = WaitForWindow(L"TMainForm", nullptr, 60);
    Check(main != nullptr, "the main window is shown");
    if (!main) return 1;
    // Start-up is over when the untouched image window is shown and the
    // message loop answers.
    Check(WaitUntil([] {
        HWND image = FindWindowW(L"TImageForm", nullptr);
        return image && IsWindowVisible(image);
    }, 20000), "the untouched image window is shown");
    DWORD_PTR answer = 0;
    Check(SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &answer) != 0, "the program answers");
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT strip;
    GetWindowRect(main, &strip);
    POINT client{0, 0};
    ClientToScreen(main, &client);
    const RECT menuBand{strip.left, strip.top, strip.right, client.y};
    std::printf("work area %s; main window %s, menu down to %ld\n", Text(work).c_str(), Text(strip).c_str(), client.y);
    Check(Within(strip, work), "the main window lies in the work area");
    Check(Children(main, L"TToolbar97", L"Standard").size() == 1, "the Standard bar is docked in the strip");
    if (HWND image = FindWindowW(L"TImageForm", nullptr)) {
        RECT r;
        GetWindowRect(image, &r);
        std::printf("image window %s\n", Text(r).c_str());
        Check(Within(r, work), "the image window lies in the work area");
    }
    TopLevelSearch bars{GetCurrentProcessId(), {}};
    GetWindowThreadProcessId(main, &bars.process);
    EnumWindows(CollectFloatingBar, reinterpret_cast<LPARAM>(&bars));
    Check(bars.found.size() >= 2, "the Tools and Palette bars float");
    for (HWND bar : bars.found) {
        RECT r, over;
        GetWindowRect(bar, &r);
        std::printf("floating bar \"%s\" %s\n", Title(bar).c_str(), Text(r).c_str());
        Check(Within(r, work), ("the bar \"" + Title(bar) + "\" lies in the work area").c_str());
        Check(!IntersectRect(&over, &r, &menuBand), ("the bar \"" + Title(bar) + "\" leaves the menu free").c_str());
        for (HWND other : bars.found) {
            RECT o;
            GetWindowRect(other, &o);
            if (other < bar && IntersectRect(&over, &r, &o))
                Check(false, ("the bars \"" + Title(bar) + "\" and \"" + Title(other) + "\" overlap").c_str());
        }
    }
    for (const std::string& place : places) {
        const size_t eq = place.find('='), comma = place.find(',');
        if (eq == std::string::npos || comma == std::string::npos) {
            Check(false, ("a place is NAME=X,Y: " + place).c_str());
            continue;
        }
        const std::string name = place.substr(0, eq);
        const int x = std::atoi(place.c_str() + eq + 1), y = std::atoi(place.c_str() + comma + 1);
        HWND window = name == "main" ? main : nullptr;
        for (HWND bar : bars.found)
            if (Title(bar) == name) window = bar;
        Check(window != nullptr && At(window, x, y), (name + " stays at " + place.substr(eq + 1)).c_str());
    }
    PostMessageW(main, WM_CLOSE, 0, 0);
    return failures ? 1 : 0;
}

int ProbeWarning() {
    HWND box = WaitForWindow(L"#32770", L"Quillix", 60);
    Check(box != nullptr, "the warning box is shown");
    if (!box) return 1;
    bool textFound = false;
    for (HWND s : Children(box, L"Static")) {
        wchar_t text[256] = {};
        GetWindowTextW(s, text, 256);
        if (wcscmp(text, L"First switch to HiColor or True Color display mode") == 0) textFound = true;
    }
    Check(textFound, "the warning says \"First switch to HiColor or True Color display mode\"");
    Check(FindWindowW(L"TMainForm", nullptr) == nullptr, "no main window exists");
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return failures ? 1 : 0;
}
}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    int x = argc > 3 ? std::atoi(argv[2]) : 0, y = argc > 3 ? std::atoi(argv[3]) : 0;
    int rc = mode == "strip"    ? ProbeStrip()
             : mode == "warning" ? ProbeWarning()
             : mode == "place"   ? ProbePlace(x, y)
             : mode == "placed"  ? ProbePlaced(x, y)
             : mode == "close"   ? ProbeClose()
             : mode == "reachable" ? ProbeReachable(std::vector<std::string>(argv + 2, argv + argc))
                                 : 2;
    std::fflush(stdout);
    return rc;
}
