/*
 * Keeps a tree of menu items and mirrors it in the system's menus. The root of a main menu holds
 * the bar, while other items get a popup when their first child is inserted. Changes to the
 * children or their visibility refill the parent's menu through Rebuild; changes of text or state
 * rewrite one entry through UpdateEntry. Events come back by command id, popup handle or shortcut,
 * and each is looked up in the tree and ends in Click.
 */
#include "menu.h"

#include <algorithm>
#include <atomic>

#include "form.h"

namespace {
// One counter serves all menus, so an id names a single item; starting at 100 keeps clear of small
// standard ids such as IDOK and IDCANCEL.
std::atomic<UINT> nextCommand{100};
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), command_(nextCommand++) {}

TMenuItem::~TMenuItem() {
    if (parent_) {
        // The parent's menu is refilled without this item first, so no entry still points to the
        // popup destroyed below.
        auto& list = parent_->items_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        parent_->Rebuild();
    }
    // Children are detached, not deleted.
    for (TMenuItem* child : items_) child->parent_ = nullptr;
    // DestroyMenu also destroys the submenus still attached, and those belong to the children; so
    // the entries are taken out first.
    if (popup_) {
        while (GetMenuItemCount(popup_) > 0) RemoveMenu(popup_, 0, MF_BYPOSITION);
        DestroyMenu(popup_);
    }
}

void TMenuItem::SetCaption(const std::string& c) {
    caption_ = c;
    UpdateEntry();
}

void TMenuItem::SetChecked(bool c) {
    checked_ = c;
    // Checking a radio item unchecks the others of its group under the same parent; unchecking one
    // leaves the rest alone.
    if (c && RadioItem && parent_)
        for (TMenuItem* s : parent_->items_)
            if (s != this && s->RadioItem && s->GroupIndex == GroupIndex && s->checked_) {
                s->checked_ = false;
                s->UpdateEntry();
            }
    UpdateEntry();
}

void TMenuItem::SetEnabled(bool e) {
    enabled_ = e;
    UpdateEntry();
}

void TMenuItem::SetVisible(bool v) {
    visible_ = v;
    // A hidden item has no entry in the system's menu, so there is nothing to update in place and
    // the parent is refilled.
    if (parent_) parent_->Rebuild();
}

void TMenuItem::SetShortCut(TShortCut s) {
    shortcut_ = s;
    UpdateEntry();
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : int(it - items_.begin());
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
    if (item->parent_) item->parent_->Remove(item);
    // Clamped after the removal, which shortens the list when the item moves within one parent:
    // with three children, moving the first to index 3 ends at index 2.
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
    bool newPopup = false;
    if (!popup_ && !barHandle_) {
        popup_ = CreatePopupMenu();
        newPopup = true;
    }
    Rebuild();
    // The item's own entry was written without a submenu; it is written again so that it carries
    // the new popup's handle.
    if (newPopup) UpdateEntry();
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    item->parent_ = nullptr;
    Rebuild();
}

void TMenuItem::Click() {
    if (OnClick) OnClick(this);
}

TMainMenu* TMenuItem::Menu() const {
    const TMenuItem* i = this;
    while (i->parent_) i = i->parent_;
    return i->menu_;
}

namespace {
constexpr size_t kShortCutGap = 3;
}  // namespace

// The result points into text, which the caller must keep alive and unchanged until the menu call
// is done.
static MENUITEMINFOW EntryInfo(TMenuItem* item, std::wstring& text) {
    MENUITEMINFOW mii{sizeof(mii)};
    mii.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
    mii.wID = item->Command();
    mii.hSubMenu = item->SubMenuHandle();
    if (item->IsSeparator()) {
        mii.fType = MFT_SEPARATOR;
        mii.fMask &= ~MIIM_STRING;
    } else {
        std::string shown = item->Caption();
        std::string key = ShortCutToText(item->ShortCut());
        // The blanks keep the longest text clear of the shortcut column, which
        // Wine starts right where that text ends.
        if (!key.empty()) shown += std::string(kShortCutGap, ' ') + "\t" + key;
        text = Utf8ToWide(shown);
        mii.fType = MFT_STRING | (item->RadioItem ? MFT_RADIOCHECK : 0) | (item->BarBreak ? MFT_MENUBARBREAK : 0);
        mii.dwTypeData = text.data();
    }
    mii.fState = (item->Checked() ? MFS_CHECKED : 0) | (item->Enabled() ? MFS_ENABLED : MFS_GRAYED);
    return mii;
}

void TMenuItem::UpdateEntry() {
    if (!parent_) return;
    HMENU h = parent_->barHandle_ ? parent_->barHandle_ : parent_->popup_;
    if (!h || !visible_) return;
    std::wstring text;
    MENUITEMINFOW mii = EntryInfo(this, text);
    // FALSE finds the entry by command id, not by position, as hidden siblings shift the
    // positions.
    SetMenuItemInfoW(h, command_, FALSE, &mii);
    // A changed bar has to be redrawn explicitly; popups are drawn when they open.
    if (parent_->barHandle_)
        if (TMainMenu* m = Menu()) m->BarChanged();
}

