/*
 * Runs the options panel that goes with the save dialog and turns its controls into the parameters
 * for writing a picture. A change of file type drives the rest: the format's masks and flags
 * enable the controls, the options offered for the document fill them, and the depth is moved to
 * one the format can write. BPPClick and LimitColsCBClick then settle which dependent controls are
 * usable, so code that sets a depth goes through BPPClick instead of ticking a button. The save
 * optimiser's result enters by the same route, and SaveParams reads the outcome back from the
 * controls. The recent folder list is kept beside this and works without the form.
 */
#include "files/save_plus.h"

#include <bit>

#include "button.h"
#include "check_box.h"
#include "combo_box.h"
#include "files/file_menu.h"
#include "files/image_io.h"
#include "files/save_optimiser.h"
#include "group_box.h"
#include "label.h"
#include "make.h"
#include "panel.h"
#include "radio_button.h"
#include "scroll_bar.h"
#include "settings/recent_folders.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "spin_edit.h"
#include "document/udbuffer.h"

TSavePlus* SavePlus = nullptr;

namespace {
constexpr int kSaveHelpContext = 1140;
constexpr const char* kProgramKey = "Software\\Brenmor\\QX\\";
constexpr const char* kSaveFoldersKey = "SF Items";

// The position in this table is the button number: the constructor fills DepthButtons with the
// same index, and SaveParams takes bpp and grey from the row of the checked button. Reordering the
// rows without the button constants would save at the wrong depth. GrayScale shares 8 bits with
// 256 Colors and differs just in the grey flag; Adaptive carries -1 in place of a real depth.
constexpr DepthButtonInfo kDepthButtons[kDepthButtonCount] = {
    {"TC24RB", "True Color", 24, false},        {"HC16RB", "High Color (16 bit)", 16, false},
    {"HC15RB", "High Color (15 bit)", 15, false}, {"B8RB", "256 Colors", 8, false},
    {"B4RB", "16 Colors", 4, false},            {"GSRB", "GrayScale", 8, true},
    {"MCRB", "Monochrome", 1, false},           {"ADRB", "Adaptive", -1, false},
};

// The first extension of a format: ".JPG" of "*.JPG;*.JPEG", without the dot.
std::string ExtensionOf(const GFXFile* format) {
    // A null format or a filter without a dot gives an empty string, which WithExtension takes as
    // nothing to append.
    std::string e = format ? format->filter : std::string();
    const size_t dot = e.find('.');
    e = dot == std::string::npos ? std::string() : e.substr(dot + 1);
    const size_t semi = e.find(';');
    if (semi != std::string::npos) e.resize(semi);
    return e;
}

}  // namespace

std::string WithExtension(const std::string& name, const GFXFile* format) {
    const std::string e = ExtensionOf(format);
    if (name.empty() || e.empty()) return name;
    // An extension of the format already, as the user typed it: kept.
    int index = 0;
    // The comparison is by format, not by text, so "a.jpeg" keeps its ending under a format whose
    // first extension is JPG. The index is filled in but not needed here.
    if (FindSaveFormat(name, index) == format) return name;
    return ReplaceExtension(name, "." + e);
}

const DepthButtonInfo& DepthButtonAt(int button) { return kDepthButtons[button]; }

// Bit n-1 of colourMask stands for n bits per pixel, so 24-bit colour is bit 23 and monochrome bit
// 0. Any bit in greyMask is enough for GrayScale. Adaptive needs a choice between at least two
// depths of 8 bits or fewer: mask 0x88 (8 and 4 bits) turns it on, 0x80 alone does not.
DepthButtonSet DepthButtonsFor(uint32_t colourMask, uint8_t greyMask) {
    DepthButtonSet on{};
    on[TC24RB] = (colourMask & (1u << 23)) != 0;
    on[HC16RB] = (colourMask & (1u << 15)) != 0;
    on[HC15RB] = (colourMask & (1u << 14)) != 0;
    on[B8RB] = (colourMask & (1u << 7)) != 0;
    on[B4RB] = (colourMask & (1u << 3)) != 0;
    on[GSRB] = greyMask != 0;
    on[MCRB] = (colourMask & 1u) != 0;
    on[ADRB] = std::popcount(colourMask & 0xFFu) > 1;
    return on;
}

