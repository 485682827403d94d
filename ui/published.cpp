/*
 * Sets properties by name from text, through one table of plain function pointers.
 * FindPublishedProperty picks the first row whose name matches and whose class check accepts the
 * object; SetPublishedProperty converts the text according to the kind of that row and calls its
 * setter. A row fills only the pointers that belong to its kind and leaves the others null, so the
 * kind must be checked before one of them is called.
 */
#include "published.h"

#include <cwchar>

#include "combo_box.h"
#include "control.h"
#include "form.h"
#include "gradient_caption.h"
#include "list_box.h"
#include "menu.h"
#include "radio_group.h"

namespace {

// The cast also succeeds for derived classes, so a row for TControl serves its descendants too.
// Each instance is an ordinary function whose address fits the belongs pointer of a row.
template <typename T>
bool Is(const TComponent* object) {
    return dynamic_cast<const T*>(object) != nullptr;
}
// An unchecked cast, valid only once Is of the same class has accepted the object. The lookup
// ensures this for the getters and setters in the table, which is why a row must use one class
// throughout.
template <typename T>
T* As(TComponent* object) {
    return static_cast<T*>(object);
}
template <typename T>
const T* As(const TComponent* object) {
    return static_cast<const T*>(object);
}

// Text rows carry no getter: a string can be set through the table but not read back.
TPublishedProperty Text(const char* name, bool (*belongs)(const TComponent*),
                        void (*set)(TComponent*, const std::string&)) {
    return {name, TPropertyKind::String, belongs, set, nullptr, nullptr, nullptr};
}
TPublishedProperty Integer(const char* name, bool (*belongs)(const TComponent*), int (*get)(const TComponent*),
                           void (*set)(TComponent*, int)) {
    return {name, TPropertyKind::Integer, belongs, nullptr, get, set, nullptr};
}
TPublishedProperty Lines(const char* name, bool (*belongs)(const TComponent*),
                         void (*set)(TComponent*, const std::vector<std::string>&)) {
    return {name, TPropertyKind::StringList, belongs, nullptr, nullptr, nullptr, set};
}

// One table for all classes; a row applies to objects of its class.
const std::vector<TPublishedProperty>& Table() {
    // Built at the first call and never changed afterwards, so pointers to its rows stay valid for
    // callers. The lambdas capture nothing, which is what lets them convert to plain function
    // pointers. Where an object fits two rows of the same name, the earlier one wins.
    static const std::vector<TPublishedProperty> table = {
        Integer("Tag", Is<TComponent>, [](const TComponent* o) { return o->Tag; },
                [](TComponent* o, int v) { o->Tag = v; }),

        Text("Caption", Is<TControl>, [](TComponent* o, const std::string& v) { As<TControl>(o)->SetCaption(v); }),
        Text("Hint", Is<TControl>, [](TComponent* o, const std::string& v) { As<TControl>(o)->Hint = v; }),
        Integer("Left", Is<TControl>, [](const TComponent* o) { return As<TControl>(o)->Left(); },
                [](TComponent* o, int v) { As<TControl>(o)->SetLeft(v); }),
        Integer("Top", Is<TControl>, [](const TComponent* o) { return As<TControl>(o)->Top(); },
                [](TComponent* o, int v) { As<TControl>(o)->SetTop(v); }),
        Integer("Width", Is<TControl>, [](const TComponent* o) { return As<TControl>(o)->Width(); },
                [](TComponent* o, int v) { As<TControl>(o)->SetWidth(v); }),
        Integer("Height", Is<TControl>, [](const TComponent* o) { return As<TControl>(o)->Height(); },
                [](TComponent* o, int v) { As<TControl>(o)->SetHeight(v); }),

        Integer("HelpContext", Is<TForm>, [](const TComponent* o) { return As<TForm>(o)->HelpContext; },
                [](TComponent* o, int v) { As<TForm>(o)->HelpContext = v; }),

        // The caption a gradient caption bar draws; drawn anew at once, so a
        // language changed while the form is up shows in its title.
        Text("Caption", Is<TMarsCaption>,
             [](TComponent* o, const std::string& v) {
                 As<TMarsCaption>(o)->Caption = v;
                 As<TMarsCaption>(o)->Update();
             }),

        Text("Caption", Is<TMenuItem>, [](TComponent* o, const std::string& v) { As<TMenuItem>(o)->SetCaption(v); }),
        Integer("HelpContext", Is<TMenuItem>, [](const TComponent* o) { return As<TMenuItem>(o)->HelpContext; },
                [](TComponent* o, int v) { As<TMenuItem>(o)->HelpContext = v; }),

        Lines("Items", Is<TComboBox>,
              [](TComponent* o, const std::vector<std::string>& v) { As<TComboBox>(o)->SetItems(v); }),
        Integer("ItemIndex", Is<TComboBox>, [](const TComponent* o) { return As<TComboBox>(o)->ItemIndex(); },
                [](TComponent* o, int v) { As<TComboBox>(o)->SetItemIndex(v); }),
        Lines("Items", Is<TRadioGroup>,
              [](TComponent* o, const std::vector<std::string>& v) { As<TRadioGroup>(o)->SetItems(v); }),
        Integer("ItemIndex", Is<TRadioGroup>, [](const TComponent* o) { return As<TRadioGroup>(o)->ItemIndex(); },
                [](TComponent* o, int v) { As<TRadioGroup>(o)->SetItemIndex(v); }),
        Lines("Items", Is<TListBox>,
              [](TComponent* o, const std::vector<std::string>& v) { As<TListBox>(o)->SetItems(v); }),
    };
    return table;
}

}  // namespace

const TPublishedProperty* FindPublishedProperty(const TComponent* object, const std::string& name) {
    if (!object) return nullptr;
    // One name can have several rows: "Caption" stands there for controls, caption bars and menu
    // items, so a failed class check moves on to the next row instead of ending the search.
    for (const TPublishedProperty& p : Table())
        if (SameText(p.name, name) && p.belongs(object)) return &p;
    return nullptr;
}

bool SetPublishedProperty(TComponent* object, const std::string& name, const std::string& value) {
    const TPublishedProperty* p = FindPublishedProperty(object, name);
    if (!p) return false;
    switch (p->kind) {
    case TPropertyKind::String:
        p->setString(object, value);
        return true;
    case TPropertyKind::Integer: {
        int v = 0;
        // Text that does not read as a number returns here, before the setter, and leaves the
        // property as it was.
        if (!ReadPublishedInteger(value, v)) return false;
        p->setInteger(object, v);
        return true;
    }
    case TPropertyKind::StringList: {
        // New lines may disturb the selection, so the index is read before they are set and
        // written back after. A radio group at index 2 that gets "a|b|c" stays at 2; with "a|b" no
        // button matches and none is checked. A list box has no ItemIndex row, so hasIndex is
        // false and the index is left alone.
        const TPublishedProperty* index = FindPublishedProperty(object, "ItemIndex");
        const bool hasIndex = index && index->kind == TPropertyKind::Integer;
        const int kept = hasIndex ? index->getInteger(object) : -1;
        p->setStrings(object, SplitListText(value));
        if (hasIndex) index->setInteger(object, kept);
        if (auto* combo = dynamic_cast<TComboBox*>(object)) combo->SetItemIndex(0);
        return true;
    }
    }
    // Reached only when kind holds a value outside the enum, since each case above returns.
    return false;
}
