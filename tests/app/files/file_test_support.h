#pragma once
// What the tests of the open and save commands share: the main window, a
// private folder for the files, the real undo history, a recorder of message
// boxes, scripted file dialogs, and pictures to write and read back.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/files/image_io_support.h"
#include "app/files/scripted_dialogs.h"
#include "brush_state.h"
#include "app/main_form_fixture.h"
#include "document/udbuffer.h"
#include "document/undo.h"
#include "files/image_io.h"
#include "gfxfile.h"
#include "lang/lang.h"
#include "menu.h"
#include "settings/settings.h"
#include "utf8.h"

// Pixels without their tag byte, row by row.
inline std::vector<uint32_t> ColoursOf(const Buffer& b) {
    std::vector<uint32_t> v;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) v.push_back(*b.At(x, y) & 0xFFFFFF);
    return v;
}

inline size_t DistinctColours(const Buffer& b) {
    const std::vector<uint32_t> v = ColoursOf(b);
    return std::set<uint32_t>(v.begin(), v.end()).size();
}

// Thousands of colours: no palette holds them, so a reduced save shows.
inline void PaintGradient(Buffer& b) {
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            *b.At(x, y) = uint32_t((x * 4) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 | uint32_t((x * y) & 0xFF);
}

inline bool FileExists(const std::string& name) {
    return GetFileAttributesW(Utf8ToWide(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The keys of a document's undo states, newest first.
inline std::vector<std::string> UndoKeys(const UDBuffer& d) {
    std::vector<std::string> keys;
    for (UndoEntry* e = d.undoList; e; e = e->older) keys.push_back(e->key);
    return keys;
}

// The brush and its working copy with every attribute a test may change,
// put back afterwards.
class BrushScope {
public:
    BrushScope() : state_(BrushState) {
        Take(BrushImage, image_);
        Take(ColoredBrush, colored_);
    }
    ~BrushScope() {
        Take(image_, BrushImage);
        Take(colored_, ColoredBrush);
        BrushState = state_;
    }
    BrushScope(const BrushScope&) = delete;
    BrushScope& operator=(const BrushScope&) = delete;

private:
    static void Take(UDBuffer& from, UDBuffer& to) {
        static_cast<Buffer&>(to) = std::move(static_cast<Buffer&>(from));
        to.fileName = from.fileName;
        to.saveParams = from.saveParams;
        to.changes = from.changes;
        to.noFile = from.noFile;
        to.imageIndex = from.imageIndex;
    }
    UDBuffer image_, colored_;
    BrushStateRec state_;
};

// Deletes a key the tests made under HKEY_CURRENT_USER, and nothing else: an
// empty or foreign name would take the user's whole hive with it.
inline void DeleteTestKey(const std::string& key) {
    if (key.rfind("Software\\QuillixTests\\", 0) != 0) {
        ADD_FAILURE() << "refusing to delete the key \"" << key << "\"";
        return;
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, Utf8ToWide(key).c_str());
}

class FileCommandTest : public MainFormTest {
protected:
    void SetUp() override {
        folder = files_.path();
        documentUndo_ = DocumentUndo;
        InstallDocumentUndo();
        UndoDir = folder;
        UndoMem = 1 << 20;
        UndoDisk = 1 << 20;
        BackupFiles = false;
        AutoReload = true;
        ImageDir = folder;
        // The recent files are stored at every change: into a key of the test's own.
        mruKey_ = "Software\\QuillixTests\\files" + std::to_string(GetCurrentProcessId());
        form->MRUFileList1->RegistryKey = "\\" + mruKey_;
        form->MRUFileList1->Clear();
        previousBox_ = SetLangMessageBoxFunc([this](const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    }

    void TearDown() override {
        CloseAllImageWindows();
        SetLangMessageBoxFunc(previousBox_);
        MainFormTest::TearDown();
        DocumentUndo = documentUndo_;
        DeleteTestKey(mruKey_);
        EXPECT_EQ(dialogs.Pending(), 0u) << "the script held answers no dialog asked for";
    }

    // A new window with a 24-bit gradient, untitled and changed.
    UDBuffer& NewGradientDocument(int w = 64, int h = 48) {
        NewImageWindow(w, h, "");
        PaintGradient(*ActiveImage);
        ActiveImage->changes = 1;
        return *ActiveImage;
    }

    // Writes a picture with the codec of its extension, without the program's saver.
    static void WritePicture(const std::string& name, Buffer& pixels, GFXSaveParams params = {}) {
        GFXtra32 extra;
        ASSERT_TRUE(GFXFile::Save(pixels, name, &extra, &params)) << name;
    }
    static Buffer ReadPicture(const std::string& name, GFXFileDesc* descOut = nullptr) {
        Buffer b;
        GFXtra32 extra;
        GFXFileDesc desc;
        EXPECT_TRUE(GFXFile::Load(b, name, &extra, 0, &desc)) << name;
        if (descOut) *descOut = desc;
        return b;
    }
    static std::string FormatOf(const std::string& name) {
        GFXFileDesc desc;
        if (!GFXFile::Test(name, &desc) || !desc.format) return std::string();
        return desc.format->name;
    }
    static int SaveIndexOf(const char* name) {
        int index = 0;
        FindSaveFormat(name, index);
        return index;
    }

    void Click(const char* item) { form->Find<TMenuItem>(item)->Click(); }

    std::string folder;
    std::vector<std::string> boxes;
    ScriptedDialogs dialogs;

private:
    TempFolder files_;
    DocumentUndoHooks documentUndo_;
    LangMessageBoxFunc previousBox_;
    std::string mruKey_;
};
