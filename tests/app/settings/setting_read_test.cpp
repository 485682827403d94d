// Stored settings read from registry values of every type and size, through
// the in-memory registry that stands in for the system's.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "registry_values.h"
#include "settings/setting_read.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes each unit low byte first, as Windows stores text in the registry. Without the terminator
// the last unit is the last character, which a stored value may also be.
Bytes Utf16(const std::u16string& text, bool terminated = true) {
    Bytes b;
    for (char16_t c : text) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    if (terminated) b.insert(b.end(), {0, 0});
    return b;
}

}  // namespace

// A number needs both the right type and exactly four bytes. The text "1" is the telling row: with
// its NUL it is the four bytes 31 00 00 00, so only the type keeps it from being read as a number.
TEST(RegistryValues, NumbersAreFourByteDwords) {
    struct Case {
        const char* what;
        uint32_t type;
        Bytes data;
        std::optional<int> number;
    } cases[] = {
        {"a dword", regvalue::kDword, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {"all bits set", regvalue::kDword, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {"too short", regvalue::kDword, {1, 0}, std::nullopt},
        {"too long", regvalue::kDword, {1, 0, 0, 0, 0}, std::nullopt},
        {"empty", regvalue::kDword, {}, std::nullopt},
        {"text", regvalue::kString, Utf16(u"1"), std::nullopt},
        {"binary of four bytes", regvalue::kBinary, {1, 0, 0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The length goes in beside the pointer, so the empty row asks about zero bytes.
        EXPECT_EQ(RegistryInteger(c.type, c.data.data(), c.data.size()), c.number);
    }
}

TEST(RegistryValues, TextsEndAtTheirFirstNulAndStayShort) {
    // Five bytes in all: two whole units and half of a third. The half is dropped, which leaves
    // "ab".
    Bytes odd = Utf16(u"ab", false);
    odd.push_back('c');
    struct Case {
        const char* what;
        uint32_t type;
        Bytes data;
        std::optional<std::string> text;
    } cases[] = {
        {"plain", regvalue::kString, Utf16(u"C:\\Temp"), "C:\\Temp"},
        {"expandable", regvalue::kExpandString, Utf16(u"%TEMP%"), "%TEMP%"},
        {"without its NUL", regvalue::kString, Utf16(u"abc", false), "abc"},
        {"a NUL inside", regvalue::kString, Utf16(std::u16string(u"ab\0cd", 5)), "ab"},
        {"an odd last byte", regvalue::kString, odd, "ab"},
        {"empty", regvalue::kString, {}, ""},
        {"beyond the basic plane", regvalue::kString, Utf16(u"\U0001F600"), "\xF0\x9F\x98\x80"},
        {"a lone surrogate", regvalue::kString, Utf16(u"\xD800x"), "\xEF\xBF\xBDx"},
        {"past the longest text", regvalue::kString, Bytes(regvalue::kMaxStringBytes + 1, 'a'), std::nullopt},
        {"a number", regvalue::kDword, {1, 0, 0, 0}, std::nullopt},
        {"a list of texts", 7, Utf16(u"a"), std::nullopt},
    };
    // Two outcomes are kept apart here: an empty value of a text type is the text "", while a
    // wrong type or too many bytes gives no text at all. A broken surrogate does not refuse the
    // value; it turns into U+FFFD, the bytes EF BF BD.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RegistryString(c.type, c.data.data(), c.data.size()), c.text);
    }
    // The longest text: each unit 0x6161 is one three-byte character.
    const Bytes longest(regvalue::kMaxStringBytes, 'a');
    // Exactly at the limit the text is still taken; the table above refuses it with one byte more.
    // The result is longer than the input, as every two bytes become three.
    const std::optional<std::string> got = RegistryString(regvalue::kString, longest.data(), longest.size());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), regvalue::kMaxStringBytes / 2 * 3);
}

TEST(RegistryValues, MemoryRegistryNamesIgnoreCaseAndLongValuesAreRefused) {
    MemoryRegistry reg;
    reg.SetInteger("MRUFiles", 7);
    reg.SetString("UndoDir", "D:\\Caf\xC3\xA9");
    EXPECT_EQ(reg.Integer("mrufiles"), 7);
    EXPECT_EQ(reg.String("UNDODIR"), "D:\\Caf\xC3\xA9");
    EXPECT_EQ(reg.Integer("UndoDir"), std::nullopt);
    EXPECT_EQ(reg.String("MRUFiles"), std::nullopt);
    EXPECT_EQ(reg.Integer("Missing"), std::nullopt);
    reg.Set("Big", regvalue::kString, Bytes(regvalue::kMaxStringBytes + 2, 'a'));
    EXPECT_EQ(reg.String("Big"), std::nullopt);
    // Setting a name again replaces its value, also when it is read back in a different case.
    reg.SetInteger("MRUFiles", -3);
    EXPECT_EQ(reg.Integer("MRUFILES"), -3);
}

TEST(StoredSetting, TypeSizeAndRangeDecideWhetherTheValueIsTaken) {
    MemoryRegistry reg;
    reg.SetInteger("Zero", 0);
    reg.SetInteger("Five", 5);
    reg.SetInteger("Minus", -1);
    reg.SetInteger("Max", INT_MAX);
    reg.SetString("Text", "C:\\x");
    // Has the type of a number but only two bytes, so it must be refused for its size, as a Bool
    // just as much as an Int.
    reg.Set("Short", regvalue::kDword, {5, 0});
    // Both ends of the range belong to it: 5 is taken in 0 to 5 and refused in 0 to 4. An empty
    // value means that the setting is not taken from the registry. INT_MAX is refused as a Swatch
    // because it lies above 0xFFFFFF.
    struct Case {
        const char* key;
        SettingType type;
        int lowest, highest;
        std::optional<SettingValue> value;
    } cases[] = {
        {"Five", SettingType::Bool, INT_MIN, INT_MAX, true},
        {"Zero", SettingType::Bool, INT_MIN, INT_MAX, false},
        {"Minus", SettingType::Bool, 0, 1, true},  // bools have no range: any number is one
        {"Five", SettingType::Int, 0, 5, 5},
        {"Five", SettingType::Int, 0, 4, std::nullopt},
        {"Five", SettingType::Int, 6, 9, std::nullopt},
        {"Minus", SettingType::Int, 0, INT_MAX, std::nullopt},
        {"Minus", SettingType::Int, INT_MIN, INT_MAX, -1},
        {"Max", SettingType::Swatch, 0, 0xFFFFFF, std::nullopt},
        {"Zero", SettingType::Swatch, 0, 0xFFFFFF, 0},
        {"Text", SettingType::String, 0, 0, std::string("C:\\x")},
        {"Text", SettingType::Int, INT_MIN, INT_MAX, std::nullopt},
        {"Five", SettingType::String, 0, 0, std::nullopt},
        {"Short", SettingType::Int, INT_MIN, INT_MAX, std::nullopt},
        {"Short", SettingType::Bool, INT_MIN, INT_MAX, std::nullopt},
        {"Absent", SettingType::Int, INT_MIN, INT_MAX, std::nullopt},
        {"Absent", SettingType::String, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " as type " << int(c.type) << " in " << c.lowest << ".."
                                        << c.highest);
        // The comparison covers the kind of value as well as its content, so a Bool setting must
        // come back as true and not as the number 5.
        EXPECT_EQ(ReadStoredSetting(reg, c.key, c.type, c.lowest, c.highest), c.value);
    }
}
