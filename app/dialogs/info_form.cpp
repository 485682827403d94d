/*
 * Builds and fills a modal panel about the active image and the brush. Info1Click makes the form
 * and calls DoCreate, which runs FormCreate to translate the texts, place the window and write the
 * sizes and file facts. Colours are counted only when a Count button is clicked, because a count
 * has to go through the pixels. The position passes from one panel to the next through InfoLeft
 * and InfoTop, written on deactivation and read on creation.
 */
#include "dialogs/info_form.h"

#include <memory>

#include "application.h"
#include "make.h"
#include "screen.h"
#include "dialogs/count_colors.h"
#include "document/udbuffer.h"
#include "lang/lang.h"
#include "shell/main_form.h"
#include "windows/image_forms.h"

// InfoTop is read only when InfoLeft is not -1.
int InfoLeft = -1;
int InfoTop = 0;

namespace {

constexpr int kHelpContext = 1300;

// Accepts null, so FormCreate can pass ActiveImage unchecked; null and an empty buffer both give
// "-". A 640 by 480 buffer gives "640 x 480" after the label.
std::string Dims(const Buffer* b) {
    if (!b || b->Empty()) return LangText("Dims") + ": -";
    return LangText("Dims") + ": " + std::to_string(b->Width()) + " x " + std::to_string(b->Height());
}

// Zero shows as "-", which covers a count not yet asked for as well as one that found nothing or
// could not run.
std::string ColourLine(int n) { return LangText("ColNum") + ": " + (n == 0 ? std::string("-") : std::to_string(n)); }

std::string TwoDigits(int v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }

std::string LocaleText(LCTYPE what, const char* fallback) {
    wchar_t buf[8] = {};
    // The result counts the terminating null: 0 is a failure and 1 an empty text, so both take the
    // fallback. A separator longer than seven characters does not fit the buffer and takes it too.
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, what, buf, 8) <= 1) return fallback;
    return WideToUtf8(buf);
}

// The hourglass for the length of a count.
struct Hourglass {
    Hourglass() { if (Screen) Screen->SetCursor(crHourGlass); }
    // Sets the default cursor, not the one that was showing before.
    ~Hourglass() { if (Screen) Screen->SetCursor(crDefault); }
};

}  // namespace

std::string SystemDateSeparator() { return LocaleText(LOCALE_SDATE, "/"); }
std::string SystemTimeSeparator() { return LocaleText(LOCALE_STIME, ":"); }

