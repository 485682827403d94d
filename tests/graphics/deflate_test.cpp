#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "checksum.h"
#include "deflate_support.h"
#include "gfxfile.h"

namespace {

TEST(Checksum, KnownValues) {
    const uint8_t* text = reinterpret_cast<const uint8_t*>("123456789");
    EXPECT_EQ(Crc32(0, text, 9), 0xCBF43926u);
    EXPECT_EQ(Adler32(1, text, 9), 0x091E01DEu);
    EXPECT_EQ(Crc32(0, text, 0), 0u);
    EXPECT_EQ(Adler32(1, text, 0), 1u);
    // Carried over pieces.
    EXPECT_EQ(Crc32(Crc32(0, text, 4), text + 4, 5), 0xCBF43926u);
    EXPECT_EQ(Adler32(Adler32(1, text, 4), text + 4, 5), 0x091E01DEu);
    // Long input of 0xFF: the sums must be reduced before they overflow.
    Bytes ff(100000, 0xFF);
    uint32_t a = 1, b = 0;
    for (uint8_t v : ff) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ(Adler32(1, ff.data(), ff.size()), b << 16 | a);
}

TEST(Deflate, RoundTripsThroughOurInflater) {
    struct Case {
        const char* name;
        Bytes data;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"one byte", {42}},
        {"two bytes", {1, 2}},
        {"three equal", {7, 7, 7}},
        {"four", {1, 2, 1, 2}},
        {"random 300", RandomBytes(300, 1)},
        {"random 70000", RandomBytes(70000, 2)},
        {"small alphabet", RandomBytes(100000, 3, 3)},
        {"text", TextLike(200000, 4)},
        {"photo", PhotoLike(300, 200, 5)},
        {"screen", ScreenLike(400, 200, 6)},
        {"one run", Bytes(100000, 0xAB)},
        {"short periods", [] {
             // Matches that overlap the position being encoded.
             Bytes b;
             for (int i = 0; b.size() < 120000; ++i) {
                 const Bytes unit = RandomBytes(size_t(i % 9 + 2), uint32_t(i % 13));
                 for (int k = 0; k < 40; ++k) b.insert(b.end(), unit.begin(), unit.end());
             }
             return b;
         }()},
        {"runs inside repeated words", [] {
             // Words whose middle is a run of varying length, so that groups
             // of a match fall inside runs.
             Bytes b;
             std::mt19937 rng(12);
             while (b.size() < 150000) {
                 const int word = int(rng() % 6);
                 b.insert(b.end(), {uint8_t('a' + word), uint8_t('k' + word)});
                 b.insert(b.end(), size_t(rng() % 4 + word), uint8_t('0' + word));
                 b.insert(b.end(), {uint8_t('u' + word), ' '});
             }
             return b;
         }()},
        {"runs of varying length", [] {
             Bytes b;
             for (int i = 0; b.size() < 150000; ++i) b.insert(b.end(), size_t(i % 300 + 1), uint8_t(i * 37));
             return b;
         }()},
    };
    for (const auto& c : cases) {
        uint32_t adlerIn = 0, adlerOut = 0;
        Bytes stream = DeflateBytes(c.data, &adlerIn);
        EXPECT_EQ(adlerIn, Adler32(1, c.data.data(), c.data.size())) << c.name;
        for (size_t piece : {size_t(1), size_t(7), size_t(4096)}) {
            if (piece == 1 && c.data.size() > 100000) continue;
            EXPECT_EQ(InflateBytes(stream, c.data.size(), piece, &adlerOut), c.data) << c.name << " piece " << piece;
            EXPECT_EQ(adlerOut, adlerIn) << c.name;
        }
    }
}

TEST(Deflate, OutputComesInPiecesOf2048) {
    VectorSink sink;
    DeflateBytes(RandomBytes(20000, 9), nullptr, &sink);
    ASSERT_GT(sink.pieces.size(), 2u);
    for (size_t i = 0; i + 1 < sink.pieces.size(); ++i) EXPECT_EQ(sink.pieces[i], 2048u);
    EXPECT_LE(sink.pieces.back(), 2048u);
    EXPECT_GT(sink.pieces.back(), 0u);
}

