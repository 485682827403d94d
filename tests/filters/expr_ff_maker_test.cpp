// The plug-in maker's splice into a component template.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ff_maker.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A template: head, markers where asked, and a reserved tail of `room` bytes.
std::vector<uint8_t> Template(const std::string& head, size_t room) {
    // The appended marker is the last one and starts at head.size(), even when head contains FFCD
    // itself. room counts only the bytes after its four letters.
    std::vector<uint8_t> t = Bytes(head + "FFCD");
    // The filler runs through the seven characters from '.' to '4', so it cannot form a marker,
    // and tail bytes that moved by one place would no longer compare equal.
    for (size_t i = 0; i < room; ++i) t.push_back(uint8_t('.' + i % 7));
    return t;
}

// Lowest byte first: 03 00 00 00 reads as 3. The caller must make sure that at + 3 is inside the
// vector.
uint32_t LE32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The four sizes 3, 2, 1 and 4 all differ, so lengths written in the wrong order show up in the
// test.
struct Blocks {
    std::vector<uint8_t> prologue = Bytes("PRO"), red = Bytes("RR"), green = Bytes("G"), blue = Bytes("BBBB");
    // The spans point into this object's own vectors, so the object has to outlive every use of
    // them.
    std::array<std::span<const uint8_t>, 4> spans() const { return {prologue, red, green, blue}; }
};

TEST(ComponentDescription, LinesAndSanitising) {
    const struct {
        const char* what;
        ComponentText text;
        std::string expected;
    } cases[] = {
        {"no named sliders writes no parameters", {"T", "A", "C", {}, {}},
         "Ver=2.00\rName=T\rCopyright=C\rContact=A\rOpt=PW\r"},
        {"named sliders, the unnamed ones hidden with their values",
         {"T", "A", "C", {"", "Size", "", "", "", "", "", "Last"}, {1, 2, 3, 4, 5, 6, 7, 255}},
         "Ver=2.00\rName=T\rCopyright=C\rContact=A\rOpt=PW\rPar1=S9,,0,255,1\rPar2=S,Size,0,255,2\r"
         "Par3=S9,,0,255,3\rPar4=S9,,0,255,4\rPar5=S9,,0,255,5\rPar6=S9,,0,255,6\rPar7=S9,,0,255,7\r"
         "Par8=S,Last,0,255,255\r"},
        {"the second slider alone", {"T", "A", "C", {"", "Gain", "", "", "", "", "", ""}, {4, 5, 6}},
         "Ver=2.00\rName=T\rCopyright=C\rContact=A\rOpt=PW\rPar1=S9,,0,255,4\rPar2=S,Gain,0,255,5\r"
         "Par3=S9,,0,255,6\rPar4=S9,,0,255,0\rPar5=S9,,0,255,0\rPar6=S9,,0,255,0\rPar7=S9,,0,255,0\r"
         "Par8=S9,,0,255,0\r"},
        {"commas and line ends become blanks",
         {"a,b", "x\ry", "c\nd", {"p,q\r\n", "", "", "", "", "", "", ""}, {9}},
         "Ver=2.00\rName=a b\rCopyright=c d\rContact=x y\rOpt=PW\rPar1=S,p q  ,0,255,9\rPar2=S9,,0,255,0\r"
         "Par3=S9,,0,255,0\rPar4=S9,,0,255,0\rPar5=S9,,0,255,0\rPar6=S9,,0,255,0\rPar7=S9,,0,255,0\r"
         "Par8=S9,,0,255,0\r"},
    };
    for (const auto& c : cases) EXPECT_EQ(ComponentDescription(c.text), c.expected) << c.what;
}

TEST(MakeComponent, SplicesAfterTheLastMarker) {
    const Blocks blocks;
    const ComponentText text{"Tt", "Au", "Co", {"S1", "", "", "", "", "", "", ""}, {77}};
    const std::string description = ComponentDescription(text);
    // Marker (4 bytes) and four 4-byte lengths make 20, followed by the blocks of 3, 2, 1 and 4
    // bytes and then the description.
    const size_t insert = 20 + 3 + 2 + 1 + 4 + description.size();

    const struct {
        const char* what;
        std::string head;
        size_t room;
    } cases[] = {
        {"one marker", "MZhead", 400},
        {"marker twice: the last one counts", "MZ..FFCD..FFCD-code", 400},
        {"marker at the very start", "", 300},
        {"room exactly the insert", "MZ", insert - 4},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> t = Template(c.head, c.room);
        // For the head that brings two markers of its own, p is 19, the place of the third one,
        // which Template appended.
        const size_t p = c.head.size();
        ASSERT_EQ(LastTemplateMarker(t), p) << c.what;
        const std::vector<uint8_t> out = MakeComponent(t, blocks.spans(), text);
        // The insert overwrites reserved bytes and never lengthens the template.
        ASSERT_EQ(out.size(), t.size()) << c.what;
        EXPECT_TRUE(std::equal(t.begin(), t.begin() + ptrdiff_t(p), out.begin())) << c.what;
        // The marker turns to lower case, which MakeComponent does not accept as a marker, as the
        // refusal test below shows.
        EXPECT_EQ(std::string(out.begin() + ptrdiff_t(p), out.begin() + ptrdiff_t(p + 4)), "ffcd") << c.what;
        EXPECT_EQ(LE32(out, p + 4), 3u) << c.what;
        EXPECT_EQ(LE32(out, p + 8), 2u) << c.what;
        EXPECT_EQ(LE32(out, p + 12), 1u) << c.what;
        EXPECT_EQ(LE32(out, p + 16), 4u) << c.what;
        EXPECT_EQ(std::string(out.begin() + ptrdiff_t(p + 20), out.begin() + ptrdiff_t(p + 30)), "PRORRGBBBB") << c.what;
        EXPECT_EQ(std::string(out.begin() + ptrdiff_t(p + 30), out.begin() + ptrdiff_t(p + insert)), description)
            << c.what;
        // Bytes behind the insert stay as they were. With room of insert - 4 this range is empty,
        // because the insert ends exactly at the template's end.
        EXPECT_TRUE(std::equal(t.begin() + ptrdiff_t(p + insert), t.end(), out.begin() + ptrdiff_t(p + insert)))
            << c.what;
    }
}

TEST(MakeComponent, RefusesTemplatesThatCannotTakeTheFilter) {
    const Blocks blocks;
    const ComponentText text{"T", "A", "C", {}, {}};
    // The description here has 45 bytes, so the insert takes 75. A room of insert - 5 leaves 74
    // bytes from the marker on, one too few.
    const size_t insert = 20 + 10 + ComponentDescription(text).size();
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty template", {}},
        {"no marker", Bytes(std::string(500, 'x'))},
        {"lower-case marker only", Bytes("ffcd" + std::string(500, 'x'))},
        {"marker cut at the end", Bytes(std::string(500, 'x') + "FFC")},
        {"tail one byte too short", Template("MZ", insert - 5)},
        {"room only before an earlier marker", [] {
             // The first marker has ample room behind it, but the last one counts, and nothing
             // follows that one.
             std::vector<uint8_t> t = Template("MZ", 500);
             const std::string last = "FFCD";
             t.insert(t.end(), last.begin(), last.end());
             return t;
         }()},
    };
    for (const auto& c : cases) EXPECT_THROW(MakeComponent(c.bytes, blocks.spans(), text), EComponentTemplate) << c.what;
}

}  // namespace