// Walks up from the document's depth so that no colours are lost if it can be helped, and goes
// down just when nothing at or above it is offered. With 8 bits and only 16 Colors and True Color
// enabled, d runs 8, 15, 16, 24 and True Color wins. With only 16 Colors enabled it runs on
// through 16, 15, 8 to 4 and returns B4RB. Adaptive is not picked here.
int NearestDepthButton(const DepthButtonSet& enabled, int bpp, bool grey) {
    int d = bpp;
    if (grey) {
        if (enabled[GSRB]) return GSRB;
        // Grey without a GrayScale button is treated as 8-bit colour whatever its bpp, since a
        // palette of 256 entries holds every 8-bit grey level.
        d = 8;
    }
    // Upward: the smallest offered depth that holds the document's.
    if (d == 1) {
        if (enabled[MCRB]) return MCRB;
        d = 4;
    }
    if (d <= 4) {
        if (enabled[B4RB]) return B4RB;
        d = 8;
    }
    if (d <= 8) {
        if (enabled[B8RB]) return B8RB;
        d = 15;
    }
    if (d <= 15) {
        if (enabled[HC15RB]) return HC15RB;
        d = 16;
    }
    if (d <= 16) {
        if (enabled[HC16RB]) return HC16RB;
        d = 24;
    }
    // Downward from the top: the largest offered depth.
    if (d == 24) {
        if (enabled[TC24RB]) return TC24RB;
        d = 16;
    }
    if (d == 16) {
        if (enabled[HC16RB]) return HC16RB;
        d = 15;
    }
    if (d == 15) {
        if (enabled[HC15RB]) return HC15RB;
        d = 8;
    }
    if (d == 8) {
        if (enabled[B8RB]) return B8RB;
        d = 4;
    }
    if (d == 4) {
        if (enabled[B4RB]) return B4RB;
        d = 1;
    }
    // Monochrome is the last stop and is returned without looking at its enabled flag.
    if (d == 1) return MCRB;
    // Depths above 24, such as 32, match none of the steps and end here, which is why
    // SelectNearestDepth normalises first.
    return kNoDepthButton;
}

// Takes the depth codes of OptimPaneSetting, where grey is -8 to keep it apart from 8-bit colour.
// An unknown code gives kNoDepthButton, and ApplyOptimChoice then leaves the depth as the type
// change set it.
int DepthButtonOfCode(int code) {
    switch (code) {
    case 1: return MCRB;
    case 4: return B4RB;
    case 8: return B8RB;
    case 15: return HC15RB;
    case 16: return HC16RB;
    case 24: return TC24RB;
    case -8: return GSRB;
    case -1: return ADRB;
    default: return kNoDepthButton;
    }
}

TSavePlus::TSavePlus(TComponent* owner) : TForm(owner) {
    Name = "SavePlus";
    SetBorderStyle(bsNone);
    SetClientWidth(420);
    SetClientHeight(200);

    SavePicDlg = new TSaveDialogEx(this);
    SavePicDlg->Name = "SavePicDlg";
    SavePicDlg->HelpContext = kSaveHelpContext;
    SavePicDlg->Options = ofOverwritePrompt | ofHideReadOnly | ofShowHelp;
    SavePicDlg->Ext().OnFileOk = [this](TObject* s, const OFNOTIFYW*) { return SavePicDlgFileOk(s); };
    SavePicDlg->Ext().OnTypeChange = [this](TObject* s, int index) { SavePicDlgTypeChange(s, index); };

    Panel1 = Make<TPanel>(this, this, "Panel1", 0, 0, 420, 200);
    Panel1->SetAlign(alClient);
    Panel1->BevelOuter = bvNone;
    Panel1->ShowCaption = false;

    Transparent = Make<TCheckBox>(this, Panel1, "Transparent", 162, 6, 110, 18);
    Transparent->SetCaption("Transparent");
    Dither = Make<TCheckBox>(this, Panel1, "Dither", 280, 6, 110, 18);
    Dither->SetCaption("Dither");
    MultiPass = Make<TCheckBox>(this, Panel1, "MultiPass", 162, 28, 200, 18);
    MultiPass->SetCaption("Interlaced/Progressive");
    LimitColsCB = Make<TCheckBox>(this, Panel1, "LimitColsCB", 162, 53, 110, 18);
    LimitColsCB->SetCaption("Limit Colors to");
    LimitColsCB->OnClick = [this](TObject* s) { LimitColsCBClick(s); };
    LimitCols = Make<TRxSpinEdit>(this, Panel1, "LimitCols", 276, 51, 64, 22);
    // The range matters to SaveParams, which narrows the value to 16 bits, and to
    // ApplyOptimChoice, which ignores limits below 2.
    LimitCols->SetMinValue(2);
    LimitCols->SetMaxValue(256);
    LimitCols->SetValue(234);
    QualityLab = Make<TLabel>(this, Panel1, "QualityLab", 162, 82, 60, 16);
    QualityLab->SetCaption("Quality");
    QualityVal = Make<TLabel>(this, Panel1, "QualityVal", 310, 82, 30, 16);
    QualityVal->Alignment = DT_RIGHT;
    QualityVal->SetCaption("75");
    Quality = Make<TScrollBar>(this, Panel1, "Quality", 162, 100, 178, 17);
    // Positions of 1 to 100 fit the uint8_t that SaveParams casts them to.
    Quality->SetRange(1, 100);
    Quality->LargeChange = 10;
    Quality->SetPosition(75);
    Quality->OnChange = [this](TObject* s) { QualityChange(s); };

    Colors = Make<TGroupBox>(this, Panel1, "Colors", 4, 0, 150, 182);
    Colors->SetCaption("Colors");
    // Rows are 20 apart from 18 down, so the eighth button starts at 158 and ends at 176, inside
    // the group's height of 182.
    for (int i = 0; i < kDepthButtonCount; ++i) {
        auto* b = Make<TRadioButton>(this, Colors, kDepthButtons[i].name, 8, 18 + i * 20, 138, 18);
        b->SetCaption(kDepthButtons[i].caption);
        b->OnClick = [this](TObject* s) { BPPClick(s); };
        DepthButtons[size_t(i)] = b;
    }

    OptimizeBtn = Make<TButton>(this, Panel1, "OptimizeBtn", 162, 126, 100, 24);
    OptimizeBtn->SetCaption("Optimize...");
    OptimizeBtn->OnClick = [this](TObject* s) { OptimizeBtnClick(s); };
    SetAsDefault = Make<TButton>(this, Panel1, "SetAsDefault", 270, 126, 100, 24);
    SetAsDefault->SetCaption("Set as default");
    SetAsDefault->OnClick = [this](TObject* s) { SetAsDefaultClick(s); };
    RecFoldersLab = Make<TLabel>(this, Panel1, "RecFoldersLab", 162, 160, 48, 16);
    RecFoldersLab->SetCaption("Folders");
    RecFolders = Make<TComboBox>(this, Panel1, "RecFolders", 212, 156, 200, 200);
    RecFolders->OnChange = [this](TObject* s) { RecFoldersChange(s); };

    OnCreate = [this](TObject* s) { FormCreate(s); };
}

