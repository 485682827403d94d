#pragma once
// The save optimiser: up to four sets of save options tried side by side on
// the active picture. The save dialog runs it and takes over the accepted
// pane's options.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "form.h"
#include "gfxfile.h"
#include "files/optimiser_panes.h"

class TButton;
class TBuffer;
class TDSProgress;
class TGroupBox;
class TLabel;
class TMarsCaption;
class TScrollBox;
class UDBuffer;

// One pane's options; in OptimChoice `depth` holds the depth code
// (24, 16, 15, 8, 4, -8 grey, 1, -1 adaptive) instead of the list entry.
struct OptimPaneSetting {
    int32_t typeIndex = -1;  // entry of the type list; -1: no settings yet
    int32_t depth = 0;
    int32_t limitOn = 0;
    int32_t limit = 0;
    int32_t dither = 0;
    int32_t transparent = 0;
    int32_t interlaced = 0;
    int32_t quality = 0;
};
static_assert(sizeof(OptimPaneSetting) == 32, "eight 32-bit fields");

// The accepted pane's options after RunSaveOptimiser returned true.
extern OptimPaneSetting OptimChoice;

// Runs the optimiser modally over the active picture; true when a pane was
// accepted (OptimChoice then holds its options).
bool RunSaveOptimiser();

class TSaveOptimForm;
// The running optimiser; the progress callbacks reach it here.
extern TSaveOptimForm* SaveOptimForm;
// Where the optimiser last stood; OptimLeft -1 centres it.
extern int OptimLeft;
extern int OptimTop;
// Each pane's options as the optimiser last closed with OK.
extern OptimPaneSetting OptimPaneSettings[4];
// Set to stop a running preview at its next progress step.
extern bool OptimCancel;
// Tick of the last move of the optimiser's progress bar.
extern unsigned OptimBarTick;

// The optimiser's progress callbacks for the graphics library.
void OptimProgressStart();
bool OptimProgressStep(int percent);
void OptimProgressEnd();

// How a preview is written: SaveImageFile unless a test puts in its own.
using OptimSaveFunc = std::function<int(const std::string& fileName, UDBuffer* document, GFXSaveParams* params)>;
// Installs a saver (empty puts SaveImageFile back); returns the previous one.
OptimSaveFunc SetOptimSaveFunc(OptimSaveFunc func);

// Pane states.
enum OptimPaneState : int { kPaneReady = 0, kPaneRunning = 1, kPaneShown = 2 };

class TSaveOptimForm : public TForm {
public:
    explicit TSaveOptimForm(TComponent* owner);
    ~TSaveOptimForm() override;

    // Control numbers within a pane (Tag = 100 x pane + number).
    enum PaneControl : int {
        kType = 0, kDepth = 1, kLimitCB = 2, kLimitED = 3, kDither = 4, kTransp = 5, kInterl = 6,
        kQLab = 7, kQSC = 8, kQVal = 9, kSize = 10, kPrevBtn = 11, kSBox = 40, kPreviewBuf = 50
    };
    // SetPaneControl operations.
    enum PaneOperation : int { kSetValue = 0, kSetEnabled = 1, kAddItem = 2, kClearList = 3 };

    TMarsCaption* Cap = nullptr;
    TGroupBox* ImgBox[4] = {};
    TScrollBox* SBox[4] = {};
    TBuffer* PreviewBuf[4] = {};
    TDSProgress* ProgressBar = nullptr;
    TLabel* ZoomLab = nullptr;
    TButton* ExpandBtn = nullptr;
    TButton* HelpBtn = nullptr;
    TButton* CancelBtn = nullptr;

    std::unique_ptr<UDBuffer> PaneDocs[4];
    int PaneStates[4] = {};
    std::string TempNames[4];
    bool Expanded = true;
    int PreviewZoom = 100;
    int LastPreviewZoom = 100;
    int PaneWidth = optim::kBoxWidth;
    bool Dragging = false;
    int DragX = 0, DragY = 0;
    int ChosenPane = 0;

    void FormCreate(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void HelpBtnClick(TObject* sender);
    void ExpandBtnClick(TObject* sender);
    void TypeComboChange(TObject* sender);
    void SetDitherAndLimitCols(TObject* sender);
    void QualityChange(TObject* sender);
    void ParamChange(TObject* sender);
    void PreviewBtnClick(TObject* sender);
    void PreviewBufMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void PreviewBufMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void PreviewBufMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);

    // The pane control of number k beside sender, after setting it; null when
    // the pane has none. Text data is for captions and list entries.
    TControl* SetPaneControl(TObject* sender, int k, int operation, int data);
    TControl* SetPaneControl(TObject* sender, int k, int operation, const std::string& text);
    // The pane control of number k beside sender; its value goes to out.
    TControl* GetPaneControl(TObject* sender, int k, int* out);
    int DepthCode(TObject* sender);
    void ApplyPreviewZoom();
    void PanPreviews(int dx, int dy);

    // The file type (a saving format) of a type list entry; null when none.
    static GFXFile* TypeFormat(int index);

protected:
    std::string WindowClassName() const override { return "TSaveOptimForm"; }
    void CreateParams(CreateParamsRec& params) override;

private:
    void MakePane(int pane);
    // A pane control by its Tag, as the handlers find it.
    TControl* PaneControl(TObject* sender, int k) const;
    int PaneOf(TObject* sender) const;
    // Runs a preview of pane i: save, read back, show.
    void RunPreview(TControl* sender, int i);
    // The rest of the form is disabled while a preview runs, and comes back
    // as it was.
    void DisableForRun(TControl* sender);
    void EnableAfterRun();
    void SetPaneState(int i, int state);

    optim::PrivateTempFolder tempFolder_;
    bool created_ = false;       // FormCreate made the panes
    bool closeAfterRun_ = false;  // a close came while a preview ran
};
