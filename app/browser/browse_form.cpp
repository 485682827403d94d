/*
 * Shows the sub-folders and images of a folder, or the effects of a group, as a grid of thumbnails
 * in a modal window. RunBrowser suspends the tool, runs the form and resumes the tool once the
 * form is gone. FormShow makes the cells, fills the item list and starts a worker; scrolling hands
 * the worker a range of items, and it calls back through CellTag, FreeCell and PlaceCell to fill
 * the cells. FormHide stops the worker before the cells and items go, then acts on the chosen
 * item. A new folder, drive or group is shown by a posted message that hides and shows the form
 * again.
 */
#include "browser/browse_form.h"

#include <cmath>
#include <new>

#include "application.h"
#include "bitmap.h"
#include "button.h"
#include "combo_box.h"
#include "file_label.h"
#include "gradient_caption.h"
#include "label.h"
#include "make.h"
#include "menu.h"
#include "panel.h"
#include "scroll_bar.h"
#include "scroll_box.h"
#include "types.h"
#include "comp_call.h"
#include "comp_table.h"
#include "comp_tools.h"
#include "files/image_io.h"
#include "files/tree_scanner.h"
#include "lang/lang.h"
#include "settings/image_folder.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "shell/private_messages.h"
#include "shell/progress.h"
#include "tool_manager/tool_base.h"
#include "view/view_control.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

TBrowseForm* BrowseForm = nullptr;
int BrowseFormLeft = -1;
int BrowseFormTop = 0;

namespace {

constexpr int kEffectHelpContext = 1320;
constexpr int kGlyphWidth = 32, kGlyphHeight = 28;

// The system fills the buffer with strings one after another, closed by an empty one, and returns
// more than 511 when they do not fit. "c:\" becomes "C:", the form ShowImageControls compares
// with.
std::vector<std::string> DriveNames() {
    std::vector<std::string> drives;
    wchar_t buffer[512] = {};
    const DWORD n = GetLogicalDriveStringsW(511, buffer);
    if (n == 0 || n > 511) return drives;
    for (const wchar_t* p = buffer; *p; p += wcslen(p) + 1) {
        std::string d = WideToUtf8(p);
        if (d.size() >= 2 && d[1] == ':') drives.push_back(std::string(1, char(toupper(d[0]))) + ":");
    }
    return drives;
}

// Posted rather than sent, so the click or change handler returns first: hiding the form deletes
// the cell views, and one of them may be the sender.
void PostReshow() {
    if (MainForm) PostMessageW(MainForm->Handle(), privmsg::ReshowBrowser, privmsg::ReshowBrowserCode, 0);
}

// The open image windows for the components; false when there is no memory.
bool MakeCompImages() {
    // The old array goes and the count drops to 0 first, so a failed allocation leaves a null
    // pointer with a matching count.
    delete[] CompImages;
    CompImages = nullptr;
    CompImageCount = 0;
    const int n = ImageFormCount;
    // At least one element, so having no open images is not taken for a lack of memory.
    CompImages = new (std::nothrow) CompImage[size_t(n > 0 ? n : 1)];
    if (!CompImages) return false;
    for (int i = 0; i < n; ++i) {
        // The pixels are borrowed from the open document, not copied; FormHide drops the array
        // when the browser is hidden.
        UDBuffer& d = ImageForms[i]->document;
        CompImages[i] = CompImage{d.pixels, d.Empty() ? 0 : d.Width(), d.Empty() ? 0 : d.Height()};
    }
    CompImageCount = n;
    return true;
}

void FreeCompImages() {
    delete[] CompImages;
    CompImages = nullptr;
    CompImageCount = 0;
}

}  // namespace

void TBrowseCellView::WndProc(TMessage& msg) {
    if (msg.Msg == WM_LBUTTONDBLCLK) {
        if (OnDblClick) OnDblClick(this);
        return;
    }
    TBuffer::WndProc(msg);
}

