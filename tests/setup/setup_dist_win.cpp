// The setup data the build made installs exactly the files the build made.
#include <gtest/gtest.h>

#include <cstdlib>

#include "disk_data.h"
#include "file_stream_win.h"
#include "platform.h"
#include "setup_data.h"
#include "setup_text.h"
#include "win_fixture.h"

using namespace setup;

TEST(BuiltSetupData, HoldsTheProgramsFiles) {
    const char* dist = std::getenv("QX_DIST_DIR");
    const char* bin = std::getenv("QX_BIN_DIR");
    if (!dist || !bin) GTEST_SKIP() << "QX_DIST_DIR and QX_BIN_DIR are set by ctest";
    std::string distDir = ReplaceAll(std::string("Z:") + dist, "/", "\\");
    std::string binDir = ReplaceAll(std::string("Z:") + bin, "/", "\\");

    SetupData data;
    {
        Win32FileStream setup0(distDir + "\\SETUP.0");
        LoadSetupData(setup0, CurrentPlatform(), data);
    }
    EXPECT_EQ(data.Header.AppName, "Quillix");
    ASSERT_FALSE(data.Files.empty());
    DataSource source;
    source.OpenDisk = [&](int32_t disk) { return OpenDiskFile(distDir, disk); };
    std::vector<std::string> names;
    for (size_t i = 0; i < data.Files.size(); ++i) {
        const FileItem& item = data.Files[i];
        std::string name = FileNameOf(item.DestName);
        names.push_back(name);
        Bytes content;
        ExtractFileData(source, item, data.Locations[i], [&](const uint8_t* b, size_t n) {
            content.insert(content.end(), b, b + n);
            return n;
        });
        std::string built = setup_test::ReadText(binDir + "\\" + name);
        EXPECT_TRUE(std::string(content.begin(), content.end()) == built) << name;
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "QUILLX.exe"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "QGFX.dll"), names.end());
}
