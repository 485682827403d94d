/*
 * Runs the dialog in which the text tool's settings are edited, with TextTool holding the values
 * and the controls showing them. FormShow loads the controls from TextTool; from then on an edit
 * of text, font, size, shadow or position passes through FontChanged, which copies the controls
 * back, sets up TextFont and renders the text anew. The alignment buttons and the handle picture
 * bypass that path and write their one value to TextTool directly. TextTool.updating is raised
 * while code fills controls, so that their change events are not taken for edits. The global
 * TextForm is set by OpenTextForm and cleared by FormClose, and the free functions at the end do
 * nothing while it is null.
 */
#include "text_form.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "application.h"
#include "document/udbuffer.h"
#include "font.h"
#include "lang/lang.h"
#include "make.h"
#include "palette/colour_dialog.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "shell/startup.h"
#include "text_fit.h"
#include "text_tool.h"
#include "tool_manager/tool_host.h"

namespace {

constexpr int kHelpContext = 3100;
constexpr int kCell = 16;  // of the 48 x 48 handle picture
constexpr const char* kPreferredFace = "Times New Roman";

// Numbering starts at 1 because TrackPopupMenu returns 0 when the menu is dismissed without a
// choice.
enum PopupItem : UINT { kColourDialog = 1, kDrawingColour, kBackgroundColour, kPickFromImage };

// A pop-up menu handle that goes with its scope.
class PopupMenu {
public:
    PopupMenu() : menu_(CreatePopupMenu()) {}
    ~PopupMenu() {
        if (menu_) DestroyMenu(menu_);
    }
    // A copy would own the same handle, and the menu would be destroyed twice.
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;
    HMENU Handle() const { return menu_; }

private:
    HMENU menu_;
};

// A GDI object that goes with its scope.
class GdiObject {
public:
    explicit GdiObject(HGDIOBJ object) : object_(object) {}
    // GDI does not delete an object that is still selected into a device context, so users of this
    // class select the old object back before the scope ends.
    ~GdiObject() {
        if (object_) DeleteObject(object_);
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    HGDIOBJ Get() const { return object_; }

private:
    HGDIOBJ object_;
};

// Windows calls this once for each combination of face and character set, so a face can come
// several times; the set behind data keeps one entry of each and sorts them.
int CALLBACK CollectFace(const LOGFONTW* log, const TEXTMETRICW*, DWORD, LPARAM data) {
    // Faces for vertical writing start with "@": not for this tool.
    if (log->lfFaceName[0] != L'@') reinterpret_cast<std::set<std::string>*>(data)->insert(WideToUtf8(log->lfFaceName));
    // A nonzero result keeps the enumeration going.
    return 1;
}

// A face name as a LOGFONT holds it: at most 31 characters.
std::string FaceName(const std::string& face) {
    // The cut is made on the wide string because the limit counts UTF-16 units, not UTF-8 bytes:
    // LF_FACESIZE is 32 including the closing null. A name of 40 units keeps its first 31.
    std::wstring wide = Utf8ToWide(face);
    if (wide.size() > 31) wide.resize(31);
    return WideToUtf8(wide);
}

// The value of a spin box as a whole number, cut towards zero: 12.9 gives 12. The clamp comes
// before the cast because converting a double outside the range of int is undefined; a NaN or an
// infinity gives 0.
int SpinInt(TRxSpinEdit* spin) {
    const double v = spin->Value();
    return std::isfinite(v) ? int(std::trunc(std::clamp(v, -1e9, 1e9))) : 0;
}

}  // namespace

std::vector<std::string> SystemFontFaces() {
    std::set<std::string> faces;
    HDC dc = GetDC(nullptr);
    LOGFONTW log{};
    // With the face name left empty, DEFAULT_CHARSET asks for the faces of all character sets.
    log.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(dc, &log, CollectFace, reinterpret_cast<LPARAM>(&faces), 0);
    ReleaseDC(nullptr, dc);
    return {faces.begin(), faces.end()};
}

std::string MessageBoxFontFace() {
    NONCLIENTMETRICSW metrics{};
    // The system reads the structure's size from this field and fails the call if it is not set.
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return {};
    // The name may be a substitute ("MS Shell Dlg"): the face the system
    // really draws with is the one a font made from it gets.
    GdiObject font(CreateFontIndirectW(&metrics.lfMessageFont));
    if (!font.Get()) return WideToUtf8(metrics.lfMessageFont.lfFaceName);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font.Get());
    wchar_t face[LF_FACESIZE] = {};
    const int length = GetTextFaceW(dc, LF_FACESIZE, face);
    // The font must leave the device context before its GdiObject deletes it on return.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return length > 0 ? WideToUtf8(face) : WideToUtf8(metrics.lfMessageFont.lfFaceName);
}

