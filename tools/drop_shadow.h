#pragma once
// The brush's hard drop shadow: a silhouette of the brush in the drawing
// colour, moved by a depth toward one of four directions and laid under it.
#include <cstdint>
#include <functional>
#include <string>

#include "buffer.h"
#include "holes.h"
#include "button.h"
#include "combo_box.h"
#include "form.h"
#include "gradient_caption.h"
#include "label.h"
#include "spin_edit.h"

enum class ShadowDirection { East = 0, SouthEast = 1, South = 2, SouthWest = 3 };

// The brush with its shadow: the brush grows by depth toward the direction,
// the shadow (every pixel of the brush that is not exactly transparent, in
// `colour`) lies under it. Throws EOutOfMemory when the grown brush passes
// the brush limits or its memory cannot be had. `step`, when given, hears the
// share of the rows done (0 to 100) and stops the cast by returning false: the
// result is then empty. Pixels of the key's colour are holes: they cast no
// shadow, and the shadow shows through them.
using ShadowStep = std::function<bool(int percent)>;
Buffer CastDropShadow(Buffer& brush, ShadowDirection direction, int depth, uint32_t colour,
                      const ShadowStep& step = {}, const holes::Key& holes = holes::Key());

class TDropShForm : public TForm {
public:
    explicit TDropShForm(TComponent* owner);
    ~TDropShForm() override;

    TButton* OkBtn;
    TButton* CancelBtn;
    TLabel* ShDirLab;
    TComboBox* ShDir;
    TLabel* ShDepthLab;
    TRxSpinEdit* ShDepth;
    TButton* HelpBtn;
    TMarsCaption* Cap;

    void FormCreate(TObject* sender);
    void FormDestroy(TObject* sender);
    void OkBtnClick(TObject* sender);
    void CancelBtnClick(TObject* sender);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void HelpBtnClick(TObject* sender);
    void FitToTexts();

protected:
    std::string WindowClassName() const override { return "TDropShForm"; }
    void CreateParams(CreateParamsRec& params) override;
};

// Where the dialog opens next; a left of -1 centres it in the work area.
extern int32_t DropShFormLeft;
extern int32_t DropShFormTop;
