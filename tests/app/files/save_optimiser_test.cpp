/*
 * Drives the save optimiser, a form whose four panes each preview the active picture under their
 * own save settings, and checks what it shows, writes and remembers. The fixture puts the
 * optimiser's globals at known values, opens the form without a modal loop and works its controls
 * through their handlers. The first press of a pane's button saves to a temporary file and shows
 * the result, and the second accepts it; changing an option in between returns the pane to its
 * ready state. Some tests put a function of their own in place of the saver, to decide how a save
 * ends or to act in the middle of it. The tests of the modal run set up a callback first, because
 * the call that opens the form returns only after it has closed.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "app/dialogs/dialog_test_support.h"
#include "app/files/file_test_support.h"
#include "button.h"
#include "check_box.h"
#include "combo_box.h"
#include "files/image_io.h"
#include "files/save_optimiser.h"
#include "gfxfile.h"
#include "holes.h"
#include "group_box.h"
#include "label.h"
#include "lang/lang.h"
#include "scroll_bar.h"
#include "scroll_box.h"
#include "spin_edit.h"
#include "utf8.h"
#include "view/view_control.h"
#include "windows/image_forms.h"

namespace {

// The size comes from the directory data, so the file need not be opened, and a missing file gives
// -1, which no real size equals. The high half is widened before the shift: high 1 and low 5 give
// 4294967301. The low half is unsigned, so a file of 2 GB or more does not turn negative.
int64_t SizeOfFile(const std::string& name) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Utf8ToWide(name).c_str(), GetFileExInfoStandard, &data)) return -1;
    return int64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// Keeps the closing backslash, so the result compares directly with what GetTempPathW returns. A
// name without a backslash gives an empty string, because npos + 1 wraps to 0.
std::string FolderOf(const std::string& name) { return name.substr(0, name.rfind('\\') + 1); }

// The optimiser over a fresh picture, with its globals as at the start of a
// run and put back afterwards, and message boxes recorded.
class SaveOptimiser : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The form reads these globals when it opens and writes them when it closes, so a test
        // that left them changed would alter the next one. The copies taken here go back in
        // TearDown.
        std::copy(std::begin(OptimPaneSettings), std::end(OptimPaneSettings), std::begin(savedSettings_));
        savedChoice_ = OptimChoice;
        // A default pane setting has type index -1, which the tests below use as the sign that
        // nothing was stored for the pane. OptimChoice starts at type index 0 instead, so the two
        // need different checks after a cancel.
        for (OptimPaneSetting& s : OptimPaneSettings) s = OptimPaneSetting{};
        OptimChoice = OptimPaneSetting{0, 0, 0, 0, 0, 0, 0, 0};
        OptimLeft = -1;
        OptimTop = 0;
        OptimCancel = false;
        // Answers at once with IDOK, so a message cannot stop the run waiting for a user, and
        // keeps the text for the test to inspect.
        previousBox_ = SetLangMessageBoxFunc([this](const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        // With no function set, a preview goes through the program's own saver and writes a real
        // file. Tests that need a certain outcome set their own function after this point.
        previousSaver_ = SetOptimSaveFunc(nullptr);
    }
    void TearDown() override {
        // The form goes first, while the hooks and the picture's window are still there. The
        // globals are put back after it, so nothing the form stored outlives the test.
        dialog_.reset();
        SetOptimSaveFunc(previousSaver_);
        SetLangMessageBoxFunc(previousBox_);
        std::copy(std::begin(savedSettings_), std::end(savedSettings_), std::begin(OptimPaneSettings));
        OptimChoice = savedChoice_;
        OptimLeft = savedLeft_, OptimTop = savedTop_;
        OptimCancel = false;
        DialogTest::TearDown();
    }

    // A picture of the size in a new window, then the optimiser over it.
    TSaveOptimForm& Open(int w = 64, int h = 48) {
        // The picture must exist before the form is built, since the form takes its zoom and
        // layout from the active picture. The reference returned is good only until the next Open
        // or Reopen, which destroys the form.
        NewImageWindow(w, h, "");
        PaintGradient(*ActiveImage);
        return Reopen();
    }
    TSaveOptimForm& Reopen() {
        // The old form is destroyed before the new one is constructed. With the assignment alone
        // the new form would be built while the old one, of the same name and owner, still
        // existed. Neither Close nor an accept runs here, so unsaved pane options are dropped.
        dialog_.reset();
        dialog_ = std::make_unique<TSaveOptimForm>(Application);
        // The program reaches the open form through this global. RunSaveOptimiser sets it for
        // itself, but here the fixture builds the form and has to do it.
        SaveOptimForm = dialog_.get();
        dialog_->DoCreate();
        return *dialog_;
    }

    // Controls are named with their pane's number from 1 to 4, while the form's arrays count from
    // 0: pane 2 has TypeCombo2 and PaneStates[1]. A name that is not found is reported with its
    // pane number and null is returned.
    template <class T>
    T* Pane(int pane, const std::string& name) const {
        T* control = dialog_->Find<T>(name + std::to_string(pane));
        EXPECT_NE(control, nullptr) << name << pane;
        return control;
    }
    TButton* Button(int pane) const { return Pane<TButton>(pane, "PrevBtn"); }
    // Looks only in pane 1's list, which stands for all four because the panes offer the same
    // types in the same order. The result counts from 0, and -1 means that the type is not
    // offered.
    int TypeIndex(const std::string& name) const {
        const std::vector<std::string>& items = Pane<TComboBox>(1, "TypeCombo")->Items();
        auto at = std::find(items.begin(), items.end(), name);
        return at == items.end() ? -1 : int(at - items.begin());
    }
    // Chooses a type and a depth entry as the user would.
    void Choose(int pane, const std::string& type, int depthEntry = 0) {
        // The type's handler has to run before the depth is set, because it refills the depth
        // list. Going from JPEG with two depths to entry 4 of Windows Bitmap would otherwise index
        // a list that has no such entry. Selecting an item from code sends no change notification
        // in Windows, so both handlers are called by hand.
        auto* types = Pane<TComboBox>(pane, "TypeCombo");
        types->SetItemIndex(TypeIndex(type));
        types->OnChange(types);
        auto* depths = Pane<TComboBox>(pane, "CDepthCombo");
        depths->SetItemIndex(depthEntry);
        depths->OnChange(depths);
    }
    // Calls the handler itself, so it also works on a box that is disabled, which a user's click
    // would not reach.
    static void Toggle(TCheckBox* box) {
        box->SetChecked(!box->Checked());
        box->OnClick(box);
    }
    std::vector<std::string> DepthTexts(int pane) const { return Pane<TComboBox>(pane, "CDepthCombo")->Items(); }
    static std::vector<std::string> Texts(std::initializer_list<const char*> keys) {
        std::vector<std::string> v;
        for (const char* k : keys) v.push_back(LangText(k));
        return v;
    }

    // Empty in the tests that call RunSaveOptimiser, since that function makes and frees a form of
    // its own. Those tests find controls through SaveOptimForm, because Pane and Button need this
    // pointer.
    std::unique_ptr<TSaveOptimForm> dialog_;
    std::vector<std::string> boxes;

private:
    OptimPaneSetting savedSettings_[4];
    OptimPaneSetting savedChoice_;
    // These initialisers run when the fixture is constructed, which is before SetUp, so they catch
    // the position as it was before SetUp overwrites it.
    int savedLeft_ = OptimLeft, savedTop_ = OptimTop;
    LangMessageBoxFunc previousBox_;
    OptimSaveFunc previousSaver_;
};

TEST_F(SaveOptimiser, FirstOpeningShowsFourJpegPanesAt75To45) {
    TSaveOptimForm& form = Open();
    EXPECT_EQ(form.Name, "SaveOptimForm");
    EXPECT_EQ(form.ClientWidth(), 703);
    EXPECT_EQ(form.ClientHeight(), 417);
    EXPECT_EQ(form.HelpContext, 1145);
    EXPECT_TRUE(form.KeyPreview);
    EXPECT_FALSE(form.ProgressBar->Visible());
    EXPECT_TRUE(form.Expanded);
    for (int pane = 1; pane <= 4; ++pane) {
        SCOPED_TRACE("pane " + std::to_string(pane));
        EXPECT_EQ(Pane<TComboBox>(pane, "TypeCombo")->Text(), "JPEG");
        EXPECT_EQ(DepthTexts(pane), Texts({"SOTC", "SOGS"}));
        EXPECT_EQ(Pane<TComboBox>(pane, "CDepthCombo")->ItemIndex(), 0);
        // The panes start ten apart, at 75, 65, 55 and 45, so that a first look compares four
        // qualities of the same format.
        EXPECT_EQ(Pane<TScrollBar>(pane, "QSC")->Position(), 75 - 10 * (pane - 1));
        EXPECT_EQ(Pane<TLabel>(pane, "QVal")->Caption(), std::to_string(75 - 10 * (pane - 1)));
        EXPECT_TRUE(Pane<TScrollBar>(pane, "QSC")->Enabled()) << "JPEG is lossy";
        EXPECT_TRUE(Pane<TCheckBox>(pane, "InterlCB")->Checked());
        EXPECT_TRUE(Pane<TCheckBox>(pane, "InterlCB")->Enabled()) << "JPEG is multipass";
        EXPECT_FALSE(Pane<TCheckBox>(pane, "DitherCB")->Checked());
        EXPECT_FALSE(Pane<TCheckBox>(pane, "DitherCB")->Enabled()) << "24 bits, no limit";
        EXPECT_FALSE(Pane<TCheckBox>(pane, "TranspCB")->Checked());
        EXPECT_FALSE(Pane<TCheckBox>(pane, "LimitCB")->Checked());
        // The limit already holds its number while its box is unticked. The value and the tick are
        // stored separately, and the value goes into the settings even when it is not in use.
        EXPECT_EQ(Pane<TRxSpinEdit>(pane, "LimitED")->Value(), 234);
        EXPECT_FALSE(Pane<TRxSpinEdit>(pane, "LimitED")->Enabled());
        EXPECT_EQ(Button(pane)->Caption(), LangText("SOPreview"));
        EXPECT_EQ(form.PaneStates[pane - 1], kPaneReady);
        EXPECT_EQ(Pane<TLabel>(pane, "Size")->Caption(), "");
        EXPECT_EQ(Pane<TGroupBox>(pane, "ImgBox")->Caption(), "Image " + std::to_string(pane));
        EXPECT_EQ(form.PreviewBuf[pane - 1]->Cursor, -45);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SaveOptimiser, ControlsAreFoundByTheirPaneTag) {
    TSaveOptimForm& form = Open();
    struct Case {
        int k;
        const char* name;
    } cases[] = {{0, "TypeCombo"}, {1, "CDepthCombo"}, {2, "LimitCB"}, {3, "LimitED"}, {4, "DitherCB"},
                 {5, "TranspCB"},  {6, "InterlCB"},    {7, "QLab"},    {8, "QSC"},     {9, "QVal"},
                 {10, "Size"},     {11, "PrevBtn"},    {40, "SBox"},   {50, "PreviewBuf"}};
    for (int pane = 1; pane <= 4; ++pane)
        for (const Case& c : cases) {
            TControl* expected = form.Find<TControl>(c.name + std::to_string(pane));
            ASSERT_NE(expected, nullptr) << c.name << pane;
            // A tag is 100 times the pane plus the number of the control's role, so the quality
            // bar of pane 3 has 308. That is how a handler that is given only its sender finds the
            // other controls of the same pane. Changing a tag, or giving one to a control outside
            // the panes, breaks this lookup.
            EXPECT_EQ(expected->Tag, 100 * pane + c.k);
            // Any control of the pane leads to its siblings.
            EXPECT_EQ(form.GetPaneControl(Button(pane), c.k, nullptr), expected) << c.name << pane;
        }
    EXPECT_EQ(form.GetPaneControl(Button(1), 12, nullptr), nullptr) << "no control 12";
    EXPECT_EQ(form.SetPaneControl(form.CancelBtn, 0, 0, 1), nullptr) << "the Cancel button is in no pane";

    // The value -5 is one that no control here holds, so finding it again later shows that the
    // call did not write to the variable at all. It is set anew before the second query, because
    // the first leaves 17 in it.
    int out = -5;
    form.SetPaneControl(Button(2), TSaveOptimForm::kLimitED, TSaveOptimForm::kSetValue, 17);
    form.GetPaneControl(Button(2), TSaveOptimForm::kLimitED, &out);
    EXPECT_EQ(out, 17);
    out = -5;
    form.GetPaneControl(Button(2), TSaveOptimForm::kQLab, &out);
    EXPECT_EQ(out, -5) << "a label has no value";
    form.SetPaneControl(Button(3), TSaveOptimForm::kLimitCB, TSaveOptimForm::kSetValue, 1);
    EXPECT_TRUE(Pane<TRxSpinEdit>(3, "LimitED")->Enabled()) << "ticking runs the box's handler";
    EXPECT_TRUE(Pane<TCheckBox>(3, "DitherCB")->Enabled());
}

TEST_F(SaveOptimiser, DepthListsAndEnabledOptionsFollowTheType) {
    TSaveOptimForm& form = Open();
    // The same list position means different depths in different formats: entry 0 is 24 bits for a
    // bitmap but 8 for a GIF. The form therefore translates the entry into a code. Positive codes
    // are bits per pixel, -8 is 8-bit grey and -1 is the adaptive depth.
    struct Case {
        const char* type;
        std::vector<std::string> depths;
        std::vector<int> codes;
        bool quality, interlace;
    } cases[] = {
        {"JPEG", Texts({"SOTC", "SOGS"}), {24, -8}, true, true},
        {"Windows Bitmap", Texts({"SOTC", "SO256", "SO16", "SOMC", "SOAD"}), {24, 8, 4, 1, -1}, false, false},
        {"CompuServe GIF", Texts({"SO256", "SO16", "SOMC", "SOAD"}), {8, 4, 1, -1}, false, true},
        {"TrueVision Targa", Texts({"SOTC", "SO256"}), {24, 8}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_GE(TypeIndex(c.type), 0);
        Choose(2, c.type);
        EXPECT_EQ(DepthTexts(2), c.depths);
        EXPECT_EQ(Pane<TScrollBar>(2, "QSC")->Enabled(), c.quality);
        EXPECT_EQ(Pane<TLabel>(2, "QVal")->Enabled(), c.quality);
        EXPECT_EQ(Pane<TCheckBox>(2, "InterlCB")->Enabled(), c.interlace);
        // Each round chooses the type again as well, which refills the list before the entry is
        // picked. Dithering must come on for each code except 24, the negative ones included.
        for (size_t entry = 0; entry < c.codes.size(); ++entry) {
            Choose(2, c.type, int(entry));
            EXPECT_EQ(form.DepthCode(Button(2)), c.codes[entry]) << c.depths[entry];
            EXPECT_EQ(Pane<TCheckBox>(2, "DitherCB")->Enabled(), c.codes[entry] != 24)
                << "dithering is for palette depths: " << c.depths[entry];
        }
        EXPECT_EQ(Pane<TComboBox>(1, "TypeCombo")->Text(), "JPEG") << "other panes keep their type";
    }
}

TEST_F(SaveOptimiser, OpensAtAZoomThatFitsOneBox) {
    struct Case {
        int w, h, zoom;
        // At 20 % the 640 x 480 picture is 128 x 96. In a box 178 wide that leaves (178 - 128) / 2
        // = 25 on the left, which is the first bound. A picture higher than the box gets a
        // negative top instead of being shrunk to fit.
        RECT bounds;  // of every preview, left, top, right, bottom
    } cases[] = {
        {640, 480, 20, {25, 46, 25 + 128, 46 + 96}},
        {100, 50, 100, {39, 69, 139, 119}},
        {40, 30, 400, {9, 34, 169, 154}},
        {2, 300, 100, {88, -62, 90, 238}},  // 60 % computed, never below 100 % when narrower than 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        TSaveOptimForm& form = Open(c.w, c.h);
        EXPECT_EQ(form.PreviewZoom, c.zoom);
        EXPECT_EQ(form.LastPreviewZoom, c.zoom);
        EXPECT_EQ(form.ZoomLab->Caption(), std::to_string(c.zoom) + " %");
        // The label's right edge stays 6 pixels from the button, so a longer text such as "400 %"
        // grows to the left and does not run under the button.
        EXPECT_EQ(form.ZoomLab->Left() + form.ZoomLab->Width(), form.ExpandBtn->Left() - 6);
        for (TBuffer* view : form.PreviewBuf) {
            EXPECT_EQ(view->BoundsRect().left, c.bounds.left) << view->Name;
            EXPECT_EQ(view->BoundsRect().top, c.bounds.top) << view->Name;
            EXPECT_EQ(view->BoundsRect().right, c.bounds.right) << view->Name;
            EXPECT_EQ(view->BoundsRect().bottom, c.bounds.bottom) << view->Name;
            // The view takes its zoom as a fraction, numerator in the low word and denominator in
            // the high word. 20 % reduces to 1/5 and is stored as 1 | 5 << 16. 400 % reduces to
            // 4/1, and a denominator of 1 is stored as 0, giving plain 4.
            const int g = std::gcd(c.zoom, 100);
            const int den = 100 / g;
            EXPECT_EQ(view->Zoom(), c.zoom / g | (den == 1 ? 0 : den << 16)) << "zoom / 100, reduced";
        }
    }
}

TEST_F(SaveOptimiser, NumericPadKeysStepTheZoomAndArrowsPan) {
    TSaveOptimForm& form = Open(640, 480);
    // The steps are uneven, 90 to 100 to 200, and the zoom stops at 10 and 3200. At either end the
    // key is still consumed and the zoom stays.
    struct Case {
        int from;
        WORD key;
        int to;
    } cases[] = {{90, VK_ADD, 100},      {100, VK_ADD, 200},      {200, VK_SUBTRACT, 100},
                 {100, VK_SUBTRACT, 90}, {10, VK_SUBTRACT, 10},   {3200, VK_ADD, 3200}};
    for (const Case& c : cases) {
        // Only the number is set here and no layout is done, so the key press has to lay out the
        // views itself. This holds at the limits too: the case at 10 % starts with views 576 wide,
        // left from 90 %, and must end at 64.
        form.PreviewZoom = c.from;
        WORD key = c.key;
        form.FormKeyDown(&form, key, 0);
        EXPECT_EQ(form.PreviewZoom, c.to) << c.from << (c.key == VK_ADD ? " +" : " -");
        EXPECT_EQ(key, 0) << "consumed";
        EXPECT_EQ(form.ZoomLab->Caption(), std::to_string(c.to) + " %");
        EXPECT_EQ(form.PreviewBuf[3]->Width(), 640 * c.to / 100);
    }
    form.PreviewZoom = 100;
    form.ApplyPreviewZoom();
    // Moves the pictures away from their left and top edges first. Without that room the 16 pixel
    // steps below could be cut short at an edge, and the offsets would not add up.
    form.PanPreviews(-100, -100);
    const int left = form.PreviewBuf[0]->Left(), top = form.PreviewBuf[0]->Top();
    ASSERT_LE(left, -100);
    ASSERT_LE(top, -100);
    // The offsets are totals from the starting point, not single steps. Left and Up move the
    // picture right and down by 16, then Right and Down undo them one after the other, ending at
    // 0, 0.
    struct Arrow {
        WORD key;
        int dx, dy;
    } arrows[] = {{VK_LEFT, 16, 0}, {VK_UP, 16, 16}, {VK_RIGHT, 0, 16}, {VK_DOWN, 0, 0}};
    for (const Arrow& a : arrows) {
        WORD key = a.key;
        form.FormKeyDown(&form, key, 0);
        EXPECT_EQ(key, 0) << "arrows never reach the lists";
        for (TBuffer* view : form.PreviewBuf) {
            EXPECT_EQ(view->Left(), left + a.dx) << a.key;
            EXPECT_EQ(view->Top(), top + a.dy) << a.key;
        }
    }
}

TEST_F(SaveOptimiser, DraggingMovesAllFourPicturesWithinTheirEdges) {
    TSaveOptimForm& form = Open(640, 480);
    form.PreviewZoom = 100;
    form.ApplyPreviewZoom();
    const int left = form.PreviewBuf[0]->Left();
    ASSERT_GE(left, -400) << "room to move left";
    // The drag starts at 100, 50 inside the third view, and a move to 70 shifts by -30. All four
    // views must follow, whichever one the mouse is on, so that the panes keep showing the same
    // part of the picture.
    form.PreviewBufMouseDown(form.PreviewBuf[2], 0, 0, 100, 50);
    EXPECT_TRUE(form.Dragging);
    form.PreviewBufMouseMove(form.PreviewBuf[2], 0, 70, 50);
    for (TBuffer* view : form.PreviewBuf) EXPECT_EQ(view->Left(), left - 30) << view->Name;
    form.PreviewBufMouseMove(form.PreviewBuf[2], 0, -5000, 50);
    // At 100 % the picture is 640 wide and the box 178, so the lowest left position is 178 - 640 =
    // -462, where the picture's right edge meets that of the box. However far the mouse goes, the
    // view stops there.
    for (TBuffer* view : form.PreviewBuf) EXPECT_EQ(view->Left(), 178 - 640) << "never past the right edge";
    form.PreviewBufMouseUp(form.PreviewBuf[2], 0, 0, 0, 0);
    EXPECT_FALSE(form.Dragging);
    form.PreviewBufMouseMove(form.PreviewBuf[2], 0, 5000, 50);
    EXPECT_EQ(form.PreviewBuf[0]->Left(), 178 - 640) << "no drag after the release";

    // Opening again destroys the first form, so the earlier reference must not be used from here
    // on. This picture is 100 wide in a box of 178 and has nothing hidden to drag into view.
    TSaveOptimForm& narrow = Open(100, 50);
    const int centred = narrow.PreviewBuf[1]->Left();
    narrow.PreviewBufMouseDown(narrow.PreviewBuf[1], 0, 0, 10, 10);
    narrow.PreviewBufMouseMove(narrow.PreviewBuf[1], 0, 40, 40);
    EXPECT_EQ(narrow.PreviewBuf[1]->Left(), centred) << "a narrow picture cannot move sideways";
    narrow.PreviewBufMouseUp(narrow.PreviewBuf[1], 0, 0, 0, 0);
}

TEST_F(SaveOptimiser, CollapsingShowsTwoWidePanes) {
    TSaveOptimForm& form = Open(640, 480);
    const int width = form.Width();
    form.ExpandBtn->Click();
    EXPECT_EQ(form.Width(), width - 169);
    EXPECT_EQ(form.ExpandBtn->Caption(), ">>");
    EXPECT_FALSE(form.Expanded);
    // The two panes left take over the room of the hidden ones: 358 is two widths of 178 plus 2.
    // The 128 wide preview is then centred at (358 - 128) / 2 = 115, and at 25 again after
    // expanding. The hidden panes get the same layout, so they are in place when they come back.
    EXPECT_EQ(form.PaneWidth, 358);
    for (int i : {0, 1}) EXPECT_EQ(form.SBox[i]->Width(), 358);
    for (int i : {2, 3}) {
        EXPECT_FALSE(form.ImgBox[i]->Visible());
        EXPECT_FALSE(form.SBox[i]->Visible());
    }
    EXPECT_EQ(form.PreviewBuf[0]->Left(), (358 - 128) / 2) << "centred in the wide box";
    EXPECT_EQ(form.PreviewBuf[3]->Left(), (358 - 128) / 2) << "hidden panes are laid out too";
    form.ExpandBtn->Click();
    EXPECT_EQ(form.Width(), width);
    EXPECT_EQ(form.ExpandBtn->Caption(), "<<");
    EXPECT_TRUE(form.ImgBox[3]->Visible());
    EXPECT_EQ(form.SBox[0]->Width(), 178);
    EXPECT_EQ(form.PreviewBuf[0]->Left(), 25);
}

TEST_F(SaveOptimiser, PreviewWritesAPrivateFileShowsItsSizeAndGoesOnClose) {
    TSaveOptimForm& form = Open();
    wchar_t temp[MAX_PATH + 1];
    // The path is written to the buffer while the arguments are evaluated, before the string
    // copies from it. The call returns the length without the terminator, and the path ends in a
    // backslash, as FolderOf's result does.
    const std::string systemTemp = WideToUtf8(std::wstring(temp, GetTempPathW(MAX_PATH + 1, temp)));
    // A preview puts its own progress callbacks in place while it saves. The pointer is noted
    // beforehand to show that the previous one comes back, as otherwise later saves would report
    // to a form that may be gone.
    const GFXFile::TProgStep mainStep = GFXFile::PrStep;
    Button(2)->Click();
    ASSERT_EQ(form.PaneStates[1], kPaneShown);
    // A copy, since the form that holds the original is destroyed before the last check. The file
    // is numbered by the pane's index from 0, so pane 2 writes 1.JPG, and the six characters
    // compared include the backslash.
    const std::string name = form.TempNames[1];
    EXPECT_EQ(name.substr(name.size() - 6), "\\1.JPG") << name;
    EXPECT_EQ(name.rfind(systemTemp, 0), 0u) << name;
    EXPECT_NE(FolderOf(name), systemTemp) << "a private folder, not the shared one";
    ASSERT_TRUE(FileExists(name));
    EXPECT_EQ(Pane<TLabel>(2, "Size")->Caption(), LangText("SOSize") + ": " + std::to_string(SizeOfFile(name)));
    EXPECT_EQ(Button(2)->Caption(), LangText("SOAccept"));
    EXPECT_TRUE(form.TempNames[0].empty()) << "no file before a pane's first preview";
    EXPECT_FALSE(form.ProgressBar->Visible());
    EXPECT_EQ(GFXFile::PrStep, mainStep) << "the main window's callbacks are back";
    for (int pane = 1; pane <= 4; ++pane) EXPECT_TRUE(Pane<TComboBox>(pane, "TypeCombo")->Enabled());

    // The JPEG read back differs from the gradient a little, but is not the black of a new pane.
    EXPECT_NE(ColoursOf(*form.PaneDocs[1]), ColoursOf(*form.PaneDocs[0]));

    // The form is not shown modally here, so accepting only sets the result and the test has to
    // call Close itself. The file goes on Close, but the folder goes only when the form is
    // destroyed, which is why the two are checked apart.
    Button(2)->Click();  // accept
    EXPECT_EQ(form.ModalResult, mrOk);
    form.Close();
    EXPECT_FALSE(FileExists(name)) << "deleted when the optimiser closes";
    dialog_.reset();
    EXPECT_EQ(GetFileAttributesW(Utf8ToWide(FolderOf(name)).c_str()), INVALID_FILE_ATTRIBUTES)
        << "the private folder goes with the optimiser";
}

TEST_F(SaveOptimiser, PreviewNeverChangesTheDocument) {
    TSaveOptimForm& form = Open(32, 24);
    // Selected and marked pixels: the save clears tags of what it writes.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; x += 2) *ActiveImage->At(x, y) |= 0x06000000;
    // Reads the pixels unmasked, so that a lost tag in the high byte shows up as well as a changed
    // colour.
    auto pixels = [] {
        std::vector<uint32_t> v;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) v.push_back(*ActiveImage->At(x, y));
        return v;
    };
    const std::vector<uint32_t> before = pixels();
    Button(1)->Click();
    ASSERT_EQ(form.PaneStates[0], kPaneShown);
    EXPECT_EQ(pixels(), before) << "tags and colours as they were";
    EXPECT_EQ(ActiveImage->fileName, "") << "the document is not bound to the preview file";
}

// A 24-bit bitmap loses nothing, so the pane may show the picture's own pixels. The file is still
// written, because its size has to be shown.
TEST_F(SaveOptimiser, LosslessTrueColourShowsTheDocumentWithoutReadingItBack) {
    TSaveOptimForm& form = Open(32, 24);
    Choose(3, "Windows Bitmap", 0);
    ASSERT_EQ(form.DepthCode(Button(3)), 24);
    Button(3)->Click();
    ASSERT_EQ(form.PaneStates[2], kPaneShown);
    EXPECT_EQ(ColoursOf(*form.PaneDocs[2]), ColoursOf(*ActiveImage));
    EXPECT_EQ(Pane<TLabel>(3, "Size")->Caption(),
              LangText("SOSize") + ": " + std::to_string(SizeOfFile(form.TempNames[2])));
    EXPECT_EQ(form.TempNames[2].substr(form.TempNames[2].size() - 6), "\\2.BMP");

    // A 16-colour save is read back: the pane shows at most 16 colours.
    Choose(4, "Windows Bitmap", 2);
    ASSERT_EQ(form.DepthCode(Button(4)), 4);
    Button(4)->Click();
    ASSERT_EQ(form.PaneStates[3], kPaneShown);
    EXPECT_LE(DistinctColours(*form.PaneDocs[3]), 16u);
    // Makes sure that the check above means something: a picture with 16 colours or fewer would
    // pass it without any reduction.
    EXPECT_GT(DistinctColours(*ActiveImage), 16u);
}

TEST_F(SaveOptimiser, AnyOptionChangeOfAShownPaneTakesBackItsAccept) {
    Open(32, 24);
    // Each entry changes one option of a pane, and the values differ from the starting ones: 100
    // against a limit of 234, 30 against qualities of 75 and 65. Some of the controls are disabled
    // for 24-bit JPEG, such as dithering and transparency, and are changed through their handlers
    // all the same.
    struct Change {
        const char* option;
        std::function<void(int pane)> change;
    } changes[] = {
        {"type", [&](int p) { Choose(p, "Windows Bitmap"); }},
        {"depth", [&](int p) { Choose(p, "JPEG", 1); }},
        {"limit on", [&](int p) { Toggle(Pane<TCheckBox>(p, "LimitCB")); }},
        {"limit", [&](int p) { Pane<TRxSpinEdit>(p, "LimitED")->SetValue(100); }},
        {"dither", [&](int p) { Toggle(Pane<TCheckBox>(p, "DitherCB")); }},
        {"transparency", [&](int p) { Toggle(Pane<TCheckBox>(p, "TranspCB")); }},
        {"interlacing", [&](int p) { Toggle(Pane<TCheckBox>(p, "InterlCB")); }},
        {"quality", [&](int p) { Pane<TScrollBar>(p, "QSC")->SetPosition(30); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.option);
        // A new form for each option, so that every round starts from the defaults and not from
        // the changes of the one before.
        Reopen();
        Button(2)->Click();
        ASSERT_EQ(dialog_->PaneStates[1], kPaneShown);
        c.change(1);
        EXPECT_EQ(dialog_->PaneStates[1], kPaneShown) << "another pane's options do not count";
        EXPECT_EQ(Button(2)->Caption(), LangText("SOAccept"));
        c.change(2);
        EXPECT_EQ(dialog_->PaneStates[1], kPaneReady);
        EXPECT_EQ(Button(2)->Caption(), LangText("SOPreview"));
    }
}

TEST_F(SaveOptimiser, PaneStateFollowsHowTheSaveEnds) {
    struct Case {
        const char* what;
        std::function<int(const std::string&)> save;
        int state;
    } cases[] = {
        {"saved and read back", [](const std::string& name) {
             // Writes a true picture under the name it is given, because the form reads the file
             // back before it shows the pane. Returning kSaved alone would not be enough, as the
             // last case demonstrates with 13 bytes of text.
             UDBuffer pixels;
             EXPECT_TRUE(pixels.Alloc({8, 8}));
             GFXSaveParams p;
             GFXtra32 extra;
             EXPECT_TRUE(GFXFile::Save(pixels, name, &extra, &p));
             return int(kSaved);
         }, kPaneShown},
        {"refused", [](const std::string&) { return int(kSaveRefused); }, kPaneReady},
        {"write error", [](const std::string&) { return int(kSaveWriteError); }, kPaneReady},
        {"saved but unreadable", [](const std::string& name) {
             HANDLE f = CreateFileW(Utf8ToWide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
             DWORD written = 0;
             WriteFile(f, "not a picture", 13, &written, nullptr);
             CloseHandle(f);
             return int(kSaved);
         }, kPaneReady},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The panes open as JPEG, which is lossy and so has to be read back. With a 24-bit bitmap
        // the unreadable file could go unnoticed, since that pane shows the document itself.
        TSaveOptimForm& form = Open(8, 8);
        SetOptimSaveFunc([&](const std::string& name, UDBuffer*, GFXSaveParams*) { return c.save(name); });
        Button(1)->Click();
        EXPECT_EQ(form.PaneStates[0], c.state);
        EXPECT_EQ(Button(1)->Caption(), LangText(c.state == kPaneShown ? "SOAccept" : "SOPreview"));
        EXPECT_EQ(Pane<TLabel>(1, "Size")->Caption().empty(), c.state != kPaneShown) << "a size only when shown";
        EXPECT_TRUE(boxes.empty()) << "previews are quiet";
        SetOptimSaveFunc(nullptr);
    }
}

TEST_F(SaveOptimiser, PressingTheRunningPaneCancelsItsSave) {
    TSaveOptimForm& form = Open(16, 16);
    Choose(3, "Windows Bitmap");  // no quality: its bar is disabled before the run
    ASSERT_FALSE(Pane<TScrollBar>(3, "QSC")->Enabled());
    const GFXFile::TProgStep mainStep = GFXFile::PrStep;

    int stateDuring = -1;
    std::string captionDuring;
    bool othersDisabled = false, senderEnabled = false, goOn = true, progressShown = false;
    GFXSaveParams seen;
    // Plays the part of a running save: it starts the progress, notes how the form looks
    // meanwhile, and steps until it is told to stop. The parameters are copied, so they can be
    // compared after the run.
    SetOptimSaveFunc([&](const std::string&, UDBuffer*, GFXSaveParams* params) {
        seen = *params;
        GFXFile::PrStart();
        stateDuring = form.PaneStates[0];
        captionDuring = Button(1)->Caption();
        othersDisabled = !Button(2)->Enabled() && !Pane<TComboBox>(1, "TypeCombo")->Enabled() &&
                         !form.CancelBtn->Enabled() && !form.ExpandBtn->Enabled();
        senderEnabled = Button(1)->Enabled();
        progressShown = form.ProgressBar->Visible();
        // The user presses the pane's button again while the save pumps messages.
        TButton* button = Button(1);
        // Posted and not sent, so that the click waits in the queue until a progress step pumps
        // messages, as a real one would. Sending it would run the handler right here, before any
        // step. It goes to the group box because a button's clicks are reported to its parent
        // window.
        PostMessageW(form.ImgBox[0]->Handle(), WM_COMMAND, MAKEWPARAM(button->ControlId(), BN_CLICKED),
                     reinterpret_cast<LPARAM>(button->Handle()));
        goOn = GFXFile::PrStep(10);
        // The message may not be handled in the very first step, so up to 200 more are allowed. If
        // none of them returns false, the save counts as completed and the checks below fail
        // instead of hanging.
        for (int i = 0; goOn && i < 200; ++i) goOn = GFXFile::PrStep(10);
        GFXFile::PrEnd();
        return goOn ? int(kSaved) : int(kSaveCancelled);
    });
    form.SetPaneControl(Button(1), TSaveOptimForm::kLimitCB, TSaveOptimForm::kSetValue, 1);
    Button(1)->Click();

    EXPECT_EQ(stateDuring, kPaneRunning);
    EXPECT_EQ(captionDuring, LangText("SOCancel"));
    EXPECT_TRUE(othersDisabled);
    EXPECT_TRUE(senderEnabled);
    EXPECT_TRUE(progressShown);
    EXPECT_FALSE(goOn) << "the second press stops the save";
    EXPECT_TRUE(OptimCancel);
    EXPECT_EQ(form.PaneStates[0], kPaneReady);
    EXPECT_EQ(Button(1)->Caption(), LangText("SOPreview"));
    EXPECT_EQ(Pane<TLabel>(1, "Size")->Caption(), "");
    EXPECT_FALSE(form.ProgressBar->Visible());
    EXPECT_EQ(GFXFile::PrStep, mainStep);
    EXPECT_TRUE(Button(2)->Enabled() && form.CancelBtn->Enabled() && Pane<TComboBox>(1, "TypeCombo")->Enabled());
    // After a run only the controls that were enabled before it may be enabled again. Turning
    // everything on would offer a quality for a bitmap and a limit whose box is unticked. The tag
    // must still be 308, or the lookup by pane would miss the bar.
    EXPECT_FALSE(Pane<TScrollBar>(3, "QSC")->Enabled()) << "disabled before the run, disabled after";
    EXPECT_EQ(Pane<TScrollBar>(3, "QSC")->Tag, 308);
    EXPECT_FALSE(Pane<TRxSpinEdit>(2, "LimitED")->Enabled());

    // What pane 1 asked for: JPEG true colour at quality 75, limited to 234.
    EXPECT_EQ(seen.bpp, 24);
    EXPECT_FALSE(seen.grey);
    EXPECT_EQ(seen.quality, 75);
    EXPECT_TRUE(seen.interlaced);
    EXPECT_EQ(seen.colours, 234);
    EXPECT_EQ(seen.format, nullptr) << "the format follows from the extension";
}

TEST_F(SaveOptimiser, GreyAndAdaptiveDepthsReachTheSaver) {
    TSaveOptimForm& form = Open(16, 16);
    GFXSaveParams seen;
    SetOptimSaveFunc([&](const std::string&, UDBuffer*, GFXSaveParams* params) {
        seen = *params;
        // Refusing writes no file and leaves the pane ready, so the click in the next round starts
        // another save and is not taken as an accept.
        return int(kSaveRefused);
    });
    // Grey is the one depth passed on in two parts: its code -8 becomes 8 bits with the grey flag
    // set. Adaptive stays -1, and the saver gets it as it is.
    struct Case {
        const char* type;
        int entry;
        int bpp;
        bool grey;
    } cases[] = {{"JPEG", 1, 8, true}, {"Windows Bitmap", 4, -1, false}, {"Windows Bitmap", 3, 1, false}};
    for (const Case& c : cases) {
        Choose(4, c.type, c.entry);
        Button(4)->Click();
        EXPECT_EQ(seen.bpp, c.bpp) << c.type << " " << c.entry;
        EXPECT_EQ(seen.grey, c.grey) << c.type << " " << c.entry;
        EXPECT_EQ(form.PaneStates[3], kPaneReady);
    }
}

TEST_F(SaveOptimiser, AcceptHandsOverThePaneAndTheNextOpeningRestoresAll) {
    struct Case {
        int pane;
        const char* type;
        int entry;
        int code;
    } cases[] = {{1, "JPEG", 0, 24}, {4, "Windows Bitmap", 4, -1}, {3, "CompuServe GIF", 0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Clears what the round before stored on closing, so that each case begins with the
        // default panes.
        for (OptimPaneSetting& s : OptimPaneSettings) s = OptimPaneSetting{};
        TSaveOptimForm& form = Open(16, 16);
        Choose(c.pane, c.type, c.entry);
        // Changes a pane that is not the one accepted. Accepting must store the options of all
        // four panes, not just those of the chosen one.
        Pane<TCheckBox>(2, "TranspCB")->SetChecked(true);
        Pane<TScrollBar>(2, "QSC")->SetPosition(33);
        Button(c.pane)->Click();
        ASSERT_EQ(form.PaneStates[c.pane - 1], kPaneShown);
        Button(c.pane)->Click();
        EXPECT_EQ(form.ModalResult, mrOk);
        EXPECT_EQ(form.ChosenPane, c.pane - 1);
        form.SetLeft(40);
        form.SetTop(30);
        form.Close();
        EXPECT_EQ(OptimLeft, 40);
        EXPECT_EQ(OptimTop, 30);
        EXPECT_EQ(OptimChoice.typeIndex, TypeIndex(c.type));
        // The choice holds the code, because the save needs the real depth. The pane's setting
        // holds the list entry, because the form selects it again on opening. For the adaptive
        // bitmap these are -1 and 4.
        EXPECT_EQ(OptimChoice.depth, c.code) << "the depth code, not the entry";
        EXPECT_EQ(OptimPaneSettings[c.pane - 1].depth, c.entry);
        EXPECT_EQ(OptimPaneSettings[1].quality, 33);
        EXPECT_EQ(OptimPaneSettings[1].transparent, 1);
        EXPECT_EQ(OptimPaneSettings[1].limit, 234);

        TSaveOptimForm& again = Reopen();
        EXPECT_EQ(again.Left(), 40);
        EXPECT_EQ(Pane<TComboBox>(c.pane, "TypeCombo")->Text(), c.type);
        EXPECT_EQ(Pane<TComboBox>(c.pane, "CDepthCombo")->ItemIndex(), c.entry);
        EXPECT_EQ(again.DepthCode(Button(c.pane)), c.code);
        EXPECT_EQ(Pane<TScrollBar>(2, "QSC")->Position(), 33);
        EXPECT_TRUE(Pane<TCheckBox>(2, "TranspCB")->Checked());
        for (int pane = 1; pane <= 4; ++pane) EXPECT_EQ(again.PaneStates[pane - 1], kPaneReady);
        // Closing stored the position 40, 30. It is cleared so that the next round's form does not
        // open there.
        OptimLeft = -1;
    }
}

TEST_F(SaveOptimiser, CancelLeavesTheSettingsAsTheyWere) {
    TSaveOptimForm& form = Open(16, 16);
    Choose(1, "Windows Bitmap");
    form.ModalResult = mrCancel;
    form.Close();
    // Still -1, so closing without an accept stored nothing for the pane. The bitmap chosen above
    // is forgotten, and the next form opens with JPEG again.
    EXPECT_EQ(OptimPaneSettings[0].typeIndex, -1);
    EXPECT_EQ(OptimChoice.typeIndex, 0);
    Reopen();
    EXPECT_EQ(Pane<TComboBox>(1, "TypeCombo")->Text(), "JPEG");
}

TEST_F(SaveOptimiser, EscFirstLeavesTheColourLimitThenCloses) {
    NewImageWindow(32, 32, "");
    bool openAfterFirst = false, limitLostFocus = false, limitHadFocus = false;
    // Has to be in place before RunSaveOptimiser is called, since that call does not return until
    // the form closes. The results go into variables outside, to be checked afterwards.
    DuringModal keys([&] {
        TSaveOptimForm* shown = SaveOptimForm;
        if (!shown) return;
        auto* limit = shown->Find<TRxSpinEdit>("LimitED2");
        // A disabled window cannot take the keyboard focus, and the limit starts disabled because
        // its box is unticked.
        limit->SetEnabled(true);
        limit->SetFocus();
        limitHadFocus = limit->Focused();
        WORD key = VK_ESCAPE;
        shown->FormKeyDown(shown, key, 0);
        openAfterFirst = shown->ModalResult == mrNone;
        limitLostFocus = !limit->Focused();
        // The handler takes the key by reference and may set it to 0 to consume it, so it has to
        // be filled in again for the second press.
        key = VK_ESCAPE;
        shown->FormKeyDown(shown, key, 0);
    });
    EXPECT_FALSE(RunSaveOptimiser());
    EXPECT_TRUE(DuringModal::Ran());
    EXPECT_TRUE(limitHadFocus);
    EXPECT_TRUE(openAfterFirst);
    EXPECT_TRUE(limitLostFocus);
    EXPECT_EQ(SaveOptimForm, nullptr) << "freed when it closes";
    EXPECT_EQ(Application->FindComponent("SaveOptimForm"), nullptr);
}

TEST_F(SaveOptimiser, ClosingDuringAPreviewWaitsUntilTheSaveUnwinds) {
    NewImageWindow(32, 32, "");
    bool aliveInSave = false, goOn = true;
    int returned = -1;
    SetOptimSaveFunc([&](const std::string&, UDBuffer*, GFXSaveParams*) {
        GFXFile::PrStart();
        // Sent, so the close is handled at once, in the middle of the form's own button handler.
        // Freeing the form now would leave that handler returning into a destroyed object. The
        // close may only ask the save to stop, and the form goes after the handler has finished.
        SendMessageW(SaveOptimForm->Handle(), WM_CLOSE, 0, 0);
        goOn = GFXFile::PrStep(50);
        aliveInSave = SaveOptimForm && SaveOptimForm->Visible();
        GFXFile::PrEnd();
        returned = goOn ? kSaved : kSaveCancelled;
        return returned;
    });
    DuringModal press([&] {
        if (SaveOptimForm) SaveOptimForm->Find<TButton>("PrevBtn1")->Click();
    });
    EXPECT_FALSE(RunSaveOptimiser());
    EXPECT_TRUE(DuringModal::Ran());
    EXPECT_TRUE(aliveInSave) << "the form stays while its save runs";
    EXPECT_FALSE(goOn) << "the close stops the save at its next step";
    EXPECT_EQ(returned, kSaveCancelled);
    EXPECT_EQ(OptimPaneSettings[0].typeIndex, -1) << "closed as Cancel";
}

TEST_F(SaveOptimiser, AcceptFromTheModalRunSetsTheChoice) {
    NewImageWindow(24, 24, "");
    PaintGradient(*ActiveImage);
    DuringModal accept([&] {
        if (!SaveOptimForm) return;
        auto* button = SaveOptimForm->Find<TButton>("PrevBtn3");
        button->Click();
        // The second click accepts only if the preview succeeded. Otherwise it would just start
        // another preview.
        if (SaveOptimForm->PaneStates[2] == kPaneShown) button->Click();
    });
    EXPECT_TRUE(RunSaveOptimiser());
    // Pane 3 starts at 75 - 2 * 10 = 55. The limit of 234 is handed over even though limitOn is 0,
    // so a reader of the choice has to look at the flag first.
    EXPECT_EQ(OptimChoice.quality, 55);
    EXPECT_EQ(OptimChoice.depth, 24);
    EXPECT_EQ(OptimChoice.interlaced, 1);
    EXPECT_EQ(OptimChoice.limitOn, 0);
    EXPECT_EQ(OptimChoice.limit, 234);
}


// A pane takes the colour limit, transparency and interlacing the picture
// was last saved with in the pane's own format, never another format's.
TEST_F(SaveOptimiser, APaneStartsFromItsOwnFormatsLastChoice) {
    Open();
    int index = 0;
    GFXSaveParams gif;
    gif.bpp = 8;
    gif.colours = 16;
    gif.transparent = true;
    gif.interlaced = true;
    // Both records are set on purpose: the parameters of the last save and the memory per format.
    // The bitmap pane must ignore the first, although it has a limit, transparency and interlacing
    // in it, because they were chosen for a GIF.
    ActiveImage->saveParams = gif;
    ActiveImage->saveChoices.Remember(FindSaveFormat("x.gif", index), gif);
    struct Case {
        const char* type;
        bool limit, transparent, interlaced;
    } cases[] = {
        {"CompuServe GIF", true, true, true},
        {"Windows Bitmap", false, false, false},
        {"CompuServe GIF", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Choose(2, c.type);
        EXPECT_EQ(Pane<TCheckBox>(2, "LimitCB")->Checked(), c.limit);
        if (c.limit) EXPECT_EQ(Pane<TRxSpinEdit>(2, "LimitED")->Value(), 16);
        EXPECT_EQ(Pane<TCheckBox>(2, "TranspCB")->Checked(), c.transparent);
        EXPECT_EQ(Pane<TCheckBox>(2, "InterlCB")->Checked(), c.interlaced);
    }
}

// A picture opened from a PNG with holes: a pane of a format never chosen
// still offers the holes where that format keeps them, and none where it
// cannot.
TEST_F(SaveOptimiser, APaneOfAnotherFormatOffersThePicturesTransparency) {
    Open();
    int index = 0;
    GFXSaveParams png;
    png.bpp = 24;
    png.transparent = true;
    ActiveImage->saveParams = png;
    // Leaves PNG as the one format with a remembered choice, so what the other panes offer must
    // come from the picture and not from a choice of their own.
    ActiveImage->saveChoices.Clear();
    ActiveImage->saveChoices.Remember(FindSaveFormat("x.png", index), png);
    struct Case {
        const char* type;
        bool offered;
    } cases[] = {
        {"CompuServe GIF", true},
        {"Windows Bitmap", false},
        {"JPEG", false},
        {"Portable Network Graphics", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Choose(3, c.type);
        EXPECT_EQ(Pane<TCheckBox>(3, "TranspCB")->Checked(), c.offered);
        EXPECT_EQ(Pane<TCheckBox>(3, "TranspCB")->Enabled(), c.offered);
    }
}

// Panes of formats without transparency show white at the holes, as their
// files hold it, whether shown from the picture or read back; a pane that
// keeps transparency shows the holes as holes.
TEST_F(SaveOptimiser, PanesOfOpaqueFormatsShowTheHolesWhite) {
    constexpr uint32_t kKey = 0x0404FC, kGrey = 0x545454;
    NewImageWindow(32, 24, "");
    // Holes over the left half, on the blocks a JPEG encodes.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) *ActiveImage->At(x, y) = x < 16 ? kKey : kGrey;
    ActiveImage->keyColour = kKey;
    // Reopen and not Open, which would make a new window and paint the gradient there in place of
    // these holes.
    TSaveOptimForm& form = Reopen();
    struct Case {
        const char* type;
        int depthEntry;
        bool transparent;
        int tolerance;  // per channel, for a lossy file
    } cases[] = {
        {"Windows Bitmap", 0, false, 0},
        {"Windows Bitmap", 2, false, 0},
        {"JPEG", 0, false, 3},
        {"Portable Network Graphics", 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " entry " + std::to_string(c.depthEntry));
        Choose(2, c.type, c.depthEntry);
        // Choosing a type may already have set the box to what the case wants. Toggling without
        // the test would then turn it the wrong way.
        if (Pane<TCheckBox>(2, "TranspCB")->Checked() != c.transparent) Toggle(Pane<TCheckBox>(2, "TranspCB"));
        Button(2)->Click();
        ASSERT_EQ(form.PaneStates[1], kPaneShown);
        const UDBuffer& shown = *form.PaneDocs[1];
        EXPECT_EQ(shown.keyColour.has_value(), c.transparent);
        // If the key colour is missing, grey is expected at the holes. The comparison then fails
        // there in an orderly way, next to the check above that reports the cause.
        const uint32_t hole = c.transparent ? shown.keyColour.value_or(kGrey) : holes::Paper;
        int wrong = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                const uint32_t got = *shown.At(x, y) & PixelTag::ColorMask, want = x < 16 ? hole : kGrey;
                // Adds one for each channel that is off by more than the tolerance. A JPEG channel
                // of 0xFD where 0xFF is wanted is off by 2 and passes at 3, while the same value
                // in a bitmap counts as wrong.
                for (int shift : {0, 8, 16})
                    wrong += std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > c.tolerance;
            }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_EQ(ActiveImage->keyColour, std::optional<uint32_t>(kKey));
    EXPECT_EQ(*ActiveImage->At(0, 0), kKey) << "the picture keeps its holes";
}

}  // namespace
