#pragma once
#include "button.h"
#include "form.h"
#include "label.h"

// The user-level question, asked once when the settings hold no "Level".
// Both buttons set Level and close the form.
class TAskLevelForm : public TForm {
public:
    explicit TAskLevelForm(TComponent* owner);

    TLabel* InfoLab;
    TButton* NoviceBtn;
    TButton* ExpertBtn;

    // Translates the form from the language's "[AskLevelForm]" section.
    void FormCreate(TObject* sender);
    void NoviceBtnClick(TObject* sender);
    void ExpertBtnClick(TObject* sender);

protected:
    std::string WindowClassName() const override { return "TAskLevelForm"; }
    void CreateParams(CreateParamsRec& params) override;
};

// Exists only while the question is asked.
extern TAskLevelForm* AskLevelForm;

// Makes AskLevelForm, shows it modally and frees it; the level chosen, or 0
// when the form was closed otherwise.
int AskUserLevel();
