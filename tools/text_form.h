#pragma once
// The text window: the text tool's text, font and effects, shown while the
// tool is current. Every change of a control redraws the tool's preview.
#include <string>
#include <vector>

#include "button.h"
#include "color_swatch.h"
#include "combo_box.h"
#include "form.h"
#include "gradient_caption.h"
#include "group_box.h"
#include "paint_box.h"
#include "rich_edit.h"
#include "speed_button.h"
#include "spin_edit.h"

class TTextForm : public TForm {
public:
    explicit TTextForm(TComponent* owner);

    TRichEdit* TextBox;
    TComboBox* FontType;
    TRxSpinEdit* FontSize;
    TSpeedButton* BoldBtn;
    TSpeedButton* ItalicBtn;
    TSpeedButton* UnderlineBtn;
    TSpeedButton* OutlineBtn;
    TSpeedButton* ShadowBtn;
    TRxSpinEdit* ShDepth;
    TColorSwatch* ShColor;
    TRxSpinEdit* SizeX;
    TRxSpinEdit* SizeY;
    TRxSpinEdit* TextXPos;
    TRxSpinEdit* TextYPos;
    TRxSpinEdit* Spacing;
    TSpeedButton* LeftAlBtn;
    TSpeedButton* CenterAlBtn;
    TSpeedButton* RightAlBtn;
    TSpeedButton* JustifiedBtn;
    TPaintBox* HandleImg;
    TButton* OkBtn;
    TButton* CancelBtn;
    TButton* HelpBtn;
    TGroupBox* FontGroup;
    TGroupBox* ShadowGroup;
    TGroupBox* SizeGroup;
    TGroupBox* PositionGroup;
    TGroupBox* ParagraphGroup;
    TGroupBox* HandleGroup;
    TMarsCaption* Cap;

    // Set while Deactivate or the form itself closes the window.
    bool closing = false;

    void FormShow(TObject* sender);
    void FitToTexts();
    void FormClose(TObject* sender, TCloseAction& action);
    void OkBtnClick(TObject* sender);
    void CancelBtnClick(TObject* sender);
    void HelpBtnClick(TObject* sender);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    // sender: the control that changed, or null.
    void FontChanged(TObject* sender);
    void AlBtnsClick(TObject* sender);
    void HandleImgMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void ShadowColMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void ColSelDlg1Click(TObject* sender);
    void GetDrawCol1Click(TObject* sender);
    void GetBgndCol1Click(TObject* sender);
    void PickaColor1Click(TObject* sender);

    // The tool's fields from the controls.
    void StoreFields();

protected:
    std::string WindowClassName() const override { return "TTextForm"; }
    void CreateParams(CreateParamsRec& params) override;

private:
    void PaintHandles(HDC dc);
    TSpeedButton* StyleButton(const char* name, const char* caption, int left, int top);
    TSpeedButton* AlignButton(const char* name, const char* caption, int tag, int left, int top);
    TRxSpinEdit* Spin(const char* name, int left, int top, int width, double low, double high);
    std::vector<TSpeedButton*> AlignButtons() const;
    bool built_ = false;
    int styleGroups_ = 10;  // past the alignment buttons' group 1  // change events of the making are none of the tool's
};

// The faces the system offers, sorted, without the vertical ones.
std::vector<std::string> SystemFontFaces();
// The face of the system's message-box font; empty when it cannot be had.
std::string MessageBoxFontFace();
// The index of `preferred` in the faces, else that of `fallback`, else 0 (the
// first listed); -1 when there are none.
int PreferredFaceIndex(const std::vector<std::string>& faces, const std::string& preferred,
                       const std::string& fallback);

// What the text tool asks of its window; each does nothing while none is open.
void OpenTextForm();
void CloseTextForm();
void ShowTextPosition();
void ShowShadowColour();
// FontChanged as by a change of the line pitch (true) or of nothing named.
void TextSettingsChanged(bool fromSpacing);
