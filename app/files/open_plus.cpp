/*
 * Builds the panel of extra controls for the file-open dialog and keeps its preview and image
 * properties in step with the selected file. A selection change reaches LoadPreview, which
 * examines the file, resets the image number and hands over to LoadPreviewImage for the decoding
 * and scaling. The scroll bar enters the same path halfway, at LoadPreviewImage. PreviewFileName,
 * OpenImageIndex, PreviewImage and PreviewReady are shared with the code outside the form, so they
 * must change together: PreviewReady is 1 only after a load has left pixels in PreviewImage.
 */
#include "files/open_plus.h"

#include <cmath>
#include <cstdio>

#include "button.h"
#include "check_box.h"
#include "combo_box.h"
#include "document/udbuffer.h"
#include "files/image_io.h"
#include "label.h"
#include "lang/lang.h"
#include "make.h"
#include "panel.h"
#include "scroll_bar.h"
#include "settings/recent_folders.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "shell/progress.h"
#include "view/view_control.h"

TOpenPlus* OpenPlus = nullptr;
int PreviewImageCount = 0;

namespace {
constexpr int kOpenHelpContext = 1120;
constexpr const char* kProgramKey = "Software\\Brenmor\\QX\\";
constexpr const char* kOpenFoldersKey = "OF Items";
// The picture area spans x 4 to 244 and y 52 to 232, which keeps it clear of the labels at x 252
// and the folder list at y 234.
constexpr int kAreaWidth = 240, kAreaHeight = 180, kAreaLeft = 4, kAreaTop = 52;

// Clears the description before the test and again after an exception, so a half-filled one never
// reaches the caller. LoadPreview ignores the result and goes by the image count alone.
bool ExamineFile(const std::string& name, GFXFileDesc& desc) {
    desc = GFXFileDesc{};
    try {
        return GFXFile::Test(name, &desc);
    } catch (...) {
        // A file that cannot be examined shows no properties.
        desc = GFXFileDesc{};
        return false;
    }
}

// "mm/dd/yyyy hh:nn" of a file time, in local time.
std::string FormatFileTime(const FILETIME& written) {
    // If either conversion fails the text is empty, and the date caption then shows its label
    // alone.
    FILETIME local;
    SYSTEMTIME t;
    if (!FileTimeToLocalFileTime(&written, &local) || !FileTimeToSystemTime(&local, &t)) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%02u/%02u/%04u %02u:%02u", t.wMonth, t.wDay, t.wYear, t.wHour, t.wMinute);
    return text;
}
}  // namespace

// Scales by the smaller of the two ratios so that both sides fit, then centres the result. A
// 1920x1080 image gives 0.125 against 0.167, hence 240x135 at left 4, top 74. Small images are
// enlarged: 24x18 fills the whole area.
PreviewPlacement FitPreview(int width, int height) {
    PreviewPlacement p;
    // An empty image would divide by zero below; it gets the default placement.
    if (width <= 0 || height <= 0) return p;
    float scale = float(kAreaWidth) / float(width);
    if (float(kAreaHeight) / float(height) < scale) scale = float(kAreaHeight) / float(height);
    // Truncation could leave a very flat or narrow image without a side: 2400x5 scales to a height
    // of 0.5, which becomes 1 instead of 0.
    p.width = std::max(1, int(float(width) * scale));
    p.height = std::max(1, int(float(height) * scale));
    p.left = kAreaLeft + (kAreaWidth - p.width) / 2;
    p.top = kAreaTop + (kAreaHeight - p.height) / 2;
    return p;
}

