#include "jpeg_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <emmintrin.h>

#include "jpeg_dct.h"
#include "jpeg_decode_block.h"
#include "jpeg_tables.h"

namespace jpeg {

namespace {

constexpr int kMaxDCSize = 11;  // largest DC difference category of 8-bit samples

// Limits a colour sum (sample plus a chroma term, -256..511) to 0..255 by look-up.
constexpr int kRangeOffset = 256;
struct RangeTable {
    uint8_t v[768];
};
constexpr RangeTable MakeRange() {
    RangeTable r{};
    for (int i = 0; i < 768; ++i) r.v[i] = uint8_t(i < kRangeOffset ? 0 : (i > kRangeOffset + 255 ? 255 : i - kRangeOffset));
    return r;
}
constexpr RangeTable kRangeTable = MakeRange();
const uint8_t* const kRange = kRangeTable.v;

constexpr Table64 MakeInOrder() {
    Table64 t{};
    for (int k = 0; k < 64; ++k) t.v[k] = uint8_t(k);
    return t;
}
constexpr Table64 kInOrder = MakeInOrder();

// Bit k set where coefficient k of a block is not zero.
uint64_t NonZero(const int16_t* block) {
    const __m128i zero = _mm_setzero_si128();
    uint64_t zeros = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), zero);
        const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i + 8)), zero);
        zeros |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_packs_epi16(a, b)))) << (16 * i);
    }
    return ~zeros;
}

// Position of set bit r (from 0) of a byte, for every byte; 8 past its set bits.
struct SelectTable {
    uint8_t v[256][8];
};
constexpr SelectTable MakeSelect() {
    SelectTable t{};
    for (int b = 0; b < 256; ++b) {
        int n = 0;
        for (int i = 0; i < 8; ++i) t.v[b][i] = 8;
        for (int i = 0; i < 8; ++i)
            if (b >> i & 1) t.v[b][n++] = uint8_t(i);
    }
    return t;
}
constexpr SelectTable kSelect = MakeSelect();

// Position of set bit r (from 0) of x, or none when x has no more than r set
// bits; without a loop, whose exit the processor cannot foresee.
inline int SelectBit(uint64_t x, int r, int none) {
    constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    uint64_t s = x - ((x >> 1) & 0x5555555555555555u);
    s = (s & 0x3333333333333333u) + ((s >> 2) & 0x3333333333333333u);
    s = (s + (s >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    const uint64_t prefix = s * kOnes;  // byte i: set bits in bytes 0..i
    if (int(prefix >> 56) <= r) return none;
    // Bytes whose running count is still r or less come first.
    const uint64_t within = ((uint64_t(r) * kOnes | kHigh) - prefix) & kHigh;
    const int byte = int(((within >> 7) * kOnes) >> 56);
    const int before = int(((prefix << 8) >> (8 * byte)) & 255);
    return 8 * byte + kSelect.v[(x >> (8 * byte)) & 255][r - before];
}

// Bits from..to (to at most 63); none when from is past to.
uint64_t Band(int from, int to) {
    if (from > to) return 0;
    return (~uint64_t(0) >> (63 - to)) & (~uint64_t(0) << from);
}

enum Marker : uint8_t {
    SOF0 = 0xC0, SOF1 = 0xC1, SOF2 = 0xC2, DHT = 0xC4, JPG = 0xC8, DAC = 0xCC,
    RST0 = 0xD0, RST7 = 0xD7, SOI = 0xD8, EOI = 0xD9, SOS = 0xDA, DQT = 0xDB, DNL = 0xDC, DRI = 0xDD,
    APP0 = 0xE0, APP14 = 0xEE,
};

bool IsFrameMarker(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != DHT && m != JPG && m != DAC; }

// Reads the frame header fields after the length; false when the data ended.
void ReadFrameFields(Input& in, Frame& f, uint8_t marker, int length) {
    f.marker = marker;
    f.precision = in.Byte();
    f.height = in.Word();
    f.width = in.Word();
    f.count = in.Byte();
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && (f.count != 3 || length != 8 + 3 * 3)) break;
        f.comp[i].id = in.Byte();
        f.comp[i].sampling = in.Byte();
        f.comp[i].quant = in.Byte();
    }
}

}  // namespace

bool Frame::Readable(uint16_t declaredLength) const {
    if (height == 0 || width == 0 || (count != 1 && count != 3)) return false;
    if (declaredLength != 8 + 3 * count || precision != 8) return false;
    int hmax = 1, vmax = 1;
    for (int i = 0; i < count; ++i) {
        const Component& c = comp[i];
        if (c.quant > 3 || c.H() < 1 || c.H() > 4 || c.V() < 1 || c.V() > 4) return false;
        for (int j = 0; j < i; ++j)
            if (comp[j].id == c.id) return false;
        hmax = std::max(hmax, c.H());
        vmax = std::max(vmax, c.V());
    }
    // Components are enlarged by whole factors; libjpeg refuses other ratios too.
    if (count == 3)
        for (int i = 0; i < count; ++i)
            if (hmax % comp[i].H() != 0 || vmax % comp[i].V() != 0) return false;
    return marker == SOF0 || marker == SOF1 || marker == SOF2;
}

ColourCoding Frame::Coding(const ColourMarkers& markers) const {
    if (markers.jfif) return ColourCoding::YCbCr;
    if (markers.adobeTransform >= 0) {
        if (markers.adobeTransform == 0) return ColourCoding::RGB;
        return markers.adobeTransform == 1 ? ColourCoding::YCbCr : ColourCoding::Refused;
    }
    if (comp[0].id == 'R' && comp[1].id == 'G' && comp[2].id == 'B') return ColourCoding::RGB;
    return ColourCoding::YCbCr;
}

