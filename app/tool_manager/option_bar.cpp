// The option bar: the main window's Toolbar97, showing the controls of the
// current tool's bar description whenever a tool with a bar is selected.
#include "tool_manager/option_bar.h"

#include <algorithm>
#include <cmath>

#include "check_box.h"
#include "color_swatch.h"
#include "combo_box.h"
#include "label.h"
#include "lang/lang.h"
#include "picture_button.h"
#include "resources/glyphs.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "spin_edit.h"
#include "tool_manager/tool_base.h"
#include "toolbar_button.h"
#include "toolbar_sep.h"

TControl* OptionControls[kMaxOptionControls];
int OptionCount = 0;
int BarLevel = -1;

namespace {

constexpr int kSpinFlags = optionkeys::Digits | optionkeys::Navigation;
constexpr int kListFlags = optionkeys::Navigation;
int barUpdates = 0;           // nesting of BeginBarUpdate
bool dockDrawingOff = false;  // BeginBarUpdate stopped the dock's drawing
bool hidePending = false;     // the option bar is to go at the end of the update
bool dockChanged = false;     // a bar of the dock came or went within the update

// measured(t): 1 + the width of t in the main window's label font, on one
// screen context for a whole bar.
class TextMeasure {
public:
    TextMeasure() : dc_(GetDC(nullptr)), old_(SelectObject(dc_, GetStockObject(DEFAULT_GUI_FONT))) {}
    ~TextMeasure() {
        SelectObject(dc_, old_);
        ReleaseDC(nullptr, dc_);
    }
    TextMeasure(const TextMeasure&) = delete;
    TextMeasure& operator=(const TextMeasure&) = delete;
    int operator()(const std::string& text) const {
        const std::wstring wide = Utf8ToWide(text);
        SIZE size{};
        GetTextExtentPoint32W(dc_, wide.c_str(), int(wide.size()), &size);
        return 1 + size.cx;
    }

private:
    HDC dc_;
    HGDIOBJ old_;
};

bool WindowShown(TControl* c) {
    return c->HandleAllocated() && (GetWindowLongPtrW(c->Handle(), GWL_STYLE) & WS_VISIBLE) != 0;
}

int Tag(int level, int flags) { return level << 12 | flags; }

// The grid tool is the one toggle with a bar; its bar is GridBar, which it
// shows exactly while it is on.
bool IsGridTool(const P_icon* tool) { return tool && tool->IsToggle() && !tool->barKey.empty(); }
bool GridIsOn() { return MainForm->GridBar->Visible(); }

// The controls of one bar description, in a window of their own on the
// option bar. A bar once built is kept for the main window's life: switching
// tools hides one panel and shows another, and a shown panel is put back to
// the description's values, so it acts as if built anew.
class TOptionPanel : public TControl {
public:
    TOptionPanel(TComponent* owner, std::string key, std::string text, OptionBarDescription description)
        : TControl(owner), key_(std::move(key)), text_(std::move(text)), description_(std::move(description)) {
        SetVisible(false);
        SetBounds(0, 0, 0, 0);
    }

    bool Describes(const std::string& key, const std::string& text) const { return key_ == key && text_ == text; }
    const std::string& Key() const { return key_; }
    const OptionBarDescription& Description() const { return description_; }
    bool Current() const { return current_; }
    int TitleWidth = 0;
    // Entry i is the control of option index i (null for a missing picture).
    std::vector<TControl*> Options;
    // Names the controls carry while the panel is current, so a name finds
    // the shown bar's control.
    std::vector<std::pair<TControl*, std::string>> Names;

