/*
 * Runs the print form against a fake printer and reads back the pixels it puts on the page. The
 * fixture makes a small patterned document, records message boxes instead of showing them, and
 * builds the form through Shown(). A test then works a control and calls its handler, after which
 * the layout is found in PrintX, PrintY, PrintW and PrintH, and the page or the printed job is
 * compared with the document at that place. Later tests go through RunPrintForm or the menu
 * instead, where the device comes from a replaceable source. The hooks and the remembered window
 * place outlive a test, so they are put back afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/dialog_test_support.h"
#include "app/print/fake_printer.h"
#include "tools/language_scope.h"
#include "document/udbuffer.h"
#include "files/window_commands.h"
#include "holes.h"
#include "lang/lang.h"
#include "print/print_form.h"
#include "text_fit.h"
#include "windows/image_forms.h"

namespace {

// At three printer pixels per image pixel this gives 30 x 18 on the page, enough to find each
// image pixel by its middle.
constexpr int kImageWidth = 10, kImageHeight = 6;
// The fake's printable area is 300 x 400 (portrait) or 400 x 300.
constexpr double kMmPerPixel = 25.4 / FakePrinter::kPerInch;

class PrintFormTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(document.Alloc(Pair<int>{kImageWidth, kImageHeight}));
        FillPattern(document);
        document.fileName = "C:\\pictures\\sample.bmp";
        // Boxes are recorded as text|caption|flags and answered with OK, so a report neither
        // blocks the run nor goes unnoticed. Box() builds the same string for comparison.
        previousBox_ = SetLangMessageBoxFunc([this](const std::string& text, const std::string& caption, UINT flags) {
            boxes.push_back(text + "|" + caption + "|" + std::to_string(flags));
            return IDOK;
        });
        printLeft_ = PrintLeft, printTop_ = PrintTop;
        // A left of -1 means that no place is remembered, and the form then centres itself.
        PrintLeft = -1, PrintTop = 0;
        // No test expects -7, so values left over from another test cannot pass for a computed
        // place.
        PrintX = PrintY = PrintW = PrintH = -7;
    }
    void TearDown() override {
        // The form goes first, because it may still store its place in PrintLeft and PrintTop,
        // which are restored below.
        form.reset();
        SetLangMessageBoxFunc(previousBox_);
        PrintLeft = printLeft_, PrintTop = printTop_;
        DialogTest::TearDown();
    }
    // Creates and shows the form by calling its handlers directly, with no modal loop, so the test
    // goes on as soon as FormShow returns. The fixture owns the form. A second call replaces it,
    // but builds the new form before the old one is destroyed.
    TPrintForm& Shown() {
        form = std::make_unique<TPrintForm>(Application, &printer, &document);
        form->DoCreate();
        form->FormShow(form.get());
        return *form;
    }
    static std::string Box(const char* key) {
        return LangText(key) + "|" + LangText("Err") + "|" + std::to_string(MB_OK | MB_ICONEXCLAMATION);
    }
    // The page as the printer gets it.
    std::unique_ptr<MemoryPicture> Rendered() {
        // One picture pixel for each page pixel, so the computed place can be used as picture
        // coordinates without scaling.
        auto sheet = std::make_unique<MemoryPicture>(form->PagePrinter1->PageWidth(), form->PagePrinter1->PageHeight());
        EXPECT_TRUE(form->PagePrinter1->RenderPage(sheet->Dc(), {0, 0, sheet->Width(), sheet->Height()}));
        return sheet;
    }
    // A job's pixels, laid back into a picture for the same look-up.
    static std::unique_ptr<MemoryPicture> Printed(const FakePrinter::Job& job) {
        auto sheet = std::make_unique<MemoryPicture>(job.width, job.height);
        for (int y = 0; y < job.height; ++y)
            for (int x = 0; x < job.width; ++x) {
                const uint32_t c = job.pixels[size_t(y) * size_t(job.width) + size_t(x)];
                // The job holds red in the highest of its three colour bytes, while a COLORREF
                // holds it in the lowest, so RGB() reorders them.
                SetPixelV(sheet->Dc(), x, y, RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF));
            }
        return sheet;
    }
    // Each image pixel, looked up in the middle of where it was stretched to;
    // the document's holes as paper.
    void ExpectImageAt(const MemoryPicture& sheet, const PrintArea& area) {
        const holes::Key key(document.keyColour);
        for (int y = 0; y < kImageHeight; ++y)
            for (int x = 0; x < kImageWidth; ++x) {
                // The middle of image pixel x lies at (2x + 1) / 20 of the width. From a left edge
                // of 135 with a width of 29, x = 0 gives 135 + 29 / 20 = 136 and x = 9 gives 135 +
                // 551 / 20 = 162. Looking at the middles keeps clear of the seams, where
                // stretching may round either way.
                const int px = area.x + (2 * x + 1) * area.w / (2 * kImageWidth);
                const int py = area.y + (2 * y + 1) * area.h / (2 * kImageHeight);
                const uint32_t pixel = *document.At(x, y);
                // The page carries colours only, so the document's tag bits are masked off before
                // comparing.
                EXPECT_EQ(sheet.At(px, py), key.IsHole(pixel) ? holes::Paper : pixel & PixelTag::ColorMask)
                    << x << ", " << y;
            }
    }
    // A key far from every colour of the pattern, and every third pixel a
    // hole, some with tag bits.
    void MakeHoles() {
        // Only the colour is replaced and the tag bits stay, so holes must be recognised whatever
        // tags a pixel has.
        document.keyColour = kKey;
        for (int y = 0; y < kImageHeight; ++y)
            for (int x = 0; x < kImageWidth; ++x)
                if ((x + y) % 3 == 0) *document.At(x, y) = (*document.At(x, y) & PixelTag::TagMask) | kKey;
    }
    static constexpr uint32_t kKey = 0x0404FCu;
    // Reads the globals afresh at each call, so it gives the layout that was computed last, by
    // whichever form.
    static PrintArea Placed() { return {PrintX, PrintY, PrintW, PrintH}; }

    UDBuffer document;
    FakePrinter printer;
    // Declared after the document and the printer it points to, so it is destroyed before them.
    std::unique_ptr<TPrintForm> form;
    std::vector<std::string> boxes;

private:
    LangMessageBoxFunc previousBox_;
    int printLeft_ = -1, printTop_ = 0;
};

TEST_F(PrintFormTest, ThePageShowsTheImageAndTheDocumentStaysAsItWas) {
    const std::vector<uint32_t> before = Snapshot(document);
    TPrintForm& f = Shown();
    EXPECT_TRUE(boxes.empty());
    // 10 x 6 at 100 % is 30 x 18 printer pixels, centred on 300 x 400.
    EXPECT_EQ(Placed(), (PrintArea{135, 191, 29, 17}));
    ASSERT_NE(f.PagePrinter1->Page(), nullptr);
    const auto sheet = Rendered();
    ExpectImageAt(*sheet, Placed());
    // The image spans 135 to 164 across and 191 to 208 down, so each point lies two pixels beyond
    // one of its edges.
    for (const POINT outside : {POINT{133, 200}, POINT{166, 200}, POINT{150, 189}, POINT{150, 210}})
        EXPECT_EQ(sheet->At(outside.x, outside.y), 0x00FFFFFFu) << outside.x << ", " << outside.y;
    EXPECT_EQ(Snapshot(document), before);
    EXPECT_EQ(f.PagePrinter1->Title, document.fileName);
    EXPECT_EQ(f.Zoom->Value(), 28);
    EXPECT_EQ(f.HelpContext, 1150);
}

// Paper has no transparency: holes print white, on the page, in the job and in
// the shrunken preview, while the document keeps its holes.
TEST_F(PrintFormTest, HolesArePaperOnThePageInTheJobAndInThePreview) {
    MakeHoles();
    const std::vector<uint32_t> before = Snapshot(document);
    TPrintForm& f = Shown();
    ASSERT_NE(f.PagePrinter1->Page(), nullptr);
    ExpectImageAt(*Rendered(), Placed());

    // The preview shrinks the page with halftoning: a grey picture with holes
    // must give greys only, no tint of the key.
    {
        SCOPED_TRACE("preview");
        UDBuffer grey;
        ASSERT_TRUE(grey.Alloc(Pair<int>{kImageWidth, kImageHeight}));
        grey.keyColour = kKey;
        // The odd squares of the chequerboard are holes. The key 0x0404FC is nearly pure blue, so
        // even a small share of it mixed into a grey makes the blue byte differ from the red and
        // green ones, which is what the tinted count looks for.
        for (int y = 0; y < kImageHeight; ++y)
            for (int x = 0; x < kImageWidth; ++x) *grey.At(x, y) = (x + y) % 2 ? kKey : 0x545454u;
        TPrintForm preview(Application, &printer, &grey);
        preview.DoCreate();
        preview.FormShow(&preview);
        // Fitted, the image takes about 300 x 180 of the 300 x 400 page, so roughly 30 x 18 pixels
        // of the small picture. That leaves ample room for the 100 dark pixels asked for below.
        preview.Stretch2Fit->SetChecked(true);
        preview.Stretch2FitClick(preview.Stretch2Fit);
        MemoryPicture small(30, 40);
        // HALFTONE averages the source pixels that fall on one target pixel, so a key colour left
        // on the page would blend into its neighbours.
        SetStretchBltMode(small.Dc(), HALFTONE);
        ASSERT_TRUE(preview.PagePrinter1->RenderPage(small.Dc(), {0, 0, small.Width(), small.Height()}));
        int tinted = 0, dark = 0;
        for (int y = 0; y < small.Height(); ++y)
            for (int x = 0; x < small.Width(); ++x) {
                const uint32_t c = small.At(x, y);
                tinted += (c >> 16) != (c & 0xFF) || ((c >> 8) & 0xFF) != (c & 0xFF);
                dark += c != holes::Paper;
            }
        EXPECT_EQ(tinted, 0);
        EXPECT_GT(dark, 100) << "the picture covers the preview";
    }

    // The second form laid out its page in the same globals, so the place is read again after this
    // click and not kept from above.
    f.PrintBtnClick(f.PrintBtn);
    ASSERT_EQ(printer.jobs.size(), 1u);
    const FakePrinter::Job& job = printer.jobs[0];
    ExpectImageAt(*Printed(job), Placed());
    EXPECT_EQ(Snapshot(document), before);
    EXPECT_EQ(document.keyColour, std::optional<uint32_t>(kKey));
}

TEST_F(PrintFormTest, ControlsLimitsAndTexts) {
    TPrintForm& f = Shown();
    struct Case {
        const char* name;
        TRxSpinEdit* spin;
        double low, high, shown;
    } cases[] = {
        {"copies", f.Copies, 1, 99, 1},
        {"image zoom", f.ImgZoom, 1, 9999, 100},
        {"preview zoom", f.Zoom, 1, 200, 28},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.spin->MinValue(), c.low) << c.name;
        EXPECT_EQ(c.spin->MaxValue(), c.high) << c.name;
        EXPECT_EQ(c.spin->Value(), c.shown) << c.name;
    }
    EXPECT_EQ(f.HorizPos->ItemIndex(), 1);
    EXPECT_EQ(f.VertPos->ItemIndex(), 1);
    EXPECT_FALSE(f.Stretch2Fit->Checked());
    EXPECT_EQ(f.PrintBtn->Default(), true);
    EXPECT_TRUE(f.CancelBtn->Cancel);
    EXPECT_EQ(f.PagePrinter1->Width(), 352);
    EXPECT_EQ(f.PagePrinter1->Height(), 352);
    // Translated from the language's [PrintForm] section.
    EXPECT_EQ(f.Stretch2Fit->Caption(), "&Stretch to fit");
    EXPECT_EQ(f.HorizPos->Items(), (std::vector<std::string>{"Left", "Centre", "Right"}));
    // The group buttons still act after translation.
    f.HorizPos->SetItemIndex(0);
    // Setting the index and calling OnClick together make up a user's click. Button 0 is left, so
    // the place moves from the centred 135 to 0.
    f.HorizPos->Button(0)->OnClick(f.HorizPos->Button(0));
    EXPECT_EQ(PrintX, 0);
}

// Under the English texts every label shows whole and stays clear of its box.
TEST_F(PrintFormTest, EveryLabelShowsItsTextWhole) {
    // The scope has to open before Shown(), because the form takes its texts while it is created
    // and shown.
    EnglishLanguageScope english;
    TPrintForm& f = Shown();
    // Stops here if another language is in force, since the widths below would then prove nothing
    // about the English texts.
    ASSERT_EQ(f.HdrLab->Caption(), "H&eader") << "the English file's text";
    struct Case {
        TLabel* label;
        TControl* box;
    } cases[] = {{f.HdrLab, f.Header}, {f.FtrLab, f.Footer}, {f.CopiesLab, f.Copies}, {f.ImgZoomLab, f.ImgZoom},
                 {f.ZoomLab, f.Zoom}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label->Caption());
        // The label must be as wide as its caption needs and still end no further right than where
        // its box begins.
        EXPECT_GE(c.label->Width(), LabelWidthFor(c.label->Caption()));
        EXPECT_LE(c.label->Left() + c.label->Width(), c.box->Left());
        EXPECT_LE(c.box->Left() + c.box->Width(), f.ClientWidth());
    }
    for (auto [edit, font] : {std::pair{f.Header, f.HdrFontBtn}, std::pair{f.Footer, f.FtrFontBtn}}) {
        EXPECT_LT(edit->Left() + edit->Width(), font->Left());
        EXPECT_LE(font->Left() + font->Width(), f.ClientWidth());
    }
}

TEST_F(PrintFormTest, PrintSendsThePageWithItsCopiesAndClosesWithOk) {
    const std::vector<uint32_t> before = Snapshot(document);
    TPrintForm& f = Shown();
    f.Copies->SetValue(3);
    // The count reaches the printer as soon as the box changes, before anything is printed.
    EXPECT_EQ(printer.copies, 3);
    f.PrintBtnClick(f.PrintBtn);
    ASSERT_EQ(printer.jobs.size(), 1u);
    const FakePrinter::Job& job = printer.jobs[0];
    EXPECT_EQ(job.title, document.fileName);
    EXPECT_EQ(job.copies, 3);
    ExpectImageAt(*Printed(job), Placed());
    EXPECT_EQ(f.ModalResult, mrOk);
    // Closing with Print releases the image copy and the page, just as the cancel test expects of
    // Cancel.
    EXPECT_TRUE(f.RowBuffer.Empty());
    EXPECT_EQ(f.PagePrinter1->Page(), nullptr);
    EXPECT_EQ(Snapshot(document), before);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PrintFormTest, ARefusedJobIsReported) {
    TPrintForm& f = Shown();
    // The fake turns the job down, so the form must show its one error box and the job list must
    // stay empty.
    printer.refuseJobs = true;
    f.PrintBtnClick(f.PrintBtn);
    EXPECT_EQ(boxes, std::vector<std::string>{Box("ErrPrn")});
    EXPECT_TRUE(printer.jobs.empty());
}

TEST_F(PrintFormTest, CancelPrintsNothing) {
    TPrintForm& f = Shown();
    f.CancelBtnClick(f.CancelBtn);
    EXPECT_EQ(f.ModalResult, mrCancel);
    EXPECT_TRUE(printer.jobs.empty());
    EXPECT_TRUE(f.RowBuffer.Empty());
    EXPECT_EQ(f.PagePrinter1->Page(), nullptr);
}

// On the 300 x 400 page 100 % gives 30 x 18, entered as 29 x 17, so right is 300 - 29 = 271 and
// bottom is 400 - 17 = 383. At 200 % the width is 60, entered as 59, and right becomes 241. A fit
// compares 300 / 10 = 30 with 400 / 6 = 66.7 and takes 30, which gives 300 x 180, centred at (400
// - 179) / 2, cut to 110.
TEST_F(PrintFormTest, PositionsAndFitFollowTheControls) {
    struct Case {
        const char* what;
        int horizontal, vertical;
        bool fit;
        double zoom;
        PrintArea expected;
    } cases[] = {
        {"left top", 0, 0, false, 100, {0, 0, 29, 17}},
        {"right bottom", 2, 2, false, 100, {271, 383, 29, 17}},
        {"centre bottom", 1, 2, false, 100, {135, 383, 29, 17}},
        {"double size at the right top", 2, 0, false, 200, {241, 0, 59, 35}},
        {"fit: the width decides", 1, 1, true, 100, {0, 110, 299, 179}},
        {"fit at the bottom", 1, 2, true, 100, {0, 221, 299, 179}},
    };
    TPrintForm& f = Shown();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One form serves all rows, so each row sets every control it depends on; otherwise a
        // setting would carry over from the row before.
        f.ImgZoom->SetValue(c.zoom);
        f.HorizPos->SetItemIndex(c.horizontal);
        f.HorizPos->Button(c.horizontal)->OnClick(f.HorizPos->Button(c.horizontal));
        f.VertPos->SetItemIndex(c.vertical);
        f.VertPos->Button(c.vertical)->OnClick(f.VertPos->Button(c.vertical));
        f.Stretch2Fit->SetChecked(c.fit);
        f.Stretch2FitClick(f.Stretch2Fit);
        // A fit takes no account of the zoom, so the zoom box and its label are disabled while it
        // is on.
        EXPECT_EQ(f.ImgZoom->Enabled(), !c.fit);
        EXPECT_EQ(f.ImgZoomLab->Enabled(), !c.fit);
        EXPECT_EQ(Placed(), c.expected);
        ExpectImageAt(*Rendered(), c.expected);
    }
}

TEST_F(PrintFormTest, LandscapeTurnsThePageAndReadsTheOffsetsInPortrait) {
    TPrintForm& f = Shown();
    EXPECT_EQ(f.Orientation->ItemIndex(), 0);
    // Opening the form may already have switched the printer, and only the switches made by the
    // click are to be counted.
    printer.orientationsSet.clear();
    f.Orientation->SetItemIndex(1);
    f.Orientation->Button(1)->OnClick(f.Orientation->Button(1));
    EXPECT_TRUE(printer.landscape);
    // Switched to landscape, to portrait for the offsets and back.
    ASSERT_GE(printer.orientationsSet.size(), 3u);
    // The printer has to end up in landscape, or the job would come out the wrong way round; the
    // portrait step in between serves only to read the offsets.
    EXPECT_EQ(printer.orientationsSet.front(), true);
    EXPECT_EQ(printer.orientationsSet.back(), true);
    EXPECT_NE(std::find(printer.orientationsSet.begin(), printer.orientationsSet.end(), false),
              printer.orientationsSet.end());
    // Printable 440 - 2 x 20 wide and 320 - 2 x 10 high.
    EXPECT_EQ(Placed(), (PrintArea{185, 141, 29, 17}));
    EXPECT_EQ(f.PagePrinter1->PageWidth(), 400);
    EXPECT_EQ(f.PagePrinter1->PageHeight(), 300);
    ExpectImageAt(*Rendered(), Placed());

    // A printer already in landscape shows so when the form opens.
    form.reset();
    printer.landscape = true;
    // No form is left from before, so the new one has to learn the orientation from the printer.
    EXPECT_EQ(Shown().Orientation->ItemIndex(), 1);
}

TEST_F(PrintFormTest, HeaderAndFooterLinesGoOnThePage) {
    TPrintForm& f = Shown();
    const int height = f.PagePrinter1->PageHeight();
    const auto plain = Rendered();
    // The image covers rows 191 to 208, so the top and bottom 40 rows are blank until a line is
    // printed there. Ink found in them later can only come from the header or the footer.
    ASSERT_EQ(plain->InkIn(0, 40), 0);
    ASSERT_EQ(plain->InkIn(height - 40, height), 0);
    struct Case {
        const char* what;
        const char* header;
        const char* footer;
        bool headerInk, footerInk;
    } cases[] = {
        {"header", "Quillix page", "", true, false},
        {"footer", "", "Printed page", false, true},
        {"both", "Top line", "Bottom line", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.Header->SetText(c.header);
        f.Footer->SetText(c.footer);
        // Changing the text is enough to pass it on; these checks run before ParamsChanged is
        // called.
        EXPECT_EQ(f.PagePrinter1->Header, c.header);
        EXPECT_EQ(f.PagePrinter1->Footer, c.footer);
        f.ParamsChanged(f.Footer);
        const auto sheet = Rendered();
        EXPECT_EQ(sheet->InkIn(0, 40) > 0, c.headerInk);
        EXPECT_EQ(sheet->InkIn(height - 40, height) > 0, c.footerInk);
        // The lines must neither move the image nor print over it.
        ExpectImageAt(*sheet, Placed());
    }
}

TEST_F(PrintFormTest, MarginsMakeRoomForTheLinesFonts) {
    TPrintForm& f = Shown();
    // The unprintable edges of the fake: 20 pixels at the top and bottom.
    const double edge = FakePrinter::kOffsetY * kMmPerPixel;
    // A header of 20 points is 7.06 mm, rounded to 7, and half of that is cut to 3. A footer of 10
    // points is 3.53 mm, rounded to 4, and 4 x 2 / 3 gives 2; 30 points round to 11, and 22 / 3
    // gives 7. The cancelled row keeps 20 and 30, so its margins stay at edge + 3 and edge + 7.
    struct Case {
        const char* what;
        int headerSize, footerSize;
        bool confirm;
    } cases[] = {
        {"confirmed header size", 20, 10, true},
        {"confirmed footer size", 20, 30, true},
        {"a dialog left with Cancel changes nothing", 40, 40, false},
    };
    int asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int headerBefore = f.PagePrinter1->HeaderFont.Size(), footerBefore = f.PagePrinter1->FooterFont.Size();
        // ChooseFont takes the place of the font dialog: true means confirmed, false means left
        // with Cancel. Both buttons use the same hook, so it is set again before the footer's
        // click.
        f.ChooseFont = [&, size = c.headerSize](TFont& font) {
            ++asked;
            if (!c.confirm) return false;
            font.SetSize(size);
            return true;
        };
        f.HdrFontBtn->OnClick(f.HdrFontBtn);
        f.ChooseFont = [&, size = c.footerSize](TFont& font) {
            ++asked;
            if (!c.confirm) return false;
            font.SetSize(size);
            return true;
        };
        f.FtrFontBtn->OnClick(f.FtrFontBtn);
        const int headerSize = c.confirm ? c.headerSize : headerBefore;
        const int footerSize = c.confirm ? c.footerSize : footerBefore;
        EXPECT_EQ(f.PagePrinter1->HeaderFont.Size(), headerSize);
        EXPECT_EQ(f.PagePrinter1->FooterFont.Size(), footerSize);
        // Font heights in whole millimetres, rounded; the margin grows by a
        // half of the header's and two thirds of the footer's, truncated.
        const int headerMm = int(std::lround(headerSize * 25.4 / 72));
        const int footerMm = int(std::lround(footerSize * 25.4 / 72));
        EXPECT_NEAR(f.PagePrinter1->MarginTop(), edge + headerMm / 2, 1e-9);
        EXPECT_NEAR(f.PagePrinter1->MarginBottom(), edge + footerMm * 2 / 3, 1e-9);
    }
    // Three rows with two buttons each. The count shows that the hook ran in the cancelled row
    // too, where a button that did nothing would otherwise look the same.
    EXPECT_EQ(asked, 6);
}

TEST_F(PrintFormTest, NoMemoryForTheCopyClosesTheForm) {
    // An emptied document makes the copy fail, which leads to the same report without having to
    // use up any memory.
    document.Free();
    TPrintForm& f = Shown();
    EXPECT_EQ(boxes, std::vector<std::string>{Box("NoMem")});
    EXPECT_EQ(f.ModalResult, mrCancel);
    EXPECT_EQ(f.PagePrinter1->Page(), nullptr);
}

TEST_F(PrintFormTest, ThePlaceIsRememberedAndCentredAtFirst) {
    {
        TPrintForm& f = Shown();
        const POINT centred = CentredIn(WorkArea, f.Width(), f.Height());
        EXPECT_EQ(f.Left(), centred.x);
        EXPECT_EQ(f.Top(), centred.y);
        f.SetBounds(37, 41, f.Width(), f.Height());
        // Destroyed before Shown() runs again, so that the place is stored by the time the next
        // form is built.
        form.reset();
    }
    EXPECT_EQ(PrintLeft, 37);
    EXPECT_EQ(PrintTop, 41);
    TPrintForm& again = Shown();
    EXPECT_EQ(again.Left(), 37);
    EXPECT_EQ(again.Top(), 41);
}

TEST_F(PrintFormTest, TheFileMenuShowsTheFormAndEscCancelsIt) {
    NewImageWindow(kImageWidth, kImageHeight, "");
    FillPattern(*ActiveImage);
    const std::vector<uint32_t> before = Snapshot(*ActiveImage);
    FakePrinter* made = nullptr;
    std::vector<FakePrinter::Job> jobs;
    // RunPrintForm gets its device from this source. The pointer kept in made is only compared
    // with null, because the device is handed over and may be gone once the call returns.
    PrinterDeviceSource previous = SetPrinterDeviceSource([&] {
        auto device = std::make_unique<FakePrinter>();
        made = device.get();
        return device;
    });
    std::string caption;
    PrintArea placed;
    bool previewed = false;
    // RunPrintForm does not return until the form closes, so the values are collected while the
    // form is up and compared afterwards.
    DuringModal escape([&] {
        TPrintForm* shown = ActiveFormOf<TPrintForm>();
        if (!shown) return;
        caption = shown->Caption();
        placed = Placed();
        previewed = shown->PagePrinter1->Page() != nullptr;
        // Posted and not sent, so the key waits in the queue for the modal loop and takes the path
        // of a real key press. It goes to an edit box, which must not swallow it.
        PostMessageW(shown->Header->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    });
    RunPrintForm("Print on Fake");
    SetPrinterDeviceSource(std::move(previous));
    EXPECT_TRUE(DuringModal::Ran());
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(caption, "Print on Fake");
    EXPECT_TRUE(previewed);
    EXPECT_EQ(placed, (PrintArea{135, 191, 29, 17}));
    EXPECT_EQ(Snapshot(*ActiveImage), before);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PrintFormTest, WithoutAPrinterTheFormSaysSo) {
    NewImageWindow(kImageWidth, kImageHeight, "");
    struct Case {
        const char* what;
        PrinterDeviceSource source;
    } cases[] = {
        {"no device", [] { return std::unique_ptr<PrinterDevice>(); }},
        {"the printer cannot be opened",
         []() -> std::unique_ptr<PrinterDevice> { throw EPrinterError("gone"); }},
    };
    // A null device and a thrown EPrinterError must both end in the same single box, and the
    // exception must not leave RunPrintForm.
    for (Case& c : cases) {
        boxes.clear();
        PrinterDeviceSource previous = SetPrinterDeviceSource(c.source);
        RunPrintForm("Print on nothing");
        SetPrinterDeviceSource(std::move(previous));
        EXPECT_EQ(boxes, std::vector<std::string>{Box("NoPrinter")}) << c.what;
    }
}

TEST_F(PrintFormTest, TheSystemsPrinterUnderTestIsUsuallyNone) {
    // With no default printer the system's device cannot be made, and the
    // File menu's Print says so; a machine with a printer skips this.
    const PrinterInfo current = CurrentPrinterAccess().CurrentPrinter();
    if (current.installed) GTEST_SKIP() << "a printer is installed: " << current.name;
    EXPECT_THROW(SystemPrinter(), EPrinterError);
    NewImageWindow(kImageWidth, kImageHeight, "");
    // No source is installed in this test, and the others put back the one they replaced, so the
    // menu asks for the system's own device.
    MainForm->Print1Click(nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{Box("NoPrinter")});
}

TEST_F(PrintFormTest, WithoutAPictureThereIsNothingToPrint) {
    bool asked = false;
    // This source only notes that it was called. The picture has to be looked for first, so
    // without one no device is made and no box appears.
    PrinterDeviceSource previous = SetPrinterDeviceSource([&] {
        asked = true;
        return std::unique_ptr<PrinterDevice>();
    });
    CloseAllImageWindows();
    ASSERT_EQ(ActiveImage, nullptr);
    RunPrintForm("Print on Fake");
    SetPrinterDeviceSource(std::move(previous));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