void ReadColourMarker(Input& in, uint8_t marker, uint16_t length, ColourMarkers& markers) {
    // The fields libjpeg looks at: "JFIF\0" with at least 14 bytes of data,
    // "Adobe" with at least 12, whose last is the transform.
    int left = length - 2;
    uint8_t head[12] = {};
    const int take = std::min(left, marker == APP14 ? 12 : 5);
    for (int i = 0; i < take; ++i) head[i] = in.Byte();
    left -= take;
    if (marker == APP0 && length - 2 >= 14 && std::memcmp(head, "JFIF", 5) == 0) markers.jfif = true;
    if (marker == APP14 && take == 12 && std::memcmp(head, "Adobe", 5) == 0) markers.adobeTransform = head[11];
    if (left > 0) in.Skip(left);
}

int TestFile(Input& in, FileInfo* info) {
    int result = 0;
    try {
        if (in.Byte() != 0xFF || in.Byte() != SOI) return 0;
        result = -1;
        if (info == nullptr) return result;
        *info = FileInfo{};
        ColourMarkers markers;
        for (;;) {
            if (in.Byte() != 0xFF) break;
            const uint8_t m = in.Byte();
            if (m == 0) continue;
            const uint16_t length = in.Word();
            if ((m == APP0 || m == APP14) && length >= 2) {
                ReadColourMarker(in, m, length, markers);
                continue;
            }
            if (m == DHT || m == JPG || m == DAC || m == SOI || m > SOS) {
                if (length < 2) break;
                in.Skip(length - 2);
                continue;
            }
            if (!IsFrameMarker(m)) break;  // RSTn, EOI, SOS or a reserved code
            Frame f;
            ReadFrameFields(in, f, m, length);
            info->width = f.width;
            info->height = f.height;
            info->colour = f.count == 3;
            info->bpp = f.count == 3 ? 24 : 8;
            if (f.Readable(length) && (f.count == 1 || f.Coding(markers) != ColourCoding::Refused)) result = 1;
            break;
        }
    } catch (ReadError&) {
        // A file too short keeps the result as it stood.
    }
    return result;
}


void Decoder::FreeDeleter::operator()(int16_t* p) const { std::free(p); }

Decoder::Decoder(Input& in, Buffer& target, Progress progress, void* context)
    : in_(in), target_(target), progress_(progress), context_(context) {}

Decoder::~Decoder() = default;

bool Decoder::Decode(uint8_t* interlaced) {
    bool complete = false;
    struct ClearOnExit {
        Decoder& d;
        bool& complete;
        ~ClearOnExit() {
            if (!complete && d.haveFrame_) d.ClearUnstored();
        }
    } guard{*this, complete};
    complete = DecodeFile(interlaced);
    return complete;
}

bool Decoder::DecodeFile(uint8_t* interlaced) {
    if (in_.Byte() != 0xFF || in_.Byte() != SOI) ThrowInvalid();
    int pending = -1;  // a marker code found by the skip after a scan
    for (;;) {
        uint8_t m;
        if (pending >= 0) {
            m = uint8_t(pending);
            pending = -1;
        } else {
            if (in_.Byte() != 0xFF) ThrowInvalid();
            m = in_.Byte();
            if (m == 0) continue;
        }
        if (m == EOI) {  // the one marker without a length
            if (!buffered_) ThrowInvalid();
            return OutputPass();
        }
        const uint16_t length = in_.Word();
        if (length < 2) ThrowInvalid();
        if (m == SOF0 || m == SOF1 || m == SOF2) {
            ReadFrame(length, m, interlaced);
        } else if (m == DHT) {
            ReadHuffmanTables(length - 2);
        } else if (m == DQT) {
            ReadQuantTables(length - 2);
        } else if (m == DRI) {
            if (length != 4) ThrowInvalid();
            restartInterval_ = in_.Word();
        } else if (m == SOS) {
            if (!ReadScan(length)) return false;
            if (!buffered_) return true;
            pending = NextMarkerAfterScan();
        } else if (m == APP0 || m == APP14) {
            ReadColourMarker(in_, m, length, markers_);
        } else if (m == JPG || (m >= RST0 && m <= SOI) || m == DNL || m > DRI) {
            in_.Skip(length - 2);
        } else {
            ThrowInvalid();  // other frame types, arithmetic coding, reserved codes
        }
    }
}

void Decoder::ReadFrame(uint16_t length, uint8_t marker, uint8_t* interlaced) {
    if (haveFrame_) ThrowInvalid();
    ReadFrameFields(in_, frame_, marker, length);
    if (!frame_.Readable(length)) ThrowInvalid();
    haveFrame_ = true;
    progressive_ = marker == SOF2;
    if (progressive_ && interlaced) *interlaced = 1;
    // A grey frame is one block per MCU whatever its factors say.
    hmax_ = vmax_ = 1;
    for (int c = 0; c < frame_.count; ++c) {
        hs_[c] = frame_.count == 1 ? 1 : frame_.comp[c].H();
        vs_[c] = frame_.count == 1 ? 1 : frame_.comp[c].V();
        blocksPerMcu_[c] = hs_[c] * vs_[c];
        hmax_ = std::max(hmax_, hs_[c]);
        vmax_ = std::max(vmax_, vs_[c]);
    }
    // Refused before anything is allocated where the markers came first.
    if (frame_.count == 3 && frame_.Coding(markers_) == ColourCoding::Refused) ThrowInvalid();

    if (target_.Empty()) CheckFilePictureSize(frame_.width, frame_.height);

    // The scans that follow cannot code fewer bits than this, so a header
    // that claims more picture than the rest of the file can hold is refused
    // before anything is allocated. Every component has at least one block
    // per MCU. A sequential block takes at least two bits (its DC code and
    // an end-of-block or more); a progressive scan may end a run of up to
    // 32767 blocks with one code of 15 bits at least.
    const uint64_t mcus = uint64_t((frame_.width + 8 * hmax_ - 1) / (8 * hmax_)) *
                          uint64_t((frame_.height + 8 * vmax_ - 1) / (8 * vmax_));
    const uint64_t leastBits = progressive_ ? (mcus + 32766) / 32767 * 15 : 2 * mcus;
    if (leastBits > uint64_t(std::max<int64_t>(in_.Remaining(), 0)) * 8) ThrowInvalid();

    // A new picture comes as zeros, untouched until blocks are stored: what
    // a damaged file never reaches then costs nothing, and needs no clearing.
    if (target_.Empty()) {
        AllocFilePicture(target_, frame_.width, frame_.height);
        freshTarget_ = true;
    }
    const Rect& b = target_.bounds;
    clipLeft_ = b.left > 0 ? b.left : 0;
    clipTop_ = b.top > 0 ? b.top : 0;
    clipRight_ = b.right < frame_.width - 1 ? b.right : frame_.width - 1;
    clipBottom_ = b.bottom < frame_.height - 1 ? b.bottom : frame_.height - 1;
    // The image's area is cleared lazily: whatever decoding does not store is
    // cleared when it ends (ClearUnstored), which saves a pass over the target.
    storedX_ = clipLeft_;
}