// Index of the preferred face, else of the fallback, else 0; -1 for an empty list. The names must
// match exactly, case included, and an empty name is passed over, as when MessageBoxFontFace
// failed. With the faces Arial and Tahoma, "Times New Roman" preferred and "Tahoma" as fallback,
// the result is 1.
int PreferredFaceIndex(const std::vector<std::string>& faces, const std::string& preferred,
                       const std::string& fallback) {
    if (faces.empty()) return -1;
    for (const std::string& face : {preferred, fallback}) {
        auto it = std::find(faces.begin(), faces.end(), face);
        if (!face.empty() && it != faces.end()) return int(it - faces.begin());
    }
    return 0;
}

TTextForm::TTextForm(TComponent* owner) : TForm(owner) {
    Name = "TextForm";
    SetCaption(" ");
    MakeToolDialog(kHelpContext, true);
    SetClientWidth(382);
    SetClientHeight(231);

    auto changed = [this](TObject* s) { FontChanged(s); };

    TextBox = Make<TRichEdit>(this, this, "TextBox", 4, 4, 322, 72);
    TextBox->Hint = "Text to write";
    TextBox->OnChange = changed;

    OkBtn = Make<TButton>(this, this, "OkBtn", 330, 4, 48, 22);
    OkBtn->SetCaption("&Ok");
    OkBtn->OnClick = [this](TObject* s) { OkBtnClick(s); };
    CancelBtn = Make<TButton>(this, this, "CancelBtn", 330, 29, 48, 22);
    CancelBtn->SetCaption("&Cancel");
    CancelBtn->OnClick = [this](TObject* s) { CancelBtnClick(s); };
    HelpBtn = Make<TButton>(this, this, "HelpBtn", 330, 54, 48, 22);
    HelpBtn->SetCaption("&Help");
    HelpBtn->OnClick = [this](TObject* s) { HelpBtnClick(s); };

    // Font
    FontType = Make<TComboBox>(this, this, "FontType", 10, 94, 124, 22);
    FontType->Hint = "Font";
    FontType->OnChange = changed;
    FontSize = Spin("FontSize", 138, 94, 46, 4, 999);
    FontSize->SetValue(16);
    BoldBtn = StyleButton("BoldBtn", "B", 10, 122);
    ItalicBtn = StyleButton("ItalicBtn", "I", 34, 122);
    UnderlineBtn = StyleButton("UnderlineBtn", "U", 58, 122);
    OutlineBtn = StyleButton("OutlineBtn", "O", 82, 122);
    ShadowBtn = StyleButton("ShadowBtn", "S", 106, 122);

    // Shadow
    ShDepth = Spin("ShDepth", 200, 94, 48, 1, 999);
    ShColor = Make<TColorSwatch>(this, this, "ShColor", 200, 122, 48, 22);
    ShColor->Hint = "Shadow colour (right button: more choices)";
    ShColor->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        ShadowColMouseDown(s, b, sh, x, y);
    };

    // Size
    SizeX = Spin("SizeX", 262, 94, 58, 0.01, 999.99);
    SizeY = Spin("SizeY", 262, 122, 58, 0.01, 999.99);
    // Spin builds both kinds of box alike; these two hold fractions, so they get the float type
    // and two decimals before their value.
    for (TRxSpinEdit* s : {SizeX, SizeY}) {
        s->SetValueType(vtFloat);
        s->SetDecimals(2);
        s->SetValue(100);
    }

    // Position
    TextXPos = Spin("TextXPos", 10, 170, 60, 0, 16383);
    TextYPos = Spin("TextYPos", 10, 198, 60, 0, 16383);

    // Paragraph
    Spacing = Spin("Spacing", 86, 170, 52, 1, 512);
    LeftAlBtn = AlignButton("LeftAlBtn", "L", 1, 86, 198);
    CenterAlBtn = AlignButton("CenterAlBtn", "C", 2, 110, 198);
    RightAlBtn = AlignButton("RightAlBtn", "R", 3, 134, 198);
    JustifiedBtn = AlignButton("JustifiedBtn", "J", 4, 158, 198);

    // Handle
    HandleImg = Make<TPaintBox>(this, this, "HandleImg", 262, 170, 48, 48);
    HandleImg->Hint = "Which point of the text sits on the position";
    HandleImg->OnPaint = [this](TObject*, HDC dc) { PaintHandles(dc); };
    HandleImg->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        HandleImgMouseDown(s, b, sh, x, y);
    };


    // The frames last: a later window lies under the earlier ones.
    auto group = [this](const char* name, const char* caption, int l, int t, int w, int h) {
        auto* g = Make<TGroupBox>(this, this, name, l, t, w, h);
        g->SetCaption(caption);
        return g;
    };
    FontGroup = group("FontGroup", "Font", 4, 78, 186, 72);
    ShadowGroup = group("ShadowGroup", "Shadow", 194, 78, 60, 72);
    SizeGroup = group("SizeGroup", "Size", 256, 78, 70, 72);
    PositionGroup = group("PositionGroup", "Position", 4, 154, 74, 74);
    ParagraphGroup = group("ParagraphGroup", "Paragraph", 80, 154, 104, 74);
    HandleGroup = group("HandleGroup", "Handle", 256, 154, 60, 74);

    Cap = new TMarsCaption(this, this);
    Cap->Name = "Cap";
    Cap->Caption = "Write Text";
    Cap->NumColors = 64;

    // Until here a change event makes FontChanged and AlBtnsClick return early. FontChanged reads
    // nearly the whole form through StoreFields and would otherwise use controls not yet made, so
    // this must stay after the last of them.
    built_ = true;
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
}

