// Loads from the menus' side: into new image windows, the preview and the brush.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/files/image_io_support.h"
#include "app/main_form_fixture.h"
#include "brush_state.h"
#include "document/udbuffer.h"
#include "document/undo.h"
#include "files/image_io.h"
#include "input/colour_keys.h"
#include "lang/lang.h"
#include "tool_manager/tool_base.h"
#include "mru_file_list.h"
#include "palette/palette_bar.h"
#include "shell/startup.h"
#include "ui/pump.h"
#include "windows/image_forms.h"
#include "tool_objects.h"

namespace {

// Fixture for loads started through LoadImageFile with the main form present. Message boxes are
// caught instead of shown: their texts collect in boxes and each gets answer as its reply. The
// brush, the preview and the undo hooks are globals, so SetUp gives them a known start and
// TearDown puts them back for the next test.
class LoadIntoWindows : public MainFormTest {
protected:
    // Pops one state at a time until both lists are null. The loops end because each call shortens
    // its list, so the hooks must not push new states meanwhile.
    static void DropBrushHistory() {
        while (BrushImage.undoList) DropUndo(BrushImage);
        while (BrushImage.redoList) DropRedo(BrushImage);
    }
    void SetUp() override {
        // Unnamed windows take their numbers from this counter, and tests compare those numbers
        // exactly.
        UntitledCount = 1;
        BackupFiles = false;
        AutoLoadPalette = false;
        // Another test may have left brush states behind.
        DropBrushHistory();
        // Kept before InstallDocumentUndo replaces the hooks, so TearDown can hand back the ones
        // that were there.
        hooks_ = DocumentUndo;
        InstallDocumentUndo();
        // The lambda captures this and reads answer when a box comes up, so a test can change the
        // reply between two loads.
        previousBox_ = SetLangMessageBoxFunc([this](const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            return answer;
        });
        // A colour unlike black and white: a blank window filled from this swatch can be told from
        // one that was never painted, and a swatch changed by a load shows up.
        form->BackCol->SetColor(ColorOfPixel(0x3366CC));
        form->DrawCol->SetColor(ColorOfPixel(0x000000));
    }
    // Windows are closed while the recorder is still installed, so a box raised by closing is
    // recorded and not shown. The brush history goes before the brush itself and before the old
    // undo hooks return. The base class is torn down last.
    void TearDown() override {
        CloseAllImageWindows();
        SetLangMessageBoxFunc(previousBox_);
        DropBrushHistory();
        BrushImage.Free();
        ColoredBrush.Free();
        // The brush's file binding as a fresh document has it.
        const UDBuffer fresh;
        // A brush load binds the buffer to a file, and a later test must not see that name, image
        // number or change count.
        for (UDBuffer* b : {&BrushImage, &ColoredBrush}) {
            b->fileName = fresh.fileName;
            b->saveParams = fresh.saveParams;
            b->imageIndex = fresh.imageIndex;
            b->changes = fresh.changes;
            b->noFile = fresh.noFile;
        }
        BrushState = brush_;
        PreviewImage.Free();
        PreviewReady = 0;
        PreviewFileName.clear();
        OpenImageIndex = 0;
        DocumentUndo = hooks_;
        MainFormTest::TearDown();
    }

    // Saves a w x h picture of four coloured quarters and returns its path. QuarterColour with the
    // same size predicts each pixel a test checks. Failures use EXPECT because the ASSERT macros
    // work only in functions that return void.
    std::string Picture(const std::string& name, int w, int h) {
        UDBuffer doc;
        EXPECT_TRUE(doc.Alloc({w, h}));
        FillQuarters(doc);
        GFXSaveParams params;
        EXPECT_EQ(SaveImageFile(folder / name, &doc, &params, true), kSaved);
        return folder / name;
    }
    static std::string Text(const char* key) { return LangText(key); }
    std::vector<std::string> Recent() const { return form->MRUFileList1->Items(); }

