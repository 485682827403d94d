// Previews over real image windows: the brush under the pointer, guides and
// marks are shown over the view and never reach a document, whatever changes
// while they are shown (tool, variant, brush, colour, window, a dialog, a new
// picture); a stroke changes only the pixels under it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/dialogs/dialog_test_support.h"
#include "app/files/file_test_support.h"
#include "app/files/image_io_support.h"
#include "app/main_form_fixture.h"
#include "brush_engine.h"
#include "brush_presets.h"
#include "document/udbuffer.h"
#include "document/undo.h"
#include "files/image_io.h"
#include "history_tool_host.h"
#include "test_brushes.h"
#include "lang/lang.h"
#include "palette/palette_bar.h"
#include "pens.h"
#include "tool_manager/tool_host.h"
#include "tool_manager/tool_panel.h"
#include "tool_manager/tool_registry.h"
#include "toolbar_button.h"
#include "ui/pump.h"
#include "view/view_control.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"
#include "windows/zoom.h"

namespace {

constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kRed = 0xFF0000;

// Tool groups of the panel (their order of registration).
constexpr int kBrushGroup = 0, kPenGroup = 1;
// Variants of the brush group: round 3 x 3 and 11 x 11.
constexpr int kRound3 = 2, kRound11 = 3;
// Variants of the pen group: freehand continuous, dotted.
constexpr int kContinuous = 0, kDotted = 1;

using Pixels = std::vector<uint32_t>;

Pixels PicturePixels(const Buffer& b) {
    Pixels p;
    for (int y = b.bounds.top; y <= b.bounds.bottom; ++y)
        for (int x = b.bounds.left; x <= b.bounds.right; ++x) p.push_back(*b.At(x, y));
    return p;
}

// A picture no preview could match by chance: every pixel its own colour.
void FillPattern(UDBuffer& doc, uint32_t seed) {
    for (int y = 0; y < doc.Height(); ++y)
        for (int x = 0; x < doc.Width(); ++x) {
            uint32_t v = seed ^ (uint32_t(x) * 0x9E3779B1u) ^ (uint32_t(y) * 0x85EBCA77u);
            v ^= v >> 13;
            *doc.At(x, y) = (v * 0xC2B2AE35u) & PixelTag::ColorMask;
        }
}

class RandomChanges;

// The real main window with the registered tools and the program's undo
// history, over real image windows.
class PreviewOverWindows : public MainFormTest {
    friend class RandomChanges;

protected:
    PreviewOverWindows() {
        RegisterTools(form);
        previousBox_ = SetLangMessageBoxFunc([this](const std::string& text, const std::string&, UINT) {
            messages.push_back(text);
            return IDOK;
        });
        form->DrawCol->SetColor(ColorOfPixel(kBlue));
        form->BackCol->SetColor(ColorOfPixel(0xFFFFFF));
        environment_ = SetUndoEnvironment({[] { return int64_t(1) << 30; }, {}});
        std::copy(std::begin(PaletteColors), std::end(PaletteColors), palette_);
        BuildPaletteBar(form, 16, true);
        // The brush the program starts with.
        SetOnePixelDrawingBrush();
    }
    void TearDown() override {
        CloseIconPanel();
        Application->FreeReleasedForms();
        SetLangMessageBoxFunc(previousBox_);
        CloseAllImageWindows();
        SetUndoEnvironment(environment_);
        std::copy(std::begin(palette_), std::end(palette_), PaletteColors);
        ClearToolTables();
        MainFormTest::TearDown();
    }

    // A shown image window holding a pattern of its own.
    TImageForm* OpenPicture(int w, int h, uint32_t seed) {
        NewImageWindow(w, h, "");
        TImageForm* window = ActiveImageForm;
        FillPattern(window->document, seed);
        window->Show();
        window->ShowBuf->Invalidate();
        form->ImageChangeTimer->SetEnabled(false);
        return window;
    }

