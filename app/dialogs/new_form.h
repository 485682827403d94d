#pragma once
#include <string>

#include "button.h"
#include "form.h"
#include "gradient_caption.h"
#include "label.h"
#include "spin_edit.h"

// The new-image dialog: width and height of a new image.
class TNewForm : public TForm {
public:
    explicit TNewForm(TComponent* owner);
    ~TNewForm() override;

    TLabel* RxLabel1;
    TRxSpinEdit* SizeX;
    TLabel* RxLabel2;
    TRxSpinEdit* SizeY;
    TButton* OkBtn;
    TButton* HelpBtn;
    TButton* CancelBtn;
    TMarsCaption* Cap;

    void FormCreate(TObject* sender);
    void FormDestroy(TObject* sender);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void HelpBtnClick(TObject* sender);

protected:
    std::string WindowClassName() const override { return "TNewForm"; }
    void CreateParams(CreateParamsRec& params) override;
};

// Where the next dialog opens; NewLeft -1 centres it in the work area.
extern int NewLeft;
extern int NewTop;
