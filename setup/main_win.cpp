// Setup.exe: reads its setup data and works out the installation's folders.
// The wizard and the installation run from the main window, between start-up
// and the final clean-up.
#include <windows.h>

#include "common_win.h"
#include "setup_errors.h"
#include "setup_state.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace setup;
    try {
        ComSession com;
        try {
            InitSetup();
        } catch (const ESetupStop& stop) {
            SetupMessageBox(stop.what(), "", mbCriticalError, MB_OK);
            return 1;
        }
        RemoveTemporaryItems();
        return 0;
    } catch (const EAbort&) {
        return 1;
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
        return 1;
    }
}
