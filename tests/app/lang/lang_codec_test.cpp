#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "lang/lang_codec.h"

namespace {

std::vector<uint8_t> File(uint32_t n, std::vector<uint8_t> rest) {
    std::vector<uint8_t> f{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    f.insert(f.end(), rest.begin(), rest.end());
    return f;
}

std::string Unpack(const std::vector<uint8_t>& f) { return LangCodec::Unpack(f.data(), f.size()); }

TEST(LangCodec, HandMadeFiles) {
    // One-symbol alphabet: no stream byte is read.
    EXPECT_EQ(Unpack(File(5, {0, 'A'})), "AAAAA");
    // 'a' = 0, 'b' = 1; the window reads zeros past the last byte.
    EXPECT_EQ(Unpack(File(8, {1, 2, 'a', 'b', 0x40})), "abaaaaaa");
    // Table and stream fill N exactly; bytes past N are never read.
    EXPECT_EQ(Unpack(File(5, {1, 2, 'a', 'b', 0x50, 0xFF, 0xFF, 0xFF})), "ababa");
    EXPECT_EQ(Unpack(File(0, {})), "");
}

TEST(LangCodec, RoundTrips) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.append(i % 16 ? 1 : 200, char(i));  // every byte value
    std::string skewed;  // frequencies that halve from byte to byte give long codes
    for (int s = 0; s < 20; ++s) skewed.append(((size_t(1) << (20 - s)) >> 6) | 1, char('a' + s));
    std::mt19937 rng(7);
    std::string random;
    for (int i = 0; i < 5000; ++i) random.push_back(char(rng() % 97));
    const std::string texts[] = {
        std::string(40, 'x'),
        all,
        std::string(all.rbegin(), all.rend()) + all,
        skewed,
        random,
        "[Messages]\nErr=Error\nOpen=Open@\nSave=Save@\nSaveAs=Save as@\nClose=Close\nExit=Exit\n",
    };
    for (const std::string& t : texts) {
        const std::vector<uint8_t> packed = LangCodec::Pack(t);
        EXPECT_LE(packed.size() - 4, t.size());
        EXPECT_EQ(Unpack(packed), t) << t.substr(0, 20);
    }
}

TEST(LangCodec, SubTablesDecode) {
    // Complete codes whose long codes continue in one, two and three sub-tables:
    // {length, how many symbols}.
    const std::vector<std::vector<std::pair<int, int>>> cases = {
        {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 2}},
        {{1, 1}, {2, 1}, {9, 127}, {10, 1}, {11, 2}},
        {{1, 1}, {2, 1}, {9, 127}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}, {17, 1},
         {18, 1}, {19, 2}},
    };
    for (const auto& groups : cases) {
        uint8_t lengths[256] = {};
        int sym = 1;
        for (auto [len, count] : groups)
            for (int i = 0; i < count; ++i) lengths[sym++] = uint8_t(len);
        // Mostly the one-bit symbol, so the stream stays shorter than the text.
        std::string text;
        for (int s = 1; s < sym; ++s) {
            text.push_back(char(s));
            text.append(40, char(1));
        }
        const std::vector<uint8_t> packed = LangCodec::PackWithLengths(text, lengths);
        EXPECT_EQ(Unpack(packed), text) << sym;
    }
    // A code with no 9-bit group right where a sub-table starts cannot be written.
    uint8_t gap[256] = {};
    const int gapLens[] = {2, 2, 2, 3, 4, 5, 6, 7, 8, 10, 10, 10, 10};
    std::string text;
    for (int i = 0; i < 13; ++i) {
        gap['A' + i] = uint8_t(gapLens[i]);
        text.append(20, char('A' + i));
    }
    EXPECT_THROW(LangCodec::PackWithLengths(text, gap), ELangFile);
    EXPECT_EQ(Unpack(LangCodec::Pack(text)), text);
}

TEST(LangCodec, DamagedFilesAreRefused) {
    const std::vector<uint8_t> good = LangCodec::Pack(std::string(200, 'q') + "some ordinary text to pack");
    std::vector<uint8_t> truncated(good.begin(), good.end() - 10);
    std::vector<uint8_t> lyingLength = good;
    lyingLength[3] = 0x7F;
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        {5, 0, 0},
        File(8, {9, 1, 'a'}),            // shortest code longer than a byte
        File(8, {1, 3, 'a', 'b', 'c'}),  // over-full table
        File(64, {1, 1, 'a', 0, 0, 0}),     // incomplete table runs out
        File(8, {1, 2}),                    // table runs past the data
        File(100, {1, 2, 'a', 'b', 0x40}),  // codes run past the data
        truncated,
        lyingLength,
        File(0xFFFFFFFF, {0, 'A'}),
    };
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_THROW(Unpack(cases[i]), ELangFile) << "case " << i;
}

