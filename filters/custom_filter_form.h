#pragma once
// The custom filter's dialog: 25 matrix cells, divisor and bias, Preview
// (Stop while a run goes on), Ok, Cancel, Help, Load and Save.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "button.h"
#include "edit.h"
#include "file_dialog.h"
#include "form.h"
#include "gradient_caption.h"
#include "label.h"
#include "spin_edit.h"

#include "acf_file.h"
#include "convolution.h"

class AllowDuringLongOperation;

class TCFilterForm : public TForm {
public:
    explicit TCFilterForm(TComponent* owner);
    ~TCFilterForm() override;

    TButton* OkBtn;
    TButton* PreviewBtn;
    TButton* HelpBtn;
    TButton* CancelBtn;
    TRxSpinEdit* DivFactor;
    TRxSpinEdit* Bias;
    TLabel* Label1;
    TLabel* Label2;
    TButton* LoadBtn;
    TButton* SaveBtn;
    TMarsCaption* Cap;
    TOpenDialog* FilterLoadDlg;
    TSaveDialog* FilterSaveDlg;
    std::array<TEdit*, kKernelCells> Cells{};

    // 1 while a run is in progress; clearing it stops the run after its row.
    uint8_t running = 0;
    // 1 once the form is closing, so closing and leaving the tool do not
    // call each other twice.
    uint8_t closing = 0;

    void FormCreate(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void FormCloseQuery(TObject* sender, bool& canClose);
    void PreviewBtnClick(TObject* sender);
    void OkBtnClick(TObject* sender);
    void CancelBtnClick(TObject* sender);
    void HelpBtnClick(TObject* sender);
    void ParamChanged(TObject* sender);
    void CellExit(TObject* sender);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void LoadBtnClick(TObject* sender);
    void SaveBtnClick(TObject* sender);

    // 0 for an empty cell, else its text as a whole number (a text that is
    // none, such as a lone sign, counts as 0), limited to 16 bits.
    int CellValue(int i) const;
    KernelValues CellValues() const;
    // Shows a value in cell i: empty for 0.
    void ShowCell(int i, int value);
    // The divisor and bias as the filter uses them (the divisor at least 1).
    int DivisorValue() const;
    int BiasValue() const;
    // Puts a filter read from a file into the controls.
    void ShowFilter(const AcfValues& values);
    AcfValues CurrentFilter() const;

    // Where the load and save dialogs come from; a test puts in its own.
    std::function<bool(TOpenDialog&)> ExecuteDialog;

protected:
    std::string WindowClassName() const override { return "TCFilterForm"; }
    void CreateParams(CreateParamsRec& params) override;

private:
    void PlaceForm();
    void SetRunning(bool on);
    bool closeAfterRun_ = false;
    std::unique_ptr<AllowDuringLongOperation> stopAllowed_;
};