    static HWND View() { return ActiveImageForm->ShowBuf->Handle(); }
    static LPARAM At(int x, int y) {
        const double z = GetZoomFactor();
        return MAKELPARAM(int(std::ceil(x * z)), int(std::ceil(y * z)));
    }
    static void MoveTo(int x, int y) { SendMessageW(View(), WM_MOUSEMOVE, 0, At(x, y)); }
    static void LeaveView() { ActiveImageForm->ShowBuf->Perform(CM_MOUSELEAVE, 0, 0); }
    // A held press on a group button until its pop-up opens, then a pick in it.
    void PickInPopup(int group, int index) {
        TToolbarButton97* button = ToolGroups[group].button;
        form->IconMouseDown(button, 0, 0, 4, 4);
        ASSERT_TRUE(form->IconTimer->Enabled()) << "group " << group;
        form->ShowIconPanel(form->IconTimer);
        ASSERT_NE(IconPanel, nullptr);
        IconPanel->IconSelected(IconPanel->Buttons[index]);
        Application->FreeReleasedForms();
    }
    // A left (or right) click on the palette cell of a colour, through the
    // palette's window.
    void ClickPaletteColour(uint32_t colour, bool right = false) {
        int cell = 0;
        while (cell < 16 && (uint32_t(PaletteColors[cell]) & PixelTag::ColorMask) != colour) ++cell;
        ASSERT_LT(cell, 16) << "no palette cell of " << std::hex << colour;
        int cellRight, cellBottom;
        PaletteCellCorner(cell, cellRight, cellBottom);
        const LPARAM at = MAKELPARAM(2 * cellRight - 1, 2 * cellBottom - 1);  // the bar is shown at zoom 2
        HWND palette = form->PaletteHolder->Handle();
        SendMessageW(palette, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, at);
        SendMessageW(palette, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, at);
    }
    // A stroke with the left button from one image point through another.
    static void Stroke(int x1, int y1, int x2, int y2) {
        SendMessageW(View(), WM_MOUSEMOVE, 0, At(x1, y1));
        SendMessageW(View(), WM_LBUTTONDOWN, MK_LBUTTON, At(x1, y1));
        SendMessageW(View(), WM_MOUSEMOVE, MK_LBUTTON, At((x1 + x2) / 2, (y1 + y2) / 2));
        SendMessageW(View(), WM_MOUSEMOVE, MK_LBUTTON, At(x2, y2));
        SendMessageW(View(), WM_LBUTTONUP, 0, At(x2, y2));
    }
    // Where a stroke between two points may paint with the brush as it is.
    static Rect StrokeBounds(int x1, int y1, int x2, int y2) {
        int ax, ay;
        BrushAnchorOffset(ax, ay);
        const int w = ColoredBrush.Width(), h = ColoredBrush.Height();
        return Rect{std::min(x1, x2) - ax, std::min(y1, y2) - ay, std::max(x1, x2) - ax + w - 1,
                    std::max(y1, y2) - ay + h - 1};
    }
    // The points of a document that differ from a snapshot, outside a rectangle
    // and inside it.
    struct Changes {
        int outside = 0, inside = 0;
        int firstX = -1, firstY = -1;  // the first change outside
    };
    static Changes ChangesAgainst(const UDBuffer& doc, const Pixels& before, const Rect& allowed) {
        Changes c;
        size_t i = 0;
        for (int y = 0; y < doc.Height(); ++y)
            for (int x = 0; x < doc.Width(); ++x, ++i) {
                if (*doc.At(x, y) == before[i]) continue;
                const bool in = x >= allowed.left && x <= allowed.right && y >= allowed.top && y <= allowed.bottom;
                (in ? c.inside : c.outside)++;
                if (!in && c.firstX < 0) c.firstX = x, c.firstY = y;
            }
        return c;
    }

    std::vector<std::string> messages;
    BrushScope brush_;
    UndoHistoryScope history_;

private:
    LangMessageBoxFunc previousBox_;
    UndoEnvironment environment_;
    int palette_[256];
};

// The steps of the report: a preview shown at the picture's corner, then a
// new pen variant, a new brush and a new colour picked while it is shown,
// then a stroke elsewhere. Only the stroke's pixels change, in the document
// and in the file saved from it.
TEST_F(PreviewOverWindows, APreviewShownWhileVariantBrushAndColourChangeNeverReachesThePictureOrItsFile) {
    struct Case {
        const char* what;
        bool pointerLeaves;  // the view saw the pointer go before the panel was used
    };
    const Case cases[] = {{"the pointer's leaving was seen", true}, {"the pointer's leaving was missed", false}};
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TImageForm* window = OpenPicture(120, 90, 7);
        form->DrawCol->SetColor(ColorOfPixel(kBlue));
        SelectTool(&PenDiscTool, true, -1);
        PickInPopup(kBrushGroup, kRound11);
        ASSERT_EQ(ColoredBrush.Width(), 11);
        const Pixels before = PicturePixels(window->document);

        MoveTo(0, 0);
        EXPECT_EQ(window->ShowBuf->ShownPixel(0, 0), kBlue) << "the preview shows at the corner";
        EXPECT_EQ(PicturePixels(window->document), before) << "shown, not painted";
        if (c.pointerLeaves) LeaveView();
        PickInPopup(kPenGroup, kContinuous);
        ASSERT_EQ(CurrentTool, &PenContTool);
        PickInPopup(kBrushGroup, kRound3);
        ASSERT_EQ(ColoredBrush.Width(), 3);
        ClickPaletteColour(kRed);
        ASSERT_EQ(PixelOfColor(form->DrawCol->Color()) & PixelTag::ColorMask, kRed);
        EXPECT_EQ(PicturePixels(window->document), before) << "nothing painted yet";

        Stroke(60, 50, 90, 70);
        const Rect stroke = StrokeBounds(60, 50, 90, 70);
        const Changes changes = ChangesAgainst(window->document, before, stroke);
        EXPECT_EQ(changes.outside, 0) << "first at " << changes.firstX << "," << changes.firstY;
        EXPECT_GT(changes.inside, 0) << "the stroke painted";
        for (const auto& p : {std::pair{0, 0}, std::pair{3, 0}, std::pair{5, 0}, std::pair{0, 5}})
            EXPECT_EQ(*window->document.At(p.first, p.second), before[size_t(p.second) * 120 + p.first]);

        // The file holds what the document holds.
        HideToolPreview();
        const std::string file = folder / (std::string(c.pointerLeaves ? "seen" : "missed") + ".png");
        GFXSaveParams params;
        ASSERT_EQ(SaveImageFile(file, &window->document, &params, true), kSaved);
        UDBuffer read;
        ASSERT_EQ(LoadImageFile(&read, file, 0, true), kLoaded);
        ASSERT_EQ(read.Width(), 120);
        size_t differing = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x)
                differing += (*read.At(x, y) & PixelTag::ColorMask) != (*window->document.At(x, y) & PixelTag::ColorMask);
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(read.Width() > 5 ? *read.At(0, 0) & PixelTag::ColorMask : 0u, before[0] & PixelTag::ColorMask);
        CloseAllImageWindows();
    }
}

