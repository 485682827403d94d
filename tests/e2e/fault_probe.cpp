// Drives a running QUILLX.exe from outside through a faulting filter plug-in,
// as a user would, and ends it normally.
//   fault_probe X Y — paints a dab on the untouched picture, runs Image >
//   Adobe > Quillix Tests > Test Fault from the menu by its keys, answers the
//   one error box, checks that the program still answers and the picture is
//   as it was, runs Image > Info and closes it, moves the main window to
//   (X, Y) and closes it, answering No to the save question.
// The level question and a tip of the day are answered when they come. The
// plug-in folder holds the faulting filter only, so its keys are unique.
// Exit code 0 when everything holds; the failures are printed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {
int failures = 0;
DWORD program = 0;  // the process id of QUILLX.exe, once its main window is found

void Check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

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

std::wstring ClassOf(HWND h) {
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    return cls;
}

std::wstring TextOf(HWND h) {
    wchar_t text[1024] = {};
    GetWindowTextW(h, text, 1024);
    return text;
}

// The program's visible top-level windows of a class.
std::vector<HWND> ProgramWindows(const wchar_t* cls) {
    struct Search {
        const wchar_t* cls;
        std::vector<HWND> found;
    } s{cls, {}};
    EnumWindows([](HWND h, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        if ((program == 0 || pid == program) && IsWindowVisible(h) && ClassOf(h) == s->cls) s->found.push_back(h);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

std::vector<HWND> Children(HWND parent, const wchar_t* cls) {
    struct Search {
        const wchar_t* cls;
        std::vector<HWND> found;
    } s{cls, {}};
    EnumChildWindows(parent, [](HWND h, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        if (ClassOf(h) == s->cls) s->found.push_back(h);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

void Press(HWND button) {
    PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
}

// The level question of a first start and the tip of the day.
void AnswerStartUpQuestions() {
    for (HWND form : ProgramWindows(L"TAskLevelForm"))
        for (HWND b : Children(form, L"TButton"))
            if (TextOf(b) == L"&Expert" || TextOf(b) == L"Expert") Press(b);
    for (HWND tip : ProgramWindows(L"TTipForm")) PostMessageW(tip, WM_CLOSE, 0, 0);
}

// The program's message boxes: their texts, and the box itself.
struct Box {
    HWND window;
    std::wstring text;
};
std::vector<Box> MessageBoxes() {
    std::vector<Box> boxes;
    for (HWND h : ProgramWindows(L"#32770")) {
        std::wstring text;
        for (HWND s : Children(h, L"Static")) text += TextOf(s);
        boxes.push_back({h, text});
    }
    return boxes;
}

bool Answers(HWND main) {
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &answer) != 0;
}

// Menus are walked by their keys, as the keyboard does: the open menus are
// the program's windows of the pop-up menu class.
size_t OpenMenus() { return ProgramWindows(L"#32768").size(); }

bool MenuKeys(HWND main, const char* keys) {
    PostMessageW(main, WM_SYSCOMMAND, SC_KEYMENU, keys[0]);
    for (size_t i = 1; keys[i]; ++i) {
        if (!WaitUntil([&] { return OpenMenus() == i; }, 10000)) return false;
        PostMessageW(main, WM_CHAR, WPARAM(keys[i]), 0);
    }
    return true;
}

// The colour of a point of the picture as the screen shows it.
COLORREF ScreenColour(HWND view, int x, int y) {
    POINT p{x, y};
    ClientToScreen(view, &p);
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, p.x, p.y);
    ReleaseDC(nullptr, screen);
    return c & 0xFFFFFF;
}

// The picture's view: the largest view of the image window (the docked
// palette shows its colours in one too).
HWND PictureView(HWND image) {
    HWND best = nullptr;
    long bestArea = 0;
    for (HWND v : Children(image, L"TBuffer")) {
        RECT r;
        GetClientRect(v, &r);
        if (r.right * r.bottom > bestArea) best = v, bestArea = r.right * r.bottom;
    }
    return best;
}

int Run(int x, int y) {
    HWND main = nullptr;
    WaitUntil([&] {
        AnswerStartUpQuestions();
        const std::vector<HWND> mains = ProgramWindows(L"TMainForm");
        const std::vector<HWND> images = ProgramWindows(L"TImageForm");
        if (!mains.empty() && !images.empty()) main = mains[0];
        return main != nullptr;
    }, 60000);
    if (main) GetWindowThreadProcessId(main, &program);
    Check(main != nullptr, "the main window and the untouched image window are shown");
    if (!main) return 1;
    WaitUntil([] {
        AnswerStartUpQuestions();
        return ProgramWindows(L"TTipForm").empty() && ProgramWindows(L"TAskLevelForm").empty();
    }, 20000);
    Check(Answers(main), "start-up ends");
    HWND image = ProgramWindows(L"TImageForm")[0];
    HWND view = PictureView(image);
    Check(view != nullptr, "the image window shows its picture");
    if (!view) return 1;
    RECT area;
    GetClientRect(view, &area);
    const int cx = area.right / 2, cy = area.bottom / 2, fx = area.right / 5, fy = area.bottom / 5;

    // A dab of the pen, the tool the program starts with.
    const COLORREF untouched = ScreenColour(view, cx, cy);
    PostMessageW(view, WM_MOUSEMOVE, 0, MAKELPARAM(cx, cy));
    PostMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cx, cy));
    PostMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(cx, cy));
    PostMessageW(view, WM_MOUSEMOVE, 0, MAKELPARAM(fx, fy));
    Check(WaitUntil([&] { return ScreenColour(view, cx, cy) != untouched; }, 10000), "a click paints a dab");
    Check(Answers(main), "the dab is painted");
    const COLORREF dab = ScreenColour(view, cx, cy), paper = ScreenColour(view, fx, fy);

    Check(MenuKeys(main, "iaqt"), "Image > Adobe > Quillix Tests > Test Fault opens by its keys");
    std::vector<Box> boxes;
    Check(WaitUntil([&] { return !(boxes = MessageBoxes()).empty(); }, 30000), "the fault is reported");
    for (const Box& b : boxes) std::printf("box: %ls\n", b.text.c_str());
    Check(boxes.size() == 1 && boxes[0].text.find(L"C0000005") != std::wstring::npos, "one box names the fault");
    for (const Box& b : boxes) PostMessageW(b.window, WM_COMMAND, IDOK, 0);
    Check(WaitUntil([] { return MessageBoxes().empty(); }, 10000), "the box goes with OK");
    Check(Answers(main), "the program goes on after the fault");
    Check(MessageBoxes().empty(), "the fault is reported once");
    Check(IsWindow(main) && IsWindowVisible(main) && IsWindowEnabled(main), "the main window is usable");
    Check(ScreenColour(view, cx, cy) == dab && ScreenColour(view, fx, fy) == paper, "the picture is as before");

    // The next command works: Image > Info shows its window.
    Check(MenuKeys(main, "ii"), "Image > Info opens by its keys");
    std::vector<HWND> info;
    Check(WaitUntil([&] { return !(info = ProgramWindows(L"TInfoForm")).empty(); }, 20000), "Image > Info is shown");
    for (HWND h : info) PostMessageW(h, WM_CLOSE, 0, 0);
    Check(WaitUntil([] { return ProgramWindows(L"TInfoForm").empty(); }, 10000), "the information closes");
    Check(MessageBoxes().empty(), "the second command reports nothing");

    // A setting changed in this run, then a normal end: the picture changed,
    // so the save question comes; No ends the program.
    SetWindowPos(main, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Check(WaitUntil([&] {
        RECT r;
        return GetWindowRect(main, &r) && r.left == x && r.top == y;
    }, 5000), "the main window moves");
    PostMessageW(main, WM_CLOSE, 0, 0);
    bool asked = false;
    WaitUntil([&] {
        for (const Box& b : MessageBoxes()) {
            if (HWND no = GetDlgItem(b.window, IDNO)) {
                asked = true;
                PostMessageW(b.window, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), LPARAM(no));
            }
        }
        return !IsWindow(main);
    }, 30000);
    Check(asked, "the end asks about the changed picture");
    Check(!IsWindow(main), "the program ends");
    return failures ? 1 : 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const int rc = Run(std::atoi(argv[1]), std::atoi(argv[2]));
    std::fflush(stdout);
    return rc;
}
