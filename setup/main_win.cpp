// Setup.exe: reads its setup data, works out the installation's folders and
// installs in its progress window. Until the wizard's pages come, the
// answers of its ready page are the defaults of the setup data, or the
// folder and group given with "/DIR=" and "/GROUP=".
#include <windows.h>

#include "common_win.h"
#include "install_form_win.h"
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
        const SetupCommand& command = Installer.Command;
        const InstallHeader& header = Installer.Data.Header;
        Installer.Folders.AppDir =
            ResolveBraces(command.DirParam.empty() ? header.DefaultDirName : command.DirParam);
        Installer.Folders.GroupName = command.GroupParam.empty() ? header.DefaultGroupName : command.GroupParam;
        bool installed;
        {
            TInstallForm form(nullptr);
            installed = form.RunInstallation();
        }
        RemoveTemporaryItems();
        return installed ? 0 : 1;
    } catch (const EAbort&) {
        return 1;
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
        return 1;
    }
}
