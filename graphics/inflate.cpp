#include "inflate.h"
#include "deflate_tables.h"

#include <algorithm>
#include <cstring>

#include "checksum.h"
#include "gfxfile.h"

namespace {
using namespace deflate_tables;

constexpr size_t kWindow = 32768;  // farthest distance deflate can reach back
constexpr size_t kSpan = 262144;   // bytes decoded ahead per refill
constexpr size_t kSlack = 16;      // match copies may overshoot by up to 15 bytes
constexpr size_t kMaxMatch = 258;
constexpr int kLiteralFastBits = 12;
constexpr int kDistanceFastBits = 10;


[[noreturn]] void Damaged() { throw EInvalidImage(); }

// The bytes with their bits in reverse order.
struct ReversedBytes {
    uint8_t value[256] = {};
    constexpr ReversedBytes() {
        for (int i = 0; i < 256; ++i)
            for (int b = 0; b < 8; ++b) value[i] |= uint8_t(((i >> b) & 1) << (7 - b));
    }
};
constexpr ReversedBytes kReversed;

// The low `bits` bits of code (at most 15) in reverse order: deflate sends
// codes from their first bit on, which the lookup takes from the bottom.
int Reversed(int code, int bits) {
    return (kReversed.value[code & 0xFF] << 8 | kReversed.value[(code >> 8) & 0xFF]) >> (16 - bits);
}

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;  // little-endian hosts only (x86-64)
}

}  // namespace

// Canonical decoding table: per code length the first code, the limit and the
// offset of its first symbol in the symbol list, plus a direct lookup of the
// short codes (symbol | length << 9, 0 for longer or missing codes).
struct Inflater::Table {
    int fastBits = 0;
    int first[16] = {};
    int limit[16] = {};
    int offset[16] = {};
    uint16_t symbols[288] = {};
    uint16_t fast[1 << kLiteralFastBits] = {};
};

Inflater::Inflater(InflateSource& source)
    : source_(source),
      window_(new uint8_t[kWindow + kSpan + kSlack]),
      literals_(new Table),
      distances_(new Table) {
    Start();
}

Inflater::~Inflater() = default;

void Inflater::Start() {
    in_ = inEnd_ = nullptr;
    bitBuffer_ = 0;
    bitCount_ = 0;
    state_ = State::Header;
    final_ = false;
    storedLeft_ = 0;
    fault_ = nullptr;
    adler_ = 1;
    decoded_ = read_ = adlerDone_ = window_.get();
}

uint32_t Inflater::Adler() {
    adler_ = Adler32(adler_, adlerDone_, size_t(read_ - adlerDone_));
    adlerDone_ = read_;
    return adler_;
}

size_t Inflater::Unused() const { return size_t(inEnd_ - in_) + size_t(bitCount_ / 8); }

void Inflater::Read(uint8_t* destination, size_t count) {
    while (count > 0) {
        if (read_ == decoded_) Decode();
        size_t take = std::min(count, size_t(decoded_ - read_));
        std::memcpy(destination, read_, take);
        read_ += take;
        destination += take;
        count -= take;
    }
}

// Called when every decoded byte has been handed out.
void Inflater::Decode() {
    if (state_ == State::Failed) std::rethrow_exception(fault_);
    if (state_ == State::Done) Damaged();  // asked for more than the stream holds
    Slide();
    try {
        DecodeBlocks();
    } catch (...) {
        fault_ = std::current_exception();
        state_ = State::Failed;
    }
    if (read_ == decoded_) {
        if (state_ == State::Failed) std::rethrow_exception(fault_);
        Damaged();
    }
}

bool Inflater::Drain() {
    if (read_ != decoded_) return false;
    while (state_ != State::Done) {
        if (state_ == State::Failed) std::rethrow_exception(fault_);
        Slide();
        try {
            DecodeBlocks();
        } catch (...) {
            fault_ = std::current_exception();
            state_ = State::Failed;
        }
        if (read_ != decoded_) return false;
    }
    return true;
}

// Keeps the last window of output in front once the decode area runs short.
void Inflater::Slide() {
    Adler();
    uint8_t* base = window_.get();
    if (size_t(decoded_ - base) + kMaxMatch <= kWindow + kSpan) return;
    std::memmove(base, decoded_ - kWindow, kWindow);
    decoded_ = read_ = adlerDone_ = base + kWindow;
}

