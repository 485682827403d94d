/*
 * Turns the text of a 5 by 5 grid of cells, a divisor and a bias into a convolution and runs it
 * over the picture on behalf of CustomFilterTool. The controls are the only store of the filter:
 * runs and saving read them afresh, and loading writes into them. A run works row by row and lets
 * messages through after each, so the handlers here can be entered while PreviewBtnClick is still
 * on the stack. They then only clear or set flags, which the loop and the lines after it act on.
 */
#include "custom_filter_form.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "application.h"
#include "custom_filter.h"
#include "lang/lang.h"
#include "make.h"
#include "screen.h"
#include "settings/settings.h"
#include "shell/long_operation.h"
#include "shell/main_form.h"
#include "shell/progress.h"
#include "utf8.h"
#include "view/event_scroll_box.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

// Applied when a cell loses the focus. Weights loaded from a file may lie beyond it: 1500 is shown
// and used as 1500 until its cell is left, then becomes 999.
constexpr int kCellLimit = 999;

// Reads a whole number with an optional sign; false when the text is none.
bool ReadWhole(const std::string& text, long long& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars takes a minus but no plus, so a plus is stepped over here.
    if (first != last && *first == '+') ++first;
    if (first == last || (*first == '+')) return false;
    const auto [end, error] = std::from_chars(first, last, value);
    // from_chars leaves value untouched on overflow, so the sign picks the extreme. Thirty nines
    // still count as a number, which the callers then clamp to their own range.
    if (error == std::errc::result_out_of_range) {
        value = (*first == '-') ? LLONG_MIN : LLONG_MAX;
        return end == last;
    }
    // Text after the digits makes the whole text invalid: "12a" is no number, not 12.
    return error == std::errc() && end == last;
}

// CellValue reads an empty cell as 0, so hiding zeros loses nothing.
std::string CellText(int value) { return value == 0 ? std::string() : std::to_string(value); }

// The text and caret of a cell or of a number box's edit.
struct TypedText {
    std::wstring text;
    int caret = 0;
};

// The caret counts UTF-16 units, hence the wide copy of the text. Without a window the caret is
// taken to stand at the end.
TypedText ReadTyped(HWND edit, const std::string& text) {
    TypedText t{Utf8ToWide(text), int(Utf8ToWide(text).size())};
    if (edit) {
        DWORD start = 0;
        SendMessageW(edit, EM_GETSEL, WPARAM(&start), 0);
        t.caret = int(start);
    }
    // Keeps the indexing in KeepsTyped and WithoutTyped inside the text, even if the edit's caret
    // and the given text disagree.
    t.caret = std::clamp(t.caret, 0, int(t.text.size()));
    return t;
}

// The character just typed before the caret stays when it is a digit, or a
// sign standing first.
bool KeepsTyped(const TypedText& t) {
    const int n = t.caret;
    // Nothing stands before the caret. Answering true also keeps WithoutTyped from being called
    // with caret 0, which it cannot handle.
    if (n == 0) return true;
    const wchar_t c = t.text[size_t(n - 1)];
    if (c >= L'0' && c <= L'9') return true;
    return n == 1 && (c == L'-' || c == L'+');
}

// Needs a caret of at least 1: "1x2" with the caret at 2 becomes "12".
std::wstring WithoutTyped(const TypedText& t) {
    return t.text.substr(0, size_t(t.caret - 1)) + t.text.substr(size_t(t.caret));
}

}  // namespace

