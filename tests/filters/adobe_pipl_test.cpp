// The description readers on crafted byte arrays: whole lists, damaged ones,
// and the older block's reading steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "adobe_pipl.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, whatever the machine's own byte order: 0x01020304 goes in as 04 03 02 01. The
// header fields, the keys and the lengths in the crafted lists are written this way.
void PutU32(Bytes& b, uint32_t v) {
    for (int s = 0; s < 32; s += 8) b.push_back(uint8_t(v >> s));
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The vector is first filled with the length and then all but its first byte is overwritten, so
// "Soft" becomes 4, 'S', 'o', 'f', 't'. The length has to fit in one byte, so texts stay below 256
// characters.
Bytes Counted(const std::string& s) {
    Bytes b(s.size() + 1, uint8_t(s.size()));
    std::copy(s.begin(), s.end(), b.begin() + 1);
    return b;
}

// The empty text still gives one byte, the terminator. The older block's "empty category" case
// relies on that.
Bytes Zeroed(const std::string& s) {
    Bytes b = Text(s);
    b.push_back(0);
    return b;
}

// The two defaults let most cases write just a key and its data. A case sets the vendor or the
// claimed length only to make that one field wrong, while the data itself stays whole.
struct Property {
    uint32_t key;
    Bytes data;
    uint32_t vendor = pipl::Vendor;
    // The length the property claims; its data's length when negative.
    int64_t claimed = -1;
};

// A list as a module stores it: the header with `count` (the number of
// properties when negative), then each property padded to four bytes.
Bytes List(const std::vector<Property>& props, int64_t count = -1) {
    // Two bytes, an unused four-byte zero and the count make 10 bytes, which is why properties
    // start at offsets that leave 2 when divided by four.
    Bytes b{1, 0};
    PutU32(b, 0);
    // The count is held in 64 bits so that 0xFFFFFFFF stays a positive number here and is written
    // as it is. In 32 bits it would turn into -1 and mean "use the real number".
    PutU32(b, uint32_t(count < 0 ? int64_t(props.size()) : count));
    for (const Property& p : props) {
        PutU32(b, p.vendor);
        PutU32(b, p.key);
        PutU32(b, 0);
        // A false length changes this field alone. The bytes that follow are still the true data,
        // so a claim of 400 for five bytes points past the end of the list.
        PutU32(b, uint32_t(p.claimed < 0 ? int64_t(p.data.size()) : p.claimed));
        b.insert(b.end(), p.data.begin(), p.data.end());
        while (b.size() % 4 != 2) b.push_back(0);  // the header is 10 bytes
    }
    return b;
}

Property FilterKind() { return {pipl::Kind, Text("MFB8")}; }

// The texts are expected for unusable descriptions too: a well-formed list that lacks a kind still
// reports the entry point and the name it holds, whereas a damaged one reports nothing.
struct PiplCase {
    const char* what;
    Bytes bytes;
    bool usable;
    std::string entry, name, category;
};

const std::set<std::string> Exported{"Run", "Run32", "Other"};

// A usable filter needs the filter kind and an entry point the module exports; name and category
// may be missing. A list that breaks off before the four keys are known loses even the values read
// so far, as in "count larger than the properties", where the valid "Run" is not reported.
TEST(AdobePipl, ReadsListsAndRefusesWhatIsNotAUsableFilter) {
    const Property name{pipl::Name, Counted("Soft")};
    const Property category{pipl::Category, Counted("Blur")};
    const Property entry{pipl::EntryX64, Zeroed("Run")};
    Bytes full = List({FilterKind(), category, name, entry});
    Bytes shortTail = List({FilterKind(), category, entry, {pipl::Name, Counted("Soft")}});
    // Counted("Soft") is 5 bytes and gets 3 of padding, so cutting 3 leaves the data complete and
    // removes nothing but the filling.
    shortTail.resize(shortTail.size() - 3);  // the last property's padding is missing
    const PiplCase cases[] = {
        {"whole filter", full, true, "Run", "Soft", "Blur"},
        {"kind is not a filter", List({{pipl::Kind, Text("MAB8")}, name, entry}), false, "Run", "Soft", ""},
        {"kind shorter than a code", List({{pipl::Kind, Text("MF")}, name, entry}), false, "Run", "Soft", ""},
        {"no kind at all", List({name, entry}), false, "Run", "Soft", ""},
        {"no name", List({FilterKind(), entry}), true, "Run", "", ""},
        {"entry point not exported", List({FilterKind(), name, {pipl::EntryX64, Zeroed("Gone")}}), false, "",
         "Soft", ""},
        {"no entry point", List({FilterKind(), name}), false, "", "Soft", ""},
        {"32-bit key only", List({FilterKind(), {pipl::EntryX86, Zeroed("Run32")}}), true, "Run32", "", ""},
        {"x64 key wins over an earlier 32-bit one",
         List({FilterKind(), {pipl::EntryX86, Zeroed("Run32")}, {pipl::EntryX64, Zeroed("Other")}}), true, "Other",
         "", ""},
        {"unexported x64 key falls back to the 32-bit one",
         List({FilterKind(), {pipl::EntryX64, Zeroed("Gone")}, {pipl::EntryX86, Zeroed("Run32")}}), true, "Run32",
         "", ""},
        {"entry name without terminator", List({FilterKind(), {pipl::EntryX64, Text("Run")}}), true, "Run", "", ""},
        {"other vendor ignored",
         List({FilterKind(), {pipl::Name, Counted("Wrong"), FourCC("ABCD")}, name, entry}), true, "Run", "Soft",
         ""},
        {"counted name longer than its property", List({FilterKind(), {pipl::Name, {9, 'S', 'o'}}, entry}), true,
         "Run", "", ""},
        {"empty counted name", List({FilterKind(), {pipl::Name, {}}, entry}), true, "Run", "", ""},
        {"property longer than the data", List({FilterKind(), entry, {pipl::Name, Counted("Soft"), pipl::Vendor, 400}}),
         false, "", "", ""},
        {"length near 4 GiB", List({FilterKind(), entry, {pipl::Name, Counted("Soft"), pipl::Vendor, 0xFFFFFFFF}}),
         false, "", "", ""},
        {"count larger than the properties", List({FilterKind(), entry}, 5), false, "", "", ""},
        {"count of 4 billion stops once all four are known", List({FilterKind(), category, name, entry}, 0xFFFFFFFF),
         true, "Run", "Soft", "Blur"},
        {"count smaller than the properties", List({FilterKind(), name, entry}, 2), false, "", "Soft", ""},
        {"last property's padding missing", shortTail, true, "Run", "Soft", "Blur"},
        {"shorter than the header", Bytes{1, 0, 0, 0, 0, 0, 1, 0, 0}, false, "", "", ""},
        {"empty", Bytes{}, false, "", "", ""},
    };
    for (const PiplCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The lookup answers whether the module exports a name. "Gone" is not in the set, which
        // makes the reader drop that entry point or go on to the 32-bit one.
        const PlugInDescription d = ReadPipl(c.bytes, [](const std::string& n) { return Exported.count(n) > 0; });
        EXPECT_EQ(d.Usable(), c.usable);
        EXPECT_EQ(d.entryPoint, c.entry);
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.category, c.category);
    }
}