TBrowseForm::TBrowseForm(TComponent* owner) : TForm(owner) {
    Name = "BrowseForm";
    SetCaption(" ");
    MakeToolDialog(HelpContext, true);
    SetClientWidth(578);
    SetClientHeight(387);

    ScrollBox1 = Make<TScrollBox>(this, this, "ScrollBox1", 0, 0, 560, 360);
    ScrollBox1->SetAutoScroll(false);
    ScrollBox1->SetBorderStyle(sbbNone);
    Panel1 = Make<TPanel>(this, ScrollBox1, "Panel1", 0, 0, 560, 360);
    Panel1->BevelOuter = bvNone;
    Panel1->ShowCaption = false;
    ScrollBar1 = Make<TScrollBar>(this, this, "ScrollBar1", 561, 0, 16, 359);
    ScrollBar1->SetKind(sbVertical);
    // One scroll unit is 4 pixels, so 30 units move the panel 120 pixels, one row.
    ScrollBar1->LargeChange = 30;
    ScrollBar1->SetTabStop(false);
    ScrollBar1->OnScroll = [this](TObject* s, TScrollCode code, int& p) { ScrollBar1Scroll(s, code, p); };
    FileLabel = Make<TFileLabel>(this, this, "FileLabel", 0, 367, 286, 17);
    FileLabel->Alignment = DT_RIGHT;
    FileLabel->Direction = drFromRight;
    FileLabel->Separator = '\\';
    FileLabel->Hint = "Current Path";
    DriveComboBox = Make<TComboBox>(this, this, "DriveComboBox", 290, 364, 160, 19);
    DriveComboBox->Hint = "Current Drive";
    DriveComboBox->OnChange = [this](TObject* s) { DriveComboBoxChange(s); };
    // Takes the same place as the drive box; ShowImageControls and ShowEffectControls show one and
    // hide the other.
    EffectComboBox = Make<TComboBox>(this, this, "EffectComboBox", 290, 364, 160, 21);
    EffectComboBox->Hint = "Current Effect Group";
    EffectComboBox->OnChange = [this](TObject* s) { EffectComboBoxChange(s); };
    HelpBtn = Make<TButton>(this, this, "HelpBtn", 454, 364, 60, 21);
    HelpBtn->SetCaption("&Help");
    HelpBtn->OnClick = [this](TObject* s) { HelpBtnClick(s); };
    CloseBtn = Make<TButton>(this, this, "CloseBtn", 517, 364, 60, 21);
    CloseBtn->SetCaption("&Close");
    CloseBtn->Hint = "Close Browser";
    CloseBtn->ModalResult = mrOk;
    CloseBtn->Cancel = true;  // Esc closes the browser from every control

    Cap = new TMarsCaption(this, this);
    Cap->Name = "Cap";
    Cap->Caption = "Image Browser";

    scanner_ = new TTreeScanner(this);
    // Both handlers run during the Scan call in FillImageList and add to items_ as the scanner
    // reports.
    scanner_->OnDirectoryFound = [this](TObject* s) { AddBrowseFolder(s); };
    scanner_->OnFileFound = [this](TObject* s) { AddBrowseFile(s); };

    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnShow = [this](TObject* s) { FormShow(s); };
    OnHide = [this](TObject* s) { FormHide(s); };
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
}

TBrowseForm::~TBrowseForm() {
    // Called directly, while the window still has the position that the next browser will open at.
    FormDestroy(this);
    // A form destroyed while shown still stops its worker before the cells go.
    thread_.reset();
    cache_.Close();
    DestroyCells();
    if (BrowseForm == this) BrowseForm = nullptr;
}

