#include "toolbar_positions.h"

#include "exception.h"
#include "form.h"
#include "registry.h"
#include "toolbar.h"

namespace {
std::wstring KeyOf(const std::wstring& base, const TToolbar97* bar) {
    std::wstring k = base;
    if (!k.empty() && k.back() != L'\\') k += L'\\';
    return k + bar->Name;
}
}  // namespace

void RegSaveToolbarPositions(TForm* form, const std::wstring& baseKey) {
    TRegistry reg;
    for (TComponent* c : form->Components()) {
        auto* bar = dynamic_cast<TToolbar97*>(c);
        if (!bar || bar->Name.empty()) continue;
        if (!reg.OpenKey(KeyOf(baseKey, bar), true)) continue;
        reg.WriteInteger(L"Rev", ToolbarPositionsRev);
        reg.WriteBool(L"Visible", bar->Visible());
        reg.WriteString(L"DockedTo", bar->DockedTo() ? bar->DockedTo()->Name : L"");
        reg.WriteInteger(L"DockRow", bar->DockRow);
        reg.WriteInteger(L"DockPos", bar->DockPos);
        reg.WriteInteger(L"FloatLeft", bar->FloatLeft);
        reg.WriteInteger(L"FloatTop", bar->FloatTop);
        reg.CloseKey();
    }
}

void RegLoadToolbarPositions(TForm* form, const std::wstring& baseKey) {
    TRegistry reg;
    for (TComponent* c : form->Components()) {
        auto* bar = dynamic_cast<TToolbar97*>(c);
        if (!bar || bar->Name.empty()) continue;
        if (!reg.OpenKeyReadOnly(KeyOf(baseKey, bar))) continue;
        try {
            if (reg.ReadInteger(L"Rev") != ToolbarPositionsRev) continue;
            bool visible = reg.ReadBool(L"Visible");
            std::wstring dockName = reg.ReadString(L"DockedTo");
            int row = reg.ReadInteger(L"DockRow"), pos = reg.ReadInteger(L"DockPos");
            int left = reg.ReadInteger(L"FloatLeft"), top = reg.ReadInteger(L"FloatTop");
            auto* dock = form->Find<TDock97>(dockName);
            if (!(dock && bar->DockTo(dock, row, pos))) bar->Float(left, top);
            bar->SetVisible(visible);
        } catch (const ERegistryException&) {
            // a damaged entry leaves the bar where it is
        }
        reg.CloseKey();
    }
}