void Decoder::ReadHuffmanTables(int left) {
    while (left > 0) {
        const uint8_t tc = in_.Byte();
        if ((tc & 0xEC) || left < 17) ThrowInvalid();
        uint8_t bits[16];
        int total = 0;
        for (int i = 0; i < 16; ++i) total += bits[i] = in_.Byte();
        left -= 17;
        if (total > 256 || total > left) ThrowInvalid();
        uint8_t values[256];
        for (int i = 0; i < total; ++i) values[i] = in_.Byte();
        left -= total;
        HuffDecoder& t = (tc & 0x10 ? ac_ : dc_)[tc & 3];
        if (!t.Build(bits, values)) ThrowInvalid();
    }
}

void Decoder::ReadQuantTables(int left) {
    while (left > 0) {
        const uint8_t pq = in_.Byte();
        const int precision = pq >> 4, number = pq & 15;
        --left;
        if (number > 3 || precision > 1 || left < 64 * (precision + 1)) ThrowInvalid();
        for (int k = 0; k < 64; ++k) quant_[number][k] = precision ? in_.Word() : in_.Byte();
        left -= 64 * (precision + 1);
    }
}

void Decoder::FirstScanSetup(int scanCount) {
    started_ = true;
    lumaBlocks_ = blocksPerMcu_[0];
    if (frame_.count == 3) {
        // The markers between the frame and the first scan count too.
        const ColourCoding coding = frame_.Coding(markers_);
        if (coding == ColourCoding::Refused) ThrowInvalid();
        rgb_ = coding == ColourCoding::RGB;
        const uint8_t s = frame_.comp[0].sampling;
        general_ = rgb_ || !(s == 0x11 || s == 0x21 || s == 0x22) || blocksPerMcu_[1] != 1 || blocksPerMcu_[2] != 1;
    }
    const int mcuW = 8 * hmax_, mcuH = 8 * vmax_;
    mcusX_ = (frame_.width + mcuW - 1) / mcuW;
    mcusY_ = (frame_.height + mcuH - 1) / mcuH;
    buffered_ = progressive_ || scanCount != frame_.count || general_;
    if (buffered_) {
        const uint64_t mcus = uint64_t(mcusX_) * uint64_t(mcusY_);
        uint64_t perMcu = 0;
        for (int c = 0; c < frame_.count; ++c) perMcu += uint64_t(blocksPerMcu_[c]);
        const uint64_t blocks = mcus * perMcu;
        // About three whole components of the largest picture, with room for the padding.
        if (blocks * 64 > uint64_t(4 * kMaxFilePixels)) throw EPictureTooLarge(frame_.width, frame_.height);
        const uint64_t bytes = blocks * 64 * sizeof(int16_t);
        if (bytes > SIZE_MAX) throw EOutOfMemory();
        coefficients_.reset(static_cast<int16_t*>(std::calloc(size_t(blocks), 64 * sizeof(int16_t))));
        if (!coefficients_) throw EOutOfMemory();
        // Each component's blocks in MCU order, the blocks of an MCU in raster order.
        compBase_[0] = 0;
        for (int c = 1; c < frame_.count; ++c)
            compBase_[c] = compBase_[c - 1] + size_t(mcus * uint64_t(blocksPerMcu_[c - 1]));
    }
    for (int i = 0; i < 2; ++i) {
        if (quant_[i][0] == 0) {
            const Table64& t = i ? kChromaQuant : kLumaQuant;
            for (int k = 0; k < 64; ++k) quant_[i][k] = t.v[k];
        }
        if (!dc_[i].defined) dc_[i].Build((i ? kChromaDC : kLumaDC).bits, (i ? kChromaDC : kLumaDC).values);
        if (!ac_[i].defined) ac_[i].Build((i ? kChromaAC : kLumaAC).bits, (i ? kChromaAC : kLumaAC).values);
    }
}

bool Decoder::McuInTarget(int x, int y) const {
    return x <= clipRight_ && x + 8 * hmax_ > clipLeft_ && y <= clipBottom_ && y + 8 * vmax_ > clipTop_;
}

template <class PerMcu>
[[gnu::always_inline]] inline bool Decoder::ForEachMcu(PerMcu&& perMcu) {
    const int mcuW = 8 * hmax_, mcuH = 8 * vmax_;
    for (int my = 0; my < mcusY_; ++my) {
        const int y = my * mcuH;
        if (y > clipBottom_) break;
        rowTop_ = y;
        storedX_ = clipLeft_;
        for (int mx = 0; mx < mcusX_; ++mx) perMcu(mx, my, mx * mcuW, y);
        rowTop_ = y + mcuH;
        storedX_ = clipLeft_;
        if (progress_ && !progress_(context_)) return false;
    }
    return true;
}

// One block of a scan's MCU: its component and where its coefficients are.
struct Decoder::ScanBlock {
    int comp;
    int16_t* coef;
};