TOpenPlus::TOpenPlus(TComponent* owner) : TForm(owner) {
    Name = "OpenPlus";
    SetBorderStyle(bsNone);
    SetClientWidth(420);
    SetClientHeight(258);

    Panel1 = Make<TPanel>(this, this, "Panel1", 0, 0, 420, 258);
    Panel1->SetAlign(alClient);
    Panel1->BevelOuter = bvNone;
    Panel1->ShowCaption = false;
    const int x = 252, w = 164;
    PicSize = Make<TLabel>(this, Panel1, "PicSize", x, 52, w, 16);
    PicColor = Make<TLabel>(this, Panel1, "PicColor", x, 70, w, 16);
    PicBPP = Make<TLabel>(this, Panel1, "PicBPP", x, 88, w, 16);
    PicBPC = Make<TLabel>(this, Panel1, "PicBPC", x, 106, w, 16);

    CustomOpenDialog1 = new TCustomOpenDialog(this);
    CustomOpenDialog1->Name = "CustomOpenDialog1";
    CustomOpenDialog1->HelpContext = kOpenHelpContext;
    CustomOpenDialog1->Options = ofHideReadOnly | ofShowHelp | ofFileMustExist;
    // The notification data is not used, because LoadPreview reads the selected name from the
    // dialog itself.
    CustomOpenDialog1->Ext().OnSelChange = [this](TObject* s, const OFNOTIFYW*) { LoadPreview(s); };

    PicBytes = Make<TLabel>(this, Panel1, "PicBytes", x, 124, w, 16);
    PicMod = Make<TLabel>(this, Panel1, "PicMod", x, 142, w, 16);
    ImgNumLab = Make<TLabel>(this, Panel1, "ImgNumLab", 130, 6, 60, 16);
    ImgNumLab->SetCaption("Image");
    ImgNumLab->SetEnabled(false);
    // Has no size until LoadPreviewImage places a fitted thumbnail; setting the width back to 0 is
    // how the preview is hidden.
    PreviewBuf = Make<TBuffer>(this, Panel1, "PreviewBuf", 4, 28, 0, 0);
    ShowPreview = Make<TCheckBox>(this, Panel1, "ShowPreview", 4, 4, 120, 18);
    ShowPreview->SetCaption("Show Preview");
    // Set before OnClick is attached, so that this initial state cannot start a preview while the
    // form is still being built. The range of ImgNum is likewise set before its OnChange.
    ShowPreview->SetChecked(true);
    ShowPreview->OnClick = [this](TObject* s) { ShowPreviewClick(s); };
    ImgNum = Make<TScrollBar>(this, Panel1, "ImgNum", 192, 5, 120, 17);
    ImgNum->LargeChange = 8;
    ImgNum->SetRange(0, 0);
    ImgNum->SetEnabled(false);
    ImgNum->OnChange = [this](TObject* s) { ImgNumChange(s); };
    RecFoldersLab = Make<TLabel>(this, Panel1, "RecFoldersLab", 4, 238, 48, 16);
    RecFoldersLab->SetCaption("Folders");
    RecFolders = Make<TComboBox>(this, Panel1, "RecFolders", 56, 234, 250, 200);
    RecFolders->OnChange = [this](TObject* s) { RecFoldersChange(s); };
    SetAsDefault = Make<TButton>(this, Panel1, "SetAsDefault", 312, 232, 104, 24);
    SetAsDefault->SetCaption("Set as default");
    SetAsDefault->OnClick = [this](TObject* s) { SetAsDefaultClick(s); };

    OnCreate = [this](TObject* s) { FormCreate(s); };
}

TOpenPlus::~TOpenPlus() {
    // AddOpenRecentFolder tests this pointer before touching the form, so it must not outlive it.
    if (OpenPlus == this) OpenPlus = nullptr;
}

void TOpenPlus::FormCreate(TObject*) {
    CustomOpenDialog1->Ext().ParentForm = MainForm;
    // The windows of the controls must exist before the dialog takes them.
    SetTop(-20000);
    // The form lies far above the screen at this point, so the brief showing goes unseen.
    Show();
    Hide();
    LoadRecentFolders();
}

void TOpenPlus::LoadRecentFolders() {
    TRecentFolders folders(kProgramKey, kOpenFoldersKey);
    folders.Load();
    RecFolders->SetItems(folders.Items());
}

void TOpenPlus::ShowPreviewClick(TObject*) {
    if (ShowPreview->Checked()) {
        PreviewFileName.clear();  // examine it again
        LoadPreview(this);
    } else {
        // Only the display is hidden; PreviewImage and PreviewReady stay as they are until the
        // next load.
        PreviewBuf->SetWidth(0);
    }
}

