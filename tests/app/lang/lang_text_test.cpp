// Reading unpacked language text: lines, the message table, form entries and
// the text forms of property values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/lang_text.h"
#include "published_text.h"

using namespace langlines;
using Lines = std::vector<std::string>;

namespace {
// Stands in for the code page conversion. The brackets show which lines Split handed over, so a
// line it kept as UTF-8 comes back bare.
std::string MarkForeign(const std::string& line) { return "<" + line + ">"; }
}  // namespace

TEST(LangText, SplitKeepsUtf8AndConvertsOtherLines) {
    struct Case {
        const char* what;
        // Held as std::string because the NUL row needs its length of 4 given; a plain literal
        // would end at the NUL.
        std::string text;
        Lines lines;
    } cases[] = {
        {"empty", "", {}},
        {"no final line end", "a\nb", {"a", "b"}},
        {"final line end makes no empty line", "a\r\n", {"a"}},
        {"empty lines stay", "\n\r\n\n", {"", "", ""}},
        {"lone CR stays in the line", "a\rb\n", {"a\rb"}},
        {"UTF-8 kept", "caf\xc3\xa9\n", {"caf\xc3\xa9"}},
        {"other bytes go to the code page", "caf\xe9\nok", {"<caf\xe9>", "ok"}},
        {"a broken sequence is not UTF-8", "\xc3\n", {"<\xc3>"}},
        {"a NUL inside a line stays", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The choice is made line by line: in "caf\xe9\nok" the first line goes through
        // MarkForeign and the second does not.
        EXPECT_EQ(Split(c.text, MarkForeign), c.lines);
    }
}

TEST(LangText, MessageTable) {
    struct Case {
        const char* what;
        Lines lines;
        // The two lists run in parallel: texts[i] belongs to keys[i]. A line without '=', such as
        // "Alone", still fills both, with an empty key.
        Lines keys, texts;
    } cases[] = {
        {"no section", {"OK=OK"}, {}, {}},
        {"keys and texts trimmed, @ is a blank",
         {"x=1", " [messages] ", " OK = Fine@ ", "; note", "", "Alone", "[Next]", "Late=no"},
         {"OK", ""},
         {"Fine ", "Alone"}},
        {"only the first '=' splits", {"[Messages]", "a=b=c"}, {"a"}, {"b=c"}},
        {"section at the very end", {"[Messages]"}, {}, {}},
        {"empty key and text", {"[Messages]", "="}, {""}, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stale entries show that ReadMessages replaces what the lists held; even with no
        // section found, both must come back empty.
        Lines keys{"stale"}, texts{"stale"};
        ReadMessages(c.lines, keys, texts);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(texts, c.texts);
    }
}

TEST(LangText, SectionEntriesStopAtTheNextSection) {
    const Lines lines{"[A]", "x=1", "[Form]", "; c", "", "no entry", "B.Caption=Go  ", " C=2", "[Other]", "D=3"};
    size_t pos = SectionStart(lines, "[Form]");
    // The header is at index 2, and the start is the line after it. The reading loop begins from
    // this position, so a wrong one ends the test here.
    ASSERT_EQ(pos, 3u);
    std::string name, value;
    std::vector<std::pair<std::string, std::string>> read;
    while (ReadEntry(lines, pos, name, value)) read.emplace_back(name, value);
    // Comments, empty lines and lines without '=' are passed over, and "[Other]" ends the reading
    // before D. The value loses its trailing blanks, but the name keeps its leading one;
    // ParseFormEntry trims names.
    EXPECT_EQ(read, (std::vector<std::pair<std::string, std::string>>{{"B.Caption", "Go"}, {" C", "2"}}));
    EXPECT_EQ(SectionStart(lines, "[Missing]"), lines.size());
    // A header has to match as a whole; the beginning of one is not found, and the line count is
    // the answer for that.
    EXPECT_EQ(SectionStart(lines, "[Form"), lines.size());
}

TEST(LangText, FormEntriesTakenApart) {
    struct Case {
        const char* what;
        std::string name, value;
        bool selects;
        // The dotted parts before the last one. "..Tag" splits into "", "" and "Tag", which leaves
        // two empty parts here; for the name ">" the value supplies the path instead.
        Lines path;
        std::string property, text;
    } cases[] = {
        {"property of the current component", "Caption", "Go", false, {}, "Caption", "Go"},
        {"path trimmed part by part", " Panel . Button1 .Hint ", "@x@", false, {"Panel", "Button1"}, "Hint", " x "},
        {"empty parts stay empty", "..Tag", "1", false, {"", ""}, "Tag", "1"},
        {"selecting a component", ">", " MainForm ", true, {"MainForm"}, "", ""},
        {"a trailing dot leaves no property", "A.", "1", false, {"A"}, "", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FormEntry e = ParseFormEntry(c.name, c.value);
        EXPECT_EQ(e.selectsComponent, c.selects);
        EXPECT_EQ(e.path, c.path);
        EXPECT_EQ(e.property, c.property);
        EXPECT_EQ(e.text, c.text);
    }
}

TEST(LangText, ManyDotsCostTheirLengthOnly) {
    // Quadratic splitting of this name would take minutes under the sanitizers.
    const std::string name(1 << 20, '.');
    const FormEntry e = ParseFormEntry(name + "Tag", "1");
    // Each dot closes one empty part, so 1048576 dots give as many path entries, and "Tag" after
    // the last dot is the property.
    EXPECT_EQ(e.path.size(), size_t(1) << 20);
    EXPECT_EQ(e.property, "Tag");
}

TEST(PublishedText, IntegersReadOnlyWhenWholeAndInRange) {
    struct Case {
        std::string text;
        bool ok;
        int value;
    } cases[] = {
        {"0", true, 0},
        {"-2147483648", true, INT32_MIN},
        {"2147483647", true, INT32_MAX},
        {"+12", true, 12},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999999", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"12abc", false, 0},
        {"12 ", false, 0},
        {std::string("12\0", 3) + "5", false, 0},
        {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects -7, so finding it afterwards proves that a refused text left the caller's
        // variable alone.
        int value = -7;
        EXPECT_EQ(ReadPublishedInteger(c.text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : -7);
    }
}
