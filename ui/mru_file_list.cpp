/*
 * Keeps a list of file names, newest first, and mirrors its changes to the registry and to a
 * sub-menu. The editing methods alter items_ and then call Changed, which saves and then refreshes
 * the menu; loading refreshes the menu only, so reading does not write back. A chosen menu entry
 * comes back as a slot number, which ClickItem looks up in items_ at that moment. Attaching may
 * come before or after loading: without a sub-menu RebuildMenu does nothing, and AttachTo fills
 * the new one from the current list.
 */
#include "mru_file_list.h"

#include <algorithm>

#include "exception.h"
#include "menu.h"
#include "registry.h"

namespace {
// File names compare as the system does, also beyond ASCII.
bool SameEntry(const std::string& a, const std::string& b) {
    return lstrcmpiW(Utf8ToWide(a).c_str(), Utf8ToWide(b).c_str()) == 0;
}

std::string ValueName(int index) { return "Item" + std::to_string(index); }

// "&1 C:\a.bmp": a menu caption shows '&' only when doubled.
std::string EntryCaption(int index, const std::string& entry) {
    std::string text;
    for (char c : entry) {
        if (c == '&') text += '&';
        text += c;
    }
    // The first nine entries get their digit as access key: index 8 gives "&9 ", index 9 gives a
    // plain "10 ".
    std::string number = std::to_string(index + 1);
    return (index < 9 ? "&" + number : number) + " " + text;
}
}  // namespace

TMRUFileList::TMRUFileList(TComponent* owner) : TComponent(owner) {}

void TMRUFileList::SetMaxItems(int count) {
    maxItems_ = std::clamp(count, 0, StoreLimit);
    if (int(items_.size()) > maxItems_) {
        items_.resize(size_t(maxItems_));
        Changed();
    }
}

void TMRUFileList::AttachTo(TMenuItem* menu, int index) {
    subMenu_ = new TMenuItem(menu->Owner());
    // SubMenuName is read only in this method, so it must be set before the call.
    subMenu_->Name = SubMenuName;
    subMenu_->SetCaption("&" + SubMenuName);
    menu->Insert(index, subMenu_);
    RebuildMenu();
}

void TMRUFileList::AddItem(const std::string& entry) {
    if (entry.empty()) return;
    std::erase_if(items_, [&](const std::string& e) { return SameEntry(e, entry); });
    items_.insert(items_.begin(), entry);
    if (int(items_.size()) > maxItems_) items_.resize(size_t(maxItems_));
    Changed();
}

void TMRUFileList::RemoveItem(const std::string& entry) {
    if (std::erase_if(items_, [&](const std::string& e) { return SameEntry(e, entry); }) > 0) Changed();
}

void TMRUFileList::Delete(int index) {
    if (index < 0 || index >= int(items_.size())) return;
    items_.erase(items_.begin() + index);
    Changed();
}

void TMRUFileList::Clear() {
    items_.clear();
    Changed();
}

void TMRUFileList::ClickItem(int index) {
    if (index < 0 || index >= int(items_.size())) return;
    std::string entry = items_[size_t(index)];  // the handler may change the list
    // The entry leaves the list, the registry and the menu before the handler runs, so a handler
    // that adds it again puts it back on top.
    if (RemoveOnClick) Delete(index);
    if (OnMRUItemClick) OnMRUItemClick(this, entry);
}

void TMRUFileList::LoadFromRegistry() {
    if (RegistryKey.empty() || KeyName.empty()) return;
    items_.clear();
    TRegistry reg;
    if (reg.OpenKeyReadOnly(RegistryKey + "\\" + KeyName)) {
        for (int i = 0; i < StoreLimit; ++i) {
            try {
                std::string entry = reg.ReadString(ValueName(i));
                // An empty string ends the list and later values are not read, while a value that
                // throws loses only its own slot.
                if (entry.empty()) break;
                if (std::none_of(items_.begin(), items_.end(), [&](const std::string& e) { return SameEntry(e, entry); }))
                    items_.push_back(entry);
            } catch (const ERegistryException&) {
                // an entry of another type is skipped
            }
        }
    }
    RebuildMenu();
}

void TMRUFileList::SaveToRegistry() const {
    if (RegistryKey.empty() || KeyName.empty()) return;
    try {
        TRegistry reg;
        if (!reg.OpenKey(RegistryKey + "\\" + KeyName, true)) return;
        // Old values go first, or a shorter list would leave its former tail behind: after a cut
        // from three entries to two, Item2 would come back at the next load. This clears the whole
        // key, so no other values can be kept there.
        for (const std::string& name : reg.GetValueNames()) reg.DeleteValue(name);
        for (size_t i = 0; i < items_.size(); ++i) reg.WriteString(ValueName(int(i)), items_[i]);
    } catch (const Exception&) {
        // the list stays usable for the run
    }
}

void TMRUFileList::Changed() {
    SaveToRegistry();
    RebuildMenu();
}

// Entries are made once per slot and only hidden when the list is shorter:
// a click handler (which may add to the list) never frees the item that runs
// it.
void TMRUFileList::RebuildMenu() {
    if (!subMenu_) return;
    while (entries_.size() < items_.size()) {
        auto* e = new TMenuItem(this);
        int index = int(entries_.size());
        // The slot number is captured, not the name, so the item serves whichever entry stands in
        // that slot later.
        e->OnClick = [this, index](TObject*) { ClickItem(index); };
        subMenu_->Add(e);
        entries_.push_back(e);
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
        bool used = i < items_.size();
        if (used) entries_[i]->SetCaption(EntryCaption(int(i), items_[i]));
        entries_[i]->SetVisible(used);
    }
    subMenu_->SetEnabled(!items_.empty());
}
