/*
 * Carries out an undo by handing the log's records, newest first, to a handler for their type,
 * which removes files, folders, ini entries, registry data and fonts or runs a program. A failed
 * step makes the result false, but the run goes on with the next record. One object lives for the
 * whole run, because records share the lists of removed and changed folders and the Program
 * Manager conversation. Roll-back and uninstalling use the same handlers, told apart by one flag.
 * The log file is read and written in one piece, its contents being checked by the decoder.
 */
#include "uninstall_log_win.h"

#include <shlobj.h>

#include <chrono>
#include <memory>
#include <thread>

#include "common_win.h"
#include "dde_win.h"
#include "foreign_call.h"
#include "platform.h"
#include "command_line.h"
#include "setup_stream.h"
#include "setup_text.h"
#include "../graphics/utf8.h"

namespace setup {

void TSimpleStringList::Add(const std::string& text) {
    if (items_.size() == capacity_) {
        // Room grows by eight entries at a time; capacity_ is the list's own count of it.
        capacity_ += 8;
        items_.reserve(capacity_);
    }
    items_.push_back(text);
}

void TSimpleStringList::AddIfNew(const std::string& text) {
    if (!Contains(text)) Add(text);
}

// The comparison is exact, so C:\App and c:\app are two entries.
bool TSimpleStringList::Contains(const std::string& text) const {
    for (const std::string& s : items_)
        if (s == text) return true;
    return false;
}

void TSimpleStringList::Clear() {
    items_.clear();
    items_.shrink_to_fit();
    // Has to return to zero with the released room, or Add would not reserve again until the old
    // number was reached.
    capacity_ = 0;
}

// Takes one use off the file's count and returns true only when none is left, after removing the
// value. A file without a value was not counted and gives false. Where the count cannot be read it
// is taken as 2, so that 1 is written back and the file stays.
bool DropSharedUse(const std::string& file, const SharedCountKey& where) {
    RegKey key;
    if (RegCreateKeyExW(where.Root, Utf8ToWide(where.Subkey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.Receive(), nullptr) != ERROR_SUCCESS)
        throw Exception("Error opening registry key:\r\n" + RootKeyName(where.Root) + "\\" + where.Subkey);
    std::wstring name = Utf8ToWide(file);
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;

    // Also serves value types not handled below, which are rewritten as a REG_DWORD of 1.
    int64_t count = 2;
    DWORD writeType = REG_DWORD;
    if (type == REG_SZ) {
        writeType = REG_SZ;
        std::string text;
        try {
            // Throwing here sends an unreadable value the same way as text that is no number.
            if (!ReadRegistryString(key.Get(), file, text)) throw EConvertError("unreadable");
            count = StrToInt(Trim(text));
        } catch (const EConvertError&) {
            count = 2;
        }
    } else if ((type == REG_BINARY && size >= 1 && size <= 4) || (type == REG_DWORD && size == 4)) {
        writeType = type;
        // A binary value may be shorter than four bytes; the missing high bytes stay zero, so 03
        // 00 reads as 3.
        uint8_t bytes[4] = {0, 0, 0, 0};
        DWORD got = size;
        if (RegQueryValueExW(key.Get(), name.c_str(), nullptr, nullptr, bytes, &got) == ERROR_SUCCESS)
            count = int32_t(GetU32(bytes));
        else
            count = 2;
    }
    --count;
    // A stored 1 becomes 0 and a stored 0 becomes -1; both count as the last use.
    if (count > 0) {
        LONG written;
        if (writeType == REG_SZ) {
            std::wstring text = std::to_wstring(count);
            written = RegSetValueExW(key.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                     DWORD((text.size() + 1) * sizeof(wchar_t)));
        } else {
            uint32_t c = uint32_t(count);
            // A binary count always goes back as four bytes, even if it was shorter before.
            uint8_t bytes[4] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
            written = RegSetValueExW(key.Get(), name.c_str(), 0, writeType, bytes, 4);
        }
        (void)written;
        return false;
    }
    RegDeleteValueW(key.Get(), name.c_str());
    return true;
}

namespace {

// Frees a library when it leaves scope.
class Library {
public:
    // Its start-up code runs guarded: a fault there is a failure to load.
    explicit Library(const std::string& file)
        : module_(static_cast<HMODULE>(LoadForeignModule(Utf8ToWide(file).c_str()))) {}
    ~Library() {
        if (module_) FreeLibrary(module_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    HMODULE Get() const { return module_; }

private:
    HMODULE module_;
};

} // namespace

// True only when the file loads, has the entry point, the call comes through and its result is a
// success code. The library is unloaded on return, which has to happen before the caller deletes
// the file, since Windows refuses to delete a loaded module.
bool UnregisterServerFile(const std::string& file) {
    Library library(file);
    if (!library.Get()) return false;
    FARPROC entry = GetProcAddress(library.Get(), "DllUnregisterServer");
    // The library's code runs guarded: a fault in it is a failure to unregister.
    uintptr_t returned = 0;
    // The result comes back pointer-sized; only its low 32 bits are the HRESULT.
    return entry && CallForeign(reinterpret_cast<const void*>(entry), 0, 0, 0, 0, nullptr, &returned) &&
           Succeeded(HRESULT(uint32_t(returned)));
}

bool SectionHasNoKeys(const std::string& section, const std::string& file) {
    wchar_t buffer[256];
    // A null key name asks for the names of all keys in the section. A cut-off list does no harm,
    // as only an empty answer matters. Without a file name the section is looked up in WIN.INI.
    DWORD got = file.empty() ? GetProfileStringW(Utf8ToWide(section).c_str(), nullptr, L"", buffer, 256)
                             : GetPrivateProfileStringW(Utf8ToWide(section).c_str(), nullptr, L"", buffer, 256,
                                                        Utf8ToWide(file).c_str());
    return got == 0;
}

// A removed folder stays visible while another process holds it open, and its parent cannot go
// until it is gone. So this waits for folders removed earlier in the run, up to 20 times 250 ms or
// about 5 seconds, and then tries anyway. Success is noted for the parent's own turn.
bool RemoveFolderWhenFree(const std::string& folder, TSimpleStringList& removedFolders) {
    // The backslash keeps C:\App from matching C:\Apple.
    std::string prefix = folder + "\\";
    for (int tries = 0; tries < 20; ++tries) {
        bool lingering = false;
        for (size_t i = 0; i < removedFolders.Count() && !lingering; ++i)
            lingering = removedFolders[i].compare(0, prefix.size(), prefix) == 0 && FolderExists(removedFolders[i]);
        if (!lingering) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    if (!RemoveDirectoryW(Utf8ToWide(folder).c_str())) return false;
    removedFolders.AddIfNew(folder);
    return true;
}

// Skips the quoted name, then two commas, and looks at the first digit after them. For
// "A,B",path,0,1 the comma inside the quotes is passed over and the 0 is found. A count of 10
// starts with 1 and is not empty; an answer without these marks counts as not empty, so the group
// stays.
bool GroupInfoSaysEmpty(const std::string& info) {
    size_t p = info.find('"');
    if (p != std::string::npos) p = info.find('"', p + 1);
    if (p != std::string::npos) p = info.find(',', p + 1);
    if (p != std::string::npos) p = info.find(',', p + 1);
    return p != std::string::npos && p + 1 < info.size() && info[p + 1] == '0';
}

// Splits a key into the classes part and the class name, and tells whether it is a file class.
// "Software\Classes\App.Doc" gives "Software\Classes" and "App.Doc". Names that start with a dot
// are extensions and are refused. The two outputs may be filled even when the answer is false.
bool IsFileClassKey(HKEY root, const std::string& key, std::string& classes, std::string& name) {
    std::string path = WithoutBackslash(key);
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos) {
        // Straight under the merged view of the classes.
        if (root != HKEY_CLASSES_ROOT || path.empty() || path[0] == '.') return false;
        classes.clear();
        name = path;
        return true;
    }
    classes = path.substr(0, slash);
    name = path.substr(slash + 1);
    const std::string suffix = "Software\\Classes";
    if (name.empty() || name[0] == '.' || classes.size() < suffix.size()) return false;
    const std::string tail = classes.substr(classes.size() - suffix.size());
    // The tail must be the whole path or follow a backslash, so MySoftware\Classes does not pass.
    return SameTextIgnoringCase(tail, suffix) &&
           (classes.size() == suffix.size() || classes[classes.size() - suffix.size() - 1] == '\\');
}

namespace {

std::string Below(const std::string& parent, const std::string& child) {
    // An empty parent means straight under the root, where a leading backslash must not appear.
    return parent.empty() ? child : parent + "\\" + child;
}

// The class's own record of what each file type had before: its values named
// after extensions.
std::vector<std::pair<std::string, std::string>> KeptClasses(HKEY root, const std::string& classKey) {
    std::vector<std::pair<std::string, std::string>> kept;
    RegKey key;
    if (RegOpenKeyExW(root, Utf8ToWide(classKey).c_str(), 0, KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS)
        return kept;
    for (DWORD index = 0;; ++index) {
        wchar_t name[260];
        // The call overwrites the length with that of the name found, so it is set anew for each
        // value.
        DWORD length = 260;
        if (RegEnumValueW(key.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        std::string ext = WideToUtf8(std::wstring(name, length)), old;
        // Extensions are kept in lower case, which the lookup in GiveBackFileTypes depends on.
        if (!ext.empty() && ext[0] == '.' && ReadRegistryString(key.Get(), ext, old))
            kept.emplace_back(LowerCase(ext), old);
    }
    return kept;
}

} // namespace

// Handles each extension whose default value still names the class: with .abc kept as Old.Doc,
// .abc points to Old.Doc again. It must run before the class's key is deleted, because the earlier
// owners are stored in that key's values.
void GiveBackFileTypes(HKEY root, const std::string& classes, const std::string& className) {
    const auto kept = KeptClasses(root, Below(classes, className));
    for (const std::string& ext : SubkeyNames(root, classes)) {
        if (ext.empty() || ext[0] != '.') continue;
        const std::string extKey = Below(classes, ext);
        RegKey key;
        if (RegOpenKeyExW(root, Utf8ToWide(extKey).c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.Receive()) !=
            ERROR_SUCCESS)
            continue;
        std::string owner;
        // An extension that another program has taken over since is left as it is.
        if (!ReadRegistryString(key.Get(), "", owner) || !SameTextIgnoringCase(owner, className)) continue;
        std::string old;
        for (const auto& k : kept)
            if (k.first == LowerCase(ext)) old = k.second;
        if (!old.empty()) {
            std::wstring wide = Utf8ToWide(old);
            RegSetValueExW(key.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                           DWORD((wide.size() + 1) * sizeof(wchar_t)));
            continue;
        }
        // Nothing to give back: the link goes, and the key with it when the
        // link was all it held.
        RegDeleteValueW(key.Get(), nullptr);
        // Starting from 1 keeps the key when the query fails.
        DWORD subkeys = 1, values = 1;
        RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr);
        // The key is deleted by name, and an open handle would hold the deletion back.
        key.Close();
        if (subkeys == 0 && values == 0) RegDeleteKeyW(root, Utf8ToWide(extKey).c_str());
    }
}

// Supplies message boxes without an owner window and a plain message loop. CannotDelete is not set
// here, and DeleteLoggedFile tests for it before calling.
UndoSurroundings DefaultUndoSurroundings() {
    UndoSurroundings s;
    s.ConfirmRemoveShared = [](const std::string& file) {
        std::string text =
            "The system indicates that the following shared file is no longer in use by any programs. Would you "
            "like Uninstall to remove this shared file?\r\n\r\n" +
            file +
            "\r\n\r\nIf any programs are still using this file and it is removed, those programs may not function "
            "properly. If you are unsure, choose No. Leaving the file on your system will not cause any harm.";
        return MessageBoxW(nullptr, Utf8ToWide(text).c_str(), L"Remove Shared File?", MB_ICONQUESTION | MB_YESNO) ==
               IDYES;
    };
    // The full stop is added here, so the messages passed in come without one.
    s.ShowError = [](const std::string& text) {
        MessageBoxW(nullptr, Utf8ToWide(text + ".").c_str(), L"Uninstall", MB_ICONSTOP | MB_OK);
    };
    s.Pump = [] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    };
    return s;
}

namespace {

// The state of one run over a log. Handlers report a failure through Result rather than stopping,
// and the surroundings are held by reference, so they must outlive the run.
class UndoRun {
public:
    UndoRun(bool uninstalling, const UndoSurroundings& around) : uninstalling_(uninstalling), around_(around) {}
    ~UndoRun() {
        // A conversation exists only once dde_ has been made, and dde_ is destroyed after this
        // body.
        if (progman_) dde_->Disconnect(progman_);
    }
    UndoRun(const UndoRun&) = delete;
    UndoRun& operator=(const UndoRun&) = delete;

    void Handle(const UndoRecord& r) {
        switch (r.Type) {
        case LogRun: Run(r); break;
        case LogDelete: Delete(r); break;
        case LogFile: File(r); break;
        case LogProgman:
            try {
                Progman(r);
            } catch (...) {
                // Program Manager's answer never decides the run.
            }
            break;
        // In ini records text 0 is the file, text 1 the section and text 2 the key.
        case LogIniValue: WriteIniText(r.Text(1), r.Text(2), {}, r.Text(0), true); break;
        case LogIniSection:
            // With OnlyIfEmpty the section goes only when no key is left in it; otherwise it goes
            // with all it holds.
            if (!(r.Extra & IniSectionExtra::OnlyIfEmpty) || SectionHasNoKeys(r.Text(1), r.Text(0)))
                WriteIniText(r.Text(1), {}, {}, r.Text(0), false);
            break;
        case LogKeyTree: KeyTree(r); break;
        case LogClearValue: ClearValue(r); break;
        case LogKeyIfEmpty: KeyIfEmpty(r); break;
        case LogDeleteValue: DeleteValue(r); break;
        default: break;
        }
    }

    // Called after the last record, so a folder changed many times is announced once, and one
    // removed in the meantime not at all.
    void NotifyChangedFolders() {
        for (size_t i = 0; i < changedFolders_.Count(); ++i)
            if (FolderExists(changedFolders_[i]))
                SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW | SHCNF_FLUSH, Utf8ToWide(changedFolders_[i]).c_str(),
                               nullptr);
    }

    // Once false it stays false for the rest of the run.
    bool Result = true;

private:
    // Deleting with the null key or value through the profile calls.
    static void WriteIniText(const std::string& section, const std::string& key, const std::string&,
                             const std::string& file, bool withKey) {
        std::wstring s = Utf8ToWide(section), k = Utf8ToWide(key);
        // A null key removes the whole section, a given key just its own line.
        const wchar_t* keyArg = withKey ? k.c_str() : nullptr;
        if (file.empty())
            WriteProfileStringW(s.c_str(), keyArg, nullptr);
        else
            WritePrivateProfileStringW(s.c_str(), keyArg, nullptr, Utf8ToWide(file).c_str());
    }

    void Run(const UndoRecord& r) {
        // Programs are run only when uninstalling; a roll-back passes them over.
        if (!uninstalling_) return;
        DWORD error = 0;
        if (!RunProgram(r.Text(0), r.Text(1), r.Text(2), error, around_.Pump, !(r.Extra & RunExtra::NoWait)))
            Result = false;
    }

    void Delete(const UndoRecord& r) {
        if (!uninstalling_ && (r.Extra & DeleteExtra::OnlyUninstalling)) return;
        // No folder to be removed may be in use as the current one.
        SetCurrentDirectoryW(Utf8ToWide(WindowsFolder()).c_str());
        std::string path = r.Text(0);
        bool isFolder = r.Extra & DeleteExtra::IsFolder;
        // The callback notes each folder it removes, so that a parent's removal can wait for its
        // subfolders.
        bool removed = RemoveTree(
            path, isFolder, r.Extra & DeleteExtra::DeleteFiles,
            [this](const std::string& folder) { return RemoveFolderWhenFree(folder, removedFolders_); },
            r.Extra & DeleteExtra::Recursive);
        if (removed && isFolder && (r.Extra & DeleteExtra::NotifyShell)) {
            SHChangeNotify(SHCNE_RMDIR, SHCNF_PATHW, Utf8ToWide(path).c_str(), nullptr);
            // The parent is noted, since its listing is what changed.
            changedFolders_.AddIfNew(FolderOf(WithoutBackslash(path)));
        }
    }

    void DeleteLoggedFile(const std::string& file, bool notify) {
        std::string ext = FileNameOf(file);
        size_t dot = ext.rfind('.');
        if (dot != std::string::npos && SameTextIgnoringCase(ext.substr(dot), ".HLP")) {
            // Windows Help leaves these index files beside a help file. For MANUAL.HLP four
            // characters are cut, giving MANUAL.GID and MANUAL.FTS. They are removed even when the
            // help file itself is already gone.
            std::string base = file.substr(0, file.size() - (ext.size() - dot));
            DeleteFileW(Utf8ToWide(base + ".GID").c_str());
            DeleteFileW(Utf8ToWide(base + ".FTS").c_str());
        }
        // A file that is already missing is no failure.
        if (!PathExists(file)) return;
        if (!DeleteFileW(Utf8ToWide(file).c_str())) {
            // A callback that returns true has dealt with the file, and the result stays as it
            // was.
            if (!(around_.CannotDelete && around_.CannotDelete(file))) Result = false;
            return;
        }
        if (notify) {
            SHChangeNotify(SHCNE_DELETE, SHCNF_PATHW, Utf8ToWide(file).c_str(), nullptr);
            changedFolders_.AddIfNew(FolderOf(file));
        }
    }

    // Text 0 is the installed name and text 1 an optional second path, which a roll-back deletes
    // in its place. The shared count comes first because it may end the matter; unregistering
    // needs the file still present, and a font must be released before its file can go.
    void File(const UndoRecord& r) {
        std::string name = r.Text(0);
        std::string other = r.Text(1);
        if (uninstalling_ || other.empty()) other = name;
        bool notify = r.Extra & FileExtra::NotifyShell;
        if (!uninstalling_ && (r.Extra & FileExtra::Existed)) {
            // Roll-back keeps a file that was there before (with its new content).
            if (r.Extra & FileExtra::SharedCount) DropSharedUse(name, around_.SharedCounts);
            // The file under the name stays, but one left under the second path still goes.
            if (other != name) DeleteLoggedFile(other, notify);
            return;
        }
        if (r.Extra & FileExtra::SharedCount) {
            // The use is taken off even when the file is missing or the user then chooses to keep
            // it.
            if (!DropSharedUse(name, around_.SharedCounts) || !PathExists(other)) return;
            // A roll-back does not ask. When uninstalling, the file stays if there is no callback
            // to ask with.
            if (uninstalling_ && !(around_.ConfirmRemoveShared && around_.ConfirmRemoveShared(name))) return;
        }
        // A second path was never registered under its own name, so it is skipped; a failure here
        // does not stop the deletion.
        if ((r.Extra & FileExtra::Registered) && other == name && !UnregisterServerFile(name)) Result = false;
        if (r.Extra & FileExtra::Font) RemoveFont(r);
        DeleteLoggedFile(other, notify);
    }

    void RemoveFont(const UndoRecord& r) {
        std::string fontName = r.Text(2);
        const WindowsPlatform& platform = CurrentPlatform();
        // Windows 95 and its successors list fonts in this registry key; the other platforms are
        // reached through the Fonts section of WIN.INI.
        if (!platform.OnNT && !platform.Win32s) {
            RegKey key;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Fonts", 0,
                              KEY_SET_VALUE, key.Receive()) == ERROR_SUCCESS)
                RegDeleteValueW(key.Get(), Utf8ToWide(fontName).c_str());
            else
                Result = false;
        } else {
            WriteProfileStringW(L"Fonts", Utf8ToWide(fontName).c_str(), nullptr);
        }
        // Once the font is out of the system's table, other windows are told without waiting for
        // their answers.
        if (RemoveFontResourceW(Utf8ToWide(r.Text(3)).c_str()))
            SendNotifyMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    }

    void Progman(const UndoRecord& r) {
        // The conversation is opened by the first record that needs it and kept for later ones.
        if (!progman_) {
            if (!dde_) dde_ = std::make_unique<TDDE>();
            progman_ = dde_->Connect("PROGMAN", "PROGMAN");
        }
        std::string group = r.Text(0), item = r.Text(1);
        // With an item only that item is deleted from its group; without one the group itself
        // goes, if it is empty.
        if (!item.empty()) {
            dde_->Execute(progman_, "[ShowGroup(\"" + group + "\",5)][DeleteItem(\"" + item + "\")]", true);
            return;
        }
        TDDE::RequestData answer = dde_->Request(progman_, group, CF_TEXT);
        // The data are copied before their handle is released.
        std::string info(reinterpret_cast<const char*>(answer.Data), answer.Size);
        dde_->ReleaseData(answer.Handle);
        if (GroupInfoSaysEmpty(info)) dde_->Execute(progman_, "[DeleteGroup(\"" + group + "\")]", true);
    }

    // In registry records the extra holds the root key, not flag bits.
    HKEY Root(const UndoRecord& r) { return RootKeyHandle(uint32_t(r.Extra)); }

    void KeyTree(const UndoRecord& r) {
        {
            // The inner block closes this handle before the tree is deleted. A missing key leaves
            // nothing to do and is no failure.
            RegKey key;
            if (RegOpenKeyExW(Root(r), Utf8ToWide(r.Text(0)).c_str(), 0, KEY_QUERY_VALUE, key.Receive()) !=
                ERROR_SUCCESS)
                return;
        }
        // A file class goes together with the links of file types to it.
        std::string classes, name;
        if (IsFileClassKey(Root(r), r.Text(0), classes, name)) {
            GiveBackFileTypes(Root(r), classes, name);
            // The classes the system shows there include the user's own, where
            // the program links file types for a user who may not change the
            // machine's.
            if (Root(r) == HKEY_CLASSES_ROOT && classes.empty()) RemoveUsersClass(name);
        }
        if (!DeleteRegistryTree(Root(r), r.Text(0))) Result = false;
    }

    // Repeats the steps of KeyTree for the user's own classes: links first, then the class, and
    // nothing at all if the class is not there.
    void RemoveUsersClass(const std::string& name) {
        const std::string classes = "Software\\Classes", key = classes + "\\" + name;
        {
            RegKey open;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, Utf8ToWide(key).c_str(), 0, KEY_QUERY_VALUE, open.Receive()) !=
                ERROR_SUCCESS)
                return;
        }
        GiveBackFileTypes(HKEY_CURRENT_USER, classes, name);
        if (!DeleteRegistryTree(HKEY_CURRENT_USER, key)) Result = false;
    }

    void ClearValue(const UndoRecord& r) {
        RegKey key;
        if (RegOpenKeyExW(Root(r), Utf8ToWide(r.Text(0)).c_str(), 0, KEY_SET_VALUE, key.Receive()) != ERROR_SUCCESS)
            return;
        wchar_t empty = 0;
        // The stored size covers the closing zero, so the value becomes an empty text of two
        // bytes.
        if (RegSetValueExW(key.Get(), Utf8ToWide(r.Text(1)).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(&empty),
                           sizeof empty) != ERROR_SUCCESS)
            Result = false;
    }

    void KeyIfEmpty(const UndoRecord& r) {
        DWORD subkeys = 0, values = 0;
        {
            RegKey key;
            if (RegOpenKeyExW(Root(r), Utf8ToWide(r.Text(0)).c_str(), 0, KEY_QUERY_VALUE, key.Receive()) !=
                ERROR_SUCCESS)
                return;
            if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                 nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
                // If the contents cannot be counted, the key is kept.
                Result = false;
                return;
            }
        }
        // Records run newest first, so what was put into the key later has had its turn by now;
        // anything still there keeps the key.
        if (subkeys == 0 && values == 0 && !DeleteRegistryTree(Root(r), r.Text(0))) Result = false;
    }

