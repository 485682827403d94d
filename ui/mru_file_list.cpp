#include "mru_file_list.h"

#include <algorithm>

#include "exception.h"
#include "menu.h"
#include "registry.h"

namespace {
bool SameEntry(const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

std::wstring ValueName(int index) { return L"Item" + std::to_wstring(index); }

// "&1 C:\a.bmp": a menu caption shows '&' only when doubled.
std::wstring EntryCaption(int index, const std::wstring& entry) {
    std::wstring text;
    for (wchar_t c : entry) {
        if (c == L'&') text += L'&';
        text += c;
    }
    std::wstring number = std::to_wstring(index + 1);
    return (index < 9 ? L"&" + number : number) + L" " + text;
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
    subMenu_->Name = SubMenuName;
    subMenu_->SetCaption(L"&" + SubMenuName);
    menu->Insert(index, subMenu_);
    RebuildMenu();
}

void TMRUFileList::AddItem(const std::wstring& entry) {
    if (entry.empty()) return;
    std::erase_if(items_, [&](const std::wstring& e) { return SameEntry(e, entry); });
    items_.insert(items_.begin(), entry);
    if (int(items_.size()) > maxItems_) items_.resize(size_t(maxItems_));
    Changed();
}

void TMRUFileList::RemoveItem(const std::wstring& entry) {
    if (std::erase_if(items_, [&](const std::wstring& e) { return SameEntry(e, entry); }) > 0) Changed();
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
    std::wstring entry = items_[size_t(index)];  // the handler may change the list
    if (RemoveOnClick) Delete(index);
    if (OnMRUItemClick) OnMRUItemClick(this, entry);
}

void TMRUFileList::LoadFromRegistry() {
    if (RegistryKey.empty() || KeyName.empty()) return;
    items_.clear();
    TRegistry reg;
    if (reg.OpenKeyReadOnly(RegistryKey + L"\\" + KeyName)) {
        for (int i = 0; i < StoreLimit; ++i) {
            try {
                std::wstring entry = reg.ReadString(ValueName(i));
                if (entry.empty()) break;
                if (std::none_of(items_.begin(), items_.end(), [&](const std::wstring& e) { return SameEntry(e, entry); }))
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
        if (!reg.OpenKey(RegistryKey + L"\\" + KeyName, true)) return;
        for (const std::wstring& name : reg.GetValueNames()) reg.DeleteValue(name);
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
