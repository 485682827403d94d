#pragma once
// The about panel: the program's picture in a frame without a caption. It is
// the splash screen while the program starts, and Help > About shows it.
// A click, a key or losing the focus closes it, and closing frees it.
#include "form.h"
#include "image.h"
#include "panel.h"

// The home-page area of the picture, inclusive, in picture coordinates.
constexpr RECT kHomePageArea{314, 4, 437, 17};
constexpr int kAboutPictureWidth = 436, kAboutPictureHeight = 337;

// Draws the panel's picture (436 x 337) into `picture`.
void DrawAboutPicture(TBitmap& picture);

class TAboutPanel : public TForm {
public:
    explicit TAboutPanel(TComponent* owner);
    ~TAboutPanel() override;

    TPanel* Panel1;
    TImage* Image1;

    // Paints the home-page area over in the colour of the picture's first
    // pixel: the splash does not offer the link.
    void HideHomePageArea();

    void Image1MouseMove(TObject* sender, TShiftState shift, int x, int y);
    void Image1MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void FormKeyPress(TObject* sender, wchar_t& key);
    void FormDeactivate(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);

protected:
    std::string WindowClassName() const override { return "TAboutPanel"; }
    void CreateParams(CreateParamsRec& params) override;
};

// The panel while it is shown (the splash or Help > About), else null.
extern TAboutPanel* AboutPanel;

// True when (x, y) of the picture lies in the home-page area.
bool InHomePageArea(int x, int y);
