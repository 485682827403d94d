/*
 * Runs a modal colour picker in which the three RGB bars hold the colour and everything else
 * follows them. Input from the number edits, the hue bar or the square is turned into bar
 * positions, and the bars' change events end in ValChange, which colours the target swatch,
 * refreshes the tools and redraws the square. ColorBusy and Tracking stop these events from
 * feeding back into the control that started them. EditColor stores the opening colour in the
 * Result fields, OkBtnClick overwrites it with the chosen one, and FormClose applies whichever is
 * there.
 */
#include "palette/colour_dialog.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "application.h"
#include "input/colour_keys.h"
#include "input/key_dispatch.h"
#include "lang/lang.h"
#include "make.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "stream.h"
#include "view/view_control.h"

Buffer PickerBuffer;
int SVPointX = 0, SVPointY = 0;
int ColorBusy = 0;

namespace {

constexpr int kHelpContext = 1000;
constexpr int kBarTop = 22, kBarHeight = 114, kBarWidth = 17;
// The three colour bars' labels are centred on these columns.
constexpr int kColumnCentre[3] = {156, 197, 238};

uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// Marks a handler busy while it moves the other controls; only the handler
// that set the mark clears it, so that nested change events see it throughout.
class BusyScope {
public:
    // owner_ is settled before ColorBusy changes. A nested scope finds a nonzero code, keeps it
    // and leaves the clearing to the outer one.
    explicit BusyScope(int code) : owner_(ColorBusy == 0) {
        if (owner_) ColorBusy = code;
    }
    ~BusyScope() {
        if (owner_) ColorBusy = 0;
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool owner_;
};

}  // namespace

// The weights add up to 100, so 12800 is a brightness of 128 out of 255. Pure red gives 30 * 255 =
// 7650 and a white marker, pure green 59 * 255 = 15045 and a black one.
uint32_t SVMarkerColour(uint32_t current) {
    const int r = int(current >> 16 & 0xFF), g = int(current >> 8 & 0xFF), b = int(current & 0xFF);
    return 30 * r + 59 * g + 11 * b < 12800 ? 0xFFFFFF : 0x000000;
}

void DrawSVSquare(Buffer& square, int hue, int saturation, int value, uint32_t current) {
    if (square.Empty()) return;
    hue = std::clamp(hue, 0, 359);
    // The sector says which component stays at the full value v and which falls to the lowest;
    // fraction places the hue inside it. Hue 90 is sector 1 with fraction 30: green stays at v,
    // blue falls by the full step and red by half of it.
    const int sector = hue / 60;
    const int fraction = hue % 60;
    const int side = std::min({kSVSquareSide, square.Width(), square.Height()});
    for (int y = 0; y < side; ++y) {
        const int v = 2 * y;
        // Along the row the saturation grows by 2 per column: the lowest
        // component falls by 2v/255 per column, the two others by their share
        // of it (16.16 fixed point).
        const int64_t fall = int64_t(2 * v) * 65536 / 255;
        const int64_t fallQ = fall * fraction / 60;
        const int64_t fallT = fall - fallQ;
        const int64_t top = int64_t(v) << 16;
        int64_t p = top, q = top, t = top;
        uint32_t* row = square.At(square.bounds.left, square.bounds.top + y);
        for (int x = 0; x < side; ++x) {
            const int P = int(p >> 16), Q = int(q >> 16), T = int(t >> 16);
            uint32_t colour;
            switch (sector) {
            case 0: colour = Rgb(v, T, P); break;
            case 1: colour = Rgb(Q, v, P); break;
            case 2: colour = Rgb(P, v, T); break;
            case 3: colour = Rgb(P, Q, v); break;
            case 4: colour = Rgb(T, P, v); break;
            default: colour = Rgb(v, P, Q); break;
            }
            row[x] = colour;
            p -= fall, q -= fallQ, t -= fallT;
        }
    }
    const int mx = std::clamp(saturation / 2, 0, side - 1), my = std::clamp(value / 2, 0, side - 1);
    *square.At(square.bounds.left + mx, square.bounds.top + my) = SVMarkerColour(current);
}

int ParseColourComponent(const std::string& text, bool hex) {
    // One number and nothing after it: a trailing blank or letter refuses it.
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && (*first == ' ' || *first == '\t')) ++first;
    // from_chars takes neither leading blanks nor a plus sign, so both are passed over here.
    if (first < last && *first == '+') ++first;
    int value = -1;
    auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
    // Empty text, a number too large for an int and leftover characters such as the x in "0x1F"
    // end here.
    if (error != std::errc() || end != last) return -1;
    // A minus sign gets through from_chars, so the range is tested at both ends.
    return value >= 0 && value <= 255 ? value : -1;
}