// A length the bytes cannot produce (at least one bit of data for each byte
// of text, the one-symbol table included) or past the most a language file
// holds is refused before anything is unpacked.
TEST(LangCodec, LengthIsBoundedByTheData) {
    const uint32_t most = uint32_t(LangCodec::kMaxTextBytes);
    std::vector<uint8_t> twoSymbols = {1, 2, 'a', 'b'};
    twoSymbols.resize(4 + most / 8 + 2, 0x55);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        size_t size;  // 0: refused
    } cases[] = {
        {"one symbol, 64 MiB from 6 bytes", File(64u << 20, {0, 'A'}), 0},
        {"one symbol, line ends", File(64u << 20, {0, '\n'}), 0},
        {"one symbol, one more than two bytes hold", File(17, {0, 'A'}), 0},
        {"one symbol, as much as two bytes hold", File(16, {0, 'A'}), 16},
        {"one symbol, a filler byte holds more", File(24, {0, 'A', 0}), 24},
        {"two symbols, one code more than the bits", File(8 * 3 + 1, {1, 2, 'a', 'b', 1, 2, 3}), 0},
        {"two symbols past the most a language file holds", File(most + 1, twoSymbols), 0},
        {"two symbols, the most a language file holds", File(most, twoSymbols), most},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.size == 0) {
            EXPECT_THROW(Unpack(c.file), ELangFile);
        } else {
            EXPECT_EQ(Unpack(c.file).size(), c.size);
        }
    }
}

// Texts of one repeated byte pack with filler so that they read back.
TEST(LangCodec, OneSymbolTextsRoundTrip) {
    for (size_t n : {size_t(2), size_t(16), size_t(17), size_t(1000), size_t(4099)}) {
        const std::string text(n, '\n');
        const std::vector<uint8_t> packed = LangCodec::Pack(text);
        EXPECT_EQ(packed.size(), 4 + std::max<size_t>(2, (n + 7) / 8)) << n;
        EXPECT_EQ(Unpack(packed), text) << n;
    }
}

TEST(LangCodec, RandomBytesNeverEscape) {
    std::mt19937 rng(11);
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> f(4 + rng() % 40);
        for (auto& b : f) b = uint8_t(rng());
        f[2] = f[3] = 0;  // small lengths, so garbage gets decoded rather than refused up front
        try {
            const std::string s = Unpack(f);
            EXPECT_EQ(s.size(), size_t(f[0] | f[1] << 8));
        } catch (const ELangFile&) {
        }
    }
}

TEST(LangCodec, PackRefusesTextsTooShortForTheirTable) {
    EXPECT_THROW(LangCodec::Pack("ab"), ELangFile);
    EXPECT_EQ(Unpack(LangCodec::Pack("")), "");
    EXPECT_THROW(LangCodec::Pack("z"), ELangFile);
    EXPECT_EQ(Unpack(LangCodec::Pack("zz")), "zz");
}

// Table and stream exactly as long as the text: the largest file the format
// allows. One byte less of text and the packer must refuse.
TEST(LangCodec, ExactFitAtTheLengthBoundary) {
    struct Case {
        std::string text;
        size_t packedSize;  // 0: refused
    } cases[] = {
        {"zz", 4 + 2},        // one-symbol table: L0 = 0 and the symbol
        {"ababa", 4 + 5},     // 1, 2, 'a', 'b' and one stream byte
        {"bbbbb", 4 + 2},
        {"abab", 0},          // needs five bytes for four of text
        {"abcabcab", 4 + 8},  // six table bytes (1, 1, x, 2, y, z), two stream bytes
    };
    for (const Case& c : cases) {
        if (c.packedSize == 0) {
            EXPECT_THROW(LangCodec::Pack(c.text), ELangFile) << c.text;
            continue;
        }
        const std::vector<uint8_t> packed = LangCodec::Pack(c.text);
        EXPECT_EQ(packed.size(), c.packedSize) << c.text;
        EXPECT_EQ(Unpack(packed), c.text) << c.text;
    }
}

}  // namespace
