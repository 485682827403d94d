/*
 * Stores and restores the toolbars among a form's components, one registry key per bar. Loading
 * reads all values of a key before it touches the bar, so a read that throws changes nothing; then
 * it places the bar and sets its visibility last. Bars without a name are skipped both ways, as
 * the name forms the key.
 */
#include "toolbar_positions.h"

#include "exception.h"
#include "form.h"
#include "registry.h"
#include "toolbar.h"

namespace {
std::string KeyOf(const std::string& base, const TToolbar97* bar) {
    std::string k = base;
    // Base keys "A" and "A\" both give "A\Bar"; an empty base gives just "Bar".
    if (!k.empty() && k.back() != '\\') k += '\\';
    return k + bar->Name;
}
}  // namespace

void RegSaveToolbarPositions(TForm* form, const std::string& baseKey) {
    TRegistry reg;
    for (TComponent* c : form->Components()) {
        auto* bar = dynamic_cast<TToolbar97*>(c);
        if (!bar || bar->Name.empty()) continue;
        if (!reg.OpenKey(KeyOf(baseKey, bar), true)) continue;
        reg.WriteInteger("Rev", ToolbarPositionsRev);
        reg.WriteBool("Visible", bar->Visible());
        // An empty name stands for floating, and loading relies on that.
        reg.WriteString("DockedTo", bar->DockedTo() ? bar->DockedTo()->Name : "");
        reg.WriteInteger("DockRow", bar->DockRow);
        reg.WriteInteger("DockPos", bar->DockPos);
        reg.WriteInteger("FloatLeft", bar->FloatLeft);
        reg.WriteInteger("FloatTop", bar->FloatTop);
        reg.CloseKey();
    }
}

void RegLoadToolbarPositions(TForm* form, const std::string& baseKey) {
    TRegistry reg;
    for (TComponent* c : form->Components()) {
        auto* bar = dynamic_cast<TToolbar97*>(c);
        if (!bar || bar->Name.empty()) continue;
        if (!reg.OpenKeyReadOnly(KeyOf(baseKey, bar))) continue;
        try {
            if (reg.ReadInteger("Rev") != ToolbarPositionsRev) continue;
            bool visible = reg.ReadBool("Visible");
            std::string dockName = reg.ReadString("DockedTo");
            int row = reg.ReadInteger("DockRow"), pos = reg.ReadInteger("DockPos");
            int left = reg.ReadInteger("FloatLeft"), top = reg.ReadInteger("FloatTop");
            // A named dock that exists and accepts the bar gets the stored row and place.
            // Otherwise the default dock is tried with a new row, and the bar floats if that fails
            // too.
            if (dockName.empty()) {
                bar->Float(left, top);
            } else if (auto* dock = form->Find<TDock97>(dockName); !(dock && bar->DockTo(dock, row, pos))) {
                // Its row and place belong to that other dock.
                if (!(bar->DefaultDock && bar->DockTo(bar->DefaultDock))) bar->Float(left, top);
            }
            bar->SetVisible(visible);
        } catch (const ERegistryException&) {
            // a damaged entry leaves the bar where it is
        }
        reg.CloseKey();
    }
}