// The base class fills in the style first; the two boxes can only be taken out of it afterwards.
void TTextForm::CreateParams(CreateParamsRec& params) {
    TForm::CreateParams(params);
    params.style &= ~DWORD(WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
}

TSpeedButton* TTextForm::StyleButton(const char* name, const char* caption, int left, int top) {
    auto* b = Make<TSpeedButton>(this, this, name, left, top, 22, 22);
    b->SetCaption(caption);
    // Each button a group of its own: a click latches it or lets it go.
    b->GroupIndex = ++styleGroups_;
    b->AllowAllUp = true;
    b->OnClick = [this](TObject* s) { FontChanged(s); };
    return b;
}

// The tag is the alignment number itself: AlBtnsClick writes it to TextTool.alignment and FormShow
// compares it to find the button to latch. Renumbering the tags therefore changes what a stored
// alignment means.
TSpeedButton* TTextForm::AlignButton(const char* name, const char* caption, int tag, int left, int top) {
    auto* b = Make<TSpeedButton>(this, this, name, left, top, 22, 22);
    b->SetCaption(caption);
    b->Tag = tag;
    b->GroupIndex = 1;
    b->OnClick = [this](TObject* s) { AlBtnsClick(s); };
    return b;
}

// The range is set before the value, which starts at the low end. The handler is attached last, so
// this first value raises no FontChanged.
TRxSpinEdit* TTextForm::Spin(const char* name, int left, int top, int width, double low, double high) {
    auto* s = Make<TRxSpinEdit>(this, this, name, left, top, width, 22);
    s->SetMinValue(low);
    s->SetMaxValue(high);
    s->SetValue(low);
    s->OnChange = [this](TObject* sender) { FontChanged(sender); };
    return s;
}

std::vector<TSpeedButton*> TTextForm::AlignButtons() const { return {LeftAlBtn, CenterAlBtn, RightAlBtn, JustifiedBtn}; }

// The size boxes show their largest value whole in the font in use; their
// frame, and the window with it, grow to hold them.
void TTextForm::FitToTexts() {
    // At the constructor's positions the boxes start 6 inside their frame, so a box of 58 needs 2
    // * 6 + 58 = 70, the width the frame already has. A box of 66 widens the frame to 78, whose
    // right edge plus 4 is 338, and the client width of 382 stays. Each maximum takes in the
    // present width, so repeated calls never shrink anything.
    const int width = std::max(SizeX->Width(), SpinEditWidthFor(TRxSpinEdit::Format(999.99, vtFloat, 2)));
    for (TRxSpinEdit* box : {SizeX, SizeY}) box->SetWidth(width);
    SizeGroup->SetWidth(std::max(SizeGroup->Width(), 2 * (SizeX->Left() - SizeGroup->Left()) + width));
    SetClientWidth(std::max(ClientWidth(), SizeGroup->Left() + SizeGroup->Width() + 4));
}

void TTextForm::FormShow(TObject*) {
    if (Lang) TranslateForm(Lang, "[TextForm]");
    // Fitting can widen the window, so it comes before the centring below, which uses Width().
    FitToTexts();
    Cap->ActiveEndColor = ActiveCaptionColor;
    Cap->InactiveEndColor = InactiveCaptionColor;
    Cap->Update();
    // -1 means that no place has been stored yet; FormClose stores one for the next opening.
    if (TextFormLeft == -1) {
        SetLeft((WorkArea.right - WorkArea.left - Width()) / 2);
        SetTop((WorkArea.bottom - WorkArea.top - Height()) / 2);
    } else {
        SetLeft(TextFormLeft);
        SetTop(TextFormTop);
    }
    const std::vector<std::string> faces = SystemFontFaces();
    FontType->SetItems(faces);

    P_text& t = TextTool;
    // Without the flag, the first control to report a change would have StoreFields copy the
    // controls not yet filled over the settings still to be loaded.
    t.updating = true;
    TextBox->SetText(t.text);
    FontSize->SetValue(t.fontSize);
    BoldBtn->SetDown(t.style & textstyle::Bold);
    ItalicBtn->SetDown(t.style & textstyle::Italic);
    UnderlineBtn->SetDown(t.style & textstyle::Underline);
    OutlineBtn->SetDown(t.style & textstyle::Outline);
    ShadowBtn->SetDown(t.style & textstyle::Shadow);
    ShColor->SetColor(ColorOfPixel(t.shadowColour));
    ShDepth->SetValue(t.shadowDepth);
    SizeX->SetValue(t.widthScale);
    SizeY->SetValue(t.heightScale);
    // A stored index can also be too large when the list has become shorter: index 12 is of no use
    // in a list of 10 faces.
    if (t.fontIndex == -1 || t.fontIndex >= int(faces.size())) {
        // First use: the preferred face, else the face the system writes
        // its messages in, else the first there is.
        t.fontIndex = PreferredFaceIndex(faces, kPreferredFace, MessageBoxFontFace());
        FontType->SetItemIndex(t.fontIndex);
        UDBuffer* doc = CurrentToolHost().ActiveDocument();
        TextXPos->SetValue(doc ? doc->Width() / 2 : 0);
        TextYPos->SetValue(doc ? doc->Height() / 2 : 0);
        // The flag has to be down before the call, or FontChanged would return at once. The null
        // sender counts as a change of font, so the call also fills Spacing from the line height,
        // which this branch does not load itself, and stores the centred position in TextTool.
        t.updating = false;
        FontChanged(nullptr);
    } else {
        FontType->SetItemIndex(t.fontIndex);
        // The last place, unless it lies outside this picture: then its centre.
        UDBuffer* doc = CurrentToolHost().ActiveDocument();
        if (doc && (t.x < 0 || t.y < 0 || t.x >= doc->Width() || t.y >= doc->Height())) {
            t.x = doc->Width() / 2;
            t.y = doc->Height() / 2;
        }
        TextXPos->SetValue(t.x);
        TextYPos->SetValue(t.y);
        Spacing->SetValue(t.spacing);
    }
    // Raised again because the first-use branch above has lowered it.
    t.updating = true;
    for (TSpeedButton* b : AlignButtons()) b->SetDown(b->Tag == t.alignment);
    t.updating = false;
    HandleImg->Invalidate();
    // At level 0 these controls are hidden but not removed: they keep their values and StoreFields
    // still reads them.
    if (Level == 0)
        for (TControl* c : std::initializer_list<TControl*>{OutlineBtn, ShadowBtn, ShadowGroup, ShDepth, ShColor, SizeGroup,
                                                           SizeX, SizeY, ParagraphGroup, Spacing, LeftAlBtn, CenterAlBtn,
                                                           RightAlBtn, JustifiedBtn, HandleGroup, HandleImg})
            c->Hide();
    TextBox->NotifyAllEvents();
}

// Copies the controls to TextTool in one go, whichever of them changed, so they must all be filled
// before it runs. Alignment and handle are left out, since their click handlers write them
// directly.
void TTextForm::StoreFields() {
    P_text& t = TextTool;
    t.text = TextBox->Text();
    t.x = SpinInt(TextXPos);
    t.y = SpinInt(TextYPos);
    t.fontIndex = FontType->ItemIndex();
    t.fontSize = SpinInt(FontSize);
    t.spacing = SpinInt(Spacing);
    t.style = (BoldBtn->Down() ? textstyle::Bold : 0) | (ItalicBtn->Down() ? textstyle::Italic : 0) |
              (UnderlineBtn->Down() ? textstyle::Underline : 0) | (OutlineBtn->Down() ? textstyle::Outline : 0) |
              (ShadowBtn->Down() ? textstyle::Shadow : 0);
    // The tag bits are masked off, leaving the plain colour.
    t.shadowColour = PixelOfColor(ShColor->Color()) & PixelTag::ColorMask;
    t.shadowDepth = SpinInt(ShDepth);
    t.widthScale = float(SizeX->Value());
    t.heightScale = float(SizeY->Value());
}

// Runs for every close, whoever began it. The controls and the window's place are read first,
// while the form still exists.
void TTextForm::FormClose(TObject*, TCloseAction&) {
    TextTool.kind = toolkind::Transient;
    StoreFields();
    TextFormLeft = Left();
    TextFormTop = Top();
    // From here OpenTextForm can build a new form, and the free functions no longer reach this
    // one.
    if (TextForm == this) TextForm = nullptr;
    Release();
    // The flag tells who began the close. CloseTextForm sets it beforehand, and then the choice of
    // tool is left alone; after Cancel or Escape it is still false, and the form goes back to the
    // previous tool. The member is read after Release, so Release must not destroy the form on the
    // spot.
    if (!closing) {
        closing = true;
        SelectPreviousTool(true);
    }
}

void TTextForm::OkBtnClick(TObject*) {
    // A failed commit leaves the text and the form as they are, so the user can try again.
    if (!TextTool.Commit()) return;
    // The form stays open for the next text. The vertical position is read back from the tool, and
    // the box is emptied under the flag, so neither step stores the fields or renders.
    TextTool.updating = true;
    TextYPos->SetValue(TextTool.y);
    TextBox->SetText("");
    TextTool.updating = false;
}

void TTextForm::CancelBtnClick(TObject*) { Close(); }

void TTextForm::HelpBtnClick(TObject*) {
    if (Application) Application->HelpCommand(HELP_CONTEXT, ULONG_PTR(kHelpContext));
}

// Escape works in two steps: while a control has the focus it only moves the focus to the form
// itself, and pressed again it closes the form. Zeroing the key marks it as handled.
void TTextForm::FormKeyDown(TObject*, WORD& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    key = 0;
    HWND focus = GetFocus();
    if (focus && focus != Handle() && IsChild(Handle(), focus)) ::SetFocus(Handle());
    else Close();
}

// The common end of the edits: clears the old picture, stores, sets up the font, then renders. The
// sender matters only for the line pitch.
void TTextForm::FontChanged(TObject* sender) {
    P_text& t = TextTool;
    if (t.updating || !built_) return;
    // Comes before StoreFields, while TextTool still holds the position and settings of the text
    // last shown.
    t.InvalidateArea();
    StoreFields();
    if (!TextFont) startup::CreateTextFont();
    // The low word of a keyboard layout handle is its language identifier, so the character set
    // follows the keyboard in use on this thread.
    TextFont->SetCharset(CharsetOfLayout(int(LOWORD(reinterpret_cast<UINT_PTR>(GetKeyboardLayout(0))))));
    // With AntiAlias the font is made at twice the size: 16 becomes 32, while t.fontSize stays 16.
    // A size of 0, which SpinInt gives for an unusable value, is raised to 1.
    TextFont->SetSize(std::max(1, t.fontSize) * (AntiAlias ? 2 : 1));
    TextFont->SetName(FaceName(FontType->Text()));
    TextFont->SetBold(BoldBtn->Down());
    TextFont->SetItalic(ItalicBtn->Down());
    TextFont->SetUnderline(UnderlineBtn->Down());
    // A change of the text or the position is no change of the font: the
    // line pitch typed stays.
    if (sender != Spacing && sender != TextBox && sender != TextXPos && sender != TextYPos) {
        // The flag keeps the new value from calling FontChanged again from within itself.
        // LineHeight is asked after TextFont has been set up, and t.spacing is read once more
        // because StoreFields took the old value.
        t.updating = true;
        Spacing->SetValue(t.LineHeight());
        t.spacing = SpinInt(Spacing);
        t.updating = false;
    }
    t.Render(true, false);
}

// The cast relies on this handler being attached by AlignButton alone. The loop leaves exactly the
// clicked button down, and it runs even when the tool is not to be touched.
void TTextForm::AlBtnsClick(TObject* sender) {
    auto* button = static_cast<TSpeedButton*>(sender);
    for (TSpeedButton* b : AlignButtons()) b->SetDown(b == button);
    if (TextTool.updating || !built_) return;
    // Old area first, then the new value, then the rendering, as in FontChanged.
    TextTool.InvalidateArea();
    TextTool.alignment = button->Tag;
    TextTool.Render(true, false);
}

void TTextForm::HandleImgMouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
    // Without this test a click at x = 48 would give column 3 and be counted as the first cell of
    // the next row.
    if (x < 0 || y < 0 || x >= 3 * kCell || y >= 3 * kCell) return;
    // Cells are numbered 0 to 8 by rows. A click at (40, 20) gives column 2 and row 1, so 2 + 1 *
    // 3 = 5, the right cell of the middle row.
    const int cell = x / kCell + (y / kCell) * 3;
    if (cell == TextTool.handle) return;
    TextTool.InvalidateArea();
    TextTool.handle = cell;
    HandleImg->Invalidate();
    TextTool.Render(true, false);
}

