// The progress window of an installation: status and path lines, a gauge and
// Cancel. It is the engine's host on the desktop; closing or Cancel only ask
// for the run to stop at its next check.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "install_engine_win.h"
#include "silent_host_win.h"
#include "setup_child_form_win.h"

class TButton;
class TLabel;

namespace setup {

class TNewGauge;
class TNewPathLabel;

class TInstallForm : public TSetupChildForm, public InstallHost {
public:
    // Shown at once, centred over the main window's client area (the work
    // area without one).
    explicit TInstallForm(TComponent* owner = nullptr);
    ~TInstallForm() override;

    // Runs the installation; true when it succeeded. The form then closes.
    bool RunInstallation(InstallPlaces places = {});

    void ShowStatus(const std::string& text) override;
    void ShowFilename(const std::string& path) override;
    void SetGaugeMax(int64_t maximum) override;
    void SetGaugePosition(int64_t position) override;
    void PumpMessages() override;
    bool CancelRequested() const override { return cancelRequested_; }
    int Message(const std::string& text, MessageKind kind, UINT flags) override;
    void ShowException(const std::string& message) override;
    std::optional<std::string> AskForDisk(int32_t disk, const std::string& fileName,
                                          const std::string& proposedFolder) override;

    // What closing (or Cancel) does: allowed once finished, otherwise asks
    // whether to exit and, on Yes, asks the run to stop.
    bool FormCloseQuery();

    // A silent run: the boxes are the silent host's (silent_host_win.h).
    void AnswerSilently(SilentHost* host) { silent_ = host; }

    bool Finished = false;
    // Files the user went on without during the run.
    std::vector<std::string> SkippedFiles;

    // What the controls show, as drawn.
    std::string FilenameShown();
    const TNewGauge& Gauge() const { return *ProgressGauge; }

    TLabel* StatusLabel;
    TNewPathLabel* FilenameLabel;
    TNewGauge* ProgressGauge;
    TButton* CancelButton;

private:
    void CentreOverMainWindow();

    int64_t gaugeMax_ = 1;
    SilentHost* silent_ = nullptr;
    bool cancelRequested_ = false;
};

} // namespace setup