TEST(Deflate, LongRunIsOneLiteralAndFullMatches) {
    Bytes data(100000, 0x5A);
    Parsed parsed = ReferenceDecoder(DeflateBytes(data)).Run();
    ASSERT_EQ(parsed.data, data);
    ASSERT_GE(parsed.tokens.size(), 2u);
    EXPECT_EQ(parsed.tokens[0].length, 0);
    EXPECT_EQ(parsed.tokens[0].literal, 0x5A);
    size_t covered = 1;
    for (size_t i = 1; i < parsed.tokens.size(); ++i) {
        const Token& t = parsed.tokens[i];
        EXPECT_EQ(t.distance, 1) << i;
        if (i + 1 < parsed.tokens.size()) {
            EXPECT_EQ(t.length, 258) << i;
        }
        covered += size_t(t.length);
    }
    EXPECT_LT(parsed.tokens.back().length, 258);
    EXPECT_EQ(covered, data.size());
    for (const auto& block : parsed.blocks) EXPECT_EQ(block.type, 2);
}

TEST(Deflate, MatchEndsWhereTheBytesStopAgreeing) {
    // A copy of earlier random bytes that agrees for `agree` bytes, placed so
    // that it starts just before, at or after the input ring's wrap (every
    // 131072 bytes): the match must cover exactly the agreeing bytes (at most
    // 258), whatever the compare width and however the input is handed in.
    struct Case {
        size_t at;
        int agree;
    };
    const Case cases[] = {
        {40000, 4},    {40000, 7},    {40000, 8},    {40000, 9},     {40000, 15},    {40000, 16},
        {40000, 17},   {40000, 23},   {40000, 257},  {40000, 258},   {40000, 400},   {131072 - 5, 20},
        {131072 - 5, 258}, {131072 - 250, 255}, {131072, 31}, {131072 + 3, 258}, {262144 - 100, 130}, {262144 - 1, 9},
    };
    for (const auto& c : cases) {
        // A run up to the random source bytes keeps the reference decoder
        // quick; 128 values of random bytes are worth coding (not storing),
        // and dear enough as literals that 4 of them are worth a match.
        Bytes data(c.at - 3000, 0x11);
        const Bytes random = RandomBytes(4000, uint32_t(c.at) + uint32_t(c.agree), 128);
        data.insert(data.end(), random.begin(), random.end());
        const size_t source = c.at - 3000;
        for (int i = 0; i < c.agree; ++i) data[c.at + size_t(i)] = data[source + size_t(i)];
        data[c.at + size_t(c.agree)] = uint8_t(data[source + size_t(c.agree)] ^ 0x55);
        data[c.at - 1] = uint8_t(data[source - 1] ^ 1);  // so the match cannot start earlier
        const Bytes stream = DeflateBytes(data);
        VectorSink sink;
        Deflater deflater(sink);
        for (size_t at = 0; at < data.size(); at += 7) deflater.Put(data.data() + at, std::min<size_t>(7, data.size() - at));
        deflater.Finish();
        EXPECT_EQ(sink.bytes, stream) << c.at << " " << c.agree;
        const Parsed parsed = ReferenceDecoder(stream).Run();
        ASSERT_EQ(parsed.data, data) << c.at << " " << c.agree;
        size_t position = 0;
        const Token* found = nullptr;
        for (const Token& t : parsed.tokens) {
            if (position == c.at) found = &t;
            position += t.length ? size_t(t.length) : 1;
        }
        ASSERT_NE(found, nullptr) << c.at << " " << c.agree;
        EXPECT_EQ(found->length, std::min(c.agree, 258)) << c.at << " " << c.agree;
        EXPECT_EQ(found->distance, 3000) << c.at << " " << c.agree;
    }
}

