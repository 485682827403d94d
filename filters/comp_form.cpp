/*
 * Builds the component dialog, runs its instant preview and steers runs on the document.
 * BuildCompDialog lays out the buttons, preview view and parameter rows for the current table
 * entry. Each row change leads to UpdateCompPreview, which packs the controls into CompValues,
 * sends them and has the component draw from PreviewSource into PreviewDest. OK and Preview hand
 * over to RunComponent, during which messages may still be handled, so the handlers test
 * CompRunning and treat a click or key as a stop request or ignore it. Closing and Cancel both
 * leave through SelectPreviousTool.
 */
#include "comp_form.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "application.h"
#include "button.h"
#include "check_box.h"
#include "comp_call.h"
#include "comp_rows.h"
#include "comp_table.h"
#include "comp_tools.h"
#include "document/undo.h"
#include "view/event_scroll_box.h"
#include "gradient_caption.h"
#include "label.h"
#include "lang/lang.h"
#include "make.h"
#include "menu.h"
#include "shell/main_form.h"
#include "shell/main_menu.h"
#include "shell/private_messages.h"
#include "shell/program_folder.h"
#include "shell/progress.h"
#include "spin_edit.h"
#include "tool_manager/tool_host.h"
#include "view/view_control.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

// Both buffers get the same size in BuildCompDialog, or both are freed when either allocation
// fails. UpdateCompPreview copies row by row between them and relies on that match.
UDBuffer PreviewSource;
UDBuffer PreviewDest;
// While this is true the Preview button, Cancel, closing and the Enter and Escape keys ask the run
// to stop instead of starting anything new.
bool CompRunning = false;
bool CompUndoPushed = false;
bool CompRunStopped = false;

namespace {

constexpr int kDialogWidth = 264;
// Right edge handed to BuildParamRow; rows place their number fields and lists leftwards from
// here.
constexpr int kRowsRight = 259;

UDBuffer* Document() { return CurrentToolHost().ActiveDocument(); }

// The clamp keeps the reference inside the table: a CurComponent of -1 yields entry 0, and one
// past the end yields the last entry.
QXCDSTR& CurrentEntry() { return CompTable[size_t(std::clamp(CurComponent, 0, MaxComponents - 1))]; }

// The component runs on the image through ComponentTool's copy; the brush's
// dialog has no Preview or OK of its own.
bool MenuRunCurrent() { return CurrentTool == &ComponentTool && !ComponentTool.CompImage.Empty(); }

// The program's own menu commands carry tag 0 as well: only the items the
// component scan added stand for components.
bool BuiltInMenuItem(const TMenuItem* item) {
    for (const MainMenuEntry& row : MainMenuTable())
        if (row.name && item->Name == row.name) return true;
    return false;
}

// The item of the Image menu that stands for the component itself.
bool ComponentDirectlyInImageMenu() {
    // A leaf item directly under Image1 counts, a submenu does not. Items tagged -1 are passed
    // over first, so they can't match even if CurComponent is itself -1.
    TMenuItem* image = MainForm ? MainForm->Find<TMenuItem>("Image1") : nullptr;
    if (!image) return false;
    for (int i = 0; i < image->Count(); ++i) {
        TMenuItem* item = image->Items(i);
        if (item->Tag != -1 && item->Count() == 0 && item->Tag == CurComponent && !BuiltInMenuItem(item))
            return true;
    }
    return false;
}

// The screen position of the active window's scroll box client origin and
// that box's size; false without an image window.
bool ImageWindowOrigin(POINT& origin, SIZE& size) {
    // A box without a window handle still counts as success: the origin then stays at 0, 0 and
    // only the size is real.
    if (!ActiveImageForm || !ActiveImageForm->MaxSize) return false;
    TControl* box = ActiveImageForm->MaxSize;
    origin = POINT{0, 0};
    if (box->HandleAllocated()) ClientToScreen(box->Handle(), &origin);
    size = SIZE{box->Width(), box->Height()};
    return true;
}

}  // namespace

