/*
 * Lets the user lay out the active image on a printer page and print it. RunPrintForm obtains a
 * printer and shows the form modally; FormCreate translates, fits and positions it, and FormShow
 * packs the document into RowBuffer. After that the control handlers pass their settings to
 * PagePrinter1, and those that change the layout call BuildPrintPage to record the page again.
 * Nothing is recorded while RowBuffer is empty, so packing has to come first. The last placement
 * and window position live in globals and outlast the form.
 */
#include "print/print_form.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "application.h"
#include "document/udbuffer.h"
#include "files/window_commands.h"
#include "font_dialog.h"
#include "lang/lang.h"
#include "make.h"
#include "shell/debug_log.h"
#include "shell/main_form.h"
#include "text_fit.h"
#include "windows/image_forms.h"

int32_t PrintX = 0, PrintY = 0, PrintW = 0, PrintH = 0;
int32_t PrintLeft = -1, PrintTop = 0;

namespace {
constexpr int kHelpContext = 1150;
constexpr int kColumn = 368;  // left edge of the controls beside the preview

// The function-local static is built on first use, with a source that opens the system printer.
// SetPrinterDeviceSource swaps its content through the returned reference.
PrinterDeviceSource& DeviceSource() {
    static PrinterDeviceSource source = [] { return std::make_unique<SystemPrinter>(); };
    return source;
}

// The label is 16 high and its control 22, so 3 pixels down centres it: (22 - 16) / 2.
TLabel* MakeLabel(TPrintForm* form, const char* name, int top, int width, const char* caption) {
    auto* label = Make<TLabel>(form, form, name, kColumn, top + 3, width, 16);
    label->SetCaption(caption);
    return label;
}

TRxSpinEdit* MakeSpin(TPrintForm* form, TLabel* label, const char* name, int top, double low, double high, double value) {
    auto* spin = Make<TRxSpinEdit>(form, form, name, kColumn + 120, top, 64, 22);
    spin->SetMinValue(low);
    spin->SetMaxValue(high);
    spin->SetValue(value);
    label->FocusControl = spin;
    return spin;
}

TButton* MakeButton(TPrintForm* form, const char* name, int left, int top, int width, const char* caption) {
    auto* button = Make<TButton>(form, form, name, left, top, width, 22);
    button->SetCaption(caption);
    return button;
}

// The group's items must stand in the order of PagePlace, since the index is cast straight to it.
// An index of -1, when no button is chosen, gives Center.
PagePlace PlaceOf(int itemIndex) {
    return itemIndex < 0 || itemIndex > 2 ? PagePlace::Center : PagePlace(itemIndex);
}
}  // namespace

PrinterDeviceSource SetPrinterDeviceSource(PrinterDeviceSource source) {
    PrinterDeviceSource before = std::move(DeviceSource());
    DeviceSource() = std::move(source);
    return before;
}

