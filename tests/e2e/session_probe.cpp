// Ends the user's session under a running QUILLX.exe as the system does, and
// answers its questions from the keyboard. Modes:
//   temps                  prints the language files in the temporary folder
//   end <undo folder> X Y  draws strokes in each of three pictures and turns
//                          the brush (their undo states go to swap files in
//                          the undo folder), moves the main window to (X, Y),
//                          then asks whether the session may end: Esc on the
//                          first question must answer "not now" (0), No to
//                          each must answer yes (1), and nothing is closed;
//                          another program refuses (WM_ENDSESSION FALSE) and
//                          the pictures stay; asked again, No to each, and
//                          the session ends (WM_ENDSESSION TRUE). The
//                          language files in the temporary folder while the
//                          program runs are printed as "running-temp NAME".
//   forced <undo folder> X Y  as end, but the custom filter's window is open:
//                          the answer is "not now" without a question; the
//                          system ends the session all the same, and each
//                          changed picture must be asked about (No) first.
//   unasked <undo folder> X Y  as end, but the system ends the session
//                          without a query; nobody answers the questions, and
//                          once the system's wait of 5 seconds has run out
//                          the program is ended: no swap file may be left.
//   leftovers <undo folder> <QUILLX.exe> <bmp>  runs copies of the program
//                          on the picture, each stroking it so that its state
//                          is a swap file: copy A; copy B, which must keep
//                          A's files; A ended from outside (as the task
//                          manager ends it); copy C, whose start must remove
//                          A's files and keep B's. Every file in the folder
//                          that is no swap file stays.
//   leftovers-start <QUILLX.exe> <bmp>  starts a copy on the unchanged
//                          picture and closes it again
//   make <bmp>...          writes small grey pictures to open
//   count <file> RRGGBB    prints how many pixels of a picture file have
//                          the colour
//   exit <undo folder> KEYS...  draws a stroke in each open picture (the
//                          pen's white on the grey: it shows on screen, and
//                          its undo state goes to a swap file), then runs
//                          File > Exit once per KEYS word, answering its
//                          questions with the word's letters (Y, N, or C for
//                          Esc); prints what was asked. The swap files of
//                          the pictures closed go with them.
// Exit code 0 when every check held; the failures are printed.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gfxfile.h"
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

bool WaitUntil(const std::function<bool()>& done, DWORD limitMs) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > limitMs) return false;
        Sleep(20);
    }
    return true;
}

HWND VisibleWindow(const wchar_t* cls) {
    HWND h = FindWindowW(cls, nullptr);
    return h && IsWindowVisible(h) ? h : nullptr;
}

std::vector<std::string> FilesIn(const std::string& folder, const std::string& mask) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(Utf8ToWide(folder + mask).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(WideToUtf8(found.cFileName));
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}