bool Decoder::ReadScan(int length) {
    if (!haveFrame_) ThrowInvalid();
    const int ns = in_.Byte();
    if (ns == 0 || length != 2 * ns + 6 || ns > frame_.count) ThrowInvalid();
    int comps[3], td[3], ta[3];
    bool seen[3] = {};
    for (int i = 0; i < ns; ++i) {
        const uint8_t id = in_.Byte();
        const uint8_t tables = in_.Byte();
        int c = 0;
        while (c < frame_.count && frame_.comp[c].id != id) ++c;
        if (c == frame_.count || seen[c]) ThrowInvalid();
        seen[c] = true;
        comps[i] = c;
        td[i] = tables >> 4;
        ta[i] = tables & 15;
        if (td[i] > 3 || ta[i] > 3) ThrowInvalid();
    }
    const int ss = in_.Byte(), se = in_.Byte(), a = in_.Byte();
    const int ah = a >> 4, al = a & 15;

    if (!started_) FirstScanSetup(ns);
    if (!buffered_) {
        for (int i = 0; i < ns; ++i)
            if (comps[i] != i) ThrowInvalid();  // direct mode: frame order
    }

    enum Kind { Sequential, DCFirst, DCRefine, ACFirst, ACRefine } kind = Sequential;
    if (progressive_) {
        kind = ss == 0 ? (ah == 0 ? DCFirst : DCRefine) : (ah == 0 ? ACFirst : ACRefine);
        if (kind == DCFirst && se != 0) ThrowInvalid();
        if (ss > se || se > 63 || al > 13 || (ah != 0 && ah - 1 != al)) ThrowInvalid();
        if ((kind == ACFirst || kind == ACRefine) && ns != 1) ThrowInvalid();
    }
    for (int i = 0; i < ns; ++i) {
        if (kind == Sequential &&
            (quant_[frame_.comp[comps[i]].quant][0] == 0 || !dc_[td[i]].defined || !ac_[ta[i]].defined))
            ThrowInvalid();
        if (kind == DCFirst && !dc_[td[i]].defined) ThrowInvalid();
        if ((kind == ACFirst || kind == ACRefine) && !ac_[ta[i]].defined) ThrowInvalid();
    }

    // Geometry of the scan: a scan of one component walks that component's
    // own 8 x 8 blocks, as far as its samples reach.
    const int alone = comps[0];
    const bool single = ns == 1;
    const int64_t aloneW = (int64_t(frame_.width) * hs_[alone] + hmax_ - 1) / hmax_;
    const int64_t aloneH = (int64_t(frame_.height) * vs_[alone] + vmax_ - 1) / vmax_;
    const int cols = single ? int((aloneW + 7) / 8) : mcusX_, rows = single ? int((aloneH + 7) / 8) : mcusY_;

    // The blocks of one MCU; an interleaved scan holds at most ten.
    constexpr int kMostBlocks = 10;
    int listComp[kMostBlocks], listTd[kMostBlocks], listTa[kMostBlocks], listSub[kMostBlocks];
    int listCount = 0;
    for (int i = 0; i < ns; ++i) {
        const int n = ns > 1 ? blocksPerMcu_[comps[i]] : 1;
        if (listCount + n > kMostBlocks) ThrowInvalid();
        for (int j = 0; j < n; ++j) {
            listComp[listCount] = comps[i];
            listTd[listCount] = td[i];
            listTa[listCount] = ta[i];
            listSub[listCount] = j;
            ++listCount;
        }
    }

    ResetBits();
    for (int16_t& p : pred_) p = 0;
    eobrun_ = 0;
    restartsLeft_ = restartInterval_;
    nextRestart_ = 0;

    if (!buffered_) return DirectScan(td, ta);

    // Buffered mode: the scan's coefficients are kept, the pixels come at the end.
    // Where each listed block lies, held in locals: the decode calls may
    // change members, locals stay in registers across them.
    int16_t* const coefficients = coefficients_.get();
    const int mcusX = mcusX_;
    size_t listFirst[kMostBlocks], listStep[kMostBlocks];
    for (int b = 0; b < listCount; ++b) {
        listFirst[b] = compBase_[listComp[b]] + size_t(listSub[b]);
        listStep[b] = size_t(blocksPerMcu_[listComp[b]]);
    }
    const auto decode = [&](int b, size_t index) __attribute__((always_inline)) {
        const int c = listComp[b];
        int16_t* coef = coefficients + index * 64;
        switch (kind) {
        case Sequential: DecodeSequential<false>(coef, c, dc_[listTd[b]], ac_[listTa[b]], nullptr); break;
        case DCFirst: DecodeDCFirst(coef, c, dc_[listTd[b]], al); break;
        case DCRefine: DecodeDCRefine(coef, al); break;
        case ACFirst: DecodeACFirst(coef, ac_[listTa[b]], ss, se, al); break;
        case ACRefine: DecodeACRefine(coef, ac_[listTa[b]], ss, se, al); break;
        }
    };
    const auto restart = [&]() __attribute__((always_inline)) {
        if (restartInterval_) {
            if (restartsLeft_ == 0) Restart();
            --restartsLeft_;
        }
    };
    const int loneH = hs_[alone], loneV = vs_[alone];
    const size_t loneBlocks = size_t(blocksPerMcu_[alone]);
    for (int my = 0; my < rows; ++my) {
        if (single) {
            // A lone component's block (mx, my) lies in MCU (mx / h, my / v), at
            // (mx % h, my % v) there; the column is counted along, not divided.
            size_t lone = compBase_[alone] + size_t(my / loneV) * size_t(mcusX) * loneBlocks +
                          size_t((my % loneV) * loneH);
            int loneSub = 0;
            for (int mx = 0; mx < cols; ++mx) {
                restart();
                decode(0, lone);
                ++lone;
                if (++loneSub == loneH) {
                    loneSub = 0;
                    lone += loneBlocks - size_t(loneH);
                }
            }
        } else {
            const size_t rowMcu = size_t(my) * size_t(mcusX);
            for (int mx = 0; mx < cols; ++mx) {
                restart();
                for (int b = 0; b < listCount; ++b) decode(b, listFirst[b] + (rowMcu + size_t(mx)) * listStep[b]);
            }
        }
        if (progress_ && !progress_(context_)) return false;
    }
    return true;
}

