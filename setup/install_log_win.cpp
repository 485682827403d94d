/*
 * Writes the text log of a silent run and picks the answers for the boxes it does not show.
 * Constructing the log empties its file; each entry then opens the file, appends and closes it
 * again, so no handle is held between entries. SilentAnswer works from a box's flags alone, and
 * ButtonName turns a button id into a word.
 */
#include "install_log_win.h"

#include "common_win.h"
#include "setup_text.h"
#include "../graphics/utf8.h"

namespace setup {

std::string InstallLogPath() { return TempFolder() + "Quillix Setup.log"; }

InstallLog::InstallLog(std::string path) : path_(std::move(path)) {
    HANDLE file = CreateFileW(Utf8ToWide(path_).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

// Double line ends are replaced before single ones, so "A\r\n\r\nB" becomes "A / B" and not "A /
// / B". If the file cannot be opened, the entry is dropped without an error.
void InstallLog::Line(const std::string& text) const {
    HANDLE file = CreateFileW(Utf8ToWide(path_).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    // One line per entry: the box's own line ends become " / ".
    std::string line = ReplaceAll(ReplaceAll(text, "\r\n\r\n", " / "), "\r\n", " / ") + "\r\n";
    DWORD written = 0;
    WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
    CloseHandle(file);
}

int SilentAnswer(UINT flags) {
    const UINT defaultButton = flags & MB_DEFMASK;
    switch (flags & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE: return IDIGNORE;
    case MB_RETRYCANCEL: return IDCANCEL;
    // Without MB_DEFBUTTON2 the first button is the default, so a plain MB_YESNO gives IDYES.
    case MB_YESNO: return defaultButton == MB_DEFBUTTON2 ? IDNO : IDYES;
    case MB_YESNOCANCEL:
        return defaultButton == MB_DEFBUTTON2 ? IDNO : defaultButton == MB_DEFBUTTON3 ? IDCANCEL : IDYES;
    case MB_OKCANCEL: return defaultButton == MB_DEFBUTTON2 ? IDCANCEL : IDOK;
    default: return IDOK;
    }
}

std::string ButtonName(int id) {
    switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return std::to_string(id);
    }
}

} // namespace setup