FileFacts DescribeFile(const std::string& fileName, const std::string& dateSeparator,
                       const std::string& timeSeparator) {
    // Both lines start as "-", so every early return hands back complete text.
    FileFacts facts{LangText("SizeInB") + ": -", LangText("Date") + ": -"};
    if (fileName.empty()) return facts;
    WIN32_FIND_DATAW found{};
    HANDLE h = FindFirstFileW(Utf8ToWide(fileName).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return facts;
    // The search handle can go at once, as found already holds the size and time.
    FindClose(h);
    // The size comes in two 32-bit halves. The high one is widened before the shift, or its bits
    // would be lost: high 1 and low 5 give 4294967301.
    const uint64_t size = uint64_t(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
    facts.size = LangText("SizeInB") + ": " + std::to_string(size);
    FILETIME local;
    SYSTEMTIME t;
    // The file time is in UTC and is turned into local time first. If either conversion fails, the
    // date stays "-" while the size stands.
    if (FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &t))
        facts.date = LangText("Date") + ": " + TwoDigits(t.wMonth) + dateSeparator + TwoDigits(t.wDay) +
                     dateSeparator + std::to_string(t.wYear) + " " + TwoDigits(t.wHour) + timeSeparator +
                     TwoDigits(t.wMinute);
    return facts;
}

TInfoForm::TInfoForm(TComponent* owner) : TForm(owner) {
    Name = "InfoForm";
    SetCaption(" ");
    MakeToolDialog(kHelpContext, true);
    SetClientWidth(262);
    SetClientHeight(212);

    ImgHeader = Make<TLabel>(this, this, "ImgHeader", 4, 6, 120, 14);
    ImgHeader->SetCaption("IMAGE");
    NameLabel = Make<TLabel>(this, this, "Name", 8, 24, 30, 14);
    NameLabel->SetCaption("Name:");
    ImageName = Make<TFileLabel>(this, this, "ImageName", 46, 24, 212, 14);
    ImageName->Direction = drFromRight;
    ImageName->Separator = '\\';
    ImageDim = Make<TLabel>(this, this, "ImageDim", 8, 42, 240, 14);
    ImageDim->SetCaption("Image dimensions");
    ImageCol = Make<TLabel>(this, this, "ImageCol", 8, 62, 160, 14);
    ImageCol->SetCaption("Image colors");
    ImgColCnt = Make<TButton>(this, this, "ImgColCnt", 184, 58, 68, 22);
    ImgColCnt->SetCaption("Count");
    ImgColCnt->Hint = "Count Colors in the Image";
    ImgColCnt->OnClick = [this](TObject* s) { ImgColCntClick(s); };
    ImageSize = Make<TLabel>(this, this, "ImageSize", 8, 82, 240, 14);
    ImageSize->SetCaption("Image size");
    ImageDate = Make<TLabel>(this, this, "ImageDate", 8, 100, 240, 14);
    ImageDate->SetCaption("Image date");

    BrshHeader = Make<TLabel>(this, this, "BrshHeader", 4, 122, 120, 14);
    BrshHeader->SetCaption("BRUSH");
    BrushDim = Make<TLabel>(this, this, "BrushDim", 8, 140, 240, 14);
    BrushDim->SetCaption("Brush dimensions");
    BrushCol = Make<TLabel>(this, this, "BrushCol", 8, 160, 160, 14);
    BrushCol->SetCaption("Brush colors");
    BrshColCnt = Make<TButton>(this, this, "BrshColCnt", 184, 156, 68, 22);
    BrshColCnt->SetCaption("Count");
    BrshColCnt->Hint = "Count Colors in Brush";
    BrshColCnt->OnClick = [this](TObject* s) { BrshColCntClick(s); };

    OkBtn = Make<TButton>(this, this, "OkBtn", 48, 184, 76, 24);
    OkBtn->SetCaption("&Ok");
    OkBtn->Hint = "Close Panel";
    OkBtn->ModalResult = mrOk;
    HelpBtn = Make<TButton>(this, this, "HelpBtn", 138, 184, 76, 24);
    HelpBtn->SetCaption("&Help");
    HelpBtn->Hint = "Close Panel";
    HelpBtn->OnClick = [this](TObject* s) { HelpBtnClick(s); };

    Cap = new TMarsCaption(this, this);
    Cap->Name = "Cap";
    Cap->Caption = "Information";
    Cap->NumColors = 128;

    // Only assigned here; the work waits until DoCreate, when all the controls exist.
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnDeactivate = [this](TObject* s) { FormDeactivate(s); };
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
}

// A tool window with only the system menu's close box.
void TInfoForm::CreateParams(CreateParamsRec& params) {
    TForm::CreateParams(params);
    params.style &= ~DWORD(WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
}

void TInfoForm::FormCreate(TObject*) {
    // Comes before the values are written below, so that translating cannot replace them, and
    // before the name label is measured.
    if (Lang) TranslateForm(Lang, "[InfoForm]");
    Cap->ActiveEndColor = ActiveCaptionColor;
    Cap->InactiveEndColor = InactiveCaptionColor;

    if (InfoLeft == -1) {
        // Half the spare room goes on each side: an area 1280 wide and a form 270 wide give 505.
        SetLeft((WorkArea.right - WorkArea.left - Width()) / 2);
        SetTop((WorkArea.bottom - WorkArea.top - Height()) / 2);
    } else {
        SetLeft(InfoLeft);
        SetTop(InfoTop);
    }

    // The name label is as wide as its translated caption.
    NameLabel->SetWidth(LabelTextWidth(NameLabel->Caption()));
    ImageName->SetCaption(ActiveImage ? DisplayName(*ActiveImage) : std::string());
    // The file name starts 4 pixels after the label: a label 40 wide at 8 puts it at 52.
    ImageName->SetLeft(NameLabel->Left() + NameLabel->Width() + 4);

    ImageDim->SetCaption(Dims(ActiveImage));
    ImageCol->SetCaption(ColourLine(0));
    BrushDim->SetCaption(Dims(&BrushImage));
    BrushCol->SetCaption(ColourLine(0));

    // Without an active image the name is empty, and DescribeFile answers with its "-" lines.
    const FileFacts facts =
        DescribeFile(ActiveImage ? ActiveImage->fileName : std::string(), SystemDateSeparator(), SystemTimeSeparator());
    ImageSize->SetCaption(facts.size);
    ImageDate->SetCaption(facts.date);
}

// Losing activation is what stores the position, so a move made while the panel is active is kept
// for the next one.
void TInfoForm::FormDeactivate(TObject*) {
    InfoLeft = Left();
    InfoTop = Top();
}

// Escape acts as a click on Ok, so both ways out give the same result. Clearing key marks the
// press as handled.
void TInfoForm::FormKeyDown(TObject*, WORD& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    key = 0;
    OkBtn->Click();
}

void TInfoForm::ImgColCntClick(TObject*) {
    // Stays 0 without an active image, and the label then shows "-".
    int n = 0;
    if (ActiveImage) {
        Hourglass wait;
        n = CountColors(*ActiveImage);
    }
    ImageCol->SetCaption(ColourLine(n));
}

void TInfoForm::BrshColCntClick(TObject*) {
    int n;
    {
        Hourglass wait;
        n = CountColors(BrushImage);
    }
    BrushCol->SetCaption(ColourLine(n));
}

void TInfoForm::HelpBtnClick(TObject*) {
    if (Application) Application->HelpCommand(HELP_CONTEXT, ULONG_PTR(HelpContext));
}

// Image > Info: the panel lives for its modal run.
void TMainForm::Info1Click(TObject*) {
    // The modal result is ignored, since the panel changes nothing in the image or brush. The form
    // is freed on return.
    auto form = std::make_unique<TInfoForm>(Application);
    form->DoCreate();
    form->ShowModal();
}
