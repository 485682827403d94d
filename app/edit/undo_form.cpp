/*
 * Shows the active document's undo or redo states in a borderless pop-up and steps through them as
 * far as the line clicked. OpenUndoList fills the list from the head of the chain towards older
 * entries, so a line's index plus one is the number of steps a click takes, and the list's Tag
 * picks the direction. A click, loss of activation, Escape and a new opening all end in CloseForm,
 * which the shared UndoFormOpen lets act only once for a pop-up.
 */
#include "edit/undo_form.h"

#include <algorithm>

#include "application.h"
#include "document/undo.h"
#include "lang/lang.h"
#include "make.h"
#include "shell/main_form.h"
#include "tool_manager/tool_base.h"
#include "tool_manager/tool_panel.h"
#include "windows/image_forms.h"
#include "windows/image_form.h"

TUndoForm* UndoForm = nullptr;
int UndoFormOpen = 0;

void TUndoList::CreateParams(CreateParamsRec& params) {
    TListBox::CreateParams(params);
    // The thin border takes one pixel on each side, which is the 2 that the list's height adds to
    // its lines.
    params.exStyle &= ~DWORD(WS_EX_CLIENTEDGE);
    params.style |= WS_BORDER;
}

TUndoForm::TUndoForm(TComponent* owner) : TForm(owner) {
    UndoFormOpen = 1;
    Name = "UndoForm";
    SetBorderStyle(bsNone);
    SetFormStyle(fsStayOnTop);
    KeyPreview = true;
    MaximizeBox = false;
    MinimizeBox = false;
    // These sizes fit a single line; OpenUndoList sets the final ones once it knows how many
    // states there are.
    Panel1 = Make<TPanel>(this, this, "Panel1", 0, 0, kWidth, kItemHeight + 10);
    UndoList = Make<TUndoList>(this, Panel1, "UndoList", 4, 4, kWidth - 8, kItemHeight + 2);
    UndoList->ItemHeight = kItemHeight;
    UndoList->SetColor(clBtnFace);
    UndoList->OnClick = [this](TObject* s) { UndoListClick(s); };
    // A click on the line the pointer already selected changes no selection,
    // so the system reports no change: the button's release counts as well.
    UndoList->OnMouseUp = [this](TObject* s, TMouseButton button, TShiftState, int, int) {
        if (button == 0) UndoListClick(s);
    };
    UndoList->OnMouseMove = [this](TObject* s, TShiftState shift, int x, int y) { MouseTrack(s, shift, x, y); };
    OnDeactivate = [this](TObject* s) { CloseForm(s); };
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
}

// No caption and no frame: only the list shows.
void TUndoForm::CreateParams(CreateParamsRec& params) {
    TForm::CreateParams(params);
    params.style &= ~DWORD(WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CAPTION);
    params.exStyle |= WS_EX_TOOLWINDOW;
}

void TUndoForm::MouseTrack(TObject*, TShiftState, int x, int y) {
    if (!UndoList->HandleAllocated()) return;
    const LRESULT hit = SendMessageW(UndoList->Handle(), LB_ITEMFROMPOINT, 0, MAKELPARAM(x, y));
    // The high word is 1 when the point lies outside the client area; the low word then names
    // merely the nearest line, so the selection stays.
    if (HIWORD(hit) == 0 && int(LOWORD(hit)) != UndoList->ItemIndex()) UndoList->SetItemIndex(LOWORD(hit));
}

void TUndoForm::UndoListClick(TObject*) {
    if (UndoFormOpen == 0) return;  // the click was taken already; the pop-up is going
    if (ToolStep != 0) return;      // a tool is half-way through its steps
    const int index = UndoList->ItemIndex();
    if (index < 0 || ActiveImage == nullptr) return;
    SuspendTool();
    const bool redo = UndoList->Tag == 1;
    for (int i = 0; i <= index; ++i) {
        const bool done = redo ? RedoStep(*ActiveImage) : UndoStep(*ActiveImage, true);
        if (!done) break;
    }
    if (MainForm != nullptr) {
        if (redo) MainForm->RedoBtn->Hint = UndoButtonHint(1);
        else MainForm->UndoBtn->Hint = UndoButtonHint(0);
    }
    // This also sets UndoFormOpen to 0, so when a click arrives twice, as selection change and as
    // button release, the second steps no further.
    CloseForm(this);
    UpdateCaption(ActiveImageForm, 0);
    ResumeTool();
}