TEST(Deflate, LongMatchBehindManyDecoysSharingItsStartIsFound) {
    // A 60-byte string at the start; then decoys that repeat its first 8 bytes
    // (more of them than a walk takes steps), one near decoy agreeing longer,
    // and the whole string again. The near decoy's bytes past the common start
    // lead straight back to the string: the copy must be one match of 60
    // from the start, however many decoys lie between.
    struct Case {
        int decoys;
        int nearAgree;
    };
    const Case cases[] = {{40, 12}, {40, 24}, {1400, 9}, {1400, 12}, {1400, 24}, {1400, 40}};
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.decoys) + " decoys, near one " + std::to_string(c.nearAgree);
        // The string in 0..127, decoy tails in 128..254; 255 marks the copy.
        Bytes text = RandomBytes(60, 71, 128);
        Bytes tails = RandomBytes(size_t(c.decoys + 1) * 12, 72, 127);
        for (auto& v : tails) v = uint8_t(v + 128);
        Bytes data = text;
        for (int i = 0; i <= c.decoys; ++i) {
            const int agree = i == c.decoys ? c.nearAgree : 8;
            data.insert(data.end(), text.begin(), text.begin() + agree);
            data.insert(data.end(), tails.begin() + i * 12, tails.begin() + i * 12 + 12);
        }
        data.push_back(255);
        const size_t copy = data.size();
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(255);
        data.insert(data.end(), tails.begin(), tails.begin() + 5);
        ASSERT_LT(copy, size_t(32768)) << what;

        const Parsed parsed = ReferenceDecoder(DeflateBytes(data)).Run();
        ASSERT_EQ(parsed.data, data) << what;
        size_t position = 0;
        const Token* found = nullptr;
        for (const Token& t : parsed.tokens) {
            if (position == copy) found = &t;
            position += t.length ? size_t(t.length) : 1;
        }
        ASSERT_NE(found, nullptr) << what;
        EXPECT_EQ(found->length, 60) << what;
        EXPECT_EQ(found->distance, int(copy)) << what;
    }
}

// A de Bruijn sequence over "abcd": every 3 letters occur once, so there is
// nothing to match, and 4 letters are worth codes of their own.
Bytes NoThreeBytesTwice() {
    Bytes out;
    std::vector<int> a(8, 0);
    std::function<void(int, int)> walk = [&](int t, int p) {
        if (t > 3) {
            if (3 % p == 0)
                for (int j = 1; j <= p; ++j) out.push_back(uint8_t('a' + a[size_t(j)]));
            return;
        }
        a[size_t(t)] = a[size_t(t - p)];
        walk(t + 1, p);
        for (int j = a[size_t(t - p)] + 1; j < 4; ++j) {
            a[size_t(t)] = j;
            walk(t + 1, t);
        }
    };
    walk(1, 1);
    out.push_back(out[0]);
    out.push_back(out[1]);
    return out;
}

TEST(Deflate, BlockWithoutMatchesHasOneEmptyDistanceCode) {
    const Bytes data = NoThreeBytesTwice();
    ASSERT_EQ(data.size(), 66u);
    Parsed parsed = ReferenceDecoder(DeflateBytes(data)).Run();
    ASSERT_EQ(parsed.data, data);
    for (const Token& t : parsed.tokens) EXPECT_EQ(t.length, 0);
    ASSERT_EQ(parsed.blocks.size(), 1u);
    EXPECT_EQ(parsed.blocks[0].type, 2);
    EXPECT_EQ(parsed.blocks[0].hdist, 1);
    EXPECT_EQ(parsed.blocks[0].distanceLengths[0], 0);
    EXPECT_EQ(parsed.blocks[0].hlit, 257);
    for (int c = 'a'; c <= 'd'; ++c) EXPECT_EQ(parsed.blocks[0].literalLengths[size_t(c)] > 0, true) << char(c);
}

