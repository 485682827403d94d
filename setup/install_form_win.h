// The progress window of an installation: status and path lines, a gauge and
// Cancel. It is the engine's host on the desktop; closing or Cancel only ask
// for the run to stop at its next check.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "install_engine_win.h"
#include "new_gauge_win.h"
#include "new_path_label_win.h"

namespace setup {

class TInstallForm : public InstallHost {
public:
    // Centred over the owner's client area (the desktop without one).
    explicit TInstallForm(HWND owner);
    ~TInstallForm() override;
    TInstallForm(const TInstallForm&) = delete;
    TInstallForm& operator=(const TInstallForm&) = delete;

    HWND Handle() const { return handle_; }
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

    bool Finished = false;
    // Files the user went on without during the run.
    std::vector<std::string> SkippedFiles;

    // What the controls show, as drawn.
    std::string FilenameShown();
    const TNewGauge& Gauge() const { return *gauge_; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    void SetText(HWND control, const std::string& text);

    HWND handle_ = nullptr;
    HWND status_ = nullptr, cancel_ = nullptr;
    std::unique_ptr<TNewPathLabel> filename_;
    std::unique_ptr<TNewGauge> gauge_;
    HFONT font_ = nullptr;
    int64_t gaugeMax_ = 1;
    bool cancelRequested_ = false;
};

} // namespace setup
