#include "dialogs/dialog_forms.h"

TColorSel::TColorSel(TComponent* owner) : TForm(owner) {
    Name = "ColorSel";
    SetBorderStyle(bsToolWindow);
    SetFormStyle(fsStayOnTop);
    KeyPreview = true;
    HelpContext = 1000;
}

TOpenPlus::TOpenPlus(TComponent* owner) : TForm(owner) { Name = "OpenPlus"; }

TSavePlus::TSavePlus(TComponent* owner) : TForm(owner) { Name = "SavePlus"; }