    void DeleteValue(const UndoRecord& r) {
        RegKey key;
        if (RegOpenKeyExW(Root(r), Utf8ToWide(r.Text(0)).c_str(), 0,
                          KEY_ENUMERATE_SUB_KEYS | KEY_SET_VALUE | KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS)
            return;
        // A value that is already gone is no failure; only a refused deletion is.
        if (HasRegistryValue(key.Get(), r.Text(1)) &&
            RegDeleteValueW(key.Get(), Utf8ToWide(r.Text(1)).c_str()) != ERROR_SUCCESS)
            Result = false;
    }

    bool uninstalling_;
    const UndoSurroundings& around_;
    // The first list is what RemoveFolderWhenFree waits on, the second feeds NotifyChangedFolders.
    TSimpleStringList removedFolders_, changedFolders_;
    std::unique_ptr<TDDE> dde_;
    HCONV progman_ = nullptr;
};

} // namespace

// Starts at the back because later changes rest on earlier ones: a folder's files go before the
// folder. Each record is dropped whether it succeeded or not, so the log's records are empty
// afterwards, even when the result is false.
bool Undo(TUndoChanges& log, bool uninstalling, const UndoSurroundings& around) {
    UndoRun run(uninstalling, around);
    while (!log.Records.empty()) {
        try {
            run.Handle(log.Records.back());
        } catch (const EAbort&) {
            // An abort counts as a failure but shows no message.
            run.Result = false;
        } catch (const std::exception& e) {
            run.Result = false;
            if (around.ShowError) around.ShowError(e.what());
        }
        // Dropped only after handling, since the handler works on a reference to this very record.
        log.Records.pop_back();
    }
    run.NotifyChangedFolders();
    return run.Result;
}

