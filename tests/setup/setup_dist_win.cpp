// The setup data the build made install the files the build made, stripped of
// their debug information, and what ships stays small.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common_win.h"
#include "disk_data.h"
#include "file_stream_win.h"
#include "pe_sections.h"
#include "platform.h"
#include "setup_data.h"
#include "setup_text.h"
#include "win_fixture.h"

using namespace setup;

namespace {

constexpr int64_t kMegabyte = 1024 * 1024;

// Turns a path such as /b/bin into Z:\b\bin. An unset variable gives an empty string, which the
// tests below take as the sign to skip.
std::string WindowsFolder(const char* variable) {
    const char* folder = std::getenv(variable);
    return folder ? ReplaceAll(std::string("Z:") + folder, "/", "\\") : std::string();
}

// Returns the bytes of the first section with this name. An image that cannot be parsed and an
// image without the section both give an empty string, so a caller that compares two results must
// also check that they are not empty.
std::string SectionNamed(const std::string& image, const std::string& name) {
    if (auto sections = setup_test::PeSectionsOf(image))
        for (const setup_test::PeSection& s : *sections)
            if (s.Name == name) return s.Bytes;
    return {};
}

} // namespace

TEST(BuiltSetupData, HoldsTheProgramsFilesWithoutDebugSections) {
    const std::string distDir = WindowsFolder("QX_DIST_DIR");
    const std::string binDir = WindowsFolder("QX_BIN_DIR");
    const std::string shipDir = WindowsFolder("QX_SHIP_DIR");
    if (distDir.empty() || binDir.empty() || shipDir.empty())
        GTEST_SKIP() << "QX_DIST_DIR, QX_BIN_DIR and QX_SHIP_DIR are set by ctest";

    SetupData data;
    {
        // The inner block ends the stream's life as soon as the data is loaded, before any file is
        // extracted.
        Win32FileStream setup0(distDir + "\\SETUP.0");
        LoadSetupData(setup0, CurrentPlatform(), data);
    }
    EXPECT_EQ(data.Header.AppName, "Quillix");
    // With an empty list the loop below would run zero times and check nothing.
    ASSERT_FALSE(data.Files.empty());
    DataSource source;
    // The lambda holds distDir by reference, so distDir has to outlive source.
    source.OpenDisk = [&](int32_t disk) { return OpenDiskFile(distDir, disk); };
    std::vector<std::string> names;
    int modules = 0;
    for (size_t i = 0; i < data.Files.size(); ++i) {
        const FileItem& item = data.Files[i];
        std::string name = FileNameOf(item.DestName);
        names.push_back(name);
        Bytes bytes;
        // Files and Locations are matched by index. The callback gets the contents piece by piece,
        // appends each piece and returns n to report that it took all of it.
        ExtractFileData(source, item, data.Locations[i], [&](const uint8_t* b, size_t n) {
            bytes.insert(bytes.end(), b, b + n);
            return n;
        });
        const std::string content(bytes.begin(), bytes.end());
        // Comparing inside EXPECT_TRUE makes a failure print the file name; EXPECT_EQ would print
        // both contents.
        EXPECT_TRUE(content == setup_test::ReadText(shipDir + "\\" + name)) << name;
        const std::string built = setup_test::ReadText(binDir + "\\" + name);
        // A file that is no module has nothing to strip, so it must equal the copy in bin byte for
        // byte. A module differs from that copy by its debug sections and gets the checks below
        // instead.
        if (!setup_test::IsModuleName(name)) {
            EXPECT_TRUE(content == built) << name;
            continue;
        }
        ++modules;
        ASSERT_TRUE(setup_test::PeSectionsOf(content)) << name << " is no 64-bit module";
        const std::vector<std::string> debug = setup_test::DebugSectionsOf(content);
        // The message is built only when the check fails, so front() is reached only with at least
        // one section in the list.
        EXPECT_TRUE(debug.empty()) << name << " ships " << debug.size() << " debug sections, first " << debug.front();
        // Stripped, not rebuilt: the code is the build's own.
        const std::string code = SectionNamed(content, ".text");
        // Two missing sections would compare as equal, so the shipped one must be shown to exist
        // first.
        EXPECT_FALSE(code.empty()) << name;
        EXPECT_TRUE(code == SectionNamed(built, ".text")) << name << " is not the build's code";
    }
    // A lower bound, so that further modules may be added while the module checks above cannot be
    // passed over unnoticed.
    EXPECT_GE(modules, 4);
    EXPECT_NE(std::find(names.begin(), names.end(), "QUILLX.exe"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "QGFX.dll"), names.end());
}

// The developers' copies in bin keep what a debugger needs.
TEST(BuiltSetupData, BuildKeepsDebuggingCopies) {
    const std::string binDir = WindowsFolder("QX_BIN_DIR");
    if (binDir.empty()) GTEST_SKIP() << "QX_BIN_DIR is set by ctest";
    for (const char* name : {"QUILLX.exe", "QGFX.dll"})
        EXPECT_FALSE(setup_test::DebugSectionsOf(setup_test::ReadText(binDir + "\\" + name)).empty()) << name;
}

TEST(BuiltSetupData, WhatShipsStaysSmall) {
    const std::string distDir = WindowsFolder("QX_DIST_DIR");
    if (distDir.empty()) GTEST_SKIP() << "QX_DIST_DIR is set by ctest";
    const std::string setupExe = setup_test::ReadText(distDir + "\\Setup.exe");
    ASSERT_TRUE(setup_test::PeSectionsOf(setupExe));
    EXPECT_TRUE(setup_test::DebugSectionsOf(setupExe).empty());
    EXPECT_LE(int64_t(setupExe.size()), 2 * kMegabyte);

    SetupData data;
    {
        Win32FileStream setup0(distDir + "\\SETUP.0");
        LoadSetupData(setup0, CurrentPlatform(), data);
    }
    int64_t dataSize = 0;
    // Disks are numbered from 0 without gaps and the first missing number ends the sum: with
    // SETUP.0 and SETUP.1 present and no SETUP.2, two sizes are added.
    for (int disk = 0;; ++disk) {
        const std::string path = distDir + "\\SETUP." + std::to_string(disk);
        if (!PathExists(path)) break;
        dataSize += int64_t(setup_test::ReadText(path).size());
    }
    // If no disk were found the sum would be 0 and would pass the upper limit, so it must be
    // positive as well.
    EXPECT_GT(dataSize, 0);
    EXPECT_LE(dataSize, 4 * kMegabyte);
    // The folder page asks for what the files take once installed.
    int64_t files = 0;
    // The stored total has to equal the sum of the uncompressed sizes; the compressed sizes of the
    // disks play no part in it.
    for (const FileItem& item : data.Files) files += item.UncompressedSize;
    EXPECT_EQ(data.TotalSize, files);
    EXPECT_LE(data.TotalSize, 8 * kMegabyte);
}
