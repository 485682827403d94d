/*
 * Runs a modal dialog that compares four ways of saving the active picture. A pane's button saves
 * a copy to a temporary file, shows the result with its size, and on a further click accepts those
 * settings. Handlers find their pane through the sender's tag, so one set of methods serves all
 * four. The save's progress callback pumps messages, so clicks, keys and close requests arrive in
 * the middle of RunPreview and are passed to it through OptimCancel, ModalResult and
 * closeAfterRun_. FormClose copies accepted settings to globals, where they outlive the form.
 */
#include "files/save_optimiser.h"

#include <windows.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "application.h"
#include "button.h"
#include "check_box.h"
#include "combo_box.h"
#include "document/udbuffer.h"
#include "files/file_names.h"
#include "files/image_io.h"
#include "gradient_caption.h"
#include "group_box.h"
#include "holes.h"
#include "label.h"
#include "lang/lang.h"
#include "make.h"
#include "progress_bar.h"
#include "screen.h"
#include "scroll_bar.h"
#include "scroll_box.h"
#include "shell/main_form.h"
#include "spin_edit.h"
#include "utf8.h"
#include "view/view_control.h"
#include "windows/image_forms.h"

// Written by FormClose on acceptance. Its depth is a depth code, whereas the depth in
// OptimPaneSettings is a position in the depth list.
OptimPaneSetting OptimChoice{0, 0, 0, 0, 0, 0, 0, 0};
TSaveOptimForm* SaveOptimForm = nullptr;
// -1 means that no position is remembered yet, and FormCreate then centres the dialog.
int OptimLeft = -1;
int OptimTop = 0;
// A typeIndex of -1 marks a pane with nothing to restore, which then starts from the defaults in
// FormCreate.
OptimPaneSetting OptimPaneSettings[4];
// Raised by a click on the running pane's button or by a close request, read at each progress
// step, and lowered by RunPreview before a save starts.
bool OptimCancel = false;
unsigned OptimBarTick = 0;

namespace {
constexpr int kHelpContext = 1145;
constexpr int kClientWidth = 703;
constexpr int kClientHeight = 417;
constexpr int kBoxGap = 4;  // between a pane's group box and the next
constexpr int kStartLimit = 234;
constexpr int kHandCursor = -45;     // "OPENHAND"
constexpr int kGrabCursor = -44;     // "CLOSHAND"
constexpr int kPanStep = 16;
constexpr TColor kNavy = 0x800000, kBlue = 0xFF0000, kSilver = 0xC0C0C0;
constexpr POINT kGroupAt[4] = {{4, 4}, {4, 210}, {536, 4}, {536, 210}};
// The right boxes end at 354 + 178 = 532, and 532 - 174 is 358, the wide box width: a widened left
// box covers exactly its own area, the gap and its right neighbour.
constexpr POINT kBoxAt[4] = {{174, 8}, {174, 199}, {354, 8}, {354, 199}};

// A local static is constructed at the first call, so the order in which globals are initialised
// does not matter. While it is empty, SavePreview uses the real save.
OptimSaveFunc& SaveFunc() {
    static OptimSaveFunc func;
    return func;
}

int SavePreview(const std::string& fileName, UDBuffer* document, GFXSaveParams* params) {
    if (SaveFunc()) return SaveFunc()(fileName, document, params);
    return SaveImageFile(fileName, document, params, true);
}

// Puts back the progress callbacks that were installed when it was made.
class ProgressCallbacksKept {
public:
    ProgressCallbacksKept() : start_(GFXFile::PrStart), step_(GFXFile::PrStep), end_(GFXFile::PrEnd) {}
    // Being a destructor, this also runs when the save throws, so the dialog's callbacks do not
    // stay installed after a preview.
    ~ProgressCallbacksKept() { GFXFile::SetProgFunc(start_, step_, end_); }
    ProgressCallbacksKept(const ProgressCallbacksKept&) = delete;
    ProgressCallbacksKept& operator=(const ProgressCallbacksKept&) = delete;

private:
    GFXFile::TProgStart start_;
    GFXFile::TProgStep step_;
    GFXFile::TProgEnd end_;
};

// An empty name belongs to a pane without a preview yet. A failed deletion is ignored, which lets
// FormClose and the destructor both go through the same names.
void DeleteFileNamed(const std::string& name) {
    if (!name.empty()) DeleteFileW(Utf8ToWide(name).c_str());
}
}  // namespace

// Returns the function it replaces, so that a caller can put it back later. An empty function
// restores the normal save.
OptimSaveFunc SetOptimSaveFunc(OptimSaveFunc func) {
    OptimSaveFunc previous = std::move(SaveFunc());
    SaveFunc() = std::move(func);
    return previous;
}