// Empties the system's menu and fills it from items_. RemoveMenu, unlike DeleteMenu, leaves
// submenus alive, so the children's popup handles can go straight back in.
void TMenuItem::Rebuild() {
    HMENU h = barHandle_ ? barHandle_ : popup_;
    if (!h) return;
    while (GetMenuItemCount(h) > 0) RemoveMenu(h, 0, MF_BYPOSITION);
    // Counts visible children only: with the second of three hidden, the third sits at position 1
    // though its index is 2.
    UINT pos = 0;
    for (TMenuItem* child : items_) {
        if (!child->visible_) continue;
        std::wstring text;
        MENUITEMINFOW mii = EntryInfo(child, text);
        InsertMenuItemW(h, pos++, TRUE, &mii);
    }
    if (barHandle_)
        if (TMainMenu* m = Menu()) m->BarChanged();
}

TMenuItem* TMenuItem::FindCommand(UINT id) {
    for (TMenuItem* c : items_) {
        if (c->command_ == id) return c;
        if (TMenuItem* f = c->FindCommand(id)) return f;
    }
    return nullptr;
}

TMenuItem* TMenuItem::FindPopup(HMENU h) {
    for (TMenuItem* c : items_) {
        if (c->popup_ == h) return c;
        if (TMenuItem* f = c->FindPopup(h)) return f;
    }
    return nullptr;
}

TMenuItem* TMenuItem::FindShortCut(TShortCut s) {
    for (TMenuItem* c : items_) {
        // An item with children doesn't match by its own shortcut, but its children are still
        // searched.
        if (c->shortcut_ == s && c->items_.empty()) return c;
        if (TMenuItem* f = c->FindShortCut(s)) return f;
    }
    return nullptr;
}

TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner), root_(nullptr) {
    // Set before anything is inserted, so Insert sees a bar and makes no popup for the root.
    root_.barHandle_ = CreateMenu();
    root_.menu_ = this;
}

TMainMenu::~TMainMenu() {
    // The items aren't deleted here; cleared parent links keep their destructors from reaching
    // into a root that is gone.
    for (TMenuItem* child : root_.items_) child->parent_ = nullptr;
    root_.items_.clear();
    while (GetMenuItemCount(root_.barHandle_) > 0) RemoveMenu(root_.barHandle_, 0, MF_BYPOSITION);
    DestroyMenu(root_.barHandle_);
    root_.barHandle_ = nullptr;
}

void TMainMenu::Build(const std::vector<TMenuSpec>& table) {
    // chain[n] is the parent for a row of level n. For levels 0, 1, 1, 0 the second and third rows
    // go under the first, and the fourth goes back under the root. A jump from 0 to 2 is skipped.
    std::vector<TMenuItem*> chain{&root_};
    for (const TMenuSpec& row : table) {
        if (row.level < 0 || size_t(row.level) + 1 > chain.size()) continue;  // a level with no parent
        chain.resize(size_t(row.level) + 1);
        auto* item = new TMenuItem(Owner());
        item->Name = row.name ? row.name : "";
        // The fields are set directly while the item has no parent; Add then writes the finished
        // entry.
        item->caption_ = row.caption ? row.caption : "";
        item->shortcut_ = row.shortcut ? TextToShortCut(row.shortcut) : 0;
        item->checked_ = row.checked;
        item->enabled_ = row.enabled;
        item->RadioItem = row.radioGroup != 0;
        item->GroupIndex = row.radioGroup;
        chain.back()->Add(item);
        chain.push_back(item);
    }
}

bool TMainMenu::DispatchCommand(UINT id) {
    TMenuItem* item = root_.FindCommand(id);
    if (!item) return false;
    item->Click();
    return true;
}

void TMainMenu::PopupOpening(HMENU popup) {
    // The click on the parent item lets its handler set up the entries as the popup opens.
    if (TMenuItem* item = root_.FindPopup(popup)) item->Click();
}

bool TMainMenu::IsShortCut(TShortCut shortcut) {
    // Zero means no shortcut, and would otherwise match the first childless item without one.
    if (shortcut == 0) return false;
    TMenuItem* item = root_.FindShortCut(shortcut);
    if (!item) return false;
    // The menus above it get their opening event first: they set the states.
    std::vector<TMenuItem*> above;
    // Inserting at the front puts the outermost menu first, the order in which a user would open
    // them.
    for (TMenuItem* p = item->parent_; p && p != &root_; p = p->parent_) above.insert(above.begin(), p);
    for (TMenuItem* p : above) {
        p->Click();
        // A disabled menu blocks everything below it, yet the key is still reported as taken.
        if (!p->enabled_) return true;
    }
    // Checked only now, since the handlers above may have just changed these states. A disabled or
    // hidden item isn't clicked, but its key counts as taken too.
    if (item->enabled_ && item->visible_) item->Click();
    return true;
}

void TMainMenu::BarChanged() {
    // Without a form or its window there is no bar to redraw yet.
    if (form_ && form_->HandleAllocated()) DrawMenuBar(form_->Handle());
}