// Takes the smaller of the two scales so both sides fit, then truncates. 480 x 90 gives a scale of
// 0.25 and so 120 x 22. Small pictures are enlarged: 10 x 10 gives scale 9 and 90 x 90. A side
// that truncates to 0, such as the height of 480 x 1, is raised to 1 so the buffers can be
// allocated.
CompPreviewSize CompInstantPreviewSize(int w, int h) {
    if (w < 1 || h < 1) return {1, 1};
    // Single precision, as the preview's scale is kept.
    const float s = std::min(120.0f / float(w), 90.0f / float(h));
    return {std::max(1, int(std::trunc(float(w) * s))), std::max(1, int(std::trunc(float(h) * s)))};
}

// Creates the fixed controls once, mostly at top 0; BuildCompDialog gives them their real
// positions for each component. FormCreate has to come last because it uses Cap and translates
// captions that must already be set.
TCompForm::TCompForm(TComponent* owner) : TForm(owner) {
    Name = "CompForm";
    SetCaption(" ");
    MakeToolDialog(HelpContext, true);
    SetClientWidth(kDialogWidth);
    SetClientHeight(120);

    Cap = new TMarsCaption(this, this);
    Cap->Name = "Cap";
    struct ButtonRow {
        TButton** button;
        const char* name;
        int left, width;
        const char* caption;
        const char* hint;
        void (TCompForm::*click)(TObject*);
    };
    const ButtonRow buttons[] = {
        {&OkBtn, "OkBtn", 2, 40, "&Ok", "Accept Effect", &TCompForm::OkBtnClick},
        {&PreviewBtn, "PreviewBtn", 67, 62, "&Preview", "Full Preview", &TCompForm::PreviewBtnClick},
        {&CancelBtn, "CancelBtn", 184, 56, "&Cancel", "Abandon Effect", &TCompForm::CancelBtnClick},
        {&PresetBtn, "PresetBtn", 132, 53, "P&reset", "Original Settings", &TCompForm::PresetBtnClick},
        {&HelpBtn, "HelpBtn", 188, 52, "&Help", "", &TCompForm::HelpBtnClick},
        {&BrowseBtn, "BrowseBtn", 2, 62, "&Browse", "Full Preview", &TCompForm::BrowseBtnClick},
    };
    // Each handler copies the member pointer out of the row, since the table is local and gone
    // once the constructor returns.
    for (const ButtonRow& b : buttons) {
        *b.button = Make<TButton>(this, this, b.name, b.left, 0, b.width, 21);
        (*b.button)->SetCaption(b.caption);
        (*b.button)->Hint = b.hint;
        (*b.button)->OnClick = [this, click = b.click](TObject* s) { (this->*click)(s); };
    }
    InstPreview = Make<TCheckBox>(this, this, "InstPreview", 244, 0, 72, 17);
    InstPreview->SetCaption("Inst Prev");
    InstPreview->Hint = "Display Instant Preview";
    // Ticked before the handler is attached, so InstPreviewClick can't run while InstPreviewBuf
    // does not exist yet.
    InstPreview->SetChecked(true);
    InstPreview->OnClick = [this](TObject* s) { InstPreviewClick(s); };
    InstPreviewBuf = Make<TBuffer>(this, this, "InstPreviewBuf", 0, 0, 120, 90);
    InstPreviewBuf->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        InstPreviewBufMouseDown(s, b, sh, x, y);
    };
    CopyrightMessage = Make<TLabel>(this, this, "CopyrightMessage", 3, 0, 255, 13);

    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
    OnActivate = [this](TObject* s) { Help2Comp(s); };
    OnDeactivate = [this](TObject* s) { Help2Main(s); };
    FormCreate(this);
}

TCompForm::~TCompForm() {
    // The view displays the global PreviewDest, which outlives the form, so it is detached here.
    // CompForm is cleared as well, because the row and message code tests that pointer before
    // using the dialog.
    if (InstPreviewBuf) InstPreviewBuf->SetBuffer(nullptr);
    if (CompForm == this) CompForm = nullptr;
}

int TCompForm::Frame() { return Height() - ClientHeight(); }

void TCompForm::FormCreate(TObject*) {
    if (Lang) TranslateForm(Lang, "[CompForm]");
    Cap->ActiveEndColor = ActiveCaptionColor;
    Cap->InactiveEndColor = InactiveCaptionColor;
    // A left position of -1 means none is remembered yet, and the dialog is centred. FormClose
    // stores the position that is used from then on.
    if (CompFormLeft == -1) {
        SetLeft((WorkArea.right - WorkArea.left - Width()) / 2);
        SetTop((WorkArea.bottom - WorkArea.top - Height()) / 2);
    } else {
        SetLeft(CompFormLeft);
        SetTop(CompFormTop);
    }
}

