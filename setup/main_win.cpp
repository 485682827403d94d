// Setup.exe: reads its setup data, works out the installation's folders,
// walks the user through the wizard on its full-screen window and installs
// in its progress window. With "/SILENT" the wizard is left out: the answers
// of its ready page are the defaults of the setup data, or the folder and
// group given with "/DIR=" and "/GROUP=", and no box is shown: what would be
// asked is answered as the log says (install_log_win.h). Whatever stops a
// silent run, even before the setup data are read, is written to that log.
// Exit codes: 0 installed; 1 not installed (cancelled, failed and taken
// back, or stopped at start-up); 2 installed with warnings: files were
// skipped (or, silently, something else was passed over).
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "application.h"
#include "common_win.h"
#include "install_form_win.h"
#include "install_log_win.h"
#include "install_target_win.h"
#include "main_form_win.h"
#include "setup_errors.h"
#include "setup_state.h"
#include "silent_host_win.h"

namespace {

enum ExitCode { kInstalled = 0, kNotInstalled = 1, kInstalledWithWarnings = 2 };

constexpr char kNotInstalledLine[] = "Not installed (exit code 1).";

// The engine's run in the progress window, or without any window where none
// can be made (no display): the silent host answers in both.
struct SilentRun {
    bool Ok = false;
    std::vector<std::string> Skipped;
};

SilentRun RunWithProgressWindow(setup::SilentHost& host, const setup::InstallLog& log) {
    using namespace setup;
    std::unique_ptr<TApplication> application;  // for the next-disk dialog
    std::unique_ptr<TInstallForm> form;
    try {
        application = std::make_unique<TApplication>();
        form = std::make_unique<TInstallForm>();
    } catch (const std::exception& e) {
        log.Line(std::string("No progress window (") + e.what() + "): installing without one.");
        form.reset();
        application.reset();
        InstallEngine engine(host);
        const bool ok = engine.RunInstallation();
        return {ok, engine.SkippedFiles()};
    }
    form->AnswerSilently(&host);
    const bool ok = form->RunInstallation();
    return {ok, form->SkippedFiles};
}

int InstallSilently(const setup::InstallLog& log) {
    using namespace setup;
    if (!ChooseSilentTarget(log)) {
        log.Line("Not installed: the folder or the group was refused; nothing was written (exit code 1).");
        return kNotInstalled;
    }
    log.Line("Installing " + Installer.Data.Header.AppVerName + " into " + Installer.Folders.AppDir +
             " without questions");
    SilentHost host(log);
    const SilentRun run = RunWithProgressWindow(host, log);
    if (!run.Ok) {
        log.Line("Not installed: everything Setup had done was taken back (exit code 1).");
        return kNotInstalled;
    }
    for (const std::string& file : run.Skipped) log.Line("Skipped: " + file);
    if (host.Ignored() == 0) {
        log.Line("Installed (exit code 0).");
        return kInstalled;
    }
    const size_t skipped = run.Skipped.size();
    log.Line("Installed with warnings (exit code 2): " +
             (skipped == 0 ? std::string("a step was passed over")
                           : std::to_string(skipped) + (skipped == 1 ? " file was" : " files were") + " skipped") +
             ".");
    return kInstalledWithWarnings;
}

// No box, whatever happens: every way out ends with a line that says the exit code.
int RunSilently(const std::vector<std::string>& params) {
    using namespace setup;
    const InstallLog log(InstallLogPath());
    try {
        ComSession com;
        try {
            InitSetup(params);
        } catch (const EAbort&) {
            log.Line(kNotInstalledLine);
            return kNotInstalled;
        } catch (const std::exception& e) {
            log.Line(std::string("Stopped: ") + e.what());
            log.Line(kNotInstalledLine);
            return kNotInstalled;
        }
        int code = kNotInstalled;
        try {
            code = InstallSilently(log);
        } catch (const EAbort&) {
            log.Line(kNotInstalledLine);
        }
        FinalCleanUp(RestartComputer);
        return code;
    } catch (const std::exception& e) {
        log.Line(std::string("Error: ") + e.what());
    } catch (...) {
        log.Line("Error: an unknown failure");
    }
    log.Line(kNotInstalledLine);
    return kNotInstalled;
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

int RunWithWizard(const std::vector<std::string>& params) {
    using namespace setup;
    try {
        ComSession com;
        try {
            InitSetup(params);
        } catch (const ESetupStop& stop) {
            SetupMessageBox(stop.what(), "", mbCriticalError, MB_OK);
            return kNotInstalled;
        }
        int code = kNotInstalled;
        try {
            code = InstallWithWizard();
        } catch (const EAbort&) {
        }
        FinalCleanUp(RestartComputer);
        return code;
    } catch (const EAbort&) {
        return kNotInstalled;
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
        return kNotInstalled;
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::vector<std::string> params = setup::ProcessParams();
    return setup::SilentRequested(params) ? RunSilently(params) : RunWithWizard(params);
}