std::string ColourComponentText(int value, bool hex) {
    char text[16];
    if (hex) std::snprintf(text, sizeof text, "%02X", unsigned(value & 0xFF));
    else std::snprintf(text, sizeof text, "%d", value);
    return text;
}

TColorSel::TColorSel(TComponent* owner) : TForm(owner) {
    Name = "ColorSel";
    SetCaption("Colour");
    MakeToolDialog(kHelpContext, true);
    SetClientWidth(262);
    SetClientHeight(200);

    HSVBuf = Make<TBuffer>(this, this, "HSVBuf", 6, 8, kSVSquareSide, kSVSquareSide);
    HSVBuf->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { HSVBufMouseDown(s, b, sh, x, y); };
    HSVBuf->OnMouseMove = [this](TObject*, TShiftState, int x, int y) { StoreSVVal(x, y); };
    HSVBuf->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { HSVBufMouseUp(s, b, sh, x, y); };
    HSVBuf->OnClick = [this](TObject*) { SVChange(); };

    HVal = Make<TScrollBar>(this, this, "HVal", 6, 140, kSVSquareSide, 16);
    HVal->SetKind(sbHorizontal);
    HVal->SetRange(0, 359);
    HVal->LargeChange = 30;
    HVal->OnChange = [this](TObject* s) { HValChange(s); };

    TScrollBar** bars[3] = {&Red, &Green, &Blue};
    TEdit** edits[3] = {&RedEdit, &GreenEdit, &BlueEdit};
    TLabel** labels[3] = {&RedLab, &GreenLab, &BlueLab};
    const char* names[3] = {"Red", "Green", "Blue"};
    for (int i = 0; i < 3; ++i) {
        const int centre = kColumnCentre[i];
        *labels[i] = Make<TLabel>(this, this, std::string(names[i]) + "Lab", centre - 19, 6, 38, 14);
        (*labels[i])->SetCaption(names[i]);
        *bars[i] = Make<TScrollBar>(this, this, names[i], centre - kBarWidth / 2, kBarTop, kBarWidth, kBarHeight);
        (*bars[i])->SetKind(sbVertical);
        (*bars[i])->SetRange(0, 255);
        (*bars[i])->LargeChange = 16;
        (*bars[i])->OnChange = [this](TObject* s) { ValChange(s); };
        *edits[i] = Make<TEdit>(this, this, std::string(names[i]) + "Edit", centre - 18, 140, 36, 20);
        (*edits[i])->SetMaxLength(3);
        (*edits[i])->OnChange = [this](TObject* s) { ColEditExit(s); };
        (*edits[i])->OnExit = [this](TObject* s) { ColEditExit(s); };
    }

    OkBtn = Make<TButton>(this, this, "OkBtn", 6, 168, 78, 24);
    OkBtn->SetCaption("&Ok");
    OkBtn->SetDefault(true);
    OkBtn->OnClick = [this](TObject* s) { OkBtnClick(s); };
    CancelBtn = Make<TButton>(this, this, "CancelBtn", 92, 168, 78, 24);
    CancelBtn->SetCaption("&Cancel");
    CancelBtn->Cancel = true;
    CancelBtn->OnClick = [this](TObject* s) { Cancelled(s); };
    HelpBtn = Make<TButton>(this, this, "HelpBtn", 178, 168, 78, 24);
    HelpBtn->SetCaption("&Help");
    HelpBtn->OnClick = [this](TObject* s) { HelpBtnClick(s); };

    Cap = new TMarsCaption(this, this);
    Cap->Name = "Cap";
    Cap->NumColors = 128;

    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
    // FormCreate needs HSVBuf and Cap, so it runs after both are made. A repeated call keeps the
    // buffer that is already allocated.
    FormCreate(this);
}

TColorSel::~TColorSel() { FormDestroy(this); }

