#pragma once
#include <functional>
#include <string>
#include <vector>

#include "component.h"

class TMenuItem;

using TMRUItemClickEvent = std::function<void(TObject* sender, const std::string& fileName)>;

// The recent-files list: at most MaxItems entries, newest first, shown as a
// sub-menu of their own and stored under RegistryKey\KeyName of
// HKEY_CURRENT_USER (string values "Item0" upward). Every change is stored
// at once.
class TMRUFileList : public TComponent {
public:
    explicit TMRUFileList(TComponent* owner);

    // The most entries a store holds; a larger maximum is cut to it.
    static constexpr int StoreLimit = 16;

    int MaxItems() const { return maxItems_; }
    // Cuts the list when it is longer than the new maximum.
    void SetMaxItems(int count);
    bool RemoveOnClick = false;
    std::string SubMenuName = "Reopen";
    std::string RegistryKey;  // from HKEY_CURRENT_USER, e.g. "\Software\Brenmor\QX"
    std::string KeyName;      // e.g. "MRU Items"
    TMRUItemClickEvent OnMRUItemClick;

    // Makes the sub-menu item (named SubMenuName, owned by the menu's owner
    // so that it is found by name) at this place of the menu.
    void AttachTo(TMenuItem* menu, int index);
    TMenuItem* SubMenu() const { return subMenu_; }

    const std::vector<std::string>& Items() const { return items_; }
    // Puts the entry on top; an entry already listed (compared without
    // regard to case) moves there. The last drops off a full list.
    void AddItem(const std::string& entry);
    void RemoveItem(const std::string& entry);
    void Delete(int index);
    void Clear();
    // What choosing an entry of the sub-menu does.
    void ClickItem(int index);

    // Restores the stored entries (up to StoreLimit, so that a maximum set
    // later still finds them); the list is cut to MaxItems only by a change.
    void LoadFromRegistry();
    void SaveToRegistry() const;

private:
    void Changed();
    void RebuildMenu();
    int maxItems_ = 8;
    std::vector<std::string> items_;
    TMenuItem* subMenu_ = nullptr;
    std::vector<TMenuItem*> entries_;
};