    void MakeCurrent(bool current) {
        current_ = current;
        for (auto& [control, name] : Names) control->Name = current ? name : std::string();
    }
    // Level visibility, values and unbound handlers as a fresh build has them.
    void Reset(int level) {
        bool shownChanged = false;
        for (TControl* c : Controls()) {
            const bool shown = (c->Tag >> 12) <= level;
            if (c->Visible() != shown) {
                c->SetVisible(shown);
                shownChanged = true;
            }
            if (c->Enabled() != shown) c->SetEnabled(shown);
        }
        for (const OptionItem& item : description_.items) {
            if (item.optionIndex < 0 || item.optionIndex >= int(Options.size())) continue;
            ResetOption(item, Options[size_t(item.optionIndex)]);
        }
        if (shownChanged || !arranged_) Arrange();
    }

private:
    static void ResetOption(const OptionItem& item, TControl* c) {
        if (auto* list = dynamic_cast<TComboBox*>(c)) {
            list->OnChange = nullptr;
            if (list->ItemIndex() != 0) list->SetItemIndex(0);
        } else if (auto* spin = dynamic_cast<TRxSpinEdit*>(c)) {
            spin->OnChange = nullptr;
            spin->OnExit = nullptr;
            spin->SetValue(item.value);
        } else if (auto* box = dynamic_cast<TCheckBox*>(c)) {
            box->OnClick = nullptr;
            box->OnExit = nullptr;
            if (box->Checked() != (item.value != 0)) box->SetChecked(item.value != 0);
        } else if (auto* swatch = dynamic_cast<TColorSwatch*>(c)) {
            swatch->OnMouseDown = nullptr;
            const TColor colour = ColorOfPixel(uint32_t(item.value));
            if (swatch->Color() != colour) swatch->SetColor(colour);
        } else if (auto* button = dynamic_cast<TToolbarButton97*>(c)) {
            button->OnClick = nullptr;
            if (button->Down()) button->SetDown(false);
        }
    }

    // Left to right in the order made, centred in one row; the option bar
    // places the panel itself after its title.
    void Arrange() {
        constexpr int kGap = 3;
        int rowHeight = 0;
        for (TControl* c : Controls())
            if (c->Visible()) rowHeight = std::max(rowHeight, c->Height());
        int x = 0;
        for (TControl* c : Controls()) {
            if (!c->Visible()) continue;
            const int top = (rowHeight - c->Height()) / 2;
            if (c->Left() != x || c->Top() != top) c->SetBounds(x, top, c->Width(), c->Height());
            x += c->Width() + kGap;
        }
        const int width = x > 0 ? x - kGap : 0;
        if (width != Width() || rowHeight != Height()) SetBounds(Left(), Top(), width, rowHeight);
        arranged_ = true;
    }

    std::string key_, text_;
    OptionBarDescription description_;
    bool current_ = false;
    bool arranged_ = false;
};

class BarBuilder {
public:
    BarBuilder(TMainForm* form, TOptionPanel* panel) : form_(form), panel_(panel) {}

    void Build() {
        const OptionBarDescription& description = panel_->Description();
        panel_->TitleWidth = Measured(description.title);
        int index = 0;
        for (const OptionItem& item : description.items) Add(item, index++);
    }

private:
    template <typename T>
    T* Make(const OptionItem& item, const std::string& name, int flags) {
        auto* c = new T(form_);
        panel_->Names.emplace_back(c, name);
        c->Hint = item.hint;
        c->Tag = Tag(item.level, flags);
        c->SetParent(panel_);
        return c;
    }

    // The label in front of a spin box, list or swatch; its "&" letter and a
    // click lead to the item's control.
    TLabel* Label(const OptionItem& item, int n) {
        auto* label = Make<TLabel>(item, "OptionLabel" + std::to_string(n), 0);
        label->SetCaption(item.label);
        label->SetBounds(0, 0, Measured(item.label), label->Height() + 1);
        return label;
    }
    static void Focuses(TLabel* label, TControl* control) {
        label->FocusControl = control;
        label->OnClick = [](TObject* sender) { MainForm->LabelClick(sender); };
    }

    void Store(const OptionItem& item, TControl* control) {
        if (item.optionIndex < 0 || item.optionIndex >= kMaxOptionControls) return;
        std::vector<TControl*>& options = panel_->Options;
        if (int(options.size()) <= item.optionIndex) options.resize(size_t(item.optionIndex) + 1, nullptr);
        options[size_t(item.optionIndex)] = control;
    }

    void Spin(const OptionItem& item, int n, TValueType type) {
        TLabel* label = Label(item, n);
        auto* spin = Make<TRxSpinEdit>(item, "Option" + std::to_string(item.optionIndex), kSpinFlags);
        spin->SetValueType(type);
        spin->SetDecimals(item.decimals);
        spin->SetMinValue(item.minimum);
        spin->SetMaxValue(item.maximum);
        auto limitText = [&](double v) { return TRxSpinEdit::Format(v, type, item.decimals); };
        spin->SetWidth(std::max(Measured(limitText(item.minimum)), Measured(limitText(item.maximum))) + 30);
        spin->SetValue(item.value);
        Focuses(label, spin);
        Store(item, spin);
    }

