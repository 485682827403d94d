// The host of a silent installation: no box is shown. Each question is
// answered as SilentAnswer says and written to the log with its answer, and
// so is every error. Used alone it needs no window at all: a silent run
// goes on where no progress window can be made (no display).
#pragma once

#include <string>

#include "install_engine_win.h"
#include "install_log_win.h"

namespace setup {

class SilentHost : public InstallHost {
public:
    explicit SilentHost(const InstallLog& log) : log_(log) {}

    void ShowStatus(const std::string&) override {}
    void ShowFilename(const std::string&) override {}
    void SetGaugeMax(int64_t) override {}
    void SetGaugePosition(int64_t) override {}
    void PumpMessages() override;
    bool CancelRequested() const override { return false; }
    int Message(const std::string& text, MessageKind kind, UINT flags) override;
    void ShowException(const std::string& message) override;
    std::optional<std::string> AskForDisk(int32_t disk, const std::string& fileName,
                                          const std::string& proposedFolder) override;

    // Boxes answered Ignore: something was passed over.
    int Ignored() const { return ignored_; }

private:
    const InstallLog& log_;
    int ignored_ = 0;
};

} // namespace setup
