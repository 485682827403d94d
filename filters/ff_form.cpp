/*
 * Builds the editor window and turns its texts and sliders into a running filter. A formula change
 * compiles the three channels into the shared compiler and refreshes the thumbnail; a slider
 * change only refreshes it, since runs read FilterSliderValues directly. Preview and OK run the
 * filter from the tool's backup into the document, so repeated runs do not pile up. Closing goes
 * through the tool: the form selects the previous tool, and P_FF_filter::Close stores the texts
 * and restores the picture where needed.
 */
#include "ff_form.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "application.h"
#include "button.h"
#include "check_box.h"
#include "document/undo.h"
#include "edit.h"
#include "expr_run.h"
#include "ff_filter.h"
#include "ff_maker.h"
#include "file_dialog.h"
#include "gradient_caption.h"
#include "holes.h"
#include "label.h"
#include "lang/lang.h"
#include "make.h"
#include "memo.h"
#include "safefile.h"
#include "scroll_bar.h"
#include "shell/long_operation.h"
#include "shell/main_form.h"
#include "shell/program_folder.h"
#include "stream.h"
#include "view/view_control.h"

namespace {

// Shared by the window's help button setup and the context that HelpBtnClick passes on.
constexpr int kHelpContext = 5000;
// The largest thumbnail, 120 by 90, plus a margin of 2 on each side; Prepare centres smaller ones
// in it.
constexpr int kPreviewAreaWidth = 124, kPreviewAreaHeight = 94;
// Filter files are a few lines; templates a small module. Anything far
// larger is not what it claims to be.
constexpr int64_t kMaxFilterFile = 16 << 20;
constexpr int64_t kMaxTemplate = 64 << 20;

// A text of blanks alone gives an empty string; blanks inside the text stay.
std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The whole file, or false when it cannot be opened or read or is too large.
bool ReadWholeFile(const std::string& fileName, int64_t limit, std::vector<uint8_t>& bytes) {
    // Opening, reading and allocating can each throw, and all three end as a plain false. An empty
    // file succeeds with no bytes, and one of exactly the limit is still accepted.
    try {
        TFileStream file(fileName, TFileStream::OpenRead);
        const int64_t size = file.Size();
        if (size < 0 || size > limit) return false;
        bytes.resize(size_t(size));
        file.ReadBuffer(bytes.data(), size);
        return true;
    } catch (const EStreamError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Commit comes last, so a write that throws never reaches it. The exception goes on to the caller,
// which shows the message.
void WriteWholeFile(const std::string& fileName, const void* data, size_t size) {
    SafeSaveFile file(fileName);
    file.Stream()->WriteBuffer(data, int64_t(size));
    file.Commit();
}

void ErrorBox(const char* key) { LangMessageBox(key, "Err", MB_OK | MB_ICONERROR); }

// Set again after each file dialog here; P_FF_filter::Close switches it back off.
void BarsBehindDialogs(bool behind) {
    if (MainForm) MainForm->SetBarsBehindDialogs(behind);
}

}  // namespace

// Fits the picture into 120 by 90 with its proportions kept, enlarging small ones too. For 240 by
// 120 the scales are 0.5 and 0.75; the smaller wins and gives 120 by 60. A very flat picture, 4800
// by 10, would get a height of 0.25, so each side is raised to at least 1.
Pair<int> FFThumbnailSize(int width, int height) {
    if (width < 1 || height < 1) return {1, 1};
    double scale = 120.0 / width;
    scale = std::min(scale, 90.0 / height);
    const int w = std::max(1, int(std::trunc(width * scale)));
    const int h = std::max(1, int(std::trunc(height * scale)));
    return {w, h};
}

TFFactForm::TFFactForm(TComponent* owner) : TForm(owner) {
    Name = "FFactForm";
    SetCaption("Filter Factory");
    MakeToolDialog(kHelpContext, true);
    SetClientWidth(392);
    SetClientHeight(401);

    InstPreviewBuf = Make<TBuffer>(this, this, "InstPreviewBuf", 2, 2, 120, 90);
    InstPreview = Make<TCheckBox>(this, this, "InstPreview", 4, 96, 110, 17);
    InstPreview->SetCaption("Preview");
    InstPreview->SetChecked(true);
    // Attached after the box is ticked: the handler compiles the formula boxes, which do not exist
    // yet.
    InstPreview->OnClick = [this](TObject* s) { InstPreviewClick(s); };

    // The tables hold the addresses of the member pointers, so the loops below fill the members
    // themselves.
    struct FieldRow {
        TLabel** label;
        const char* labelName;
        const char* caption;
        TEdit** edit;
        const char* editName;
    };
    const FieldRow fields[] = {
        {&CatLab, "CatLab", "C", &Category, "Category"},
        {&TitleLab, "TitleLab", "T", &Title, "Title"},
        {&AuthorLab, "AuthorLab", "A", &Author, "Author"},
        {&Label7, "Label7", "\xC2\xA9", &Copyright, "Copyright"},
    };
    // Four rows of 24 from 118 end at 214, where the formula boxes begin.
    int top = 118;
    for (const FieldRow& f : fields) {
        *f.label = Make<TLabel>(this, this, f.labelName, 4, top + 3, 12, 14);
        (*f.label)->SetCaption(f.caption);
        *f.edit = Make<TEdit>(this, this, f.editName, 18, top, 106, 21);
        top += 24;
    }

    struct ChannelRow {
        TLabel** label;
        const char* labelName;
        const char* caption;
        TMemo** memo;
        const char* memoName;
        TLabel** syntax;
        const char* syntaxName;
    };
    const ChannelRow channels[] = {
        {&RLab, "RLab", "r:", &RedCh, "RedCh", &RedSyntax, "RedSyntax"},
        {&GLab, "GLab", "g:", &GreenCh, "GreenCh", &GreenSyntax, "GreenSyntax"},
        {&BLab, "BLab", "b:", &BlueCh, "BlueCh", &BlueSyntax, "BlueSyntax"},
    };
    top = 214;
    for (int c = 0; c < 3; ++c) {
        const ChannelRow& row = channels[c];
        *row.label = Make<TLabel>(this, this, row.labelName, 4, top + 4, 16, 14);
        (*row.label)->SetCaption(row.caption);
        *row.memo = Make<TMemo>(this, this, row.memoName, 22, top, 338, 44);
        (*row.memo)->OnChange = [this](TObject* s) { ChChange(s); };
        // The handlers outlive this loop, so they capture the control pointer by value and not the
        // table row.
        TMemo* memo = *row.memo;
        // Entering a formula box selects its text; leaving it drops the selection.
        memo->HandleMessageNumber(WM_SETFOCUS, [memo](TMessage& msg) {
            // The default handling goes first, so that the selection made here is the one that
            // remains.
            memo->DefaultHandler(msg);
            memo->SelectAll();
        });
        memo->HandleMessageNumber(WM_KILLFOCUS, [memo](TMessage& msg) {
            memo->DefaultHandler(msg);
            memo->SetSelection(0, 0);
        });
        *row.syntax = Make<TLabel>(this, this, row.syntaxName, 366, top + 4, 14, 16);
        (*row.syntax)->SetCaption("!");
        (*row.syntax)->SetVisible(false);
        (*row.syntax)->OnClick = [this, c](TObject*) { SyntaxClick(c); };
        top += 48;
    }

    struct ButtonRow {
        TButton** button;
        const char* name;
        const char* caption;
        void (TFFactForm::*click)(TObject*);
    };
    const ButtonRow buttons[] = {
        {&OkBtn, "OkBtn", "&Ok", &TFFactForm::OkBtnClick},
        {&PreviewBtn, "PreviewBtn", "&Preview", nullptr},
        {&LoadBtn, "LoadBtn", "&Load...", &TFFactForm::LoadBtnClick},
        {&SaveBtn, "SaveBtn", "&Save...", &TFFactForm::SaveBtnClick},
        {&MakeBtn, "MakeBtn", "&Make...", &TFFactForm::MakeBtnClick},
        {&HelpBtn, "HelpBtn", "&Help", &TFFactForm::HelpBtnClick},
        {&CancelBtn, "CancelBtn", "&Cancel", &TFFactForm::CancelBtnClick},
    };
    int left = 4;
    for (const ButtonRow& b : buttons) {
        *b.button = Make<TButton>(this, this, b.name, left, 368, 52, 25);
        (*b.button)->SetCaption(b.caption);
        // The member pointer is copied into the handler, because the table is gone once the
        // constructor returns.
        if (b.click) (*b.button)->OnClick = [this, click = b.click](TObject* s) { (this->*click)(s); };
        left += 55;
    }
    // Set apart from the table because PreviewBtnClick returns bool and does not fit the table's
    // pointer type; OkBtnClick needs that result.
    PreviewBtn->OnClick = [this](TObject* s) { PreviewBtnClick(s); };

    Cap = new TMarsCaption(this, this);
    Cap->Name = "Cap";
    Cap->NumColors = 128;

    const char* afsFilter = "Filter Factory Source (*.AFS)|*.afs";
    FFLoadDlg = new TOpenDialog(this);
    FFLoadDlg->Name = "FFLoadDlg";
    FFLoadDlg->DefaultExt = "afs";
    FFLoadDlg->Filter = afsFilter;
    FFLoadDlg->Title = "Load Filter Factory";
    FFLoadDlg->Options = ofHideReadOnly | ofFileMustExist;
    FFSaveDlg = new TSaveDialog(this);
    FFSaveDlg->Name = "FFSaveDlg";
    FFSaveDlg->DefaultExt = "afs";
    FFSaveDlg->Filter = afsFilter;
    FFSaveDlg->Title = "Save Filter Factory";
    FFSaveDlg->Options = ofOverwritePrompt | ofHideReadOnly;
    QXCSaveDlg = new TSaveDialog(this);
    QXCSaveDlg->Name = "QXCSaveDlg";
    QXCSaveDlg->DefaultExt = "qxc";
    QXCSaveDlg->Filter = "QXC File (*.QXC)|*.qxc";
    QXCSaveDlg->Title = "Save QXC";
    QXCSaveDlg->Options = ofOverwritePrompt | ofHideReadOnly;

    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
    CreateSliderRows();
    // Comes last: it sets colours on Cap and centres the window by its final size.
    FormCreate(this);
}

TFFactForm::~TFFactForm() {
    // The control must let go of preview_ before that buffer goes away with the form.
    if (InstPreviewBuf) InstPreviewBuf->SetBuffer(nullptr);
    // Another editor may have been opened since this one was closed; its pointer must stay.
    if (FFactForm == this) FFactForm = nullptr;
}

void TFFactForm::FormCreate(TObject*) {
    if (Lang) TranslateForm(Lang, "[FFactForm]");
    Cap->ActiveEndColor = ActiveCaptionColor;
    Cap->InactiveEndColor = InactiveCaptionColor;
    // -1 marks an editor that has not been closed yet; FormClose records the real place.
    if (FFState.left == -1) {
        SetLeft((WorkArea.right - WorkArea.left - Width()) / 2);
        SetTop((WorkArea.bottom - WorkArea.top - Height()) / 2);
    } else {
        SetLeft(FFState.left);
        SetTop(FFState.top);
    }
}

// Builds eight rows 26 pixels apart, the last ending at 206, just above the formula boxes at 214.
void TFFactForm::CreateSliderRows() {
    for (int i = 0; i < 8; ++i) {
        SliderName[i] = Make<TEdit>(this, this, "SliderName" + std::to_string(i), 130, 26 * i + 3, 86, 21);
        SliderName[i]->SetFont("Courier New", 9);
        Slider[i] = Make<TScrollBar>(this, this, "Slider" + std::to_string(i), 220, 26 * i + 8, 144, 16);
        Slider[i]->SetKind(sbHorizontal);
        Slider[i]->SetRange(0, 255);
        Slider[i]->LargeChange = 16;
        Slider[i]->SetTabStop(false);
        // Ties the bar to its index in FilterSliderValues; FFSliderChange reads it back.
        Slider[i]->Tag = i;
        SliderValue[i] = Make<TLabel>(this, this, "SliderValue" + std::to_string(i), 366, 26 * i + 8, 24, 14);
        Slider[i]->OnChange = [this](TObject* s) { FFSliderChange(s); };
    }
}

// Callers set loading_ around this, since each text set here may raise a change event and would
// otherwise compile a mixture of old and new formulas.
void TFFactForm::ShowFilter(const AfsFilter& filter) {
    Category->SetText(filter.category);
    Title->SetText(filter.title);
    Author->SetText(filter.author);
    Copyright->SetText(filter.copyright);
    RedCh->SetText(filter.red);
    GreenCh->SetText(filter.green);
    BlueCh->SetText(filter.blue);
    for (int i = 0; i < 8; ++i) {
        SliderName[i]->SetText(filter.names[size_t(i)]);
        // The live value is stored before the bar moves, so a change event finds it in place.
        FilterSliderValues[i] = filter.sliders[size_t(i)];
        Slider[i]->SetPosition(filter.sliders[size_t(i)]);
        // Set directly, as a bar already at that position need not report a change.
        SliderValue[i]->SetCaption(std::to_string(filter.sliders[size_t(i)]));
    }
}

// Fills the controls from the stored filter and makes the thumbnail pair. On false both buffers
// are released again, and the caller has to drop the form.
bool TFFactForm::Prepare(Buffer& image) {
    loading_ = true;
    ShowFilter(StoredFilter());
    loading_ = false;
    const Pair<int> size = FFThumbnailSize(image.Width(), image.Height());
    if (!thumbnail_.Alloc(size) || !preview_.Alloc(size)) {
        FreePreviewBuffers();
        return false;
    }
    thumbnail_.Scale(image, size, Pair<int>{0, 0}, 0xFFFFFFFFu, 1);
    // A 120 by 60 thumbnail lands at 2, 17.
    InstPreviewBuf->SetBounds((kPreviewAreaWidth - size.x) / 2, (kPreviewAreaHeight - size.y) / 2, size.x, size.y);
    InstPreviewBuf->SetBuffer(&preview_);
    InstPreviewBuf->SetVisible(InstPreview->Checked());
    return true;
}

// Starts from the stored filter so that values without a text box, such as alpha and the live
// sliders, are carried along. Only the formulas are trimmed; the names and titles keep their
// blanks.
AfsFilter TFFactForm::CurrentFilter() {
    AfsFilter f = StoredFilter();
    f.red = Trimmed(RedCh->Text());
    f.green = Trimmed(GreenCh->Text());
    f.blue = Trimmed(BlueCh->Text());
    f.category = Category->Text();
    f.title = Title->Text();
    f.author = Author->Text();
    f.copyright = Copyright->Text();
    for (size_t i = 0; i < 8; ++i) f.names[i] = SliderName[i]->Text();
    return f;
}

void TFFactForm::StoreTexts() { StoreFilter(CurrentFilter()); }

// The state that decides the resulting pixels, taken untrimmed. Slider names and titles are left
// out, so editing them does not force a new run.
TFFactForm::PreviewedFilter TFFactForm::ShownFormulas() const {
    PreviewedFilter f{RedCh->Text(), GreenCh->Text(), BlueCh->Text(), {}};
    std::copy(std::begin(FilterSliderValues), std::end(FilterSliderValues), f.sliders.begin());
    return f;
}

void TFFactForm::FreePreviewBuffers() {
    // Detached first, so the control never refers to a freed buffer.
    InstPreviewBuf->SetBuffer(nullptr);
    thumbnail_.Free();
    preview_.Free();
}

void TFFactForm::RunInstantPreview() {
    // Covers calls that arrive after FreePreviewBuffers.
    if (thumbnail_.Empty() || preview_.Empty()) return;
    // Pixels a selection leaves out show the thumbnail, not stale memory.
    for (int y = 0; y < thumbnail_.Height(); ++y)
        std::memcpy(preview_.At(0, y), thumbnail_.At(0, y), size_t(thumbnail_.Width()) * 4);
    RunExpressionFilter(thumbnail_, preview_, false);
    InstPreviewBuf->Invalidate();
}

// Compiles all three channels on any change and then builds the prologue, which has to come after
// the last channel. The results stay in compiled_ for SyntaxClick, and the code stays in the
// shared compiler for the runs and for MakeComponentFile.
void TFFactForm::ChChange(TObject*) {
    if (loading_) return;
    TMemo* memos[3] = {RedCh, GreenCh, BlueCh};
    TLabel* labels[3] = {RedSyntax, GreenSyntax, BlueSyntax};
    ExprCompiler& compiler = FilterCompiler();
    for (int c = 0; c < 3; ++c) {
        compiled_[c] = compiler.CompileChannel(c, memos[c]->Text());
        labels[c]->SetVisible(compiled_[c].error);
    }
    compiler.BuildPrologue();
    RunInstantPreview();
    // The picture no longer matches the formulas, so the next Preview or OK has to run.
    FFFilterTool.FFactPreviewDone = 0;
}

void TFFactForm::FFSliderChange(TObject* sender) {
    auto* bar = static_cast<TScrollBar*>(sender);
    // Keeps the index inside the eight sliders whatever the tag holds.
    const int i = std::clamp(bar->Tag, 0, 7);
    FilterSliderValues[i] = bar->Position();
    SliderValue[i]->SetCaption(std::to_string(bar->Position()));
    // While a filter is being loaded, values and captions are still updated, but nothing is run.
    if (loading_) return;
    RunInstantPreview();
    FFFilterTool.FFactPreviewDone = 0;
}

void TFFactForm::InstPreviewClick(TObject*) {
    InstPreviewBuf->SetVisible(InstPreview->Checked());
    // Recompiles when the preview is switched on, which also redraws the thumbnail.
    if (InstPreview->Checked()) ChChange(this);
}

void TFFactForm::SyntaxClick(int channel) {
    TMemo* memos[3] = {RedCh, GreenCh, BlueCh};
    const ChannelCompile& result = compiled_[channel];
    // Focus must come first: the box selects its whole text on receiving it and would overwrite
    // the selection of the faulty part.
    memos[channel]->SetFocus();
    const size_t end = result.errorEnd;
    // The length is limited to the end position, as the subtraction is unsigned: an end of 3 with
    // a length of 5 selects 0 to 3.
    memos[channel]->SetSelection(end - std::min(result.errorLength, end), end);
}

void TFFactForm::EnableControls(bool enabled) {
    // The preview button stays usable because it serves as the stop button during a run.
    for (TControl* control : Controls())
        if (control != PreviewBtn) control->SetEnabled(enabled);
}

void TFFactForm::StopRun() {
    running = false;
    StopLongOperation();
}

// Runs the filter on the picture, or stops the run in progress. False means that there is no
// picture or that no undo state could be made; true does not promise a finished run, which only
// FFactPreviewDone records. OkBtnClick calls it with restore at 0, which asks for an undo step.
bool TFFactForm::PreviewBtnClick(TObject*) {
    if (running) {
        StopRun();
        return true;
    }
    P_FF_filter& tool = FFFilterTool;
    if (!tool.document || tool.backup.Empty()) return false;
    UDBuffer& document = *tool.document;
    if (tool.restore == 0) {
        // The undo state is taken from the backup, since the document may already show a preview.
        // It comes before the shortcut below, so an OK that reuses a finished preview can still be
        // undone.
        if (!PushUndo(tool.backup, "FilterFact", &document, -1, -1, -1, -1)) return false;
        if (document.outline && document.HasSelectionBox())
            ExtendUndo(document, document.selLeft, document.selTop, document.selRight, document.selBottom);
    }
    // Only a finished run of exactly the filter shown covers the picture.
    const PreviewedFilter shown = ShownFormulas();
    if (tool.FFactPreviewDone == 1 && previewed_ == shown) return true;
    tool.FFactPreviewDone = 0;
    // Forgotten before the run, so a run that is stopped or throws leaves no claim about the
    // picture.
    previewed_.reset();

    // Whatever ends the run, the dialog comes back and a pending close is done.
    struct RunScope {
        TFFactForm& form;
        explicit RunScope(TFFactForm& f) : form(f) {
            form.EnableControls(false);
            form.PreviewBtn->SetCaption(LangText("&Stop"));
            form.running = true;
        }
        ~RunScope() {
            form.running = false;
            form.EnableControls(true);
            form.PreviewBtn->SetCaption(LangText("&Preview"));
        }
    };
    bool finished = false;
    {
        // The inner block ends the scope before RunEnded is called, which may close this form; the
        // controls are reset while it is still open.
        RunScope scope(*this);
        AllowDuringLongOperation stop(PreviewBtn);
        finished = RunExpressionFilter(tool.backup, document, true);
    }
    // A formula may read the key at a hole; what it wrote there is dropped.
    holes::Restore(document, tool.backup, holes::Key(document.keyColour));
    // A stopped run filtered only its first rows: the next OK runs it all.
    if (finished && FFactForm == this) {
        tool.FFactPreviewDone = 1;
        previewed_ = shown;
    }
    CurrentDocumentHost().InvalidateActiveView();
    // Carries out a close that Deactivate put off; afterwards FFactForm tells whether this editor
    // is still the open one.
    tool.RunEnded();
    // A window close refused by FormCloseQuery is repeated here, now that the backup is no longer
    // being read.
    if (closeAfterRun_ && FFactForm == this) {
        closeAfterRun_ = false;
        Close();
    }
    return true;
}

void TFFactForm::OkBtnClick(TObject*) {
    P_FF_filter& tool = FFFilterTool;
    // Makes PreviewBtnClick push an undo state and keeps Close from copying the backup over the
    // result.
    tool.restore = 0;
    if (!PreviewBtnClick(this)) {
        // No undo state: the image goes back as it was when the dialog closes.
        tool.restore = 1;
        return;
    }
    // A close during the run has been carried out already.
    if (FFactForm != this || !tool.document) return;
    ++tool.document->changes;
    SelectPreviousTool(true);
}

// Changing the tool is enough: the tool's Close copies the backup back while restore is 1.
void TFFactForm::CancelBtnClick(TObject*) { SelectPreviousTool(true); }

void TFFactForm::HelpBtnClick(TObject*) {
    if (Application) Application->HelpCommand(HELP_CONTEXT, ULONG_PTR(HelpContext));
}

void TFFactForm::FormKeyDown(TObject*, WORD& key, TShiftState) {
    if (key != VK_RETURN && key != VK_ESCAPE) return;
    // During a run both keys stop it and do nothing else, so Escape does not also close the
    // editor.
    if (running) {
        StopRun();
        key = 0;
        return;
    }
    if (key == VK_RETURN) {
        // Enter is left to a focused formula box; key stays set so that the box receives it.
        if (RedCh->Focused() || GreenCh->Focused() || BlueCh->Focused()) return;
        key = 0;
        OkBtnClick(OkBtn);
    } else {
        key = 0;
        CancelBtnClick(CancelBtn);
    }
}

void TFFactForm::FormCloseQuery(TObject*, bool& canClose) {
    // The run reads the backup this close would free: stop it and close after.
    if (running) {
        closeAfterRun_ = true;
        StopRun();
        canClose = false;
    }
}

void TFFactForm::FormClose(TObject*, TCloseAction& action) {
    // Kept in FFState, so the next editor opens in the same place.
    FFState.left = Left();
    FFState.top = Top();
    if (!closing) {
        // Set before the tool changes: that change leads to P_FF_filter::Close, which would
        // otherwise close this form a second time.
        closing = true;
        SelectPreviousTool(true);
    }
    action = caFree;
    Release();
}

// The chosen file's drive and folder, with the separator.
void TFFactForm::ChosenFolder(const std::string& fileName) {
    // A colon counts as a separator too, so a name with only a drive before it gives that drive. A
    // bare file name gives an empty folder.
    const size_t cut = fileName.find_last_of("\\/:");
    FFState.folder = cut == std::string::npos ? std::string() : fileName.substr(0, cut + 1);
}

void TFFactForm::LoadBtnClick(TObject*) {
    FFLoadDlg->InitialDir = FFState.folder;
    FFLoadDlg->OwnerWindow = HandleAllocated() ? Handle() : nullptr;
    const bool chosen = FFLoadDlg->Execute();
    if (chosen) {
        ChosenFolder(FFLoadDlg->FileName);
        // Passed to the save dialog, so saving after a load suggests the same file.
        FFSaveDlg->FileName = FFLoadDlg->FileName;
        LoadFilterFile(FFLoadDlg->FileName);
    }
    BarsBehindDialogs(true);
}

void TFFactForm::SaveBtnClick(TObject*) {
    FFSaveDlg->InitialDir = FFState.folder;
    FFSaveDlg->OwnerWindow = HandleAllocated() ? Handle() : nullptr;
    const bool chosen = FFSaveDlg->Execute();
    if (chosen) {
        ChosenFolder(FFSaveDlg->FileName);
        FFLoadDlg->FileName = FFSaveDlg->FileName;
        SaveFilterFile(FFSaveDlg->FileName);
    }
    BarsBehindDialogs(true);
}

void TFFactForm::LoadFilterFile(const std::string& fileName) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(fileName, kMaxFilterFile, bytes)) {
        ErrorBox("CantOpenFilter");
        return;
    }
    // Reading starts from the current filter, so fields the reader does not set keep what is
    // shown.
    AfsFilter filter = CurrentFilter();
    const AfsReadResult result =
        ReadAfs(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), filter);
    // What was read stays in place, also after a fault.
    loading_ = true;
    ShowFilter(filter);
    // No control shows alpha, so it is stored here; CurrentFilter later takes it from the stored
    // filter.
    FFState.filter.alpha = filter.alpha;
    loading_ = false;
    if (result != AfsReadResult::Ok) {
        ErrorBox("NotValidFF");
        return;
    }
    // One compile for the whole loaded filter, in place of those muted above.
    ChChange(this);
}

