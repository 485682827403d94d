// The Filter Factory source reader and writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afs_file.h"

namespace {

// A well-formed file whose lines end with `eol`.
std::string Sample(const std::string& eol) {
    // A header line, eight slider numbers, then the four expressions, the four texts and the
    // slider names, each of these followed by an empty line. SampleFilter holds the same content
    // and must be changed along with it.
    std::string s = "%RGB-1.0" + eol;
    for (int v : {0, 1, 2, 3, 250, 5, 6, 255}) s += std::to_string(v) + eol;
    s += "r+ctl(0)" + eol + eol + "g" + eol + eol + "b/2" + eol + eol + "a" + eol + eol;
    // The dash stands for an empty title, which is why SampleFilter sets none.
    s += "Cat" + eol + eol + "-" + eol + eol + "Ann" + eol + eol + "(c) 2026" + eol + eol;
    // Name 3 is left empty but keeps its number and colon.
    for (int n = 1; n <= 8; ++n) s += std::to_string(n) + ": " + (n == 3 ? "" : "Slider " + std::to_string(n)) + eol + eol;
    return s;
}

AfsFilter SampleFilter() {
    AfsFilter f;
    f.sliders = {0, 1, 2, 3, 250, 5, 6, 255};
    f.red = "r+ctl(0)";
    f.green = "g";
    f.blue = "b/2";
    f.alpha = "a";
    f.category = "Cat";
    f.author = "Ann";
    f.copyright = "(c) 2026";
    for (int n = 1; n <= 8; ++n) f.names[size_t(n - 1)] = n == 3 ? "" : "Slider " + std::to_string(n);
    return f;
}

// The sample with its first number line replaced.
std::string WithNumberLine(const std::string& number) {
    std::string s = Sample("\r");
    // The first number begins after the CR that ends the header. The CR after the number is kept,
    // so the rest of the file stays in step.
    const size_t start = s.find('\r') + 1;
    return s.substr(0, start) + number + s.substr(s.find('\r', start));
}

TEST(AfsLines, EndsAndSplits) {
    const struct {
        const char* what;
        std::string data;
        std::vector<std::string> lines;
    } cases[] = {
        {"CR", "a\rb\r", {"a", "b"}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR LF is one end", "a\r\nb\r\n", {"a", "b"}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"mixed with empty lines", "a\r\r\nb\n\nc", {"a", "", "b", "", "c"}},
        {"last line without end", "a\rbc", {"a", "bc"}},
        {"empty data", "", {}},
        {"1023 characters stay one line", std::string(1023, 'x') + "\r", {std::string(1023, 'x')}},
        {"1024 characters are cut after 1023", std::string(1024, 'x') + "\r", {std::string(1023, 'x'), "x"}},
        {"2047 characters give three lines", std::string(2047, 'y'),
         {std::string(1023, 'y'), std::string(1023, 'y'), "y"}},
    };
    for (const auto& c : cases) EXPECT_EQ(AfsLines(c.data), c.lines) << c.what;
}

TEST(AfsRead, WellFormedFilesInEveryLineEnding) {
    for (const char* eol : {"\r", "\n", "\r\n"}) {
        AfsFilter read;
        // A failure prints the code of the first end character, 13 for CR as well as for CR LF,
        // and 10 for LF.
        ASSERT_EQ(ReadAfs(Sample(eol), read), AfsReadResult::Ok) << int(eol[0]);
        EXPECT_EQ(read, SampleFilter()) << int(eol[0]);
    }
}

TEST(AfsRead, LayoutVariants) {
    // The header and eight zeros, so each case begins with the first line of the red expression.
    const std::string head = "%RGB-1.0\r0\r0\r0\r0\r0\r0\r0\r0\r";
    const struct {
        const char* what;
        std::string data;
        std::string red, green, blue, alpha, category, title;
        std::string name1, name8;
    } cases[] = {
        {"split expressions are joined without separators",
         head + "(r+\rg)/2\r\rg\r\r\r\rb\rb\r\ra\r\rC\r\rT\r\rA\r\rX\r\r1:n\r\r", "(r+g)/2", "g", "bb", "a", "C", "T",
         "n", ""},
        {"several empty lines between blocks and fields",
         head + "r\r\r\r\rg\r\rb\r\ra\r\r\r\rC\r\r\r\rT\r\r", "r", "g", "b", "a", "C", "T", "", ""},
        {"a dash reads as empty", head + "r\r\rg\r\rb\r\ra\r\r-\r\r-\r\r", "r", "g", "b", "a", "", "", "", ""},
        {"a file ending after the expressions", head + "r\r\rg\r\rb", "r", "g", "b", "", "", "", "", ""},
        {"blanks after the colon are dropped, later ones kept",
         head + "r\r\rg\r\rb\r\ra\r\rC\r\rT\r\rA\r\rX\r\r1:   two  words \r\r2:\r\r3:\r\r4:\r\r5:\r\r6:\r\r7:\r\r8:x:y\r",
         "r", "g", "b", "a", "C", "T", "two  words ", "x:y"},
        {"a 1,023-character expression cut in two lines joins again",
         head + std::string(1500, 'r') + "\r\rg\r\rb\r\ra\r", std::string(1500, 'r'), "g", "b", "a", "", "", "", ""},
    };
    for (const auto& c : cases) {
        AfsFilter f;
        // Names from an earlier filter must be cleared when the file does not give them.
        f.names[0] = f.names[7] = "old";
        ASSERT_EQ(ReadAfs(c.data, f), AfsReadResult::Ok) << c.what;
        EXPECT_EQ(f.red, c.red) << c.what;
        EXPECT_EQ(f.green, c.green) << c.what;
        EXPECT_EQ(f.blue, c.blue) << c.what;
        EXPECT_EQ(f.alpha, c.alpha) << c.what;
        EXPECT_EQ(f.category, c.category) << c.what;
        EXPECT_EQ(f.title, c.title) << c.what;
        EXPECT_EQ(f.names[0], c.name1) << c.what;
        EXPECT_EQ(f.names[7], c.name8) << c.what;
    }
}

TEST(AfsRead, NumberLines) {
    const struct {
        std::string line;
        bool valid;
        int32_t value;
    } cases[] = {
        {"17", true, 17},      {"  17", true, 17},  {"+17", true, 17},     {"-5", true, 0},
        {"300", true, 255},    {"0", true, 0},      {"17 ", false, 0},     {"17x", false, 0},
        {"", false, 0},        {"x", false, 0},     {"1.5", false, 0},     {"99999999999", false, 0},
        {"- 5", false, 0},
    };
    for (const auto& c : cases) {
        AfsFilter f;
        // 42 occurs in no case, so finding it afterwards shows that the slider was not written.
        f.sliders[0] = 42;
        const AfsReadResult result = ReadAfs(WithNumberLine(c.line), f);
        EXPECT_EQ(result == AfsReadResult::Ok, c.valid) << '"' << c.line << '"';
        EXPECT_EQ(f.sliders[0], c.valid ? c.value : 42) << '"' << c.line << '"';
    }
}

TEST(AfsRead, FaultsKeepWhatWasReadBefore) {
    std::string noColon = Sample("\r");
    // Takes the colon out of the fourth name. The three names before it are still read, so name 3
    // changes from "old" to the sample's empty text.
    noColon.replace(noColon.find("4: Slider 4"), 11, "4 Slider 4");
    const struct {
        const char* what;
        std::string data;
        int32_t slider7;    // 99 when the numbers were not reached
        const char* red;    // "old" when the expressions were not reached
        const char* name3;  // the name of slider 3 after the read
    } cases[] = {
        {"empty file", "", 99, "old", "old"},
        {"wrong header", "%RGB-1.1\r1\r", 99, "old", "old"},
        {"header with trailing blank", "%RGB-1.0 \r", 99, "old", "old"},
        {"file ends in the numbers", "%RGB-1.0\r1\r2\r", 99, "old", "old"},
        {"name line without a colon", noColon, 255, "r+ctl(0)", ""},
    };
    for (const auto& c : cases) {
        AfsFilter f;
        // The last slider and the third name are marked to show how far the reader got. A result
        // of NotValid does not mean that the filter is unchanged.
        f.sliders[7] = 99;
        f.red = "old";
        f.names[2] = "old";
        EXPECT_EQ(ReadAfs(c.data, f), AfsReadResult::NotValid) << c.what;
        EXPECT_EQ(f.sliders[7], c.slider7) << c.what;
        EXPECT_EQ(f.red, c.red) << c.what;
        EXPECT_EQ(f.names[2], c.name3) << c.what;
    }
}

TEST(AfsWrite, ExactBytesAndRoundTrip) {
    AfsFilter f = SampleFilter();
    const std::string written = WriteAfs(f);
    // The writer ends lines with CR alone, whatever ending the file it came from had.
    EXPECT_EQ(written, Sample("\r"));
    EXPECT_EQ(written.find('\n'), std::string::npos);

    const struct {
        const char* what;
        AfsFilter filter;
    } cases[] = {
        {"sample", SampleFilter()},
        {"all empty fields", [] {
             AfsFilter e;
             e.sliders = {255, 0, 128, 1, 2, 3, 4, 5};
             return e;
         }()},
        {"long expression", [] {
             AfsFilter e;
             // Longer than two full lines, so the reader has to put the expression together again
             // from pieces.
             e.red = std::string(3000, 'r');
             e.names[7] = "last";
             return e;
         }()},
    };
    for (const auto& c : cases) {
        AfsFilter read;
        // Old values are planted so that empty texts must really be stored; skipping them would
        // leave "stale" and break the comparison.
        read.category = read.title = "stale";
        ASSERT_EQ(ReadAfs(WriteAfs(c.filter), read), AfsReadResult::Ok) << c.what;
        EXPECT_EQ(read, c.filter) << c.what;
    }
}

TEST(AfsWrite, LineBreaksInsideTextsDoNotEndTheirBlock) {
    AfsFilter f;
    // Left as they are, the two line ends would make an empty line, which closes red and turns
    // "+1" into the green expression. The writer puts one blank for each line end, with CR LF
    // counted once, hence two blanks in the result.
    f.red = "r\r\n\r\n+1";
    f.title = "two\nlines";
    f.names[0] = "a\rb";
    AfsFilter read;
    ASSERT_EQ(ReadAfs(WriteAfs(f), read), AfsReadResult::Ok);
    EXPECT_EQ(read.red, "r  +1");
    // Shows that the expression after red is still in its place.
    EXPECT_EQ(read.green, "g");
    EXPECT_EQ(read.title, "two lines");
    EXPECT_EQ(read.names[0], "a b");
}

}  // namespace