TCFilterForm::TCFilterForm(TComponent* owner) : TForm(owner) {
    CFilterForm = this;
    Name = "CFilterForm";
    SetCaption(" ");
    MakeToolDialog(1310, true);
    SetClientWidth(289);
    SetClientHeight(147);

    // The cells come first in the tab order, row by row.
    for (int i = 0; i < kKernelCells; ++i) {
        // Cell 7 is column 2 of row 1 and so sits at left 78, top 26. The index follows the matrix
        // row by row, which CellValues and the arrow keys rely on.
        TEdit* cell = Make<TEdit>(this, this, "Cell" + std::to_string(i), 38 * (i % 5) + 2, 24 * (i / 5) + 2, 36, 21);
        cell->Tag = i;
        cell->OnExit = [this](TObject* s) { CellExit(s); };
        cell->OnChange = [this](TObject* s) { ParamChanged(s); };
        Cells[size_t(i)] = cell;
        KernelCells[size_t(i)] = cell;
    }
    OkBtn = Make<TButton>(this, this, "OkBtn", 2, 125, 33, 20);
    OkBtn->SetCaption("&Ok");
    OkBtn->OnClick = [this](TObject* s) { OkBtnClick(s); };
    PreviewBtn = Make<TButton>(this, this, "PreviewBtn", 37, 125, 60, 20);
    PreviewBtn->SetCaption("&Preview");
    PreviewBtn->OnClick = [this](TObject* s) { PreviewBtnClick(s); };
    HelpBtn = Make<TButton>(this, this, "HelpBtn", 170, 125, 54, 20);
    HelpBtn->SetCaption("&Help");
    HelpBtn->OnClick = [this](TObject* s) { HelpBtnClick(s); };
    CancelBtn = Make<TButton>(this, this, "CancelBtn", 226, 125, 61, 20);
    CancelBtn->SetCaption("&Cancel");
    CancelBtn->OnClick = [this](TObject* s) { CancelBtnClick(s); };

    DivFactor = Make<TRxSpinEdit>(this, this, "DivFactor", 236, 4, 51, 21);
    DivFactor->SetMinValue(1);
    DivFactor->SetMaxValue(9999);
    DivFactor->SetValue(1);
    // Attached after the starting value is set, so building the form does not run ParamChanged for
    // it.
    DivFactor->OnChange = [this](TObject* s) { ParamChanged(s); };
    Bias = Make<TRxSpinEdit>(this, this, "Bias", 236, 31, 51, 21);
    Bias->SetMinValue(-9999);
    Bias->SetMaxValue(9999);
    Bias->SetValue(0);
    Bias->OnChange = [this](TObject* s) { ParamChanged(s); };
    Label1 = Make<TLabel>(this, this, "Label1", 195, 35, 38, 14);
    Label1->SetCaption("Bias");
    Label1->FocusControl = Bias;
    Label2 = Make<TLabel>(this, this, "Label2", 195, 8, 38, 14);
    Label2->SetCaption("Div");
    Label2->FocusControl = DivFactor;
    LoadBtn = Make<TButton>(this, this, "LoadBtn", 219, 61, 68, 22);
    LoadBtn->SetCaption("&Load...");
    LoadBtn->OnClick = [this](TObject* s) { LoadBtnClick(s); };
    SaveBtn = Make<TButton>(this, this, "SaveBtn", 219, 87, 68, 22);
    SaveBtn->SetCaption("&Save...");
    SaveBtn->OnClick = [this](TObject* s) { SaveBtnClick(s); };

    Cap = new TMarsCaption(this, this);
    Cap->Name = "Cap";
    Cap->Caption = "Custom Filter";
    Cap->NumColors = 64;

    FilterLoadDlg = new TOpenDialog(this);
    FilterLoadDlg->Name = "FilterLoadDlg";
    FilterLoadDlg->DefaultExt = "ACF";
    FilterLoadDlg->Filter = "Custom Filter (*.ACF)|*.ACF";
    FilterLoadDlg->Title = "Load Custom Filter";
    FilterLoadDlg->Options = ofHideReadOnly | ofFileMustExist;
    FilterSaveDlg = new TSaveDialog(this);
    FilterSaveDlg->Name = "FilterSaveDlg";
    FilterSaveDlg->DefaultExt = "acf";
    FilterSaveDlg->Filter = "Custom Filter (*.ACF)|*.acf";
    FilterSaveDlg->Title = "Save Custom Filter";
    FilterSaveDlg->InitialDir = ".";
    FilterSaveDlg->Options = ofOverwritePrompt;

    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnCloseQuery = [this](TObject* s, bool& can) { FormCloseQuery(s, can); };
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
}

TCFilterForm::~TCFilterForm() {
    // A newer form may have taken over the global; only this form's own entry is cleared.
    if (CFilterForm == this) CFilterForm = nullptr;
    KernelCells.fill(nullptr);
}

