#pragma once
// The component dialog: the rows of the running component's parameters, an
// instant preview, and Preview, Preset, Browse, Help, OK and Cancel.
#include <windows.h>

#include "document/udbuffer.h"
#include "form.h"

class TBuffer;
class TButton;
class TCheckBox;
class TLabel;
class TMarsCaption;

class TCompForm : public TForm {
public:
    explicit TCompForm(TComponent* owner);
    ~TCompForm() override;

    TMarsCaption* Cap;
    TButton* OkBtn;
    TButton* PreviewBtn;
    TButton* CancelBtn;
    TCheckBox* InstPreview;
    TBuffer* InstPreviewBuf;
    TButton* PresetBtn;
    TLabel* CopyrightMessage;
    TButton* HelpBtn;
    TButton* BrowseBtn;

    bool closing = false;  // the dialog has handed back to the previous tool

    void FormCreate(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void FormCloseQuery(TObject* sender, bool& canClose);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void Help2Comp(TObject* sender);
    void Help2Main(TObject* sender);
    void OkBtnClick(TObject* sender);
    void PreviewBtnClick(TObject* sender);
    void CancelBtnClick(TObject* sender);
    void InstPreviewClick(TObject* sender);
    void InstPreviewBufMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void PresetBtnClick(TObject* sender);
    void HelpBtnClick(TObject* sender);
    void BrowseBtnClick(TObject* sender);

    // Height of the window frame and caption: form height minus client height.
    int Frame();

protected:
    std::string WindowClassName() const override { return "TCompForm"; }
};

// The instant preview's source (the document scaled down) and its result.
extern UDBuffer PreviewSource;
extern UDBuffer PreviewDest;

// True from the start of a run on the image to its end.
extern bool CompRunning;
// The last run pushed its undo state; it was stopped before the end.
extern bool CompUndoPushed;
extern bool CompRunStopped;

void BuildCompDialog(TCompForm* form, bool withButtons);
// Runs the component on the document (final or as a preview). False when
// the run could not start (its undo state could not be pushed).
bool RunComponent();
void EnableCompControls(TCompForm* form, bool enable);
void UpdateCompPreview(TCompForm* form);
void CompBrushStamp(int x, int y);
void SetHelpFile();
void SetCompHelpFile();

// Size of the instant preview for a picture of w x h: fits 120 x 90, at least 1 x 1.
struct CompPreviewSize {
    int width, height;
};
CompPreviewSize CompInstantPreviewSize(int w, int h);
