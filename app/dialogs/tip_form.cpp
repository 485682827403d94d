/*
 * Shows a tip in a modal tool window that is built anew for each showing. ShowTipOfTheDay
 * constructs the form, whose constructor makes the controls and then calls FormCreate, which
 * translates the captions, fits the bottom row, loads a tip through NextTipBtnClick and sets the
 * position. What must outlast a form lives in globals: reading a tip moves TODIndex on, and
 * FormDestroy stores TipLeft, TipTop and ShowTOD for the next form.
 */
#include "dialogs/tip_form.h"

#include <algorithm>
#include <vector>

#include "application.h"
#include "file_label.h"
#include "lang/lang.h"
#include "make.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "shell/private_messages.h"
#include "shell/program_folder.h"
#include "stream.h"

int TipLeft = -1, TipTop = 0;

namespace {

// A light bulb, 32 x 32, drawn from a few shapes.
void DrawBulb(TBitmap& picture) {
    constexpr int kSide = 32;
    std::vector<uint32_t> pixels(kSide * kSide, 0xFFFFFF);
    auto put = [&](int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < kSide && y < kSide) pixels[size_t(y * kSide + x)] = c;
    };
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // The glass is a disc around (16, 12), chosen by squared distance: up to 16 is the
            // bright core (radius 4), up to 81 the body (radius 9), up to 100 the dark rim.
            const int dx = x - 16, dy = y - 12;
            const int d = dx * dx + dy * dy;
            if (d <= 81) put(x, y, d <= 16 ? 0xFFFFC0 : 0xFFE040);
            else if (d <= 100) put(x, y, 0x806000);
        }
    // Drawn after the disc, whose rim reaches down to row 22, so that the socket covers its lowest
    // rows.
    for (int y = 21; y <= 28; ++y)
        for (int x = 12; x <= 20; ++x) put(x, y, (y % 2) ? 0x808080 : 0xC0C0C0);
    for (int x = 14; x <= 18; ++x) put(x, 29, 0x404040);
    picture.LoadFromPixels(kSide, kSide, pixels.data());
}

// A caption as the control shows it: "&" marks the next letter, "&&" is one "&".
std::string ShownCaption(const std::string& caption) {
    std::string shown;
    for (size_t i = 0; i < caption.size(); ++i) {
        // Skipping the mark and taking the next letter unseen turns "A&&B" into "A&B". A lone "&"
        // at the very end has no letter to mark and is kept.
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        shown += caption[i];
    }
    return shown;
}

}  // namespace

std::string TipsFileName() { return ProgramFolder() + LangText("TODFile"); }

TTipForm::TTipForm(TComponent* owner) : TForm(owner) {
    Name = "TipForm";
    SetCaption("Tip of the Day");
    SetBorderStyle(bsToolWindow);
    MaximizeBox = false;
    MinimizeBox = false;
    // The form sees keys before the focused control does, which lets Escape work wherever the
    // focus is.
    KeyPreview = true;
    SetClientWidth(380);
    SetClientHeight(228);

    TipPic = Make<TImage>(this, this, "TipPic", 12, 12, 32, 32);
    DrawBulb(TipPic->Picture);
    WelcomeLab = Make<TLabel>(this, this, "WelcomeLab", 56, 18, 300, 20);
    WelcomeLab->SetCaption("Welcome to Quillix");
    TipFrame = Make<TPanel>(this, this, "TipFrame", 56, 44, 294, 148);
    TipFrame->BevelOuter = bvLowered;
    TipFrame->SetColor(clWhite);
    TipText = Make<TLabel>(this, TipFrame, "TipText", 4, 4, 286, 140);
    TipText->WordWrap = true;
    TipText->SetColor(clWhite);

    CloseBtn = Make<TButton>(this, this, "CloseBtn", 290, 198, 80, 24);
    CloseBtn->SetCaption("&Close");
    CloseBtn->ModalResult = mrOk;
    CloseBtn->SetDefault(true);
    ShowTipsCB = Make<TCheckBox>(this, this, "ShowTipsCB", 12, 201, 130, 20);
    ShowTipsCB->SetCaption("&Show Tips on Startup");
    NextTipBtn = Make<TButton>(this, this, "NextTipBtn", 146, 198, 68, 24);
    NextTipBtn->SetCaption("&Next Tip");
    NextTipBtn->OnClick = [this](TObject* s) { NextTipBtnClick(s); };
    HelpBtn = Make<TButton>(this, this, "HelpBtn", 218, 198, 68, 24);
    HelpBtn->SetCaption("&Help");
    HelpBtn->OnClick = [this](TObject* s) { HelpBtnClick(s); };
    HelpBtn->SetEnabled(false);  // until a tip names its help page

    Cap = new TMarsCaption(this, this);
    Cap->Name = "Cap";
    Cap->Caption = "Tip of the Day";
    Cap->NumColors = 128;

    OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
    // Each showing is a fresh form: its window goes when it closes.
    OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    OnShow = [this](TObject*) {
        if (CloseBtn->HandleAllocated()) SetFocus(CloseBtn->Handle());
    };
    // Comes last because FormCreate uses the check box, the buttons and Cap made above.
    FormCreate(this);
}

