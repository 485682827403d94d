/*
 * Builds the installer's dialog in code and joins its controls to the page rules in wizard_logic.
 * The constructor makes the controls, creation fills in texts and the picture, and the first show
 * fills in the folder, the group and the group list. From then on Next and Back change CurPage,
 * and UpdatePage turns that number into visible pages, captions and focus. Next on the ready and
 * finished pages closes the form and posts WM_NEXTSTEP to the main window; a close by Cancel is
 * put to the main form instead. Installer.NeedsIcons must be settled before creation, because
 * captions are worked out from it there.
 */
#include "wizard_form_win.h"

#include <algorithm>

#include "application.h"
#include "button.h"
#include "check_box.h"
#include "common_win.h"
#include "dde_win.h"
#include "edit.h"
#include "folder_controls_win.h"
#include "install_target_win.h"
#include "label.h"
#include "list_box.h"
#include "main_form_win.h"
#include "make.h"
#include "memo.h"
#include "notebook.h"
#include "paint_box.h"
#include "platform.h"
#include "radio_button.h"
#include "setup_pictures_win.h"
#include "setup_state.h"
#include "setup_text.h"

namespace setup {

namespace {

constexpr COLORREF kTeal = RGB(0, 128, 128);

// The information texts: read-only, scrolled, Enter goes to the default button.
class TInfoMemo : public TMemo {
public:
    using TMemo::TMemo;

protected:
    void CreateParams(CreateParamsRec& p) override {
        TMemo::CreateParams(p);
        // Taken out of the style the base class leaves, so the base call has to come first. With
        // this bit set, a multiline edit in a dialog keeps Enter for a new line.
        p.style &= ~DWORD(ES_WANTRETURN);
    }
};

const InstallHeader& Header() { return Installer.Data.Header; }
bool HasHeaderFlag(uint8_t flag) { return (Header().Flags & flag) != 0; }
// A text that is present but empty counts as none, so its page is skipped rather than shown with a
// blank memo.
bool HasText(const std::optional<std::string>& text) { return text && !text->empty(); }

void ErrorBox(const std::string& text) { WizardMessageBox(text, "", mbError, MB_OK); }

// Gives CheckFolder and CheckGroup their boxes. Both go through WizardMessageBox, so a replacement
// set there answers them too. A question counts as yes only for IDYES, and defaultNo makes the
// second button, No, the default.
WizardPrompts Prompts() {
    return {ErrorBox, [](const std::string& text, const std::string& caption, bool defaultNo) {
                return WizardMessageBox(text, caption, mbConfirmation, MB_YESNO | (defaultNo ? MB_DEFBUTTON2 : 0)) ==
                       IDYES;
            }};
}

// Kept as a static inside the function, so it is built on first use and is ready even when it is
// set during static initialization.
WizardBoxFunction& BoxFunction() {
    static WizardBoxFunction function;
    return function;
}

// The size a label's text needs in the font it is drawn with: one line, or
// lines broken at words within `width`.
SIZE TextExtent(const std::string& caption, bool wrap, int width) {
    // A null window gives the screen's DC, so a text can be measured before the form has a window.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    const std::wstring text = Utf8ToWide(caption);
    // DT_CALCRECT draws nothing and only resizes r. With wrapping, the given width limits the
    // lines and the height grows; a single line grows to the right instead, so its starting width
    // of 0 is no limit.
    RECT r{0, 0, wrap ? width : 0, 0};
    DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | (wrap ? DT_WORDBREAK : DT_SINGLELINE));
    // The DC goes back with the font it came with. The stock font needs no deleting.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

} // namespace

SIZE LabelTextExtent(const TLabel& label) {
    return TextExtent(label.Caption(), label.WordWrap, label.Width());
}

void FitLabelToText(TLabel* label, int bottomLimit) {
    // Wrapping is decided before the height is measured, because LabelTextExtent measures
    // according to WordWrap. It is not switched off again for a later, shorter caption.
    if (!label->WordWrap && TextExtent(label->Caption(), false, 0).cx > label->Width()) label->WordWrap = true;
    // The height only grows: a label made tall for one text keeps that height for a shorter one.
    const int height = std::max(label->Height(), int(LabelTextExtent(*label).cy));
    // For ClickLabel at top 228 with a limit of 248, a height of 26 gives min(228, 222) = 222, so
    // the text ends at the limit; a height of 13 leaves it at 228. A label taller than the limit
    // starts at 0 and runs past the limit at its end.
    const int top = std::max(0, std::min(label->Top(), bottomLimit - height));
    label->SetBounds(label->Left(), top, label->Width(), height);
    label->Invalidate();
}

void SetWizardMessageBox(WizardBoxFunction function) { BoxFunction() = std::move(function); }

int WizardMessageBox(const std::string& text, const std::string& caption, MessageKind kind, UINT flags) {
    // An empty function means the real message box, so setting an empty one brings that back.
    if (BoxFunction()) return BoxFunction()(text, caption, kind, flags);
    return SetupMessageBox(text, caption, kind, flags);
}

std::string FillNames(const std::string& text) {
    // The total size does not change during a run, so working the text out
    // again gives what keeping it would.
    return FillNames(text, Header().AppName, Header().AppVerName, SpaceTextOf(Installer.Data.TotalSize));
}

// No is the default button, so a stray Enter keeps Setup running.
bool ConfirmExit() {
    return WizardMessageBox("Setup is not complete. If you quit now, the program will not be installed.\r\n\r\nYou may "
                            "run the Setup program again at another time to complete the installation.\r\n\r\nExit "
                            "Setup?",
                            "Exit Setup", mbConfirmation, MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

TWizardForm::TWizardForm(TComponent* owner) : TSetupChildForm(owner) {
    Name = "WizardForm";
    SetBorderStyle(bsDialog);
    MinimizeBox = false;
    MaximizeBox = false;
    SetClientWidth(409);
    SetClientHeight(289);
    BuildControls();
    // The form's handlers are hooked up only after BuildControls, since they use control pointers
    // that hold nothing before it.
    OnCreate = [this](TObject*) { FormCreate(); };
    OnShow = [this](TObject*) { FormShow(); };
    OnCloseQuery = [this](TObject*, bool& canClose) { FormCloseQuery(canClose); };
}

TWizardForm::~TWizardForm() = default;

// Positions are pixels within a client area of 409 by 289. No captions are set here; they come
// from FormCreate and UpdatePage.
void TWizardForm::BuildControls() {
    Notebook1 = Make<TNotebook>(this, this, "Notebook1", 0, 0, 409, 257);
    // LookOfPage names these pages by index: 0 for main, 1 for the licence, 2 and 3 for the
    // information before and after. A page added between them would shift the rest, so that table
    // has to change with this order.
    TControl* main = Notebook1->AddPage("MainPage");
    TControl* license = Notebook1->AddPage("LicensePage");
    TControl* infoBefore = Notebook1->AddPage("InfoBeforePage");
    TControl* infoAfter = Notebook1->AddPage("InfoAfterPage");

    PicturePaintBox = Make<TPaintBox>(this, main, "PicturePaintBox", 8, 8, 119, 233);
    PicturePaintBox->OnPaint = [this](TObject*, HDC dc) { PicturePaintBoxPaint(dc); };
    Notebook2 = Make<TNotebook>(this, main, "Notebook2", 128, 0, 281, 225);
    ClickLabel = Make<TLabel>(this, main, "ClickLabel", 136, 228, 265, 13);
    ClickLabel->WordWrap = true;
    // Nothing needs this line again after its paint handler is set, so the form keeps no member
    // for it. Its top, 248, is the limit ClickLabel is fitted to.
    auto* bevel = Make<TPaintBox>(this, main, "Bevel", 8, 248, 393, 8);
    bevel->OnPaint = [](TObject*, HDC dc) {
        RECT line{0, 0, 393, 2};
        DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
    };

    // These are the second indexes in LookOfPage, from 0 for welcome to 4 for finished. They can
    // be seen only while Notebook1 shows its main page.
    TControl* welcome = Notebook2->AddPage("WelcomePage");
    TControl* folder = Notebook2->AddPage("SelectDirPage");
    TControl* group = Notebook2->AddPage("SelectGroupPage");
    TControl* ready = Notebook2->AddPage("ReadyPage");
    TControl* finished = Notebook2->AddPage("FinishedPage");

    WelcomeBox = Make<TPaintBox>(this, welcome, "WelcomeBox", 8, 8, 265, 209);
    WelcomeBox->OnPaint = [this](TObject*, HDC dc) { WelcomeBoxPaint(dc); };

    SelectFolderLabel = Make<TLabel>(this, folder, "SelectFolderLabel", 8, 8, 265, 29);
    SelectFolderLabel->WordWrap = true;
    DirEdit = Make<TEdit>(this, folder, "DirEdit", 16, 40, 249, 21);
    DirEdit->SetMaxLength(255);
    DirList = Make<TNewDirectoryListBox>(this, folder, "DirList", 16, 64, 249, 105);
    DirList->ItemHeight = 15;
    DirList->OnChange = [this](TObject*) { DirListChange(); };
    DriveList = Make<TNewDriveComboBox>(this, folder, "DriveList", 16, 176, 249, 22);
    // DriveList is given DirList, which therefore has to be made first.
    DriveList->SetDirList(DirList);
    DiskSpaceLabel = Make<TLabel>(this, folder, "DiskSpaceLabel", 8, 206, 265, 13);

    IconsLabel = Make<TLabel>(this, group, "IconsLabel", 8, 8, 265, 29);
    IconsLabel->WordWrap = true;
    GroupEdit = Make<TEdit>(this, group, "GroupEdit", 16, 40, 249, 21);
    GroupEdit->SetMaxLength(63);
    GroupEdit->OnChange = [this](TObject*) { GroupEditChange(); };
    GroupList = Make<TListBox>(this, group, "GroupList", 16, 64, 249, 129);
    GroupList->ItemHeight = 13;
    GroupList->OnClick = [this](TObject*) { GroupListClick(); };
    NoIconsCheck = Make<TCheckBox>(this, group, "NoIconsCheck", 8, 200, 265, 17);
    NoIconsCheck->OnClick = [this](TObject*) { NoIconsCheckClick(); };

    ReadyLabel = Make<TLabel>(this, ready, "ReadyLabel", 8, 8, 265, 209);
    ReadyLabel->WordWrap = true;

    FinishedLabel = Make<TLabel>(this, finished, "FinishedLabel", 8, 8, 265, 52);
    FinishedLabel->WordWrap = true;
    // This box and YesRadio share one place and both start hidden; showing them together would put
    // one over the other.
    ShowReadmeCheck = Make<TCheckBox>(this, finished, "ShowReadmeCheck", 8, 64, 257, 17);
    ShowReadmeCheck->SetChecked(true);
    ShowReadmeCheck->SetVisible(false);
    YesRadio = Make<TRadioButton>(this, finished, "YesRadio", 8, 64, 265, 17);
    YesRadio->SetChecked(true);
    YesRadio->SetVisible(false);
    NoRadio = Make<TRadioButton>(this, finished, "NoRadio", 8, 88, 265, 17);
    NoRadio->SetVisible(false);

    // The three text pages share one layout. The new controls are handed back through references
    // to the form's members, and the control names are built from the prefix.
    auto infoPage = [this](TControl* page, const std::string& prefix, TPaintBox*& icon, TLabel*& label, TMemo*& memo,
                           TLabel*& click, int memoHeight, int clickTop, int clickHeight) {
        icon = Make<TPaintBox>(this, page, prefix + "Icon", 8, 8, 32, 32);
        icon->OnPaint = [this](TObject*, HDC dc) { SetupIconPaint(dc); };
        label = Make<TLabel>(this, page, prefix + "Label", 56, 8, 345, 30);
        label->WordWrap = true;
        memo = Make<TInfoMemo>(this, page, prefix + "Memo", 8, 48, 393, memoHeight);
        memo->SetReadOnly(true);
        click = Make<TLabel>(this, page, prefix + "ClickLabel", 8, clickTop, 393, clickHeight);
        click->WordWrap = true;
    };
    infoPage(license, "License", LicenseIcon, LicenseLabel1, LicenseMemo, LicenseLabel2, 153, 208, 39);
    // The prefix gave LicenseLabel and LicenseClickLabel; the names are brought in line with the
    // members here, as for the two Readme icons below.
    LicenseLabel1->Name = "LicenseLabel1";
    LicenseLabel2->Name = "LicenseLabel2";
    infoPage(infoBefore, "InfoBefore", ReadmeBeforeIcon, InfoBeforeLabel, InfoBeforeMemo, InfoBeforeClickLabel, 177,
             232, 16);
    ReadmeBeforeIcon->Name = "ReadmeBeforeIcon";
    infoPage(infoAfter, "InfoAfter", ReadmeAfterIcon, InfoAfterLabel, InfoAfterMemo, InfoAfterClickLabel, 177, 232,
             16);
    ReadmeAfterIcon->Name = "ReadmeAfterIcon";

    // The three buttons start at left 0 and get their real places in FormCreate.
    BackButton = Make<TButton>(this, this, "BackButton", 0, 257, 75, 23);
    BackButton->OnClick = [this](TObject*) { BackButtonClick(); };
    NextButton = Make<TButton>(this, this, "NextButton", 0, 257, 75, 23);
    NextButton->SetDefault(true);
    NextButton->OnClick = [this](TObject*) { NextButtonClick(); };
    CancelButton = Make<TButton>(this, this, "CancelButton", 0, 257, 75, 23);
    CancelButton->Cancel = true;
    CancelButton->OnClick = [this](TObject*) { CancelButtonClick(); };
}

void TWizardForm::FormCreate() {
    wizardBitmap_ = LoadSetupPicture("WIZARDIMAGE");
    const SetupData& data = Installer.Data;
    if (data.LicenseText) LicenseMemo->SetText(*data.LicenseText);
    if (data.InfoBeforeText) InfoBeforeMemo->SetText(*data.InfoBeforeText);
    if (data.InfoAfterText) InfoAfterMemo->SetText(*data.InfoAfterText);

    // Centred over the main window's client area.
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // Without a main form the whole screen stays the area to centre in.
    TForm* mainForm = Application ? Application->MainForm() : nullptr;
    if (mainForm && mainForm != this) {
        GetClientRect(mainForm->Handle(), &area);
        // A client rectangle is measured from its own window's corner, so it is moved to screen
        // coordinates. The count is 2 because a RECT is passed as its two corner points.
        MapWindowPoints(mainForm->Handle(), nullptr, reinterpret_cast<POINT*>(&area), 2);
    }
    // An area from 100 to 900 and a width of 415 give a left of 500 - 207 = 293. Negative results
    // become 0, so the top left corner is not pushed off the screen's origin.
    SetBounds(std::max<int>(0, (area.left + area.right) / 2 - Width() / 2),
              std::max<int>(0, (area.top + area.bottom) / 2 - Height() / 2), Width(), Height());

    const int clientWidth = 409;
    // Counted from the right edge: Cancel at 326, Next at 241, Back at 166. At 75 wide, Back and
    // Next touch, Cancel stands 10 pixels apart and 8 pixels remain at the edge.
    CancelButton->SetLeft(clientWidth - 83);
    NextButton->SetLeft(clientWidth - 168);
    BackButton->SetLeft(clientWidth - 243);
    BackButton->SetCaption("< &Back");

    LicenseLabel1->SetCaption(FillNames("Please read the following License Agreement. Use the scroll bar or press the "
                                        "Page Down key to view the rest of the agreement."));
    LicenseLabel2->SetCaption(FillNames("Do you accept all the terms of the preceding License Agreement? If you "
                                        "choose No, Setup will close. To install [name], you must accept this "
                                        "agreement."));
    for (TLabel* label : {InfoBeforeLabel, InfoAfterLabel})
        label->SetCaption(FillNames("Please read the following important information before continuing."));
    for (TLabel* label : {InfoBeforeClickLabel, InfoAfterClickLabel})
        label->SetCaption(FillNames("When you are ready to continue with Setup, click Next."));
    DiskSpaceLabel->SetCaption(FillNames("The program requires at least [mb] MB of disk space."));
    NoIconsCheck->SetCaption(FillNames("Don't create any icons"));
    // Worked out once, from the conditions as they are now; UpdatePage does not refresh this text
    // when the page comes up.
    ReadyLabel->SetCaption(FillNames(ReadyText(Conditions())));
    FinishedLabel->SetCaption(FillNames(FinishedText(Installer.NeedsIcons)));
    ShowReadmeCheck->SetCaption(FillNames("Yes, I would like to view the README file"));
    YesRadio->SetCaption(FillNames("&Yes, restart the computer now"));
    NoRadio->SetCaption(FillNames("&No, I will restart the computer later"));
    const bool newShell = CurrentPlatform().NewShell;
    SelectFolderLabel->SetCaption(FillNames(std::string("Select the ") + (newShell ? "folder" : "directory") +
                                            " you would like Setup to install [name] to:"));
    IconsLabel->SetCaption(FillNames(std::string("Setup will add the program's icons to the following ") +
                                     (newShell ? "Start Menu" : "Program Manager") + " group."));
    // Has to follow the captions above, since the heights are measured from them.
    FitTexts();
}

// Every label as high as its text needs in the font in use (a line too long
// for its label wraps), within its page; the choices on the last page follow
// its text.
void TWizardForm::FitTexts() {
    const int page2 = Notebook2->Height(), page1 = Notebook1->Height();
    for (TLabel* label : {SelectFolderLabel, IconsLabel, ReadyLabel, FinishedLabel, DiskSpaceLabel})
        FitLabelToText(label, page2);
    for (TLabel* label : {LicenseLabel1, LicenseLabel2, InfoBeforeLabel, InfoAfterLabel, InfoBeforeClickLabel,
                          InfoAfterClickLabel})
        FitLabelToText(label, page1);
    FitLabelToText(ClickLabel, 248);
    // With FinishedLabel at top 8 and 52 high the choices start at 64, where they were built; a
    // text 80 high moves them to 92.
    int top = FinishedLabel->Top() + FinishedLabel->Height() + 4;
    ShowReadmeCheck->SetTop(top);
    YesRadio->SetTop(top);
    NoRadio->SetTop(top + 24);
}

std::vector<TLabel*> TWizardForm::Labels() {
    std::vector<TLabel*> labels;
    // Going through the form's components finds labels without a list to maintain, including those
    // that have no member.
    for (TComponent* c : Components())
        if (auto* label = dynamic_cast<TLabel*>(c)) labels.push_back(label);
    return labels;
}

void TWizardForm::ShowSkippedFiles(const std::vector<std::string>& skipped) {
    FinishedLabel->SetCaption(FillNames(FinishedText(Installer.NeedsIcons, skipped)));
    // The longer text may need more height, and the choices below it have to move with it.
    FitTexts();
}

// Built anew on each call, so a step forward or back follows the present state of Installer
// instead of a copy taken at the start.
PageConditions TWizardForm::Conditions() const {
    PageConditions c;
    c.HasLicense = HasText(Installer.Data.LicenseText);
    c.HasInfoBefore = HasText(Installer.Data.InfoBeforeText);
    c.HasInfoAfter = HasText(Installer.Data.InfoAfterText);
    c.NoFolderPage = HasHeaderFlag(HeaderFlag::NoFolderPage);
    c.UseAppFolder = HasHeaderFlag(HeaderFlag::UseAppFolder);
    c.NoGroupPage = HasHeaderFlag(HeaderFlag::NoGroupPage);
    c.NeedsIcons = Installer.NeedsIcons;
    return c;
}

bool TWizardForm::ShouldSkip(int page) const { return ShouldSkipPage(page, Conditions()); }

bool TWizardForm::TryDirectory(const std::string& folder) {
    // A folder that cannot be opened is an ordinary outcome here, as FormShow tries several in
    // turn, so the exception becomes a plain false.
    try {
        DirList->SetDirectory(folder);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TWizardForm::FormShow() {
    // A later show must not put the defaults over the user's choices or go back to the welcome
    // page.
    if (shown_) return;
    shown_ = true;
    const SetupCommand& command = Installer.Command;
    if (HasHeaderFlag(HeaderFlag::UseAppFolder)) {
        // Tries the root of the current drive, then that of the system drive, so the list has a
        // place to stand even if no parent of the default folder can be opened. Failures are
        // ignored.
        TryDirectory("\\");
        TryDirectory(Installer.Folders.SysDrive + "\\");
        const std::string d = ResolveBraces(Header().DefaultDirName);
        for (std::string current = d;;) {
            const std::string parent = FolderOf(WithoutBackslashUnlessRoot(current));
            if (parent.size() < 3) break;
            if (TryDirectory(parent) || parent == current) break;
            current = parent;
        }
        // Set after the list has moved, because DirListChange writes its own path into the edit
        // when the list reports a change.
        DirEdit->SetText(d);
        if (!command.DirParam.empty() && !HasHeaderFlag(HeaderFlag::NoFolderPage)) {
            // The parent comes first, so that the list at least stands beside a requested folder
            // that does not exist yet. The edit again gets its text last.
            TryDirectory(FolderOf(WithoutBackslashUnlessRoot(command.DirParam)));
            TryDirectory(command.DirParam);
            DirEdit->SetText(command.DirParam);
        }
    } else {
        // Without UseAppFolder the folder page is skipped, so the user does not get to see or
        // change this value there.
        DirEdit->SetText(Installer.Folders.WinDir);
    }
    // Has to be set before FillGroupList below, which ends by selecting the entry that matches
    // this text.
    GroupEdit->SetText(!command.GroupParam.empty() && !HasHeaderFlag(HeaderFlag::NoGroupPage) ? command.GroupParam
                                                                                           : Header().DefaultGroupName);
    NoIconsCheck->SetVisible(HasHeaderFlag(HeaderFlag::OfferNoIcons));
    CurPage = wpWelcome;
    UpdatePage();
    FillGroupList();
}

void TWizardForm::UpdatePage() {
    const PageLook look = LookOfPage(CurPage, Conditions().HasInfoAfter);
    Notebook1->SetPageIndex(look.Notebook1);
    // Pages outside the main one give -1, which leaves the inner notebook where it was.
    if (look.Notebook2 >= 0) Notebook2->SetPageIndex(look.Notebook2);
    BackButton->SetVisible(look.BackVisible);
    CancelButton->SetVisible(look.CancelVisible);
    NextButton->SetCaption(look.NextCaption);
    CancelButton->SetCaption(look.CancelCaption);
    SetCaption(look.Caption);
    ClickLabel->SetCaption(look.ClickText);
    FitLabelToText(ClickLabel, 248);
    // Focus can only go to a window that exists and is shown. Until then the page is set up
    // without it.
    if (!HandleAllocated() || !Visible()) return;
    TSystemControl* focus = NextButton;
    switch (CurPage) {
    case wpLicense: focus = LicenseMemo; break;
    case wpInfoBefore: focus = InfoBeforeMemo; break;
    case wpSelectDir: focus = DirEdit; break;
    case wpSelectProgramGroup:
        // A ticked box has disabled GroupEdit, which then cannot take the focus, so the box itself
        // gets it.
        focus = NoIconsCheck->Checked() && NoIconsCheck->Visible() ? static_cast<TSystemControl*>(NoIconsCheck)
                                                                   : GroupEdit;
        break;
    case wpInfoAfter: focus = InfoAfterMemo; break;
    case wpFinished:
        // The README box comes before the restart choice, and of the two radio buttons the checked
        // one is taken. With none of them visible the focus stays on Next.
        if (ShowReadmeCheck->Visible()) focus = ShowReadmeCheck;
        else if (YesRadio->Visible() && YesRadio->Checked()) focus = YesRadio;
        else if (NoRadio->Visible() && NoRadio->Checked()) focus = NoRadio;
        break;
    default: break;
    }
    focus->SetFocus();
}

bool TWizardForm::CheckFolderPage() {
    std::string text = DirEdit->Text();
    const bool ok = CheckFolder(text, InstallFolderCheckContext(), Prompts());
    // CheckFolder changes the text in place, trimming it and dropping a final backslash. It is
    // written back after a failure too, so the user sees what was checked.
    DirEdit->SetText(text);
    return ok;
}

bool TWizardForm::CheckGroupPage() {
    std::string text = GroupEdit->Text();
    const bool ok = CheckGroup(text, NoIconsCheck->Checked(), CurrentPlatform().NewShell, Prompts());
    // Writing the tidied name back can also move the list's selection, through GroupEditChange.
    // Without icons the name was not checked and stays as typed.
    if (!NoIconsCheck->Checked()) GroupEdit->SetText(text);
    return ok;
}

void TWizardForm::NextButtonClick() {
    // A failed check has already shown its box; returning here keeps the user on the page.
    if (CurPage == wpSelectDir && !CheckFolderPage()) return;
    if (CurPage == wpSelectProgramGroup && !CheckGroupPage()) return;
    if (CurPage == wpReady || CurPage == wpFinished) {
        Dismissed = true;
        // Makes FormCloseQuery let this close through without asking the main form, since leaving
        // these two pages continues the installation instead of ending it.
        InClose = true;
        Close();
        InClose = false;
        // Posted rather than sent, so this click handler returns before the main window handles
        // the message.
        if (TForm* mainForm = Application->MainForm()) PostMessageW(mainForm->Handle(), WM_NEXTSTEP, 0, 0);
        return;
    }
    CurPage = NextPage(CurPage, Conditions());
    UpdatePage();
}

void TWizardForm::BackButtonClick() {
    if (CurPage == wpWelcome) return;
    CurPage = PreviousPage(CurPage, Conditions());
    UpdatePage();
}

void TWizardForm::CancelButtonClick() { Close(); }

void TWizardForm::FormCloseQuery(bool& canClose) {
    // Let through with canClose as it came: either NextButtonClick is closing the form, or the
    // main form's Close below has led back here.
    if (InClose) return;
    InClose = true;
    auto* mainForm = dynamic_cast<TMainForm*>(Application->MainForm());
    if (mainForm) mainForm->Close();
    // The wizard may close only once the main form is really closing; a refusal there keeps it
    // open. If there is no TMainForm, nothing holds the close back.
    canClose = !mainForm || mainForm->Closing;
    InClose = false;
}

// Reads the existing groups from the folders under the programs folder on the newer shell, and
// from Program Manager by DDE on the older one. A failure still leaves the names read so far to be
// sorted and shown.
void TWizardForm::FillGroupList() {
    std::vector<std::string> groups;
    try {
        if (CurrentPlatform().NewShell) {
            const std::string programs = Installer.Folders.SharedFolders[2];
            WIN32_FIND_DATAW found;
            // An empty path is treated as a failed search, because the bare pattern would list
            // some unrelated folder.
            HANDLE search = programs.empty() ? INVALID_HANDLE_VALUE
                                             : FindFirstFileW(Utf8ToWide(WithBackslash(programs) + "*").c_str(), &found);
            if (search != INVALID_HANDLE_VALUE) {
                // FindFirstFileW has already delivered one entry, so the loop tests for the next
                // one at its end.
                do {
                    const std::string name = WideToUtf8(found.cFileName);
                    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..")
                        groups.push_back(name);
                } while (FindNextFileW(search, &found));
                FindClose(search);
            }
        } else {
            TDDE dde;
            HCONV conversation = dde.Connect("PROGMAN", "PROGMAN");
            const TDDE::RequestData answer = dde.Request(conversation, "GROUPS", CF_TEXT);
            // Copied by its size before ReleaseData, after which the answer's memory must no
            // longer be read.
            const std::string text(reinterpret_cast<const char*>(answer.Data), answer.Size);
            dde.ReleaseData(answer.Handle);
            dde.Disconnect(conversation);
            size_t start = 0;
            while (start < text.size()) {
                // Both characters end a piece, so a \r\n pair leaves an empty piece that is
                // dropped. "Main\r\nGames\r\n" followed by a zero byte gives Main and Games; the
                // last piece holds the zero byte and is dropped as well.
                size_t end = text.find_first_of("\r\n", start);
                if (end == std::string::npos) end = text.size();
                const std::string line = text.substr(start, end - start);
                if (!line.empty() && line.find('\0') == std::string::npos) groups.push_back(line);
                start = end + 1;
            }
        }
    } catch (const std::exception&) {
        // The list stays as far as it was read.
    }
    std::sort(groups.begin(), groups.end(),
              [](const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) < 0; });
    GroupList->SetItems(groups);
    // The items are new, so the entry matching the edit has to be selected again.
    GroupEditChange();
}

void TWizardForm::DirListChange() {
    // Keeps the program's own folder name when another parent is picked: C:\Tools in the list and
    // a default ending in \App give C:\Tools\App.
    DirEdit->SetText(WithBackslash(DirList->Directory()) + LastPathElement(Header().DefaultDirName));
}

void TWizardForm::GroupEditChange() {
    if (inGroupChange_) return;
    // The first match ends the search; without one, -1 clears the selection, which shows that the
    // typed group is not in the list.
    int index = -1;
    const auto& items = GroupList->Items();
    for (size_t i = 0; i < items.size() && index < 0; ++i)
        if (SameTextIgnoringCase(items[i], GroupEdit->Text())) index = int(i);
    GroupList->SetItemIndex(index);  // sets the selection without a click
}

void TWizardForm::GroupListClick() {
    if (GroupList->ItemIndex() < 0) return;
    // Setting the edit would run GroupEditChange, which selects the first match. With both "Games"
    // and "GAMES" listed, a click on the second could jump to the first.
    inGroupChange_ = true;
    GroupEdit->SetText(GroupList->Items()[size_t(GroupList->ItemIndex())]);
    inGroupChange_ = false;
}

void TWizardForm::NoIconsCheckClick() {
    const bool enabled = !NoIconsCheck->Checked();
    GroupEdit->SetEnabled(enabled);
    GroupList->SetEnabled(enabled);
    // Colours are set by hand so that the disabled fields look grey like the dialog around them.
    GroupEdit->SetColor(enabled ? clSystemColor | COLOR_WINDOW : clBtnFace);
    GroupList->SetColor(enabled ? clSystemColor | COLOR_WINDOW : clBtnFace);
    if (!enabled) GroupList->SetItemIndex(-1);
}

void TWizardForm::PicturePaintBoxPaint(HDC dc) {
    RECT box{0, 0, PicturePaintBox->Width(), PicturePaintBox->Height()};
    DrawEdgeStyle(dc, box, 5);
    RECT inside = box;
    InflateRect(&inside, -1, -1);
    GdiObject<HBRUSH> teal(CreateSolidBrush(kTeal));
    FillRect(dc, &inside, teal.Get());
    const SIZE size = BitmapSize(wizardBitmap_.Get());
    // Without a usable picture the teal panel is left as it is.
    if (size.cx <= 0) return;
    MemoryDC memory(dc);
    // Declared after the memory DC, so it is destroyed first, while that DC still exists.
    Selection select(memory.Get(), wizardBitmap_.Get());
    BitBlt(dc, (box.left + box.right) / 2 - size.cx / 2, (box.top + box.bottom) / 2 - size.cy / 2, size.cx, size.cy,
           memory.Get(), 0, 0, SRCCOPY);
}

void TWizardForm::WelcomeBoxPaint(HDC dc) {
    RECT box{0, 0, WelcomeBox->Width(), WelcomeBox->Height()};
    const std::wstring text = Utf8ToWide(FillNames(
        "Welcome to the [name] setup program. This will install [name/ver] on your computer.\r\n\r\nIt is strongly "
        "recommended that you close all other applications you have running before continuing. This will help "
        "prevent any conflicts during the installation process.\r\n\r\nClick Next to continue, or Cancel to exit "
        "Setup."));
    Selection font(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    // DT_NOPREFIX keeps an ampersand in the program's name as a character instead of underlining
    // the letter after it.
    DrawTextW(dc, text.c_str(), -1, &box, DT_NOPREFIX | DT_WORDBREAK);
}

void TWizardForm::SetupIconPaint(HDC dc) {
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    // Falls back to the system's standard icon when the program has no icon 1. Icons from
    // LoadIconW are shared, so they are not destroyed here.
    if (!icon) icon = LoadIconW(nullptr, IDI_APPLICATION);
    DrawIcon(dc, 0, 0, icon);
}

void TWizardForm::ShowRestartChoice() {
    FinishedLabel->SetCaption(FillNames(
        "To complete the installation of [name], Setup must restart your computer. Would you like to restart now?"));
    YesRadio->SetVisible(true);
    NoRadio->SetVisible(true);
    // Moves the choices below the new text. YesRadio was checked when it was built, so restarting
    // is the initial answer.
    FitTexts();
}

} // namespace setup
