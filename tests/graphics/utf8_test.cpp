/*
 * Checks conversion between UTF-8 and 16-bit, 32-bit and wide text, in both directions and with
 * damaged input. One table of byte strings with their expected UTF-16 and UTF-32 drives the
 * decoding test, and its well-formed rows are encoded back in the round-trip test. Ill-formed
 * UTF-16 and UTF-32 have cases of their own. The last test uses no table: it generates short byte
 * strings and demands that both unit sizes agree and that a second round trip changes nothing.
 */
#include "utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One input with both expected outputs. The strings carry their own length, so a row can hold a
// NUL: "a\0b" built with length 3 must come out as three units, not one.
struct DecodeCase {
    const char* name;
    std::string utf8;
    std::u16string utf16;  // what the two-byte conversion gives
    std::u32string utf32;  // what the four-byte conversion gives
};

const std::vector<DecodeCase>& DecodeCases() {
    static const std::vector<DecodeCase> cases = {
        {"empty", "", u"", U""},
        {"ascii", "Az 09~\x7f", u"Az 09~\x7f", U"Az 09~\x7f"},
        {"embedded nul", std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::u32string(U"a\0b", 3)},
        {"two-byte", "\xC3\xBC\xC3\x9F\xDF\xBF", u"\u00FC\u00DF\u07FF", U"\u00FC\u00DF\u07FF"},
        {"two-byte lowest", "\xC2\x80", u"\u0080", U"\u0080"},
        {"three-byte", "\xE7\x94\xBB\xE5\x83\x8F", u"\u753B\u50CF", U"\u753B\u50CF"},
        {"three-byte edges", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", u"\u0800\uD7FF\uE000\uFFFF",
         U"\u0800\uD7FF\uE000\uFFFF"},
        {"four-byte", "\xF0\x9F\x98\x80", u"\xD83D\xDE00", U"\U0001F600"},
        {"four-byte edges", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", u"\xD800\xDC00\xDBFF\xDFFF", U"\U00010000\U0010FFFF"},
        {"lone continuation", "a\x80z", u"a\uFFFDz", U"a\uFFFDz"},
        {"two continuations", "\x80\xBF", u"\uFFFD\uFFFD", U"\uFFFD\uFFFD"},
        {"overlong two-byte lead", "\xC0\xAF", u"\uFFFD\uFFFD", U"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", U"\uFFFD\uFFFD\uFFFD"},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", U"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"lead F5", "\xF5\x80", u"\uFFFD\uFFFD", U"\uFFFD\uFFFD"},
        {"byte FF", "x\xFF", u"x\uFFFD", U"x\uFFFD"},
        {"truncated two-byte at end", "a\xC3", u"a\uFFFD", U"a\uFFFD"},
        {"truncated three-byte at end", "a\xE7\x94", u"a\uFFFD", U"a\uFFFD"},
        {"truncated four-byte at end", "\xF0\x9F\x98", u"\uFFFD", U"\uFFFD"},
        {"truncated then ascii", "\xE7\x94z", u"\uFFFDz", U"\uFFFDz"},
        {"truncated then valid", "\xF0\x9F\xC3\xBC", u"\uFFFD\u00FC", U"\uFFFD\u00FC"},
        {"lead before lead", "\xC3\xC3\xBC", u"\uFFFD\u00FC", U"\uFFFD\u00FC"},
    };
    return cases;
}

TEST(Utf8, DecodesToBothUnitSizesWithReplacement) {
    for (const DecodeCase& c : DecodeCases()) {
        SCOPED_TRACE(c.name);
        // Damaged bytes give one U+FFFD for each longest piece that could still begin a character.
        // E7 94 before z is one replacement, because 94 may follow E7; E0 80 AF is three, because
        // 80 may not follow E0.
        EXPECT_EQ(utf8_detail::FromUtf8<char16_t>(c.utf8), c.utf16);
        EXPECT_EQ(utf8_detail::FromUtf8<char32_t>(c.utf8), c.utf32);
    }
}

