// Start-up steps whose work belongs to units that are not written yet. Each
// unit that brings the work moves its step out of this file.
#include "shell/main_form.h"
#include "shell/startup.h"

namespace startup {

void CreateAboutPanel() {}                    // the about panel
void ShowSplash() {}                          // the about panel as splash screen
void RegisterTools(TMainForm*) {}             // the tool registry and tool panel
void SetUpPaletteBar(TMainForm*) {}           // palette files and the palette bar
void ScanComponents(TMainForm*) {}            // the plug-in component scan
void ScanAdobePlugIns(TMainForm*) {}          // the filter plug-in scan
int LastToolGroupIndex() { return -1; }       // the tool registry: no groups yet
void HideOptionBars(TMainForm*) {}            // the option bars
int LoadStartupImage(const std::wstring&) { return 1; }  // image loading: nothing loads yet
void ApplyInstantBrush() {}                   // selection tools
void SelectStartTool(TMainForm*) {}           // the tool manager
void ResetBrush() {}                          // the brush engine
void CloseSplash() {}                         // the about panel

}  // namespace startup