// Does nothing while the name is unchanged, so repeated notifications for one file cost no second
// decoding. ShowPreviewClick clears PreviewFileName to get past this test, which also returns the
// preview to image 0.
void TOpenPlus::LoadPreview(TObject*) {
    const std::string selected = CustomOpenDialog1->Ext().SelFileName;
    if (selected == PreviewFileName) return;
    // Stored before the examination, so a file that fails is not tried again at each notification.
    PreviewFileName = selected;
    ImgNumLab->SetEnabled(false);
    ImgNum->SetEnabled(false);
    ++examined_;
    GFXFileDesc desc;
    ExamineFile(PreviewFileName, desc);
    PreviewImageCount = desc.images;
    if (PreviewImageCount <= 0) {
        PreviewImageCount = 0;
        for (TLabel* l : {PicSize, PicColor, PicBPP, PicBPC, PicBytes, PicMod}) l->SetCaption("");
        PreviewReady = 0;
        PreviewBuf->SetBounds(PreviewBuf->Left(), PreviewBuf->Top(), 0, 0);
        return;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(Utf8ToWide(PreviewFileName).c_str(), GetFileExInfoStandard, &data)) {
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. High 1 and low 5 give 4294967301 bytes.
        const int64_t size = (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        PicBytes->SetCaption(LangText("SizeInB") + ": " + std::to_string(size));
        PicMod->SetCaption(LangText("Date") + ": " + FormatFileTime(data.ftLastWriteTime));
    } else {
        PicBytes->SetCaption("");
        PicMod->SetCaption("");
    }
    ImgNum->SetRange(0, PreviewImageCount - 1);
    ImgNum->SetPosition(0);
    // Must be set before LoadPreviewImage, which loads the image of this number.
    OpenImageIndex = ImgNum->Position();
    if (PreviewImageCount >= 2) {
        ImgNumLab->SetEnabled(true);
        ImgNum->SetEnabled(true);
    }
    ShowPreviewInfo();
    LoadPreviewImage();
}

// The index counts from 0 and the caption from 1.
void TOpenPlus::ShowPreviewInfo() { ImgNumLab->SetCaption(LangText("Image") + " " + std::to_string(OpenImageIndex + 1)); }

void TOpenPlus::ImgNumChange(TObject*) {
    // Leaves when the position is already the current image, which avoids loading it again.
    if (ImgNum->Position() == OpenImageIndex) return;
    OpenImageIndex = ImgNum->Position();
    LoadPreviewImage();
    ShowPreviewInfo();
}

void TOpenPlus::LoadPreviewImage() {
    // The old image goes first, so a failed load or a switched-off preview leaves no pixels of the
    // previous file behind.
    PreviewImage.Free();
    PreviewReady = 0;
    GFXFileDesc desc;
    if (!ExamineFile(PreviewFileName, desc)) {
        for (TLabel* l : {PicSize, PicColor, PicBPP, PicBPC}) l->SetCaption("");
        PreviewBuf->SetWidth(0);
        PreviewBuf->Invalidate();
        return;
    }
    std::string colour = LangText(desc.colour ? "Color" : "Grayscale") + " " + LangText("Image") + " ";
    if (desc.palette) colour += LangText("WithPal");
    PicColor->SetCaption(colour);
    PicSize->SetCaption(LangText("Size") + ": " + std::to_string(desc.width) + "x" + std::to_string(desc.height) + " " +
                        LangText("Pixels"));
    PicBPP->SetCaption(LangText("BPP") + ": " + std::to_string(desc.bpp));
    PicBPC->SetCaption(LangText("BPCC") + ": " + std::to_string(desc.bitsPerChannel));

    if (ShowPreview->Checked()) {
        int result;
        {
            // The inner block limits this object's life to the load; progress callbacks are off
            // only that long.
            ProgressCallbacksOff quiet;
            result = LoadImageFile(&PreviewImage, PreviewFileName, OpenImageIndex, true);
        }
        // A damaged file or a read error still counts as long as some pixels arrived;
        // PreviewResult keeps which case it was.
        if ((result == kLoaded || result == kLoadDamaged || result == kLoadReadError) && !PreviewImage.Empty()) {
            const PreviewPlacement at = FitPreview(PreviewImage.Width(), PreviewImage.Height());
            PreviewReady = 1;
            PreviewResult = result;
            PreviewThumb.Free();
            if (PreviewThumb.Alloc({at.width, at.height})) {
                PreviewThumb.Scale(PreviewImage, {at.width, at.height}, {0, 0}, 0xFFFFFFFFu, -1);
                PreviewBuf->SetBuffer(&PreviewThumb);
                PreviewBuf->SetBounds(at.left, at.top, at.width, at.height);
            } else {
                // Without memory for the thumbnail nothing is drawn, but PreviewReady stays 1
                // because the full image was loaded.
                PreviewBuf->SetWidth(0);
            }
        } else {
            PreviewBuf->SetWidth(0);
        }
    }
    PreviewBuf->Invalidate();
}

void TOpenPlus::RecFoldersChange(TObject*) {
    const int i = RecFolders->ItemIndex();
    // The lower bound is tested before the cast to size_t, where -1 for no selection would turn
    // into a huge index.
    if (i >= 0 && i < int(RecFolders->Items().size()))
        CustomOpenDialog1->Ext().SetSelFolder(RecFolders->Items()[size_t(i)]);
}

void TOpenPlus::SetAsDefaultClick(TObject*) {
    int formats = 0;
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next) ++formats;
    const int index = CustomOpenDialog1->Ext().GetSelFilterIndex();
    // The filter index counts from 1 and DefFileExt from 0, so entry 3 is stored as 2. The entry
    // after the last format is the "All" one, which names no format and is ignored: with 12
    // formats that is index 13.
    if (index >= 1 && index != formats + 1) DefFileExt = index - 1;
}

void AddOpenRecentFolder(const std::string& fileName) {
    TRecentFolders folders(kProgramKey, kOpenFoldersKey);
    // The stored list is read first, so that saving adds to the earlier folders instead of
    // replacing them. This works without the form; an existing one gets the new list at once.
    folders.Load();
    folders.AddFolderOf(fileName);
    folders.Save();
    if (OpenPlus) OpenPlus->RecFolders->SetItems(folders.Items());
}
