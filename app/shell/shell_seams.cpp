// Stand-ins for work whose units are not written yet, called from the main
// window, start-up, shutdown and the private messages. This is the only place
// such stand-ins live: each unit that brings the work takes its functions out
// of this file, and the file goes when it is empty.
#include <algorithm>
#include <utility>

#include "input/mouse_dispatch.h"
#include "input/key_dispatch.h"
#include "shell/main_form.h"
#include "shell/private_messages.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "tool_manager/tool_panel.h"
#include "brush_state.h"
#include "files/window_commands.h"
#include "document/udbuffer.h"
#include "brush_menu.h"
#include "brush_engine.h"
#include "document/undo.h"
#include "windows/image_forms.h"

// The thumbnail browser.
void ShowBrowserForm(int) {}
void BrowseCompEffects(TMenuItem*) {}
void ReshowBrowserForm() {}

// The print form.
void RunPrintForm(const std::string&) {}

// The plug-in component host and the filter plug-in host.
void startup::ScanAdobePlugIns(TMainForm*) {}
void HandleComponentMessage(TMessage& msg) { msg.Result = 0; }

// The filter plug-in host (run) and scan (names).
#include "adobe_host.h"
void AdobeFilterClick(TObject*) {}

#include "adobe_plugins.h"
std::string PlugInRefAt(int) { return {}; }
std::string PlugInNameAt(int) { return {}; }
TMenuItem* AdobeCategoryMenus = nullptr;
void ScanFilterPlugIns() {}
const std::vector<std::string>& FailedPlugIns() {
    static const std::vector<std::string> none;
    return none;
}

// The component tools.
#include "comp_tools.h"
P_component::P_component() {}
void P_component::Click() {}
void P_component::Activate() {}
void P_component::Deactivate(P_icon*) {}
P_component_brush::P_component_brush() {}
void P_component_brush::MouseMove() {}
void P_component_brush::HidePreview() {}
void P_component_brush::Click() {}
void P_component_brush::Activate() {}
P_component ComponentTool;
P_component_brush ComponentBrushTool;
bool CompDeactivateForBrowser = false;