TTipForm::~TTipForm() { FormDestroy(this); }

// A tool window with only the close box.
void TTipForm::CreateParams(CreateParamsRec& params) {
    TForm::CreateParams(params);
    params.style &= ~DWORD(WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
}

void TTipForm::FormCreate(TObject*) {
    if (Lang) TranslateForm(Lang, "[TipForm]");
    // Must follow the translation, since the widths depend on the captions, and precede the
    // centring below, which uses the form's final width.
    FitBottomRow();
    Cap->ActiveEndColor = ActiveCaptionColor;
    Cap->InactiveEndColor = InactiveCaptionColor;
    ShowTipsCB->SetChecked(ShowTOD);
    NextTipBtnClick(nullptr);
    if (TipLeft == -1) {
        SetLeft((WorkArea.right - WorkArea.left - Width()) / 2);
        SetTop((WorkArea.bottom - WorkArea.top - Height()) / 2);
    } else {
        SetLeft(TipLeft);
        SetTop(TipTop);
    }
}

// The check box as wide as its box and caption, the buttons after it; a
// caption longer than the room the buttons leave widens the form.
void TTipForm::FitBottomRow() {
    constexpr int kGap = 4, kBoxToText = 6, kMargin = 10;
    ShowTipsCB->SetWidth(GetSystemMetrics(SM_CXMENUCHECK) + kBoxToText + LabelTextWidth(ShownCaption(ShowTipsCB->Caption())) +
                         kGap);
    // With the check box at 12 and 130 wide the buttons stay at 146, 218 and 290, and the client
    // width at 380. A box 150 wide moves them to 166, 238 and 310; x ends at 394 and the client
    // width becomes 394 - 4 + 10 = 400.
    int x = std::max(NextTipBtn->Left(), ShowTipsCB->Left() + ShowTipsCB->Width() + kGap);
    for (TButton* b : {NextTipBtn, HelpBtn, CloseBtn}) {
        b->SetLeft(x);
        x += b->Width() + kGap;
    }
    SetClientWidth(std::max(ClientWidth(), x - kGap + kMargin));
}

void TTipForm::FormDestroy(TObject*) {
    TipLeft = Left();
    TipTop = Top();
    // The box was set from ShowTOD, so a form that is never shown writes the same value back.
    ShowTOD = ShowTipsCB->Checked();
}

// Reads the file afresh on each call. Both failures return before the form is touched, so a tip
// already on show stays and hasTip_ keeps its value.
void TTipForm::NextTipBtnClick(TObject*) {
    const std::string fileName = TipsFileName();
    std::string contents;
    try {
        contents = ReadTipsFile(fileName);
    } catch (const EStreamError&) {
        LangMessageBoxWith("NoTOD", fileName, "Err", MB_ICONEXCLAMATION);
        return;
    }
    const std::optional<Tip> tip = ReadTip(contents, TODIndex);
    if (!tip) {
        LangMessageBoxWith("NoTips", fileName, "Err", MB_ICONEXCLAMATION);
        return;
    }
    HelpContext = tip->helpContext;
    HelpBtn->SetEnabled(tip->helpContext != 0);
    TipText->SetCaption(tip->text);
    hasTip_ = true;
}

void TTipForm::HelpBtnClick(TObject*) {
    if (Application) Application->HelpCommand(HELP_CONTEXT, ULONG_PTR(HelpContext));
}

void TTipForm::FormKeyDown(TObject*, WORD& key, TShiftState) {
    if (key == VK_ESCAPE) {
        // A zeroed key counts as handled and goes no further to the focused control.
        key = 0;
        ModalResult = mrOk;
    }
}

// The Help menu's command and the start-up message: a fresh form each time.
void ShowTipOfTheDay() {
    // The constructor already tries to load a tip, so HasTip is settled before ShowModal.
    TTipForm form(Application);
    // Without a tip to show the message said why; an empty form would not.
    if (form.HasTip()) form.ShowModal();
}

void TMainForm::Tod1Click(TObject*) { ShowTipOfTheDay(); }
