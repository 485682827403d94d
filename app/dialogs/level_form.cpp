#include "dialogs/level_form.h"

#include "application.h"
#include "lang/lang.h"
#include "settings/settings.h"

TAskLevelForm* AskLevelForm = nullptr;

TAskLevelForm::TAskLevelForm(TComponent* owner) : TForm(owner) {
    Name = L"AskLevelForm";
    SetCaption(L"Set QX user level");
    SetBorderStyle(bsToolWindow);
    MaximizeBox = false;
    MinimizeBox = false;
    SetClientWidth(300);
    SetClientHeight(108);
    // Centred on the screen.
    SetLeft((GetSystemMetrics(SM_CXSCREEN) - Width()) / 2);
    SetTop((GetSystemMetrics(SM_CYSCREEN) - Height()) / 2);

    InfoLab = new TLabel(this);
    InfoLab->Name = L"InfoLab";
    InfoLab->SetCaption(L"Choose the level of the menus and options you want to see.");
    InfoLab->SetBounds(12, 10, 276, 48);
    InfoLab->WordWrap = true;
    InfoLab->SetParent(this);

    NoviceBtn = new TButton(this);
    NoviceBtn->Name = L"NoviceBtn";
    NoviceBtn->SetCaption(L"Novice");
    NoviceBtn->SetBounds(60, 70, 80, 25);
    NoviceBtn->ModalResult = mrOk;
    NoviceBtn->OnClick = [this](TObject* s) { NoviceBtnClick(s); };
    NoviceBtn->SetParent(this);

    ExpertBtn = new TButton(this);
    ExpertBtn->Name = L"ExpertBtn";
    ExpertBtn->SetCaption(L"Expert");
    ExpertBtn->SetBounds(160, 70, 80, 25);
    ExpertBtn->ModalResult = mrOk;
    ExpertBtn->OnClick = [this](TObject* s) { ExpertBtnClick(s); };
    ExpertBtn->SetParent(this);

    OnCreate = [this](TObject* s) { FormCreate(s); };
}

void TAskLevelForm::FormCreate(TObject*) {
    if (Lang) TranslateForm(Lang, L"[" + Name + L"]");
}

// A tool window without a system menu: no icons in its caption bar.
void TAskLevelForm::CreateParams(CreateParamsRec& params) {
    TForm::CreateParams(params);
    params.style &= ~DWORD(WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
}

void TAskLevelForm::NoviceBtnClick(TObject*) { Level = 0; }

void TAskLevelForm::ExpertBtnClick(TObject*) { Level = 1; }

int AskUserLevel() {
    Level = 0;
    // Not through CreateForm: the question must never become the
    // application's main form.
    AskLevelForm = new TAskLevelForm(Application);
    AskLevelForm->DoCreate();
    struct Free {
        ~Free() {
            delete AskLevelForm;
            AskLevelForm = nullptr;
        }
    } free;
    AskLevelForm->ShowModal();
    return Level;
}
