#include "file_dialog.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "thread_windows.h"
#include "types.h"

namespace {
// Room for the longest path the system takes, so long folder names never cut the answer.
constexpr size_t kNameChars = 32768;

DWORD SystemFlags(TOpenOptions options, bool forSave) {
    DWORD flags = OFN_EXPLORER | OFN_ENABLESIZING;
    if (options & ofOverwritePrompt) flags |= OFN_OVERWRITEPROMPT;
    if (options & ofHideReadOnly) flags |= OFN_HIDEREADONLY;
    if (options & ofShowHelp) flags |= OFN_SHOWHELP;
    if ((options & ofFileMustExist) && !forSave) flags |= OFN_FILEMUSTEXIST;
    if (options & ofPathMustExist) flags |= OFN_PATHMUSTEXIST;
    if (options & ofNoChangeDir) flags |= OFN_NOCHANGEDIR;
    return flags;
}
}  // namespace

TOpenDialog::TOpenDialog(TComponent* owner) : TComponent(owner) {}

TSaveDialog::TSaveDialog(TComponent* owner) : TOpenDialog(owner) {
    Options = ofOverwritePrompt | ofHideReadOnly;
}

std::wstring TOpenDialog::SystemFilter(const std::string& filter) {
    std::wstring out = Utf8ToWide(filter);
    for (wchar_t& c : out)
        if (c == L'|') c = L'\0';
    // Two nulls end the list whether or not the text ended in "|".
    if (out.empty() || out.back() != L'\0') out.push_back(L'\0');
    out.push_back(L'\0');
    return out;
}

bool TOpenDialog::Execute() {
    const bool forSave = ForSave();
    std::vector<wchar_t> name(kNameChars, L'\0');
    const std::wstring given = Utf8ToWide(FileName);
    given.copy(name.data(), std::min(given.size(), kNameChars - 1));
    const std::wstring filter = SystemFilter(Filter);
    const std::wstring title = Utf8ToWide(Title);
    const std::wstring initialDir = Utf8ToWide(InitialDir);
    const std::wstring defaultExt = Utf8ToWide(DefaultExt);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = OwnerWindow;
    ofn.lpstrFilter = Filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = DWORD(FilterIndex > 0 ? FilterIndex : 1);
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = DWORD(name.size());
    ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : initialDir.c_str();
    ofn.lpstrTitle = Title.empty() ? nullptr : title.c_str();
    ofn.lpstrDefExt = DefaultExt.empty() ? nullptr : defaultExt.c_str();
    ofn.Flags = SystemFlags(Options, forSave);
    TaskModalDialog(ofn);

    BOOL ok;
    {
        // The system disables the owner only; the program's other windows
        // (a picture among them) take no clicks while the dialog is up.
        ThreadWindowsDisabled others(ofn.hwndOwner);
        ok = forSave ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    }
    DropPendingClicks();
    if (!ok) return false;
    FileName = WideToUtf8(name.data());
    FilterIndex = int(ofn.nFilterIndex);
    return true;
}