void TBrowseForm::CreateParams(CreateParamsRec& params) {
    TForm::CreateParams(params);
    params.style &= ~DWORD(WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
}

// Runs from DoCreate, before RunBrowser sets groupItem and effectMode, so nothing here may depend
// on the mode.
void TBrowseForm::FormCreate(TObject*) {
    if (Lang) TranslateForm(Lang, "[BrowseForm]");
    if (UseQXC) {
        std::vector<std::string> groups;
        for (const std::string& g : EffectGroups) groups.push_back(CompDescText(g));
        EffectComboBox->SetItems(groups);
    }
    DriveComboBox->SetItems(DriveNames());
    Cap->ActiveEndColor = ActiveCaptionColor;
    Cap->InactiveEndColor = InactiveCaptionColor;
    if (BrowseFormLeft == -1) {
        SetLeft((WorkArea.right - WorkArea.left - Width()) / 2);
        SetTop((WorkArea.bottom - WorkArea.top - Height()) / 2);
    } else {
        SetLeft(BrowseFormLeft);
        SetTop(BrowseFormTop);
    }
}

void TBrowseForm::FormDestroy(TObject*) {
    BrowseFormLeft = Left();
    BrowseFormTop = Top();
}

// Runs again on each reshow and rebuilds what FormHide took down. The cells and the list must be
// complete before the worker is made, since it keeps references to both.
void TBrowseForm::FormShow(TObject*) {
    if (effectMode) {
        SetCaption(LangText("EffBr"));
        Cap->Caption = LangText("EffBr");
        if (!MakeCompImages()) {
            LangMessageBox("NoMem", "Err", MB_ICONEXCLAMATION);
            // Nothing else has been built at this point. FormHide copes with that: the thread is
            // null, the cells are null and compImagesMade_ is false.
            SelectPreviousTool(true);
            return;
        }
        compImagesMade_ = true;
    } else {
        SetCaption(LangText("ImgBr"));
        Cap->Caption = LangText("ImgBr");
        // Thumbnail loads run without progress callbacks; FormHide installs them again.
        GFXFile::SetProgFunc(nullptr, nullptr, nullptr);
    }
    Cap->Update();
    MakeCells();
    if (effectMode) FillEffectList();
    else FillImageList();

    // The panel is as high as all rows together and slides behind the scroll box, so its height
    // has to be set before the scroll range is worked out from it.
    Panel1->SetHeight(BrowsePanelHeight(items_.Count()));
    ScrollBar1->SetRange(0, BrowseScrollMax(Panel1->Height(), ScrollBox1->Height()));

    if (effectMode) ShowEffectControls();
    else ShowImageControls();

    if (effectMode) {
        // Without a group item the list is empty as well, so the 0 leads to no thumbnail.
        const int first = groupItem ? groupItem->Tag : 0;
        thread_ = std::make_unique<TBrowseEffectThread>(first, *this, items_);
    } else {
        thread_ = std::make_unique<TBrowseImageThread>(folder_, *this, items_, &cache_);
    }
    // The worker starts with the range -1 to -1 and waits. This call by hand places the panel and
    // gives it the first real range.
    int position = ScrollBar1->Position();
    ScrollBar1Scroll(ScrollBar1, scPosition, position);
}

void TBrowseForm::FormHide(TObject*) {
    DriveComboBox->SetEnabled(false);
    EffectComboBox->SetEnabled(false);
    if (thread_) {
        // The worker comes first: its synchronised steps use the views, the pictures and the list
        // that are deleted below.
        thread_->Terminate();
        thread_->WaitFor();
        thread_.reset();
    }
    cache_.Close();
    DestroyCells();
    items_.Clear();
    if (effectMode) {
        if (!chosen.empty()) {
            // The component is looked up again by file name, as chosen holds no index.
            // SuspendedTool has to be set here, before RunBrowser reaches ResumeTool.
            for (int i = 0; i < CompCount && i < MaxComponents; ++i) {
                if (CompTable[size_t(i)].fileName == chosen) {
                    CurComponent = i;
                    SuspendedTool = &ComponentTool;
                    break;
                }
            }
        }
        if (compImagesMade_) FreeCompImages();
        compImagesMade_ = false;
    } else {
        startup::InstallProgressCallbacks();
        if (!chosen.empty()) {
            // chosen is emptied before the load, so another FormHide finds nothing to open, even
            // if the load throws.
            const std::string file = chosen;
            chosen.clear();
            LoadImageFile(nullptr, file, 0, false);
        }
    }
}

void TBrowseForm::MakeCells() {
    cellCount_ = kBrowseCells;
    for (int c = 0; c < cellCount_; ++c) {
        auto* label = new TLabel(this);
        label->SetParent(Panel1);
        // A name longer than the cell ends in "..."; an "&" in a name is a
        // letter, not a mnemonic.
        label->Alignment = DT_CENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
        label->SetVisible(false);
        auto* view = new TBrowseCellView(this);
        view->SetParent(Panel1);
        // A Tag of -1 marks a free cell; the worker searches for it when it needs a place for an
        // item.
        view->Tag = -1;
        view->ShowHint = true;
        view->SetVisible(false);
        view->OnDblClick = [this](TObject* s) { BrowseCellDblClick(s); };
        labels_[size_t(c)] = label;
        views_[size_t(c)] = view;
        pictures_[size_t(c)] = std::make_unique<UDBuffer>();
    }
}

// Goes over the whole arrays and leaves null behind, so FormHide and the destructor can both call
// it. A view goes before its picture, because it may still point at that buffer.
void TBrowseForm::DestroyCells() {
    for (int c = 0; c < kBrowseCells; ++c) {
        delete views_[size_t(c)];
        delete labels_[size_t(c)];
        views_[size_t(c)] = nullptr;
        labels_[size_t(c)] = nullptr;
        pictures_[size_t(c)].reset();
    }
    cellCount_ = 0;
}

void TBrowseForm::FillImageList() {
    chosen.clear();
    items_.Clear();
    scanner_->InitialDirectory = ImageFolder();
    scanner_->FileMask = "*.*";
    scanner_->Recursive = false;
    try {
        scanner_->Scan();
    } catch (const std::exception&) {
        // A folder that cannot be listed shows what was found before.
    }
    // Taken from the scanner, whose InitialDirectory is also the prefix AddBrowseFolder cuts off.
    // BrowseCellDblClick joins folder_ and an item name without adding a separator.
    folder_ = scanner_->InitialDirectory;
}

// Files without a known image format are left out. File items keep the path as reported, while
// folder items keep just the part below the folder.
void TBrowseForm::AddBrowseFile(TObject*) {
    const std::string& path = scanner_->FileFound();
    if (!GFXFile::GetDefaultFormat(path)) return;
    items_.AppendFile(path);
}

void TBrowseForm::AddBrowseFolder(TObject*) {
    items_.AddFolder(scanner_->InitialDirectory, scanner_->FileFound());
}

void TBrowseForm::FillEffectList() {
    chosen.clear();
    items_.Clear();
    if (!groupItem || !groupItem->Parent()) return;
    // Two entries of the group's menu get no item: a menu of 12 entries gives 10 items, numbered
    // from the group item's Tag.
    const int n = groupItem->Parent()->Count() - 2;
    for (int i = 0; i < n; ++i) {
        const int index = groupItem->Tag + i;
        // A number outside the table still gets an item, with an empty name. Leaving it out would
        // shift the later items against firstComponent_ + next in MakeThumb.
        items_.AppendFile(index >= 0 && index < MaxComponents ? CompTable[size_t(index)].fileName : std::string());
    }
}

void TBrowseForm::ShowImageControls() {
    FileLabel->SetCaption(folder_);
    FileLabel->SetVisible(true);
    DriveComboBox->SetVisible(true);
    EffectComboBox->SetVisible(false);
    // A folder without a drive letter, such as a network path, leaves the selection of the box as
    // it is.
    if (folder_.size() >= 2 && folder_[1] == ':') {
        const std::string drive = std::string(1, char(toupper(folder_[0]))) + ":";
        const auto& drives = DriveComboBox->Items();
        for (size_t i = 0; i < drives.size(); ++i)
            if (drives[i] == drive) DriveComboBox->SetItemIndex(int(i));
    }
    // Opened before FormShow makes the image worker, which reads and stores thumbnails through
    // this cache.
    cache_.Open(folder_, CacheThumbs);
    DriveComboBox->SetEnabled(true);
}

void TBrowseForm::ShowEffectControls() {
    FileLabel->SetVisible(false);
    DriveComboBox->SetVisible(false);
    EffectComboBox->SetVisible(true);
    cache_.Open(std::string(), false);
    EffectComboBox->SetEnabled(true);
    if (groupItem && groupItem->Parent()) {
        const std::string caption = groupItem->Parent()->Caption();
        const auto& items = EffectComboBox->Items();
        // The menu caption carries a mnemonic mark the box items lack, so the item "Blur" matches
        // "&Blur". The search runs backwards: of two equal names the later one is selected.
        for (int i = int(items.size()) - 1; i >= 0; --i) {
            if ("&" + items[size_t(i)] == caption) {
                EffectComboBox->SetItemIndex(i);
                break;
            }
        }
    }
}

// At position 30 in a box 360 high, the panel's top is -120 and the worker is asked for items 4 to
// 15.
void TBrowseForm::ScrollBar1Scroll(TObject*, TScrollCode, int& position) {
    Panel1->SetTop(-4 * position);
    const VisibleRange r = VisibleItems(position, ScrollBox1->Height());
    SetVisibleRange(r.first, r.last);
}

void TBrowseForm::SetVisibleRange(int first, int last) {
    // The scroll bar can report while no worker exists, as before FormShow makes one or after
    // FormHide drops it.
    if (thread_) thread_->SetVisibleRange(first, last);
}

int TBrowseForm::CellTag(int cell) const {
    const TBuffer* view = views_[size_t(cell)];
    return view ? view->Tag : -1;
}

// The worker calls this for a cell whose item has left the visible range. The views are reused,
// and the Tag of -1 offers the cell to the next item.
void TBrowseForm::FreeCell(int cell) {
    labels_[size_t(cell)]->SetVisible(false);
    pictures_[size_t(cell)]->Free();
    views_[size_t(cell)]->SetBuffer(nullptr);
    views_[size_t(cell)]->SetVisible(false);
    views_[size_t(cell)]->Tag = -1;
}

void TBrowseForm::FolderPicture(Buffer& picture, bool parent) {
    picture.Free();
    TBitmap* glyph = parent ? ParentFolderGlyph : FolderGlyph;
    if (!glyph || glyph->Empty()) return;
    // The glyph is copied as it is and scaled to the 32 x 28 glyph's size at 90 / 28.
    Buffer source;
    if (!source.Alloc({glyph->Width(), glyph->Height()})) return;
    for (int y = 0; y < glyph->Height(); ++y)
        for (int x = 0; x < glyph->Width(); ++x) *source.At(x, y) = glyph->ScanLine(y)[x] & 0xFFFFFFu;
    // In single precision the factor falls just below 90 / 28, so 28 times it is cut to 89, not
    // 90. The width, 102.86, is cut to 102, and the picture becomes 102 x 89.
    const float f = 90.0f / 28.0f;
    const int w = int(std::trunc(double(kGlyphWidth) * double(f)));
    const int h = int(std::trunc(double(kGlyphHeight) * double(f)));
    if (!picture.Alloc({w, h})) return;
    picture.Scale(source, {w, h}, {0, 0}, 0xFFFFFFFFu, -1);
}

void TBrowseForm::PlaceCell(int cell, const II& item, TBrowseThread& worker) {
    const int n = item.index;
    // Item 6 is in column 2 of row 1: left is 2 * 140 + 4 = 284 and top is 120 + 4 = 124. Its
    // label starts at 120 + 100 = 220, below the 90 pixels of the picture.
    const int left = n % kBrowseColumns * kBrowseColumnWidth + 4;
    const int top = n / kBrowseColumns * kBrowseRowHeight + 4;
    TBuffer* view = views_[size_t(cell)];
    TLabel* label = labels_[size_t(cell)];
    Buffer& picture = *pictures_[size_t(cell)];
    std::string text, hint;
    // Detached before the picture is rebuilt, as MakeThumb and FolderPicture begin by freeing the
    // pixels the view would paint from.
    view->SetBuffer(nullptr);
    view->SetBounds(left, top, 120, 90);
    if (item.isFile) {
        // The call is virtual, so the worker decides between an image file and a component. A
        // result other than 0 leaves the cell without a picture, but with its label and clickable
        // area.
        if (worker.MakeThumb(picture, item.name, text, hint) != 0) picture.Free();
    } else {
        text = FolderLabel(item.name);
        FolderPicture(picture, text == "..");
    }
    if (!picture.Empty()) {
        // Centred in the 120 x 90 area: a 120 x 60 picture moves down by 15. An empty picture
        // keeps the full area set above.
        view->SetBounds(left + (120 - picture.Width()) / 2, top + (90 - picture.Height()) / 2, picture.Width(),
                        picture.Height());
        view->SetBuffer(&picture);
    }
    view->Hint = hint;
    view->SetVisible(true);
    // From here on the worker's search sees item n as placed and does not make it again.
    view->Tag = n;
    view->Invalidate();
    label->SetBounds(left, n / kBrowseColumns * kBrowseRowHeight + 100, 120, 20);
    label->SetCaption(text);
    label->SetVisible(true);
}

void TBrowseForm::BrowseCellDblClick(TObject* sender) {
    auto* view = dynamic_cast<TBuffer*>(sender);
    if (!view) return;
    // Find walks from the head and leaves the worker's cursor alone. A free cell's Tag of -1
    // matches no item.
    const II* item = items_.Find(view->Tag);
    if (!item) return;
    if (item->isFile) {
        // Nothing is opened here; closing the form leads to FormHide, which acts on chosen.
        chosen = item->name;
        ModalResult = mrOk;
        return;
    }
    wchar_t full[MAX_PATH + 1] = {};
    // Resolves the parent item too: "C:\Pics\" and "..\" give "C:\". A return of 0 is a failure
    // and one of MAX_PATH or more means the buffer was too small; ImageDir then stays and the same
    // folder is shown again.
    const DWORD n = GetFullPathNameW(Utf8ToWide(folder_ + item->name).c_str(), MAX_PATH, full, nullptr);
    if (n > 0 && n < MAX_PATH) ImageDir = WideToUtf8(full);
    PostReshow();
}

void TBrowseForm::DriveComboBoxChange(TObject*) {
    const std::string drive = DriveComboBox->Text();
    if (drive.empty()) return;
    ImageDir = std::string(1, drive[0]) + ":\\";
    PostReshow();
}

void TBrowseForm::EffectComboBoxChange(TObject*) {
    // Groups count from 1 in the menu tags and from 0 in the box. With nothing selected the index
    // is -1, which gives group 0 and ends below.
    const int group = EffectComboBox->ItemIndex() + 1;
    TMenuItem* image = MainForm ? MainForm->Find<TMenuItem>("Image1") : nullptr;
    if (!image || group < 1) return;
    for (int i = 0; i < image->Count(); ++i) {
        TMenuItem* sub = image->Items(i);
        if (sub->Count() > 0 && sub->Tag == group) {
            groupItem = sub->Items(0);
            break;
        }
    }
    PostReshow();
}

void TBrowseForm::FormKeyDown(TObject*, WORD& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    key = 0;
    CloseBtn->Click();
}

void TBrowseForm::HelpBtnClick(TObject*) {
    if (Application) Application->HelpCommand(HELP_CONTEXT, ULONG_PTR(HelpContext));
}

namespace {
void RunBrowser(int mode, TMenuItem* item, int helpContext) {
    SuspendTool();
    if (mode) ReturnTool = nullptr;
    {
        auto form = std::make_unique<TBrowseForm>(Application);
        BrowseForm = form.get();
        // Triggers FormCreate. The mode and the group item need to be set only by ShowModal, when
        // FormShow reads them.
        form->DoCreate();
        form->groupItem = item;
        form->effectMode = mode;
        form->HelpContext = helpContext;
        try {
            form->ShowModal();
        } catch (...) {
            // The global pointer must not outlive the form, which is destroyed as the exception
            // leaves this block.
            BrowseForm = nullptr;
            ResumeTool();
            throw;
        }
        BrowseForm = nullptr;
    }
    // The block above has already destroyed the form, so the tool returns after FormHide has had
    // its say on SuspendedTool.
    ResumeTool();
}
}  // namespace

void ShowBrowserForm(int helpContext) { RunBrowser(0, nullptr, helpContext); }

void BrowseCompEffects(TMenuItem* item) { RunBrowser(1, item, kEffectHelpContext); }

void ReshowBrowserForm() {
    // The message is posted, so the browser may have closed before it arrives.
    if (!BrowseForm || !BrowseForm->Visible()) return;
    // Hiding hands the activation to the main window: the browser takes it
    // back, with the focus where it was, so keys keep reaching it.
    const HWND window = BrowseForm->Handle();
    HWND focus = GetFocus();
    if (!focus || !IsChild(window, focus)) focus = nullptr;
    BrowseForm->Hide();
    BrowseForm->Show();
    SetActiveWindow(window);
    // The remembered control may have been a cell, deleted by the hide, or may now be hidden or
    // disabled; the Close button then takes the focus.
    if (focus && IsWindow(focus) && IsWindowVisible(focus) && IsWindowEnabled(focus))
        SetFocus(focus);
    else if (BrowseForm->CloseBtn->HandleAllocated())
        SetFocus(BrowseForm->CloseBtn->Handle());
}