void Inflater::DecodeBlocks() {
    uint8_t* end = window_.get() + kWindow + kSpan;
    while (size_t(end - decoded_) >= kMaxMatch) {
        switch (state_) {
            case State::Header: ReadHeader(); break;
            case State::Stored: CopyStored(); break;
            case State::Huffman: DecodeHuffman(); break;
            default: return;
        }
    }
}

void Inflater::FetchPiece() {
    while (in_ == inEnd_) {
        const uint8_t* data = nullptr;
        size_t size = source_.Next(data);
        if (size == 0) Damaged();  // the data ends inside the stream
        in_ = data;
        inEnd_ = data + size;
    }
}

uint8_t Inflater::TakeByte() {
    FetchPiece();
    return *in_++;
}

void Inflater::PullByte() {
    FetchPiece();
    bitBuffer_ |= uint64_t(*in_++) << bitCount_;
    bitCount_ += 8;
}

// Makes at least `bits` bits available. Bytes are pulled from a new piece only
// when the bits are really needed, so whole bytes left in the bit buffer always
// come from the current piece (see Unused).
void Inflater::Need(int bits) {
    if (bitCount_ >= bits) return;
    if (inEnd_ - in_ >= 8) {
        bitBuffer_ |= Load64(in_) << bitCount_;
        in_ += (63 - bitCount_) >> 3;
        bitCount_ |= 56;
        return;
    }
    while (bitCount_ < bits) PullByte();
}

uint32_t Inflater::Bits(int count) {
    Need(count);
    uint32_t value = uint32_t(bitBuffer_ & ((uint64_t(1) << count) - 1));
    bitBuffer_ >>= count;
    bitCount_ -= count;
    return value;
}

void Inflater::ReadHeader() {
    if (final_) Damaged();
    final_ = Bits(1) != 0;
    switch (Bits(2)) {
        case 0: {
            // Drop the partial byte; whole bytes still buffered go back to the input.
            in_ -= bitCount_ / 8;
            bitBuffer_ = 0;
            bitCount_ = 0;
            uint32_t len = TakeByte();
            len |= uint32_t(TakeByte()) << 8;
            uint32_t nlen = TakeByte();
            nlen |= uint32_t(TakeByte()) << 8;
            if ((len ^ 0xFFFF) != nlen) Damaged();
            storedLeft_ = len;
            state_ = len ? State::Stored : (final_ ? State::Done : State::Header);
            return;
        }
        case 1: {
            uint8_t lengths[288 + 32];
            std::fill(lengths, lengths + 144, 8);
            std::fill(lengths + 144, lengths + 256, 9);
            std::fill(lengths + 256, lengths + 280, 7);
            std::fill(lengths + 280, lengths + 288, 8);
            std::fill(lengths + 288, lengths + 320, 5);
            BuildTable(*literals_, lengths, 288, kLiteralFastBits);
            BuildTable(*distances_, lengths + 288, 32, kDistanceFastBits);
            state_ = State::Huffman;
            return;
        }
        case 2:
            ReadDynamicTables();
            state_ = State::Huffman;
            return;
        default:
            Damaged();
    }
}

void Inflater::ReadDynamicTables() {
    int hlit = int(Bits(5)) + 257;
    int hdist = int(Bits(5)) + 1;
    int hclen = int(Bits(4)) + 4;
    if (hlit > 286 || hdist > 32 || hclen > 19) Damaged();
    uint8_t codeLengths[19] = {};
    for (int i = 0; i < hclen; ++i) codeLengths[kCodeLengthOrder[i]] = uint8_t(Bits(3));
    Table codeTable;
    BuildTable(codeTable, codeLengths, 19, 7);

    uint8_t lengths[286 + 32] = {};
    int total = hlit + hdist;
    for (int i = 0; i < total;) {
        int symbol = DecodeSymbol(codeTable);
        if (symbol < 16) {
            lengths[i++] = uint8_t(symbol);
            continue;
        }
        int repeat;
        uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0) Damaged();
            value = lengths[i - 1];
            repeat = 3 + int(Bits(2));
        } else if (symbol == 17) {
            repeat = 3 + int(Bits(3));
        } else {
            repeat = 11 + int(Bits(7));
        }
        if (repeat > total - i) Damaged();
        std::fill(lengths + i, lengths + i + repeat, value);
        i += repeat;
    }
    if (lengths[256] == 0) Damaged();  // a block that cannot end
    BuildTable(*literals_, lengths, hlit, kLiteralFastBits);
    BuildTable(*distances_, lengths + hlit, hdist, kDistanceFastBits);
}