bool Decoder::DirectScan(const int* td, const int* ta) {
    const int blockCount = frame_.count == 1 ? 1 : lumaBlocks_ + 2;
    // What each block of an MCU is decoded with: luma blocks, then Cb and Cr.
    int comp[6];
    const HuffDecoder* dc[6];
    const HuffDecoder* ac[6];
    const uint16_t* quant[6];
    alignas(32) int16_t work[6][64];
    int16_t* blocks[6];
    for (int b = 0; b < blockCount; ++b) {
        const int c = b < lumaBlocks_ ? 0 : b - lumaBlocks_ + 1;
        comp[b] = c;
        dc[b] = &dc_[td[c]];
        ac[b] = &ac_[ta[c]];
        quant[b] = quant_[frame_.comp[c].quant];
        blocks[b] = work[b];
    }
    return ForEachMcu([&](int, int, int x, int y) __attribute__((always_inline)) {
        if (restartInterval_) {
            if (restartsLeft_ == 0) Restart();
            --restartsLeft_;
        }
        // Each block transformed while the next is decoded: the transform's
        // arithmetic overlaps the decoding, which waits on one bit-reading
        // step after another, and finds the decoder's small stores done.
        const bool inTarget = McuInTarget(x, y);
        bool acSeen[6];  // a block with only its DC set is one value throughout
        const auto transform = [&](int b) {
            if (acSeen[b])
                InverseDCTOfTransposed(work[b]);
            else
                InverseDCTOfDCInPlace(work[b]);
        };
        for (int b = 0; b < blockCount; ++b) {
            std::memset(work[b], 0, sizeof work[b]);
            acSeen[b] = DecodeSequential<true>(work[b], comp[b], *dc[b], *ac[b], quant[b]);
            if (inTarget && b > 0) transform(b - 1);
        }
        if (!inTarget) return;
        transform(blockCount - 1);
        StoreMCU(blocks, x, y);
    });
}

uint8_t Decoder::NextMarkerAfterScan() {
    if (markerFF_) {
        markerFF_ = false;
        return in_.Byte();
    }
    for (;;) {
        if (in_.Byte() != 0xFF) continue;
        const uint8_t m = in_.Byte();
        if (m != 0) return m;
    }
}

namespace {

// A kept block (zig-zag order, not dequantised) inverse-transformed into out.
// Kept blocks are mostly zero: only the non-zero coefficients are placed
// (transposed, as the inverse transform takes them), and a block of only DC
// needs no transform.
[[gnu::always_inline]] inline void TransformKept(const int16_t* src, const uint16_t* q, int16_t* out) {
    uint64_t set = NonZero(src) & ~uint64_t(1);
    if (set == 0) {
        out[0] = int16_t(src[0] * q[0]);
        InverseDCTOfDCInPlace(out);
        return;
    }
    std::memset(out, 0, 64 * sizeof(int16_t));
    out[0] = int16_t(src[0] * q[0]);
    for (; set; set &= set - 1) {
        const int k = __builtin_ctzll(set);
        out[kZigZagTransposed.v[k]] = int16_t(src[k] * q[k]);
    }
    InverseDCTOfTransposed(out);
}

}  // namespace

bool Decoder::OutputPass() {
    for (int c = 0; c < frame_.count; ++c)
        if (quant_[frame_.comp[c].quant][0] == 0) ThrowInvalid();
    if (general_) return GeneralOutputPass();
    const int blocksPerMcu = frame_.count + lumaBlocks_ - 1;
    alignas(16) int16_t work[6][64];
    int16_t* blocks[6] = {work[0], work[1], work[2], work[3], work[4], work[5]};
    return ForEachMcu([&](int mx, int my, int x, int y) __attribute__((always_inline)) {
        if (!McuInTarget(x, y)) return;
        const size_t mcu = size_t(my) * mcusX_ + mx;
        for (int b = 0; b < blocksPerMcu; ++b) {
            const int c = b < lumaBlocks_ ? 0 : b - lumaBlocks_ + 1;
            const int16_t* src = coefficients_.get() +
                                 (c == 0 ? mcu * lumaBlocks_ + b : compBase_[c] + mcu) * 64;
            TransformKept(src, quant_[frame_.comp[c].quant], work[b]);
        }
        StoreMCU(blocks, x, y);
    });
}

bool Decoder::GeneralOutputPass() {
    const int mcuW = 8 * hmax_;
    // Each component's samples of one MCU (rows of 8 h samples), then the
    // same enlarged to the whole MCU where the component is sampled less.
    alignas(16) uint8_t planeData[3][16 * 64];
    alignas(16) uint8_t fullData[3][32 * 32];
    const uint8_t* planes[3];
    alignas(16) int16_t work[64];
    const __m128i bias = _mm_set1_epi16(128);
    return ForEachMcu([&](int mx, int my, int x, int y) __attribute__((always_inline)) {
        if (!McuInTarget(x, y)) return;
        const size_t mcu = size_t(my) * mcusX_ + mx;
        for (int c = 0; c < frame_.count; ++c) {
            const int h = hs_[c], rowLength = 8 * h;
            for (int b = 0; b < blocksPerMcu_[c]; ++b) {
                const int16_t* src =
                    coefficients_.get() + (compBase_[c] + mcu * size_t(blocksPerMcu_[c]) + size_t(b)) * 64;
                TransformKept(src, quant_[frame_.comp[c].quant], work);
                // Limited to a sample's range as c[v + 128] does: saturating adds and packs.
                uint8_t* to = planeData[c] + (b / h) * 8 * rowLength + (b % h) * 8;
                for (int r = 0; r < 8; ++r) {
                    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(work + 8 * r));
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + r * rowLength),
                                     _mm_packus_epi16(_mm_adds_epi16(v, bias), _mm_setzero_si128()));
                }
            }
            const int stepX = hmax_ / h, stepY = vmax_ / vs_[c];
            if (stepX == 1 && stepY == 1) {
                planes[c] = planeData[c];
                continue;
            }
            // Replicated: each sample over stepX columns, each row over stepY rows.
            for (int r = 0; r < 8 * vs_[c]; ++r) {
                uint8_t* out = fullData[c] + r * stepY * mcuW;
                const uint8_t* in = planeData[c] + r * rowLength;
                if (stepX == 1) {
                    std::memcpy(out, in, size_t(mcuW));
                } else {
                    for (int i = 0; i < rowLength; ++i)
                        for (int k = 0; k < stepX; ++k) out[i * stepX + k] = in[i];
                }
                for (int k = 1; k < stepY; ++k) std::memcpy(out + k * mcuW, out, size_t(mcuW));
            }
            planes[c] = fullData[c];
        }
        StoreGeneralMCU(planes, x, y);
    });
}