// Arrows from the centre to the eight outer cells, and a diamond in every
// cell: the chosen one dark.
void TTextForm::PaintHandles(HDC dc) {
    GdiObject face(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
    GdiObject dark(CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW)));
    GdiObject pen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
    RECT all{0, 0, 3 * kCell, 3 * kCell};
    FillRect(dc, &all, static_cast<HBRUSH>(face.Get()));
    HGDIOBJ oldPen = SelectObject(dc, pen.Get());
    const int mid = kCell * 3 / 2;
    for (int cell = 0; cell < 9; ++cell) {
        const int cx = (cell % 3) * kCell + kCell / 2, cy = (cell / 3) * kCell + kCell / 2;
        // The middle cell gets no line, as both its ends would fall on the centre.
        if (cell != 4) {
            // The line runs from a quarter to three quarters of the way between the centre and the
            // cell's middle, clear of both diamonds. For cell 2, with its middle at (40, 8) and
            // the centre at (24, 24), it goes from (28, 20) to (36, 12).
            MoveToEx(dc, mid + (cx - mid) / 4, mid + (cy - mid) / 4, nullptr);
            LineTo(dc, mid + (cx - mid) * 3 / 4, mid + (cy - mid) * 3 / 4);
        }
        const POINT diamond[4] = {{cx, cy - 4}, {cx + 4, cy}, {cx, cy + 4}, {cx - 4, cy}};
        HGDIOBJ oldBrush = SelectObject(dc, cell == TextTool.handle ? dark.Get() : face.Get());
        Polygon(dc, diamond, 4);
        SelectObject(dc, oldBrush);
    }
    // Brushes and pen are deleted on return, so by then the device context must have its own
    // objects back.
    SelectObject(dc, oldPen);
}

