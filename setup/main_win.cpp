// Setup.exe: reads its setup data, works out the installation's folders,
// walks the user through the wizard on its full-screen window and installs
// in its progress window. With "/SILENT" the wizard is left out: the answers
// of its ready page are the defaults of the setup data, or the folder and
// group given with "/DIR=" and "/GROUP=", and no box is shown: what would be
// asked is answered as the log says (install_log_win.h).
// Exit codes: 0 installed; 1 not installed (cancelled, failed and taken
// back, or stopped at start-up); 2 installed with warnings: files were
// skipped (or, silently, something else was passed over).
#include <windows.h>

#include <memory>

#include "application.h"
#include "common_win.h"
#include "install_form_win.h"
#include "install_log_win.h"
#include "main_form_win.h"
#include "setup_errors.h"
#include "setup_state.h"

namespace {

enum ExitCode { kInstalled = 0, kNotInstalled = 1, kInstalledWithWarnings = 2 };

int InstallSilently(const setup::InstallLog& log) {
    using namespace setup;
    const SetupCommand& command = Installer.Command;
    const InstallHeader& header = Installer.Data.Header;
    Installer.Folders.AppDir =
        ResolveBraces(command.DirParam.empty() ? header.DefaultDirName : command.DirParam);
    Installer.Folders.GroupName = command.GroupParam.empty() ? header.DefaultGroupName : command.GroupParam;
    log.Line("Installing " + header.AppVerName + " into " + Installer.Folders.AppDir + " without questions");
    TApplication application;  // for the next-disk dialog
    TInstallForm form;
    form.AnswerSilently(&log);
    if (!form.RunInstallation()) {
        log.Line("Not installed: everything Setup had done was taken back (exit code 1).");
        return kNotInstalled;
    }
    for (const std::string& file : form.SkippedFiles) log.Line("Skipped: " + file);
    if (form.IgnoredSilently() == 0) {
        log.Line("Installed (exit code 0).");
        return kInstalled;
    }
    const size_t skipped = form.SkippedFiles.size();
    log.Line("Installed with warnings (exit code 2): " +
             (skipped == 0 ? std::string("a step was passed over")
                           : std::to_string(skipped) + (skipped == 1 ? " file was" : " files were") + " skipped") +
             ".");
    return kInstalledWithWarnings;
}

int InstallWithWizard() {
    TApplication application;
    application.SetTitle("Setup");
    setup::TMainForm* mainForm = nullptr;
    application.CreateForm(mainForm);
    application.Run();
    if (!mainForm->Installed) return kNotInstalled;
    return mainForm->SkippedFiles.empty() ? kInstalled : kInstalledWithWarnings;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace setup;
    std::unique_ptr<InstallLog> log;
    try {
        ComSession com;
        try {
            InitSetup();
        } catch (const ESetupStop& stop) {
            if (Installer.Command.Silent)
                InstallLog(InstallLogPath(Installer.Data.Header.AppName)).Line(std::string("Stopped: ") + stop.what());
            else
                SetupMessageBox(stop.what(), "", mbCriticalError, MB_OK);
            return kNotInstalled;
        }
        if (Installer.Command.Silent) log = std::make_unique<InstallLog>(InstallLogPath(Installer.Data.Header.AppName));
        int code = kNotInstalled;
        try {
            code = log ? InstallSilently(*log) : InstallWithWizard();
        } catch (const EAbort&) {
        }
        FinalCleanUp(RestartComputer);
        return code;
    } catch (const EAbort&) {
        return kNotInstalled;
    } catch (const std::exception& e) {
        if (log)
            log->Line(std::string("Error: ") + e.what());
        else
            ShowErrorBox(e.what());
        return kNotInstalled;
    }
}