// A script of random changes with no button pressed, on real windows; the
// documents must stay exactly as they were.
class RandomChanges {
public:
    RandomChanges(PreviewOverWindows& t, unsigned seed) : t_(t), random_(seed) {}

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // Groups whose tools paint only on a press (the clear command and the
    // text window are left out: the one paints at once, the other opens a
    // window of its own).
    void ChangeTool() {
        static const int groups[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 15};
        const int g = groups[Pick(int(std::size(groups)))];
        const ToolGroup& group = ToolGroups[g];
        if (group.count >= 2) {
            t_.PickInPopup(g, Pick(group.count));
        } else {
            t_.form->IconMouseDown(group.button, 0, 0, 4, 4);
            t_.form->IconMouseClick(group.button);
        }
    }
    void ChangeBrush() {
        switch (Pick(7)) {
        case 0:
        case 1: t_.PickInPopup(kBrushGroup, Pick(ToolGroups[kBrushGroup].count)); break;
        case 2: t_.form->Both1Click(nullptr); break;  // halve
        case 3:
            if (ColoredBrush.Width() < 40) t_.form->Both2Click(nullptr);  // double
            break;
        case 4: t_.form->LefttoRight1Click(nullptr); break;
        case 5: (t_.form->*Anchors()[Pick(5)])(nullptr); break;
        case 6: {
            // The brush drag tools show the brush turned, bent or stretched.
            using Handler = void (TMainForm::*)(TObject*);
            static const Handler drags[] = {&TMainForm::Both3Click, &TMainForm::AnyAngle1Click,
                                            &TMainForm::UpandDown1Click, &TMainForm::LeftandRight2Click};
            (t_.form->*drags[Pick(4)])(nullptr);
            break;
        }
        }
    }
    void ChangeColour() {
        static const uint32_t colours[] = {kRed, kBlue, 0x00FF00, 0xFFFF00, 0x000000};
        t_.ClickPaletteColour(colours[Pick(5)], Pick(4) == 0);
    }
    void ChangeWindow() {
        ActivateImage(Pick(ImageFormCount));
        // The user's next press comes after the activation's own.
        t_.form->ImageChangeTimer->SetEnabled(false);
    }
    // Whole factors, reductions and 3/4: the previews are drawn at each.
    void ChangeZoom() {
        static const int positions[] = {1, 2, 3, 0, -2, -3};
        MainForm->Zoom->SetPosition(positions[Pick(int(std::size(positions)))]);
        ApplyZoom();
    }
    void MovePointer() {
        if (Pick(6) == 0) {
            t_.LeaveView();
            return;
        }
        const UDBuffer& doc = ActiveImageForm->document;
        t_.MoveTo(Pick(doc.Width()), Pick(doc.Height()));
    }
    // File > New, left with Esc or with Enter (a new picture of the typed size).
    void NewDialog() {
        const bool make = Pick(2) == 0 && ImageFormCount < 5;
        const std::string w = std::to_string(20 + Pick(60)), h = std::to_string(20 + Pick(60));
        DuringModal type([&] {
            TNewForm* shown = ActiveFormOf<TNewForm>();
            if (!shown) return;
            shown->SizeX->SetText(w);
            shown->SizeY->SetText(h);
            PostMessageW(shown->SizeY->EditHandle(), WM_KEYDOWN, make ? VK_RETURN : VK_ESCAPE, 0);
        });
        auto* item = t_.form->Find<TMenuItem>("New1");
        ASSERT_TRUE(item && item->OnClick);
        const int before = ImageFormCount;
        item->OnClick(item);
        ASSERT_TRUE(DuringModal::Ran());
        t_.form->ImageChangeTimer->SetEnabled(false);
        if (ImageFormCount == before) return;
        // A new picture is all background.
        const uint32_t paper = PixelOfColor(t_.form->BackCol->Color()) & PixelTag::ColorMask;
        EXPECT_EQ(PicturePixels(ActiveImageForm->document), Pixels(size_t(ActiveImage->Width()) * ActiveImage->Height(), paper))
            << "a new picture holds a piece of another";
        ActiveImageForm->Show();
    }