TEST(Utf8, WellFormedTextSurvivesTheRoundTrip) {
    for (const DecodeCase& c : DecodeCases()) {
        // A replaced byte cannot come back: 80 decodes to U+FFFD, which encodes as EF BF BD. No
        // well-formed row holds U+FFFD itself, so this leaves out just the damaged ones.
        if (c.utf32.find(U'\uFFFD') != std::u32string::npos) continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8_detail::ToUtf8<char16_t>(c.utf16), c.utf8);
        EXPECT_EQ(utf8_detail::ToUtf8<char32_t>(c.utf32), c.utf8);
        EXPECT_EQ(WideToUtf8(Utf8ToWide(c.utf8)), c.utf8);
    }
}

TEST(Utf8, IllFormedUtf16BecomesReplacement) {
    struct Case {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {"lone high at end", u"a\xD83D", "a\xEF\xBF\xBD"},
        {"lone high before text", u"\xD83Dz", "\xEF\xBF\xBDz"},
        {"lone low", u"\xDE00z", "\xEF\xBF\xBDz"},
        {"low then high", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"two highs then low", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    // A high surrogate counts only when a low one follows it directly. In D83D D83D DE00 the first
    // unit becomes EF BF BD and the other two join to F0 9F 98 80.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8_detail::ToUtf8<char16_t>(c.utf16), c.utf8);
    }
}

TEST(Utf8, IllFormedUtf32BecomesReplacement) {
    // A surrogate, the first value above U+10FFFF and the largest 32-bit value: one replacement
    // each, and the letters around them stay.
    const std::u32string text = {U'a', char32_t(0xD800), char32_t(0x110000), char32_t(0xFFFFFFFF), U'z'};
    EXPECT_EQ(utf8_detail::ToUtf8<char32_t>(text), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
}

TEST(Utf8, WideFunctionsUseTheSystemsWideEncoding) {
    const std::string smile = "\xF0\x9F\x98\x80";
    const std::wstring wide = Utf8ToWide(smile);
    if constexpr (sizeof(wchar_t) == 2) {
        ASSERT_EQ(wide.size(), 2u);
        // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, make D83D and its lower ten,
        // 0x200, make DE00.
        EXPECT_EQ(unsigned(wide[0]), 0xD83Du);
        EXPECT_EQ(unsigned(wide[1]), 0xDE00u);
    } else {
        ASSERT_EQ(wide.size(), 1u);
        EXPECT_EQ(unsigned(wide[0]), 0x1F600u);
    }
    EXPECT_EQ(WideToUtf8(wide), smile);
}

// Every lead byte followed by up to two bytes from the edges of the ranges
// converts without reading past its end (the sanitizers watch) and gives text
// that comes back unchanged from a second round trip.
TEST(Utf8, AnyShortInputGivesWellFormedText) {
    std::vector<char> follow = {'a'};
    for (int b : {0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED, 0xF0, 0xF4, 0xF5, 0xFF})
        follow.push_back(char(b));
    for (int lead = 0; lead <= 0xFF; ++lead) {
        // With 17 follow bytes each lead gives 1 + 17 + 289 = 307 inputs.
        std::vector<std::string> inputs = {std::string(1, char(lead))};
        for (char second : follow) {
            inputs.push_back({char(lead), second});
            for (char third : follow) inputs.push_back({char(lead), second, third});
        }
        for (const std::string& input : inputs) {
            const std::string once = utf8_detail::ToUtf8<char16_t>(utf8_detail::FromUtf8<char16_t>(input));
            ASSERT_EQ(utf8_detail::ToUtf8<char32_t>(utf8_detail::FromUtf8<char32_t>(input)), once);
            // The first pass has already put replacements in for damage, so its result must be
            // well-formed and convert to itself.
            ASSERT_EQ(utf8_detail::ToUtf8<char16_t>(utf8_detail::FromUtf8<char16_t>(once)), once);
            if (lead < 0x80) {
                ASSERT_EQ(once[0], char(lead));
            }
        }
    }
}

}  // namespace