// The printer and document are kept as plain pointers and not owned, so both must outlive the
// form.
TPrintForm::TPrintForm(TComponent* owner, PrinterDevice* printer, UDBuffer* document)
    : TForm(owner), printer_(printer), document_(document) {
    Name = "PrintForm";
    SetCaption("Print");
    MakeToolDialog(kHelpContext, false);
    SetClientWidth(560);
    SetClientHeight(368);

    PagePrinter1 = Make<TPagePrinter>(this, this, "PagePrinter1", 8, 8, 352, 352);
    PagePrinter1->SetDevice(printer_);

    // Made in tab order, each label just before its control.
    Orientation = Make<TRadioGroup>(this, this, "Orientation", kColumn, 4, 184, 58);
    Orientation->SetCaption("Page Orientation");
    Orientation->SetItems({"P&ortrait", "&Landscape"});
    CopiesLab = MakeLabel(this, "CopiesLab", 68, 118, "Number of C&opies");
    Copies = MakeSpin(this, CopiesLab, "Copies", 68, 1, 99, 1);
    HorizPos = Make<TRadioGroup>(this, this, "HorizPos", kColumn, 94, 90, 78);
    HorizPos->SetCaption("Horizontal");
    HorizPos->SetItems({"Left", "Center", "Right"});
    HorizPos->SetItemIndex(1);
    VertPos = Make<TRadioGroup>(this, this, "VertPos", kColumn + 94, 94, 90, 78);
    VertPos->SetCaption("Vertical");
    VertPos->SetItems({"Top", "Center", "Bottom"});
    VertPos->SetItemIndex(1);
    ImgZoomLab = MakeLabel(this, "ImgZoomLab", 178, 118, "Image &Zm [%]");
    ImgZoom = MakeSpin(this, ImgZoomLab, "ImgZoom", 178, 1, 9999, 100);
    Stretch2Fit = Make<TCheckBox>(this, this, "Stretch2Fit", kColumn, 204, 184, 17);
    Stretch2Fit->SetCaption("&Stretch to Fit");
    HdrLab = MakeLabel(this, "HdrLab", 228, 30, "H&dr");
    Header = Make<TEdit>(this, this, "Header", kColumn + 32, 228, 126, 22);
    HdrLab->FocusControl = Header;
    HdrFontBtn = MakeButton(this, "HdrFontBtn", kColumn + 162, 228, 22, "F");
    FtrLab = MakeLabel(this, "FtrLab", 254, 30, "&Fotr");
    Footer = Make<TEdit>(this, this, "Footer", kColumn + 32, 254, 126, 22);
    FtrLab->FocusControl = Footer;
    FtrFontBtn = MakeButton(this, "FtrFontBtn", kColumn + 162, 254, 22, "F");
    ZoomLab = MakeLabel(this, "ZoomLab", 284, 118, "Preview Zm [%]");
    Zoom = MakeSpin(this, ZoomLab, "Zoom", 284, 1, 200, 28);
    PrintBtn = MakeButton(this, "PrintBtn", kColumn, 338, 58, "&Print");
    PrintBtn->SetDefault(true);
    CancelBtn = MakeButton(this, "CancelBtn", kColumn + 63, 338, 58, "&Cancel");
    CancelBtn->Cancel = true;
    HelpBtn = MakeButton(this, "HelpBtn", kColumn + 126, 338, 58, "&Help");

    Cap = new TMarsCaption(this, this);
    Cap->Name = "Cap";
    Cap->Caption = Caption();

    // The dialog edits its own font; the caller's is written only after the user confirms, so
    // cancelling leaves it as it was.
    ChooseFont = [this](TFont& font) {
        TFontDialog dialog(nullptr);
        AssignFont(dialog.Font, font);
        dialog.OwnerWindow = Handle();
        if (!dialog.Execute()) return false;
        AssignFont(font, dialog.Font);
        return true;
    };

    // Handlers are tied only after the controls have their starting values, so none of the
    // assignments above can start a page build on a half-made form.
    Copies->OnChange = [this](TObject* s) { CopiesChange(s); };
    ImgZoom->OnChange = [this](TObject* s) { ParamsChanged(s); };
    Stretch2Fit->OnClick = [this](TObject* s) { Stretch2FitClick(s); };
    Header->OnChange = [this](TObject* s) { HeaderChange(s); };
    Header->OnExit = [this](TObject* s) { ParamsChanged(s); };
    Footer->OnChange = [this](TObject* s) { FooterChange(s); };
    Footer->OnExit = [this](TObject* s) { ParamsChanged(s); };
    HdrFontBtn->OnClick = [this](TObject* s) { HdrFontBtnClick(s); };
    FtrFontBtn->OnClick = [this](TObject* s) { FtrFontBtnClick(s); };
    Zoom->OnChange = [this](TObject* s) { ZoomChange(s); };
    PrintBtn->OnClick = [this](TObject* s) { PrintBtnClick(s); };
    CancelBtn->OnClick = [this](TObject* s) { CancelBtnClick(s); };
    HelpBtn->OnClick = [this](TObject* s) { HelpBtnClick(s); };
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnShow = [this](TObject* s) { FormShow(s); };
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
}

