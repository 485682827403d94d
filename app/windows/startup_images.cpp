// Start-up's image steps: the images named on the command line, or the
// untouched blank window, then the zoom and the docked bars.
#include "windows/image_form.h"
#include "windows/image_forms.h"
#include "shell/main_form.h"
#include "shell/program_folder.h"
#include "settings/settings.h"
#include "shell/startup.h"

namespace startup {

bool OpenStartupImages(TMainForm*, int firstArgument) {
    if (firstArgument > 0) {
        for (int i = firstArgument; i < CommandLineCount(); ++i)
            if (LoadStartupImage(CommandLineArgument(i)) != 0) break;
        return ImageFormCount > 0;
    }
    try {
        NewImageWindow(416, 312, "");
    } catch (const EAbort&) {
    }
    if (ImageFormCount == 0 || !ActiveImageForm) return false;
    ActiveImage->startupBlank = 1;
    UpdateCaption(ActiveImageForm, 0);
    ActiveImageForm->Show();
    SizeWindow(ActiveImageForm);
    return true;
}

void ApplyZoomAndDock(TMainForm*) {
    ApplyZoom();
    if (AlwaysDock && ActiveImageForm) DockToolbars(ActiveImageForm, true);
}

}  // namespace startup