void Decoder::StoreGeneralMCU(const uint8_t* const* planes, int x, int y) {
    // Every plane holds a sample per pixel of the MCU, rows of mcuW.
    const int mcuW = 8 * hmax_, mcuH = 8 * vmax_;
    const int x0 = x > clipLeft_ ? x : clipLeft_;
    const int x1 = x + mcuW - 1 < clipRight_ ? x + mcuW - 1 : clipRight_;
    const int y0 = y > clipTop_ ? y : clipTop_;
    const int y1 = y + mcuH - 1 < clipBottom_ ? y + mcuH - 1 : clipBottom_;
    storedX_ = x + mcuW;
    const DecoderColourTables& t = kDecoderColour;
    const uint8_t* range = kRange + kRangeOffset;
    const int from = x0 - x, count = x1 - x0 + 1;
    for (int py = y0 - y; py <= y1 - y; ++py) {
        uint32_t* out = target_.At(x0, y + py);
        const uint8_t* p0 = planes[0] + py * mcuW + from;
        const uint8_t* p1 = planes[1] + py * mcuW + from;
        const uint8_t* p2 = planes[2] + py * mcuW + from;
        if (rgb_) {
            for (int i = 0; i < count; ++i) out[i] = uint32_t(p0[i]) << 16 | uint32_t(p1[i]) << 8 | p2[i];
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const int a = p0[i], b = p1[i], c = p2[i];
            out[i] = uint32_t(range[a + t.crR[c]]) << 16 | uint32_t(range[a - t.cbG[b] - t.crG[c]]) << 8 |
                     range[a + t.cbB[b]];
        }
    }
}

void Decoder::StoreMCU(int16_t* const* blocks, int x, int y) {
    const int mcuW = 8 * hmax_, mcuH = 8 * vmax_;
    const int x0 = x > clipLeft_ ? x : clipLeft_;
    const int x1 = x + mcuW - 1 < clipRight_ ? x + mcuW - 1 : clipRight_;
    const int y0 = y > clipTop_ ? y : clipTop_;
    const int y1 = y + mcuH - 1 < clipBottom_ ? y + mcuH - 1 : clipBottom_;
    storedX_ = x + mcuW;
    const auto sample = [](int v) { return v < -128 ? 0 : (v > 127 ? 255 : v + 128); };
    if (frame_.count == 1) {
        for (int py = y0 - y; py <= y1 - y; ++py) {
            uint32_t* out = target_.At(x0, y + py);
            const int16_t* row = blocks[0] + py * 8;
            for (int px = x0 - x; px <= x1 - x; ++px) *out++ = uint32_t(sample(row[px])) * 0x010101u;
        }
        return;
    }
    if (x0 == x && x1 == x + mcuW - 1 && y0 == y && y1 == y + mcuH - 1) {
        // The whole MCU lands: one chroma sample at a time over its pixels.
        ColourMCU(hmax_, vmax_, blocks, target_.At(x, y), target_.stride);
        return;
    }
    // The chroma terms of the MCU's 64 chroma samples, once each.
    int16_t addB[64], subG[64], addR[64];
    ChromaTerms(blocks[lumaBlocks_], blocks[lumaBlocks_ + 1], addB, subG, addR);
    const uint8_t* range = kRange + kRangeOffset;
    const int shift = hmax_ - 1;
    for (int py = y0 - y; py <= y1 - y; ++py) {
        uint32_t* out = target_.At(x0, y + py);
        const int crow = (py / vmax_) * 8;
        // Each luma block column of the MCU row in turn.
        for (int bx = 0; bx < hmax_; ++bx) {
            const int from = x0 - x > bx * 8 ? x0 - x : bx * 8;
            const int to = x1 - x < bx * 8 + 7 ? x1 - x : bx * 8 + 7;
            const int16_t* luma = blocks[(py >> 3) * hmax_ + bx] + (py & 7) * 8;
            for (int px = from; px <= to; ++px) {
                const int Y = sample(luma[px - bx * 8]);
                const int c = crow + (px >> shift);
                *out++ = uint32_t(range[Y + addR[c]]) << 16 | uint32_t(range[Y - subG[c]]) << 8 | range[Y + addB[c]];
            }
        }
    }
}

void Decoder::ClearUnstored() {
    // What a load that ended early did not store is 0, as if cleared before decoding.
    if (clipLeft_ > clipRight_ || freshTarget_) return;
    const int rowBottom = rowTop_ + 8 * vmax_ - 1;
    for (int y = rowTop_ > clipTop_ ? rowTop_ : clipTop_; y <= clipBottom_; ++y) {
        const int from = (y <= rowBottom && storedX_ > clipLeft_) ? storedX_ : clipLeft_;
        if (from <= clipRight_) std::memset(target_.At(from, y), 0, size_t(clipRight_ - from + 1) * 4);
    }
}

// --- bit reader -------------------------------------------------------------

void Decoder::ResetBits() {
    acc_ = 0;
    bits_ = 0;
    stop_ = Stop::None;
    markerFF_ = false;
}

// Whole bytes up to 64 bits in one load when none of them is 0xFF (the bytes
// a marker or a stuffed 0 may follow); false leaves the buffer as it was.
[[gnu::always_inline]] inline bool Decoder::FillWhole(uint64_t& acc, int& bits) {
    if (bits > 56 || stop_ != Stop::None || in_.end - in_.pos < 8) return false;
    uint64_t word;
    std::memcpy(&word, in_.pos, 8);
    word = __builtin_bswap64(word);
    const int take = (64 - bits) >> 3;
    const uint64_t bytes = take == 8 ? word : word >> (64 - 8 * take);
    const uint64_t flipped = ~bytes;  // a zero byte where bytes has 0xFF
    if (((flipped - 0x0101010101010101u) & ~flipped & 0x8080808080808080u) != 0) return false;
    acc |= bytes << (64 - bits - 8 * take);
    bits += 8 * take;
    in_.pos += take;
    return true;
}

