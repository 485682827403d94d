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


// The plug-in component host and the filter plug-in host.

