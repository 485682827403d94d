/*
 * Turns an image into a complete JPEG stream, sequential or progressive. Encode scales the
 * quantisation tables, writes the headers and hands over to one of two paths, which both get their
 * quantised blocks from PreparePairAt. The sequential path codes blocks as they come, with fixed
 * Huffman tables; the progressive path stores all coefficients first and then runs a script of
 * scans over them, most of them twice: once to count symbols, once to write. Bits gather in acc_
 * and bits_, whole bytes in bytes_ up to used_, and a scan must end with Flush before a marker
 * follows. A non-null counts_ switches the scan code from writing to counting.
 */
#include "jpeg_encoder.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "jpeg_dct.h"
#include "jpeg_encode_block.h"
#include "jpeg_tables.h"

namespace jpeg {

namespace {

// The limit is tested after a block has been added, and a block adds at most 63 bits, so
// correction_ must hold 959 + 63 = 1022.
constexpr int kMaxCorrectionBits = 959;  // queued refinement bits that force an EOBRUN out

int BitLength(unsigned v) { return v ? 32 - std::countl_zero(v) : 0; }

// Bits ss to se.
uint64_t Band(int ss, int se) {
    // se = 63 stands apart because a shift by 64 is undefined. Band(1, 5) is 0x3F without bit 0,
    // 0x3E.
    const uint64_t upTo = se == 63 ? ~uint64_t(0) : (uint64_t(1) << (se + 1)) - 1;
    return upTo & ~((uint64_t(1) << ss) - 1);
}

}  // namespace

// Component (0 = all interleaved, 1 = Y, 2 = Cb, 3 = Cr), spectral band and approximation.
struct Encoder::ScanEntry {
    // ah is the shift the previous pass over this band stopped at, 0 for a first pass; al is the
    // shift of this one.
    int component, ss, se, ah, al;
};

Encoder::Encoder(Output& out, Progress progress, void* context)
    : out_(out), progress_(progress), context_(context) {}

// Percentage applied to the base tables: quality 10 gives 500, 50 gives 100, 75 gives 50, 100
// gives 0. Quality must be at least 1, as it is a divisor.
int Encoder::QualityScale(int quality) { return quality < 50 ? 5000 / quality : 200 - 2 * quality; }

// Returns false when the progress callback stops the work; what has gone to out_ by then stays
// there, without an end marker.
bool Encoder::Encode(const Buffer& image, const Options& options) {
    const int64_t width = image.bounds.Width(), height = image.bounds.Height();
    // The frame header stores both sizes in 16 bits.
    if (width > 65535 || height > 65535 || image.Empty()) ThrowInvalid();
    components_ = options.grey ? 1 : 3;
    const int scale = QualityScale(options.quality);
    for (int t = 0; t < 2; ++t) {
        const Table64& k = t ? kChromaQuant : kLumaQuant;
        for (int i = 0; i < 64; ++i) {
            // Rounded to the nearest: 16 at 50 percent is (800 + 50) / 100 = 8. The clamp keeps an
            // entry within its byte and above 0, since the coefficients are divided by it.
            const int v = (k.v[i] * scale + 50) / 100;
            quant_[t][i] = uint8_t(v < 1 ? 1 : (v > 255 ? 255 : v));
        }
        divisors_[t].Set(quant_[t]);
    }
    // Nothing may carry over from an earlier call: held bits would land in this image's data, and
    // a counts_ still set would make the scans count instead of write.
    used_ = 0;
    acc_ = 0;
    bits_ = 0;
    counts_ = nullptr;
    Header(int(width), int(height), options.progressive);
    const bool done = options.progressive ? EncodeProgressive(image) : EncodeSequential(image);
    if (!done) return false;
    Byte(0xFF);
    Byte(0xD9);
    WriteBytes();
    return true;
}

void Encoder::Header(int width, int height, bool progressive) {
    static const uint8_t kStart[36] = {
        0xFF, 0xD8,                                                        // SOI
        0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0,  // APP0
        0xFF, 0xFE, 0, 14, 'B', 'r', 'e', 'n', 'm', 'o', 'r', ' ', 'L', 't', 'd', '.'};  // COM
    Append(kStart, 36);
    for (int t = 0; t < (components_ == 3 ? 2 : 1); ++t) {
        // 67 is the length field itself (2), the table number (1) and 64 entries; the high half of
        // the number byte being 0 says the entries are 8 bits wide.
        const uint8_t dqt[5] = {0xFF, 0xDB, 0, 67, uint8_t(t)};
        Append(dqt, 5);
        Append(quant_[t], 64);
    }
    Byte(0xFF);
    Byte(progressive ? 0xC2 : 0xC0);
    Word(8 + 3 * components_);
    Byte(8);
    Word(height);
    Word(width);
    Byte(uint8_t(components_));
    for (int c = 0; c < components_; ++c) {
        Byte(uint8_t(c + 1));
        // Sampling 1 x 1 for all components: chroma keeps full resolution, so an interleaved unit
        // is one block of each component and covers 8 x 8 pixels.
        Byte(0x11);
        Byte(c ? 1 : 0);
    }
}

// bits[i] is the number of codes of length i + 1, so their sum is the number of values that
// follow. tableClass is 0 for DC and 1 for AC.
void Encoder::WriteHuffman(int tableClass, int number, const uint8_t bits[16], const uint8_t* values) {
    int total = 0;
    for (int i = 0; i < 16; ++i) total += bits[i];
    Byte(0xFF);
    Byte(0xC4);
    Word(2 + 1 + 16 + total);
    Byte(uint8_t(tableClass << 4 | number));
    Append(bits, 16);
    Append(values, total);
}

// Only whole bytes leave; bits still in acc_ stay, so this may be called in the middle of a scan.
void Encoder::WriteBytes() {
    if (used_) out_.Write(bytes_.data(), used_);
    used_ = 0;
}

// At least doubling keeps the copying cheap over many calls. The storage may move, so a pointer
// into bytes_ has to be taken after room is made, not before.
void Encoder::Grow(size_t n) {
    const size_t size = bytes_.size() * 2 > used_ + n + 4096 ? bytes_.size() * 2 : used_ + n + 4096;
    bytes_.resize(size);
}

void Encoder::Append(const uint8_t* data, size_t n) {
    Room(n);
    std::memcpy(bytes_.data() + used_, data, n);
    used_ += n;
}

void Encoder::Word(int v) {
    Byte(uint8_t(v >> 8));
    Byte(uint8_t(v));
}

// --- bit writer -----------------------------------------------------------------

void Encoder::FlushWord() {
    // Needs bits_ of at least 32 and takes the oldest 32: with 40 held, the shift is 8 and 8 bits
    // remain. Bits already sent stay above them in acc_ and are cut off by the cast.
    const uint32_t word = uint32_t(acc_ >> (bits_ - 32));
    bits_ -= 32;
    // Four bytes, doubled if each needs a stuffed 0.
    Room(8);
    uint8_t* to = bytes_.data() + used_;
    // Four whole bytes: out at once unless one is 0xFF, which takes a 0 after it.
    if (((word & 0x80808080u) & ((word & 0x7F7F7F7Fu) + 0x01010101u)) == 0) {
        const uint32_t big = __builtin_bswap32(word);
        std::memcpy(to, &big, 4);
        used_ += 4;
        return;
    }
    for (int s = 24; s >= 0; s -= 8) {
        const uint8_t b = uint8_t(word >> s);
        *to++ = b;
        if (b == 0xFF) *to++ = 0;
    }
    used_ = size_t(to - bytes_.data());
}

void Encoder::Flush() {
    // The held bits completed with 0 bits to whole bytes.
    while (bits_ > 0) {
        // With 11 bits held, the first byte takes the upper 8 and the second the last 3, shifted
        // up by 5. The stuffing rule holds for these bytes too.
        const uint8_t b = bits_ >= 8 ? uint8_t(acc_ >> (bits_ - 8)) : uint8_t(acc_ << (8 - bits_));
        Byte(b);
        if (b == 0xFF) Byte(0);
        bits_ = bits_ >= 8 ? bits_ - 8 : 0;
    }
    acc_ = 0;
    WriteBytes();
}

// --- blocks ---------------------------------------------------------------------

void Encoder::PreparePairAt(const Buffer& image, int x, int y, int16_t (*zigzag)[64], uint64_t* masks) {
    // The edges are inclusive, hence the + 1 below. x and y must lie inside the bounds: then w and
    // h are at least 1, and there is a last column and row to repeat.
    const Rect& b = image.bounds;
    const int w = b.right - x + 1 < 16 ? b.right - x + 1 : 16;
    const int h = b.bottom - y + 1 < 8 ? b.bottom - y + 1 : 8;
    alignas(32) uint32_t area[8 * 16];
    const uint32_t* source;
    ptrdiff_t step;
    if (w == 16 && h == 8) {
        source = image.At(x, y);
        step = image.stride;
        // Eight rows far apart are more streams than the processor follows
        // ahead on its own: ask for each row's pixels four pairs on.
        if (b.right - x >= 80)
            for (int r = 0; r < 8; ++r) __builtin_prefetch(source + r * step + 64);
    } else {
        // The part beyond the image repeats the last column and row: no reader shows
        // it, and a flat continuation keeps the edge pixels' colours (black padding
        // pulled them towards it).
        for (int r = 0; r < 8; ++r) {
            uint32_t* to = area + r * 16;
            if (r < h) {
                std::memcpy(to, image.At(x, y + r), size_t(w) * 4);
                for (int c = w; c < 16; ++c) to[c] = to[w - 1];
            } else {
                // Rows are filled from the top, so row h - 1 is already sixteen pixels wide here
                // and the corner is covered as well.
                std::memcpy(to, area + (h - 1) * 16, sizeof(uint32_t) * 16);
            }
        }
        source = area;
        step = 16;
    }
    // When w is 8 or less the right block is padding throughout; the callers leave it out.
    PreparePair(source, step, components_ == 3, divisors_[0], divisors_[1], zigzag, masks);
}

// Code and extra bits of a symbol go out in one write (at most 16 + 15 bits).
// The bit buffer stays in registers for the block, and the room for the whole
// block is made once: 64 such writes, stuffed, take less than kBlockRoom bytes.
void Encoder::SequentialBlock(const int16_t* zz, uint64_t mask, int16_t& lastDC, const HuffEncoder& dc,
                              const uint32_t* ac) {
    // 64 writes of 31 bits and 31 bits held before make 2015 bits, at most 62 whole words: 248
    // bytes, or 496 with every byte stuffed.
    constexpr size_t kBlockRoom = 640;
    Room(kBlockRoom);
    uint8_t* to = bytes_.data() + used_;
    uint64_t acc = acc_;
    int bits = bits_;
    // value holds no bits above n.
    const auto put = [&](uint32_t value, int n) {
        // Fewer than 32 bits are held on entry and n is at most 31, so the live bits fit in 64.
        acc = acc << n | value;
        bits += n;
        if (bits < 32) return;
        bits -= 32;
        const uint32_t word = uint32_t(acc >> bits);
        // A byte is 0xFF when its top bit is set and its low seven bits plus one reach 0x80: 0xFF
        // does, 0xFE stops at 0x7F. No sum carries into the next byte, so four are tested at once.
        if (((word & 0x80808080u) & ((word & 0x7F7F7F7Fu) + 0x01010101u)) == 0) {
            const uint32_t big = __builtin_bswap32(word);
            std::memcpy(to, &big, 4);
            to += 4;
            return;
        }
        for (int s = 24; s >= 0; s -= 8) {
            const uint8_t b = uint8_t(word >> s);
            *to++ = b;
            if (b == 0xFF) *to++ = 0;
        }
    };

    const int diff = zz[0] - lastDC;
    lastDC = zz[0];
    int size = BitLength(unsigned(diff < 0 ? -diff : diff));
    // A negative difference goes out as the low bits of diff - 1: 5 has size 3 and sends 101, -5
    // sends 010. The decoder tells the sign by the leading bit. Size 0 sends no extra bits.
    put(uint32_t(dc.code[size]) << size | (uint32_t(diff < 0 ? diff - 1 : diff) & ((1u << size) - 1)),
        dc.size[size] + size);
    // Bit 0 is the DC coefficient, already coded. The mask must belong to zz, since the zeros are
    // not looked at again.
    uint64_t nonzero = mask & ~uint64_t(1);
    int last = 0;
    while (nonzero) {
        const int k = std::countr_zero(nonzero);
        nonzero &= nonzero - 1;
        int run = k - last - 1;
        last = k;
        // 0xF0 stands for sixteen zeros: a run of 35 takes two of them and leaves 3 for the
        // coefficient's own symbol.
        for (; run > 15; run -= 16) put(ac[0xF0] >> 8, int(ac[0xF0] & 255));
        const int v = zz[k];
        size = BitLength(unsigned(v < 0 ? -v : v));
        const uint32_t extra = uint32_t(v + (v >> 31)) & ((1u << size) - 1);
        const uint32_t code = ac[run << 4 | size];
        put(code >> 8 << size | extra, int(code & 255) + size);
    }
    // End of block, for trailing zeros or no AC coefficient at all. A block whose coefficient 63
    // is set is complete without it.
    if (last != 63) put(ac[0] >> 8, int(ac[0] & 255));
    // The local copies go back to the members, where the next block or Flush continues.
    used_ = size_t(to - bytes_.data());
    acc_ = acc;
    bits_ = bits;
}

bool Encoder::EncodeSequential(const Buffer& image) {
    const HuffSpec* dc[2] = {&kLumaDC, &kChromaDC};
    const HuffSpec* ac[2] = {&kLumaAC, &kChromaAC};
    for (int t = 0; t < (components_ == 3 ? 2 : 1); ++t) {
        WriteHuffman(0, t, dc[t]->bits, dc[t]->values);
        WriteHuffman(1, t, ac[t]->bits, ac[t]->values);
        dcTable_[t].Build(dc[t]->bits, dc[t]->values);
        acTable_[t].Build(ac[t]->bits, ac[t]->values);
        // Code and length share one word, so SequentialBlock needs a single load per symbol.
        for (int symbol = 0; symbol < 256; ++symbol)
            acCodes_[t][symbol] = uint32_t(acTable_[t].code[symbol]) << 8 | acTable_[t].size[symbol];
    }
    Byte(0xFF);
    Byte(0xDA);
    Word(6 + 2 * components_);
    Byte(uint8_t(components_));
    for (int c = 0; c < components_; ++c) {
        Byte(uint8_t(c + 1));
        Byte(c ? 0x11 : 0x00);
    }
    Byte(0);
    Byte(63);
    Byte(0);
    WriteBytes();

    const Rect& b = image.bounds;
    const int64_t height = b.Height();
    // The DC predictors start at 0 and run through the whole image, one per component.
    int16_t lastDC[3] = {};
    alignas(32) int16_t blocks[6][64];
    uint64_t masks[6];
    for (int y = b.top; y <= b.bottom; y += 8) {
        for (int x = b.left; x <= b.right; x += 16) {
            PreparePairAt(image, x, y, blocks, masks);
            // The right block counts only if a pixel of the image reaches it: 20 pixels across
            // give two blocks at x = 0 and one at 16.
            for (int half = 0; half < (b.right - x >= 8 ? 2 : 1); ++half)
                for (int c = 0; c < components_; ++c)
                    SequentialBlock(blocks[3 * half + c], masks[3 * half + c], lastDC[c], dcTable_[c ? 1 : 0],
                                    acCodes_[c ? 1 : 0]);
            if (b.right - x < 16) break;  // the next pair would pass the 32-bit range
        }
        WriteBytes();
        if (progress_ && !progress_(context_, int(int64_t(y - b.top) * 100 / height))) return false;
        if (b.bottom - y < 8) break;  // the next row would pass the 32-bit range
    }
    Flush();
    return true;
}

// --- progressive ------------------------------------------------------------------

// Up to 24 queued bits per write.
void Encoder::EmitCorrection(const uint8_t* bits, int n) {
    // Correction bits go out raw, without a Huffman code, so they do not touch the statistics.
    if (counts_) return;
    for (int i = 0; i < n;) {
        const int m = n - i < 24 ? n - i : 24;
        uint32_t v = 0;
        for (int j = 0; j < m; ++j) v = v << 1 | bits[i + j];
        PutBits(v, m);
        i += m;
    }
}

void Encoder::EmitEobrun() {
    if (eobrun_ == 0) return;
    // A run of 5 blocks has n = 2: symbol 0x20, then the low two bits, 01. The correction bits of
    // those blocks must follow directly, where the decoder expects them.
    const int n = BitLength(unsigned(eobrun_)) - 1;
    Symbol(*acCurrent_, n << 4);
    Bits(uint32_t(eobrun_), n);
    eobrun_ = 0;
    EmitCorrection(correction_, correctionCount_);
    correctionCount_ = 0;
}

// Only the coefficients that stay non-zero after the shift are visited; the
// zeros between them are the runs.
void Encoder::ACFirstBlock(const int16_t* zz, int ss, int se, int al) {
    uint64_t nonzero = Shifted(zz, al).nonzero & Band(ss, se);
    int last = ss - 1;
    while (nonzero) {
        const int k = std::countr_zero(nonzero);
        nonzero &= nonzero - 1;
        int run = k - last - 1;
        last = k;
        const int v = zz[k];
        // The magnitude is shifted, which rounds towards zero: -5 with al = 1 gives 2, where
        // shifting -5 itself would give -3. Shifted does the same, so a is not 0 here.
        const int a = (v < 0 ? -v : v) >> al;
        // The blocks that ended earlier come before this coefficient in the stream.
        if (eobrun_) EmitEobrun();
        for (; run > 15; run -= 16) Symbol(*acCurrent_, 0xF0);
        const int size = BitLength(unsigned(a));
        Symbol(*acCurrent_, run << 4 | size);
        Bits(uint32_t(v < 0 ? ~a : a), size);
    }
    // Trailing zeros only lengthen the run of ended blocks; 0x7FFF is the longest that a symbol
    // with 14 extra bits can express.
    if (last < se && ++eobrun_ == 0x7FFF) EmitEobrun();
}

// The walk stops at the last coefficient that becomes non-zero: past it only
// correction bits wait, taken from the mask at once.
void Encoder::ACRefineBlock(const int16_t* zz, int ss, int se, int al) {
    const ShiftedMasks masks = Shifted(zz, al);
    const uint64_t band = Band(ss, se);
    const uint64_t ones = masks.ones & band;
    const int eob = ones ? 63 - std::countl_zero(ones) : 0;
    const uint64_t upToEob = ones ? Band(0, eob) : 0;
    uint64_t nonzero = masks.nonzero & band & upToEob;
    int run = 0, pending = 0, last = ss - 1;
    // Earlier blocks' bits still queue at the front until their run is sent, so this block's go
    // behind them. After EmitEobrun the queue is empty, and the pointer returns to the start.
    uint8_t* pendingBits = correction_ + correctionCount_;
    while (nonzero) {
        const int k = std::countr_zero(nonzero);
        nonzero &= nonzero - 1;
        run += k - last - 1;  // all between are zero
        last = k;
        // Only zeros count towards run, not coefficients already non-zero. A newly non-zero one
        // still lies at or after k, so sixteen zeros need their own symbol here instead of joining
        // the end-of-band run.
        while (run > 15) {
            if (eobrun_) EmitEobrun();
            Symbol(*acCurrent_, 0xF0);
            run -= 16;
            EmitCorrection(pendingBits, pending);
            pendingBits = correction_;
            pending = 0;
        }
        if (!(ones >> k & 1)) {
            // Already non-zero: its correction bit waits.
            pendingBits[pending++] = uint8_t(masks.low >> k & 1);
            continue;
        }
        if (eobrun_) EmitEobrun();
        // The size is 1, as a coefficient new in this pass has magnitude 1; its sign follows, 1
        // for positive.
        Symbol(*acCurrent_, run << 4 | 1);
        Bits(zz[k] < 0 ? 0 : 1, 1);
        EmitCorrection(pendingBits, pending);
        pendingBits = correction_;
        pending = 0;
        run = 0;
    }
    uint64_t tail = masks.nonzero & band & ~upToEob;
    const int tailCount = std::popcount(tail);
    // Zeros after the last visited position: with se = 63, last = 10 and 3 coefficients in the
    // tail, 53 - 3 = 50 are added.
    run += se - last - tailCount;
    // Counting needs just the number of bits. It must still be right, because it decides where a
    // run is broken, and both passes have to break at the same blocks.
    if (counts_) {
        pending += tailCount;
    } else {
        for (; tail; tail &= tail - 1) pendingBits[pending++] = uint8_t(masks.low >> std::countr_zero(tail) & 1);
    }
    // If the new coefficient at se closed the block, nothing is left to signal and the run stays
    // as it is.
    if (run > 0 || pending > 0) {
        ++eobrun_;
        correctionCount_ += pending;
        if (eobrun_ == 0x7FFF || correctionCount_ > kMaxCorrectionBits) EmitEobrun();
    }
}

bool Encoder::EncodeProgressive(const Buffer& image) {
    // A refinement takes up the shift its band was left at (ah) and lowers it by one. Only DC
    // scans are interleaved, as progressive AC scans may hold one component.
    static const ScanEntry kScript[10] = {
        {0, 0, 0, 0, 1},  {1, 1, 5, 0, 2},  {3, 1, 63, 0, 1}, {2, 1, 63, 0, 1}, {1, 6, 63, 0, 2},
        {1, 1, 63, 2, 1}, {0, 0, 0, 1, 0},  {3, 1, 63, 1, 0}, {2, 1, 63, 1, 0}, {1, 1, 63, 1, 0}};
    const Rect& b = image.bounds;
    const int bw = int((b.Width() + 7) / 8), bh = int((b.Height() + 7) / 8);
    const uint64_t perComponent = uint64_t(bw) * uint64_t(bh);
    const uint64_t count = perComponent * uint64_t(components_) * 64;
    if (count > SIZE_MAX / sizeof(int16_t)) throw EOutOfMemory();
    // Six bytes per pixel in colour, with sizes rounded up to whole blocks. malloc leaves them
    // unset; the loop below fills every block before a scan reads it.
    std::unique_ptr<int16_t, decltype(&std::free)> coefficients(
        static_cast<int16_t*>(std::malloc(size_t(count) * sizeof(int16_t))), &std::free);
    if (!coefficients) throw EOutOfMemory();
    const auto blockAt = [&](int c, uint64_t index) {
        return coefficients.get() + (uint64_t(c) * perComponent + index) * 64;
    };

    alignas(32) int16_t blocks[6][64];
    uint64_t masks[6];
    uint64_t index = 0;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; bx += 2) {
            PreparePairAt(image, b.left + bx * 8, b.top + by * 8, blocks, masks);
            // With an odd bw the last pair stores only its left block, so index stays the block's
            // place in row order.
            for (int half = 0; half < (bw - bx >= 2 ? 2 : 1); ++half, ++index)
                for (int c = 0; c < components_; ++c)
                    std::memcpy(blockAt(c, index), blocks[3 * half + c], sizeof blocks[0]);
        }