void WriteUninstallLog(const TUndoChanges& log, const std::string& fileName) {
    std::vector<uint8_t> bytes = EncodeUninstallLog(log);
    HANDLE file = CreateFileW(Utf8ToWide(fileName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw EInOutError("Cannot create file \"" + fileName + "\"");
    DWORD written = 0;
    // A write that stops short counts as failed too.
    bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    // The close stands first so that it happens even after a failed write.
    ok = CloseHandle(file) && ok;
    if (!ok) throw EInOutError("Error writing file \"" + fileName + "\"");
}

TUndoChanges ReadUninstallLog(const std::string& fileName) {
    HANDLE file = CreateFileW(Utf8ToWide(fileName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw EInOutError("Cannot open file \"" + fileName + "\"");
    LARGE_INTEGER size{};
    std::vector<uint8_t> bytes;
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0;
    // A log holds at most a few megabytes; anything far larger is not one.
    constexpr int64_t kLargestLog = int64_t(1) << 30;
    // The limit also keeps the size within the 32 bits that ReadFile takes.
    if (ok && size.QuadPart > kLargestLog) {
        CloseHandle(file);
        throw EDamagedLog();
    }
    if (ok) {
        bytes.resize(size_t(size.QuadPart));
        DWORD got = 0;
        // An empty file is not read at all; the decoder then reports it as damaged, being shorter
        // than the header.
        ok = bytes.empty() || (ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr) && got == bytes.size());
    }
    CloseHandle(file);
    if (!ok) throw EInOutError("Error reading file \"" + fileName + "\"");
    // Trouble with the file raises EInOutError above; trouble with its contents raises EDamagedLog
    // here.
    return DecodeUninstallLog(bytes.data(), bytes.size());
}

} // namespace setup
