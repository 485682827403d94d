// The installer's full-screen window: the gradient with the program's name,
// and the steps of the run — wizard, installation, programs to run, last
// wizard page, end — one per private message.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "form.h"
#include "gdi_objects_win.h"

namespace setup {

class TInstallForm;
class TWizardForm;

class TMainForm : public TForm {
public:
    explicit TMainForm(TComponent* owner);
    ~TMainForm() override;

    int StepNumber = 0;
    bool Closing = false;
    bool Minimized = false;
    bool Busy = false;
    bool Installed = false;  // the installation step succeeded
    std::vector<std::string> SkippedFiles;  // files the user went on without

    TWizardForm* WizardForm = nullptr;
    std::unique_ptr<TInstallForm> InstallForm;

    void NextStep();
    HPALETTE GradientPalette() const { return palette_.Get(); }
    // Shows or hides the wizard and installation windows to follow the
    // program's minimised state.
    void UpdateChildForms(bool restoring);

    // Draws the background and captions as the window shows them.
    void PaintTo(HDC dc, int width, int height);

protected:
    void Paint(HDC dc) override;
    void WndProc(TMessage& msg) override;

private:
    void FormCreate();
    void FormCloseQuery(bool& canClose);
    void FormActivate();
    void FormKeyDown();
    void RunProgramsAfterInstalling();
    void StartInstallation();
    void PrepareLastPage();
    void ShowAbout();

    GdiObject<HPALETTE> palette_;
    bool activated_ = false;
};

// The colour of each of the 64 gradient bands (COLORREF) for a background colour.
COLORREF GradientEntry(COLORREF background, int index);

// Deletes what the run left behind and, when the user chose it, restarts the
// computer through restart.
void FinalCleanUp(const std::function<void()>& restart);
void RestartComputer();

} // namespace setup