TSaveOptimForm::TSaveOptimForm(TComponent* owner) : TForm(owner) {
    Name = "SaveOptimForm";
    SetCaption(" ");
    MakeToolDialog(kHelpContext, false);
    SetClientWidth(kClientWidth);
    SetClientHeight(kClientHeight);

    for (int pane = 1; pane <= 4; ++pane) MakePane(pane);

    ProgressBar = Make<TDSProgress>(this, this, "ProgressBar", 174, 394, 123, 17);
    ProgressBar->Tag = 120;
    ProgressBar->SetMax(100);
    ProgressBar->Hide();
    ZoomLab = Make<TLabel>(this, this, "ZoomLab", 290, 396, 58, 15);
    ZoomLab->Alignment = DT_RIGHT;
    ExpandBtn = Make<TButton>(this, this, "ExpandBtn", 354, 392, 42, 21);
    ExpandBtn->SetCaption("<<");
    ExpandBtn->OnClick = [this](TObject* s) { ExpandBtnClick(s); };
    HelpBtn = Make<TButton>(this, this, "HelpBtn", 400, 392, 64, 21);
    HelpBtn->SetCaption("&Help");
    HelpBtn->OnClick = [this](TObject* s) { HelpBtnClick(s); };
    CancelBtn = Make<TButton>(this, this, "CancelBtn", 468, 392, 64, 21);
    CancelBtn->SetCaption("&Cancel");
    CancelBtn->ModalResult = mrCancel;

    Cap = new TMarsCaption(this, this);
    Cap->Name = "Cap";
    Cap->ActiveBeginColor = kNavy;
    Cap->ActiveEndColor = kBlue;
    Cap->InactiveBeginColor = clGray;
    Cap->InactiveEndColor = kSilver;

    // FormCreate does not run from here but from DoCreate, which RunSaveOptimiser calls once
    // SaveOptimForm is set.
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
    // A close asked for while a preview's save pumps messages waits until
    // the save has unwound: the save stops at its next step.
    OnCloseQuery = [this](TObject*, bool& canClose) {
        for (int state : PaneStates)
            if (state == kPaneRunning) {
                OptimCancel = true;
                closeAfterRun_ = true;
                canClose = false;
            }
    };
}

TSaveOptimForm::~TSaveOptimForm() {
    if (SaveOptimForm == this) SaveOptimForm = nullptr;
    // The members, PaneDocs among them, are destroyed before the base class and its components.
    // The views must let go of the buffers first or they would point at freed memory.
    for (TBuffer* view : PreviewBuf)
        if (view) view->SetBuffer(nullptr);
    // Covers a form destroyed without FormClose. The folder itself goes afterwards, with the
    // tempFolder_ member.
    for (const std::string& name : TempNames) DeleteFileNamed(name);
}

void TSaveOptimForm::CreateParams(CreateParamsRec& params) {
    TForm::CreateParams(params);
    params.style &= ~DWORD(WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
}

// Builds one pane's controls with the tag 100 * pane + k, which is how PaneOf and PaneControl find
// them again. This works as long as k stays below 100, since a larger one would count as the next
// pane.
void TSaveOptimForm::MakePane(int pane) {
    const int i = pane - 1;
    const std::string n = std::to_string(pane);
    auto tagged = [pane](auto* control, int k) {
        control->Tag = 100 * pane + k;
        return control;
    };
    TGroupBox* box = ImgBox[i] =
        Make<TGroupBox>(this, this, "ImgBox" + n, kGroupAt[i].x, kGroupAt[i].y, 165, 204);
    box->SetCaption("Image " + n);

    auto* type = tagged(Make<TComboBox>(this, box, "TypeCombo" + n, 9, 17, 150, 21), kType);
    type->OnChange = [this](TObject* s) { TypeComboChange(s); };
    auto* depth = tagged(Make<TComboBox>(this, box, "CDepthCombo" + n, 9, 44, 150, 21), kDepth);
    depth->OnChange = [this](TObject* s) { SetDitherAndLimitCols(s); };
    auto* limitOn = tagged(Make<TCheckBox>(this, box, "LimitCB" + n, 9, 72, 95, 17), kLimitCB);
    limitOn->SetCaption("Limit to");
    limitOn->OnClick = [this](TObject* s) { SetDitherAndLimitCols(s); };
    auto* limit = tagged(Make<TRxSpinEdit>(this, box, "LimitED" + n, 107, 71, 52, 21), kLimitED);
    limit->SetMinValue(2);
    limit->SetMaxValue(256);
    limit->SetValue(kStartLimit);
    limit->OnChange = [this](TObject* s) { ParamChange(s); };
    const struct {
        int k, top;
        const char* name;
        const char* caption;
    } checks[] = {{kDither, 92, "DitherCB", "Dither"},
                  {kTransp, 112, "TranspCB", "Transparent"},
                  {kInterl, 132, "InterlCB", "Interlaced/Progressive"}};
    for (const auto& c : checks) {
        auto* check = tagged(Make<TCheckBox>(this, box, c.name + n, 9, c.top, 150, 17), c.k);
        check->SetCaption(c.caption);
        check->OnClick = [this](TObject* s) { ParamChange(s); };
    }
    tagged(Make<TLabel>(this, box, "QLab" + n, 8, 156, 55, 15), kQLab)->SetCaption("Quality");
    auto* quality = tagged(Make<TScrollBar>(this, box, "QSC" + n, 65, 155, 66, 17), kQSC);
    quality->SetRange(1, 100);
    quality->LargeChange = 10;
    // Set before OnChange is assigned, so QualityChange cannot run while the value label below
    // does not exist yet.
    quality->SetPosition(1);
    quality->OnChange = [this](TObject* s) { QualityChange(s); };
    tagged(Make<TLabel>(this, box, "QVal" + n, 138, 156, 22, 15), kQVal)->SetCaption("75");
    tagged(Make<TLabel>(this, box, "Size" + n, 8, 180, 86, 15), kSize);
    auto* preview = tagged(Make<TButton>(this, box, "PrevBtn" + n, 96, 177, 63, 21), kPrevBtn);
    preview->SetCaption("Preview");
    preview->OnClick = [this](TObject* s) { PreviewBtnClick(s); };

    TScrollBox* scroll = SBox[i] =
        tagged(Make<TScrollBox>(this, this, "SBox" + n, kBoxAt[i].x, kBoxAt[i].y, optim::kBoxWidth,
                                optim::kBoxHeight),
               kSBox);
    // Panning moves the view inside the box through SetBounds, so the box must not scroll by
    // itself.
    scroll->SetAutoScroll(false);
    scroll->SetBorderStyle(sbbNone);
    TBuffer* view = PreviewBuf[i] =
        tagged(Make<TBuffer>(this, scroll, "PreviewBuf" + n, 0, 0, optim::kBoxWidth, optim::kBoxHeight),
               kPreviewBuf);
    view->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        PreviewBufMouseDown(s, b, sh, x, y);
    };
    view->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { PreviewBufMouseMove(s, sh, x, y); };
    view->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        PreviewBufMouseUp(s, b, sh, x, y);
    };
}