TEST(Deflate, EachBlockTakesTheSmallestOfStoredFixedAndDynamic) {
    struct Case {
        const char* name;
        Bytes data;
        int type;
    };
    const Case cases[] = {
        {"empty", {}, 1},
        {"one byte", {9}, 1},
        {"a few bytes", {1, 2, 3, 200, 201}, 1},
        {"four letters", NoThreeBytesTwice(), 2},
        {"text", TextLike(20000, 5), 2},
        {"random", RandomBytes(20000, 6), 0},
    };
    for (const Case& c : cases) {
        const Bytes stream = DeflateBytes(c.data);
        Parsed parsed = ReferenceDecoder(stream).Run();
        ASSERT_EQ(parsed.data, c.data) << c.name;
        for (const BlockInfo& block : parsed.blocks) EXPECT_EQ(block.type, c.type) << c.name;
    }
    // Nothing shorter says "no data": the end code of the fixed code alone.
    EXPECT_EQ(DeflateBytes({}), (Bytes{0x03, 0x00}));
    // Stored costs 5 bytes a block beside the data.
    const Bytes random = RandomBytes(20000, 6);
    EXPECT_LE(DeflateBytes(random).size(), random.size() + 5 * 2);
}

TEST(Deflate, IncompressibleDataIsStoredWhateverItsSize) {
    // Sizes at the edges of the symbol buffer and of a stored block.
    for (size_t n : {size_t(1000), size_t(32767), size_t(32768), size_t(32769), size_t(65535), size_t(65536),
                     size_t(65537), size_t(200000)}) {
        const Bytes data = RandomBytes(n, uint32_t(n));
        const Bytes stream = DeflateBytes(data);
        Parsed parsed = ReferenceDecoder(stream).Run();
        ASSERT_EQ(parsed.data, data) << n;
        for (const BlockInfo& block : parsed.blocks) EXPECT_EQ(block.type, 0) << n;
        EXPECT_LE(stream.size(), n + 5 * parsed.blocks.size()) << n;
        EXPECT_LE(parsed.blocks.size(), n / 32768 + 2) << n;
        EXPECT_EQ(InflateBytes(stream, n, 7), data) << n;
    }
}

TEST(Deflate, BlocksEndWhereTheDataChanges) {
    // Text, random bytes, text: a block ends near each change (the chunk of
    // symbols across it goes to either side), and the whole costs
    // little more than the text twice and the random bytes stored.
    const Bytes text = TextLike(60000, 8), noise = RandomBytes(50000, 9);
    Bytes data = text;
    data.insert(data.end(), noise.begin(), noise.end());
    data.insert(data.end(), text.begin(), text.end());
    const Bytes stream = DeflateBytes(data);
    Parsed parsed = ReferenceDecoder(stream).Run();
    ASSERT_EQ(parsed.data, data);
    for (const size_t change : {text.size(), text.size() + noise.size()}) {
        bool near = false;
        for (const BlockInfo& block : parsed.blocks)
            near |= block.firstByte + 6 * 1024 >= change && block.firstByte <= change + 6 * 1024;
        EXPECT_TRUE(near) << change;
    }
    EXPECT_LE(stream.size(), 2 * DeflateBytes(text).size() + noise.size() * 1005 / 1000);
    // A block for each change and a few more for the text, not one a chunk.
    EXPECT_LE(parsed.blocks.size(), 12u);
}

TEST(Deflate, ThreeByteMatchesAreTakenWhereTheyCostLessThanTheirBytes) {
    // "xyz" repeated 5000 bytes back: as rare bytes among others (dear as
    // literals) it is a match from that far; as bytes of a small alphabet
    // that the data is made of (cheap as literals) it is not.
    for (const bool rare : {true, false}) {
        const int distance = 5000;
        Bytes data = RandomBytes(size_t(distance) + 200, uint32_t(distance), 16);
        for (auto& v : data) v = uint8_t(v + 64);  // keeps 0..63 free for the marker
        const uint8_t marker[3] = {uint8_t(rare ? 1 : 64), uint8_t(rare ? 2 : 65), uint8_t(rare ? 3 : 66)};
        // Nowhere else: the copy 5000 back is the only match for them.
        for (size_t i = 0; i + 3 <= data.size(); ++i)
            if (std::equal(marker, marker + 3, data.begin() + long(i))) data[i + 1] ^= 2;
        std::copy(marker, marker + 3, data.begin() + 100);
        std::copy(marker, marker + 3, data.begin() + 100 + distance);
        data[100 + distance + 3] = 9;  // keeps the match at 3 bytes
        data[100 + 3] = 10;
        Parsed parsed = ReferenceDecoder(DeflateBytes(data)).Run();
        ASSERT_EQ(parsed.data, data);
        bool found = false;
        size_t position = 0;
        for (const Token& t : parsed.tokens) {
            found |= position == 100 + size_t(distance) && t.length == 3 && t.distance == distance;
            position += t.length ? size_t(t.length) : 1;
        }
        EXPECT_EQ(found, rare) << rare;
    }
}

