#pragma once
// The save dialog's options form: its controls are lent to the system's save
// dialog (TSaveDialogEx) and offer the colour depth, colour limit, dither,
// transparency, interlacing and quality of the chosen format, the save
// optimiser and the recent folders.
#include <array>
#include <cstdint>
#include <string>

#include "files/custom_dialog.h"
#include "form.h"
#include "gfxfile.h"

class TButton;
class TCheckBox;
class TComboBox;
class TGroupBox;
class TLabel;
class TPanel;
class TRadioButton;
class TRxSpinEdit;
class TScrollBar;
class UDBuffer;
struct OptimPaneSetting;

// The eight depth buttons, in the order of the group box.
enum DepthButton : int { TC24RB, HC16RB, HC15RB, B8RB, B4RB, GSRB, MCRB, ADRB, kDepthButtonCount };
constexpr int kNoDepthButton = -1;

struct DepthButtonInfo {
    const char* name;
    const char* caption;
    int8_t bpp;  // what the button puts into the save parameters
    bool grey;
};
const DepthButtonInfo& DepthButtonAt(int button);

using DepthButtonSet = std::array<bool, kDepthButtonCount>;
// Which buttons a format with these masks offers.
DepthButtonSet DepthButtonsFor(uint32_t colourMask, uint8_t greyMask);
// The button nearest to a document's depth among the enabled ones, searched
// upward first then downward; kNoDepthButton above 24 bits. Monochrome is the
// last resort even when disabled; adaptive is never chosen.
int NearestDepthButton(const DepthButtonSet& enabled, int bpp, bool grey);
// The button of an optimiser depth code (1, 4, 8, 15, 16, 24, -8 grey, -1
// adaptive); kNoDepthButton for any other.
int DepthButtonOfCode(int code);

// The name with the format's first extension in place of its own, unless its
// own already names the format: then as typed, in the case it was typed.
std::string WithExtension(const std::string& name, const GFXFile* format);

class TSavePlus : public TForm {
public:
    explicit TSavePlus(TComponent* owner);
    ~TSavePlus() override;

    TSaveDialogEx* SavePicDlg;
    TPanel* Panel1;
    TCheckBox* Transparent;
    TCheckBox* Dither;
    TLabel* QualityVal;
    TScrollBar* Quality;
    TLabel* QualityLab;
    TCheckBox* MultiPass;
    TRxSpinEdit* LimitCols;
    TCheckBox* LimitColsCB;
    TGroupBox* Colors;
    std::array<TRadioButton*, kDepthButtonCount> DepthButtons{};
    TButton* OptimizeBtn;
    TLabel* RecFoldersLab;
    TComboBox* RecFolders;
    TButton* SetAsDefault;

    UDBuffer* Document = nullptr;  // the document being saved
    bool Rerun = false;            // the typed name asks for another format

    void FormCreate(TObject* sender);
    void SavePicDlgTypeChange(TObject* sender, int filterIndex);
    bool SavePicDlgFileOk(TObject* sender);
    void BPPClick(TObject* sender);
    void LimitColsCBClick(TObject* sender);
    void QualityChange(TObject* sender);
    void OptimizeBtnClick(TObject* sender);
    void RecFoldersChange(TObject* sender);
    void SetAsDefaultClick(TObject* sender);
    void SelectNearestDepth();
    // Takes over an accepted optimiser pane's choices.
    void ApplyOptimChoice(const OptimPaneSetting& choice);

    // The checked depth button, or kNoDepthButton.
    int CheckedDepth() const;
    // What the options say, as the saver takes it (no format, palette or region).
    GFXSaveParams SaveParams() const;
    // Reads the recent folders from the registry into the list.
    void LoadRecentFolders();

private:
    void CheckDepth(int button);

    GFXSaveParams offered_;  // what the document's options are for the type shown
    const GFXFile* format_ = nullptr;  // the type shown
};

extern TSavePlus* SavePlus;

// Puts the drive and folder of a saved file at the top of the save dialog's
// recent folders.
void AddSaveRecentFolder(const std::string& fileName);
