#pragma once
#include "form.h"

// Forms of the colour dialog and the open and save dialog hosts. They are
// made at start-up; their contents come with the dialogs themselves.
class TColorSel : public TForm {
public:
    explicit TColorSel(TComponent* owner);

protected:
    std::wstring WindowClassName() const override { return L"TColorSel"; }
};

class TOpenPlus : public TForm {
public:
    explicit TOpenPlus(TComponent* owner);

protected:
    std::wstring WindowClassName() const override { return L"TOpenPlus"; }
};

class TSavePlus : public TForm {
public:
    explicit TSavePlus(TComponent* owner);

protected:
    std::wstring WindowClassName() const override { return L"TSavePlus"; }
};