TEST(Deflate, ShortMatchesFarBackAreTakenWhereTheyCostLessThanTheirBytes) {
    // A 4-byte copy 3000 bytes back, behind a run: among random bytes of 128
    // values (7 bits each as literals) the match is cheaper, among 16 values
    // (4 bits each) its distance alone costs more than the four literals.
    for (const int alphabet : {128, 16}) {
        Bytes data(37000, 0x11);
        const Bytes random = RandomBytes(4000, uint32_t(alphabet), alphabet);
        data.insert(data.end(), random.begin(), random.end());
        const size_t source = 37000, at = 40000;
        for (int i = 0; i < 4; ++i) data[at + size_t(i)] = data[source + size_t(i)];
        data[at + 4] = uint8_t(data[source + 4] ^ 1);
        data[at - 1] = uint8_t(data[source - 1] ^ 1);
        const Parsed parsed = ReferenceDecoder(DeflateBytes(data)).Run();
        ASSERT_EQ(parsed.data, data);
        ASSERT_NE(parsed.blocks.back().type, 0) << alphabet;  // coded, not stored
        bool found = false;
        size_t position = 0;
        for (const Token& t : parsed.tokens) {
            found |= position == at && t.length == 4 && t.distance == 3000;
            position += t.length ? size_t(t.length) : 1;
        }
        EXPECT_EQ(found, alphabet == 128) << alphabet;
    }
}

TEST(Deflate, PhotoRowsGoInLongBlocks) {
    // Rows whose halves differ in noise, as a row crosses sky and foliage:
    // a block's code table is read once for many symbols, not once a chunk.
    std::mt19937 rng(21);
    Bytes data;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 1200; ++x)
            for (int c = 0; c < 3; ++c)
                data.push_back(uint8_t(x / 8 + y / 4 + c * 40 + int(rng() % (x < 600 ? 5 : 23))));
    const Bytes stream = DeflateBytes(data);
    const Parsed parsed = ReferenceDecoder(stream).Run();
    ASSERT_EQ(parsed.data, data);
    EXPECT_GE(parsed.tokens.size() / parsed.blocks.size(), 8192u) << parsed.blocks.size();
}

TEST(Deflate, OutputDoesNotDependOnHowTheInputIsHandedIn) {
    // The encoder takes input a block at a time: the split must not change a bit.
    const std::pair<const char*, Bytes> cases[] = {
        {"text", TextLike(120000, 41)},
        {"screen", ScreenLike(300, 120, 42)},
        {"runs", [] {
             Bytes b;
             for (int i = 0; b.size() < 90000; ++i) b.insert(b.end(), size_t(i % 70 + 1), uint8_t(i % 3));
             return b;
         }()},
    };
    for (const auto& [name, data] : cases) {
        const Bytes whole = DeflateBytes(data);
        for (size_t piece : {size_t(1), size_t(3), size_t(259), size_t(4096), size_t(40000)}) {
            VectorSink sink;
            Deflater deflater(sink);
            for (size_t at = 0; at < data.size(); at += piece)
                deflater.Put(data.data() + at, std::min(piece, data.size() - at));
            deflater.Finish();
            EXPECT_EQ(sink.bytes, whole) << name << " piece " << piece;
        }
    }
}

