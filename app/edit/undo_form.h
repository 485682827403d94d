#pragma once
// The pop-up list of the undo (or redo) states of the active document, opened
// by a right click on the Undo or Redo button: a click on a line steps back
// (or forward) to it.
#include <windows.h>

#include "form.h"
#include "list_box.h"
#include "panel.h"

// The list of the pop-up: a thin frame, so that its lines fill it exactly
// (the system shows the scroll bar only when there are more states).
class TUndoList : public TListBox {
public:
    using TListBox::TListBox;

protected:
    void CreateParams(CreateParamsRec& params) override;
};

class TUndoForm : public TForm {
public:
    explicit TUndoForm(TComponent* owner);

    static constexpr int kItemHeight = 13;
    static constexpr int kMaxItems = 8;
    static constexpr int kWidth = 160;

    TPanel* Panel1;
    TUndoList* UndoList;  // Tag 0: undo states, 1: redo states

    void UndoListClick(TObject* sender);
    void MouseTrack(TObject* sender, TShiftState shift, int x, int y);
    void CloseForm(TObject* sender);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);

protected:
    std::string WindowClassName() const override { return "TUndoForm"; }
    void CreateParams(CreateParamsRec& params) override;
};

extern TUndoForm* UndoForm;  // the open pop-up
extern int UndoFormOpen;     // 1 from its making until it closes

// Where a pop-up of `size` goes for the pointer at `pointer`: there, moved
// left and up as needed to stay inside `area`.
POINT PlaceUndoPopup(POINT pointer, SIZE size, const RECT& area);

// Opens the pop-up for the active document's undo (tag 0) or redo (tag 1)
// states at `pointer`; nothing when that list is empty.
void OpenUndoList(int tag, POINT pointer);

// The hint of the Undo (tag 0) or Redo button for the active document.
std::string UndoButtonHint(int tag);
