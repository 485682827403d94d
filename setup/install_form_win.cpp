/*
 * Shows the progress window of an installation and acts as the engine's host. RunInstallation
 * builds the engine on the stack and hands it this form. The engine then calls back for status
 * text, gauge positions, message pumping and questions until it returns. The work runs inside that
 * one call, so the display methods paint at once and PumpMessages gives clicks their chance to
 * arrive. Closing the window during a run only records a request in cancelRequested_.
 */
#include "install_form_win.h"

#include <algorithm>

#include "application.h"
#include "button.h"
#include "label.h"
#include "make.h"
#include "new_disk_form_win.h"
#include "new_gauge_win.h"
#include "new_path_label_win.h"
#include "setup_text.h"
#include "wizard_form_win.h"
#include "../graphics/utf8.h"

namespace setup {

namespace {

constexpr int kGaugeSteps = 10000;  // the control's range; the gauge's own maximum is 64-bit

} // namespace

TInstallForm::TInstallForm(TComponent* owner) : TSetupChildForm(owner) {
    Name = "InstallForm";
    SetBorderStyle(bsDialog);
    MinimizeBox = false;
    MaximizeBox = false;
    SetClientWidth(313);
    SetClientHeight(113);
    SetCaption("Setup");
    StatusLabel = Make<TLabel>(this, this, "StatusLabel", 8, 8, 297, 16);
    FilenameLabel = Make<TNewPathLabel>(this, this, "FilenameLabel", 8, 24, 297, 16);
    ProgressGauge = Make<TNewGauge>(this, this, "ProgressGauge", 8, 50, 297, 21);
    ProgressGauge->SetFont("MS Sans Serif", 8, true);
    ProgressGauge->SetMaxValue(kGaugeSteps);
    CancelButton = Make<TButton>(this, this, "CancelButton", 120, 81, 73, 23);
    CancelButton->SetCaption("Cancel");
    CancelButton->Cancel = true;
    CancelButton->OnClick = [this](TObject*) { Close(); };
    OnCloseQuery = [this](TObject*, bool& canClose) { canClose = FormCloseQuery(); };
    CentreOverMainWindow();
    Show();
    // Paints the window now, because the caller may start the installation before any message loop
    // runs.
    UpdateWindow(Handle());
}

TInstallForm::~TInstallForm() = default;

void TInstallForm::CentreOverMainWindow() {
    TForm* main = Application ? Application->MainForm() : nullptr;
    RECT area{};
    if (main && main->HandleAllocated()) {
        GetClientRect(main->Handle(), &area);
        // A RECT is passed as two POINTs, so both corners go from client to screen coordinates in
        // one call.
        MapWindowPoints(main->Handle(), nullptr, reinterpret_cast<POINT*>(&area), 2);
    } else {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    }
    // An area from 0 to 1024 and a width of 319 give 512 - 159 = 353. A negative result becomes 0.
    const int left = std::max(0, int((area.left + area.right) / 2 - Width() / 2));
    const int top = std::max(0, int((area.top + area.bottom) / 2 - Height() / 2));
    SetBounds(left, top, Width(), Height());
}

// Refuses to close until Finished is set, even after Yes: the form is the engine's host and must
// outlive the run.
bool TInstallForm::FormCloseQuery() {
    if (Finished) return true;
    // The wizard's own exit question, with its caption.
    if (WizardMessageBox("Setup is not complete. If you quit now, the program will not be installed.\r\n\r\nYou "
                        "may run the Setup program again at another time to complete the installation.\r\n\r\nExit "
                        "Setup?",
                        "Exit Setup", mbConfirmation, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
        cancelRequested_ = true;
    return false;
}

bool TInstallForm::RunInstallation(InstallPlaces places) {
    InstallEngine engine(*this, std::move(places));
    bool ok = engine.RunInstallation();
    // Copied out here because the engine is destroyed on return.
    SkippedFiles = engine.SkippedFiles();
    Finished = true;
    Dismissed = true;
    Hide();
    return ok;
}

void TInstallForm::ShowStatus(const std::string& text) {
    StatusLabel->SetCaption(text);
    StatusLabel->Repaint();
}

void TInstallForm::ShowFilename(const std::string& path) {
    FilenameLabel->SetCaption(path);
    FilenameLabel->Repaint();
}

std::string TInstallForm::FilenameShown() { return FilenameLabel->DisplayText(); }

// At least 1, since SetGaugePosition divides by it.
void TInstallForm::SetGaugeMax(int64_t maximum) { gaugeMax_ = std::max<int64_t>(1, maximum); }

void TInstallForm::SetGaugePosition(int64_t position) {
    // Multiplies before dividing to keep the fraction: position 500000 of 2000000 gives step 2500.
    // Clamping keeps the step within 0 to kGaugeSteps.
    int step = int(std::clamp<int64_t>(position, 0, gaugeMax_) * kGaugeSteps / gaugeMax_);
    // Many small advances fall on the same step and need no repaint.
    if (ProgressGauge->Progress() != step) {
        ProgressGauge->SetProgress(step);
        UpdateWindow(ProgressGauge->Handle());
    }
}

void TInstallForm::PumpMessages() {
    if (Application) {
        Application->ProcessMessages();
        return;
    }
    // Without an Application object, the thread's queue is emptied here; PeekMessageW returns at
    // once when nothing waits.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

int TInstallForm::Message(const std::string& text, MessageKind kind, UINT flags) {
    return silent_ ? silent_->Message(text, kind, flags) : SetupMessageBox(text, "", kind, flags);
}

void TInstallForm::ShowException(const std::string& message) {
    if (silent_)
        silent_->ShowException(message);
    else
        ShowErrorBox(message);
}

std::optional<std::string> TInstallForm::AskForDisk(int32_t disk, const std::string& fileName,
                                                     const std::string& proposedFolder) {
    if (silent_) return silent_->AskForDisk(disk, fileName, proposedFolder);
    std::string folder = proposedFolder;
    // The qualifier is needed because this method hides the free function of the same name. The
    // folder goes in as the proposal and is returned as the choice.
    if (!setup::AskForDisk(disk, fileName, folder)) return std::nullopt;
    return folder;
}

} // namespace setup