void UseDialogFonts(TCompForm* form);

// Lays the dialog out for the current entry. With buttons it is the full dialog with an optional
// instant preview; without them, just the caption and the rows. Rows of an earlier build must
// already be gone, as BuildParamRow overwrites the stored control pointers without deleting
// anything.
void BuildCompDialog(TCompForm* form, bool withButtons) {
    QXCDSTR& entry = CurrentEntry();
    form->Cap->Caption = CompDescText(entry.name);
    form->Cap->Update();
    form->CopyrightMessage->SetCaption(entry.copyright);
    form->CopyrightMessage->Hint = entry.contact;

    const int frame = form->Frame();
    // The height is known before any row exists, so CompRowsHeight has to count exactly the rows
    // that BuildParamRow will show.
    int height = frame + CompRowsHeight() + 2;
    int width = kDialogWidth;
    // Everything is hidden first; the button-less layout leaves it so, and the other branch shows
    // only what the entry's options call for.
    for (TControl* c : {static_cast<TControl*>(form->InstPreviewBuf), static_cast<TControl*>(form->InstPreview),
                        static_cast<TControl*>(form->OkBtn), static_cast<TControl*>(form->CancelBtn),
                        static_cast<TControl*>(form->HelpBtn), static_cast<TControl*>(form->PreviewBtn),
                        static_cast<TControl*>(form->BrowseBtn), static_cast<TControl*>(form->PresetBtn),
                        static_cast<TControl*>(form->CopyrightMessage)})
        c->SetVisible(false);

    POINT origin{};
    SIZE box{};
    const bool haveWindow = ImageWindowOrigin(origin, box);
    UDBuffer* document = Document();
    if (withButtons) {
        CompDialogAutoPlace = 1;
        height += 65;
        if (entry.HasOption('W') && document && !document->Empty()) {
            const CompPreviewSize p = CompInstantPreviewSize(document->Width(), document->Height());
            // A 120 x 90 preview needs a client height of 128 and a width of 132 + 264 = 396, and
            // its view lands at left 266. A picture 40 wide still gets a 122 pixel column, with
            // the view centred in it at left 301.
            height = std::max(height, frame + p.height + 38);
            width = std::max(p.width + 12, 122) + kDialogWidth;
            form->InstPreviewBuf->SetBounds((width - p.width - kDialogWidth) / 2 + 260,
                                            (height - frame - p.height - 21) / 2, p.width, p.height);
            form->InstPreview->Show();
            // The view lets go of PreviewDest before that buffer is reallocated, and gets it back
            // only when both allocations succeed.
            form->InstPreviewBuf->SetBuffer(nullptr);
            if (PreviewSource.Alloc(Pair<int>{p.width, p.height}) && PreviewDest.Alloc(Pair<int>{p.width, p.height})) {
                PreviewSource.Scale(*document, Pair<int>{p.width, p.height}, Pair<int>{0, 0}, 0xFFFFFFFFu, 1);
                form->InstPreviewBuf->SetBuffer(&PreviewDest);
                // Visibility is also the switch for drawing: UpdateCompPreview doesn't run the
                // component for a hidden view.
                form->InstPreviewBuf->SetVisible(form->InstPreview->Checked());
            } else {
                PreviewSource.Free();
                PreviewDest.Free();
            }
        }
        const int y0 = height - frame - 48;
        for (TControl* c : {static_cast<TControl*>(form->PreviewBtn), static_cast<TControl*>(form->BrowseBtn),
                            static_cast<TControl*>(form->PresetBtn), static_cast<TControl*>(form->HelpBtn)})
            c->SetTop(y0);
        form->CopyrightMessage->SetTop(y0 - 15);
        form->InstPreview->SetTop(y0 + 26);
        form->OkBtn->SetTop(y0 + 24);
        form->CancelBtn->SetTop(y0 + 24);
        form->PreviewBtn->SetVisible(entry.HasOption('P'));
        for (TControl* c : {static_cast<TControl*>(form->OkBtn), static_cast<TControl*>(form->CancelBtn),
                            static_cast<TControl*>(form->BrowseBtn), static_cast<TControl*>(form->PresetBtn),
                            static_cast<TControl*>(form->HelpBtn), static_cast<TControl*>(form->CopyrightMessage)})
            c->Show();
        // A component placed directly in the Image menu belongs to no group, so there is nothing
        // to browse.
        if (ComponentDirectlyInImageMenu()) form->BrowseBtn->Hide();
        // Puts the dialog at a quarter of the free space: in a box 800 wide a 264 wide dialog
        // starts 134 pixels from the left.
        if (haveWindow) {
            form->SetLeft(origin.x + (box.cx - width) / 4);
            form->SetTop(origin.y + (box.cy - height) / 4);
        }
    } else if (CompDialogAutoPlace && haveWindow) {
        form->SetLeft(origin.x + 4);
        form->SetTop(origin.y + 4);
        // Placement happens once after a build with buttons. Later button-less builds leave the
        // dialog where the user has moved it.
        CompDialogAutoPlace = 0;
    }
    form->SetWidth(width);
    form->SetHeight(height);

    // BuildParamRow advances both y and values by reference. The packed values carry no offsets,
    // so the rows must be built in order from 0.
    int y = 4;
    const uint8_t* values = entry.values.data();
    for (int i = 0; i < 12; ++i) BuildParamRow(i, y, kRowsRight, values);
    form->HelpContext = entry.helpContext;
    UseDialogFonts(form);
}