    for (int step = 0; step < 10; ++step) {
        const ScanEntry& e = kScript[step];
        if (components_ == 1 && e.component > 1) {
            if (progress_ && !progress_(context_, 10 * step)) return false;
            continue;
        }
        int comps[3], ns = 0;
        if (e.component == 0)
            for (int c = 0; c < components_; ++c) comps[ns++] = c;
        else
            comps[ns++] = e.component - 1;
        const bool dc = e.ss == 0;

        // Runs the scan over every block: statistics mode when counts_ is set.
        const auto runScan = [&]() {
            // Both passes start from the same state, so the writing pass meets exactly the symbols
            // that were counted.
            int16_t last[3] = {};
            eobrun_ = 0;
            correctionCount_ = 0;
            for (uint64_t i = 0; i < perComponent; ++i) {
                for (int j = 0; j < ns; ++j) {
                    const int c = comps[j];
                    const int16_t* zz = blockAt(c, i);
                    if (dc && e.ah == 0) {
                        // DC is shifted with its sign, -3 to -2, unlike the AC magnitudes; the
                        // refinement can then simply send the next lower bit of the two's
                        // complement value.
                        const int v = zz[0] >> e.al;
                        const int diff = v - last[c];
                        last[c] = int16_t(v);
                        const int size = BitLength(unsigned(diff < 0 ? -diff : diff));
                        if (counts_)
                            ++counts_[(c ? 257 : 0) + size];
                        else
                            PutBits(dcTable_[c ? 1 : 0].code[size], dcTable_[c ? 1 : 0].size[size]);
                        Bits(uint32_t(diff < 0 ? diff - 1 : diff), size);
                    } else if (dc) {
                        Bits(uint32_t(zz[0] >> e.al & 1), 1);
                    } else if (e.ah == 0) {
                        ACFirstBlock(zz, e.ss, e.se, e.al);
                    } else {
                        ACRefineBlock(zz, e.ss, e.se, e.al);
                    }
                }
                if (!counts_ && used_ > 65536) WriteBytes();
            }
            // The last blocks may have left a run open, which must not pass into the next scan.
            EmitEobrun();
        };

        // A DC refinement sends raw bits only and needs no table, so it skips the counting pass.
        if (!dc || e.ah == 0) {
            uint32_t counts[2 * 257] = {};
            counts_ = counts;
            acCurrent_ = &acTable_[0];
            runScan();
            // Cleared before the array goes out of scope, and so that the next runScan writes.
            counts_ = nullptr;
            uint8_t bits[16], values[256];
            const int number = (e.component == 2 || e.component == 3) ? 1 : 0;
            OptimalTable(counts, bits, values);
            WriteHuffman(dc ? 0 : 1, number, bits, values);
            (dc ? dcTable_ : acTable_)[number].Build(bits, values);
            // The interleaved DC scan uses two tables; its chroma counts lie 257 places on.
            if (dc && components_ == 3 && e.component == 0) {
                OptimalTable(counts + 257, bits, values);
                WriteHuffman(0, 1, bits, values);
                dcTable_[1].Build(bits, values);
            }
            acCurrent_ = &acTable_[number];
        }

        Byte(0xFF);
        Byte(0xDA);
        Word(6 + 2 * ns);
        Byte(uint8_t(ns));
        for (int j = 0; j < ns; ++j) {
            Byte(uint8_t(comps[j] + 1));
            Byte(comps[j] ? 0x11 : 0x00);
        }
        Byte(uint8_t(e.ss));
        Byte(uint8_t(e.se));
        Byte(uint8_t(e.ah << 4 | e.al));
        runScan();
        // Completes the last byte, so that the next marker starts on a byte boundary.
        Flush();
        if (progress_ && !progress_(context_, 10 * step)) return false;
    }
    return true;
}

}  // namespace jpeg