// A tool window with only the close box.
void TColorSel::CreateParams(CreateParamsRec& params) {
    TForm::CreateParams(params);
    params.style &= ~DWORD(WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
}

void TColorSel::FormCreate(TObject*) {
    if (PickerBuffer.Empty() && !PickerBuffer.Alloc({kSVSquareSide, kSVSquareSide})) throw EOutOfMemory();
    HSVBuf->SetBuffer(&PickerBuffer);
    Cap->ActiveEndColor = ActiveCaptionColor;
    Cap->InactiveEndColor = InactiveCaptionColor;
}

void TColorSel::FormDestroy(TObject*) {
    if (HSVBuf) HSVBuf->SetBuffer(nullptr);
    PickerBuffer.Free();
}

uint32_t TColorSel::BarColour() const {
    return Rgb(255 - Red->Position(), 255 - Green->Position(), 255 - Blue->Position());
}

int TColorSel::EditColor(TControl* target, const std::string& title) {
    Target = target;
    std::string caption = title;
    if (caption.empty() && MainForm) {
        if (target == MainForm->DrawCol) caption = LangText("SelDrawCol");
        else if (target == MainForm->BackCol) caption = LangText("SelBackCol");
    }
    if (!caption.empty()) {
        SetCaption(caption);
        Cap->Caption = caption;
    }
    // The labels' captions may have been translated to other widths.
    TLabel* labels[3] = {RedLab, GreenLab, BlueLab};
    for (int i = 0; i < 3; ++i) labels[i]->SetLeft(kColumnCentre[i] - labels[i]->Width() / 2);

    const uint32_t pixel = target ? PixelOfColor(target->Color()) : 0;
    const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
    {
        // Only the last bar reports its change; ValChange runs once below.
        TNotifyEvent redChange = std::move(Red->OnChange), greenChange = std::move(Green->OnChange);
        TNotifyEvent blueChange = std::move(Blue->OnChange);
        // Target is already set, so a report from the first bar would give the swatch a mix of the
        // new red and the previous green and blue.
        Red->SetPosition(255 - r);
        Green->SetPosition(255 - g);
        Blue->SetPosition(255 - b);
        Red->OnChange = std::move(redChange), Green->OnChange = std::move(greenChange);
        Blue->OnChange = std::move(blueChange);
    }
    // Until OkBtnClick replaces them these hold the opening colour, which is what FormClose puts
    // back when the dialog closes without Ok.
    ResultRed = Red->Position(), ResultGreen = Green->Position(), ResultBlue = Blue->Position();
    // The edits are filled after the bars: their change events run ColEditExit, which then finds
    // the bars already at these numbers.
    RedEdit->SetText(ColourComponentText(r, ColorInHex));
    GreenEdit->SetText(ColourComponentText(g, ColorInHex));
    BlueEdit->SetText(ColourComponentText(b, ColorInHex));
    // Blue stands in as the sender; this one call sets the hue bar, the Tag and the square for the
    // whole colour.
    ValChange(Blue);
    return ShowModal();
}

// Runs when a bar moves, whether by hand, from an edit or through SetBars. The colour is read from
// all three bars; the sender decides just which edit is updated.
void TColorSel::ValChange(TObject* sender) {
    const uint32_t colour = BarColour();
    if (Target) Target->SetColor(ColorOfPixel(colour));
    RefreshToolColors();
    // Comparing numbers instead of texts leaves half-typed input alone: a hexadecimal 7 moves the
    // bar to 248, and the edit keeps "7" instead of turning into "07".
    if (TEdit* edit = EditOf(sender)) {
        const auto* bar = static_cast<TScrollBar*>(sender);
        const std::string text = ColourComponentText(255 - bar->Position(), ColorInHex);
        // The edit's own change event must not move the bar back.
        if (ParseColourComponent(edit->Text(), ColorInHex) != 255 - bar->Position()) edit->SetText(text);
    }
    int hue = 0;
    RGBToHSV(int(colour >> 16 & 0xFF), int(colour >> 8 & 0xFF), int(colour & 0xFF), &hue, &Saturation, &Value);
    // The hue bar follows when a colour bar or an edit began the change. During a change begun on
    // the hue bar or the square it stays put, since a grey or rounded colour may not give the same
    // hue back.
    if (ColorBusy == 0 && !Tracking) {
        // Code 3 makes the HValChange raised by this move skip SetBars.
        BusyScope busy(3);
        HVal->SetPosition(hue);
    }
    // Hue, saturation and value travel with the swatch in one number: 120, 255 and 128 give
    // 0x78FF80.
    if (Target) Target->Tag = HVal->Position() << 16 | Saturation << 8 | Value;
    RedrawSquare();
}

void TColorSel::HValChange(TObject*) {
    if (ColorBusy == 0) {
        BusyScope busy(1);
        int r, g, b;
        // All three components are worked out before a bar moves, because the ValChange calls that
        // follow overwrite Saturation and Value.
        HSVToRGB(HVal->Position(), Saturation, Value, &r, &g, &b);
        SetBars(r, g, b);
    }
    RedrawSquare();
}

void TColorSel::StoreSVVal(int x, int y) {
    // A drag can leave the square; points outside count as the nearest edge.
    SVPointX = std::clamp(x, 0, kSVSquareSide - 1);
    SVPointY = std::clamp(y, 0, kSVSquareSide - 1);
    if (Tracking) SVChange();
}

void TColorSel::SVChange() {
    Saturation = 2 * SVPointX;
    Value = 2 * SVPointY;
    // The far corner reaches the full range.
    if (Saturation == 254 && Value == 254) Saturation = Value = 255;
    const int saturation = Saturation, value = Value;
    {
        // Code 2 holds the hue bar still also on a click, when Tracking may already be false.
        BusyScope busy(2);
        int r, g, b;
        HSVToRGB(HVal->Position(), saturation, value, &r, &g, &b);
        SetBars(r, g, b);
    }
    // The bars' colour may round to other figures; the square keeps the
    // point that was clicked.
    Saturation = saturation, Value = value;
    RedrawSquare();
}

void TColorSel::HSVBufMouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
    // Tracking goes first, so that the press itself already sets the colour through StoreSVVal.
    Tracking = true;
    StoreSVVal(x, y);
}