TSavePlus::~TSavePlus() {
    // AddSaveRecentFolder tests this pointer before touching the combo box, so it must not outlive
    // the form. A second instance being destroyed leaves the pointer to the first alone.
    if (SavePlus == this) SavePlus = nullptr;
}

void TSavePlus::FormCreate(TObject*) {
    SavePicDlg->Ext().ParentForm = MainForm;
    // The windows of the controls must exist before the dialog takes them.
    SetTop(-20000);
    // The form has just been moved far above the screen, so showing it to create the windows does
    // not flash.
    Show();
    Hide();
    // Trims the form to just below the Colors group: with the constructor's sizes, 0 + 182 + 4 =
    // 186.
    SetClientHeight(Colors->Top() + Colors->Height() + 4);
    LoadRecentFolders();
}

void TSavePlus::LoadRecentFolders() {
    TRecentFolders folders(kProgramKey, kSaveFoldersKey);
    folders.Load();
    RecFolders->SetItems(folders.Items());
}

int TSavePlus::CheckedDepth() const {
    for (int i = 0; i < kDepthButtonCount; ++i)
        if (DepthButtons[size_t(i)]->Checked()) return i;
    return kNoDepthButton;
}

// Goes through BPPClick so that the limit, dither and transparency controls follow the depth.
// Clearing all buttons skips that and leaves those controls enabled or disabled as they were.
void TSavePlus::CheckDepth(int button) {
    if (button == kNoDepthButton) {
        for (TRadioButton* b : DepthButtons) b->SetChecked(false);
        return;
    }
    BPPClick(DepthButtons[size_t(button)]);
}

// Reads the enabled state of the depth buttons, format_ and offered_, so all three must be up to
// date for the new type before it is called. Without a document it assumes 24 bits.
void TSavePlus::SelectNearestDepth() {
    DepthButtonSet enabled{};
    for (int i = 0; i < kDepthButtonCount; ++i) enabled[size_t(i)] = DepthButtons[size_t(i)]->Enabled();
    GFXSaveParams written = Document ? offered_ : GFXSaveParams{};
    if (!Document) written.bpp = 24;
    // The depth as the format writes it, as a plain save would: a picture
    // loaded with alpha or 16-bit samples (32, 48, 64 bits) is true colour,
    // a grey depth the format lacks is colour. A depth the format cannot
    // take at all is left to the nearest button.
    if (format_) {
        // Normalise works on a copy: if it throws, the depth from before the call is still intact
        // for the nearest-button search.
        GFXSaveParams normalised = written;
        try {
            format_->Normalise(normalised);
            written = normalised;
        } catch (const EInvalidImage&) {
        }
    }
    CheckDepth(NearestDepthButton(enabled, written.bpp, written.grey));
}