std::string TempFolder() {
    wchar_t buf[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    return n > 0 && n <= MAX_PATH ? WideToUtf8(buf) : std::string();
}

int PrintTemps() {
    for (const std::string& name : FilesIn(TempFolder(), "QXL*.tmp")) std::printf("%s\n", name.c_str());
    return 0;
}

bool InsideBar(HWND h) {
    for (HWND p = GetParent(h); p; p = GetParent(p)) {
        wchar_t cls[64] = {};
        GetClassNameW(p, cls, 64);
        if (std::wstring(cls) == L"TToolbar97") return true;
    }
    return false;
}

// The picture's view: the image window's buffer control outside the docked bars.
HWND ViewOf(HWND image) {
    struct Search {
        HWND found = nullptr;
    } s;
    EnumChildWindows(
        image,
        [](HWND h, LPARAM p) -> BOOL {
            wchar_t cls[64] = {};
            GetClassNameW(h, cls, 64);
            if (std::wstring(cls) == L"TBuffer" && !InsideBar(h)) {
                reinterpret_cast<Search*>(p)->found = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// A stroke with the pen, as the mouse gives it to the view. Each message is
// handled before the next is given, so the stroke is over on return.
void Stroke(HWND view, int y) {
    auto give = [view](UINT msg, WPARAM w, int x, int y) {
        DWORD_PTR r = 0;
        SendMessageTimeoutW(view, msg, w, MAKELPARAM(x, y), SMTO_NORMAL, 10000, &r);
    };
    give(WM_MOUSEMOVE, 0, 10, y);
    give(WM_LBUTTONDOWN, MK_LBUTTON, 10, y);
    for (int x = 14; x <= 120; x += 4) give(WM_MOUSEMOVE, MK_LBUTTON, x, y + x / 8);
    give(WM_LBUTTONUP, 0, 120, y + 15);
}

// A stroke that lands: its undo state adds a swap file. A press right after
// a window was activated is ignored for a moment, so the stroke is tried
// again until it lands.
bool StrokeLands(HWND view, const std::string& undoFolder, int y, DWORD limitMs = 10000) {
    const size_t before = FilesIn(undoFolder, "*").size();
    return WaitUntil([&] {
        Stroke(view, y);
        return FilesIn(undoFolder, "*").size() > before;
    }, limitMs);
}

// The first visible top-level window of a process with a class; a main form
// counts once it carries its menu.
HWND WindowOf(DWORD process, const wchar_t* className, bool withMenu = false) {
    struct Search {
        DWORD process;
        const wchar_t* className;
        bool withMenu;
        HWND found = nullptr;
    } s{process, className, withMenu};
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            wchar_t cls[32] = {};
            GetClassNameW(h, cls, 32);
            DWORD pid = 0;
            GetWindowThreadProcessId(h, &pid);
            if (pid == s->process && IsWindowVisible(h) && (!s->withMenu || GetMenu(h)) &&
                std::wstring(cls) == s->className) {
                s->found = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

HWND QuestionBox(DWORD process) { return WindowOf(process, L"#32770"); }

// Wine keeps menus inside their process: the command id comes from the menu
// table, numbered from 101 in the order the program builds it.
UINT CommandOf(const char* name) {
    const auto& table = MainMenuTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (std::string(table[i].name) == name) return UINT(101 + i);
    return 0;
}

// The pictures are grey, and the pen paints white unless told otherwise.
constexpr uint32_t kGrey = 0x808080;

// Prints how many pixels of a picture file have a colour (0xRRGGBB).
int CountPixels(const char* name, const char* colour) {
    Buffer b;
    GFXtra32 extra;
    if (!GFXFile::Load(b, name, &extra, 0, nullptr)) {
        std::printf("unreadable\n");
        return 1;
    }
    const uint32_t wanted = uint32_t(std::strtoul(colour, nullptr, 16));
    long count = 0;
    for (int y = b.bounds.top; y <= b.bounds.bottom; ++y)
        for (int x = b.bounds.left; x <= b.bounds.right; ++x) count += (*b.At(x, y) & 0xFFFFFF) == wanted;
    std::printf("%ld\n", count);
    return 0;
}

int Make(int count, char** names) {
    for (int i = 0; i < count; ++i) {
        Buffer b;
        if (!b.Alloc({160, 120})) return 1;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) *b.At(x, y) = kGrey;
        GFXtra32 extra;
        GFXSaveParams params;
        if (!GFXFile::Save(b, names[i], &extra, &params)) return 1;
    }
    return 0;
}

std::vector<HWND> ImageWindows() {
    std::vector<HWND> found;
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            wchar_t cls[64] = {};
            GetClassNameW(h, cls, 64);
            if (IsWindowVisible(h) && std::wstring(cls) == L"TImageForm") reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Answers one question of the program with a key; returns its text, empty
// when none came.
std::string AnswerQuestion(DWORD process, DWORD thread, WORD key, DWORD limitMs) {
    HWND box = nullptr;
    if (!WaitUntil([&] { return (box = QuestionBox(process)) != nullptr; }, limitMs)) return {};
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const bool focused = WaitUntil([&] {
        return GetGUIThreadInfo(thread, &info) && info.hwndActive == box && info.hwndFocus && IsChild(box, info.hwndFocus);
    }, 10000);
    Check(focused, "the question is active and holds the focus");
    HWND target = focused ? info.hwndFocus : box;
    PostMessageW(target, WM_KEYDOWN, key, 1);
    if (key != VK_ESCAPE) PostMessageW(target, WM_CHAR, key - 'A' + 'a', 1);
    PostMessageW(target, WM_KEYUP, key, 0xC0000001);
    Check(WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10000), "the question takes its key");
    return WideToUtf8(text);
}

int ExitRounds(const std::string& undoFolder, int rounds, char** words) {
    HWND main = nullptr;
    WaitUntil([&] {
        main = VisibleWindow(L"TMainForm");
        if (main && !GetMenu(main)) main = nullptr;
        return main && ImageWindows().size() == 3;
    }, 60000);
    if (!main) {
        std::printf("FAILED: the program did not show its three pictures\n");
        return 1;
    }
    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(main, &process);
    // One stroke in each picture: the active one, then the next. With no
    // undo state in memory, each stroke's state is a swap file of its own.
    for (int picture = 0; picture < 3; ++picture) {
        HWND view = ViewOf(GetForegroundWindow());
        Check(view != nullptr, "each picture shows its view");
        if (!view) continue;
        Check(StrokeLands(view, undoFolder, 30), "a stroke is drawn in each picture and its state is a swap file");
        Check(FilesIn(undoFolder, "*").size() == size_t(picture + 1), "one swap file a stroke");
        HWND was = GetForegroundWindow();
        PostMessageW(main, WM_COMMAND, MAKEWPARAM(CommandOf("NextImage1"), 0), 0);
        WaitUntil([&] { return GetForegroundWindow() != was; }, 5000);
    }
    HANDLE app = OpenProcess(SYNCHRONIZE, FALSE, process);
    size_t open = 3;
    for (int round = 0; round < rounds; ++round) {
        PostMessageW(main, WM_COMMAND, MAKEWPARAM(CommandOf("Exit1"), 0), 0);
        for (const char* letter = words[round]; *letter; ++letter) {
            const WORD key = *letter == 'C' ? WORD(VK_ESCAPE) : WORD(*letter);
            const std::string asked = AnswerQuestion(process, thread, key, 30000);
            std::printf("exit %d: \"%s\" answered %c\n", round + 1, asked.c_str(), *letter);
            Check(!asked.empty(), "every changed picture is asked about");
        }
        const std::string word = words[round];
        const size_t cancel = word.find('C');
        if (cancel != std::string::npos) {
            // The program goes on and asks nothing more: once it has handled
            // a message sent now, a further question would be up already.
            DWORD_PTR r = 0;
            SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &r);
            Check(QuestionBox(process) == nullptr, "nothing more is asked after Cancel");
            Check(WaitForSingleObject(app, 0) == WAIT_TIMEOUT, "Exit with a cancelled question keeps the program");
            open -= cancel;
            Check(ImageWindows().size() == open, "the pictures answered before Cancel are closed, the others stay");
            Check(FilesIn(undoFolder, "*").size() == open, "a closed picture's swap file goes with it");
        } else {
            Check(WaitForSingleObject(app, 30000) == WAIT_OBJECT_0, "Exit without a Cancel ends the program");
        }
    }
    if (app) CloseHandle(app);
    return failures ? 1 : 0;
}

// Sends a message of the session's end to the main window as the system
// does, from another thread, and answers the program's questions meanwhile,
// one key each; returns the main window's answer (12345 when it gave none).
LRESULT SendAnswering(HWND main, UINT message, WPARAM wParam, const std::string& keys, std::vector<std::string>& asked) {
    DWORD_PTR result = 12345;
    bool returned = false;
    std::thread system([&] {
        if (!SendMessageTimeoutW(main, message, wParam, ENDSESSION_LOGOFF, SMTO_NORMAL, 120000, &result))
            result = 12345;
        returned = true;
    });
    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(main, &process);
    for (const char letter : keys) {
        HWND box = nullptr;
        WaitUntil([&] { return returned || (box = QuestionBox(process)) != nullptr; }, 30000);
        if (!box) break;
        const WORD key = letter == 'C' ? WORD(VK_ESCAPE) : WORD(letter);
        asked.push_back(AnswerQuestion(process, thread, key, 1000));
    }
    system.join();
    // A question the keys did not answer would still be up.
    Check(QuestionBox(process) == nullptr, "no question is left unanswered");
    return LRESULT(result);
}

// The running program with its three pictures, each changed by strokes, and
// the brush turned, all their undo states in swap files.
struct Session {
    HWND main = nullptr;
    DWORD process = 0;
    HANDLE app = nullptr;
};

bool StartSession(const std::string& undoFolder, int x, int y, Session& s) {
    WaitUntil([&] {
        s.main = VisibleWindow(L"TMainForm");
        if (s.main && !GetMenu(s.main)) s.main = nullptr;
        return s.main && ImageWindows().size() == 3;
    }, 60000);
    if (!s.main) {
        std::printf("FAILED: the program did not show its three pictures\n");
        return false;
    }
    GetWindowThreadProcessId(s.main, &s.process);
    s.app = OpenProcess(SYNCHRONIZE, FALSE, s.process);
    for (const std::string& name : FilesIn(TempFolder(), "QXL*.tmp")) std::printf("running-temp %s\n", name.c_str());
    for (int picture = 0; picture < 3; ++picture) {
        HWND view = ViewOf(GetForegroundWindow());
        Check(view != nullptr, "each picture shows its view");
        bool drawn = view != nullptr;
        for (int i = 0; drawn && i < 2; ++i) drawn = StrokeLands(view, undoFolder, 20 + 30 * i);
        Check(drawn, "each picture's strokes have their states in swap files");
        HWND was = GetForegroundWindow();
        PostMessageW(s.main, WM_COMMAND, MAKEWPARAM(CommandOf("NextImage1"), 0), 0);
        WaitUntil([&] { return GetForegroundWindow() != was; }, 5000);
    }
    // The brush: made of the picture, then turned; each step keeps the brush before it.
    const size_t before = FilesIn(undoFolder, "*").size();
    for (const char* command : {"GetAll1", "N180Degrees1"}) {
        DWORD_PTR r = 0;
        SendMessageTimeoutW(s.main, WM_COMMAND, MAKEWPARAM(CommandOf(command), 0), 0, SMTO_NORMAL, 30000, &r);
    }
    Check(FilesIn(undoFolder, "*").size() >= before + 2, "the brush's states are in swap files");
    std::printf("swap files while the session runs: %zu\n", FilesIn(undoFolder, "*").size());
    SetWindowPos(s.main, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Check(WaitUntil([&] {
        RECT r;
        return GetWindowRect(s.main, &r) && r.left == x && r.top == y;
    }, 5000), "the main window moves");
    return true;
}

void PrintAsked(const char* what, const std::vector<std::string>& asked, LRESULT answer) {
    std::printf("%s: %zu asked, answer %lld\n", what, asked.size(), static_cast<long long>(answer));
    for (const std::string& text : asked) std::printf("  \"%s\"\n", text.c_str());
}

// The pictures that are open, and the swap files, are as they were.
void ExpectNothingClosed(const std::string& undoFolder, size_t swapFiles, const char* what) {
    Check(ImageWindows().size() == 3, what);
    Check(FilesIn(undoFolder, "*").size() == swapFiles, "no undo state is dropped before the end");
}

void EndAndWait(Session& s, const char* what) {
    Check(WaitForSingleObject(s.app, 30000) == WAIT_OBJECT_0, what);
    CloseHandle(s.app);
}

int EndSession(const std::string& undoFolder, int x, int y) {
    Session s;
    if (!StartSession(undoFolder, x, y, s)) return 1;
    const size_t swapFiles = FilesIn(undoFolder, "*").size();

    std::vector<std::string> asked;
    LRESULT answer = SendAnswering(s.main, WM_QUERYENDSESSION, 0, "C", asked);
    PrintAsked("query, Cancel", asked, answer);
    Check(asked.size() == 1 && asked[0].find("[3]") != std::string::npos, "the last changed picture is asked about first");
    Check(answer == 0, "Cancel answers \"not now\" (0)");
    ExpectNothingClosed(undoFolder, swapFiles, "the pictures stay after Cancel");

    asked.clear();
    answer = SendAnswering(s.main, WM_QUERYENDSESSION, 0, "NNN", asked);
    PrintAsked("query, No to each", asked, answer);
    Check(asked.size() == 3, "each changed picture is asked about");
    Check(answer == 1, "No to each lets the session end (1)");
    ExpectNothingClosed(undoFolder, swapFiles, "the query closes no picture");

    asked.clear();
    answer = SendAnswering(s.main, WM_ENDSESSION, FALSE, "", asked);
    Check(asked.empty() && answer == 0, "a refused end asks nothing");
    ExpectNothingClosed(undoFolder, swapFiles, "a refused end keeps every picture");
    Check(WaitForSingleObject(s.app, 0) == WAIT_TIMEOUT, "a refused end keeps the program");

    asked.clear();
    answer = SendAnswering(s.main, WM_QUERYENDSESSION, 0, "NNN", asked);
    PrintAsked("query again, No to each", asked, answer);
    Check(asked.size() == 3 && answer == 1, "the next query asks again");

    asked.clear();
    answer = SendAnswering(s.main, WM_ENDSESSION, TRUE, "", asked);
    Check(asked.empty(), "the end asks nothing the query settled");
    Check(answer == 0, "the main window answers the end of the session");
    EndAndWait(s, "the program ends with the session");
    std::fflush(stdout);
    return failures ? 1 : 0;
}

int ForcedEnd(const std::string& undoFolder, int x, int y) {
    Session s;
    if (!StartSession(undoFolder, x, y, s)) return 1;
    const size_t swapFiles = FilesIn(undoFolder, "*").size();
    PostMessageW(s.main, WM_COMMAND, MAKEWPARAM(CommandOf("CustomFilter1"), 0), 0);
    Check(WaitUntil([] { return VisibleWindow(L"TCFilterForm") != nullptr; }, 10000), "the custom filter's window opens");

    std::vector<std::string> asked;
    LRESULT answer = SendAnswering(s.main, WM_QUERYENDSESSION, 0, "N", asked);
    PrintAsked("query under the custom filter", asked, answer);
    Check(asked.empty(), "nothing is asked under an open work window");
    Check(answer == 0, "an open work window answers \"not now\" (0)");
    ExpectNothingClosed(undoFolder, swapFiles, "the pictures stay");

    asked.clear();
    answer = SendAnswering(s.main, WM_ENDSESSION, TRUE, "NNN", asked);
    PrintAsked("the end all the same", asked, answer);
    Check(asked.size() == 3, "each changed picture is asked about");
    Check(answer == 0, "the main window answers the end of the session");
    EndAndWait(s, "the program ends with the session");
    std::fflush(stdout);
    return failures ? 1 : 0;
}

int UnaskedEnd(const std::string& undoFolder, int x, int y) {
    Session s;
    if (!StartSession(undoFolder, x, y, s)) return 1;
    Check(!FilesIn(undoFolder, "*").empty(), "the states are in swap files before the end");
    // The system's wait for the answer; the questions stay unanswered.
    DWORD_PTR result = 0;
    const bool answered =
        SendMessageTimeoutW(s.main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &result) != 0;
    Check(!answered, "the end waits on a question nobody answers");
    Check(QuestionBox(s.process) != nullptr, "a changed picture is asked about");
    HANDLE app = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, s.process);
    TerminateProcess(app, 1);
    Check(WaitForSingleObject(app, 30000) == WAIT_OBJECT_0, "the system ends the program");
    CloseHandle(app);
    CloseHandle(s.app);
    const std::vector<std::string> left = FilesIn(undoFolder, "*");
    std::printf("swap files left after the program was ended: %zu\n", left.size());
    Check(left.empty(), "no swap file is left when the program is ended during the question");
    std::fflush(stdout);
    return failures ? 1 : 0;
}

// One running copy of the program, started on a picture.
struct Copy {
    PROCESS_INFORMATION pi{};
    HWND main = nullptr;
};

HWND MainWindowOf(DWORD process) { return WindowOf(process, L"TMainForm", true); }

HWND ImageWindowOf(DWORD process) { return WindowOf(process, L"TImageForm"); }

// Starts a copy; true once its main window and its picture are up, so that
// its start-up is over.
bool StartCopy(const std::string& quillx, const std::string& picture, Copy& c) {
    std::wstring line = L"\"" + Utf8ToWide(quillx) + L"\" \"" + Utf8ToWide(picture) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (!CreateProcessW(Utf8ToWide(quillx).c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &c.pi))
        return false;
    CloseHandle(c.pi.hThread);
    return WaitUntil([&] { return (c.main = MainWindowOf(c.pi.dwProcessId)) != nullptr && ImageWindowOf(c.pi.dwProcessId); }, 60000);
}

bool StrokeCopy(const Copy& c, const std::string& undoFolder, int y) {
    HWND view = ViewOf(ImageWindowOf(c.pi.dwProcessId));
    return view && StrokeLands(view, undoFolder, y);
}

void EndCopy(Copy& c) {
    TerminateProcess(c.pi.hProcess, 1);
    WaitForSingleObject(c.pi.hProcess, 30000);
    CloseHandle(c.pi.hProcess);
    c.pi.hProcess = nullptr;
}

std::vector<std::string> Minus(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> left;
    for (const std::string& n : a)
        if (std::find(b.begin(), b.end(), n) == b.end()) left.push_back(n);
    return left;
}

bool AllIn(const std::vector<std::string>& names, const std::vector<std::string>& folder) {
    return Minus(names, folder).empty();
}

void PrintFolder(const char* when, const std::string& undoFolder) {
    std::printf("%s:", when);
    for (const std::string& n : FilesIn(undoFolder, "*")) std::printf(" %s", n.c_str());
    std::printf("\n");
}

int Leftovers(const std::string& undoFolder, const std::string& quillx, const std::string& picture) {
    const std::vector<std::string> userFiles = FilesIn(undoFolder, "*");
    Copy a, b, c;
    if (!StartCopy(quillx, picture, a)) {
        std::printf("FAILED: copy A did not start\n");
        return 1;
    }
    Check(StrokeCopy(a, undoFolder, 20), "a stroke of copy A makes a swap file");
    Check(StrokeCopy(a, undoFolder, 50), "and a second one another");
    const std::vector<std::string> filesOfA = Minus(FilesIn(undoFolder, "*"), userFiles);
    PrintFolder("copy A has painted", undoFolder);

    Check(StartCopy(quillx, picture, b), "copy B starts");
    PrintFolder("copy B has started", undoFolder);
    Check(AllIn(filesOfA, FilesIn(undoFolder, "*")), "the start of copy B keeps the files of copy A, which runs");
    Check(StrokeCopy(b, undoFolder, 20), "a stroke of copy B makes a swap file");
    const std::vector<std::string> filesOfB = Minus(Minus(FilesIn(undoFolder, "*"), userFiles), filesOfA);

    EndCopy(a);
    Check(AllIn(filesOfA, FilesIn(undoFolder, "*")), "copy A, ended from outside, leaves its files");
    PrintFolder("copy A was ended", undoFolder);
    Check(StartCopy(quillx, picture, c), "copy C starts");
    PrintFolder("copy C has started", undoFolder);
    const std::vector<std::string> now = FilesIn(undoFolder, "*");
    Check(Minus(filesOfA, now).size() == filesOfA.size() && !filesOfA.empty(), "the start of copy C removes the files of copy A");
    Check(AllIn(filesOfB, now) && !filesOfB.empty(), "and keeps those of copy B, which runs");
    Check(AllIn(userFiles, now), "every file that is no swap file stays");
    EndCopy(b);
    EndCopy(c);
    std::fflush(stdout);
    return failures ? 1 : 0;
}

// A start and a clean exit of a copy whose picture is unchanged.
int StartAndClose(const std::string& quillx, const std::string& picture) {
    Copy c;
    if (!StartCopy(quillx, picture, c)) {
        std::printf("FAILED: the copy did not start\n");
        return 1;
    }
    PostMessageW(c.main, WM_CLOSE, 0, 0);
    Check(WaitForSingleObject(c.pi.hProcess, 30000) == WAIT_OBJECT_0, "the copy with an unchanged picture closes");
    CloseHandle(c.pi.hProcess);
    std::fflush(stdout);
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    int rc = 2;
    if (mode == "temps") rc = PrintTemps();
    else if (mode == "end" && argc > 4) rc = EndSession(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    else if (mode == "forced" && argc > 4) rc = ForcedEnd(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    else if (mode == "unasked" && argc > 4) rc = UnaskedEnd(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    else if (mode == "leftovers" && argc > 4) rc = Leftovers(argv[2], argv[3], argv[4]);
    else if (mode == "leftovers-start" && argc > 3) rc = StartAndClose(argv[2], argv[3]);
    else if (mode == "make") rc = Make(argc - 2, argv + 2);
    else if (mode == "count" && argc > 3) rc = CountPixels(argv[2], argv[3]);
    else if (mode == "exit" && argc > 3) rc = ExitRounds(argv[2], argc - 3, argv + 3);
    else std::printf("usage: session_probe temps | end|forced|unasked <undo folder> X Y | leftovers <undo folder> <QUILLX.exe> <bmp> | leftovers-start <QUILLX.exe> <bmp> | make <bmp>... | count <file> RRGGBB | exit <undo folder> KEYS...\n");
    std::fflush(stdout);
    return rc;
}
