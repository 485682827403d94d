#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "component.h"
#include "shortcut.h"

class TForm;
class TMainMenu;

// One menu entry; "-" as caption makes a separator. Items are components of
// the form that owns the menu, so they are found by name.
class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& c);
    bool Checked() const { return checked_; }
    void SetChecked(bool c);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool e);
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    TShortCut ShortCut() const { return shortcut_; }
    void SetShortCut(TShortCut s);
    // Radio items show a bullet when checked; checking one unchecks the
    // others of its group in the same sub-menu.
    bool RadioItem = false;
    int GroupIndex = 0;
    int HelpContext = 0;
    // Starts a new column of the sub-menu, with a bar before it; set it
    // before the item is added.
    bool BarBreak = false;
    TNotifyEvent OnClick;

    int Count() const { return int(items_.size()); }
    TMenuItem* Items(int i) const { return items_.at(size_t(i)); }
    TMenuItem* Parent() const { return parent_; }
    int IndexOf(const TMenuItem* item) const;
    int MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    void Remove(TMenuItem* item);
    bool IsSeparator() const { return caption_ == "-"; }

    // Runs OnClick (a click on the item, or its sub-menu opening).
    void Click();
    UINT Command() const { return command_; }
    HMENU SubMenuHandle() const { return popup_; }

private:
    friend class TMainMenu;
    void UpdateEntry();
    void Rebuild();
    TMainMenu* Menu() const;
    TMenuItem* FindCommand(UINT id);
    TMenuItem* FindPopup(HMENU h);
    TMenuItem* FindShortCut(TShortCut s);

    std::string caption_;
    bool checked_ = false, enabled_ = true, visible_ = true;
    TShortCut shortcut_ = 0;
    UINT command_;
    HMENU popup_ = nullptr;     // made when the first sub-item comes
    HMENU barHandle_ = nullptr; // set on the root of a main menu
    TMainMenu* menu_ = nullptr; // set on the root
    TMenuItem* parent_ = nullptr;
    std::vector<TMenuItem*> items_;
};

// A row of the table a menu is built from. level 0 entries are the menu bar's
// items; each deeper level belongs to the entry above it with one level less.
struct TMenuSpec {
    int level;
    const char* name;
    const char* caption;
    const char* shortcut = "";  // "Ctrl+N", "F5", ...
    bool checked = false;
    bool enabled = true;
    int radioGroup = 0;             // not 0: a radio item of that group
};

// The menu bar of a form.
class TMainMenu : public TComponent {
public:
    explicit TMainMenu(TComponent* owner);
    ~TMainMenu() override;

    TMenuItem* Items() { return &root_; }
    HMENU Handle() const { return root_.barHandle_; }
    // Appends the entries of a table; the items are owned by this menu's owner.
    void Build(std::initializer_list<TMenuSpec> table) { Build(std::vector<TMenuSpec>(table)); }
    void Build(const std::vector<TMenuSpec>& table);

    // Window plumbing, called by the form.
    void SetWindow(TForm* form) { form_ = form; }
    bool DispatchCommand(UINT id);
    void PopupOpening(HMENU popup);
    // Runs the enabled item with this shortcut; false when none has it.
    bool IsShortCut(TShortCut shortcut);
    void BarChanged();

private:
    TMenuItem root_;
    TForm* form_ = nullptr;
};
