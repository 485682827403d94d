#pragma once
#include "form.h"
#include "palette/colour_dialog.h"

// Forms made at start-up: the colour dialog (its own unit) and the open and
// save dialog hosts, whose contents come with those dialogs.
class TOpenPlus : public TForm {
public:
    explicit TOpenPlus(TComponent* owner);

protected:
    std::string WindowClassName() const override { return "TOpenPlus"; }
};

class TSavePlus : public TForm {
public:
    explicit TSavePlus(TComponent* owner);

protected:
    std::string WindowClassName() const override { return "TSavePlus"; }
};