    void Add(const OptionItem& item, int n) {
        const std::string name = "Option" + std::to_string(item.optionIndex);
        switch (item.letter) {
        case 'B': {
            auto* button = Make<TToolbarButton97>(item, name, 0);
            button->SetCaption(item.label);
            button->SetFlat(false);
            button->SetBounds(0, 0, Measured(item.label) + 14, 21);
            Store(item, button);
            break;
        }
        case 'C': {
            auto* box = Make<TCheckBox>(item, name, 0);
            box->SetCaption(item.label);
            box->SetWidth(Measured(item.label) + 20);
            box->SetChecked(item.value != 0);
            Store(item, box);
            break;
        }
        case 'F': Spin(item, n, vtFloat); break;
        case 'I': Spin(item, n, vtInteger); break;
        case 'L': {
            TLabel* label = Label(item, n);
            auto* list = Make<TComboBox>(item, name, kListFlags);
            int widest = 0;
            for (const std::string& text : item.items) widest = std::max(widest, Measured(text));
            list->SetBounds(0, 0, widest + 30, 21);
            list->SetItems(item.items);
            list->SetItemIndex(0);
            Focuses(label, list);
            Store(item, list);
            break;
        }
        case 'O': {
            TLabel* label = Label(item, n);
            auto* swatch = Make<TColorSwatch>(item, name, 0);
            swatch->SetColor(ColorOfPixel(uint32_t(item.value)));
            Focuses(label, swatch);
            Store(item, swatch);
            break;
        }
        case 'P': {
            // A picture the program lacks leaves its option empty, so the
            // indices after it keep their meaning.
            auto* button = Make<TPictureButton>(item, name, 0);
            if (!LoadGlyph(button->Picture, item.label, PixelOfColor(clBtnFace))) {
                panel_->Names.pop_back();
                delete button;
                Store(item, nullptr);
                break;
            }
            button->GroupIndex = item.optionIndex + 1;
            Store(item, button);
            break;
        }
        case 'S': Make<TToolbarSep97>(item, "OptionSep" + std::to_string(n), 0); break;
        case 'T': {
            auto* text = Make<TLabel>(item, "OptionText" + std::to_string(n), 0);
            text->SetCaption(item.label);
            text->SetWidth(Measured(item.label));
            break;
        }
        default: break;
        }
    }

    TMainForm* form_;
    TOptionPanel* panel_;
    TextMeasure Measured;
};

// The option bar's panels; the current one is the bar shown.
std::vector<TOptionPanel*> Panels(TToolbar97* bar) {
    std::vector<TOptionPanel*> panels;
    for (TControl* c : bar->Controls())
        if (auto* p = dynamic_cast<TOptionPanel*>(c)) panels.push_back(p);
    return panels;
}

TOptionPanel* CurrentPanel() {
    if (!MainForm) return nullptr;
    for (TOptionPanel* p : Panels(MainForm->Toolbar97))
        if (p->Current()) return p;
    return nullptr;
}

// The panel of the description under key, made when there is none; a panel
// of the same key with another text (a language changed) goes.
TOptionPanel* PanelFor(const std::string& key, const std::string& text) {
    TToolbar97* bar = MainForm->Toolbar97;
    TOptionPanel* found = nullptr;
    for (TOptionPanel* p : Panels(bar)) {
        if (p->Describes(key, text))
            found = p;
        else if (p->Key() == key)
            delete p;
    }
    if (found) return found;
    // A malformed number reads as a default in the parser, so building
    // cannot fail half-way.
    auto* panel = new TOptionPanel(MainForm, key, text, ParseOptionBar(text));
    panel->SetParent(bar);
    BarBuilder(MainForm, panel).Build();
    return panel;
}

// An entry counts only while its control is on the shown panel (a main
// window made again leaves the table pointing at controls that are gone).
TControl* OptionControl(int index) {
    if (index < 0 || index >= OptionCount || index >= kMaxOptionControls) return nullptr;
    TOptionPanel* panel = CurrentPanel();
    if (!panel) return nullptr;
    TControl* c = OptionControls[index];
    const std::vector<TControl*>& onPanel = panel->Controls();
    return std::find(onPanel.begin(), onPanel.end(), c) != onPanel.end() ? c : nullptr;
}

// The keyboard goes back to the tool shortcuts.
void TakeFocusFromBar() {
    if (!MainForm || !MainForm->HandleAllocated()) return;
    HWND focus = GetFocus();
    if (focus && IsChild(MainForm->Handle(), focus)) SetFocus(MainForm->Handle());
}

// A bar is about to come or go: within an update, the dock stops drawing
// until the end.
void DockChanging() {
    if (barUpdates == 0 || dockChanged || !MainForm) return;
    dockChanged = true;
    if (!WindowShown(MainForm->Dock)) return;
    SendMessageW(MainForm->Dock->Handle(), WM_SETREDRAW, FALSE, 0);
    dockDrawingOff = true;
}

void HideBar(TToolbar97* bar) {
    DockChanging();
    bar->Hide();
    bar->SetEnabled(false);
    for (TControl* c : bar->Controls()) {
        if (auto* panel = dynamic_cast<TOptionPanel*>(c)) {
            if (panel->Current())
                for (TControl* option : panel->Controls()) option->SetEnabled(false);
        } else {
            c->SetEnabled(false);
        }
    }
}

}  // namespace