    RegistryKeySnapshot registry{L"Software\\Brenmor\\QX"};
    TempFolder folder;
    std::vector<std::string> boxes;
    // The reply to each box unless a test sets another. For a damaged file IDNO means that the
    // part already read is dropped.
    int answer = IDNO;

private:
    LangMessageBoxFunc previousBox_;
    DocumentUndoHooks hooks_;
    // Copied when the fixture is constructed, before SetUp or a test body can change the brush
    // state.
    BrushStateRec brush_ = BrushState;
};

// The refusal must name the size, remove the window made for the load and leave both open pictures
// as they were, unsaved work included. The awkward part is that the box hands the activation to
// another picture while the load is still running, so a clean-up that trusted the active window
// would hit the wrong one.
TEST_F(LoadIntoWindows, PictureTooLargeToHoldIsRefusedByItsSizeAndTheOpenOnesStay) {
    // A 35-byte GIF whose screen is 65535 x 65535, and one of 20000 x 20000.
    const auto gif = [](int side) {
        std::string f = "GIF89a";
        // Width and then height, each with the low byte first: 20000 is 0x4E20 and gives 20 4E,
        // 65535 gives FF FF.
        for (int i = 0; i < 2; ++i) f += {char(side & 0xFF), char(side >> 8)};
        // The length of 25 is passed because the literal holds zero bytes; without it the string
        // would end at the first of them.
        f += std::string("\x80\0\0\0\0\0\xff\xff\xff\x2c\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0\x3b", 25);
        return f;
    };
    WriteBytes(folder / "huge.gif", gif(65535));
    WriteBytes(folder / "large.gif", gif(20000));
    const std::string first = Picture("first.png", 40, 30);
    ASSERT_EQ(LoadImageFile(nullptr, first, 0, false), kLoaded);
    TImageForm* firstForm = ActiveImageForm;
    ASSERT_EQ(LoadImageFile(nullptr, Picture("second.bmp", 24, 16), 0, false), kLoaded);
    TImageForm* secondForm = ActiveImageForm;
    // Work not saved yet in the second picture.
    secondForm->document.Buffer::Box(Rect{0, 0, 3, 3}, 0x00FF00);
    // Marks the picture as changed, so the test can see that the failed load neither saves nor
    // resets it.
    secondForm->document.changes = 1;
    // A real box, when it closes, gives the activation back to the window
    // that had it before the load's own (hidden) one: the second picture.
    const LangMessageBoxFunc recorder = SetLangMessageBoxFunc([&](const std::string& text, const std::string&, UINT) {
        boxes.push_back(text);
        // ActivateImage takes an index, so the window is looked up by its pointer. Its place in
        // the list need not be assumed while the load's own window is in there too.
        for (int i = 0; i < ImageFormCount; ++i)
            if (ImageForms[i] == secondForm) ActivateImage(i);
        return IDNO;
    });
    for (const auto& [file, size] : {std::pair<const char*, const char*>{"huge.gif", "65535 x 65535"},
                                     {"large.gif", "20000 x 20000"}}) {
        SCOPED_TRACE(file);
        boxes.clear();
        // Emptied for each file, so an entry found after the load could come only from the failed
        // load.
        form->MRUFileList1->Clear();
        EXPECT_EQ(LoadImageFile(nullptr, folder / file, 0, false), kLoadFailed);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(size), std::string::npos) << boxes[0];
        // The expected text is built in the way the message should be: the size replaces %s if the
        // language's text has one, otherwise it follows in brackets, as in " (65535 x 65535)".
        std::string expected = Text("ImgTooLarge");
        if (const size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, size);
        else expected += std::string(" (") + size + ")";
        EXPECT_EQ(boxes[0], expected);
        // The window of the refused load may go away only when messages are handled, so the count
        // is waited for. Released forms are then freed before the remaining pointers are compared.
        ASSERT_TRUE(PumpUntil([&] { return ImageFormCount == 2; }));
        Application->FreeReleasedForms();
        ASSERT_EQ(ImageFormCount, 2);
        EXPECT_EQ(ImageForms[0], firstForm);
        EXPECT_EQ(ImageForms[1], secondForm);
        EXPECT_EQ(firstForm->document.fileName, first);
        EXPECT_EQ(firstForm->document.Width(), 40);
        // The last pixel of the 40 x 30 picture. ColorMask strips the tag bits, which are not part
        // of the colour.
        EXPECT_EQ(*firstForm->document.At(39, 29) & PixelTag::ColorMask, QuarterColour(39, 29, 40, 30));
        EXPECT_EQ(secondForm->document.changes, 1);
        // Box includes its right and bottom edges, so (3, 3) is still green, while (23, 15) keeps
        // the colour it was loaded with.
        EXPECT_EQ(*secondForm->document.At(3, 3) & PixelTag::ColorMask, 0x00FF00u);
        EXPECT_EQ(*secondForm->document.At(23, 15) & PixelTag::ColorMask, QuarterColour(23, 15, 24, 16));
        EXPECT_TRUE(Recent().empty());
    }
    // The local lambda refers to variables of this test, so it must not stay installed once the
    // body ends and TearDown closes the windows.
    SetLangMessageBoxFunc(recorder);
}

