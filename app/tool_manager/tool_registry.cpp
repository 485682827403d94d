#include "tool_manager/tool_registry.h"

#include <vector>

#include "bitmap.h"
#include "lang/lang.h"
#include "resources/glyphs.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "shell/startup.h"
#include "tool_manager/tool_base.h"
#include "tool_manager/tool_panel.h"
#include "toolbar_button.h"

ToolVariant ToolVariants[kMaxToolVariants];
int ToolVariantCount = 0;
ToolGroup ToolGroups[kMaxToolGroups];
int ToolGroupCount = -1;
int FillGroup = -1;

namespace {

constexpr int kButtonSize = 28;

// The tables describe buttons of one main window. This component is owned by
// that window, so when the window goes (last made first: after its buttons)
// the tables forget the buttons and free the glyphs with it.
class ToolTablesKeeper : public TComponent {
public:
    explicit ToolTablesKeeper(TComponent* owner) : TComponent(owner) { Name = "ToolTablesKeeper"; }
    ~ToolTablesKeeper() override;
};
ToolTablesKeeper* keeper = nullptr;

void ForgetToolTables() {
    for (int i = 0; i < ToolVariantCount; ++i) {
        delete ToolVariants[i].glyph;
        if (ToolVariants[i].tool) ToolVariants[i].tool->button = nullptr;
        ToolVariants[i] = {};
    }
    for (int g = 0; g <= ToolGroupCount; ++g) {
        if (ToolGroups[g].rightTool) ToolGroups[g].rightTool->button = nullptr;
        ToolGroups[g] = {};
    }
    ToolVariantCount = 0;
    ToolGroupCount = -1;
    FillGroup = -1;
    keeper = nullptr;
}

ToolTablesKeeper::~ToolTablesKeeper() {
    if (keeper == this) ForgetToolTables();
}

// Owns a bitmap handle loaded from a module.
struct ModuleBitmap {
    HBITMAP handle;
    ~ModuleBitmap() {
        if (handle) DeleteObject(handle);
    }
};

// A bitmap resource of a module, as 32-bit pixels; false when it is missing.
bool LoadModuleBitmap(TBitmap& glyph, HINSTANCE instance, const std::string& name) {
    ModuleBitmap bitmap{LoadBitmapW(instance, Utf8ToWide(name).c_str())};
    BITMAP info{};
    if (!bitmap.handle || !GetObjectW(bitmap.handle, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight <= 0)
        return false;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = info.bmWidth;
    bi.bmiHeader.biHeight = -info.bmHeight;  // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(size_t(info.bmWidth) * size_t(info.bmHeight));
    HDC screen = GetDC(nullptr);
    int rows = GetDIBits(screen, bitmap.handle, 0, UINT(info.bmHeight), pixels.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != info.bmHeight) return false;
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    glyph.LoadFromPixels(info.bmWidth, info.bmHeight, pixels.data());
    return true;
}

// The variant's picture: the program's own, or a module's bitmap resource. A
// picture that cannot be had leaves an empty face, so the group still works.
TBitmap* MakeGlyph(const std::string& name, HINSTANCE instance) {
    auto* glyph = new TBitmap;
    uint32_t face = PixelOfColor(clBtnFace);
    bool loaded = instance ? LoadModuleBitmap(*glyph, instance, name) : LoadGlyph(*glyph, name, face);
    if (!loaded) {
        glyph->SetSize(26, 26);
        for (int y = 0; y < 26; ++y)
            for (int x = 0; x < 26; ++x) glyph->ScanLine(y)[x] = face;
    }
    return glyph;
}

TToolbarButton97* MakeGroupButton(int group, TBitmap* glyph, int buttonGroupIndex, const std::string& hint) {
    auto* b = new TToolbarButton97(MainForm);
    b->Name = "ToolGroupBtn" + std::to_string(group);
    b->Tag = group;
    b->Glyph = glyph;
    b->GroupIndex = buttonGroupIndex;
    b->AllowAllUp = true;
    b->SetFlat(FlatIcons);
    b->Hint = hint;
    b->OnClick = [](TObject* s) { MainForm->IconMouseClick(s); };
    b->OnMouseDown = [](TObject* s, TMouseButton button, TShiftState shift, int x, int y) {
        MainForm->IconMouseDown(s, button, shift, x, y);
    };
    b->OnMouseUp = [](TObject* s, TMouseButton button, TShiftState shift, int x, int y) {
        MainForm->IconMouseUp(s, button, shift, x, y);
    };
    b->SetBounds(group % 2 == 1 ? kButtonSize : 0, (group / 2) * kButtonSize, kButtonSize, kButtonSize);
    b->SetParent(MainForm->ToolPanel);
    return b;
}

}  // namespace

std::string ToolVariantName(int variant) {
    if (variant < 0 || variant >= ToolVariantCount) return {};
    const ToolVariant& v = ToolVariants[variant];
    if (!v.name.empty()) return v.name;
    return v.tool ? LangText(v.tool->key) : std::string();
}

int AddToolButton(const std::string& name, P_icon* tool, int shortcut, int buttonGroupIndex, HINSTANCE instance,
                  int columns) {
    bool newGroup = columns != 0;
    // The tables' sizes hold every registration there is; past them nothing is added.
    if (ToolVariantCount >= kMaxToolVariants || (newGroup && ToolGroupCount + 1 >= kMaxToolGroups))
        return ToolGroupCount;
    if (newGroup) {
        ++ToolGroupCount;
        ToolGroup& opened = ToolGroups[ToolGroupCount];
        opened = {};
        opened.first = opened.current = ToolVariantCount;
        opened.columns = columns;
    }
    if (ToolGroupCount < 0) return -1;  // no group to join
    ToolGroup& g = ToolGroups[ToolGroupCount];
    if (g.count >= kMaxGroupVariants) return ToolGroupCount;

    ToolVariant& v = ToolVariants[ToolVariantCount++];
    v.glyph = MakeGlyph(name, instance);
    v.tool = tool;
    v.name.clear();

    if (newGroup) {
        if (!keeper && MainForm) keeper = new ToolTablesKeeper(MainForm);
        std::string hint = tool ? LangText(tool->key) : std::string();
        AppendShortcutText(hint, shortcut);
        // Without a main window the group is registered with no button.
        g.button = MainForm ? MakeGroupButton(ToolGroupCount, v.glyph, buttonGroupIndex, hint) : nullptr;
        g.shortcut = shortcut;
    } else if (g.button) {
        g.button->AllowAllUp = false;
        if (g.button->Glyph) DrawVariantMark(*g.button->Glyph);
        g.button->Invalidate();
    }
    if (tool) tool->button = g.button;
    ++g.count;
    return ToolGroupCount;
}

void SetGroupRightTool(P_icon* tool, int rightShortcut) {
    if (ToolGroupCount < 0) return;
    ToolGroup& g = ToolGroups[ToolGroupCount];
    g.rightTool = tool;
    g.rightShortcut = rightShortcut;
    if (tool) tool->button = g.button;
}

void AppendShortcutText(std::string& text, int code) {
    if (code == 0) return;
    text += " (";
    if (code & 1024) text += LangText("Alt") + "+";
    if (code & 256) text += LangText("Shift") + "+";
    if (code & 512) text += LangText("Ctrl") + "+";
    text += char(code & 0xFF);
    text += ")";
}

void DrawVariantMark(TBitmap& glyph) {
    // The outline of the triangle (22, 24), (24, 24), (24, 22): its two legs
    // and the diagonal between their ends.
    static constexpr POINT kMark[] = {{22, 24}, {23, 24}, {24, 24}, {24, 23}, {24, 22}, {23, 23}};
    uint32_t pen = PixelOfColor(clSystemColor | COLOR_3DDKSHADOW);
    for (POINT p : kMark)
        if (p.x < glyph.Width() && p.y < glyph.Height()) glyph.ScanLine(p.y)[p.x] = pen;
}

void ClearToolTables() {
    CloseIconPanel();
    if (keeper) {
        for (int g = 0; g <= ToolGroupCount; ++g) delete ToolGroups[g].button;
        delete keeper;  // forgets the tables
    }
    ForgetToolTables();
}

// The start-up steps that register the tools and lay out the panel after them.
void startup::RegisterTools(TMainForm* form) { ::RegisterTools(form); }
int startup::LastToolGroupIndex() { return ToolGroupCount; }