int TSaveOptimForm::PaneOf(TObject* sender) const {
    auto* component = dynamic_cast<TComponent*>(sender);
    if (!component) return 0;
    // DisableForRun negates tags, so the sign is dropped: 203 and -203 both belong to pane 2.
    // Results outside 1 to 4 count as no pane.
    const int pane = std::abs(component->Tag) / 100;
    return pane >= 1 && pane <= 4 ? pane : 0;
}

// Any control of a pane can serve as sender, since just its pane number is used. The search
// compares the positive tag, so a control that DisableForRun has marked with a negative one is not
// found until EnableAfterRun.
TControl* TSaveOptimForm::PaneControl(TObject* sender, int k) const {
    const int pane = PaneOf(sender);
    if (pane == 0) return nullptr;
    const int tag = 100 * pane + k;
    for (TComponent* c : Components())
        if (c->Tag == tag)
            if (auto* control = dynamic_cast<TControl*>(c)) return control;
    return nullptr;
}

// What data means depends on the control: a list index, a tick, a number, a position or a caption.
// Returns the control even when the operation does not apply to it, and null when the pane has no
// such control.
TControl* TSaveOptimForm::SetPaneControl(TObject* sender, int k, int operation, int data) {
    TControl* control = PaneControl(sender, k);
    if (!control) return nullptr;
    switch (operation) {
    case kSetValue:
        if (auto* combo = dynamic_cast<TComboBox*>(control)) {
            combo->SetItemIndex(data);
        } else if (auto* check = dynamic_cast<TCheckBox*>(control)) {
            // A changed tick runs the box's handler, as a click would.
            if (check->Checked() != (data != 0)) {
                check->SetChecked(data != 0);
                if (check->OnClick) check->OnClick(check);
            }
        } else if (auto* spin = dynamic_cast<TRxSpinEdit*>(control)) {
            spin->SetValue(data);
        } else if (auto* bar = dynamic_cast<TScrollBar*>(control)) {
            bar->SetPosition(data);
        } else if (dynamic_cast<TLabel*>(control) || dynamic_cast<TButton*>(control)) {
            control->SetCaption(std::to_string(data));
        }
        break;
    case kSetEnabled: control->SetEnabled(data != 0); break;
    case kClearList:
        if (auto* combo = dynamic_cast<TComboBox*>(control)) combo->SetItems({});
        break;
    default: break;
    }
    return control;
}

TControl* TSaveOptimForm::SetPaneControl(TObject* sender, int k, int operation, const std::string& text) {
    TControl* control = PaneControl(sender, k);
    if (!control) return nullptr;
    if (operation == kAddItem) {
        if (auto* combo = dynamic_cast<TComboBox*>(control)) {
            std::vector<std::string> items = combo->Items();
            // SetItems replaces the whole list, so the selection is noted before and put back
            // after.
            const int selected = combo->ItemIndex();
            items.push_back(text);
            combo->SetItems(items);
            combo->SetItemIndex(selected);
        }
    } else if (operation == kSetValue &&
               (dynamic_cast<TLabel*>(control) || dynamic_cast<TButton*>(control))) {
        control->SetCaption(text);
    }
    return control;
}