// Button 0, the left one, opens the colour dialog directly; the others bring up the menu.
void TTextForm::ShadowColMouseDown(TObject*, TMouseButton button, TShiftState, int, int) {
    if (button == 0) {
        ColSelDlg1Click(ShColor);
        return;
    }
    PopupMenu menu;
    auto add = [&](UINT id, const char* key) {
        AppendMenuW(menu.Handle(), MF_STRING, id, Utf8ToWide(LangText(key)).c_str());
    };
    add(kColourDialog, "TextColDlg");
    AppendMenuW(menu.Handle(), MF_SEPARATOR, 0, nullptr);
    add(kDrawingColour, "TextDrawCol");
    add(kBackgroundColour, "TextBackCol");
    add(kPickFromImage, "TextPickCol");
    SetMenuDefaultItem(menu.Handle(), kColourDialog, FALSE);
    POINT at;
    GetCursorPos(&at);
    // TPM_RETURNCMD makes the call wait and return the chosen identifier instead of posting a
    // command message, so the choice is handled right here while the menu still exists.
    const UINT chosen = UINT(TrackPopupMenu(menu.Handle(), TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, Handle(), nullptr));
    switch (chosen) {
    case kColourDialog: ColSelDlg1Click(nullptr); break;
    case kDrawingColour: GetDrawCol1Click(nullptr); break;
    case kBackgroundColour: GetBgndCol1Click(nullptr); break;
    case kPickFromImage: PickaColor1Click(nullptr); break;
    default: break;
    }
}