    void Step(int& previewsSeen) {
        // A modal dialog costs the most time under Wine: it comes seldom.
        switch (Pick(40)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4: ChangeTool(); break;
        case 5:
        case 6:
        case 7:
        case 8: ChangeBrush(); break;
        case 9:
        case 10:
        case 11: ChangeColour(); break;
        case 12:
        case 13:
        case 14: ChangeWindow(); break;
        case 15: NewDialog(); break;
        case 16:
        case 17: ChangeZoom(); break;
        default: MovePointer(); break;
        }
        if (!CurrentToolHost().ShownPreview().empty()) ++previewsSeen;
        // Paint what is pending, previews included.
        for (int i = 0; i < ImageFormCount; ++i) UpdateWindow(ImageForms[i]->ShowBuf->Handle());
    }

private:
    using Handler = void (TMainForm::*)(TObject*);
    static const Handler* Anchors() {
        static const Handler anchors[] = {&TMainForm::Center1Click, &TMainForm::LTCorner1Click,
                                          &TMainForm::RTCorner1Click, &TMainForm::RBCorner1Click,
                                          &TMainForm::LBCorner1Click};
        return anchors;
    }
    PreviewOverWindows& t_;
    std::mt19937 random_;
};

TEST_F(PreviewOverWindows, RandomChangesWithNoButtonPressedLeaveEveryPictureAsItWasAndAStrokeStaysInItsBounds) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        OpenPicture(90, 70, seed * 3 + 1);
        OpenPicture(130, 60, seed * 3 + 2);
        form->DrawCol->SetColor(ColorOfPixel(kBlue));
        SelectTool(&PenContTool, true, -1);
        std::map<const TImageForm*, Pixels> expected;
        auto remember = [&] {
            for (int i = 0; i < ImageFormCount; ++i)
                if (!expected.count(ImageForms[i])) expected[ImageForms[i]] = PicturePixels(ImageForms[i]->document);
        };
        remember();
        RandomChanges script(*this, seed);
        int previewsSeen = 0;
        for (int step = 0; step < 120 && !HasFatalFailure(); ++step) {
            script.Step(previewsSeen);
            remember();
            for (int i = 0; i < ImageFormCount; ++i) {
                const TImageForm* w = ImageForms[i];
                ASSERT_EQ(PicturePixels(w->document), expected[w]) << "step " << step << ", window " << i;
            }
        }
        EXPECT_GT(previewsSeen, 10) << "the script showed previews";

        // A stroke now changes its own picture only, and only under itself.
        SelectTool(&PenContTool, true, -1);
        form->ImageChangeTimer->SetEnabled(false);
        // At zoom 1 every image point has a view point of its own.
        form->Zoom->SetPosition(1);
        ApplyZoom();
        TImageForm* painted = ActiveImageForm;
        const int w = painted->document.Width(), h = painted->document.Height();
        const int x1 = script.Pick(w), y1 = script.Pick(h), x2 = script.Pick(w), y2 = script.Pick(h);
        const Rect bounds = StrokeBounds(x1, y1, x2, y2);
        Stroke(x1, y1, x2, y2);
        HideToolPreview();
        for (int i = 0; i < ImageFormCount; ++i) {
            const TImageForm* win = ImageForms[i];
            const Changes c = ChangesAgainst(win->document, expected[win], win == painted ? bounds : Rect::Empty());
            EXPECT_EQ(c.outside, 0) << "window " << i << ", first at " << c.firstX << "," << c.firstY;
            if (win == painted) {
                EXPECT_GT(c.inside, 0) << "the stroke painted, from " << x1 << "," << y1 << " to " << x2 << "," << y2
                                       << " with a brush of " << ColoredBrush.Width() << " x " << ColoredBrush.Height();
            }
        }
        CloseAllImageWindows();
    }
}

}  // namespace