void TUndoForm::CloseForm(TObject*) {
    if (UndoFormOpen == 0) return;
    // Cleared before Release, so that a deactivation raised while the form goes does not release
    // it again.
    UndoFormOpen = 0;
    if (UndoForm == this) UndoForm = nullptr;
    Release();
}

void TUndoForm::FormKeyDown(TObject*, WORD& key, TShiftState) {
    if (key == VK_ESCAPE) {
        key = 0;
        CloseForm(this);
    }
}

POINT PlaceUndoPopup(POINT pointer, SIZE size, const RECT& area) {
    POINT at = pointer;
    // The far edge is applied first and the near edge last, so a pop-up larger than the area keeps
    // its top left corner visible. With an area from 0 to 1920 and a width of 160, a pointer at
    // 1900 gives 1760.
    at.x = std::max<LONG>(std::min<LONG>(at.x, area.right - size.cx), area.left);
    at.y = std::max<LONG>(std::min<LONG>(at.y, area.bottom - size.cy), area.top);
    return at;
}

void OpenUndoList(int tag, POINT pointer) {
    if (ActiveImage == nullptr) return;
    UndoEntry* head = tag == 1 ? ActiveImage->redoList : ActiveImage->undoList;
    if (head == nullptr) return;
    // The old pop-up must go before the new one is made: closing it later would set the shared
    // UndoFormOpen to 0 under the new form.
    CloseUndoListPopup();
    std::vector<std::string> lines;
    for (UndoEntry* e = head; e != nullptr; e = e->older) lines.push_back(LangText(e->key));
    UndoForm = new TUndoForm(Application);
    TUndoForm* form = UndoForm;
    form->UndoList->SetItems(lines);
    form->UndoList->Tag = tag;
    // Three states give a list of 41 and a form of 49 pixels, leaving a margin of 4 above and
    // below. Twenty states stop at 8 lines, 106 and 114 pixels, and the rest scroll.
    const int items = std::min<int>(int(lines.size()), TUndoForm::kMaxItems);
    const int listHeight = items * TUndoForm::kItemHeight + 2;
    const int formHeight = items * TUndoForm::kItemHeight + 10;
    form->SetBounds(0, 0, TUndoForm::kWidth, formHeight);
    form->Panel1->SetBounds(0, 0, TUndoForm::kWidth, formHeight);
    form->UndoList->SetBounds(4, 4, TUndoForm::kWidth - 8, listHeight);
    const POINT at = PlaceUndoPopup(pointer, SIZE{TUndoForm::kWidth, formHeight}, WorkArea);
    form->SetLeft(at.x);
    form->SetTop(at.y);
    form->Show();
}

std::string UndoButtonHint(int tag) {
    const std::string word = LangText(tag == 1 ? "Redo" : "Undo");
    if (ActiveImage == nullptr) return word;
    UndoEntry* head = tag == 1 ? ActiveImage->redoList : ActiveImage->undoList;
    return head != nullptr ? word + " " + LangText(head->key) : word;
}

void TMainForm::UndoBtnMouseMove(TObject*, TShiftState, int, int) { UndoBtn->Hint = UndoButtonHint(0); }

void TMainForm::RedoBtnMouseMove(TObject*, TShiftState, int, int) { RedoBtn->Hint = UndoButtonHint(1); }

void TMainForm::DummyPopupPopup(TObject* sender) {
    POINT pointer{};
    GetCursorPos(&pointer);
    OpenUndoList(sender == UndoBtn ? 0 : 1, pointer);
}

void CloseUndoListPopup() {
    if (UndoFormOpen != 0 && UndoForm != nullptr) UndoForm->CloseForm(UndoForm);
}
