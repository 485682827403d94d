#pragma once
// The thumbnail browser: a modal window of 20 cells, four to a row, showing
// a folder's sub-folders and images (image mode) or the components of an
// effect group applied to the active image (effect mode).
#include <array>
#include <memory>
#include <string>

#include "browser/browse_items.h"
#include "browser/browse_thread.h"
#include "browser/thumb_cache.h"
#include "document/udbuffer.h"
#include "form.h"
#include "view/view_control.h"
#include "scroll_bar.h"

class TButton;
class TComboBox;
class TFileLabel;
class TLabel;
class TMarsCaption;
class TMenuItem;
class TPanel;
class TScrollBox;
class TTreeScanner;

// A cell's picture view: unlike an image window's view, which hands a quick
// second click to the tools as a press, it reports double clicks.
class TBrowseCellView : public TBuffer {
public:
    using TBuffer::TBuffer;

protected:
    void WndProc(TMessage& msg) override;
};

class TBrowseForm : public TForm, public BrowseCells {
public:
    explicit TBrowseForm(TComponent* owner);
    ~TBrowseForm() override;

    TMarsCaption* Cap;
    TScrollBox* ScrollBox1;
    TPanel* Panel1;
    TScrollBar* ScrollBar1;
    TFileLabel* FileLabel;
    TComboBox* DriveComboBox;
    TComboBox* EffectComboBox;
    TButton* HelpBtn;
    TButton* CloseBtn;

    std::string chosen;    // the double-clicked file or component file; empty: nothing
    int effectMode = 0;    // 0 image mode, 1 effect mode
    TMenuItem* groupItem = nullptr;  // effect mode: the group's "Browse" item

    void FormCreate(TObject* sender);
    void FormDestroy(TObject* sender);
    void FormShow(TObject* sender);
    void FormHide(TObject* sender);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void ScrollBar1Scroll(TObject* sender, TScrollCode code, int& position);
    void DriveComboBoxChange(TObject* sender);
    void EffectComboBoxChange(TObject* sender);
    void HelpBtnClick(TObject* sender);
    void BrowseCellDblClick(TObject* sender);

    void SetVisibleRange(int first, int last);
    void FillImageList();
    void FillEffectList();
    void ShowImageControls();
    void ShowEffectControls();
    void AddBrowseFolder(TObject* sender);
    void AddBrowseFile(TObject* sender);

    // The cells, as the worker's synchronised steps use them.
    int CellCount() const override { return cellCount_; }
    int CellTag(int cell) const override;
    void FreeCell(int cell) override;
    void PlaceCell(int cell, const II& item, TBrowseThread& worker) override;

    const BrowseList& Items() const { return items_; }
    TBrowseThread* Worker() const { return thread_.get(); }
    ThumbCache& Cache() { return cache_; }
    TLabel* CellLabel(int cell) const { return labels_[size_t(cell)]; }
    TBuffer* CellView(int cell) const { return views_[size_t(cell)]; }
    Buffer& CellPicture(int cell) { return *pictures_[size_t(cell)]; }
    // The folder being browsed (with the separator at the end).
    std::string Folder() const { return folder_; }

protected:
    std::string WindowClassName() const override { return "TBrowseForm"; }
    void CreateParams(CreateParamsRec& params) override;

private:
    void MakeCells();
    void DestroyCells();
    void FolderPicture(Buffer& picture, bool parent);

    int cellCount_ = 0;
    std::array<TLabel*, kBrowseCells> labels_{};
    std::array<TBrowseCellView*, kBrowseCells> views_{};
    std::array<std::unique_ptr<UDBuffer>, kBrowseCells> pictures_{};
    BrowseList items_;
    ThumbCache cache_;
    std::unique_ptr<TBrowseThread> thread_;
    TTreeScanner* scanner_ = nullptr;
    std::string folder_;
    bool compImagesMade_ = false;
};

extern TBrowseForm* BrowseForm;
extern int BrowseFormLeft;  // -1: never shown
extern int BrowseFormTop;

// File > Browse: image mode.
void ShowBrowserForm(int helpContext);
// The group's "Browse" item (or null): effect mode.
void BrowseCompEffects(TMenuItem* item);
// Message 4155: hide and show again for the new folder or group.
void ReshowBrowserForm();