TEST_F(LoadIntoWindows, LoadedPictureGetsItsWindowNameAndRecentEntry) {
    const std::string name = Picture("quarters.png", 40, 30);
    // Emptied after the picture is saved, so the front entry checked below comes from the load.
    form->MRUFileList1->Clear();
    EXPECT_EQ(LoadImageFile(nullptr, name, 0, false), kLoaded);
    ASSERT_EQ(ImageFormCount, 1);
    EXPECT_EQ(ActiveImage->Width(), 40);
    EXPECT_EQ(ActiveImage->Height(), 30);
    EXPECT_EQ(*ActiveImage->At(39, 29) & PixelTag::ColorMask, QuarterColour(39, 29, 40, 30));
    EXPECT_EQ(ActiveImage->fileName, name);
    EXPECT_EQ(ActiveImage->noFile, 0);
    EXPECT_EQ(ActiveImage->changes, 0);
    ASSERT_FALSE(Recent().empty());
    EXPECT_EQ(Recent().front(), name);  // image 0: the bare path
    EXPECT_TRUE(boxes.empty());
}

// A failed load can end in three ways. If the user keeps the part that was read, the window stays
// as that file's. If other windows are open, the new one disappears. If there were none, it stays
// as a blank untitled picture, so the user is not left without a window.
TEST_F(LoadIntoWindows, FailedLoadLeavesNoEmptyWindow) {
    WriteBytes(folder / "text.png", "not a picture at all\r\n");
    const std::string whole = Picture("whole.bmp", 64, 48);
    const std::string bytes = ReadBytes(whole);
    // Half of the bitmap still has its whole header, so the load knows the size of 64 x 48 but
    // runs out of pixel data.
    WriteBytes(folder / "cut.bmp", bytes.substr(0, bytes.size() / 2));
    struct Case {
        const char* file;
        int others;        // image windows open before
        int answer;        // to "ErrLoadImg"
        // The same for both answers: a damaged file returns kLoadDamaged even if its part is kept,
        // so the caller cannot tell the two apart by the result.
        int result;
        // Language key of the one box expected.
        const char* box;
        // Whether the new window survives with the file's name and a recent entry.
        bool keepsPart;
    };
    const Case cases[] = {
        {"text.png", 0, IDNO, kLoadUnknown, "FormNotSup", false},
        {"text.png", 2, IDNO, kLoadUnknown, "FormNotSup", false},
        {"missing.png", 1, IDNO, kLoadFailed, "ErrOpenImg", false},
        {"missing.png", 0, IDNO, kLoadFailed, "ErrOpenImg", false},
        {"cut.bmp", 0, IDNO, kLoadDamaged, "ErrLoadImg", false},
        {"cut.bmp", 1, IDNO, kLoadDamaged, "ErrLoadImg", false},
        {"cut.bmp", 0, IDYES, kLoadDamaged, "ErrLoadImg", true},
        {"cut.bmp", 1, IDYES, kLoadDamaged, "ErrLoadImg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " with " + std::to_string(c.others) + " answer " +
                     std::to_string(c.answer));
        CloseAllImageWindows();
        // Started again for each case, so the windows opened below get the numbers 1, 2 and so on.
        UntitledCount = 1;
        std::vector<TImageForm*> before;
        for (int i = 0; i < c.others; ++i) {
            NewImageWindow(20, 10, "");
            before.push_back(ActiveImageForm);
        }
        boxes.clear();
        answer = c.answer;
        form->MRUFileList1->Clear();
        const std::string name = folder / c.file;
        EXPECT_EQ(LoadImageFile(nullptr, name, 0, false), c.result);
        // A picture that cannot be opened is named: there may be several.
        const std::string expected = std::string(c.box) == "ErrOpenImg" ? LangTextWith(c.box, name) : Text(c.box);
        // Comparing the whole list also proves that there was one box and no second one.
        EXPECT_EQ(boxes, std::vector<std::string>{expected});
        if (std::string(c.box) == "ErrOpenImg") {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find(name), std::string::npos) << boxes[0];
        }
        if (c.keepsPart) {
            // The kept part has its own window beside the ones that were open.
            ASSERT_EQ(ImageFormCount, c.others + 1);
            EXPECT_EQ(ActiveImage->fileName, name);
            EXPECT_EQ(ActiveImage->Width(), 64);
            EXPECT_EQ(ActiveImage->noFile, 0);
            ASSERT_FALSE(Recent().empty());
            EXPECT_EQ(Recent().front(), name);
        } else if (c.others == 0) {
            // With no other picture, the window made for the load is turned into a blank 416 x 312
            // one instead of being closed.
            ASSERT_EQ(ImageFormCount, 1);
            const UDBuffer& doc = ImageForms[0]->document;
            ASSERT_EQ(doc.Width(), 416);
            ASSERT_EQ(doc.Height(), 312);
            // Opposite corners show the background swatch set in SetUp, so no remains of the
            // damaged picture are left in the window.
            EXPECT_EQ(*doc.At(0, 0) & PixelTag::ColorMask, 0x3366CCu);
            EXPECT_EQ(*doc.At(415, 311) & PixelTag::ColorMask, 0x3366CCu);
            EXPECT_EQ(doc.startupBlank, 1);
            EXPECT_EQ(doc.noFile, 1);
            EXPECT_TRUE(doc.fileName.empty());
            // Holds whether or not the load used up a number: a counter at 2 gives 2 - 1 = 1, and
            // one still at 1 gives max(0, 1) = 1.
            EXPECT_EQ(doc.untitledNumber, std::max(UntitledCount - 1, 1));
            EXPECT_TRUE(Recent().empty());
        } else {
            // The unwanted window may close only while messages are handled, so the list is
            // compared after the count has dropped back.
            ASSERT_TRUE(PumpUntil([&] { return ImageFormCount == c.others; }));
            Application->FreeReleasedForms();
            for (int i = 0; i < c.others; ++i) {
                EXPECT_EQ(ImageForms[i], before[size_t(i)]);
                // The stored index must still match the place in the list, and the failed load
                // must not have renumbered the untitled pictures.
                EXPECT_EQ(ImageForms[i]->windowIndex, i);
                EXPECT_EQ(ImageForms[i]->document.untitledNumber, i + 1);
            }
            EXPECT_TRUE(Recent().empty());
        }
    }
}

