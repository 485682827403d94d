#include "settings/associations.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <shlwapi.h>

#include "shell/program_folder.h"
#include "utf8.h"

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string Below(const ClassesRoot& where, const std::string& name) {
    return where.path.empty() ? name : where.path + "\\" + name;
}

// The system would not let this user change a key there.
struct WriteRefused {};

// An open registry key, closed when it leaves scope.
class ClassKey {
public:
    ClassKey() = default;
    ~ClassKey() {
        if (key_) RegCloseKey(key_);
    }
    ClassKey(const ClassKey&) = delete;
    ClassKey& operator=(const ClassKey&) = delete;

    LONG Open(const ClassesRoot& where, const std::string& name, REGSAM access) {
        return RegOpenKeyExW(where.root, Utf8ToWide(Below(where, name)).c_str(), 0, access, &key_);
    }
    // Opens the key for writing, making it when it is missing.
    void Create(const ClassesRoot& where, const std::string& name) {
        Check(RegCreateKeyExW(where.root, Utf8ToWide(Below(where, name)).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS, nullptr, &key_, nullptr),
              name);
    }
    HKEY Get() const { return key_; }

    std::optional<std::string> Text(const std::string& name) const {
        const std::wstring wide = Utf8ToWide(name);
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key_, wide.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            return std::nullopt;
        std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(key_, wide.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        return WideToUtf8(text.data());
    }
    void SetText(const std::string& name, const std::string& value, const std::string& what) {
        const std::wstring wide = Utf8ToWide(value);
        Check(RegSetValueExW(key_, name.empty() ? nullptr : Utf8ToWide(name).c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(wide.c_str()), DWORD((wide.size() + 1) * sizeof(wchar_t))),
              what);
    }
    void DeleteValue(const std::string& name, const std::string& what) {
        const LONG r = RegDeleteValueW(key_, name.empty() ? nullptr : Utf8ToWide(name).c_str());
        if (r != ERROR_FILE_NOT_FOUND) Check(r, what);
    }
    bool Empty() const {
        DWORD subkeys = 1, values = 1;
        return RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                                nullptr, nullptr) == ERROR_SUCCESS &&
               subkeys == 0 && values == 0;
    }

private:
    static void Check(LONG result, const std::string& what) {
        if (result == ERROR_SUCCESS) return;
        if (result == ERROR_ACCESS_DENIED) throw WriteRefused{};
        throw EAssociationError("Cannot write the registry key " + what);
    }

    HKEY key_ = nullptr;
};

// The key's class; none when it has no key or no default value (which differs
// from an empty class).
std::optional<std::string> ClassIn(const ClassesRoot& where, const std::string& name) {
    ClassKey key;
    if (key.Open(where, name, KEY_QUERY_VALUE) != ERROR_SUCCESS) return std::nullopt;
    return key.Text("");
}

// The places in the order the system reads them: the user's classes first.
std::vector<const ClassesRoot*> ReadOrder(const ClassesPlaces& where) { return {&where.user, &where.machine}; }

std::string OpenCommand(const std::string& programPath) { return "\"" + programPath + "\" \"%1\""; }

// What the system's shell opens a file of the extension with; none when it
// knows no command.
std::optional<std::wstring> ShellOpenCommand(const std::string& ext) {
    const std::wstring wide = Utf8ToWide(ext);
    DWORD size = 0;
    if (FAILED(AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, wide.c_str(), L"open", nullptr, &size)) ||
        size == 0)
        return std::nullopt;
    std::vector<wchar_t> command(size + 1, L'\0');
    if (AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, wide.c_str(), L"open", command.data(), &size) != S_OK)
        return std::nullopt;
    return std::wstring(command.data());
}

// True when the shell opens the extension with the program (paths compare
// without regard to case, as the system's do).
bool ShellOpensWith(const std::string& ext, const std::string& programPath) {
    const std::optional<std::wstring> command = ShellOpenCommand(ext);
    if (!command) return false;
    const std::wstring ours = Utf8ToWide(OpenCommand(programPath));
    return CompareStringOrdinal(command->c_str(), int(command->size()), ours.c_str(), int(ours.size()), TRUE) ==
           CSTR_EQUAL;
}

