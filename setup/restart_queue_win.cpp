/*
 * Rewrites the registry value that holds the pending moves and deletions. KeepFromRestartDeletion
 * reads it, has WithoutQueuedDeletions rebuild it from its pairs, and writes only when a pair has
 * gone. The rebuilding works on a plain string and does not touch the registry.
 */
#include "restart_queue_win.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "common_win.h"
#include "setup_text.h"
#include "../graphics/utf8.h"

namespace setup {

namespace {

constexpr wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kPendingOperations[] = L"PendingFileRenameOperations";

// The queue's pairs of names; an empty old name (the list's closing empty
// string) ends them.
std::vector<std::pair<std::wstring, std::wstring>> PairsOf(const std::wstring& queue) {
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
    size_t at = 0;
    // Takes the name at the current place and steps over its null. A last name without a null runs
    // to the end, and past the end the name is empty. So "a", "", "b", "c", each closed by a null,
    // gives the pairs (a, empty) and (b, c).
    auto next = [&] {
        size_t end = std::min(queue.find(L'\0', at), queue.size());
        std::wstring name = at < queue.size() ? queue.substr(at, end - at) : std::wstring();
        at = end + 1;
        return name;
    };
    while (at < queue.size()) {
        std::wstring from = next();
        if (from.empty()) break;
        pairs.emplace_back(from, next());
    }
    return pairs;
}

std::string PlainName(const std::wstring& name) {
    std::string text = WideToUtf8(name);
    if (text.compare(0, 4, "\\??\\") == 0) text.erase(0, 4);
    return WithoutBackslash(text);
}

bool IsOneOf(const std::wstring& name, const std::vector<std::string>& paths) {
    const std::string plain = PlainName(name);
    for (const std::string& p : paths)
        if (SameTextIgnoringCase(plain, WithoutBackslash(p))) return true;
    return false;
}

} // namespace

std::wstring WithoutQueuedDeletions(const std::wstring& queue, const std::vector<std::string>& paths) {
    std::wstring kept;
    for (const auto& [from, to] : PairsOf(queue)) {
        // Only deletions are dropped; a pair that moves one of the paths to a new name stays.
        if (to.empty() && IsOneOf(from, paths)) continue;
        kept += from + L'\0' + to + L'\0';
    }
    // The extra null closes the list. An empty result stays empty, which tells the caller to
    // remove the whole value.
    return kept.empty() ? kept : kept + L'\0';
}

void KeepFromRestartDeletion(const std::vector<std::string>& paths) {
    RegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.Receive()) !=
        ERROR_SUCCESS)
        return;
    DWORD type = 0, size = 0;
    // The first query has no buffer and only yields the type and the size in bytes.
    if (RegQueryValueExW(key.Get(), kPendingOperations, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_MULTI_SZ && type != REG_SZ) || size == 0)
        return;
    std::wstring queue(size / sizeof(wchar_t), L'\0');
    if (RegQueryValueExW(key.Get(), kPendingOperations, nullptr, &type, reinterpret_cast<BYTE*>(queue.data()),
                         &size) != ERROR_SUCCESS)
        return;
    // The second query has set size to the bytes really delivered.
    queue.resize(size / sizeof(wchar_t));
    const std::wstring kept = WithoutQueuedDeletions(queue, paths);
    // Pairs are counted instead of comparing the strings, since rebuilding may change the closing
    // nulls alone.
    if (PairsOf(kept).size() == PairsOf(queue).size()) return;  // nothing of ours: left as the system wrote it
    if (kept.empty())
        RegDeleteValueW(key.Get(), kPendingOperations);
    else
        RegSetValueExW(key.Get(), kPendingOperations, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kept.data()),
                       DWORD(kept.size() * sizeof(wchar_t)));
}

} // namespace setup
