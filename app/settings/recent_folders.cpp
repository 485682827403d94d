/*
 * Keeps a short history of folders in memory and mirrors it to numbered registry values. Load and
 * Save swallow registry errors, so a failed load leaves the list empty or partly filled.
 */
#include "settings/recent_folders.h"

#include <algorithm>

#include "exception.h"
#include "files/file_names.h"
#include "registry.h"

namespace {
std::string ValueName(int index) { return "F" + std::to_string(index); }
}  // namespace

TRecentFolders::TRecentFolders(std::string baseKey, std::string keyName) {
    if (!baseKey.empty() && baseKey.back() != '\\') baseKey += '\\';
    key_ = "\\" + baseKey + keyName;
}

void TRecentFolders::Load() {
    items_.clear();
    try {
        TRegistry reg;
        if (!reg.OpenKey(key_, true)) return;
        for (int i = 0; i < MaxFolders; ++i) {
            std::string name = ValueName(i);
            // Gaps close up: with F0 and F2 stored, they become items 0 and 1, and the next Save
            // writes F0 and F1 and deletes F2.
            if (!reg.ValueExists(name)) continue;
            try {
                items_.push_back(reg.ReadString(name));
            } catch (const ERegistryException&) {
                // a value of another type is not a folder
            }
        }
    } catch (const Exception&) {
    }
}

void TRecentFolders::Save() const {
    try {
        TRegistry reg;
        if (!reg.OpenKey(key_, true)) return;
        for (size_t i = 0; i < items_.size(); ++i) reg.WriteString(ValueName(int(i)), items_[i]);
        for (int i = int(items_.size()); i < MaxFolders; ++i) reg.DeleteValue(ValueName(i));
    } catch (const Exception&) {
    }
}

void TRecentFolders::AddFolderOf(const std::string& fileName) {
    std::string folder = ExtractFilePath(fileName);
    // Erasing comes before the size check, so re-adding a folder to a full list pushes no other
    // out.
    std::erase(items_, folder);
    if (int(items_.size()) >= MaxFolders) items_.resize(MaxFolders - 1);
    items_.insert(items_.begin(), folder);
}