// The lookup records each name it is asked for, so the test sees both that the later name is
// ignored and that the entry point is looked up a single time.
TEST(AdobePipl, StopsOnceAllFourKeysAreFound) {
    // A second name after the four would replace the first if the walk went on.
    std::vector<std::string> asked;
    const Bytes list = List({FilterKind(), {pipl::Category, Counted("Blur")}, {pipl::Name, Counted("Soft")},
                             {pipl::EntryX64, Zeroed("Run")}, {pipl::Name, Counted("Late")}});
    const PlugInDescription d = ReadPipl(list, [&](const std::string& n) {
        asked.push_back(n);
        return true;
    });
    EXPECT_EQ(d.name, "Soft");
    EXPECT_EQ(asked, std::vector<std::string>{"Run"});
}

// The uncut list has 94 bytes: 10 for the header, then 20, 20, 24 and 20 for the properties. The
// loop tries the lengths 0 to 93.
TEST(AdobePipl, EveryCutOfAGoodListIsRefused) {
    // The entry point comes early, so a cut that keeps it still leaves a
    // damaged list; the last property (a length byte and "Dim") needs no
    // padding, so no shorter copy holds all of it.
    const Bytes good = List({FilterKind(), {pipl::EntryX64, Zeroed("Run")}, {pipl::Category, Counted("Blur")},
                             {pipl::Name, Counted("Dim")}});
    // Accepting any name rules out the export lookup as a reason for refusal, so a refused cut is
    // refused for its damage.
    const auto any = [](const std::string&) { return true; };
    // Without this check the loop would also pass if the list were unusable from the start.
    ASSERT_TRUE(ReadPipl(good, any).Usable());
    for (size_t n = 0; n < good.size(); ++n) {
        const Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        EXPECT_FALSE(ReadPipl(cut, any).Usable()) << "cut to " << n << " bytes";
    }
}

