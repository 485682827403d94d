// The component description parser: which descriptions are taken, what each
// field gives, and how the parameters' defaults are packed.
#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "comp_table.h"
#include "lang/lang.h"

namespace {

using Value = std::variant<int32_t, double>;

// The packed block the values should make: 4 bytes per int, 8 per double.
std::array<uint8_t, QXC_PARAM_VALUES> Packed(const std::vector<Value>& values) {
    // The block starts zeroed, so bytes behind the last value compare as zero. A parser that
    // leaves anything else in the unused tail fails the comparison even if every packed value is
    // right.
    std::array<uint8_t, QXC_PARAM_VALUES> block{};
    size_t at = 0;
    for (const Value& v : values) {
        // The literal's type picks the width: 10 becomes an int32_t and takes 4 bytes, while 10.0
        // becomes a double and takes 8. A real default must therefore be written with a decimal
        // point in the tables.
        if (const auto* i = std::get_if<int32_t>(&v)) {
            std::memcpy(block.data() + at, i, 4);
            at += 4;
        } else {
            double d = std::get<double>(v);
            // Values are packed without padding, so a double can land at an offset that is not a
            // multiple of 8. Copying the bytes avoids a misaligned store.
            std::memcpy(block.data() + at, &d, 8);
            at += 8;
        }
    }
    return block;
}

// Pads the listed kinds with zeros to all twelve parameters. Zero is also what an unknown letter
// gives, so {0, 9} means a first parameter without a kind followed by a window. More than twelve
// kinds would write past the array.
std::array<uint8_t, 12> Kinds(std::vector<uint8_t> kinds) {
    std::array<uint8_t, 12> out{};
    for (size_t i = 0; i < kinds.size(); ++i) out[i] = kinds[i];
    return out;
}

// The language's message table for one test, put back afterwards.
class ScopedMessages {
public:
    // Points the global tables at this object's own vectors, so the object has to stay in place
    // while it is active. The old pointers are saved before the body replaces them. Keys and texts
    // pair up by index.
    ScopedMessages(std::vector<std::string> keys, std::vector<std::string> texts)
        : keys_(std::move(keys)), texts_(std::move(texts)), oldKeys_(MessageKeys), oldTexts_(MessageTexts) {
        MessageKeys = &keys_;
        MessageTexts = &texts_;
    }
    // The body runs before the members are destroyed, so the globals never point at dead vectors.
    // Nested scopes unwind correctly because each one restores what it found.
    ~ScopedMessages() {
        MessageKeys = oldKeys_;
        MessageTexts = oldTexts_;
    }

private:
    std::vector<std::string> keys_, texts_;
    // Borrowed pointers to the previous tables, never deleted here.
    std::vector<std::string>*oldKeys_, *oldTexts_;
};

// Fields a case leaves out keep these defaults, which are also what an accepted description
// without that field must give, such as help context 100. Rejected cases fill in only the first
// three fields.
struct DescriptionCase {
    const char* what;
    std::string text;
    bool accepted;
    float version = 0;
    std::string helpFile;
    int helpContext = 100;
    std::string options;
    // The numbers as stored in the entry: 1 integer, 2 real, 3 button, 4 check box, 5 slider, 6
    // list, 7 colour, 8 position, 9 window, 0 none.
    std::vector<uint8_t> kinds;
    // Only parameters that contribute bytes are listed, so this can be shorter than kinds.
    std::vector<Value> defaults;
};

TEST(CompDescriptionTest, DescriptionsGiveTheirFieldsKindsAndPackedDefaults) {
    // A parameter without a usable default adds no bytes, and the next one moves up. "C,Sharpen,"
    // packs a 0, so the following 7 sits at offset 4; "C,Sharpen,yes" packs nothing, so the 7 sits
    // at offset 0. In "every kind in turn" the real fills bytes 0 to 7, then list, colour,
    // position, window and slider start at 8, 12, 16, 20 and 24, while the button and the X line
    // add none. The X line has kind 0 but does not stop the parsing, unlike an empty or
    // two-character line.
    const DescriptionCase cases[] = {
        {"version below 2", "Ver=1.5\rName=Old\r", false},
        {"no version", "Name=None\r", false},
        {"empty version", "Ver=\rName=None\r", false},
        {"version not a number", "Ver=two\r", false},
        {"version with trailing text", "Ver=2.0beta\r", false},
        {"version 2", "Ver=2\rName=Two\r", true, 2.0f},
        {"version 2.00", "Ver=2.00\rName=Two\r", true, 2.0f},
        {"version 3.25 with blanks", "Ver= 3.25 \r", true, 3.25f},
        {"help with context", "Ver=2\rHelp=effects.hlp,1200\r", true, 2.0f, "effects.hlp", 1200},
        {"bare help name is upper-cased", "Ver=2\rHelp=effects.hlp\r", true, 2.0f, "EFFECTS.HLP", 100},
        {"help context not a number", "Ver=2\rHelp=effects.hlp,12a\r", false},
        {"help context missing", "Ver=2\rHelp=effects.hlp,\r", false},
        {"options", "Ver=2\rOpt=PWU\r", true, 2.0f, "", 100, "PWU"},
        {"integer with level and numbers", "Ver=2\rPar1=I2,Radius,1,100,10\r", true, 2.0f, "", 100, "", {1}, {10}},
        {"integer without numbers keeps its kind but no bytes",
         "Ver=2\rPar1=I2,Radius\rPar2=S,Amount,0,255,128\r", true, 2.0f, "", 100, "", {1, 5}, {128}},
        {"empty third line stops the parameters",
         "Ver=2\rPar1=C,Keep,1\rPar2=G,Window,2\rPar3=\rPar4=I,Late,1,9,5\rPar5=I,Later,1,9,6\r", true, 2.0f, "",
         100, "", {4, 9}, {1, 2}},
        {"two-character line stops the parameters", "Ver=2\rPar1=C1\rPar2=I,Late,1,9,5\r", true, 2.0f, "", 100, "",
         {}, {}},
        {"check box with an empty rest", "Ver=2\rPar1=C,Sharpen,\rPar2=I,Size,1,9,7\r", true, 2.0f, "", 100, "",
         {4, 1}, {0, 7}},
        {"check box whose rest is no number", "Ver=2\rPar1=C,Sharpen,yes\rPar2=I,Size,1,9,7\r", true, 2.0f, "",
         100, "", {4, 1}, {7}},
        {"every kind in turn",
         "Ver=2\rPar1=F,Gamma,2,0.1,0.1,5,1.5\rPar2=B,Reset\rPar3=L,Mode,3,One,Two,Three,2\r"
         "Par4=O,Tint,FF8000\rPar5=P,Centre,32768,65535\rPar6=G,Other,3\rPar7=X,Odd,1\rPar8=S,Mix,0,9,4\r",
         true, 2.0f, "", 100, "", {2, 3, 6, 7, 8, 9, 0, 5},
         {1.5, 2, 0xFF8000, int32_t(32768u | 65535u << 16), 3, 4}},
        {"list without a count is no parameter", "Ver=2\rPar1=L,Mode,many,A,B,1\rPar2=G,W,1\r", true, 2.0f, "", 100,
         "", {0, 9}, {1}},
        {"list without its default keeps its kind", "Ver=2\rPar1=L,Mode,2,A,B\rPar2=G,W,1\r", true, 2.0f, "", 100,
         "", {6, 9}, {1}},
        {"list with fewer items than its count", "Ver=2\rPar1=L,Mode,5,A,B,1\rPar2=G,W,2\r", true, 2.0f, "", 100,
         "", {6, 9}, {2}},
        {"twelve reals fill the block",
         "Ver=2\rPar1=F,a,1,1,0,9,1\rPar2=F,a,1,1,0,9,2\rPar3=F,a,1,1,0,9,3\rPar4=F,a,1,1,0,9,4\r"
         "Par5=F,a,1,1,0,9,5\rPar6=F,a,1,1,0,9,6\rPar7=F,a,1,1,0,9,7\rPar8=F,a,1,1,0,9,8\r"
         "Par9=F,a,1,1,0,9,9\rPar10=F,a,1,1,0,9,10\rPar11=F,a,1,1,0,9,11\rPar12=F,a,1,1,0,9,12.5\r",
         true, 2.0f, "", 100, "", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
         {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.5}},
    };
    // Empty tables keep translations out of the results. Otherwise the upper-cased help name could
    // be looked up and replaced.
    ScopedMessages none({}, {});
    for (const DescriptionCase& c : cases) {
        SCOPED_TRACE(c.what);
        QXCDSTR entry;
        // A non-zero fill shows that parsing overwrites the whole value block, including the tail
        // behind the last default.
        entry.values.fill(0xAA);
        ASSERT_EQ(ParseCompDescription(c.text, entry), c.accepted);
        // After a rejection the entry's contents are not checked, so the test sets no rule for
        // them.
        if (!c.accepted) continue;
        // Exact comparison works because 2 and 3.25 have exact binary forms.
        EXPECT_EQ(entry.version, c.version);
        EXPECT_EQ(entry.helpFile, c.helpFile);
        EXPECT_EQ(entry.helpContext, c.helpContext);
        EXPECT_EQ(entry.options, c.options);
        EXPECT_EQ(entry.kinds, Kinds(c.kinds));
        EXPECT_EQ(entry.defaults, Packed(c.defaults));
        // The current values start out as a copy of the defaults, byte for byte.
        EXPECT_EQ(entry.values, entry.defaults);
    }
}

TEST(CompDescriptionTest, FieldsAndParameterLinesAreReadUpToTheirCarriageReturn) {
    // Lines end in CR LF here, so each key after the first follows a line feed, which must not
    // leak into a value. The last line has no terminator and runs to the end of the text.
    const std::string text =
        "Ver=2\r\nName=Ripple\r\nCopyright=(c) Someone\r\nContact=a@b.c\r\nIcon=RIPPLE\r\n"
        "Par1=I,Waves,1,20,4\r\nPar2=S1,Depth,0,255,30\r\nPar3=\r\nPar4=C,Late,1";
    QXCDSTR entry;
    std::string icon;
    // The icon name comes back through the optional third argument, not through the entry.
    ASSERT_TRUE(ParseCompDescription(text, entry, &icon));
    EXPECT_EQ(entry.name, "Ripple");
    EXPECT_EQ(entry.copyright, "(c) Someone");
    EXPECT_EQ(entry.contact, "a@b.c");
    EXPECT_EQ(icon, "RIPPLE");
    // The array counts from zero, so Par1 is at index 0.
    EXPECT_EQ(entry.parLines[0], "I,Waves,1,20,4");
    EXPECT_EQ(entry.parLines[1], "S1,Depth,0,255,30");
    // Lines after the stop count as absent, also for the dialog's rows.
    EXPECT_EQ(entry.parLines[3], "");
    // The plain field lookup knows nothing of the stop at the empty Par3 and still finds this
    // line, whereas the parsed entry shows it as empty.
    EXPECT_EQ(CompDescField(text, "Par4="), "C,Late,1");
    EXPECT_EQ(CompDescField(text, "Missing="), "");
    EXPECT_EQ(CompDescField(text, "name="), "");  // keys are case-sensitive
}

struct ParamCase {
    const char* line;
    CompParamKind kind;
    // In these cases a parameter without a row also has size 0. The reverse does not hold: a
    // button has a row but no value bytes.
    bool hasRow;
    int level;
    std::string caption;
    // The text behind the second comma, kept verbatim with its blanks. With only one comma there
    // is no caption and everything behind it lands here, as with "B,Reset".
    std::string rest;
    int size;
    std::vector<Value> packed;
};

TEST(CompDescriptionTest, ParameterLinesGiveKindRowAndValueBytesByOneRule) {
    // A kind's numbers must all be readable for a row to appear: 99999999999 does not fit an
    // int32_t and "inf" is refused, so both lose row and bytes. Text behind the slider's last
    // number is tolerated, as in "128 extra". Colours are hexadecimal and keep 24 bits, so
    // FFFFFFFF gives 0xFFFFFF. A position holds its first number in the low half and the second in
    // the high half: 65535,1 packs as 0x0001FFFF.
    const ParamCase cases[] = {
        {"I2,Radius,1,100,10", KindInteger, true, 2, "Radius", "1,100,10", 4, {10}},
        {"I2,Radius", KindInteger, false, 2, "", "Radius", 0, {}},
        {"I,Radius,1,100", KindInteger, false, 0, "Radius", "1,100", 0, {}},
        {"I,Radius,1, 100, -10", KindInteger, true, 0, "Radius", "1, 100, -10", 4, {-10}},
        {"I,Radius,1,100,-10", KindInteger, true, 0, "Radius", "1,100,-10", 4, {-10}},
        {"I,Big,1,99999999999,5", KindInteger, false, 0, "Big", "1,99999999999,5", 0, {}},
        {"S,Amount, 0,255,128 extra", KindSlider, true, 0, "Amount", " 0,255,128 extra", 4, {128}},
        {"F,Gamma,2,0.1,0.1,5,1.5", KindReal, true, 0, "Gamma", "2,0.1,0.1,5,1.5", 8, {1.5}},
        {"F,Gamma,2,0.1,0.1,5", KindReal, false, 0, "Gamma", "2,0.1,0.1,5", 0, {}},
        {"F,Gamma,2,0.1,0.1,5,inf", KindReal, false, 0, "Gamma", "2,0.1,0.1,5,inf", 0, {}},
        {"F,Gamma,2,0.5,-1,0,-2.5e-1", KindReal, true, 0, "Gamma", "2,0.5,-1,0,-2.5e-1", 8, {-0.25}},
        {"B,Reset", KindButton, true, 0, "", "Reset", 0, {}},
        {"B,Go,Start now", KindButton, true, 0, "Go", "Start now", 0, {}},
        {"C,Sharpen,", KindCheck, true, 0, "Sharpen", "", 4, {0}},
        {"C,Sharpen,  ", KindCheck, true, 0, "Sharpen", "  ", 4, {0}},
        {"C,Sharpen,1", KindCheck, true, 0, "Sharpen", "1", 4, {1}},
        {"C,Sharpen,on", KindCheck, false, 0, "Sharpen", "on", 0, {}},
        {"C,Sharpen", KindCheck, false, 0, "", "Sharpen", 0, {}},
        {"L,Mode,3,One,Two,Three,2", KindList, true, 0, "Mode", "3,One,Two,Three,2", 4, {2}},
        {"L,Mode,x,One", KindNone, false, 0, "Mode", "x,One", 0, {}},
        {"L,Mode,0,1", KindList, false, 0, "Mode", "0,1", 0, {}},
        {"L,Mode,-3,1", KindList, false, 0, "Mode", "-3,1", 0, {}},
        {"O,Tint,FF8000", KindColour, true, 0, "Tint", "FF8000", 4, {0xFF8000}},
        {"O,Tint,0x00ff00", KindColour, true, 0, "Tint", "0x00ff00", 4, {0x00FF00}},
        {"O,Tint,FFFFFFFF", KindColour, true, 0, "Tint", "FFFFFFFF", 4, {0xFFFFFF}},
        {"O,Tint,red", KindColour, false, 0, "Tint", "red", 0, {}},
        {"P,Centre,32768,65535", KindPosition, true, 0, "Centre", "32768,65535", 4,
         {int32_t(32768u | 65535u << 16)}},
        {"P,Centre,65535,1", KindPosition, true, 0, "Centre", "65535,1", 4, {int32_t(65535u | 1u << 16)}},
        {"P,Centre,5", KindPosition, false, 0, "Centre", "5", 0, {}},
        {"G,Other,3", KindWindow, true, 0, "Other", "3", 4, {3}},
        {"G,Other,", KindWindow, false, 0, "Other", "", 0, {}},
        {"X,Odd,1", KindNone, false, 0, "Odd", "1", 0, {}},
        {"I,,", KindInteger, false, 0, "", "", 0, {}},
        {"Ixy", KindInteger, false, 0, "", "", 0, {}},
        {"I1", KindNone, false, 0, "", "", 0, {}},
    };
    for (const ParamCase& c : cases) {
        SCOPED_TRACE(c.line);
        CompParam p = ParseCompParam(c.line);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.hasRow, c.hasRow);
        EXPECT_EQ(p.level, c.level);
        EXPECT_EQ(p.caption, c.caption);
        EXPECT_EQ(p.rest, c.rest);
        EXPECT_EQ(p.ValueSize(), c.size);
        // A fresh zeroed block per case shows that PackDefault writes nothing visible for a size
        // of 0, and nothing behind the value otherwise.
        std::array<uint8_t, QXC_PARAM_VALUES> block{};
        p.PackDefault(block.data());
        EXPECT_EQ(block, Packed(c.packed));
    }
}

