/*
 * Asks for the user level in a modal form and returns it through the global Level. AskUserLevel
 * presets Level, then makes, prepares and shows the form; each button's handler writes its own
 * value, and its ModalResult ends the modal run. The form exists only for that call.
 */
#include "dialogs/level_form.h"

#include "application.h"
#include "make.h"
#include "lang/lang.h"
#include "settings/settings.h"

TAskLevelForm* AskLevelForm = nullptr;

TAskLevelForm::TAskLevelForm(TComponent* owner) : TForm(owner) {
    Name = "AskLevelForm";
    SetCaption("Set QX user level");
    SetBorderStyle(bsToolWindow);
    MaximizeBox = false;
    MinimizeBox = false;
    SetClientWidth(300);
    SetClientHeight(108);
    // Centred on the screen.
    SetLeft((GetSystemMetrics(SM_CXSCREEN) - Width()) / 2);
    SetTop((GetSystemMetrics(SM_CYSCREEN) - Height()) / 2);

    InfoLab = Make<TLabel>(this, this, "InfoLab", 12, 10, 276, 48);
    InfoLab->SetCaption("Choose the level of the menus and options you want to see.");
    InfoLab->WordWrap = true;

    NoviceBtn = Make<TButton>(this, this, "NoviceBtn", 60, 70, 80, 25);
    NoviceBtn->SetCaption("Novice");
    NoviceBtn->ModalResult = mrOk;
    NoviceBtn->OnClick = [this](TObject* s) { NoviceBtnClick(s); };

    ExpertBtn = Make<TButton>(this, this, "ExpertBtn", 160, 70, 80, 25);
    ExpertBtn->SetCaption("Expert");
    ExpertBtn->ModalResult = mrOk;
    ExpertBtn->OnClick = [this](TObject* s) { ExpertBtnClick(s); };

    OnCreate = [this](TObject* s) { FormCreate(s); };
}

void TAskLevelForm::FormCreate(TObject*) {
    if (Lang) TranslateForm(Lang, "[" + Name + "]");
}

// A tool window without a system menu: no icons in its caption bar.
void TAskLevelForm::CreateParams(CreateParamsRec& params) {
    TForm::CreateParams(params);
    // Without WS_SYSMENU the caption has no close box either, which leaves the two buttons as the
    // visible ways out.
    params.style &= ~DWORD(WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
}

void TAskLevelForm::NoviceBtnClick(TObject*) { Level = 0; }

void TAskLevelForm::ExpertBtnClick(TObject*) { Level = 1; }

int AskUserLevel() {
    // Set before the form shows, because closing it without a button leaves Level untouched.
    Level = 0;
    // Not through CreateForm: the question must never become the
    // application's main form.
    AskLevelForm = new TAskLevelForm(Application);
    AskLevelForm->DoCreate();
    // The destructor runs on return and also if ShowModal throws, so AskLevelForm does not keep
    // pointing at a deleted form.
    struct Free {
        ~Free() {
            delete AskLevelForm;
            AskLevelForm = nullptr;
        }
    } free;
    AskLevelForm->ShowModal();
    return Level;
}