// Leaves *out untouched when the control is missing or holds no value, as with a label. Callers
// therefore give it a starting value.
TControl* TSaveOptimForm::GetPaneControl(TObject* sender, int k, int* out) {
    TControl* control = PaneControl(sender, k);
    if (!control || !out) return control;
    if (auto* combo = dynamic_cast<TComboBox*>(control)) *out = combo->ItemIndex();
    else if (auto* check = dynamic_cast<TCheckBox*>(control)) *out = check->Checked() ? 1 : 0;
    else if (auto* spin = dynamic_cast<TRxSpinEdit*>(control)) *out = int(spin->Value());
    else if (auto* bar = dynamic_cast<TScrollBar*>(control)) *out = bar->Position();
    return control;
}

// Goes by the text because a list position has no fixed meaning: each format fills the list with
// just the depths it offers.
int TSaveOptimForm::DepthCode(TObject* sender) {
    auto* depth = dynamic_cast<TComboBox*>(PaneControl(sender, kDepth));
    return optim::DepthCodeOfText(depth ? depth->Text() : std::string());
}

// The list counts from 0 and SaveFormatAt from 1. Both must follow the order of
// BuildFormatFilter's save filter, from which FormCreate fills the list.
GFXFile* TSaveOptimForm::TypeFormat(int index) { return index < 0 ? nullptr : SaveFormatAt(index + 1); }

// Allocates the pane pictures, fills the lists, restores or defaults each pane's settings, then
// sets the first zoom. If allocation fails it stops halfway with created_ still false, which keeps
// FormClose from storing settings.
void TSaveOptimForm::FormCreate(TObject*) {
    if (Lang) TranslateForm(Lang, "[SaveOptimForm]");
    ProgressBar->Hide();
    Cap->Update();
    if (OptimLeft == -1) {
        SetLeft((WorkArea.right - WorkArea.left - Width()) / 2);
        SetTop((WorkArea.bottom - WorkArea.top - Height()) / 2);
    } else {
        SetLeft(OptimLeft);
        SetTop(OptimTop);
    }
    Expanded = true;
    PaneWidth = optim::kBoxWidth;

    const int width = ActiveImage ? ActiveImage->Width() : 1;
    const int height = ActiveImage ? ActiveImage->Height() : 1;
    try {
        for (int i = 0; i < 4; ++i) {
            PaneDocs[i] = std::make_unique<UDBuffer>();
            if (!PaneDocs[i]->Alloc({width, height})) throw EOutOfMemory();
            static_cast<Buffer&>(*PaneDocs[i]).Box(PaneDocs[i]->bounds, 0);
            PreviewBuf[i]->SetBuffer(PaneDocs[i].get());
        }
    } catch (const std::exception&) {
        // All or nothing: panes that did get a picture are emptied too, and each view is detached
        // before its buffer is freed.
        for (int i = 0; i < 4; ++i) {
            PreviewBuf[i]->SetBuffer(nullptr);
            PaneDocs[i].reset();
        }
        LangMessageBox("NoMem", "Err", MB_ICONEXCLAMATION);
        // The dialog is not modal yet. A posted click waits in the queue until ShowModal handles
        // messages and then cancels it.
        PostMessageW(CancelBtn->Handle(), BM_CLICK, 0, 0);
        return;
    }

    std::string filter;
    BuildFormatFilter(&filter, true);
    int jpegIndex = -1;
    const std::vector<std::string> types = optim::TypeEntries(filter, jpegIndex);
    for (int i = 0; i < 4; ++i) {
        static_cast<TComboBox*>(PaneControl(PreviewBuf[i], kType))->SetItems(types);
        PreviewBuf[i]->Cursor = kHandCursor;
    }

    for (int i = 0; i < 4; ++i) {
        TObject* pane = PreviewBuf[i];
        const OptimPaneSetting& s = OptimPaneSettings[i];
        const bool restore = s.typeIndex != -1;
        SetPaneControl(pane, kType, kSetValue, restore ? s.typeIndex : jpegIndex);
        // Must come before the settings below: it refills the depth list and resets the options to
        // suit the format, which would overwrite restored values.
        TypeComboChange(PaneControl(pane, kType));
        SetPaneControl(pane, kDepth, kSetValue, restore ? s.depth : 0);
        SetPaneControl(pane, kLimitCB, kSetValue, restore ? s.limitOn : 0);
        SetPaneControl(pane, kLimitED, kSetValue, restore ? s.limit : kStartLimit);
        SetPaneControl(pane, kDither, kSetValue, restore ? s.dither : 0);
        SetPaneControl(pane, kTransp, kSetValue, restore ? s.transparent : 0);
        SetPaneControl(pane, kInterl, kSetValue, restore ? s.interlaced : 1);
        // Without stored settings the panes start at qualities 75, 65, 55 and 45, so that they
        // differ from the outset.
        SetPaneControl(pane, kQSC, kSetValue, restore ? s.quality : 75 - 10 * i);
        // A restored depth selects no handler: the dither box follows it here.
        SetDitherAndLimitCols(pane);
        SetPaneState(i, kPaneReady);
    }

    PreviewZoom = optim::InitialZoom(width, height);
    // Equal zooms make ZoomedOrigin keep the current origin, so the first call merely centres the
    // picture or limits its position.
    LastPreviewZoom = PreviewZoom;
    ApplyPreviewZoom();
    created_ = true;
}