// The destructor is what stores the window position, so the next form opens where this one was
// left.
TPrintForm::~TPrintForm() { FormDestroy(this); }

// Walks the buttons until Button returns null, so the group needs no separate count. Buttons made
// later would have no handler until this runs again.
void TPrintForm::WireGroup(TRadioGroup* group, void (TPrintForm::*handler)(TObject*)) {
    for (int i = 0; TRadioButton* button = group->Button(i); ++i)
        button->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
}

void TPrintForm::FormCreate(TObject*) {
    if (Lang) TranslateForm(Lang, "[PrintForm]");
    // Fitting measures the translated captions, so it follows the translation; it may also widen
    // the form, so it precedes the centring, which uses the final width.
    FitToTexts();
    // Translation may remake the groups' buttons: their clicks are tied after it.
    WireGroup(Orientation, &TPrintForm::OrientationClick);
    WireGroup(HorizPos, &TPrintForm::ParamsChanged);
    WireGroup(VertPos, &TPrintForm::ParamsChanged);
    Cap->ActiveEndColor = ActiveCaptionColor;
    Cap->InactiveEndColor = InactiveCaptionColor;
    if (PrintLeft == -1) {
        SetLeft((WorkArea.right - WorkArea.left - Width()) / 2);
        SetTop((WorkArea.bottom - WorkArea.top - Height()) / 2);
    } else {
        SetLeft(PrintLeft);
        SetTop(PrintTop);
    }
}

// Every label shows its text whole in the font in use: the header and footer
// boxes start right of their labels, the number boxes right of theirs, and
// the dialog grows where a language needs more room.
void TPrintForm::FitToTexts() {
    // With the minimum of 30 the edit starts at 368 + 30 + 2 = 400 and is 126 wide, as
    // constructed. A label of 60 moves it to 430 and narrows it to 96, with the font button still
    // at 530. A label of 90 would leave only 66, so the edit keeps 80, the button moves to 544 and
    // the client width grows to 574.
    const int textW = std::max({30, LabelWidthFor(HdrLab->Caption()), LabelWidthFor(FtrLab->Caption())});
    int right = ClientWidth() - 8;
    for (auto [label, edit, font] : {std::tuple{HdrLab, Header, HdrFontBtn}, std::tuple{FtrLab, Footer, FtrFontBtn}}) {
        label->SetWidth(textW);
        const int left = kColumn + textW + 2;
        const int width = std::max(80, font->Left() - 4 - left);
        edit->SetLeft(left);
        edit->SetWidth(width);
        font->SetLeft(left + width + 4);
        right = std::max(right, font->Left() + font->Width());
    }
    // The three number boxes share the widest label's width, so they stay in one column. At 118
    // they start at 488 and end at 552, which leaves the 8 pixel border of a 560 wide form.
    const int numberW = std::max({118, LabelWidthFor(CopiesLab->Caption()), LabelWidthFor(ImgZoomLab->Caption()),
                                  LabelWidthFor(ZoomLab->Caption())});
    for (auto [label, spin] : {std::pair{CopiesLab, Copies}, std::pair{ImgZoomLab, ImgZoom}, std::pair{ZoomLab, Zoom}}) {
        label->SetWidth(numberW);
        spin->SetLeft(kColumn + numberW + 2);
        right = std::max(right, spin->Left() + spin->Width());
    }
    SetClientWidth(std::max(ClientWidth(), right + 8));
}

void TPrintForm::FormDestroy(TObject*) {
    PrintLeft = Left();
    PrintTop = Top();
}

