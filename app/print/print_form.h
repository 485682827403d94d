#pragma once
// The print form: a preview of the page with the active image, its place and
// size, header and footer lines, orientation and copies, and the print job on
// the default printer.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "button.h"
#include "check_box.h"
#include "edit.h"
#include "form.h"
#include "gradient_caption.h"
#include "label.h"
#include "print/page_printer.h"
#include "print/print_area.h"
#include "print/print_page.h"
#include "radio_group.h"
#include "spin_edit.h"

class UDBuffer;

class TPrintForm : public TForm {
public:
    // The form drives this printer and prints this document.
    TPrintForm(TComponent* owner, PrinterDevice* printer, UDBuffer* document);
    ~TPrintForm() override;

    TPagePrinter* PagePrinter1;
    TRadioGroup* Orientation;
    TLabel* CopiesLab;
    TRxSpinEdit* Copies;
    TRadioGroup* HorizPos;
    TRadioGroup* VertPos;
    TLabel* ImgZoomLab;
    TRxSpinEdit* ImgZoom;
    TCheckBox* Stretch2Fit;
    TLabel* HdrLab;
    TEdit* Header;
    TButton* HdrFontBtn;
    TLabel* FtrLab;
    TEdit* Footer;
    TButton* FtrFontBtn;
    TLabel* ZoomLab;
    TRxSpinEdit* Zoom;
    TButton* PrintBtn;
    TButton* CancelBtn;
    TButton* HelpBtn;
    TMarsCaption* Cap;

    // The document as the printer takes it, made when the form is shown and
    // freed when it closes.
    PackedImage RowBuffer;

    // Asks the user for a font starting with the one given; true when one
    // was confirmed (it is then in the font). Tests put in their own.
    std::function<bool(TFont& font)> ChooseFont;

    void FormCreate(TObject* sender);
    void FitToTexts();
    void FormDestroy(TObject* sender);
    void FormShow(TObject* sender);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void HelpBtnClick(TObject* sender);
    void PrintBtnClick(TObject* sender);
    void CancelBtnClick(TObject* sender);
    void CopiesChange(TObject* sender);
    void OrientationClick(TObject* sender);
    void HeaderChange(TObject* sender);
    void FooterChange(TObject* sender);
    void HdrFontBtnClick(TObject* sender);
    void FtrFontBtnClick(TObject* sender);
    void ZoomChange(TObject* sender);
    void Stretch2FitClick(TObject* sender);
    void ParamsChanged(TObject* sender);

    void ComputePrintArea();
    void BuildPrintPage();

protected:
    std::string WindowClassName() const override { return "TPrintForm"; }

private:
    PrintChoice Choice() const;
    void WireGroup(TRadioGroup* group, void (TPrintForm::*handler)(TObject*));
    void ChangeFont(TFont& font);

    PrinterDevice* printer_;
    UDBuffer* document_;
};

// The placement of the last page built, in printer pixels.
extern int32_t PrintX, PrintY, PrintW, PrintH;
// Where the form opens next; a left of -1 centres it in the work area.
extern int32_t PrintLeft, PrintTop;

// Where the print form gets its printer; null or a throwing source means
// there is none. Tests put in their own; returns the one before.
using PrinterDeviceSource = std::function<std::unique_ptr<PrinterDevice>()>;
PrinterDeviceSource SetPrinterDeviceSource(PrinterDeviceSource source);