// The order counts. The depth buttons are enabled and format_ and offered_ set before
// SelectNearestDepth reads them, and the limit is handled after it because BPPClick enables
// LimitCols by depth alone. The filter index is one-based, and an index with no format changes
// nothing.
void TSavePlus::SavePicDlgTypeChange(TObject* sender, int filterIndex) {
    GFXFile* format = SaveFormatAt(filterIndex);
    if (!format) return;
    const DepthButtonSet on = DepthButtonsFor(format->colourMask, format->greyMask);
    for (int i = 0; i < kDepthButtonCount; ++i) DepthButtons[size_t(i)]->SetEnabled(on[size_t(i)]);
    MultiPass->SetEnabled(format->multipass);
    const bool lossy = format->lossy != 0;
    QualityLab->SetEnabled(lossy);
    Quality->SetEnabled(lossy);
    QualityVal->SetEnabled(lossy);
    // A default quality of 0 means the format states none, so the bar stays where it is.
    // QualityChange is called explicitly to refresh the label in that case too.
    if (format->defaults.quality != 0) Quality->SetPosition(format->defaults.quality);
    QualityChange(Quality);
    Dither->SetChecked(format->defaults.dither);

    format_ = format;
    if (Document) offered_ = Document->saveChoices.OfferFor(format, Document->saveParams);
    SelectNearestDepth();

    if (Document) {
        const GFXSaveParams& own = offered_;
        if (own.colours > 0) {
            LimitColsCB->SetChecked(true);
            LimitCols->SetValue(own.colours);
        } else {
            LimitColsCB->SetChecked(false);
        }
        LimitColsCBClick(LimitColsCB);
        // A format that cannot keep transparency is not offered it.
        Transparent->SetChecked(own.transparent && format->keepsTransparency);
        MultiPass->SetChecked(own.interlaced);
    }

    // The name follows the type.
    TCustomDialog& ext = SavePicDlg->Ext();
    // Called by the dialog, the new ending goes into the name it is showing. Called from
    // ApplyOptimChoice with a null sender, there is no dialog window, so the FileName it will open
    // with is changed instead.
    if (sender == SavePicDlg) {
        const std::string shown = ext.GetSelFileName();
        if (!shown.empty()) ext.SetSelFileName(WithExtension(shown, format));
    } else if (!SavePicDlg->FileName.empty()) {
        SavePicDlg->FileName = WithExtension(SavePicDlg->FileName, format);
    }
}

// Accepts the name in each case and just records in Rerun whether its extension disagrees with the
// chosen type. A name without an extension follows the type and clears Rerun; an extension no save
// format claims (index 0), or one of another format, such as "a.png" with JPEG selected, sets it.
bool TSavePlus::SavePicDlgFileOk(TObject*) {
    TCustomDialog& ext = SavePicDlg->Ext();
    const std::string& name = ext.SelFileName;
    if (FileExtension(name).empty()) {
        Rerun = false;
    } else {
        int index = 0;
        FindSaveFormat(name, index);
        Rerun = index == 0 || index != ext.GetSelFilterIndex();
    }
    return true;
}

// Serves both as the click handler and as the way for code to choose a depth: it checks the sender
// and unchecks the other buttons itself, keeping at most one checked. A colour limit makes sense
// just for palette depths, which here include Adaptive.
void TSavePlus::BPPClick(TObject* sender) {
    for (TRadioButton* b : DepthButtons) b->SetChecked(b == sender);
    const bool palette = DepthButtons[B8RB]->Checked() || DepthButtons[B4RB]->Checked() || DepthButtons[ADRB]->Checked();
    LimitColsCB->SetEnabled(palette);
    LimitCols->SetEnabled(palette);
    const bool paletteOrMono = palette || DepthButtons[MCRB]->Checked();
    Dither->SetEnabled(paletteOrMono);
    // The format shown decides: one that keeps transparency keeps it at
    // every depth it writes (true colour too), one that does not has none.
    Transparent->SetEnabled(format_ ? format_->keepsTransparency : paletteOrMono);
}

void TSavePlus::LimitColsCBClick(TObject*) {
    // Narrows what BPPClick allowed: the number is editable just while its box is ticked. Code
    // that sets both depth and limit therefore calls this last.
    LimitCols->SetEnabled(LimitColsCB->Checked());
    Dither->SetEnabled(DepthButtons[B8RB]->Checked() || DepthButtons[B4RB]->Checked() ||
                       DepthButtons[GSRB]->Checked() || DepthButtons[MCRB]->Checked() || LimitColsCB->Enabled());
}