void TPrintForm::FormShow(TObject*) {
    // Packing comes before anything else because each page is drawn from RowBuffer. When it fails,
    // setting ModalResult ends the dialog as cancelled and no page is built.
    if (!document_ || !RowBuffer.Pack(*document_, holes::Key(document_->keyColour))) {
        LangMessageBox("NoMem", "Err", MB_OK | MB_ICONEXCLAMATION);
        ModalResult = mrCancel;
        return;
    }
    PagePrinter1->SetMarginTop(0);
    PagePrinter1->SetMarginBottom(0);
    PagePrinter1->SetMarginLeft(0);
    PagePrinter1->SetMarginRight(0);
    PagePrinter1->Title = document_->fileName;
    // The boxes take over the state PagePrinter1 and the printer already have, so the preview and
    // the controls agree from the start.
    Zoom->SetValue(PagePrinter1->Zoom());
    Copies->SetValue(PagePrinter1->Copies());
    Orientation->SetItemIndex(PagePrinter1->Landscape() ? 1 : 0);
    // Comes last, when the rows are packed and the orientation is known.
    BuildPrintPage();
}

void TPrintForm::FormKeyDown(TObject*, WORD& key, TShiftState) {
    // Other keys pass through untouched; Escape is set to 0 afterwards so it is not handled a
    // second time.
    if (key != VK_ESCAPE) return;
    CancelBtnClick(CancelBtn);
    key = 0;
}

void TPrintForm::HelpBtnClick(TObject*) {
    if (Application) Application->HelpCommand(HELP_CONTEXT, ULONG_PTR(HelpContext));
}

void TPrintForm::PrintBtnClick(TObject*) {
    // Builds once more because typing in Header or Footer only stores the text. Enter can press
    // this default button without the box losing focus, and then its OnExit build has not run.
    BuildPrintPage();
    if (!PagePrinter1->Print()) LangMessageBox("ErrPrn", "Err", MB_OK | MB_ICONEXCLAMATION);
    // The page and the packed rows are released whether or not the job succeeded.
    PagePrinter1->Clear();
    RowBuffer.Free();
    ModalResult = mrOk;
}

void TPrintForm::CancelBtnClick(TObject*) {
    PagePrinter1->Clear();
    // With RowBuffer empty, a late event such as a box losing focus finds nothing to build in
    // BuildPrintPage.
    RowBuffer.Free();
    ModalResult = mrCancel;
}

// The fraction is dropped, so 2.9 gives 2 copies. The page itself does not depend on the count and
// is not rebuilt.
void TPrintForm::CopiesChange(TObject*) { PagePrinter1->SetCopies(int(std::trunc(Copies->Value()))); }

void TPrintForm::OrientationClick(TObject*) {
    // The orientation must reach the printer before the build, because the page geometry is read
    // from the device again there. The size logged below is therefore the new one.
    PagePrinter1->SetLandscape(Orientation->ItemIndex() == 1);
    BuildPrintPage();
    char line[96];
    std::snprintf(line, sizeof line, "Printer PageHeight:%d, PageWidth:%d.", PagePrinter1->PageHeight(),
                  PagePrinter1->PageWidth());
    WriteLog(line);
}

// Only stores the text, so the page is not recorded again at each keystroke; leaving the box does
// that.
void TPrintForm::HeaderChange(TObject*) { PagePrinter1->Header = Header->Text(); }

void TPrintForm::FooterChange(TObject*) { PagePrinter1->Footer = Footer->Text(); }

void TPrintForm::ChangeFont(TFont& font) {
    // A new font also alters the margins, which BuildPrintPage derives from the font height, so a
    // confirmed choice needs a full build.
    if (ChooseFont && ChooseFont(font)) BuildPrintPage();
}

void TPrintForm::HdrFontBtnClick(TObject*) { ChangeFont(PagePrinter1->HeaderFont); }

void TPrintForm::FtrFontBtnClick(TObject*) { ChangeFont(PagePrinter1->FooterFont); }

void TPrintForm::ZoomChange(TObject*) { PagePrinter1->SetZoom(int(std::trunc(Zoom->Value()))); }