// The state is the index into kCaptions, so the constants must keep the order ready, running,
// shown. The caption tells the user what PreviewBtnClick will do next.
void TSaveOptimForm::SetPaneState(int i, int state) {
    PaneStates[i] = state;
    static const char* const kCaptions[] = {"SOPreview", "SOCancel", "SOAccept"};
    SetPaneControl(PreviewBuf[i], kPrevBtn, kSetValue, LangText(kCaptions[state]));
}

// Fits a pane to its newly chosen format: the depths it offers, its default dither and quality,
// and the colour limit, transparency and interlacing that the document's saveChoices offer for it.
// Without a valid type the pane stays as it was.
void TSaveOptimForm::TypeComboChange(TObject* sender) {
    auto* type = dynamic_cast<TComboBox*>(PaneControl(sender, kType));
    GFXFile* format = type ? TypeFormat(type->ItemIndex()) : nullptr;
    if (!format) return;
    SetPaneControl(sender, kDepth, kClearList, 0);
    for (const optim::DepthEntry& e : optim::DepthEntries(*format))
        SetPaneControl(sender, kDepth, kAddItem, LangText(e.key));
    SetPaneControl(sender, kDepth, kSetValue, 0);
    if (format->lossy != 0) SetPaneControl(sender, kQSC, kSetValue, format->defaults.quality);
    SetPaneControl(sender, kDither, kSetValue, format->defaults.dither ? 1 : 0);
    SetPaneControl(sender, kInterl, kSetEnabled, format->multipass ? 1 : 0);
    for (int k : {int(kQLab), int(kQSC), int(kQVal)}) SetPaneControl(sender, k, kSetEnabled, format->lossy != 0);
    const GFXSaveParams saved =
        ActiveImage ? ActiveImage->saveChoices.OfferFor(format, ActiveImage->saveParams) : GFXSaveParams{};
    if (saved.colours != 0) {
        SetPaneControl(sender, kLimitCB, kSetValue, 1);
        SetPaneControl(sender, kLimitED, kSetValue, saved.colours);
    } else {
        SetPaneControl(sender, kLimitCB, kSetValue, 0);
    }
    // Whether dithering is available depends on the depth and the limit tick, so both have to be
    // in place first.
    SetDitherAndLimitCols(sender);
    SetPaneControl(sender, kTransp, kSetEnabled, format->keepsTransparency ? 1 : 0);
    SetPaneControl(sender, kTransp, kSetValue, saved.transparent && format->keepsTransparency ? 1 : 0);
    SetPaneControl(sender, kInterl, kSetValue, saved.interlaced ? 1 : 0);
    ParamChange(sender);
}

// Dithering needs a limited set of colours: at 24 bits it is available with the limit ticked, at 8
// bits with or without it.
void TSaveOptimForm::SetDitherAndLimitCols(TObject* sender) {
    int limitOn = 0;
    GetPaneControl(sender, kLimitCB, &limitOn);
    SetPaneControl(sender, kLimitED, kSetEnabled, limitOn);
    SetPaneControl(sender, kDither, kSetEnabled, limitOn != 0 || optim::IsPaletteDepth(DepthCode(sender)));
    ParamChange(sender);
}

void TSaveOptimForm::QualityChange(TObject* sender) {
    int position = 0;
    GetPaneControl(sender, kQSC, &position);
    SetPaneControl(sender, kQVal, kSetValue, position);
    ParamChange(sender);
}

// A shown result no longer matches changed settings, so its button goes back from accepting to
// previewing. A running pane keeps its state, as its button must still cancel.
void TSaveOptimForm::ParamChange(TObject* sender) {
    const int pane = PaneOf(sender);
    if (pane != 0 && PaneStates[pane - 1] == kPaneShown) SetPaneState(pane - 1, kPaneReady);
}

void TSaveOptimForm::PreviewBtnClick(TObject* sender) {
    const int pane = PaneOf(sender);
    if (pane == 0) return;
    const int i = pane - 1;
    switch (PaneStates[i]) {
    case kPaneShown:
        ChosenPane = i;
        ModalResult = mrOk;
        break;
    // This click arrives through the message pump inside RunPreview. It just raises the flag, and
    // the save learns of it from the next progress step.
    case kPaneRunning: OptimCancel = true; break;
    default:
        if (auto* control = dynamic_cast<TControl*>(sender)) RunPreview(control, i);
        break;
    }
}

// Controls that are already disabled are marked by negating their tag, 203 becoming -203, so that
// EnableAfterRun can tell them from those disabled here. The sender stays enabled as the cancel
// button. Group boxes stay enabled too, because a child of a disabled window gets no mouse input.
void TSaveOptimForm::DisableForRun(TControl* sender) {
    for (TComponent* c : Components()) {
        auto* control = dynamic_cast<TControl*>(c);
        if (!control || control == sender) continue;
        if (!control->Enabled()) control->Tag = -control->Tag;
        if (!dynamic_cast<TGroupBox*>(control)) control->SetEnabled(false);
    }
}