void TFFactForm::SaveFilterFile(const std::string& fileName) {
    // The text is complete in memory before the target file is touched.
    const std::string bytes = WriteAfs(CurrentFilter());
    try {
        WriteWholeFile(fileName, bytes.data(), bytes.size());
    } catch (const EStreamError&) {
        ErrorBox("CantSaveFilter");
    }
}

void TFFactForm::MakeBtnClick(TObject*) {
    QXCSaveDlg->InitialDir = ProgramFolder() + "Comps";
    QXCSaveDlg->OwnerWindow = HandleAllocated() ? Handle() : nullptr;
    if (QXCSaveDlg->Execute()) MakeComponentFile(QXCSaveDlg->FileName, ProgramFolder() + "ffqxc.dll");
    BarsBehindDialogs(true);
}

// Combines the template module, the compiled code and the texts into a component file. The
// template is read and the component built in memory first, so a failure in either leaves the
// target file untouched.
void TFFactForm::MakeComponentFile(const std::string& fileName, const std::string& templateName) {
    std::vector<uint8_t> templateBytes;
    if (!ReadWholeFile(templateName, kMaxTemplate, templateBytes)) {
        ErrorBox("CantSaveComp");
        return;
    }
    ComponentText text;
    // Taken from the boxes and not from FFState, which is only brought up to date when the editor
    // closes.
    text.title = Title->Text();
    text.author = Author->Text();
    text.copyright = Copyright->Text();
    for (size_t i = 0; i < 8; ++i) {
        text.names[i] = SliderName[i]->Text();
        text.sliders[i] = FilterSliderValues[i];
    }
    // The code of the last ChChange. The blocks are views that own nothing, so no compile may
    // happen before MakeComponent has used them.
    const ExprCode& code = FilterCompiler().Code();
    const std::array<std::span<const uint8_t>, 4> blocks = {code.Block(0), code.Block(1), code.Block(2),
                                                              code.Block(3)};
    try {
        const std::vector<uint8_t> component = MakeComponent(templateBytes, blocks, text);
        WriteWholeFile(fileName, component.data(), component.size());
    } catch (const EComponentTemplate&) {
        ErrorBox("CantSaveComp");
    } catch (const EStreamError&) {
        ErrorBox("CantSaveComp");
    } catch (const std::bad_alloc&) {
        ErrorBox("CantSaveComp");
    }
}
