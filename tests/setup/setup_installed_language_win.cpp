// The installed program started without its language file and its tips, as
// a user who lost them would: it says once, in English, which file it could
// not read, and every other box it shows is in English, never a bare key.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "common_win.h"
#include "desktop_support.h"
#include "installed_program.h"
#include "key_put_aside.h"
#include "setup_text.h"
#include "win_fixture.h"

using namespace setup;
using namespace setup_test;

namespace {

struct Box {
    std::string Caption, Text;
};

// Every message box of the process, answered OK, until `enough` holds (or
// the program ends). The level question is answered Expert; `level` gets the
// texts of its form.
std::vector<Box> AnswerBoxes(ProcessHandle& program, const std::function<bool(const std::vector<Box>&)>& enough,
                             HWND& main, std::string& level) {
    std::vector<Box> boxes;
    std::set<HWND> answered;
    PollUntil(
        [&] {
            if (HWND form = FindTopWindow(program.Id(), "", "TAskLevelForm")) {
                level = TextOf(form) + "\n" + ChildTexts(form);
                for (const char* caption : {"&Expert", "Expert"})
                    if (HWND expert = FindChild(form, caption)) PostMessageW(expert, BM_CLICK, 0, 0);
            }
            if (HWND box = FindTopWindow(program.Id(), "", "#32770"); box && answered.insert(box).second) {
                boxes.push_back({TextOf(box), ChildTexts(box)});
                PostMessageW(box, WM_COMMAND, IDOK, 0);
            }
            main = FindTopWindow(program.Id(), "", "TMainForm");
            return enough(boxes) || !program.Running();
        },
        std::chrono::seconds(120));
    return boxes;
}

TEST(InstalledWithoutLanguage, SaysOnceWhichFileItCouldNotReadAndSpeaksEnglish) {
    const std::string setupExe = ShippedSetup();
    if (setupExe.empty()) GTEST_SKIP() << "QX_DIST_DIR is set by ctest";
    KeyPutAside company(HKEY_CURRENT_USER, "Software\\Brenmor");
    KeyPutAside fileClass(HKEY_CLASSES_ROOT, "Quillix");
    TestFolder folder;
    const std::string app = folder / "Quillix Texts";
    ASSERT_NO_FATAL_FAILURE(InstallSilently(setupExe, app, "QuillixTextsTest"));
    ASSERT_TRUE(DeleteFileW(Utf8ToWide(app + "\\English.lng").c_str()));
    ASSERT_TRUE(DeleteFileW(Utf8ToWide(app + "\\English.tip").c_str()));
    {
        ProcessHandle quillx(QuoteIfSpaced(app + "\\QUILLX.exe"), app);
        ASSERT_TRUE(quillx.Started()) << quillx.StartError();
        HWND main = nullptr;
        std::string level;
        // The first start shows its tip of the day, which needs the tips file.
        const std::vector<Box> boxes = AnswerBoxes(
            quillx,
            [](const std::vector<Box>& b) {
                for (const Box& box : b)
                    if (box.Text.find("tips") != std::string::npos) return true;
                return false;
            },
            main, level);
        ASSERT_GE(boxes.size(), 2u);
        // The level question's form in English, as English.lng has it.
        EXPECT_NE(level.find("Set QX user level"), std::string::npos) << level;
        EXPECT_NE(level.find("&Expert"), std::string::npos) << level;
        EXPECT_EQ(boxes[0].Caption, "Error");
        EXPECT_NE(boxes[0].Text.find("The language file could not be read."), std::string::npos) << boxes[0].Text;
        EXPECT_NE(boxes[0].Text.find(app + "\\English.lng"), std::string::npos) << boxes[0].Text;
        int namingTheFile = 0, tips = 0;
        for (const Box& box : boxes) {
            namingTheFile += box.Text.find("English.lng") != std::string::npos;
            if (box.Text.find("The tips file " + app + "\\English.tip could not be opened.") != std::string::npos) {
                ++tips;
                EXPECT_EQ(box.Caption, "Error");
            }
            EXPECT_EQ(box.Text.find("NoTOD"), std::string::npos) << box.Text;
            EXPECT_NE(box.Caption, "Err");
        }
        EXPECT_EQ(namingTheFile, 1);
        EXPECT_EQ(tips, 1);
        ASSERT_TRUE(PollUntil([&] { return (main = FindTopWindow(quillx.Id(), "", "TMainForm")) != nullptr; },
                              std::chrono::seconds(60)));
        PollUntil(
            [&] {
                HWND tip = FindTopWindow(quillx.Id(), "Tip of the Day");
                if (HWND close = tip ? FindChild(tip, "&Close") : nullptr) PostMessageW(close, BM_CLICK, 0, 0);
                return !tip;
            },
            std::chrono::seconds(20));
        PostMessageW(main, WM_CLOSE, 0, 0);
        EXPECT_TRUE(quillx.WaitForExit(120000).has_value());
    }
    const auto removed = RunToEnd(QuoteIfSpaced(app + "\\unins000.exe") + " /SILENT");
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(*removed, 0u);
    EXPECT_TRUE(PollUntil([&] { return !FolderExists(app); }, std::chrono::seconds(120)));
}

} // namespace
