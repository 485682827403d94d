#pragma once
// The full-screen preview: the active picture alone on black, scaled to fit
// the screen and never enlarged, until a key, a click or another window.
#include <windows.h>

#include "form.h"

class TBuffer;

// Where and how large a picture is shown on a screen: zoom in ten-thousandths
// and the view's bounds.
struct PreviewFit {
    int zoom;
    RECT bounds;
};
PreviewFit FitPreview(int screenWidth, int screenHeight, int pictureWidth, int pictureHeight);

class TPreviewForm : public TForm {
public:
    explicit TPreviewForm(TComponent* owner);

    TBuffer* Buffer1 = nullptr;

    void FormShow(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void FormDeactivate(TObject* sender);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void FormMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);

protected:
    std::string WindowClassName() const override { return "TPreviewForm"; }

private:
    bool suspended_ = false;  // the tool is suspended while the form shows
    bool closing_ = false;
};