void Inflater::BuildTable(Table& table, const uint8_t* lengths, int count, int fastBits) {
    int perLength[16] = {};
    for (int i = 0; i < count; ++i) ++perLength[lengths[i]];
    perLength[0] = 0;
    // Over-subscribed sets cannot be decoded consistently; incomplete ones are
    // fine until a missing code turns up.
    int left = 1;
    for (int len = 1; len <= 15; ++len) {
        left = left * 2 - perLength[len];
        if (left < 0) Damaged();
    }
    int code = 0;
    int offset = 0;
    int next[16] = {};
    for (int len = 1; len <= 15; ++len) {
        table.first[len] = code;
        table.limit[len] = code + perLength[len];
        table.offset[len] = offset;
        next[len] = code;
        offset += perLength[len];
        code = (code + perLength[len]) * 2;
    }
    int placed[16];
    for (int len = 1; len <= 15; ++len) placed[len] = table.offset[len];
    for (int i = 0; i < count; ++i)
        if (lengths[i]) table.symbols[placed[lengths[i]]++] = uint16_t(i);

    // A complete code fills every entry of the lookup but the first bits of
    // its longer codes (marked 0 below); only an incomplete one needs clearing.
    table.fastBits = fastBits;
    if (left != 0) std::fill(table.fast, table.fast + (1 << fastBits), uint16_t(0));
    for (int i = 0; i < count; ++i) {
        const int len = lengths[i];
        if (len == 0) continue;
        const int c = next[len]++;
        if (len > fastBits) {
            table.fast[Reversed(c >> (len - fastBits), fastBits)] = 0;
            continue;
        }
        for (int k = Reversed(c, len); k < (1 << fastBits); k += 1 << len) table.fast[k] = uint16_t(i | len << 9);
    }
}

// Bit at a time, most significant code bit first, for codes longer than the
// lookup (and for missing codes, which run out at 15 bits).
int Inflater::DecodeSlow(const Table& table) {
    int code = 0;
    for (int len = 1; len <= 15; ++len) {
        code |= int(Bits(1));
        if (code < table.limit[len]) return table.symbols[table.offset[len] + code - table.first[len]];
        code <<= 1;
    }
    Damaged();
}

inline int Inflater::DecodeSymbol(const Table& table) {
    if (bitCount_ < 15 && inEnd_ - in_ >= 8) {
        bitBuffer_ |= Load64(in_) << bitCount_;
        in_ += (63 - bitCount_) >> 3;
        bitCount_ |= 56;
    }
    for (;;) {
        uint16_t entry = table.fast[bitBuffer_ & ((1u << table.fastBits) - 1)];
        int len = entry >> 9;
        if (len == 0) {
            if (bitCount_ >= 15 || inEnd_ - in_ >= 8) return DecodeSlow(table);
        } else if (len <= bitCount_) {
            bitBuffer_ >>= len;
            bitCount_ -= len;
            return entry & 511;
        }
        // Not enough bits for this code yet: take exactly one more byte.
        PullByte();
    }
}

void Inflater::CopyStored() {
    uint8_t* end = window_.get() + kWindow + kSpan;
    while (storedLeft_ > 0 && decoded_ < end) {
        FetchPiece();
        size_t take = std::min({size_t(storedLeft_), size_t(inEnd_ - in_), size_t(end - decoded_)});
        std::memcpy(decoded_, in_, take);
        in_ += take;
        decoded_ += take;
        storedLeft_ -= uint32_t(take);
    }
    if (storedLeft_ == 0) state_ = final_ ? State::Done : State::Header;
}

namespace {

// Canonical decoding from bits already in hand, of codes longer than the
// lookup's `fastBits` (no shorter code starts these bits).
inline int DecodeFromBits(const int* first, const int* limit, const int* offset, const uint16_t* symbols,
                          int fastBits, uint64_t& bits, int& count) {
    int code = Reversed(int(bits & ((1u << fastBits) - 1)), fastBits) << 1;
    for (int len = fastBits + 1; len <= 15; ++len) {
        code |= int((bits >> (len - 1)) & 1);
        if (code < limit[len]) {
            bits >>= len;
            count -= len;
            return symbols[offset[len] + code - first[len]];
        }
        code <<= 1;
    }
    Damaged();
}

void CopyMatch(uint8_t* out, size_t length, size_t distance) {
    const uint8_t* from = out - distance;
    if (distance >= 16) {
        uint8_t* stop = out + length;
        do {
            std::memcpy(out, from, 16);
            out += 16;
            from += 16;
        } while (out < stop);
    } else if (distance >= 8) {
        uint8_t* stop = out + length;
        do {
            std::memcpy(out, from, 8);
            out += 8;
            from += 8;
        } while (out < stop);
    } else if (distance == 1) {
        uint64_t pattern = *from * 0x0101010101010101ull;
        uint8_t* stop = out + length;
        do {
            std::memcpy(out, &pattern, 8);
            out += 8;
        } while (out < stop);
    } else {
        for (size_t i = 0; i < length; ++i) out[i] = from[i];
    }
}

}  // namespace