void TPrintForm::Stretch2FitClick(TObject*) {
    // Stretching works out its own scale and ignores the percentage, so the zoom box is enabled
    // only without it.
    const bool zoomed = !Stretch2Fit->Checked();
    ImgZoom->SetEnabled(zoomed);
    ImgZoomLab->SetEnabled(zoomed);
    BuildPrintPage();
}

void TPrintForm::ParamsChanged(TObject*) { BuildPrintPage(); }

PrintChoice TPrintForm::Choice() const {
    PrintChoice choice;
    choice.stretchToFit = Stretch2Fit->Checked();
    choice.zoomPercent = ImgZoom->Value();
    choice.horizontal = PlaceOf(HorizPos->ItemIndex());
    choice.vertical = PlaceOf(VertPos->ItemIndex());
    return choice;
}

void TPrintForm::ComputePrintArea() {
    PrintArea area;
    // Without a printer the area stays all zero. The image size comes from the packed copy, not
    // the document, so it matches the rows that are drawn.
    if (printer_)
        area = ::ComputePrintArea(ReadPageGeometry(*printer_), RowBuffer.Width(), RowBuffer.Height(), Choice());
    PrintX = area.x, PrintY = area.y, PrintW = area.w, PrintH = area.h;
}

// The page is drawn from the packed copy, so the document is never touched
// and a box shown meanwhile repaints over the picture as it is.
void TPrintForm::BuildPrintPage() {
    // Handlers may run before FormShow has packed the image or after it was freed; there is no
    // picture to place then.
    if (RowBuffer.Empty()) return;
    // Asking for 0 yields the smallest margin the printer allows, and the next line reads it back
    // as its base. Starting from 0 also keeps repeated builds from adding the font height again
    // and again.
    PagePrinter1->SetMarginTop(0);
    // FontHeight is negative, so subtracting enlarges the margin. With a height of -5 and a
    // minimum of 4 mm, -5 / 2 is -2 and the top margin becomes 6 mm.
    PagePrinter1->SetMarginTop(PagePrinter1->MarginTop() - TPagePrinter::FontHeight(PagePrinter1->HeaderFont) / 2);
    PagePrinter1->SetMarginBottom(0);
    // Multiplying before dividing keeps the integer fraction: -5 * 2 / 3 is -3, so a 4 mm minimum
    // becomes 7 mm.
    PagePrinter1->SetMarginBottom(PagePrinter1->MarginBottom() -
                                  TPagePrinter::FontHeight(PagePrinter1->FooterFont) * 2 / 3);
    const bool recording = PagePrinter1->NewPage();
    // Runs even when recording could not start, so the global placement still matches the current
    // settings.
    ComputePrintArea();
    if (recording) {
        const PrintArea area{PrintX, PrintY, PrintW, PrintH};
        // GDI_ERROR is an unsigned constant; the cast turns it into the -1 that the int result is
        // compared with.
        if (DrawPackedImage(PagePrinter1->Canvas(), area, RowBuffer) == int(GDI_ERROR))
            LangMessageBox("ErrPrn", "Err", MB_OK | MB_ICONEXCLAMATION);
    }
    // Reached even after a failed draw, so an opened recording does not stay open.
    PagePrinter1->EndPage();
}

void RunPrintForm(const std::string& caption) {
    // Without a picture there is no page to lay out.
    if (!ActiveImage || ActiveImage->Empty()) return;
    std::unique_ptr<PrinterDevice> printer;
    try {
        // A null source, a source returning null and one throwing EPrinterError all leave printer
        // null and end in the same message.
        if (DeviceSource()) printer = DeviceSource()();
    } catch (const EPrinterError&) {
    }
    if (!printer) {
        LangMessageBox("NoPrinter", "Err", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The form is declared after the printer and so destroyed before it, which keeps the form's
    // plain pointer valid.
    auto form = std::make_unique<TPrintForm>(Application, printer.get(), ActiveImage);
    form->DoCreate();
    // Set after DoCreate, so the translation done on creation cannot replace the caller's caption.
    form->SetCaption(caption);
    form->Cap->Caption = caption;
    form->ShowModal();
}