void BuildOptionBar(const std::string& key) {
    if (!MainForm) return;
    TToolbar97* bar = MainForm->Toolbar97;
    // Numbers are read with "." by the parser whatever the system's setting.
    TOptionPanel* panel = PanelFor(key, LangText(key));
    TOptionPanel* before = CurrentPanel();
    // One repaint for the whole bar rather than one per control. Turning
    // drawing back on shows a window, so only a shown bar is switched.
    const bool drawn = WindowShown(bar);
    // Where the previous bar was drawn: a bar sized with its drawing off
    // leaves the part of the dock it no longer covers as it was.
    const RECT was{bar->Left(), bar->Top(), bar->Left() + bar->Width(), bar->Top() + bar->Height()};
    if (drawn) SendMessageW(bar->Handle(), WM_SETREDRAW, FALSE, 0);
    if (before && before != panel) {
        before->MakeCurrent(false);
        before->Hide();
    }
    panel->MakeCurrent(true);
    panel->Reset(Level);
    const OptionBarDescription& description = panel->Description();
    TLabel* title = MainForm->Toolbar97Label;
    if (title->Caption() != description.title) title->SetCaption(description.title);
    if (title->Width() != panel->TitleWidth) title->SetWidth(panel->TitleWidth);
    // A bar with no controls is its title alone.
    const bool filled = panel->Width() > 0;
    if (panel->Visible() != filled) panel->SetVisible(filled);
    OptionCount = int(panel->Options.size());
    for (int i = 0; i < kMaxOptionControls; ++i) OptionControls[i] = i < OptionCount ? panel->Options[size_t(i)] : nullptr;
    bar->AdjustSize();
    if (drawn) {
        SendMessageW(bar->Handle(), WM_SETREDRAW, TRUE, 0);
        RedrawWindow(bar->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        TDock97* dock = bar->DockedTo();
        if (dock && dock->HandleAllocated())
            RedrawWindow(dock->Handle(), &was, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
}

TControl* ShownOptionPanel() { return CurrentPanel(); }

void ShowOptionBar(P_icon* tool) {
    if (!MainForm || !tool || tool->barKey.empty()) return;
    TToolbar97* bar = MainForm->Toolbar97;
    const bool gridOn = GridIsOn();
    if (bar->Visible()) HideOptionBar(tool, tool);
    hidePending = false;
    if (gridOn || !bar->Visible()) DockChanging();
    if (gridOn) MainForm->GridBar->Hide();
    bar->DockPos = 0;
    bar->DockRow = 0;
    if (!bar->Enabled()) bar->SetEnabled(true);
    if (!MainForm->Toolbar97Label->Enabled()) MainForm->Toolbar97Label->SetEnabled(true);
    // Builds the bar, or brings back the one built before with its controls
    // visible and enabled by the level.
    BuildOptionBar(tool->barKey);
    // The bar now matches this level: a tool with the same bar keeps it
    // until the level changes.
    BarLevel = Level;
    // A bar kept up is placed already (building it arranged the dock).
    if (!bar->Visible()) bar->Show();
    if (gridOn) {
        MainForm->GridBar->DockRow = 1;
        MainForm->GridBar->Show();
    }
    if (MainForm->HandleAllocated())
        SetWindowPos(MainForm->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    TakeFocusFromBar();
}

void HideOptionBar(P_icon* old, P_icon* next) {
    if (!MainForm || !old) return;
    TToolbar97* bar = IsGridTool(old) ? MainForm->GridBar : MainForm->Toolbar97;
    if (old->barKey.empty()) return;
    if (next && next->barKey == old->barKey && BarLevel == Level) {
        TakeFocusFromBar();
        return;
    }
    BarLevel = Level;
    // Within a tool change whose next tool shows a bar, the bar stays up for
    // it; the change's end hides it if no bar came.
    if (barUpdates > 0 && bar == MainForm->Toolbar97 && next && !next->barKey.empty()) {
        hidePending = true;
        TakeFocusFromBar();
        return;
    }
    HideBar(bar);
}

double GetOptionValue(int index) {
    TControl* c = OptionControl(index);
    if (auto* list = dynamic_cast<TComboBox*>(c)) return list->ItemIndex();
    if (auto* spin = dynamic_cast<TRxSpinEdit*>(c)) return spin->Value();
    if (auto* box = dynamic_cast<TCheckBox*>(c)) return box->Checked() ? 1 : 0;
    if (auto* swatch = dynamic_cast<TColorSwatch*>(c)) return PixelOfColor(swatch->Color());
    if (auto* button = dynamic_cast<TToolbarButton97*>(c)) return button->Down() ? 1 : 0;
    return 0;
}

void SetOptionValue(int index, double value) {
    TControl* c = OptionControl(index);
    if (!std::isfinite(value)) value = 0;
    if (auto* list = dynamic_cast<TComboBox*>(c)) {
        list->SetItemIndex(std::fabs(value) < 1e9 ? int(std::trunc(value)) : -1);
    } else if (auto* spin = dynamic_cast<TRxSpinEdit*>(c)) {
        spin->SetValue(value);
    } else if (auto* box = dynamic_cast<TCheckBox*>(c)) {
        box->SetChecked(value != 0);
    } else if (auto* swatch = dynamic_cast<TColorSwatch*>(c)) {
        const double t = std::trunc(value);
        swatch->SetColor(ColorOfPixel(t >= 0 && t <= 0xFFFFFF ? uint32_t(t) : 0));
    } else if (auto* button = dynamic_cast<TToolbarButton97*>(c)) {
        button->SetDown(value != 0);
    }
}

double GetOptionValue(int index, double minimum, double maximum, double fallback) {
    if (!OptionControl(index)) return fallback;
    double v = GetOptionValue(index);
    if (std::isnan(v)) return fallback;
    return v < minimum ? minimum : v > maximum ? maximum : v;
}

void SetOptionHandler(int index, std::function<void(TObject*)> handler) {
    TControl* c = OptionControl(index);
    if (auto* list = dynamic_cast<TComboBox*>(c)) {
        list->OnChange = std::move(handler);
    } else if (auto* spin = dynamic_cast<TRxSpinEdit*>(c)) {
        spin->OnChange = handler;
        spin->OnExit = std::move(handler);
    } else if (auto* box = dynamic_cast<TCheckBox*>(c)) {
        box->OnClick = handler;
        box->OnExit = std::move(handler);
    } else if (auto* button = dynamic_cast<TToolbarButton97*>(c)) {
        button->OnClick = std::move(handler);
    }
}

void SetOptionMouseDown(int index, std::function<void(TObject*, int button, unsigned shift, int x, int y)> handler) {
    if (auto* swatch = dynamic_cast<TColorSwatch*>(OptionControl(index))) swatch->OnMouseDown = std::move(handler);
}

// While a tool changes, the dock is drawn once at the end, and only when a
// bar came or went (a bar kept up for the next tool redraws itself).
void BeginBarUpdate() { ++barUpdates; }

void EndBarUpdate() {
    if (barUpdates == 0 || --barUpdates > 0) return;
    const bool hide = hidePending;
    hidePending = false;
    if (MainForm && hide) HideBar(MainForm->Toolbar97);
    const bool changed = dockChanged;
    dockChanged = false;
    if (!MainForm || !changed) {
        dockDrawingOff = false;
        return;
    }
    TDock97* dock = MainForm->Dock;
    if (dockDrawingOff && dock->HandleAllocated()) SendMessageW(dock->Handle(), WM_SETREDRAW, TRUE, 0);
    dockDrawingOff = false;
    dock->ArrangeToolbars();
    if (dock->HandleAllocated()) RedrawWindow(dock->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
}
