/*
 * Each constructor passes its owner on and sets Name.
 */
#include "dialogs/dialog_forms.h"

TOpenPlus::TOpenPlus(TComponent* owner) : TForm(owner) { Name = "OpenPlus"; }

TSavePlus::TSavePlus(TComponent* owner) : TForm(owner) { Name = "SavePlus"; }