// The preview state is set up by hand as if the file had been examined already. With the same name
// and image number the load takes the preview's pixels, number and colours, then empties the
// preview so that it cannot be used twice.
TEST_F(LoadIntoWindows, MatchingPreviewIsTakenOverWithoutReadingTheFile) {
    // The name of a file that does not exist: a read would fail.
    const std::string name = folder / "gone.gif";
    struct Case {
        int index;
        std::string entry;
    };
    // The recent entry is the bare path for image 0 and has the number added for others: image 3
    // gives the path followed by ": 3".
    const Case cases[] = {{0, name}, {3, name + ": 3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        CloseAllImageWindows();
        // Allocated in each pass, because the load before it took the buffer away.
        ASSERT_TRUE(PreviewImage.Alloc({9, 7}));
        PreviewImage.Buffer::Box(Rect{0, 0, 8, 6}, 0x00FF00);
        PreviewImage.imageIndex = c.index;
        // The last two values are the drawing and background colours; they must reach the two
        // swatches.
        PreviewExtra = GFXtra32{0, 0, 0x112233, 0x445566};
        PreviewResult = 0;
        PreviewReady = 1;
        PreviewFileName = name;
        OpenImageIndex = c.index;
        boxes.clear();
        EXPECT_EQ(LoadImageFile(nullptr, name, c.index, false), kLoaded);
        EXPECT_TRUE(boxes.empty());
        ASSERT_EQ(ImageFormCount, 1);
        EXPECT_EQ(ActiveImage->Width(), 9);
        // Compared without ColorMask: the pixel must arrive with no tag bits added.
        EXPECT_EQ(*ActiveImage->At(8, 6), 0x00FF00u);
        EXPECT_EQ(ActiveImage->imageIndex, c.index);
        EXPECT_EQ(ActiveImage->fileName, name);
        EXPECT_EQ(PreviewReady, 0);
        EXPECT_TRUE(PreviewImage.Empty());
        EXPECT_EQ(PixelOfColor(form->DrawCol->Color()), 0x112233u);
        EXPECT_EQ(PixelOfColor(form->BackCol->Color()), 0x445566u);
        ASSERT_FALSE(Recent().empty());
        EXPECT_EQ(Recent().front(), c.entry);
    }
}

// The file name matches but the image number does not: the preview is for image 1 and the load
// asks for image 0. A width of 12 shows that the file was read, since the preview is 3 wide, and
// the preview stays ready for its own image.
TEST_F(LoadIntoWindows, PreviewOfAnotherImageIsNotTakenOver) {
    const std::string name = Picture("real.png", 12, 8);
    ASSERT_TRUE(PreviewImage.Alloc({3, 3}));
    PreviewReady = 1;
    PreviewResult = 0;
    PreviewFileName = name;
    OpenImageIndex = 1;  // another image of the same file
    EXPECT_EQ(LoadImageFile(nullptr, name, 0, false), kLoaded);
    EXPECT_EQ(ActiveImage->Width(), 12);
    EXPECT_EQ(PreviewReady, 1);
    EXPECT_FALSE(PreviewImage.Empty());
}

TEST_F(LoadIntoWindows, LoadedSwatchColoursCarryTheirHueSaturationValueTags) {
    const std::string name = Picture("q.png", 4, 4);
    form->DrawCol->SetColor(ColorOfPixel(0xE08020));
    // -1 cannot be a packed hue, saturation and value, so a tag the load failed to set would be
    // noticed.
    form->BackCol->Tag = -1;
    form->DrawCol->Tag = -1;
    ASSERT_EQ(LoadImageFile(nullptr, name, 0, false), kLoaded);
    // PNG keeps the colours handed in: the swatches are set again from them.
    int h, s, v;
    RGBToHSV(0x33, 0x66, 0xCC, &h, &s, &v);
    // Hue sits above bit 16, saturation in bits 8 to 15 and value in the low byte. For 33 66 CC
    // the hue is 240 + 60 * (51 - 102) / 153 = 220.
    EXPECT_EQ(form->BackCol->Tag, h << 16 | s << 8 | v);
    EXPECT_EQ(h, 220);
    RGBToHSV(0xE0, 0x80, 0x20, &h, &s, &v);
    EXPECT_EQ(form->DrawCol->Tag, h << 16 | s << 8 | v);
    EXPECT_EQ(PixelOfColor(form->DrawCol->Color()), 0xE08020u);
}

// Loading into BrushImage takes another path than loading a picture: no window is made, the file's
// background colour becomes the transparent key, and the tool changes to one that paints with the
// brush.
TEST_F(LoadIntoWindows, BrushFromFileTurnsItsBackgroundTransparentAndSelectsTheDottedPen) {
    // A GIF keeps the background colour handed to the saver.
    form->BackCol->SetColor(ColorOfPixel(0xFFFFFF));
    UDBuffer doc;
    ASSERT_TRUE(doc.Alloc({6, 5}));
    doc.Buffer::Box(Rect{0, 0, 5, 4}, 0xFFFFFF);
    doc.Buffer::Box(Rect{2, 1, 3, 3}, 0xFF0000);
    GFXSaveParams params;
    ASSERT_EQ(SaveImageFile(folder / "brush.gif", &doc, &params, true), kSaved);
    // Changed after saving, so a white key can come only from the file and not from the swatch.
    form->BackCol->SetColor(ColorOfPixel(0x3366CC));

    // An old 2 x 2 brush that the load has to replace.
    ASSERT_TRUE(BrushImage.Alloc({2, 2}));
    BrushImage.Buffer::Box(Rect{0, 0, 1, 1}, 0x0000FF);
    EXPECT_EQ(LoadImageFile(&BrushImage, folder / "brush.gif", 0, false), kLoaded);
    ASSERT_EQ(BrushImage.Width(), 6);
    // The white pixels become 0x1000000, the value of a transparent brush pixel; the red box
    // inside stays opaque.
    EXPECT_EQ(*BrushImage.At(0, 0), 0x1000000u);
    EXPECT_EQ(*BrushImage.At(5, 4), 0x1000000u);
    EXPECT_EQ(*BrushImage.At(2, 1) & PixelTag::ColorMask, 0xFF0000u);
    EXPECT_EQ(BrushState.custom, 1);
    EXPECT_EQ(BrushState.keyColour & PixelTag::ColorMask, 0xFFFFFFu);
    EXPECT_EQ(CurrentTool, &PenDiscTool);
    EXPECT_FALSE(ColoredBrush.Empty());
    EXPECT_EQ(ImageFormCount, 0);  // no window for a brush
    EXPECT_TRUE(boxes.empty());
    // A brush load leaves the swatches alone.
    EXPECT_EQ(PixelOfColor(form->BackCol->Color()), 0x3366CCu);
}

// The old brush is pushed as an undo state before the load and popped when it fails, so size,
// pixels and history end up as they were and the tool does not change.
TEST_F(LoadIntoWindows, FailedBrushLoadBringsTheOldBrushBack) {
    WriteBytes(folder / "text.gif", "plain words");
    ASSERT_TRUE(BrushImage.Alloc({2, 3}));
    BrushImage.Buffer::Box(Rect{0, 0, 1, 2}, 0x0000FF);
    P_icon* tool = CurrentTool;
    EXPECT_EQ(LoadImageFile(&BrushImage, folder / "text.gif", 0, false), kLoadUnknown);
    EXPECT_EQ(boxes, std::vector<std::string>{Text("FormNotSup")});
    ASSERT_EQ(BrushImage.Width(), 2);
    ASSERT_EQ(BrushImage.Height(), 3);
    EXPECT_EQ(*BrushImage.At(1, 2), 0x0000FFu);
    EXPECT_EQ(BrushImage.undoList, nullptr);  // the state pushed for the load is used up
    EXPECT_EQ(CurrentTool, tool);
}

TEST_F(LoadIntoWindows, StartUpImagesLoadIntoNewWindowsAndReportFailures) {
    const std::string name = Picture("first.png", 10, 6);
    WriteBytes(folder / "second.png", "words");
    EXPECT_EQ(startup::LoadStartupImage(name), kLoaded);
    EXPECT_EQ(startup::LoadStartupImage(folder / "second.png"), kLoadUnknown);
    // The second file's window goes away again because the first picture is open, so one window is
    // left.
    ASSERT_TRUE(PumpUntil([] { return ImageFormCount == 1; }));
    EXPECT_EQ(ActiveImage->fileName, name);
}

TEST_F(LoadIntoWindows, PaletteFileColoursFillThePaletteBarWhenAsked) {
    UDBuffer doc;
    ASSERT_TRUE(doc.Alloc({16, 16}));
    FillQuarters(doc);
    GFXSaveParams params;
    // Four bits per pixel make the saver write a palette of 16 colours, the one the load is to
    // hand on.
    params.bpp = 4;
    ASSERT_EQ(SaveImageFile(folder / "four.pcx", &doc, &params, true), kSaved);
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        AutoLoadPalette = on;
        // -1 marks each cell as untouched, so any colour found below was put there by this load.
        for (int& c : PaletteColors) c = -1;
        ASSERT_EQ(LoadImageFile(nullptr, folder / "four.pcx", 0, false), kLoaded);
        ASSERT_EQ(ActiveImage->saveParams.bpp, 4);
        std::vector<int> cells(PaletteColors, PaletteColors + 16);
        for (uint32_t colour : {0xC02010u, 0x20A040u, 0x3040D0u, 0xF0E0B0u}) {
            const bool listed = std::find(cells.begin(), cells.end(), int(colour)) != cells.end();
            // One check serves both passes: with the option off no quarter colour may be listed,
            // with it on all four must be.
            EXPECT_EQ(listed, on) << std::hex << colour;
        }
        EXPECT_EQ(PaletteColors[16], -1);  // 2^4 cells only
        EXPECT_EQ(ActiveImage->palette != nullptr, on);
    }
}