// A tool window with only the system menu.
void TCFilterForm::CreateParams(CreateParamsRec& params) {
    TForm::CreateParams(params);
    params.style &= ~DWORD(WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
}

void TCFilterForm::FormCreate(TObject*) {
    if (Lang) TranslateForm(Lang, "[CFilterForm]");
    Cap->ActiveEndColor = ActiveCaptionColor;
    Cap->InactiveEndColor = InactiveCaptionColor;
    PlaceForm();
}

// A quarter into the active picture's window the first time, then where the
// user left it.
void TCFilterForm::PlaceForm() {
    // -1 stands for no position yet; FormClose stores the real one.
    if (CFilterFormLeft != -1) {
        SetLeft(CFilterFormLeft);
        SetTop(CFilterFormTop);
        return;
    }
    if (ActiveImageForm && ActiveImageForm->MaxSize && ActiveImageForm->MaxSize->HandleAllocated()) {
        TControl* box = ActiveImageForm->MaxSize;
        POINT origin{0, 0};
        ClientToScreen(box->Handle(), &origin);
        // A box 800 wide and a form 300 wide give an inset of 125.
        SetLeft(origin.x + (box->Width() - Width()) / 4);
        SetTop(origin.y + (box->Height() - Height()) / 4);
        return;
    }
    SetLeft((GetSystemMetrics(SM_CXSCREEN) - Width()) / 2);
    SetTop((GetSystemMetrics(SM_CYSCREEN) - Height()) / 2);
}

void TCFilterForm::FormCloseQuery(TObject*, bool& canClose) {
    // The run reads the snapshot and writes the picture after every row:
    // closing now stops it, and the form closes once it has ended.
    if (!running) return;
    // The loop in PreviewBtnClick notices this after its current row, and closeAfterRun_ makes it
    // call Close again once running is 0 and this query lets it pass.
    running = 0;
    closeAfterRun_ = true;
    canClose = false;
}

void TCFilterForm::FormClose(TObject*, TCloseAction& action) {
    CFilterFormLeft = Left();
    CFilterFormTop = Top();
    if (!closing) {
        // Set before the switch, because leaving the tool can come back to this form. If it was
        // set already, the tool is being left and must not be switched again.
        closing = 1;
        SelectPreviousTool(true);
    }
    action = caFree;
    Release();
}

int TCFilterForm::CellValue(int i) const {
    const std::string& text = Cells[size_t(i)]->Text();
    long long value = 0;
    if (text.empty() || !ReadWhole(text, value)) return 0;
    // A run can start by Enter while the cell still has the focus, before CellExit has cut its
    // text. A typed 70000 then arrives here and becomes 32767, so the cast in CellValues cannot
    // wrap.
    return int(std::clamp<long long>(value, INT16_MIN, INT16_MAX));
}

KernelValues TCFilterForm::CellValues() const {
    KernelValues v{};
    for (int i = 0; i < kKernelCells; ++i) v[size_t(i)] = int16_t(CellValue(i));
    return v;
}

void TCFilterForm::ShowCell(int i, int value) { Cells[size_t(i)]->SetText(CellText(value)); }

int TCFilterForm::DivisorValue() const { return std::clamp(int(DivFactor->Value()), 1, 9999); }

int TCFilterForm::BiasValue() const { return std::clamp(int(Bias->Value()), -9999, 9999); }

void TCFilterForm::ShowFilter(const AcfValues& values) {
    for (int i = 0; i < kKernelCells; ++i) ShowCell(i, values.cells[size_t(i)]);
    // A file's divisor of 0 is shown as 1, and a bias of 20000 as 9999.
    DivFactor->SetValue(std::clamp<int>(values.divisor, 1, 9999));
    Bias->SetValue(std::clamp<int>(values.bias, -9999, 9999));
}

AcfValues TCFilterForm::CurrentFilter() const {
    AcfValues v;
    v.cells = CellValues();
    // DivisorValue and BiasValue stay within 9999 either way, so these casts lose nothing.
    v.divisor = int16_t(DivisorValue());
    v.bias = int16_t(BiasValue());
    return v;
}

void TCFilterForm::ParamChanged(TObject* sender) {
    TEdit* cell = dynamic_cast<TEdit*>(sender);
    TRxSpinEdit* number = dynamic_cast<TRxSpinEdit*>(sender);
    if (!cell && !number) return;
    const std::string& now = cell ? cell->Text() : number->Text();
    if (now.empty()) return;
    HWND edit = cell ? (cell->HandleAllocated() ? cell->Handle() : nullptr) : number->EditHandle();
    const TypedText typed = ReadTyped(edit, now);
    // Only the character before the caret is tested. A pasted "1x2" passes because it ends in a
    // digit; CellExit empties such a cell later.
    if (!KeepsTyped(typed)) {
        const std::string cleaned = WideToUtf8(WithoutTyped(typed));
        if (cell)
            cell->SetText(cleaned);
        else
            number->SetText(cleaned);
        // Replacing an edit's text moves its caret, so it is put back where the removed character
        // stood.
        if (edit) SendMessageW(edit, EM_SETSEL, WPARAM(typed.caret - 1), LPARAM(typed.caret - 1));
    }
    // Makes the next Preview or Ok filter again instead of returning early.
    CustomFilterTool.CFilterPreviewDone = 0;
}

// Brings a finished entry into its standard form: "007" becomes "7", "-5000" becomes "-999", and
// "0" or a lone sign leaves the cell empty.
void TCFilterForm::CellExit(TObject* sender) {
    TEdit* cell = dynamic_cast<TEdit*>(sender);
    if (!cell) return;
    const std::string text = cell->Text();
    long long value = 0;
    if (text.empty() || !ReadWhole(text, value)) {
        if (!text.empty()) cell->SetText("");
        return;
    }
    const std::string shown = CellText(int(std::clamp<long long>(value, -kCellLimit, kCellLimit)));
    // Unchanged text is not written back, so merely tabbing through the cells does not mark the
    // preview as stale.
    if (shown != text) cell->SetText(shown);
}

void TCFilterForm::FormKeyDown(TObject*, WORD& key, TShiftState) {
    // Enter and Esc stop the run here rather than reach Ok or Cancel below, which would leave the
    // tool in the middle of it.
    if (running) {
        if (key == VK_RETURN || key == VK_ESCAPE) {
            running = 0;
            key = 0;
        }
        return;
    }
    const HWND focus = GetFocus();
    const bool ownFocus = focus && focus != Handle() && IsChild(Handle(), focus);
    switch (key) {
    case VK_RETURN:
        key = 0;
        OkBtnClick(OkBtn);
        return;
    case VK_ESCAPE:
        key = 0;
        // The first Esc only takes the focus out of a control; the next one, with the focus on the
        // form itself, cancels.
        if (ownFocus)
            ::SetFocus(Handle());
        else
            CancelBtnClick(CancelBtn);
        return;
    case VK_UP:
    case VK_DOWN:
        for (int i = 0; i < kKernelCells; ++i) {
            if (!Cells[size_t(i)]->HandleAllocated() || Cells[size_t(i)]->Handle() != focus) continue;
            const int to = key == VK_UP ? i - 5 : i + 5;
            // Down from cell 7 goes to 12. Up from cell 2 would be -3, so the focus stays, but the
            // key is still used up.
            if (to >= 0 && to < kKernelCells) Cells[size_t(to)]->SetFocus();
            key = 0;
            return;
        }
        // With the focus outside the matrix the key is left as it is for the control that has it.
        return;
    default: return;
    }
}

// Preview stays enabled as the Stop button, and stopAllowed_ exists for just as long as the run.
// The other controls are off so that the parameters cannot change between rows.
void TCFilterForm::SetRunning(bool on) {
    running = on ? 1 : 0;
    PreviewBtn->SetCaption(LangText(on ? "&Stop" : "&Preview"));
    for (TControl* c : std::initializer_list<TControl*>{OkBtn, CancelBtn, SaveBtn, LoadBtn, HelpBtn, DivFactor, Bias})
        c->SetEnabled(!on);
    for (TEdit* cell : Cells) cell->SetEnabled(!on);
    if (on)
        stopAllowed_ = std::make_unique<AllowDuringLongOperation>(PreviewBtn);
    else
        stopAllowed_.reset();
}

void TCFilterForm::PreviewBtnClick(TObject*) {
    // Reached from inside the loop below, through ProcessMessages.
    if (running) {
        running = 0;  // the click is the Stop button
        return;
    }
    P_custom_filter& tool = CustomFilterTool;
    if (tool.backup.Empty()) return;
    // Same parameters and same clipping: the picture already shows the result, so Ok after a
    // finished Preview does not compute it twice.
    if (tool.CFilterPreviewDone && uint8_t(Clipping) == CFilterClipping) return;
    tool.CFilterPreviewDone = 1;
    CFilterClipping = uint8_t(Clipping);
    if (Screen) Screen->SetCursor(crHourGlass);

    // Read once, so that all rows use the same matrix. BeginRun takes it by reference; the object
    // lives until after EndRun.
    const Convolution convolution(CellValues(), DivisorValue(), BiasValue(), tool.HoleKey());
    const P_custom_filter::RunArea area = tool.BeginRun(convolution);
    SetProgressName("Procin");
    ProgressStart(area.progressBottom - area.progressTop);
    SetRunning(true);
    bool stopped = false;
    for (int y = area.top; y <= area.bottom; ++y) {
        tool.FilterRow(y);
        ProgressStep(convolution.Size() == 3 ? y - area.top : y - area.progressTop);
        // Lets Stop, keys and close requests in between rows; without it nothing could clear
        // running before the last row.
        if (Application) Application->ProcessMessages();
        // Stop, Enter or Esc in the dialog, or Esc through the long
        // operations' gate.
        if (!running || !LongOperationRunning()) {
            // A stop seen after the last row changes nothing: the result is complete and still
            // counts as done.
            stopped = y < area.bottom;
            break;
        }
    }
    if (Screen) Screen->SetCursor(crDefault);
    if (stopped) tool.CFilterPreviewDone = 0;
    // Must come before EndRun and Close, since FormCloseQuery refuses to close while running is
    // set.
    SetRunning(false);
    ProgressEnd();
    tool.EndRun();
    // EndRun may have carried out a leave that already closed the form, so closing is looked at
    // only now.
    if (closeAfterRun_ && !closing) {
        closeAfterRun_ = false;
        Close();
    }
}

void TCFilterForm::OkBtnClick(TObject*) {
    // Cleared before the run, because a leave asked for during it is carried out inside
    // PreviewBtnClick and must already find 0 to keep the result.
    CustomFilterTool.restore = 0;
    PreviewBtnClick(PreviewBtn);
    // A leave carried out at the end of the run has closed the dialog.
    if (closing) return;
    SelectPreviousTool(true);
}

// Does not touch restore, so while that is 1 leaving puts the snapshot back.
void TCFilterForm::CancelBtnClick(TObject*) { SelectPreviousTool(true); }

void TCFilterForm::HelpBtnClick(TObject*) {
    if (Application) Application->HelpCommand(HELP_CONTEXT, ULONG_PTR(HelpContext));
}

namespace {
// Keeps the final separator; a bare file name gives an empty folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
}  // namespace

void TCFilterForm::LoadBtnClick(TObject*) {
    FilterLoadDlg->InitialDir = CFilterFolder;
    FilterLoadDlg->OwnerWindow = Handle();
    if (!(ExecuteDialog ? ExecuteDialog(*FilterLoadDlg) : FilterLoadDlg->Execute())) return;
    // Remembered even if the file then proves unreadable, and shared with the save dialog.
    CFilterFolder = FolderOf(FilterLoadDlg->FileName);
    AcfValues values;
    try {
        values = ReadAcfFile(FilterLoadDlg->FileName);
    } catch (const EAcfRead&) {
        LangMessageBox("CantOpenFilter", "Err", MB_ICONEXCLAMATION);
        return;
    }
    // Reached only after a complete read, so a failed load leaves the shown filter as it was.
    ShowFilter(values);
}

void TCFilterForm::SaveBtnClick(TObject*) {
    FilterSaveDlg->InitialDir = CFilterFolder;
    FilterSaveDlg->OwnerWindow = Handle();
    if (!(ExecuteDialog ? ExecuteDialog(*FilterSaveDlg) : FilterSaveDlg->Execute())) return;
    CFilterFolder = FolderOf(FilterSaveDlg->FileName);
    try {
        WriteAcfFile(FilterSaveDlg->FileName, CurrentFilter());
    } catch (const EAcfWrite&) {
        LangMessageBox("CantSaveFilter", "Err", MB_ICONEXCLAMATION);
    }
}
