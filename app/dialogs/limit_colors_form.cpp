#include "dialogs/limit_colors_form.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "application.h"
#include "document/undo.h"
#include "lang/lang.h"
#include "make.h"
#include "palette.h"
#include "palette/limit_colors.h"
#include "palette/palette_bar.h"
#include "screen.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "text_fit.h"
#include "tool_manager/tool_base.h"
#include "view/view_control.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

uint8_t LimitDither = 1;
uint8_t LimitKeepBackground = 0;
int32_t LimitCount = 234;
int32_t LimitOperation = 0;
int32_t LimitFormLeft = -1;
int32_t LimitFormTop = 0;
TLimitColorsForm* LimitColorsForm = nullptr;
LimitUndoPush LimitColorsPush = &PushUndo;

namespace {
constexpr int kHelpContext = 1410;
constexpr uint32_t kNoKey = 0xFFFFFFFFu;
constexpr int kMinColours = 2;

// The hourglass for the length of the work, whatever way it ends.
class Hourglass {
public:
    Hourglass() {
        if (Screen) Screen->SetCursor(crHourGlass);
    }
    ~Hourglass() {
        if (Screen) Screen->SetCursor(crDefault);
    }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

TButton* MakeButton(TLimitColorsForm* form, const char* name, int left, const char* caption) {
    auto* button = Make<TButton>(form, form, name, left, 170, 62, 22);
    button->SetCaption(caption);
    return button;
}
}  // namespace

TLimitColorsForm::TLimitColorsForm(TComponent* owner) : TForm(owner) {
    Name = "LimitColorsForm";
    SetCaption(" ");
    SetBorderStyle(bsDialog);
    KeyPreview = true;
    HelpContext = kHelpContext;
    SetClientWidth(208);
    SetClientHeight(198);

    // Made in tab order: the buttons first.
    OkBtn = MakeButton(this, "OkBtn", 6, "&Ok");
    OkBtn->SetDefault(true);
    OkBtn->OnClick = [this](TObject* s) { OkBtnClick(s); };
    HelpBtn = MakeButton(this, "HelpBtn", 73, "&Help");
    HelpBtn->OnClick = [this](TObject* s) { HelpBtnClick(s); };
    CancelBtn = MakeButton(this, "CancelBtn", 140, "&Cancel");
    CancelBtn->Cancel = true;
    CancelBtn->ModalResult = mrCancel;

    LimitLab = Make<TLabel>(this, this, "LimitLab", 8, 10, 100, 16);
    LimitLab->SetCaption("Limit Colors to");
    ColorLimit = Make<TRxSpinEdit>(this, this, "ColorLimit", 126, 6, 74, 22);
    ColorLimit->SetMinValue(kMinColours);
    ColorLimit->SetMaxValue(MaxPaletteEntries);
    ColorLimit->SetValue(LimitCount);
    LimitLab->FocusControl = ColorLimit;
    SaveBgndCB = Make<TCheckBox>(this, this, "SaveBgndCB", 8, 36, 192, 17);
    SaveBgndCB->SetCaption("&Save Background Color");
    DitherCB = Make<TCheckBox>(this, this, "DitherCB", 8, 56, 192, 17);
    DitherCB->SetCaption("&Dither Image");
    Operation = Make<TRadioGroup>(this, this, "Operation", 6, 78, 196, 84);
    Operation->SetCaption("Operation");
    Operation->SetItems({"Put Colors to Fast Palette", "Use Fast Palette", "Create Fast Palette Only"});

    Cap = new TMarsCaption(this, this);
    Cap->Name = "Cap";
    Cap->Caption = "Limit Colors";
    Cap->NumColors = 64;

    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnShow = [this](TObject* s) { FormShow(s); };
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
}

TLimitColorsForm::~TLimitColorsForm() { FormDestroy(this); }

// Every text shows whole in the font in use: the check boxes and the
// operations take their texts' width, the number box moves right of its
// label, and the dialog grows to hold them, the buttons spread over it.
void TLimitColorsForm::FitToTexts() {
    const int right = std::max({ColorLimit->Left() + ColorLimit->Width(),
                                SaveBgndCB->Left() + CheckWidthFor(SaveBgndCB->Caption()),
                                DitherCB->Left() + CheckWidthFor(DitherCB->Caption()),
                                Operation->Left() + RadioGroupWidthFor(Operation->Caption(), Operation->Items()),
                                LimitLab->Left() + LabelWidthFor(LimitLab->Caption()) + 4 + ColorLimit->Width()});
    LimitLab->SetWidth(LabelWidthFor(LimitLab->Caption()));
    ColorLimit->SetLeft(right - ColorLimit->Width());
    for (TCheckBox* box : {SaveBgndCB, DitherCB}) box->SetWidth(right - box->Left());
    Operation->SetWidth(right - Operation->Left());
    const int width = std::max(ClientWidth(), right + 6);
    SetClientWidth(width);
    const int gap = (width - 2 * OkBtn->Left() - 3 * OkBtn->Width()) / 2;
    HelpBtn->SetLeft(OkBtn->Left() + OkBtn->Width() + gap);
    CancelBtn->SetLeft(width - OkBtn->Left() - CancelBtn->Width());
}

void TLimitColorsForm::FormCreate(TObject*) {
    if (Lang) TranslateForm(Lang, "[LimitColorsForm]");
    FitToTexts();
    DitherCB->SetChecked(LimitDither != 0);
    SaveBgndCB->SetChecked(LimitKeepBackground != 0);
    ColorLimit->SetValue(LimitCount);
    Operation->SetItemIndex(LimitOperation);
    if (LimitFormLeft == -1) {
        SetLeft((WorkArea.right - WorkArea.left - Width()) / 2);
        SetTop((WorkArea.bottom - WorkArea.top - Height()) / 2);
    } else {
        SetLeft(LimitFormLeft);
        SetTop(LimitFormTop);
    }
}

void TLimitColorsForm::FormShow(TObject*) {
    Cap->ActiveEndColor = ActiveCaptionColor;
    Cap->InactiveEndColor = InactiveCaptionColor;
}

void TLimitColorsForm::FormDestroy(TObject*) {
    LimitFormLeft = Left();
    LimitFormTop = Top();
}

uint32_t TLimitColorsForm::Key() const { return SaveBgndCB->Checked() ? BackgroundColourPixel() : kNoKey; }

// The holes of a picture stay holes and take none of the colours asked for:
// the pixels to map carry the temporary mark, the holes and a kept
// background colour do not, and only the background takes an entry. Without
// holes the background colour is the key, or there is none.
TLimitColorsForm::Keeping TLimitColorsForm::Keep(const UDBuffer& image) const {
    Keeping keep;
    if (!image.keyColour) {
        keep.key = Key();
        keep.first = keep.key == kNoKey ? 0 : 1;
        return keep;
    }
    keep.marked = true;
    keep.key = PixelTag::Mark;
    keep.holes = *image.keyColour & PixelTag::ColorMask;
    keep.background = BackgroundColourPixel() & PixelTag::ColorMask;
    keep.first = SaveBgndCB->Checked() && keep.background != keep.holes ? 1 : 0;
    return keep;
}

namespace {

// Marks the pixels a reduction maps (all but the kept colours) while it
// runs, and clears every mark after it.
class MappedMarks {
public:
    MappedMarks(Buffer& image, const TLimitColorsForm::Keeping& keep) : image_(image), on_(keep.marked) {
        if (!on_) return;
        for (int y = image.bounds.top; y <= image.bounds.bottom; ++y) {
            uint32_t* p = image.At(image.bounds.left, y);
            for (int x = image.bounds.left; x <= image.bounds.right; ++x, ++p) {
                const uint32_t c = *p & PixelTag::ColorMask;
                if (c != keep.holes && !(keep.first && c == keep.background)) *p |= PixelTag::Mark;
            }
        }
    }
    ~MappedMarks() {
        if (on_) image_.Bool(1, ~PixelTag::Mark);
    }
    MappedMarks(const MappedMarks&) = delete;
    MappedMarks& operator=(const MappedMarks&) = delete;

private:
    Buffer& image_;
    bool on_;
};

}  // namespace

// Builds n colours for the image, sizes the bar for them and fills it in the
// sorted order. Only the entries made are sorted, and kept colours stay in
// the first entries, the ones the mapping leaves out.
void TLimitColorsForm::BuildFastPalette(UDBuffer& image, int n, const Keeping& keep) {
    int made;
    if (keep.marked) {
        if (keep.first) {
            PaletteWork[0] = uint8_t(keep.background >> 16);
            PaletteWork[1] = uint8_t(keep.background >> 8);
            PaletteWork[2] = uint8_t(keep.background);
        }
        uint8_t* rest = PaletteWork + 3 * keep.first;
        made = keep.first + CreatePalette(image, rest, std::max(1, n - keep.first), keep.key, nullptr);
        KeepApartFromKey(rest, made - keep.first, keep.holes);
    } else {
        made = CreatePalette(image, PaletteWork, n, keep.key, nullptr);
    }
    made = std::clamp(made, 0, MaxPaletteEntries);
    BuildPaletteBar(MainForm, LimitBarSize(n), false);
    const int first = std::min(made, keep.first);
    SortLimitedPalette(PaletteWork + 3 * first, made - first);
    for (int i = 0; i < std::min(Palette, MaxPaletteEntries); ++i) {
        const uint8_t* e = PaletteWork + 3 * i;
        SetPaletteCell(MainForm, i, (int(e[0]) << 16) | (int(e[1]) << 8) | int(e[2]));
    }
}

void TLimitColorsForm::TakeFastPalette() {
    for (int i = 0; i < std::min(Palette, MaxPaletteEntries); ++i) {
        PaletteWork[3 * i] = uint8_t(PaletteColors[i] >> 16);
        PaletteWork[3 * i + 1] = uint8_t(PaletteColors[i] >> 8);
        PaletteWork[3 * i + 2] = uint8_t(PaletteColors[i]);
    }
}

void TLimitColorsForm::OkBtnClick(TObject*) {
    {
        Hourglass busy;
        std::memset(PaletteWork, 0, sizeof PaletteWork);
        const int n = std::clamp(int(std::trunc(ColorLimit->Value())), kMinColours, MaxPaletteEntries);
        const int operation = std::clamp(Operation->ItemIndex(), int(PutToBar), int(BarOnly));
        UDBuffer* image = ActiveImage;
        if (image != nullptr && !image->Empty()) {
            ToolSuspension suspended;
            const bool mapImage = operation != BarOnly;
            // A reduction that could not be undone is not made at all.
            if (!mapImage || LimitColorsPush(*image, "LimitCols", nullptr, -1, -1, -1, -1)) {
                const Keeping keep = Keep(*image);
                MappedMarks marks(*image, keep);
                if (operation == UseBar) TakeFastPalette();
                else BuildFastPalette(*image, n, keep);
                if (mapImage) {
                    // The bar's cells are all the colours there are: nothing
                    // maps onto an entry beyond them.
                    const int count = std::min({n, Palette, MaxPaletteEntries});
                    if (keep.marked) {
                        // The mapped pixels go onto the made entries, or onto
                        // any of the bar's, but never take the holes' key.
                        const int skip = operation == UseBar ? 0 : std::min(keep.first, count - 1);
                        KeepApartFromKey(PaletteWork + 3 * skip, count - skip, keep.holes);
                        Quantize(*image, PaletteWork + 3 * skip, count - skip, keep.key, DitherCB->Checked(), nullptr,
                                 0);
                    } else {
                        Quantize(*image, PaletteWork, count, keep.key, DitherCB->Checked(), nullptr, 0);
                    }
                    ++image->changes;
                    if (ActiveImageForm && ActiveImageForm->ShowBuf) ActiveImageForm->ShowBuf->Invalidate();
                }
            }
        }
        LimitDither = DitherCB->Checked();
        LimitKeepBackground = SaveBgndCB->Checked();
        LimitCount = n;
        LimitOperation = operation;
    }
    ModalResult = mrOk;
}

void TLimitColorsForm::FormKeyDown(TObject*, WORD& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    ModalResult = mrCancel;
    key = 0;
}

void TLimitColorsForm::HelpBtnClick(TObject*) {
    if (Application) Application->HelpCommand(HELP_CONTEXT, ULONG_PTR(HelpContext));
}

void TMainForm::LimitColors1Click(TObject*) {
    auto form = std::make_unique<TLimitColorsForm>(Application);
    LimitColorsForm = form.get();
    form->DoCreate();
    form->ShowModal();
    form.reset();
    LimitColorsForm = nullptr;
}
