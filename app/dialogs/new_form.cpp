/*
 * Asks for the width and height of a new picture and starts making it. New1Click creates the form,
 * puts the last accepted size in the boxes and shows it; on OK it stores the new size in NewWidth
 * and NewHeight, destroys the form and calls CreateBlankImage. The destructor saves the window
 * position in NewLeft and NewTop, which FormCreate reads for the next dialog.
 */
#include "dialogs/new_form.h"

#include <cmath>
#include <memory>

#include "application.h"
#include "make.h"
#include "lang/lang.h"
#include "shell/main_form.h"
#include "windows/blank_image.h"

// While this is -1 the dialog is centred and NewTop is not read.
int NewLeft = -1;
int NewTop = 0;

namespace {
constexpr int kHelpContext = 1110;
constexpr int kMaxSide = 16384;

// Both boxes share one range, 1 to 16384, set before the value.
TRxSpinEdit* MakeSide(TNewForm* form, const char* name, int top, double value, const char* hint) {
    auto* spin = Make<TRxSpinEdit>(form, form, name, 52, top, 94, 22);
    spin->SetMinValue(1);
    spin->SetMaxValue(kMaxSide);
    spin->SetValue(value);
    spin->Hint = hint;
    return spin;
}
}  // namespace

TNewForm::TNewForm(TComponent* owner) : TForm(owner) {
    Name = "NewForm";
    SetCaption(" ");
    MakeToolDialog(kHelpContext, false);
    SetClientWidth(154);
    SetClientHeight(82);

    // Each label is made just before its box: its mnemonic leads there.
    RxLabel1 = Make<TLabel>(this, this, "RxLabel1", 8, 8, 42, 18);
    RxLabel1->SetCaption("Size &X");
    RxLabel1->Hint = "New Width";
    // The 192 by 128 given to the boxes is only a start: New1Click writes NewWidth and NewHeight
    // over it before the dialog shows.
    SizeX = MakeSide(this, "SizeX", 6, 192, "New Width");
    RxLabel1->FocusControl = SizeX;
    RxLabel2 = Make<TLabel>(this, this, "RxLabel2", 8, 34, 42, 18);
    RxLabel2->SetCaption("Size &Y");
    RxLabel2->Hint = "New Height";
    SizeY = MakeSide(this, "SizeY", 32, 128, "New Height");
    RxLabel2->FocusControl = SizeY;

    OkBtn = Make<TButton>(this, this, "OkBtn", 4, 58, 46, 21);
    OkBtn->SetCaption("&Ok");
    OkBtn->Hint = "Accept New Size";
    OkBtn->ModalResult = mrOk;
    HelpBtn = Make<TButton>(this, this, "HelpBtn", 54, 58, 46, 21);
    HelpBtn->SetCaption("&Help");
    HelpBtn->OnClick = [this](TObject* s) { HelpBtnClick(s); };
    CancelBtn = Make<TButton>(this, this, "CancelBtn", 104, 58, 46, 21);
    CancelBtn->SetCaption("&Cancel");
    CancelBtn->Hint = "Abandon New Size";
    CancelBtn->Cancel = true;
    CancelBtn->ModalResult = mrCancel;

    Cap = new TMarsCaption(this, this);
    Cap->Name = "Cap";
    Cap->Caption = "New Picture";
    Cap->NumColors = 64;

    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
}

// Called from the destructor, so the position is kept after Cancel as well as after OK, while the
// form can still be asked for it.
TNewForm::~TNewForm() { FormDestroy(this); }

void TNewForm::CreateParams(CreateParamsRec& params) {
    TForm::CreateParams(params);
    params.style &= ~DWORD(WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
}

void TNewForm::FormCreate(TObject*) {
    if (Lang) TranslateForm(Lang, "[NewForm]");
    Cap->ActiveEndColor = ActiveCaptionColor;
    Cap->InactiveEndColor = InactiveCaptionColor;
    if (NewLeft == -1) {
        SetLeft((WorkArea.right - WorkArea.left - Width()) / 2);
        SetTop((WorkArea.bottom - WorkArea.top - Height()) / 2);
    } else {
        SetLeft(NewLeft);
        SetTop(NewTop);
    }
}

void TNewForm::FormDestroy(TObject*) {
    NewLeft = Left();
    NewTop = Top();
}

// Return accepts and Escape cancels; another key leaves early with its value unchanged, so it
// still reaches the box being typed in.
void TNewForm::FormKeyDown(TObject*, WORD& key, TShiftState) {
    if (key == VK_ESCAPE) ModalResult = mrCancel;
    else if (key == VK_RETURN) ModalResult = mrOk;
    else return;
    key = 0;
}

void TNewForm::HelpBtnClick(TObject*) {
    if (Application) Application->HelpCommand(HELP_CONTEXT, ULONG_PTR(HelpContext));
}

// File > New and the New button: the proposed size in the dialog, and on OK
// a blank window of the size typed. Making it may fail (no memory, too many
// windows): the user has been told, and nothing more is to be done.
void TMainForm::New1Click(TObject*) {
    auto form = std::make_unique<TNewForm>(Application);
    form->DoCreate();
    // Follows DoCreate and comes before ShowModal, so the user sees these sizes first.
    form->SizeX->SetValue(NewWidth);
    form->SizeY->SetValue(NewHeight);
    // Leaving here keeps the earlier NewWidth and NewHeight.
    if (form->ShowModal() != mrOk) return;
    // The box holds a floating-point value, and the fraction is dropped: 640.9 becomes 640.
    NewWidth = int(std::trunc(form->SizeX->Value()));
    NewHeight = int(std::trunc(form->SizeY->Value()));
    // Destroys the dialog and saves its position before the image is made, rather than at the end
    // of the method.
    form.reset();
    try {
        // Takes no arguments, so the size must be stored first. After a failure the typed size
        // remains and is proposed next time.
        CreateBlankImage();
    } catch (const std::exception&) {
    }
}
