#pragma once
// The tip of the day: one line of the language's tips file per opening, the
// next line each time, starting again at the first after the last.
#include <string>

#include "button.h"
#include "check_box.h"
#include "form.h"
#include "gradient_caption.h"
#include "image.h"
#include "label.h"
#include "panel.h"
#include "dialogs/tips_file.h"

// The tips file of the current language, in the program folder.
std::string TipsFileName();

class TTipForm : public TForm {
public:
    explicit TTipForm(TComponent* owner);
    ~TTipForm() override;

    TLabel* WelcomeLab;
    TImage* TipPic;
    TPanel* TipFrame;
    TLabel* TipText;
    TCheckBox* ShowTipsCB;
    TButton* NextTipBtn;
    TButton* HelpBtn;
    TButton* CloseBtn;
    TMarsCaption* Cap;

    void FormCreate(TObject* sender);
    void FormDestroy(TObject* sender);
    // Shows the tip at TODIndex and counts on; says so when there is none.
    void NextTipBtnClick(TObject* sender);
    // Whether a tip was read since the form was made.
    bool HasTip() const { return hasTip_; }
    void HelpBtnClick(TObject* sender);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    // Lays out the check box and the buttons below the tip for their captions.
    void FitBottomRow();

protected:
    std::string WindowClassName() const override { return "TTipForm"; }
    void CreateParams(CreateParamsRec& params) override;

private:
    bool hasTip_ = false;
};

// Where the tip form was last; TipLeft -1 centres it in the work area.
extern int TipLeft, TipTop;