// The dialog writes in "MS Sans Serif", rows included; its copyright line in
// a small Arial, nine pixels high.
void UseDialogFonts(TCompForm* form) {
    for (TControl* c : form->Controls()) {
        if (auto* control = dynamic_cast<TSystemControl*>(c)) control->SetFont("MS Sans Serif", 8);
        else if (auto* label = dynamic_cast<TLabel*>(c)) label->SetFont("MS Sans Serif", 8);
    }
    // The loop has given this label the dialog font as well, so its own font must be set
    // afterwards.
    form->CopyrightMessage->SetFont("Arial", 7);
}

// Does nothing at all while previews are switched off, not even reading the controls. Otherwise
// the values are read and sent even when no preview is visible, so the component knows the current
// settings before a run.
void UpdateCompPreview(TCompForm* form) {
    if (CompPreviewEnabled == 0) return;
    ReadCompControls();
    SendCompParams(CompValues);
    if (!form || !form->InstPreviewBuf->Visible() || PreviewSource.Empty() || PreviewDest.Empty()) return;
    // The result starts as a copy of the source, so pixels the component leaves alone show the
    // picture and not the previous preview.
    CopyAttributes(PreviewDest, PreviewSource);
    for (int y = 0; y < PreviewSource.Height(); ++y)
        std::memcpy(PreviewDest.At(0, y), PreviewSource.At(0, y), size_t(PreviewSource.Width()) * 4);
    UDBuffer* document = Document();
    // The host record also serves work on the document, so the geometry is set again here for the
    // small buffers. Right and bottom are inclusive: a preview 120 wide has right 119.
    CompHostRecord.source = PreviewSource.pixels;
    CompHostRecord.dest = PreviewDest.pixels;
    CompHostRecord.width = PreviewDest.Width();
    CompHostRecord.height = PreviewDest.Height();
    CompHostRecord.left = 0;
    CompHostRecord.top = 0;
    CompHostRecord.right = PreviewDest.Width() - 1;
    CompHostRecord.bottom = PreviewDest.Height() - 1;
    CompHostRecord.selectionOnly = document && document->outline && document->HasSelectionBox() ? 1 : 0;
    CompHostRecord.progress = 0;
    CompHostRecord.preview = 1;
    CallCompProcess(QXC_PROCESS);
    form->InstPreviewBuf->Invalidate();
}

