#pragma once
// The colour dialog: one colour edited with three inverted colour bars, a hue
// bar and a saturation/value square. It edits a swatch live; Cancel puts the
// swatch's old colour back.
#include <cstdint>
#include <string>

#include "buffer.h"
#include "button.h"
#include "edit.h"
#include "form.h"
#include "gradient_caption.h"
#include "label.h"
#include "scroll_bar.h"

class TBuffer;

// The square's side in pixels; saturation and value run in steps of 2.
constexpr int kSVSquareSide = 128;

// Draws the saturation/value square of `hue` into `square` (128 x 128):
// saturation 2x from left to right, value 2y from top to bottom, and the
// marker pixel at (saturation / 2, value / 2) in a colour that stands out
// against `current` (0x00RRGGBB).
void DrawSVSquare(Buffer& square, int hue, int saturation, int value, uint32_t current);

// The marker's colour on the square: white over a dark colour, black over a
// light one.
uint32_t SVMarkerColour(uint32_t current);

// A typed colour component: the number when the text is exactly one number
// in 0 ... 255 (two hexadecimal digits or decimal), otherwise -1.
int ParseColourComponent(const std::string& text, bool hex);
// The text a component's edit shows.
std::string ColourComponentText(int value, bool hex);

class TColorSel : public TForm {
public:
    explicit TColorSel(TComponent* owner);
    ~TColorSel() override;

    TBuffer* HSVBuf;
    TScrollBar* HVal;
    TScrollBar* Red;
    TScrollBar* Green;
    TScrollBar* Blue;
    TEdit* RedEdit;
    TEdit* GreenEdit;
    TEdit* BlueEdit;
    TLabel* RedLab;
    TLabel* GreenLab;
    TLabel* BlueLab;
    TButton* OkBtn;
    TButton* CancelBtn;
    TButton* HelpBtn;
    TMarsCaption* Cap;

    // Bar positions (255 - component) that closing applies to the target.
    int ResultRed = 0, ResultGreen = 0, ResultBlue = 0;
    int Saturation = 0, Value = 0;
    bool Tracking = false;  // the mouse is held on the square
    TControl* Target = nullptr;

    // Opens the dialog modally for a swatch, titled with what the swatch is
    // for; the modal result. The main window's two swatches name themselves,
    // any other caller names its own: without a title the dialog would keep
    // the previous one.
    int EditColor(TControl* target, const std::string& title = {});

    // The colour the bars show, as a pixel value.
    uint32_t BarColour() const;

    void FormCreate(TObject* sender);
    void FormDestroy(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void ValChange(TObject* sender);
    void HValChange(TObject* sender);
    void ColEditExit(TObject* sender);
    void StoreSVVal(int x, int y);
    void SVChange();
    void HSVBufMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void HSVBufMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void OkBtnClick(TObject* sender);
    void Cancelled(TObject* sender);
    void HelpBtnClick(TObject* sender);

protected:
    std::string WindowClassName() const override { return "TColorSel"; }
    void CreateParams(CreateParamsRec& params) override;

private:
    void RedrawSquare();
    // Moves the three bars to show r, g, b.
    void SetBars(int r, int g, int b);
    TEdit* EditOf(TObject* bar) const;
    TScrollBar* BarOf(TObject* edit) const;
};

// The 128 x 128 pixels the square shows, while the dialog exists.
extern Buffer PickerBuffer;
// The last mouse position over the square, each 0 ... 127.
extern int SVPointX, SVPointY;
// 0 idle; 1, 2 or 3 while one of the dialog's handlers updates the others.
extern int ColorBusy;