// A negative tag means the control was disabled before the run: it gets its tag back and stays
// disabled. Calls must pair with DisableForRun, or controls that should be disabled become
// enabled.
void TSaveOptimForm::EnableAfterRun() {
    for (TComponent* c : Components()) {
        auto* control = dynamic_cast<TControl*>(c);
        if (!control) continue;
        if (control->Tag < 0) control->Tag = -control->Tag;
        else control->SetEnabled(true);
    }
}

// Reads the pane's settings, saves a copy of the picture with them, and shows the outcome. The
// settings have to be read before DisableForRun, which hides some controls from PaneControl and
// switches off the quality bar. Past that point exceptions are caught, so EnableAfterRun is
// reached after a failed save too.
void TSaveOptimForm::RunPreview(TControl* sender, int i) {
    auto* type = dynamic_cast<TComboBox*>(PaneControl(sender, kType));
    GFXFile* format = type ? TypeFormat(type->ItemIndex()) : nullptr;
    if (!format || !ActiveImage || !PaneDocs[i]) return;
    GFXSaveParams params;
    std::string folder;
    try {
        folder = tempFolder_.Path();
    } catch (const EStreamError&) {
        return;
    }
    // Deleted under its old name: after a change of type the new file has another extension and
    // would not replace it.
    DeleteFileNamed(TempNames[i]);
    // The third pane with the filter "*.JPG;*.JPEG" writes to "2.JPG", so the panes do not
    // overwrite one another's files.
    TempNames[i] = folder + std::to_string(i) + optim::PreviewExtension(*format);

    const int code = DepthCode(sender);
    // Grey is code -8 in the list but 8 bits plus the grey flag in the parameters. The adaptive -1
    // is passed on as it is.
    const int8_t bpp = int8_t(code == -8 ? 8 : code);
    params.bpp = bpp;
    params.grey = code == -8;
    int value = 0;
    GetPaneControl(sender, kQSC, &value);
    params.quality = uint8_t(value);
    GetPaneControl(sender, kInterl, &value);
    params.interlaced = value != 0;
    int limitOn = 0, limit = 0;
    GetPaneControl(sender, kLimitCB, &limitOn);
    GetPaneControl(sender, kLimitED, &limit);
    // 0 stands for no limit, the same meaning TypeComboChange gives to a saved colours value.
    params.colours = int16_t(limitOn ? limit : 0);
    GetPaneControl(sender, kDither, &value);
    params.dither = value != 0;
    GetPaneControl(sender, kTransp, &value);
    params.transparent = value != 0;
    TControl* qualityBar = PaneControl(sender, kQSC);
    // TypeComboChange enables the quality bar for lossy formats alone, so its state answers the
    // question here.
    const bool lossy = qualityBar && qualityBar->Enabled();

    DisableForRun(sender);
    SetPaneState(i, kPaneRunning);
    OptimCancel = false;
    int result = kSaveWriteError;
    {
        ProgressCallbacksKept kept;
        GFXFile::SetProgFunc(OptimProgressStart, OptimProgressStep, OptimProgressEnd);
        try {
            // The save clears the tag bits of what it writes: it gets a copy.
            UDBuffer copy;
            if (!copy.Alloc({ActiveImage->Width(), ActiveImage->Height()})) throw EOutOfMemory();
            copy.Copy(*ActiveImage, {copy.bounds.left + ActiveImage->bounds.left,
                                     copy.bounds.top + ActiveImage->bounds.top},
                      0xFFFFFFFF);
            copy.keyColour = ActiveImage->keyColour;
            result = SavePreview(TempNames[i], &copy, &params);
            // A dialog that was cancelled or asked to close during the save needs no picture, so
            // loading is skipped.
            if (result == kSaved && !closeAfterRun_ && ModalResult == mrNone) {
                if (bpp < 24 || lossy) {
                    // The load's result replaces the save's, so a file that cannot be read back is
                    // not offered for acceptance.
                    result = LoadImageFile(PaneDocs[i].get(), TempNames[i], 0, true);
                    // The view keeps a scaled copy of what it showed.
                    PreviewBuf[i]->SetBuffer(nullptr);
                    PreviewBuf[i]->SetBuffer(PaneDocs[i].get());
                } else {
                    PaneDocs[i]->Copy(*ActiveImage, {PaneDocs[i]->bounds.left + ActiveImage->bounds.left,
                                                     PaneDocs[i]->bounds.top + ActiveImage->bounds.top},
                                      0xFFFFFFFF);
                    // Shown as the file holds it: holes white where it has no transparency.
                    PaneDocs[i]->keyColour = ActiveImage->keyColour;
                    if (!(params.transparent && format->keepsTransparency)) {
                        holes::Flatten(*PaneDocs[i], holes::Key(ActiveImage->keyColour));
                        PaneDocs[i]->keyColour.reset();
                    }
                }
                PreviewBuf[i]->Invalidate();
            }
        } catch (const std::exception&) {
            result = kSaveWriteError;
        }
        // Hides the bar even when the save threw before reaching its own end callback.
        OptimProgressEnd();
    }
    // A failed save and a file whose size cannot be had both end as a negative number, which
    // clears the size text and returns the button to previewing.
    const int64_t size = result == kSaved ? FileSize(TempNames[i]) : -1;
    if (size >= 0) {
        SetPaneControl(sender, kSize, kSetValue, LangText("SOSize") + ": " + std::to_string(size));
        SetPaneState(i, kPaneShown);
    } else {
        SetPaneControl(sender, kSize, kSetValue, std::string());
        SetPaneState(i, kPaneReady);
    }
    EnableAfterRun();
    // Takes up the close that OnCloseQuery put off. The pane has left the running state by now, so
    // this time the query lets it through.
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        Close();
    }
}

