// Setup.exe: reads its setup data, works out the installation's folders,
// walks the user through the wizard on its full-screen window and installs
// in its progress window. With "/SILENT" the wizard is left out: the answers
// of its ready page are the defaults of the setup data, or the folder and
// group given with "/DIR=" and "/GROUP=".
#include <windows.h>

#include "application.h"
#include "common_win.h"
#include "install_form_win.h"
#include "main_form_win.h"
#include "setup_errors.h"
#include "setup_state.h"

namespace {

bool InstallSilently() {
    using namespace setup;
    const SetupCommand& command = Installer.Command;
    const InstallHeader& header = Installer.Data.Header;
    Installer.Folders.AppDir =
        ResolveBraces(command.DirParam.empty() ? header.DefaultDirName : command.DirParam);
    Installer.Folders.GroupName = command.GroupParam.empty() ? header.DefaultGroupName : command.GroupParam;
    TApplication application;  // for the next-disk dialog
    TInstallForm form;
    return form.RunInstallation();
}

bool InstallWithWizard() {
    TApplication application;
    application.SetTitle("Setup");
    setup::TMainForm* mainForm = nullptr;
    application.CreateForm(mainForm);
    application.Run();
    return mainForm->Installed;
}

} // namespace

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
        bool installed = false;
        try {
            installed = Installer.Command.Silent ? InstallSilently() : InstallWithWizard();
        } catch (const EAbort&) {
        }
        FinalCleanUp(RestartComputer);
        return installed ? 0 : 1;
    } catch (const EAbort&) {
        return 1;
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
        return 1;
    }
}