void Inflater::DecodeHuffman() {
    uint8_t* const base = window_.get();
    uint8_t* const limit = base + kWindow + kSpan - kMaxMatch;
    const Table& lit = *literals_;
    const Table& dist = *distances_;
    uint8_t* out = decoded_;
    try {
        while (out <= limit) {
            // Fast loop: whole symbols from local bits while the piece has at
            // least 8 bytes; one refill gives enough bits for a full match.
            {
                uint64_t bits = bitBuffer_;
                int count = bitCount_;
                const uint8_t* in = in_;
                const uint8_t* const inEnd = inEnd_;
                bool ended = false;
                while (out <= limit && inEnd - in >= 8) {
                    if (count < 48) {
                        bits |= Load64(in) << count;
                        in += (63 - count) >> 3;
                        count |= 56;
                    }
                    uint16_t entry = lit.fast[bits & ((1u << kLiteralFastBits) - 1)];
                    int symbol;
                    if (entry) {
                        bits >>= entry >> 9;
                        count -= entry >> 9;
                        symbol = entry & 511;
                    } else {
                        symbol = DecodeFromBits(lit.first, lit.limit, lit.offset, lit.symbols, kLiteralFastBits, bits, count);
                    }
                    if (symbol < 256) {
                        *out++ = uint8_t(symbol);
                        // The bits left after the refill (at least 33) hold
                        // one more short code: a second literal goes at once.
                        entry = lit.fast[bits & ((1u << kLiteralFastBits) - 1)];
                        if (entry != 0 && (entry & 511) < 256) {
                            bits >>= entry >> 9;
                            count -= entry >> 9;
                            *out++ = uint8_t(entry);
                        }
                        continue;
                    }
                    if (symbol == 256) {
                        ended = true;
                        break;
                    }
                    if (symbol > 285) Damaged();
                    int index = symbol - 257;
                    int extra = kLengthExtra[index];
                    size_t length = kLengthBase[index] + size_t(bits & ((1u << extra) - 1));
                    bits >>= extra;
                    count -= extra;
                    uint16_t dentry = dist.fast[bits & ((1u << kDistanceFastBits) - 1)];
                    int dsym;
                    if (dentry) {
                        bits >>= dentry >> 9;
                        count -= dentry >> 9;
                        dsym = dentry & 511;
                    } else {
                        dsym = DecodeFromBits(dist.first, dist.limit, dist.offset, dist.symbols, kDistanceFastBits, bits, count);
                    }
                    if (dsym > 29) Damaged();
                    int dextra = kDistanceExtra[dsym];
                    size_t distance = kDistanceBase[dsym] + size_t(bits & ((1u << dextra) - 1));
                    bits >>= dextra;
                    count -= dextra;
                    // Reaching before the first byte of output is damage, not a
                    // copy of whatever the buffer held.
                    if (distance > size_t(out - base)) Damaged();
                    CopyMatch(out, length, distance);
                    out += length;
                }
                bitBuffer_ = bits;
                bitCount_ = count;
                in_ = in;
                if (ended) {
                    state_ = final_ ? State::Done : State::Header;
                    break;
                }
            }
            if (out > limit) break;

            // Near the end of a piece: one symbol, pulling bytes only as needed.
            int symbol = DecodeSymbol(lit);
            if (symbol < 256) {
                *out++ = uint8_t(symbol);
                continue;
            }
            if (symbol == 256) {
                state_ = final_ ? State::Done : State::Header;
                break;
            }
            if (symbol > 285) Damaged();
            int index = symbol - 257;
            size_t length = kLengthBase[index] + Bits(kLengthExtra[index]);
            int dsym = DecodeSymbol(dist);
            if (dsym > 29) Damaged();
            size_t distance = kDistanceBase[dsym] + Bits(kDistanceExtra[dsym]);
            if (distance > size_t(out - base)) Damaged();
            CopyMatch(out, length, distance);
            out += length;
        }
    } catch (...) {
        decoded_ = out;
        throw;
    }
    decoded_ = out;
}