TEST(Deflate, LongStreamsKeepFindingMatchesAsPositionsGrow) {
    // 20 MB, past the point where stored positions are moved down: a 3000-byte
    // pattern with a changed byte now and then, so matches reach back across
    // that point and a wrong position shows as wrong data.
    const Bytes pattern = RandomBytes(3000, 51);
    Bytes data;
    data.reserve(20u << 20);
    for (uint32_t i = 0; data.size() < (20u << 20); ++i) {
        data.insert(data.end(), pattern.begin(), pattern.end());
        data[data.size() - 1 - i % 2999] = uint8_t(i);
    }
    uint32_t adlerIn = 0, adlerOut = 0;
    const Bytes stream = DeflateBytes(data, &adlerIn);
    EXPECT_TRUE(InflateBytes(stream, data.size(), 65536, &adlerOut) == data);
    EXPECT_EQ(adlerOut, adlerIn);
    // Matches of 258 bytes and one change per 3000: about 15 matches per
    // pattern; lost heads would make it far larger.
    EXPECT_LT(stream.size(), data.size() / 60);
}

// Hand-made streams.
Bytes Stored(std::initializer_list<std::pair<Bytes, bool>> blocks) {
    BitWriter w;
    for (const auto& [data, final] : blocks) {
        w.Put(final, 1);
        w.Put(0, 2);
        w.Align();
        w.Put(uint32_t(data.size()), 16);
        w.Put(uint32_t(~data.size()) & 0xFFFF, 16);
        for (uint8_t v : data) w.Put(v, 8);
    }
    return w.bytes;
}

// Fixed-code block: literal codes for 0..143 are 0x30 + value in 8 bits.
void FixedLiteral(BitWriter& w, uint8_t v) { w.Code(0x30u + v, 8); }

TEST(Inflate, StoredBlocks) {
    Bytes stream = Stored({{{}, false}, {{1, 2, 3}, true}});
    EXPECT_EQ(InflateBytes(stream, 3, 1), (Bytes{1, 2, 3}));
    EXPECT_EQ(InflateBytes(stream, 3), (Bytes{1, 2, 3}));
}