void TSavePlus::QualityChange(TObject*) {
    QualityVal->SetCaption(std::to_string(Quality->Position()));
    // The caption is set first because the left edge is worked out from the label's width. This
    // keeps the number flush with the right edge of LimitCols: 276 + 64 - 30 = 310 with the
    // constructor's sizes.
    QualityVal->SetLeft(LimitCols->Left() + LimitCols->Width() - QualityVal->Width());
}

// The type goes first, since SavePicDlgTypeChange resets depth, limit, dither, transparency and
// quality to what suits the format; set earlier, the accepted options would be overwritten.
// typeIndex counts from 0 and the dialog's filters from 1, so entry 2 selects filter 3. A limit
// below 2 or a quality outside 1 to 100 leaves that control's value alone.
void TSavePlus::ApplyOptimChoice(const OptimPaneSetting& choice) {
    SavePicDlg->Ext().SetSelFilterIndex(choice.typeIndex + 1);
    // With no dialog window open, the type-change handler is run directly so that the controls are
    // ready for the new format.
    if (!SavePicDlg->Ext().DialogWindow) SavePicDlgTypeChange(nullptr, choice.typeIndex + 1);
    const int button = DepthButtonOfCode(choice.depth);
    if (button != kNoDepthButton) BPPClick(DepthButtons[size_t(button)]);
    // The tick follows whether the limit is on, not the limit's value: a
    // remembered limit must not cut a true-colour save.
    LimitColsCB->SetChecked(choice.limitOn != 0);
    if (choice.limit >= 2) LimitCols->SetValue(choice.limit);
    LimitColsCBClick(LimitColsCB);
    Dither->SetChecked(choice.dither != 0);
    Transparent->SetChecked(choice.transparent != 0);
    MultiPass->SetChecked(choice.interlaced != 0);
    if (choice.quality >= 1 && choice.quality <= 100) Quality->SetPosition(choice.quality);
    QualityChange(Quality);
}

void TSavePlus::OptimizeBtnClick(TObject*) {
    // OptimChoice is read just after a true result; a cancelled run leaves the panel as it was.
    if (RunSaveOptimiser()) ApplyOptimChoice(OptimChoice);
}

void TSavePlus::RecFoldersChange(TObject*) {
    const int i = RecFolders->ItemIndex();
    // The index is checked at both ends because a combo box with nothing selected reports a
    // negative one.
    if (i >= 0 && i < int(RecFolders->Items().size())) SavePicDlg->Ext().SetSelFolder(RecFolders->Items()[size_t(i)]);
}

void TSavePlus::SetAsDefaultClick(TObject*) {
    GFXFile* chosen = SaveFormatAt(SavePicDlg->Ext().GetSelFilterIndex());
    if (!chosen) return;
    int position = 0;
    // DefFileExt stores the zero-based place in the full list of formats, not the dialog's filter
    // index. The third format in the list is stored as 2, so changing the list's order changes
    // what a stored value means.
    for (GFXFile* f = GFXFile::Formats(); f && f != chosen; f = f->next) ++position;
    DefFileExt = position;
}

// With no depth button checked, bpp and grey keep the defaults of GFXSaveParams. Zero colours
// means no limit, matching the colours > 0 test in SavePicDlgTypeChange. Tick boxes are read by
// their tick alone, whether or not they are enabled.
GFXSaveParams TSavePlus::SaveParams() const {
    GFXSaveParams p;
    const int button = CheckedDepth();
    if (button != kNoDepthButton) {
        p.bpp = kDepthButtons[button].bpp;
        p.grey = kDepthButtons[button].grey;
    }
    p.quality = uint8_t(Quality->Position());
    p.interlaced = MultiPass->Checked();
    p.colours = LimitColsCB->Checked() ? int16_t(LimitCols->Value()) : int16_t(0);
    p.dither = Dither->Checked();
    p.transparent = Transparent->Checked();
    return p;
}

// Loads the stored list afresh, adds the file's folder and writes it back, so it works before the
// form exists. When the form does exist, its combo box gets the same list and need not be
// reloaded.
void AddSaveRecentFolder(const std::string& fileName) {
    TRecentFolders folders(kProgramKey, kSaveFoldersKey);
    folders.Load();
    folders.AddFolderOf(fileName);
    folders.Save();
    if (SavePlus) SavePlus->RecFolders->SetItems(folders.Items());
}