// Switches the dialog between editing and running. The main window is disabled too, so the user
// can't change the document under the component. Preview stays enabled in both states, because
// while running it is the Stop button.
void EnableCompControls(TCompForm* form, bool enable) {
    EnableCompRows(enable);
    if (MainForm) MainForm->SetEnabled(enable);
    for (TControl* c : {static_cast<TControl*>(form->BrowseBtn), static_cast<TControl*>(form->PresetBtn),
                        static_cast<TControl*>(form->HelpBtn), static_cast<TControl*>(form->InstPreview),
                        static_cast<TControl*>(form->InstPreviewBuf), static_cast<TControl*>(form->OkBtn),
                        static_cast<TControl*>(form->CancelBtn)})
        c->SetEnabled(enable);
    form->PreviewBtn->SetEnabled(true);
    form->PreviewBtn->SetCaption(LangText(enable ? "&Preview" : "&Stop"));
}

void TCompForm::PreviewBtnClick(TObject*) {
    // Only a request: OpStopped goes back to the component as the answer to its next progress
    // message. Clearing CompFinalRun tells a waiting OkBtnClick that the run no longer counts as
    // final.
    if (CompRunning) {
        OpStopped = true;
        ComponentTool.CompFinalRun = 0;
        return;
    }
    if (!MenuRunCurrent()) return;
    RunComponent();
}

void TCompForm::OkBtnClick(TObject*) {
    if (CompRunning || !MenuRunCurrent()) return;
    P_component& tool = ComponentTool;
    tool.CompFinalRun = 1;
    CompRunStopped = false;
    // Progress messages are pumped during this call, so Stop, Cancel or closing may run inside it.
    // That is why the flags and the current tool are looked at again afterwards.
    const bool ran = RunComponent();
    UDBuffer* document = Document();
    if (ran && tool.CompFinalRun == 1 && !CompRunStopped) {
        if (document) ++document->changes;
        if (CurrentTool == &tool) SelectPreviousTool(true);
        return;
    }
    tool.CompFinalRun = 0;
    if (!document) return;
    // Stopped (or never started): the picture goes back to how it was.
    if (ran && CompUndoPushed) {
        UndoStep(*document, false);
    } else if (!tool.CompImage.Empty() && document->Width() == tool.CompImage.Width() &&
               document->Height() == tool.CompImage.Height()) {
        for (int y = 0; y < document->Height(); ++y)
            std::memcpy(document->At(0, y), tool.CompImage.At(0, y), size_t(document->Width()) * 4);
    }
    CompUndoPushed = false;
    // The values no longer show on the image.
    ForceNextCompRun();
    CurrentDocumentHost().InvalidateActiveView();
}

void TCompForm::CancelBtnClick(TObject*) {
    if (CompRunning) {
        OpStopped = true;
        ComponentTool.CompFinalRun = 0;
    }
    SelectPreviousTool(true);
}

void TCompForm::InstPreviewClick(TObject*) {
    // The view has to be shown before the update, because UpdateCompPreview returns early while it
    // is hidden.
    InstPreviewBuf->SetVisible(InstPreview->Checked() && !PreviewDest.Empty());
    if (InstPreview->Checked()) UpdateCompPreview(this);
}

void TCompForm::InstPreviewBufMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
    if (CompRunning || PreviewSource.Empty()) return;
    // The point is in preview pixels, so the preview's own size goes with it and not the
    // document's.
    CompClick click = MakeCompClick(x, y, PreviewSource.Width(), PreviewSource.Height(), button == 1, true);
    CallCompGuarded(QXC_CLICK, &click);
}

void TCompForm::PresetBtnClick(TObject*) {
    if (CompRunning) return;
    PresetCompRows();
}

void TCompForm::HelpBtnClick(TObject*) {
    if (Application) Application->HelpCommand(HELP_CONTEXT, ULONG_PTR(HelpContext));
}

// Finds the submenu that holds the current component and passes its first item to the main window.
// The message is posted, so it is handled after this click handler has returned. If no group
// matches, the pointer sent is null.
void TCompForm::BrowseBtnClick(TObject*) {
    if (CompRunning || !MainForm) return;
    TMenuItem* browse = nullptr;
    if (TMenuItem* image = MainForm->Find<TMenuItem>("Image1")) {
        for (int i = 0; i < image->Count() && !browse; ++i) {
            TMenuItem* group = image->Items(i);
            if (group->Tag == -1 || group->Count() == 0 || BuiltInMenuItem(group)) continue;
            // The search starts at the third item; the first one is what gets sent, not a
            // candidate.
            for (int k = 2; k < group->Count(); ++k)
                if (group->Items(k)->Tag == CurComponent) {
                    browse = group->Items(0);
                    break;
                }
        }
    }
    if (MainForm->HandleAllocated())
        PostMessage(MainForm->Handle(), privmsg::BrowseEffects, 0, LPARAM(browse));
}