// The three progress functions reach the dialog through SaveOptimForm and leave the bar alone when
// there is none.
void OptimProgressStart() {
    if (!SaveOptimForm) return;
    SaveOptimForm->ProgressBar->Show();
    SaveOptimForm->ProgressBar->SetPosition(0);
    SaveOptimForm->ProgressBar->SetMax(100);
}

bool OptimProgressStep(int percent) {
    const unsigned now = GetTickCount();
    // Redraws the bar at most about ten times a second. The unsigned difference stays right when
    // the tick count wraps: from 0xFFFFFFF0 to 50 it is 66.
    if (SaveOptimForm && now - OptimBarTick > 100) {
        OptimBarTick = now;
        SaveOptimForm->ProgressBar->SetPosition(percent);
    }
    // Without this the dialog would not react during a save, and neither a cancel click nor Escape
    // could take effect.
    if (Application) Application->ProcessMessages();
    // A close asked for meanwhile ends the run first.
    return !OptimCancel && !(SaveOptimForm && SaveOptimForm->ModalResult != mrNone);
}

void OptimProgressEnd() {
    if (SaveOptimForm) SaveOptimForm->ProgressBar->Hide();
}

// Computes size and position from the first pane and gives them to all four views, so that each
// shows the same part of the picture. PaneDocs is empty after a failed allocation, and then there
// is nothing to place.
void TSaveOptimForm::ApplyPreviewZoom() {
    if (!PaneDocs[0]) return;
    const int width = PaneDocs[0]->Width(), height = PaneDocs[0]->Height();
    // The corrected value is stored, so zooming a tiny picture out from 100 leaves PreviewZoom at
    // 100 instead of drifting below what is shown.
    PreviewZoom = optim::ShownZoom(PreviewZoom, width, height);
    const int cx = SBox[0]->ClientWidth() / 2, cy = SBox[0]->ClientHeight() / 2;
    const int w = optim::ZoomedExtent(width, PreviewZoom), h = optim::ZoomedExtent(height, PreviewZoom);
    const int left = optim::ZoomedOrigin(PreviewBuf[0]->Left(), cx, PreviewZoom, LastPreviewZoom, w, PaneWidth);
    const int top = optim::ZoomedOrigin(PreviewBuf[0]->Top(), cy, PreviewZoom, LastPreviewZoom, h,
                                        optim::kBoxHeight);
    for (TBuffer* view : PreviewBuf) {
        view->SetZoom(PreviewZoom + 65536 * 100);
        view->SetBounds(left, top, w, h);
        view->Invalidate();
    }
    ZoomLab->SetCaption(std::to_string(PreviewZoom) + " %");
    ZoomLab->SetLeft(ExpandBtn->Left() - ZoomLab->Width() - 6);
    // The next zoom change scales the origin from this value, so it may change only after the
    // origins above are computed.
    LastPreviewZoom = PreviewZoom;
}

// Moves all views to the position PannedOrigin allows for the first one. At a limit nothing
// changes and the repaint is skipped.
void TSaveOptimForm::PanPreviews(int dx, int dy) {
    const TBuffer* reference = PreviewBuf[0];
    const int w = reference->Width(), h = reference->Height();
    const int left = optim::PannedOrigin(reference->Left(), dx, w, PaneWidth);
    const int top = optim::PannedOrigin(reference->Top(), dy, h, optim::kBoxHeight);
    if (left == reference->Left() && top == reference->Top()) return;
    for (TBuffer* view : PreviewBuf) view->SetBounds(left, top, w, h);
    // Paints at once instead of waiting for the queue to empty, so the four previews follow a drag
    // together.
    for (TScrollBox* box : SBox)
        if (box->HandleAllocated()) UpdateWindow(box->Handle());
}

void TSaveOptimForm::PreviewBufMouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
    Dragging = true;
    DragX = x;
    DragY = y;
    if (Screen) Screen->SetCursor(kGrabCursor);
}

