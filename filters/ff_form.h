#pragma once
// The expression filter editor: three formula boxes, eight sliders, an
// instant preview on a thumbnail, preview and apply on the image, Filter
// Factory files and the plug-in maker.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "afs_file.h"
#include "buffer.h"
#include "expr_compiler.h"
#include "form.h"

class TBuffer;
class TButton;
class TCheckBox;
class TEdit;
class TLabel;
class TMarsCaption;
class TMemo;
class TOpenDialog;
class TSaveDialog;
class TScrollBar;

// Thumbnail size for an image of width x height: scaled to fit 120 x 90,
// at least 1 x 1.
Pair<int> FFThumbnailSize(int width, int height);

class TFFactForm : public TForm {
public:
    explicit TFFactForm(TComponent* owner);
    ~TFFactForm() override;

    TBuffer* InstPreviewBuf;
    TCheckBox* InstPreview;
    TEdit* Category;
    TEdit* Title;
    TEdit* Author;
    TEdit* Copyright;
    TLabel* CatLab;
    TLabel* TitleLab;
    TLabel* AuthorLab;
    TLabel* Label7;
    TMemo* RedCh;
    TMemo* GreenCh;
    TMemo* BlueCh;
    TLabel* RLab;
    TLabel* GLab;
    TLabel* BLab;
    TLabel* RedSyntax;
    TLabel* GreenSyntax;
    TLabel* BlueSyntax;
    TButton* OkBtn;
    TButton* PreviewBtn;
    TButton* LoadBtn;
    TButton* SaveBtn;
    TButton* MakeBtn;
    TButton* HelpBtn;
    TButton* CancelBtn;
    TMarsCaption* Cap;
    TOpenDialog* FFLoadDlg;
    TSaveDialog* FFSaveDlg;
    TSaveDialog* QXCSaveDlg;
    // The slider rows, made by CreateSliderRows.
    TEdit* SliderName[8] = {};
    TScrollBar* Slider[8] = {};
    TLabel* SliderValue[8] = {};

    bool running = false;  // a run on the image; cleared to stop it
    bool closing = false;

    // Fills the fields and rows from the stored state and makes the thumbnail
    // of image; false when its buffers cannot be had.
    bool Prepare(Buffer& image);
    // The filter as the dialog shows it (expressions trimmed).
    AfsFilter CurrentFilter();
    // Keeps the texts and names in the stored state.
    void StoreTexts();
    // Frees the thumbnail and the preview.
    void FreePreviewBuffers();
    const Buffer& Thumbnail() const { return thumbnail_; }
    const Buffer& PreviewBuffer() const { return preview_; }
    const ChannelCompile& ChannelResult(int channel) const { return compiled_[channel]; }

    void ChChange(TObject* sender);
    void FFSliderChange(TObject* sender);
    void InstPreviewClick(TObject* sender);
    void SyntaxClick(int channel);
    // False when the undo state for OK could not be pushed.
    bool PreviewBtnClick(TObject* sender);
    void OkBtnClick(TObject* sender);
    void CancelBtnClick(TObject* sender);
    void HelpBtnClick(TObject* sender);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void LoadBtnClick(TObject* sender);
    void SaveBtnClick(TObject* sender);
    void MakeBtnClick(TObject* sender);
    void StopRun();

    // The file halves of Load, Save and Make, with their messages.
    void LoadFilterFile(const std::string& fileName);
    void SaveFilterFile(const std::string& fileName);
    void MakeComponentFile(const std::string& fileName, const std::string& templateName);

private:
    void FormCreate(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void FormCloseQuery(TObject* sender, bool& canClose);
    void CreateSliderRows();
    void ShowFilter(const AfsFilter& filter);
    void EnableControls(bool enabled);
    void RunInstantPreview();
    void ChosenFolder(const std::string& fileName);

    // What a preview ran: the formulas as typed and the slider values.
    struct PreviewedFilter {
        std::string red, green, blue;
        std::array<int32_t, 8> sliders;
        bool operator==(const PreviewedFilter&) const = default;
    };
    PreviewedFilter ShownFormulas() const;

    Buffer thumbnail_, preview_;
    std::optional<PreviewedFilter> previewed_;  // set by a finished preview only
    ChannelCompile compiled_[3];
    bool loading_ = false;
    bool closeAfterRun_ = false;
};