void Decoder::Fill() {
    // One byte at a time where a whole load cannot be taken.
    if (FillWhole(acc_, bits_)) return;
    while (bits_ <= 56 && stop_ == Stop::None) {
        if (in_.pos == in_.end && !in_.Refill()) {
            stop_ = Stop::End;
            return;
        }
        const uint8_t b = *in_.pos++;
        if (b == 0xFF) {
            const int next = in_.Peek();
            if (next != 0) {
                // A marker (or the end): its bits are not data. A decode that needs
                // them fails where reading that byte would have failed.
                stop_ = next < 0 ? Stop::End : Stop::Marker;
                markerFF_ = next > 0;
                return;
            }
            ++in_.pos;
        }
        acc_ |= uint64_t(b) << (56 - bits_);
        bits_ += 8;
    }
}

void Decoder::PastEnd() {
    if (stop_ == Stop::End) ThrowReadError();
    ThrowInvalid();
}

int Decoder::DecodeLong(const HuffDecoder& t) {
    for (int len = HuffDecoder::kLookBits + 1; len <= 16; ++len) {
        const int32_t code = int32_t(acc_ >> (64 - len));
        if (code < t.limit[len]) {
            Drop(len);
            return t.symbols[t.offset[len] + code - t.first[len]];
        }
    }
    if (bits_ < 16) PastEnd();
    ThrowInvalid();
}

void Decoder::Restart() {
    // Leftover bits of the last byte are dropped; a whole unread byte is not a marker.
    if (bits_ >= 8) ThrowInvalid();
    const bool haveFF = markerFF_;
    ResetBits();
    if (!haveFF && in_.Byte() != 0xFF) ThrowInvalid();
    if (in_.Byte() != RST0 + nextRestart_) ThrowInvalid();
    nextRestart_ = (nextRestart_ + 1) & 7;
    restartsLeft_ = restartInterval_;
    for (int16_t& p : pred_) p = 0;
    eobrun_ = 0;
}

// --- block decoders -------------------------------------------------------------

// The fast way of Fill on a buffer in registers; the bytes and the rules are Fill's.
[[gnu::always_inline]] inline void Decoder::FillFrom(uint64_t& acc, int& bits) {
    if (FillWhole(acc, bits)) return;
    acc_ = acc;
    bits_ = bits;
    Fill();
    acc = acc_;
    bits = bits_;
}

template <bool dequantise>
bool Decoder::DecodeSequential(int16_t* block, int comp, const HuffDecoder& dc, const HuffDecoder& ac,
                               const uint16_t* quant) {
    // The bit buffer stays in registers; the rare ways (long codes, the end of
    // the data, errors) go through the members, so they fail as Decode does.
    uint64_t acc = acc_;
    int bits = bits_;
    const auto store = [&] {
        acc_ = acc;
        bits_ = bits;
    };
    const auto load = [&] {
        acc = acc_;
        bits = bits_;
    };
    // Refilled below 16 bits: every look-up still finds its bits, and refills,
    // whose moments the processor cannot foresee, come less often than below 32.
    constexpr int kRefillBelow = 16;
    if (bits < kRefillBelow) FillFrom(acc, bits);
    int diff = 0;
    // Code and extra bits of the difference in one look-up where both fit
    // (a DC symbol has no run; one with a run is not a difference).
    const int32_t fastDC = dc.fastAC[acc >> (64 - HuffDecoder::kFastBits)];
    if (fastDC != 0 && (fastDC & 0xF0) == 0 && (fastDC & 15) <= bits) {
        acc <<= fastDC & 15;
        bits -= fastDC & 15;
        diff = fastDC >> 8;
    } else {
        int s;
        const uint16_t e = dc.lookup[acc >> (64 - HuffDecoder::kLookBits)];
        if (e != 0 && (e >> 8) <= bits) {
            acc <<= e >> 8;
            bits -= e >> 8;
            s = e & 255;
        } else {
            store();
            s = Decode(dc);
            load();
        }
        if (s > kMaxDCSize) ThrowInvalid();
        if (s) {
            if (bits < s) FillFrom(acc, bits);
            if (s > bits) {
                store();
                PastEnd();
            }
            const int extra = int(acc >> (64 - s));
            acc <<= s;
            bits -= s;
            diff = extra < (1 << (s - 1)) ? extra - (1 << s) + 1 : extra;
        }
    }
    pred_[comp] = int16_t(pred_[comp] + (dequantise ? diff * quant[0] : diff));
    block[0] = pred_[comp];
    // Dequantised blocks go straight to the inverse transform, which takes them
    // transposed; kept blocks stay in zig-zag order.
    const uint8_t* const order = dequantise ? kZigZagTransposed.v : kInOrder.v;
    bool any = false;
    for (int k = 1; k < 64;) {
        if (bits < kRefillBelow) FillFrom(acc, bits);
        // Code and extra bits in one look-up where both fit.
        const int32_t fast = ac.fastAC[acc >> (64 - HuffDecoder::kFastBits)];
        if (fast != 0 && (fast & 15) <= bits) {
            acc <<= fast & 15;
            bits -= fast & 15;
            const int v = fast >> 8;
            if (v == 0) break;  // the end of the block
            k += (fast >> 4) & 15;
            if (k > 63) ThrowInvalid();
            block[order[k]] = int16_t(dequantise ? v * quant[k] : v);
            ++k;
            any = true;
            continue;
        }
        int rs;
        const uint16_t a = ac.lookup[acc >> (64 - HuffDecoder::kLookBits)];
        if (a != 0 && (a >> 8) <= bits) {
            acc <<= a >> 8;
            bits -= a >> 8;
            rs = a & 255;
        } else {
            store();
            rs = Decode(ac);
            load();
        }
        const int r = rs >> 4, size = rs & 15;
        if (size) {
            k += r;
            if (k > 63) ThrowInvalid();
            if (bits < size) FillFrom(acc, bits);
            if (size > bits) {
                store();
                PastEnd();
            }
            const int extra = int(acc >> (64 - size));
            acc <<= size;
            bits -= size;
            const int v = extra < (1 << (size - 1)) ? extra - (1 << size) + 1 : extra;
            block[order[k]] = int16_t(dequantise ? v * quant[k] : v);
            ++k;
            any = true;
        } else if (r == 15) {
            k += 16;
            if (k > 64) ThrowInvalid();
        } else {
            break;
        }
    }
    store();
    return any;
}