void TSaveOptimForm::PreviewBufMouseMove(TObject*, TShiftState, int x, int y) {
    // Mouse positions are relative to the view, which moves along. Grabbed at 100 and dragged to
    // 110, the view shifts by 10 and the pointer is at 100 again, so DragX and DragY must keep the
    // grab point.
    if (Dragging) PanPreviews(x - DragX, y - DragY);
}

void TSaveOptimForm::PreviewBufMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    Dragging = false;
    if (Screen) Screen->SetCursor(crDefault);
}

// A focused limit box changes the keys: the arrows are left to it, and Escape first takes the
// focus away instead of cancelling. Handled keys are set to 0 so that no control acts on them as
// well.
void TSaveOptimForm::FormKeyDown(TObject*, WORD& key, TShiftState) {
    TRxSpinEdit* focusedLimit = nullptr;
    for (TBuffer* view : PreviewBuf)
        if (auto* spin = dynamic_cast<TRxSpinEdit*>(PaneControl(view, kLimitED)); spin && spin->Focused())
            focusedLimit = spin;
    switch (key) {
    case VK_ESCAPE:
        if (focusedLimit) ::SetFocus(Handle());
        else ModalResult = mrCancel;
        break;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        if (focusedLimit) return;
        // The arrows move the view, not the picture: Left shifts the picture 16 pixels to the
        // right and uncovers what lies to its left.
        PanPreviews(key == VK_LEFT ? kPanStep : key == VK_RIGHT ? -kPanStep : 0,
                    key == VK_UP ? kPanStep : key == VK_DOWN ? -kPanStep : 0);
        break;
    case VK_ADD:
        PreviewZoom = optim::ZoomIn(PreviewZoom);
        ApplyPreviewZoom();
        break;
    case VK_SUBTRACT:
        PreviewZoom = optim::ZoomOut(PreviewZoom);
        ApplyPreviewZoom();
        break;
    default: return;
    }
    key = 0;
}

// Hides or shows the right-hand panes. The window changes by one group box and its gap, 165 + 4 =
// 169, because the widened left boxes take over the hidden boxes' area. Hidden panes keep their
// settings, and FormClose stores them too.
void TSaveOptimForm::ExpandBtnClick(TObject*) {
    const int step = ImgBox[2]->Width() + kBoxGap;
    const bool show = !Expanded;
    for (TControl* c : {static_cast<TControl*>(ImgBox[2]), static_cast<TControl*>(ImgBox[3]),
                        static_cast<TControl*>(SBox[2]), static_cast<TControl*>(SBox[3])})
        c->SetVisible(show);
    ExpandBtn->SetCaption(show ? "<<" : ">>");
    SetWidth(Width() + (show ? step : -step));
    PaneWidth = show ? optim::kBoxWidth : optim::kWideBoxWidth;
    SBox[0]->SetWidth(PaneWidth);
    SBox[1]->SetWidth(PaneWidth);
    // The zoom is unchanged, so this just centres or limits the previews for the new PaneWidth,
    // which has to be set by now.
    ApplyPreviewZoom();
    Expanded = show;
}

void TSaveOptimForm::HelpBtnClick(TObject*) {
    if (Application) Application->HelpCommand(HELP_CONTEXT, ULONG_PTR(HelpContext));
}

void TSaveOptimForm::FormClose(TObject*, TCloseAction& action) {
    OptimLeft = Left();
    OptimTop = Top();
    for (std::string& name : TempNames) DeleteFileNamed(name);
    // A cancelled dialog leaves the stored settings as they were, and so does one whose FormCreate
    // did not finish.
    if (ModalResult == mrOk && created_) {
        for (int i = 0; i < 4; ++i) {
            TObject* pane = PreviewBuf[i];
            OptimPaneSetting& s = OptimPaneSettings[i];
            GetPaneControl(pane, kType, &s.typeIndex);
            GetPaneControl(pane, kDepth, &s.depth);
            GetPaneControl(pane, kLimitCB, &s.limitOn);
            GetPaneControl(pane, kLimitED, &s.limit);
            GetPaneControl(pane, kDither, &s.dither);
            GetPaneControl(pane, kTransp, &s.transparent);
            GetPaneControl(pane, kInterl, &s.interlaced);
            GetPaneControl(pane, kQSC, &s.quality);
        }
        OptimChoice = OptimPaneSettings[ChosenPane];
        // Replaces the list position copied above with the depth code, which can be understood
        // without the pane's list.
        OptimChoice.depth = DepthCode(PreviewBuf[ChosenPane]);
    }
    // The form is merely hidden because RunSaveOptimiser owns it. Freeing it on close would
    // destroy it twice.
    action = caHide;
}

// Returns true when the user accepted a pane, whose settings are then in OptimChoice. An absent or
// empty picture gives false without a dialog. The global pointer is set before DoCreate, and the
// form's destructor resets it.
bool RunSaveOptimiser() {
    if (!ActiveImage || ActiveImage->Empty()) return false;
    auto form = std::make_unique<TSaveOptimForm>(Application);
    SaveOptimForm = form.get();
    form->DoCreate();
    const bool accepted = form->ShowModal() == mrOk;
    form.reset();
    return accepted;
}