// The swatch has no change handler, so this and the next two methods call FontChanged themselves
// to store the colour and render. Without a ColorSel the colour stays as it is, but the call is
// still made.
void TTextForm::ColSelDlg1Click(TObject*) {
    if (ColorSel) ColorSel->EditColor(ShColor, LangText("SelShadCol"));
    FontChanged(ShColor);
}

void TTextForm::GetDrawCol1Click(TObject*) {
    ShColor->SetColor(ColorOfPixel(DrawingColourPixel() & PixelTag::ColorMask));
    FontChanged(ShColor);
}

void TTextForm::GetBgndCol1Click(TObject*) {
    ShColor->SetColor(ColorOfPixel(BackgroundColourPixel() & PixelTag::ColorMask));
    FontChanged(ShColor);
}

// No colour is taken here: the tool is switched to mode 0 and the prompt is changed.
// ShowShadowColour can later bring the swatch in line with TextTool.shadowColour.
void TTextForm::PickaColor1Click(TObject*) {
    TextTool.mode = 0;
    SetToolPrompt(&TextTool, "TextPC");
}

void OpenTextForm() {
    if (TextForm) return;
    // The pointer is set before Show, because showing runs FormShow and with it tool code that may
    // look for the form.
    TextForm = new TTextForm(Application);
    TextForm->Show();
}

void CloseTextForm() {
    if (!TextForm || TextForm->closing) return;
    // Set before Close, so that FormClose does not select the previous tool; it also makes a
    // second call during the close return at once.
    TextForm->closing = true;
    TextForm->Close();
}

void ShowTextPosition() {
    if (!TextForm) return;
    TextForm->TextXPos->SetValue(TextTool.x);
    TextForm->TextYPos->SetValue(TextTool.y);
}

// Goes from the tool to the swatch only: nothing is stored or rendered, as TextTool already holds
// the colour.
void ShowShadowColour() {
    if (TextForm) TextForm->ShColor->SetColor(ColorOfPixel(TextTool.shadowColour));
}

// Passing Spacing as the sender keeps the line pitch now in the box; null counts as a change of
// font, and the pitch is set anew from the line height.
void TextSettingsChanged(bool fromSpacing) {
    if (TextForm) TextForm->FontChanged(fromSpacing ? TextForm->Spacing : nullptr);
}