// The expected name is "module" wherever the block yields none, because that is the fallback the
// test hands to the reader. A missing category has no such fallback and stays empty.
struct PimiCase {
    const char* what;
    Bytes bytes;
    std::string category, name;
};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// The steps are a word 3 and the category, then optionally a block led by a word 4, optionally a
// single byte, and at last another word 3 with the name. A first word other than 3 ends the
// reading at once, so the later "Legacy" is not found either. A text without terminator runs to
// the end of the data.
TEST(AdobePimi, ReadsCategoryAndNameByItsSteps) {
    const Bytes three{3, 0}, four{4, 0};
    // The filler differs from 3 and 4, so a reader that skips too few bytes lands on 0xEE and
    // cannot take it for the word that leads the name.
    const Bytes block = Concat({four, Bytes(16, 0xEE)});  // 18 bytes in all
    const PimiCase cases[] = {
        {"category and name", Concat({three, Zeroed("Old"), three, Zeroed("Legacy")}), "Old", "Legacy"},
        {"block of 18 bytes before the name", Concat({three, Zeroed("Old"), block, three, Zeroed("Legacy")}), "Old",
         "Legacy"},
        {"one byte before the name", Concat({three, Zeroed("Old"), Bytes{0x55}, three, Zeroed("Legacy")}), "Old",
         "Legacy"},
        {"block and one byte", Concat({three, Zeroed("Old"), block, Bytes{0x55}, three, Zeroed("Legacy")}), "Old",
         "Legacy"},
        {"no name word", Concat({three, Zeroed("Old"), Bytes{9, 9, 9, 9}}), "Old", "module"},
        {"first word not 3", Concat({four, Zeroed("Old"), three, Zeroed("Legacy")}), "", "module"},
        {"empty category", Concat({three, Zeroed(""), three, Zeroed("Legacy")}), "", "Legacy"},
        {"name without terminator", Concat({three, Zeroed("Old"), three, Text("Leg")}), "Old", "Leg"},
        {"category runs to the end", Concat({three, Text("Old")}), "Old", "module"},
        {"block cut short", Concat({three, Zeroed("Old"), four, Bytes(3, 0)}), "Old", "module"},
        {"one byte", Bytes{3}, "", "module"},
        {"empty", Bytes{}, "", "module"},
    };
    for (const PimiCase& c : cases) {
        SCOPED_TRACE(c.what);
        const PimiTexts t = ReadPimi(c.bytes, "module");
        EXPECT_EQ(t.category, c.category);
        EXPECT_EQ(t.name, c.name);
    }
}

}  // namespace
