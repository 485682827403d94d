// The library's start-up settings, read through a stand-in for the profile calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "buffer.h"
#include "libsettings.h"
#include "rfont.h"

namespace {

// Answers from a map, so a case is just a list of entries. A missing entry gives an empty string
// or the caller's fallback.
class FakeProfile : public ProfileReader {
public:
    std::map<std::string, std::string> values;  // "file|section|key" -> text; file "" = WIN.INI

    std::string String(const std::string& file, const char* section, const char* key) override {
        const auto it = values.find(file + "|" + section + "|" + key);
        return it == values.end() ? std::string() : it->second;
    }
    int Integer(const std::string& file, const char* section, const char* key, int fallback) override {
        const auto it = values.find(file + "|" + section + "|" + key);
        // atoi turns text that is no number into 0, so an existing "tall" yields 0 and not the
        // fallback.
        return it == values.end() ? fallback : std::atoi(it->second.c_str());
    }
};

class LibrarySettings : public ::testing::Test {
protected:
    // The settings live in static members, so known values are set first. A case that expects 256
    // or 192 thus shows that the size was left alone.
    void SetUp() override {
        x_ = Buffer::default_x;
        y_ = Buffer::default_y;
        Buffer::default_x = 256;
        Buffer::default_y = 192;
        Buffer::config_file.clear();
        RFont::path.clear();
    }
    void TearDown() override {
        Buffer::default_x = x_;
        Buffer::default_y = y_;
        Buffer::config_file.clear();
        RFont::path.clear();
    }

private:
    int x_ = 0, y_ = 0;
};

TEST_F(LibrarySettings, Cases) {
    const std::string ini = "C:\\App\\qx.ini";
    struct Case {
        const char* what;
        std::map<std::string, std::string> values;
        const char* module;
        int width, height;
        const char* fonts;
    } cases[] = {
        {"no WIN.INI entry", {}, "C:\\Prog\\QGFX.dll", 256, 192, "C:\\Prog\\"},
        {"library in a bin folder", {}, "D:\\Tools\\bin\\QGFX.dll", 256, 192, "D:\\Tools\\FONTS\\"},
        {"drive root bin folder", {}, "C:\\BIN\\QGFX.dll", 256, 192, "C:\\FONTS\\"},
        {"BIN too near the start", {}, "\\BIN\\QGFX.dll", 256, 192, "\\BIN\\"},
        {"a folder ending in bin is not BIN", {}, "D:\\Tools\\Cabin\\QGFX.dll", 256, 192, "D:\\Tools\\Cabin\\"},
        {"fonts gets its backslash",
         {{"|RQT|config", ini}, {ini + "|dirs|fonts", "C:\\Fonts"}}, "C:\\Prog\\QGFX.dll", 256, 192, "C:\\Fonts\\"},
        {"fonts keeps its backslash",
         {{"|RQT|config", ini}, {ini + "|dirs|fonts", "C:\\Fonts\\"}}, "C:\\Prog\\QGFX.dll", 256, 192, "C:\\Fonts\\"},
        {"width only",
         {{"|RQT|config", ini}, {ini + "|config|setup", "big"}, {ini + "|big.setup|width", "640"}},
         "C:\\Prog\\QGFX.dll", 640, 192, "C:\\Prog\\"},
        {"both sizes",
         {{"|RQT|config", ini}, {ini + "|config|setup", "s"}, {ini + "|s.setup|width", "80"},
          {ini + "|s.setup|height", "60"}},
         "C:\\Prog\\QGFX.dll", 80, 60, "C:\\Prog\\"},
        {"text where a number belongs",
         {{"|RQT|config", ini}, {ini + "|config|setup", "s"}, {ini + "|s.setup|height", "tall"}},
         "C:\\Prog\\QGFX.dll", 256, 0, "C:\\Prog\\"},
        {"sizes without a setup name are not read",
         {{"|RQT|config", ini}, {ini + "|.setup|width", "10"}}, "C:\\Prog\\QGFX.dll", 256, 192, "C:\\Prog\\"},
        {"module unknown", {}, "", 256, 192, ""},
    };
    for (const auto& c : cases) {
        // Sets the sizes back to 256 x 192 and clears both paths, so that no case sees what the
        // one before it left behind.
        SetUp();
        FakeProfile profile;
        profile.values = c.values;
        ApplyLibrarySettings(profile, c.module);
        EXPECT_EQ(Buffer::default_x, c.width) << c.what;
        EXPECT_EQ(Buffer::default_y, c.height) << c.what;
        EXPECT_STREQ(RFont::GetPath(), c.fonts) << c.what;
        // The settings file's name must be kept exactly as WIN.INI gives it, and stay empty when
        // there is no such entry.
        const auto entry = c.values.find("|RQT|config");
        EXPECT_STREQ(Buffer::GetConfigFile(), entry == c.values.end() ? "" : entry->second.c_str()) << c.what;
    }
}

TEST_F(LibrarySettings, LongValuesAreKeptWhole) {
    FakeProfile profile;
    // 400 characters go well past the 260 of MAX_PATH, so a fixed buffer of that size on the way
    // would cut the text and fail the comparison. The font folder must still gain its closing
    // backslash.
    const std::string ini = "C:\\" + std::string(400, 'a') + ".ini";
    profile.values["|RQT|config"] = ini;
    profile.values[ini + "|dirs|fonts"] = "D:\\" + std::string(400, 'f');
    ApplyLibrarySettings(profile, "C:\\Prog\\QGFX.dll");
    EXPECT_EQ(std::string(Buffer::GetConfigFile()), ini);
    EXPECT_EQ(std::string(RFont::GetPath()), "D:\\" + std::string(400, 'f') + "\\");
}

}  // namespace
