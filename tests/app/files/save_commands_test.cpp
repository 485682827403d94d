#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/files/file_test_support.h"
#include "brush_state.h"
#include "files/file_menu.h"
#include "settings/recent_folders.h"
#include "tools/language_scope.h"
#include "windows/image_form.h"

namespace {

using SaveCommands = FileCommandTest;

// Save As into GIF takes a 24-bit picture down to a palette: the saved file
// is read back at once, one undo state brings the full colours back.
TEST_F(SaveCommands, ReducedSaveAsReloadsAndOneUndoRestoresTheColours) {
    UDBuffer& doc = NewGradientDocument();
    const std::vector<uint32_t> before = ColoursOf(doc);
    ASSERT_GT(DistinctColours(doc), 256u);
    const std::string name = folder + "reduced.gif";
    dialogs.Accept(name);

    Click("Saveas1");

    ASSERT_TRUE(FileExists(name));
    EXPECT_EQ(UndoKeys(doc), std::vector<std::string>{"AutoReload"});
    EXPECT_LE(DistinctColours(doc), 256u);
    EXPECT_EQ(ColoursOf(doc), ColoursOf(ReadPicture(name)));
    EXPECT_EQ(doc.fileName, name);
    EXPECT_EQ(doc.changes, 0);
    EXPECT_EQ(doc.noFile, 0);

    ASSERT_TRUE(UndoStep(doc, true));
    EXPECT_EQ(ColoursOf(doc), before);
}

TEST_F(SaveCommands, WithoutAutoReloadTheReducedSaveKeepsThePixelsAndTheHistory) {
    AutoReload = false;
    UDBuffer& doc = NewGradientDocument();
    const std::vector<uint32_t> before = ColoursOf(doc);
    const std::string name = folder + "kept.gif";
    dialogs.Accept(name);

    Click("Saveas1");

    ASSERT_TRUE(FileExists(name));
    EXPECT_TRUE(UndoKeys(doc).empty());
    EXPECT_EQ(ColoursOf(doc), before);
    EXPECT_EQ(doc.changes, 0);
}

// Plain Save with the document's own parameters: only a depth below 24 bits
// or a lossy format reads the file back.
TEST_F(SaveCommands, PlainSaveReloadsOnlyReducedOrLossySaves) {
    struct Case {
        const char* name;
        int8_t bpp;
        bool reloads;
    };
    const Case cases[] = {
        {"full.bmp", 24, false},
        {"eight.bmp", 8, true},
        {"adaptive.bmp", -1, true},
        {"lossy.jpg", 24, true},
        {"full.png", 24, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UDBuffer& doc = NewGradientDocument();
        const std::string name = folder + c.name;
        doc.fileName = name;
        doc.noFile = 0;
        doc.saveParams = GFXSaveParams{};
        doc.saveParams.bpp = c.bpp;

        Click("Save1");

        EXPECT_TRUE(FileExists(name));
        EXPECT_EQ(doc.changes, 0);
        EXPECT_EQ(UndoKeys(doc), c.reloads ? std::vector<std::string>{"AutoReload"} : std::vector<std::string>{});
        EXPECT_EQ(ColoursOf(doc), ColoursOf(ReadPicture(name)));
    }
}

// A format that cannot write the parameters (grey into GIF): the state
// pushed for the reload goes again, the user is told, Save As opens.
TEST_F(SaveCommands, RefusedPlainSaveDropsTheReloadStateAndOpensSaveAs) {
    for (bool autoReload : {true, false}) {
        SCOPED_TRACE(autoReload ? "AutoReload on" : "AutoReload off");
        AutoReload = autoReload;
        boxes.clear();
        UDBuffer& doc = NewGradientDocument();
        const std::vector<uint32_t> before = ColoursOf(doc);
        const std::string name = folder + (autoReload ? "grey1.gif" : "grey2.gif");
        doc.fileName = name;
        doc.noFile = 0;
        doc.saveParams.bpp = 8;
        doc.saveParams.grey = true;
        dialogs.Cancel();
        const size_t asked = dialogs.requests.size();

        Click("Save1");

        EXPECT_EQ(boxes, std::vector<std::string>{LangText("ErrSaveImgForm")});
        EXPECT_TRUE(UndoKeys(doc).empty());
        EXPECT_EQ(ColoursOf(doc), before);
        EXPECT_FALSE(FileExists(name));
        ASSERT_EQ(dialogs.requests.size(), asked + 1);
        EXPECT_EQ(dialogs.requests.back().title, LangText("Save Image"));
        EXPECT_EQ(doc.fileName, name);
        EXPECT_EQ(doc.changes, 1);
        EXPECT_TRUE(CloseCancelled);
        CloseCancelled = false;
    }
}

// With no room for the undo state the save still happens, but the pixels
// in memory stay full-colour: nothing could bring them back after a reload.
TEST_F(SaveCommands, FailedUndoPushSavesWithoutReload) {
    MessageTableScope texts{EnglishEntries({"UndoSwapFailed"})};
    UDBuffer& doc = NewGradientDocument();
    const std::vector<uint32_t> before = ColoursOf(doc);
    UndoMem = 0;
    UndoDisk = 0;
    UndoDir = folder + "missing\\";
    const std::string name = folder + "nopush.gif";
    dialogs.Accept(name);

    Click("Saveas1");

    // The state could go nowhere: the message names the folder it missed.
    std::string text = LangText("UndoSwapFailed");
    ASSERT_NE(text.find("%s"), std::string::npos) << text;
    text.replace(text.find("%s"), 2, UndoDir);
    EXPECT_EQ(boxes, std::vector<std::string>{text});
    ASSERT_TRUE(FileExists(name));
    EXPECT_TRUE(UndoKeys(doc).empty());
    EXPECT_EQ(ColoursOf(doc), before);
    EXPECT_EQ(doc.fileName, name);
    EXPECT_EQ(doc.changes, 0);
}

// Names Save cannot write by themselves: untitled, or an extension no
// saving format claims. Both go to Save As; cancelling it changes nothing.
TEST_F(SaveCommands, SaveWithoutAWritableNameGoesToSaveAs) {
    struct Case {
        const char* label;
        std::string name;
        bool noFile;
    };
    const Case cases[] = {
        {"untitled", "", true},
        {"unknown extension", folder + "x.dib", false},
        {"no extension", folder + "plain", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CloseCancelled = false;
        UDBuffer& doc = NewGradientDocument();
        doc.fileName = c.name;
        doc.noFile = c.noFile;
        doc.changes = 3;
        dialogs.Cancel();
        const size_t asked = dialogs.requests.size();

        Click("Save1");

        ASSERT_EQ(dialogs.requests.size(), asked + 1);
        const FileDialogRequest& r = dialogs.requests.back();
        EXPECT_TRUE(r.forSave);
        EXPECT_EQ(r.helpContext, 1140);
        EXPECT_TRUE(CloseCancelled);
        EXPECT_EQ(doc.fileName, c.name);
        EXPECT_EQ(doc.changes, 3);
        EXPECT_TRUE(UndoKeys(doc).empty());
        if (!c.name.empty()) {
            EXPECT_FALSE(FileExists(c.name));
            EXPECT_EQ(r.initialDir, folder);
            // The name offered carries the extension of the type shown.
            GFXFile* shown = SaveFormatAt(r.filterIndex);
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(FileExtension(r.fileName), shown->FirstExtension());
        } else {
            EXPECT_EQ(r.initialDir, ImageDir);
            EXPECT_EQ(r.fileName, "");
        }
    }
}

// The default type of an untitled picture is the "DefFileExt" format when it
// can save, else the first saving format.
TEST_F(SaveCommands, UntitledSaveAsPreselectsTheDefaultType) {
    std::vector<GFXFile*> all;
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next) all.push_back(f);
    int png = -1, avi = -1;
    for (int i = 0; i < int(all.size()); ++i) {
        if (all[i]->filter == "*.PNG") png = i;
        if (all[i]->colourMask == 0 && avi < 0) avi = i;
    }
    ASSERT_GE(png, 0);
    ASSERT_GE(avi, 0);
    struct Case {
        int defFileExt;
        int filterIndex;
    };
    const Case cases[] = {{png, SaveIndexOf("a.png")}, {avi, 1}, {int(all.size()) + 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defFileExt);
        DefFileExt = c.defFileExt;
        NewGradientDocument();
        dialogs.Cancel();
        Click("Saveas1");
        ASSERT_FALSE(dialogs.requests.empty());
        EXPECT_EQ(dialogs.requests.back().filterIndex, c.filterIndex);
        CloseAllImageWindows();
    }
}

// What the user types decides the format: another saving format's extension
// is taken as it is; an extension nobody writes asks again with the selected
// type's extension; none gets the selected type's.
TEST_F(SaveCommands, TypedExtensionChoosesTheFormat) {
    const int bmp = SaveIndexOf("a.bmp");
    const int png = SaveIndexOf("a.png");
    ASSERT_NE(bmp, 0);
    ASSERT_NE(png, 0);
    struct Case {
        const char* label;
        std::vector<std::string> typed;  // one name per dialog run
        const char* savedAs;
        const char* format;
    };
    const Case cases[] = {
        {"other format", {"pic.png"}, "pic.png", "Portable Network Graphics"},
        {"same format", {"pic.bmp"}, "pic.bmp", "Windows Bitmap"},
        {"no extension", {"pic"}, "pic.BMP", "Windows Bitmap"},
        {"unknown, then accepted", {"pic.xyz", "pic.BMP"}, "pic.BMP", "Windows Bitmap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UDBuffer& doc = NewGradientDocument();
        doc.fileName = folder + "start.bmp";
        doc.noFile = 0;
        for (const std::string& t : c.typed) dialogs.Accept(folder + t, bmp);
        const size_t asked = dialogs.requests.size();

        Click("Saveas1");

        ASSERT_EQ(dialogs.requests.size(), asked + c.typed.size());
        if (c.typed.size() > 1) {
            // The second run offers the typed name with the selected type's extension.
            EXPECT_EQ(dialogs.requests.back().fileName, folder + "pic.BMP");
        }
        const std::string saved = folder + c.savedAs;
        ASSERT_TRUE(FileExists(saved));
        EXPECT_EQ(FormatOf(saved), c.format);
        EXPECT_EQ(doc.fileName, saved);
        EXPECT_EQ(doc.noFile, 0);
        EXPECT_EQ(ImageDir, folder);
        DeleteFileW(Utf8ToWide(saved).c_str());
    }
}

// The dialog is given the document's name, its folder and its format.
TEST_F(SaveCommands, SaveAsOffersTheDocumentsNameAndType) {
    RegistryKeySnapshot keep(L"Software\\Brenmor\\QX\\SF Items");
    UDBuffer& doc = NewGradientDocument();
    ImageDir = "C:\\elsewhere\\";
    doc.fileName = folder + "given.png";
    doc.noFile = 0;
    dialogs.Cancel();
    Click("Saveas1");
    ASSERT_EQ(dialogs.requests.size(), 1u);
    const FileDialogRequest& r = dialogs.requests[0];
    EXPECT_EQ(r.title, LangText("Save Image"));
    EXPECT_EQ(r.fileName, folder + "given.png") << "the name keeps the case it had";
    EXPECT_EQ(r.initialDir, folder);
    // The image folder heads the recent folders the dialog shows.
    TRecentFolders offered("Software\\Brenmor\\QX\\", "SF Items");
    offered.Load();
    ASSERT_FALSE(offered.Items().empty());
    EXPECT_EQ(offered.Items().front(), "C:\\elsewhere\\");
    EXPECT_EQ(r.filterIndex, SaveIndexOf("a.png"));
    EXPECT_EQ(r.defaultExt, "PNG");
    std::string filter;
    BuildFormatFilter(&filter, true);
    EXPECT_EQ(r.filter, filter);
}

TEST_F(SaveCommands, BrushSaveWritesTheBrush) {
    BrushScope keptBrush;
    // A full-colour brush, whatever an earlier load left as its depth.
    BrushImage.saveParams = GFXSaveParams{};
    BrushImage.saveParams.bpp = 24;
    ASSERT_TRUE(BrushImage.Alloc({6, 5}));
    PaintGradient(BrushImage);
    BrushState.custom = 1;
    BrushState.keyColour = 0x123456;
    const std::vector<uint32_t> brush = ColoursOf(BrushImage);
    const std::string name = folder + "brush.bmp";
    dialogs.Accept(name);

    Click("SaveBrush");

    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title, LangText("Save Brush"));
    ASSERT_TRUE(FileExists(name));
    EXPECT_EQ(ColoursOf(ReadPicture(name)), brush);
    EXPECT_EQ(ColoursOf(BrushImage), brush);
    // The next Brush > Save offers the file the brush went to.
    EXPECT_EQ(BrushImage.fileName, name);
}

// The close query's Yes saves through File > Save.
TEST_F(SaveCommands, ClosingAChangedPictureSavesItOnYes) {
    std::vector<std::string> asked;
    struct YesHost : ImageWindowHost {
        std::vector<std::string>* asked;
        int ShowMessageBox(const std::string& text, const std::string&, unsigned) override {
            asked->push_back(text);
            return IDYES;
        }
    } host;
    host.asked = &asked;
    ImageWindowHost* previous = SetImageWindowHost(&host);

    // Bound to a file: saved there, and the window goes.
    UDBuffer& bound = NewGradientDocument();
    const std::string name = folder + "closing.bmp";
    bound.fileName = name;
    bound.noFile = 0;
    TImageForm* first = ActiveImageForm;
    auto open = [](TImageForm* f) { return std::find(ImageForms, ImageForms + ImageFormCount, f) != ImageForms + ImageFormCount; };
    NewGradientDocument();  // so that no fresh window replaces the last
    first->Close();
    PumpUntil([&] { return !open(first); });
    EXPECT_FALSE(open(first));
    EXPECT_TRUE(FileExists(name));
    EXPECT_EQ(asked.size(), 1u);
    CloseAllImageWindows();

    // Untitled, and its Save As cancelled: the window stays.
    UDBuffer& untitled = NewGradientDocument();
    dialogs.Cancel();
    TImageForm* second = ActiveImageForm;
    const int count = ImageFormCount;
    CloseCancelled = false;
    second->Close();
    EXPECT_EQ(ImageFormCount, count);
    EXPECT_TRUE(CloseCancelled);
    EXPECT_EQ(untitled.changes, 1);
    EXPECT_EQ(dialogs.requests.size(), 1u);

    SetImageWindowHost(previous);
}

}  // namespace