// A brush is saved as an ordinary picture, so transparent pixels need a real colour: they are
// written in the key colour. An opaque pixel keeps its own colour in a custom brush and takes the
// drawing colour in any other, as the two cases show.
TEST_F(LoadIntoWindows, SavedBrushIsWrittenInItsKeyAndDrawingColours) {
    form->DrawCol->SetColor(ColorOfPixel(0x00AA00));
    struct Case {
        uint8_t custom;
        uint32_t inside;  // what the opaque pixel becomes
    };
    const Case cases[] = {{0, 0x00AA00}, {1, 0x804020}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.custom));
        ASSERT_TRUE(BrushImage.Alloc({3, 2}));
        BrushImage.Buffer::Box(Rect{0, 0, 2, 1}, 0x1000000);
        *BrushImage.At(1, 1) = 0x804020;
        BrushState.custom = c.custom;
        BrushState.keyColour = 0xFFFFFF;
        BrushState.hotX = 1;
        GFXSaveParams params;
        ASSERT_EQ(SaveImageFile(folder / "brush.bmp", &ColoredBrush, &params, true), kSaved);
        // The brush itself is untouched; its working copy is rebuilt.
        EXPECT_EQ(*BrushImage.At(0, 0), 0x1000000u);
        EXPECT_EQ(ColoredBrush.Width(), 3);
        UDBuffer back;
        // Read back into a plain buffer, so neither an image window nor the brush handling alters
        // the pixels before they are compared.
        ASSERT_EQ(LoadImageFile(&back, folder / "brush.bmp", 0, true), kLoaded);
        EXPECT_EQ(*back.At(0, 0) & PixelTag::ColorMask, 0xFFFFFFu);
        EXPECT_EQ(*back.At(2, 1) & PixelTag::ColorMask, 0xFFFFFFu);
        // The one opaque pixel: 00AA00 from the drawing swatch when custom is 0, its own 804020
        // when it is 1.
        EXPECT_EQ(*back.At(1, 1) & PixelTag::ColorMask, c.inside);
    }
}

}  // namespace