TEST(CompDescriptionTest, ListItemsAndRealFieldsAreKeptForTheRows) {
    CompParam list = ParseCompParam("L,Mode,3,One,Two,Three,2");
    // Neither the leading count nor the trailing default becomes an item.
    EXPECT_EQ(list.items, (std::vector<std::string>{"One", "Two", "Three"}));
    CompParam real = ParseCompParam("F,Gamma,3,0.25,-1.5,4,2");
    // A real line reads decimals, increment, minimum, maximum and default, in that order.
    EXPECT_EQ(real.decimals, 3);
    EXPECT_EQ(real.increment, 0.25);
    EXPECT_EQ(real.realMin, -1.5);
    EXPECT_EQ(real.realMax, 4.0);
    EXPECT_EQ(real.realDefault, 2.0);
    // Range ends are plain integers, not limited to 0 to 255.
    CompParam range = ParseCompParam("S,Mix,-5,300,7");
    EXPECT_EQ(range.minimum, -5);
    EXPECT_EQ(range.maximum, 300);
}

TEST(CompDescriptionTest, DisplayTextsComeFromTheLanguageWhenItHasThem) {
    // A key is the text with a tilde in front. "~Tilde" would need the key "~~Tilde", so it comes
    // back unchanged.
    ScopedMessages messages({"~Photo Effects", "~EFFECTS.HLP", "~Empty"}, {"Fotoeffekte", "effekte.hlp", ""});
    const std::pair<std::string, std::string> cases[] = {
        {"Photo Effects", "Fotoeffekte"},
        {"photo effects", "photo effects"},  // keys are exact
        {"Blur", "Blur"},
        {"Empty", "Empty"},  // an empty translation reads as missing
        {"~Tilde", "~Tilde"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(CompDescText(text), shown) << text;

    QXCDSTR entry;
    // The bare name is upper-cased first and then looked up, which is why the table's key is in
    // capitals.
    ASSERT_TRUE(ParseCompDescription("Ver=2\rHelp=effects.hlp\r", entry));
    EXPECT_EQ(entry.helpFile, "effekte.hlp");
    ASSERT_TRUE(ParseCompDescription("Ver=2\rHelp=effects.hlp,7\r", entry));
    EXPECT_EQ(entry.helpFile, "effects.hlp");  // a name with a context is taken unchanged
}

TEST(CompDescriptionTest, NumbersReadTheSameUnderACommaDecimalLocale) {
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // A later setlocale call may overwrite the string behind the returned pointer, so the name is
    // copied before any locale is tried.
    std::string saved = before ? before : "C";
    // Locale names differ between platforms; the first one that can be set is used. A failed
    // attempt leaves the locale as it was.
    const char* names[] = {"German", "de-DE", "de_DE", "French"};
    const char* set = nullptr;
    for (const char* name : names)
        if ((set = std::setlocale(LC_NUMERIC, name))) break;
    if (!set) GTEST_SKIP() << "no locale with a decimal comma here";
    // Copied for the same reason: restoring the locale may change what localeconv points to.
    std::string separator = std::localeconv()->decimal_point;
    QXCDSTR entry;
    // The result is kept rather than asserted here, because a failing ASSERT would return with the
    // comma locale still set. A locale-dependent reader would stop at the point, leaving ".5" as
    // trailing text behind the version.
    bool accepted = ParseCompDescription("Ver=2.5\rPar1=F,Gamma,2,0.1,0.1,5,1.75\r", entry);
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (separator != ",") GTEST_SKIP() << "the locale keeps the point";
    ASSERT_TRUE(accepted);
    EXPECT_EQ(entry.version, 2.5f);
    EXPECT_EQ(entry.defaults, Packed({1.75}));
}

}  // namespace