void TColorSel::HSVBufMouseUp(TObject*, TMouseButton, TShiftState, int, int) { Tracking = false; }

void TColorSel::ColEditExit(TObject* sender) {
    TScrollBar* bar = BarOf(sender);
    if (!bar) return;
    // Serves typing as well as leaving the edit. Empty or unfit text gives -1 and leaves the bar
    // where it is; a valid 200 moves it to 55, and ValChange does the rest.
    const int number = ParseColourComponent(static_cast<TEdit*>(sender)->Text(), ColorInHex);
    if (number >= 0) bar->SetPosition(255 - number);
}

void TColorSel::OkBtnClick(TObject*) {
    // FormClose paints the target from these, so they must hold the chosen colour before the form
    // closes.
    ResultRed = Red->Position(), ResultGreen = Green->Position(), ResultBlue = Blue->Position();
    ModalResult = mrOk;
    if (!Modal()) Close();
}

// The Result fields are left alone here, so that FormClose restores the opening colour.
void TColorSel::Cancelled(TObject*) {
    ModalResult = mrCancel;
    if (!Modal()) Close();
}

void TColorSel::FormClose(TObject*, TCloseAction&) {
    Tracking = false;
    if (Target) Target->SetColor(ColorOfPixel(Rgb(255 - ResultRed, 255 - ResultGreen, 255 - ResultBlue)));
    RefreshToolColors();
}

void TColorSel::FormKeyDown(TObject* sender, WORD& key, TShiftState) {
    if (key == VK_ESCAPE) {
        key = 0;
        Cancelled(sender);
    } else if (key == VK_RETURN) {
        key = 0;
        OkBtnClick(sender);
    }
}

void TColorSel::HelpBtnClick(TObject*) {
    if (Application) Application->HelpCommand(HELP_CONTEXT, ULONG_PTR(kHelpContext));
}

void TColorSel::RedrawSquare() {
    DrawSVSquare(PickerBuffer, HVal->Position(), Saturation, Value, BarColour());
    HSVBuf->Invalidate();
}

// A bar that moves raises ValChange at once, so the target passes through mixed colours until the
// last bar is set.
void TColorSel::SetBars(int r, int g, int b) {
    Red->SetPosition(255 - r);
    Green->SetPosition(255 - g);
    Blue->SetPosition(255 - b);
}

TEdit* TColorSel::EditOf(TObject* bar) const {
    if (bar == Red) return RedEdit;
    if (bar == Green) return GreenEdit;
    if (bar == Blue) return BlueEdit;
    return nullptr;
}

TScrollBar* TColorSel::BarOf(TObject* edit) const {
    if (edit == RedEdit) return Red;
    if (edit == GreenEdit) return Green;
    if (edit == BlueEdit) return Blue;
    return nullptr;
}

// The keys' and the swatches' way into the dialog.
void EditSwatchColour(TPanel* swatch) {
    if (ColorSel && swatch) ColorSel->EditColor(swatch);
}

void TMainForm::ActivateColorSel(TObject* sender) {
    if (sender == DrawCol) EditSwatchColour(DrawCol);
    else if (sender == BackCol) EditSwatchColour(BackCol);
}
