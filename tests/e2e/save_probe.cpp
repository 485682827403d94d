// Drives File > Save As of a running QUILLX.exe through its messages and the
// real common save dialog, and compares pictures. Modes:
//   make <png>               writes a gradient picture to open
//   saveas <file>            opens Save As, types the name into the dialog, presses Save
//   show-dialog              opens Save As and leaves it open (for a screenshot)
//   finish-dialog <file>     types the name into the open dialog and presses Save
//   compare <a> <b>          the two files hold the same pixels
// Exit code 0 when every check held.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>

#include "gfxfile.h"
#include "shell/main_menu.h"
#include "utf8.h"

namespace {

bool WaitUntil(const std::function<bool()>& done, DWORD limitMs) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > limitMs) return false;
        Sleep(20);
    }
    return true;
}

int Fail(const char* what) {
    std::printf("FAILED: %s\n", what);
    return 1;
}

// The first start asks for the user level: answer it as the other probes do.
void AnswerLevelQuestion() {
    HWND form = FindWindowW(L"TAskLevelForm", nullptr);
    if (!form || !IsWindowVisible(form)) return;
    HWND expert = FindWindowExW(form, nullptr, L"TButton", L"&Expert");
    if (!expert) return;
    PostMessageW(expert, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    PostMessageW(expert, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    WaitUntil([form] { return !IsWindow(form) || !IsWindowVisible(form); }, 5000);
}

HWND VisibleWindow(const wchar_t* cls, const wchar_t* title) {
    HWND h = FindWindowW(cls, title);
    return h && IsWindowVisible(h) ? h : nullptr;
}

// Wine keeps menus inside their process, so the item's command id cannot be
// read from outside: the menu is the first the program builds, from its
// table after the one item the main menu itself holds, and the class
// library numbers items from 100 in creation order.
UINT CommandOf(const char* name) {
    const auto& table = MainMenuTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (std::string(table[i].name) == name) return UINT(101 + i);
    return 0;
}

HWND ShowSaveDialog() {
    HWND main = nullptr, image = nullptr;
    WaitUntil([&] {
        AnswerLevelQuestion();
        main = VisibleWindow(L"TMainForm", nullptr);
        if (main && !GetMenu(main)) main = nullptr;  // the menu is set once start-up is done
        image = VisibleWindow(L"TImageForm", nullptr);
        return main && image;
    }, 60000);
    if (!main || !image) {
        std::printf("no main window or no image window\n");
        return nullptr;
    }
    const UINT command = CommandOf("Saveas1");
    if (!command) {
        std::printf("no Save As item in the menu table\n");
        return nullptr;
    }
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    HWND dialog = nullptr;
    WaitUntil([&] { return (dialog = VisibleWindow(L"#32770", L"Save Image")) != nullptr; }, 30000);
    return dialog;
}

// The file name box of the dialog: the edit of the explorer style, or the old one.
HWND NameBox(HWND dialog) {
    if (HWND combo = GetDlgItem(dialog, 0x47c)) {
        if (HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr)) return edit;
        return combo;
    }
    return GetDlgItem(dialog, 0x480);
}

int FinishDialog(const std::string& file) {
    HWND dialog = nullptr;
    if (!WaitUntil([&] { return (dialog = VisibleWindow(L"#32770", L"Save Image")) != nullptr; }, 30000))
        return Fail("no Save Image dialog is open");
    HWND box = NameBox(dialog);
    if (!box) return Fail("the dialog has no file name box");
    const std::wstring name = Utf8ToWide(file);
    SendMessageW(box, WM_SETTEXT, 0, LPARAM(name.c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDOK)));
    if (!WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 30000))
        return Fail("the dialog did not close on Save");
    // A name whose extension names another format than the chosen type runs
    // the dialog again with that format's options: Save there too.
    // The saver writes a temporary file and renames it: the name appears whole.
    auto written = [&] { return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; };
    for (int rerun = 0; rerun < 2 && !written(); ++rerun) {
        HWND again = nullptr;
        if (!WaitUntil([&] { return written() || (again = VisibleWindow(L"#32770", L"Save Image")) != nullptr; }, 30000))
            break;
        if (!again) break;
        PostMessageW(again, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(again, IDOK)));
        if (!WaitUntil([&] { return !IsWindow(again) || !IsWindowVisible(again); }, 30000))
            return Fail("the dialog run again did not close on Save");
    }
    if (!WaitUntil(written, 30000)) return Fail("the file was not written");
    HWND main = FindWindowW(L"TMainForm", nullptr);
    if (main) PostMessageW(main, WM_CLOSE, 0, 0);
    std::printf("saved %s\n", file.c_str());
    return 0;
}

int Make(const std::string& file) {
    Buffer b;
    if (!b.Alloc({97, 61})) return Fail("no memory for the picture");
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            *b.At(x, y) = uint32_t(x * 2) << 16 | uint32_t(y * 4) << 8 | uint32_t((x * y) & 0xFF);
    GFXtra32 extra;
    GFXSaveParams params;
    if (!GFXFile::Save(b, file, &extra, &params)) return Fail("the picture was not written");
    return 0;
}

int Compare(const std::string& a, const std::string& b) {
    Buffer pa, pb;
    GFXtra32 ea, eb;
    GFXFileDesc da, db;
    try {
        if (!GFXFile::Load(pa, a, &ea, 0, &da) || !GFXFile::Load(pb, b, &eb, 0, &db)) return Fail("a picture did not load");
    } catch (const std::exception& e) {
        std::printf("FAILED: %s\n", e.what());
        return 1;
    }
    if (pa.Width() != pb.Width() || pa.Height() != pb.Height()) return Fail("the sizes differ");
    for (int y = 0; y < pa.Height(); ++y)
        for (int x = 0; x < pa.Width(); ++x)
            if ((*pa.At(x, y) & 0xFFFFFF) != (*pb.At(x, y) & 0xFFFFFF)) {
                std::printf("FAILED: pixel %d,%d differs: %06X against %06X\n", x, y, *pa.At(x, y) & 0xFFFFFF,
                            *pb.At(x, y) & 0xFFFFFF);
                return 1;
            }
    std::printf("same %d x %d pixels\n", pa.Width(), pa.Height());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string a = argc > 2 ? argv[2] : "", b = argc > 3 ? argv[3] : "";
    if (mode == "make") return Make(a);
    if (mode == "compare") return Compare(a, b);
    if (mode == "show-dialog") return ShowSaveDialog() ? 0 : Fail("the Save Image dialog did not open");
    if (mode == "finish-dialog") return FinishDialog(a);
    if (mode == "saveas") {
        if (!ShowSaveDialog()) return Fail("the Save Image dialog did not open");
        return FinishDialog(a);
    }
    std::printf("usage: save_probe make|saveas|show-dialog|finish-dialog|compare ...\n");
    return 2;
}