void SetHelpFile() {
    if (Application) Application->HelpFile = ProgramFolder() + LangText("HelpFile");
}

// Counterpart of SetHelpFile. Activating the dialog selects the component's help file and
// deactivating it restores the program's, so help requests open the right one.
void SetCompHelpFile() {
    if (Application) Application->HelpFile = ProgramFolder() + CurrentEntry().helpFile;
}

void TCompForm::Help2Comp(TObject*) { SetCompHelpFile(); }

void TCompForm::Help2Main(TObject*) {
    SetHelpFile();
    // Keeps the dialog on screen without taking the activation back. Skipped once closing, so that
    // a dialog on its way out is not shown again.
    if (HandleAllocated() && !closing) ShowWindow(Handle(), SW_SHOWNOACTIVATE);
}

void TCompForm::FormCloseQuery(TObject*, bool& canClose) {
    // The run is inside the component: stop it; the tool change that follows
    // ends the component once the run has returned.
    if (CompRunning) {
        OpStopped = true;
        ComponentTool.CompFinalRun = 0;
    }
    // Closing is not refused even in the middle of a run.
    canClose = true;
}

void TCompForm::FormClose(TObject*, TCloseAction& action) {
    CompFormLeft = Left();
    CompFormTop = Top();
    if (!closing) {
        // Set before the tool change, so that if the change closes this dialog again, the second
        // pass doesn't switch tools a second time.
        closing = true;
        SelectPreviousTool(true);
    }
    action = caFree;
    Release();
}

// Sorts a key in order: stop a run, act as OK or Cancel for a transient tool, leave it to the
// focused edit, drop it, or pass it on as a hot key of the main window. Setting key to 0 marks it
// as used.
void TCompForm::FormKeyDown(TObject*, WORD& key, TShiftState shift) {
    if (CompRunning) {
        if (key == VK_RETURN || key == VK_ESCAPE) OpStopped = true;
        key = 0;
        return;
    }
    HWND focus = GetFocus();
    TControl* focused = nullptr;
    if (focus && focus != Handle() && IsChild(Handle(), focus)) {
        // The focus may be in an inner window of a control, so this climbs the parents until one
        // belongs to a known control.
        for (HWND h = focus; h && h != Handle() && !focused; h = GetParent(h)) focused = TControl::FromHandle(h);
    }
    if (CurrentTool && CurrentTool->IsTransient() && (key == VK_RETURN || key == VK_ESCAPE)) {
        if (focused) {
            // Leaving the control takes an edited number before the key acts.
            const WORD again = key;
            ::SetFocus(Handle());
            // The posted key comes back with the focus on the form itself, so focused is then null
            // and the key reaches OK or Cancel below.
            PostMessage(Handle(), WM_KEYDOWN, again, 0);
        } else if (key == VK_RETURN) {
            OkBtnClick(OkBtn);
        } else {
            CancelBtnClick(CancelBtn);
        }
        key = 0;
        return;
    }
    if (focused) {
        if (key == VK_ESCAPE) {
            if (MainForm && MainForm->HandleAllocated()) ::SetFocus(MainForm->Handle());
        } else {
            // Low bits of Tag say which keys a control wants for itself. Returning with key
            // untouched leaves the key to that control.
            const bool digits = (focused->Tag & 1) != 0;
            const bool editing = (focused->Tag & 4) != 0;
            if (digits && ((key >= '0' && key <= '9') || key == 190 || (key >= 96 && key <= 105) || key == 107 ||
                           key == 109))
                return;
            if (editing && (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN || key == VK_BACK ||
                            key == VK_HOME || key == VK_END || key == VK_PRIOR || key == VK_NEXT ||
                            key == VK_CLEAR || key == VK_DELETE))
                return;
        }
    }
    if (key == VK_ESCAPE || key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
        key = 0;
        return;
    }
    // The key is cleared before the call, so the dialog doesn't act on it as well; HotKeys works
    // on the copy.
    if (MainForm && key != 0) {
        WORD k = key;
        key = 0;
        MainForm->HotKeys(MainForm, k, shift);
    }
}