void Decoder::DecodeDCFirst(int16_t* block, int comp, const HuffDecoder& dc, int al) {
    const int s = Decode(dc);
    if (s > kMaxDCSize) ThrowInvalid();
    pred_[comp] = int16_t(pred_[comp] + Receive(s) * (1 << al));
    block[0] = pred_[comp];
}

void Decoder::DecodeDCRefine(int16_t* block, int al) {
    // Without a branch on the bit, which is as often 0 as 1.
    block[0] = int16_t(block[0] | (Bits(1) << al));
}

void Decoder::DecodeACFirst(int16_t* block, const HuffDecoder& ac, int ss, int se, int al) {
    if (eobrun_ > 0) {
        --eobrun_;
        return;
    }
    // The bit buffer stays in registers as in DecodeSequential; the rare ways
    // go through the members, so they fail where Decode and Bits would.
    uint64_t acc = acc_;
    int bits = bits_;
    const auto store = [&] {
        acc_ = acc;
        bits_ = bits;
    };
    const auto load = [&] {
        acc = acc_;
        bits = bits_;
    };
    for (int k = ss; k <= se;) {
        if (bits < 32) {
            store();
            Fill();
            load();
        }
        const int32_t fast = ac.fastAC[acc >> (64 - HuffDecoder::kFastBits)];
        if (fast != 0 && (fast & 15) <= bits) {
            acc <<= fast & 15;
            bits -= fast & 15;
            if ((fast >> 8) == 0) {  // an end of block: a run of one
                store();
                return;
            }
            k += (fast >> 4) & 15;
            if (k > 63) ThrowInvalid();
            block[k] = int16_t((fast >> 8) * (1 << al));
            ++k;
            continue;
        }
        store();
        const int rs = Decode(ac);
        const int r = rs >> 4, size = rs & 15;
        if (size) {
            k += r;
            if (k > 63) ThrowInvalid();
            block[k] = int16_t(Receive(size) * (1 << al));
            ++k;
        } else if (r < 15) {
            eobrun_ = (1 << r) - 1 + Bits(r);
            return;
        } else {
            k += 16;
            if (k > 64) ThrowInvalid();
        }
        load();
    }
    store();
}


namespace {

// Adds p1 away from zero to each coefficient of set (non-zero ones) whose bit,
// taken in order from the top of bits, is 1, unless that bit is already set.
[[gnu::always_inline]] inline void Correct(int16_t* block, uint64_t set, int p1, uint64_t bits) {
    for (; set; set &= set - 1) {
        int16_t* c = block + __builtin_ctzll(set);
        const int v = *c;
        const int add = int(bits >> 63) & int((v & p1) == 0);
        bits <<= 1;
        const int sign = v >> 31;
        *c = int16_t(v + (((p1 ^ sign) - sign) & -add));
    }
}

}  // namespace

void Decoder::DecodeACRefine(int16_t* block, const HuffDecoder& ac, int ss, int se, int al) {
    const int p1 = 1 << al;
    uint64_t acc = acc_;
    int bits = bits_;
    const auto store = [&] {
        acc_ = acc;
        bits_ = bits;
    };
    const auto load = [&] {
        acc = acc_;
        bits = bits_;
    };
    // One correction bit for each coefficient of set (already non-zero), in
    // order; a set bit adds p1 away from zero where that bit is still clear.
    // The bits are taken at once when the buffer holds them all.
    const auto refine = [&](uint64_t set) __attribute__((always_inline)) {
        if (set == 0) return;
        int n = __builtin_popcountll(set);
        if (bits < n) {
            store();
            Fill();
            load();
        }
        if (bits >= n) {
            Correct(block, set, p1, acc);
            acc <<= n;
            bits -= n;
            return;
        }
        for (; set; set &= set - 1) {
            store();
            const uint64_t bit = uint64_t(Bits(1)) << 63;
            load();
            Correct(block, set & (~set + 1), p1, bit);
        }
    };
    uint64_t nonZero = NonZero(block);
    int k = ss;
    if (eobrun_ == 0) {
        while (k <= se) {
            if (bits < 16) {
                store();
                Fill();
                load();
            }
            int rs;
            const uint16_t e = ac.lookup[acc >> (64 - HuffDecoder::kLookBits)];
            if (e != 0 && (e >> 8) <= bits) {
                acc <<= e >> 8;
                bits -= e >> 8;
                rs = e & 255;
            } else {
                store();
                rs = Decode(ac);
                load();
            }
            const int r = rs >> 4;
            int value = 0;
            if (rs & 15) {
                if ((rs & 15) != 1) ThrowInvalid();
                if (bits == 0) {
                    store();
                    value = Bits(1) ? p1 : -p1;
                    load();
                } else {
                    value = acc >> 63 ? p1 : -p1;
                    acc <<= 1;
                    --bits;
                }
            } else if (r != 15) {
                store();
                eobrun_ = (1 << r) + Bits(r);
                load();
                break;
            }
            // Past already non-zero coefficients (refining them) to the zero
            // coefficient after r zero ones; past the band when there is none.
            const uint64_t zeros = ~nonZero & Band(k, se);
            const int to = r == 0 ? (zeros ? __builtin_ctzll(zeros) : se + 1) : SelectBit(zeros, r, se + 1);
            refine(nonZero & Band(k, to - 1));
            k = to;
            if (value) {
                if (k > 63) ThrowInvalid();
                block[k] = int16_t(value);
                nonZero |= uint64_t(1) << k;
            }
            ++k;
        }
    }
    if (eobrun_ > 0) {
        refine(nonZero & Band(k, se));
        --eobrun_;
    }
    store();
}

}  // namespace jpeg