TEST(Inflate, UnusedBytesAfterTheEnd) {
    Bytes stream = DeflateBytes(TextLike(5000, 1));
    size_t size = stream.size();
    stream.insert(stream.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    for (size_t piece : {size_t(1), size_t(3), size_t(100000)}) {
        MemorySource source(stream, piece);
        Inflater inflater(source);
        Bytes out(5000);
        inflater.Read(out.data(), out.size());
        // The end of the final block may not have been reached yet.
        EXPECT_THROW(inflater.NextByte(), EInvalidImage);
        ASSERT_TRUE(inflater.Ended());
        EXPECT_EQ(source.Position() - inflater.Unused(), size) << piece;
    }
    Bytes stored = Stored({{{4, 5}, true}});
    size = stored.size();
    stored.push_back(0x77);
    MemorySource source(stored, 2);
    Inflater inflater(source);
    EXPECT_EQ(inflater.NextByte(), 4);
    EXPECT_EQ(inflater.NextByte(), 5);
    EXPECT_THROW(inflater.NextByte(), EInvalidImage);
    EXPECT_EQ(source.Position() - inflater.Unused(), size);
}

TEST(Inflate, DamagedStreamsRaiseInvalidImage) {
    std::vector<std::pair<const char*, Bytes>> cases;
    {
        Bytes s = Stored({{{1, 2, 3}, true}});
        s[3] ^= 1;  // NLEN no longer the complement
        cases.push_back({"stored length check", s});
    }
    {
        BitWriter w;
        w.Put(1, 1);
        w.Put(3, 2);
        cases.push_back({"block type 3", w.bytes});
    }
    {
        BitWriter w;  // dynamic header whose first code length is a repeat
        w.Put(1, 1);
        w.Put(2, 2);
        w.Put(0, 5);
        w.Put(0, 5);
        w.Put(15, 4);  // 19 code-length lengths
        for (int i = 0; i < 19; ++i) w.Put(i == 0 ? 1 : (i == 3 ? 1 : 0), 3);  // 16 and 0: one bit each
        w.Code(1, 1);  // symbol 16 first (16 < 0 in code order? both length 1: 0 -> code 0, 16 -> code 1)
        w.Put(0, 2);
        cases.push_back({"repeat with no previous length", w.bytes});
    }
    {
        BitWriter w;  // dynamic header with HLIT = 287
        w.Put(1, 1);
        w.Put(2, 2);
        w.Put(30, 5);
        w.Put(0, 5);
        w.Put(0, 4);
        w.Put(0, 24);
        cases.push_back({"HLIT too large", w.bytes});
    }
    {
        BitWriter w;  // code-length code over-subscribed: three codes of 1 bit
        w.Put(1, 1);
        w.Put(2, 2);
        w.Put(0, 5);
        w.Put(0, 5);
        w.Put(0, 4);
        w.Put(1, 3);
        w.Put(1, 3);
        w.Put(1, 3);
        w.Put(0, 3);
        w.Put(0, 16);
        cases.push_back({"over-subscribed code", w.bytes});
    }
    {
        BitWriter w;  // fixed block: literal then a match of distance 2
        w.Put(1, 1);
        w.Put(1, 2);
        FixedLiteral(w, 'a');
        w.Code(1, 7);  // length symbol 257: length 3
        w.Code(1, 5);  // distance symbol 1: distance 2
        w.Code(0, 7);
        cases.push_back({"distance before the first byte", w.bytes});
    }
    {
        BitWriter w;  // fixed block with distance symbol 30
        w.Put(1, 1);
        w.Put(1, 2);
        FixedLiteral(w, 'a');
        w.Code(1, 7);
        w.Code(30, 5);
        w.Code(0, 7);
        cases.push_back({"distance symbol 30", w.bytes});
    }
    {
        BitWriter w;  // fixed block with literal/length symbol 286
        w.Put(1, 1);
        w.Put(1, 2);
        w.Code(0xC6, 8);
        cases.push_back({"length symbol 286", w.bytes});
    }
    {
        Bytes s = DeflateBytes(TextLike(3000, 2));
        s.resize(s.size() / 2);
        cases.push_back({"truncated", s});
    }
    cases.push_back({"empty", {}});
    for (const auto& [name, stream] : cases) {
        for (size_t piece : {size_t(1), size_t(4096)}) {
            MemorySource source(stream, piece);
            Inflater inflater(source);
            Bytes out(3000);
            EXPECT_THROW(inflater.Read(out.data(), out.size()), EInvalidImage) << name;
            // Stays failed.
            EXPECT_THROW(inflater.NextByte(), EInvalidImage) << name;
        }
    }
}

TEST(Inflate, BytesBeforeAFaultAreStillDelivered) {
    BitWriter w;  // a fixed block: 'a' 'b', then a distance reaching too far
    w.Put(1, 1);
    w.Put(1, 2);
    FixedLiteral(w, 'a');
    FixedLiteral(w, 'b');
    w.Code(1, 7);
    w.Code(3, 5);  // distance 4
    w.Code(0, 7);
    MemorySource source(w.bytes, 1);
    Inflater inflater(source);
    EXPECT_EQ(inflater.NextByte(), 'a');
    EXPECT_EQ(inflater.NextByte(), 'b');
    EXPECT_THROW(inflater.NextByte(), EInvalidImage);
    EXPECT_EQ(inflater.Adler(), Adler32(1, reinterpret_cast<const uint8_t*>("ab"), 2));
}

TEST(Inflate, AskingPastTheFinalBlockRaises) {
    Bytes data = TextLike(1000, 3);
    Bytes stream = DeflateBytes(data);
    MemorySource source(stream);
    Inflater inflater(source);
    Bytes out(data.size());
    inflater.Read(out.data(), out.size());
    EXPECT_EQ(out, data);
    EXPECT_THROW(inflater.NextByte(), EInvalidImage);
}

}  // namespace
