#pragma once
// The open dialog's options form: its controls are lent to the system's open
// dialog (TCustomOpenDialog) and show a preview of the selected picture with
// its properties, the image number of a multi-image file, the recent folders
// and "Set as default".
#include <string>

#include "files/custom_dialog.h"
#include "form.h"

class TBuffer;
class TButton;
class TCheckBox;
class TComboBox;
class TLabel;
class TPanel;
class TScrollBar;

// Where the preview of a width x height picture goes in its 240 x 180 area.
struct PreviewPlacement {
    int width = 0, height = 0, left = 0, top = 0;
};
PreviewPlacement FitPreview(int width, int height);

class TOpenPlus : public TForm {
public:
    explicit TOpenPlus(TComponent* owner);
    ~TOpenPlus() override;

    TPanel* Panel1;
    TLabel* PicSize;
    TLabel* PicColor;
    TLabel* PicBPP;
    TLabel* PicBPC;
    TCustomOpenDialog* CustomOpenDialog1;
    TLabel* PicBytes;
    TLabel* PicMod;
    TLabel* ImgNumLab;
    TBuffer* PreviewBuf;
    TCheckBox* ShowPreview;
    TScrollBar* ImgNum;
    TLabel* RecFoldersLab;
    TComboBox* RecFolders;
    TButton* SetAsDefault;

    void FormCreate(TObject* sender);
    void ShowPreviewClick(TObject* sender);
    void LoadPreview(TObject* sender);
    void ImgNumChange(TObject* sender);
    void RecFoldersChange(TObject* sender);
    void SetAsDefaultClick(TObject* sender);
    void ShowPreviewInfo();
    void LoadPreviewImage();
    // Reads the recent folders from the registry into the list.
    void LoadRecentFolders();
    // How often a file was examined (selection changes that were new).
    int Examined() const { return examined_; }

private:
    int examined_ = 0;
};

extern TOpenPlus* OpenPlus;
// The loadable image count of PreviewFileName.
extern int PreviewImageCount;

// Puts the drive and folder of an opened file at the top of the open dialog's
// recent folders.
void AddOpenRecentFolder(const std::string& fileName);
