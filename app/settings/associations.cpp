#include "settings/associations.h"

#include <algorithm>

#include "registry.h"

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string KeyPath(const ClassesRoot& where, const std::string& name) {
    return "\\" + where.path + "\\" + name;
}

// The registry rooted where the classes live, with no key open.
struct ClassesRegistry : TRegistry {
    explicit ClassesRegistry(const ClassesRoot& where) { RootKey = where.root; }
};

// The key's class; `exists` tells whether it has one at all (a key without
// a default value has none, which differs from an empty class).
std::string DefaultValueOf(const ClassesRoot& where, const std::string& key, bool* exists) {
    ClassesRegistry reg(where);
    *exists = reg.OpenKeyReadOnly(KeyPath(where, key).substr(1)) && reg.ValueExists("");
    return *exists ? reg.ReadString("") : std::string();
}

void Fail(const std::string& what, const std::string& ext) {
    throw EAssociationError(what + " " + ext);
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

bool IsAssociated(const std::string& ext, const ClassesRoot& where) {
    bool exists = false;
    std::string cls = DefaultValueOf(where, Lower(ext), &exists);
    return exists && cls == ProgramClassName;
}

void Associate(const std::string& extension, const std::string& programPath, const ClassesRoot& where) {
    std::string ext = Lower(extension);
    if (ext.empty()) return;
    bool exists = false;
    std::string old = DefaultValueOf(where, ext, &exists);
    try {
        ClassesRegistry reg(where);
        if (!reg.OpenKey(KeyPath(where, ProgramClassName), true)) Fail("Cannot create the class key for", ext);
        if (exists && old != ProgramClassName) reg.WriteString(ext, old);
        if (!reg.OpenKey(KeyPath(where, std::string(ProgramClassName) + "\\shell\\open\\command"), true))
            Fail("Cannot create the open command for", ext);
        reg.WriteString("", "\"" + programPath + "\" \"%1\"");
        if (!reg.OpenKey(KeyPath(where, ext), true)) Fail("Cannot create the key of", ext);
        reg.WriteString("", ProgramClassName);
    } catch (const ERegistryException& e) {
        throw EAssociationError(e.Message());
    }
}

void RemoveAssociation(const std::string& extension, const ClassesRoot& where) {
    std::string ext = Lower(extension);
    if (ext.empty() || !IsAssociated(ext, where)) return;
    try {
        ClassesRegistry reg(where);
        std::string old;
        bool kept = reg.OpenKey(KeyPath(where, ProgramClassName), false) && reg.ValueExists(ext);
        if (kept) old = reg.ReadString(ext);
        ClassesRegistry extKey(where);
        if (!extKey.OpenKey(KeyPath(where, ext), false)) Fail("Cannot open the key of", ext);
        if (kept) {
            extKey.WriteString("", old);
            reg.DeleteValue(ext);
        } else {
            // Nothing was here before: an empty class would hide the one
            // the machine gives the extension, so the value goes, and the
            // key with it when nothing else is in it.
            extKey.DeleteValue("");
            const bool empty = extKey.GetValueNames().empty() && extKey.GetKeyNames().empty();
            extKey.CloseKey();
            if (empty) extKey.DeleteKey(KeyPath(where, ext));
        }
    } catch (const ERegistryException& e) {
        throw EAssociationError(e.Message());
    }
}

int ExtensionListState(const std::string& masks, const ClassesRoot& where) {
    std::string list = masks;
    int count = 0, owned = 0;
    for (std::string ext = NextExtension(list); !ext.empty(); ext = NextExtension(list)) {
        ++count;
        if (IsAssociated(ext, where)) ++owned;
    }
    if (owned == 0) return 0;
    return owned == count ? 1 : 2;
}
