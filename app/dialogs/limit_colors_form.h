#pragma once
#include <cstdint>
#include <string>

#include "button.h"
#include "check_box.h"
#include "form.h"
#include "gradient_caption.h"
#include "label.h"
#include "radio_group.h"
#include "spin_edit.h"

class UDBuffer;

// Colour limiting: reduces the active image to a number of colours and ties
// the result to the palette bar ("fast palette").
class TLimitColorsForm : public TForm {
public:
    // What a reduction leaves as it is, and how the library is told.
    struct Keeping {
        uint32_t key = 0xFFFFFFFFu;  // CreatePalette's and Quantize's key
        int first = 0;               // entries that hold kept colours: the background
        bool marked = false;         // holes: the pixels to map carry the temporary mark
        uint32_t holes = 0;          // with marks: the holes' key, which takes no entry
        uint32_t background = 0;     // with marks and a first entry: the background kept
    };
    explicit TLimitColorsForm(TComponent* owner);
    ~TLimitColorsForm() override;

    enum Operation { PutToBar = 0, UseBar = 1, BarOnly = 2 };

    TLabel* LimitLab;
    TRxSpinEdit* ColorLimit;
    TCheckBox* SaveBgndCB;
    TCheckBox* DitherCB;
    TRadioGroup* Operation;
    TButton* OkBtn;
    TButton* HelpBtn;
    TButton* CancelBtn;
    TMarsCaption* Cap;

    // The palette work area: 256 entries of red, green, blue.
    uint8_t PaletteWork[768] = {};

    void FormCreate(TObject* sender);
    void FitToTexts();
    void FormShow(TObject* sender);
    void FormDestroy(TObject* sender);
    void OkBtnClick(TObject* sender);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void HelpBtnClick(TObject* sender);

protected:
    std::string WindowClassName() const override { return "TLimitColorsForm"; }

private:
    uint32_t Key() const;
    Keeping Keep(const UDBuffer& image) const;
    void BuildFastPalette(UDBuffer& image, int n, const Keeping& keep);
    void TakeFastPalette();
};

// The choices of the last OK, kept while the program runs.
extern uint8_t LimitDither;
extern uint8_t LimitKeepBackground;
extern int32_t LimitCount;
extern int32_t LimitOperation;
// Where the dialog opens next; a left of -1 centres it in the work area.
extern int32_t LimitFormLeft;
extern int32_t LimitFormTop;
extern TLimitColorsForm* LimitColorsForm;

// How the command keeps the unreduced image; tests put in a refusing one.
using LimitUndoPush = bool (*)(UDBuffer& image, const std::string& key, UDBuffer* owner, int left, int top, int right,
                               int bottom);
extern LimitUndoPush LimitColorsPush;