void AssociateIn(const ClassesRoot& where, const std::string& ext, const std::string& programPath) {
    const std::optional<std::string> old = ClassIn(where, ext);
    ClassKey cls;
    cls.Create(where, ProgramClassName);
    if (old && *old != ProgramClassName) cls.SetText(ext, *old, ProgramClassName);
    ClassKey command;
    const std::string commandKey = std::string(ProgramClassName) + "\\shell\\open\\command";
    command.Create(where, commandKey);
    command.SetText("", OpenCommand(programPath), commandKey);
    ClassKey link;
    link.Create(where, ext);
    link.SetText("", ProgramClassName, ext);
}

void GiveBackIn(const ClassesRoot& where, const std::string& ext) {
    ClassKey cls;
    std::optional<std::string> kept;
    if (cls.Open(where, ProgramClassName, KEY_QUERY_VALUE | KEY_SET_VALUE) == ERROR_SUCCESS) kept = cls.Text(ext);
    ClassKey link;
    if (link.Open(where, ext, KEY_QUERY_VALUE | KEY_SET_VALUE) != ERROR_SUCCESS)
        throw EAssociationError("Cannot open the registry key " + ext);
    if (kept) {
        link.SetText("", *kept, ext);
        cls.DeleteValue(ext, ProgramClassName);
        return;
    }
    // Nothing was here before: an empty class would hide the one the system
    // gives the extension elsewhere, so the value goes, and the key with it
    // when nothing else is in it.
    link.DeleteValue("", ext);
    if (link.Empty()) RegDeleteKeyW(where.root, Utf8ToWide(Below(where, ext)).c_str());
}

}  // namespace

std::string NextExtension(std::string& list) {
    if (list.empty()) return {};
    size_t semi = list.find(';');
    std::string part;
    if (semi == std::string::npos) {
        part = list.substr(std::min<size_t>(1, list.size()), 259);
        list.clear();
    } else {
        part = list.substr(0, semi);
        part.erase(0, std::min<size_t>(1, part.size()));
        list.erase(0, semi + 1);
    }
    return part;
}

ClassesPlaces ClassesPlaces::System() { return System(ModuleFileName()); }

bool IsAssociated(const std::string& ext, const ClassesPlaces& where) {
    const std::string name = Lower(ext);
    if (!where.shellProgram.empty()) {
        // Opening by type follows the shell, whichever of the places it read:
        // a link it passes over, or one to another copy of the program, is none.
        if (!ShellOpensWith(name, where.shellProgram)) return false;
        for (const ClassesRoot* place : ReadOrder(where))
            if (ClassIn(*place, name) == std::optional<std::string>(ProgramClassName)) return true;
        return false;
    }
    for (const ClassesRoot* place : ReadOrder(where))
        if (std::optional<std::string> cls = ClassIn(*place, name)) return *cls == ProgramClassName;
    return false;
}

void Associate(const std::string& extension, const std::string& programPath, const ClassesPlaces& where) {
    const std::string ext = Lower(extension);
    if (ext.empty()) return;
    const bool askShell = !where.shellProgram.empty();
    try {
        AssociateIn(where.machine, ext, programPath);
        // A link of the user's, read above the machine's, would still win.
        if (!askShell || ShellOpensWith(ext, programPath)) return;
    } catch (const WriteRefused&) {
        // A user without the right to change the machine's classes.
    }
    try {
        AssociateIn(where.user, ext, programPath);
    } catch (const WriteRefused&) {
        throw EAssociationError("The system refused to link " + ext);
    }
    if (askShell && !ShellOpensWith(ext, programPath))
        throw EAssociationError("The system does not open " + ext + " with the program");
}

void RemoveAssociation(const std::string& extension, const ClassesPlaces& where) {
    const std::string ext = Lower(extension);
    if (ext.empty()) return;
    for (const ClassesRoot* place : ReadOrder(where)) {
        if (ClassIn(*place, ext) != std::optional<std::string>(ProgramClassName)) continue;
        try {
            GiveBackIn(*place, ext);
        } catch (const WriteRefused&) {
            throw EAssociationError("The system refused to give back " + ext);
        }
    }
}

int ExtensionListState(const std::string& masks, const ClassesPlaces& where) {
    std::string list = masks;
    int count = 0, owned = 0;
    for (std::string ext = NextExtension(list); !ext.empty(); ext = NextExtension(list)) {
        ++count;
        if (IsAssociated(ext, where)) ++owned;
    }
    if (owned == 0) return 0;
    return owned == count ? 1 : 2;
}
