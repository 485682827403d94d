#pragma once
#include "form.h"

// Forms of the colour dialog and the open and save dialog hosts. They are
// made at start-up; their contents come with the dialogs themselves.
class TColorSel : public TForm {
public:
    explicit TColorSel(TComponent* owner);

protected:
    std::string WindowClassName() const override { return "TColorSel"; }
};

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
