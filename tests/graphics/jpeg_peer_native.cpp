// The JPEG codec against libjpeg-turbo: its pixels, its view of our files, and the
// codec's own arithmetic recomputed from the coefficients libjpeg reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "gfxfile.h"
#include "jpeg_dct.h"
#include "jpeg_encode_block.h"
#include "jpeg_fdct.h"
#include "jpeg_tables.h"
#include "graphics/jpeg_fixtures.h"
#include "stream.h"

using namespace jpegtest;

namespace {

using Bytes = std::vector<uint8_t>;

struct PeerError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    static void Exit(j_common_ptr info) { longjmp(reinterpret_cast<PeerError*>(info->err)->jump, 1); }
    static void Silent(j_common_ptr, int) {}
};

// What libjpeg makes of a file: pixels as djpeg -nosmooth -dct int gives them.
struct PeerImage {
    bool ok = false;
    long warnings = 0;
    Picture picture;
};

PeerImage PeerDecode(const Bytes& bytes) {
    PeerImage out;
    jpeg_decompress_struct info;
    PeerError error;
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = &PeerError::Exit;
    error.mgr.emit_message = &PeerError::Silent;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return out;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = FALSE;
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    Picture& p = out.picture;
    p.width = int(info.output_width);
    p.height = int(info.output_height);
    std::vector<uint8_t> row(size_t(p.width) * info.output_components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* s = row.data() + size_t(x) * info.output_components;
            p.pixels.push_back(info.output_components == 1 ? uint32_t(s[0]) * 0x010101u
                                                           : uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2]);
        }
    }
    jpeg_finish_decompress(&info);
    out.warnings = error.mgr.num_warnings;
    jpeg_destroy_decompress(&info);
    out.ok = true;
    return out;
}

// The quantised coefficients and tables of a file, read by libjpeg.
struct Coefficients {
    int width = 0, height = 0, count = 0;
    bool rgb = false;  // three components without a colour transform
    int h[3] = {}, v[3] = {};
    int blocksWide[3] = {}, blocksHigh[3] = {};
    std::vector<int16_t> blocks[3];  // natural order, block rows of blocksWide
    int quant[3][64] = {};           // natural order
    const int16_t* Block(int c, int bx, int by) const {
        return blocks[c].data() + (size_t(by) * blocksWide[c] + bx) * 64;
    }
};

bool PeerCoefficients(const Bytes& bytes, Coefficients& out) {
    out = Coefficients{};
    jpeg_decompress_struct info;
    PeerError error;
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = &PeerError::Exit;
    error.mgr.emit_message = &PeerError::Silent;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
    out.width = int(info.image_width);
    out.height = int(info.image_height);
    out.count = info.num_components;
    out.rgb = info.jpeg_color_space == JCS_RGB;
    for (int c = 0; c < out.count; ++c) {
        jpeg_component_info& comp = info.comp_info[c];
        out.h[c] = comp.h_samp_factor;
        out.v[c] = comp.v_samp_factor;
        out.blocksWide[c] = int(comp.width_in_blocks);
        out.blocksHigh[c] = int(comp.height_in_blocks);
        for (int k = 0; k < 64; ++k) out.quant[c][k] = comp.quant_table->quantval[k];
        for (int by = 0; by < out.blocksHigh[c]; ++by) {
            JBLOCKARRAY row = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), arrays[c],
                                                           JDIMENSION(by), 1, FALSE);
            for (int bx = 0; bx < out.blocksWide[c]; ++bx)
                out.blocks[c].insert(out.blocks[c].end(), row[0][bx], row[0][bx] + 64);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// --- the codec's arithmetic, written out plainly ------------------------------

// One 8-point pass of the inverse transform; outputs go to out[k * stride].
void ReferencePass(const int16_t* in, int16_t* out, int stride) {
    const int64_t x0 = in[0], x1 = in[1], x2 = in[2], x3 = in[3], x4 = in[4], x5 = in[5], x6 = in[6], x7 = in[7];
    const int64_t f = 60547 * x2 + 25080 * x6, h = 25080 * x2 - 60547 * x6;
    const int64_t g = 46341 * (x0 + x4), l = 46341 * (x0 - x4);
    const int64_t s = (46341 * (x3 + x5) + 8192) >> 14, d = (46341 * (x3 - x5) + 8192) >> 14;
    const int64_t a1 = 4 * x1, a7 = 4 * x7;
    const int64_t u = a1 + s, w = a7 + d, p = a1 - s, q = a7 - d;
    const int64_t B = 16069 * u + 3196 * w, C = 3196 * u - 16069 * w;
    const int64_t D = 9102 * p + 13623 * q, E = 13623 * p - 9102 * q;
    const int64_t r[8] = {f + g + B, h + l + E, l - h + D, g - f + C, g - f - C, l - h - D, h + l - E, f + g - B};
    for (int k = 0; k < 8; ++k) out[k * stride] = int16_t((r[k] + 65536) >> 17);
}

// Rows into a transposed temporary, then its rows transposed back.
void ReferenceInverse(int16_t* block) {
    int16_t temp[64];
    for (int r = 0; r < 8; ++r) ReferencePass(block + r * 8, temp + r, 8);
    for (int r = 0; r < 8; ++r) ReferencePass(temp + r * 8, block + r, 8);
}

int ClampRef(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
int Term(double k, int x) { return int(k * (x - 128) + 0.5); }

Picture ReferenceDecode(const Coefficients& c) {
    // Every block transformed once.
    std::vector<int16_t> samples[3];
    for (int comp = 0; comp < c.count; ++comp) {
        samples[comp] = c.blocks[comp];
        for (size_t b = 0; b < samples[comp].size(); b += 64) {
            int16_t* blk = samples[comp].data() + b;
            for (int k = 0; k < 64; ++k) blk[k] = int16_t(blk[k] * c.quant[comp][k]);
            ReferenceInverse(blk);
        }
    }
    const auto sample = [&](int comp, int x, int y) {
        const int bx = x / 8, by = y / 8;
        return ClampRef(samples[comp][(size_t(by) * c.blocksWide[comp] + bx) * 64 + (y % 8) * 8 + x % 8] + 128);
    };
    Picture p;
    p.width = c.width;
    p.height = c.height;
    // Each component replicated by the largest factors over its own.
    int hmax = 1, vmax = 1;
    for (int comp = 0; comp < c.count; ++comp) {
        hmax = std::max(hmax, c.h[comp]);
        vmax = std::max(vmax, c.v[comp]);
    }
    const auto at = [&](int comp, int x, int y) {
        if (c.count == 1) return sample(0, x, y);
        return sample(comp, x / (hmax / c.h[comp]), y / (vmax / c.v[comp]));
    };
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const int Y = at(0, x, y);
            if (c.count == 1) {
                p.pixels.push_back(uint32_t(Y) * 0x010101u);
                continue;
            }
            const int cb = at(1, x, y), cr = at(2, x, y);
            if (c.rgb) {
                p.pixels.push_back(uint32_t(Y) << 16 | uint32_t(cb) << 8 | uint32_t(cr));
                continue;
            }
            const int B = ClampRef(Y + Term(1.772, cb));
            const int G = ClampRef(Y - Term(0.34414, cb) - Term(0.71414, cr));
            const int R = ClampRef(Y + Term(1.402, cr));
            p.pixels.push_back(uint32_t(R) << 16 | uint32_t(G) << 8 | uint32_t(B));
        }
    return p;
}

Picture OurDecode(const Bytes& bytes) {
    TMemoryStream s(bytes.data(), bytes.size());
    Buffer b;
    EXPECT_TRUE(GFXFile::LoadStream(b, &s, nullptr, nullptr, 0, nullptr));
    return FromBuffer(b);
}

struct Difference {
    int max = 0;
    double mean = 0;
};
Difference Compare(const Picture& a, const Picture& b) {
    Difference d;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int s = 0; s < 24; s += 8) {
            const int e = std::abs(int(a.pixels[i] >> s & 255) - int(b.pixels[i] >> s & 255));
            d.max = std::max(d.max, e);
            sum += e;
        }
    d.mean = sum / (3.0 * double(a.pixels.size()));
    return d;
}

// djpeg keeps two more bits between the transform's passes and converts colour in
// one fixed-point sum; the codec rounds the row pass to whole numbers and each
// colour term separately. A sample can move by 1 in Y and in each chroma component,
// and 1.772 x Cb or 1.402 x Cr turns that into a few steps of blue or red.
constexpr int kColourTolerance = 6;
constexpr int kGreyTolerance = 1;
constexpr double kMeanTolerance = 1.2;

// libjpeg has no default quantisation tables, so it cannot read the file without DQT.
bool PeerReads(const Readable& r) { return std::string(r.file) != "notables-420.jpg"; }

TEST(JpegPeer, FixturesMatchTheCodecsOwnArithmeticExactly) {
    for (const Readable& r : kReadable) {
        if (!PeerReads(r)) continue;
        const Bytes bytes = ReadFixture(r.file);
        Coefficients c;
        ASSERT_TRUE(PeerCoefficients(bytes, c)) << r.file;
        const Picture expected = ReferenceDecode(c);
        const Picture ours = OurDecode(bytes);
        ASSERT_EQ(ours.width, expected.width);
        ASSERT_EQ(ours.height, expected.height);
        size_t differing = 0;
        for (size_t i = 0; i < ours.pixels.size(); ++i) differing += ours.pixels[i] != expected.pixels[i];
        EXPECT_EQ(differing, 0u) << r.file;
    }
}

TEST(JpegPeer, FixturesDecodeCloseToDjpeg) {
    for (const Readable& r : kReadable) {
        if (!PeerReads(r)) continue;
        const Bytes bytes = ReadFixture(r.file);
        const PeerImage peer = PeerDecode(bytes);
        ASSERT_TRUE(peer.ok) << r.file;
        const Picture ours = OurDecode(bytes);
        ASSERT_EQ(ours.pixels.size(), peer.picture.pixels.size());
        const Difference d = Compare(ours, peer.picture);
        EXPECT_LE(d.max, r.colour ? kColourTolerance : kGreyTolerance) << r.file;
        EXPECT_LE(d.mean, kMeanTolerance) << r.file;
    }
}

Picture Crop(const Picture& p, int w, int h) {
    Picture c;
    c.width = w;
    c.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) c.pixels.push_back(p.At(x % p.width, y % p.height));
    return c;
}

// How the peer writes a file for the progressive and baseline cases.
struct PeerSettings {
    const char* name;
    int quality;
    bool grey;
    int h, v;             // luma sampling; chroma 1 x 1
    int restart;          // in MCUs (blocks in single-component scans); 0 none
    bool deepScript;      // our own script with more bit planes and split bands; else the peer's
    bool baseline = false;  // one sequential scan of all components instead
};

// Successive approximation down from bit 3, bands split in the middle of a
// refinement, DC refined twice.
const jpeg_scan_info kDeepColour[] = {
    {3, {0, 1, 2}, 0, 0, 0, 2},  {1, {0}, 1, 5, 0, 3},         {1, {0}, 6, 63, 0, 3},
    {1, {1}, 1, 63, 0, 2},       {1, {2}, 1, 63, 0, 2},        {3, {0, 1, 2}, 0, 0, 2, 1},
    {1, {0}, 1, 63, 3, 2},       {1, {0}, 1, 20, 2, 1},        {1, {0}, 21, 63, 2, 1},
    {1, {1}, 1, 63, 2, 1},       {1, {2}, 1, 63, 2, 1},        {1, {1}, 1, 63, 1, 0},
    {1, {2}, 1, 63, 1, 0},       {3, {0, 1, 2}, 0, 0, 1, 0},   {1, {0}, 1, 63, 1, 0},
};
const jpeg_scan_info kDeepGrey[] = {
    {1, {0}, 0, 0, 0, 2},  {1, {0}, 1, 5, 0, 3},  {1, {0}, 6, 63, 0, 3}, {1, {0}, 0, 0, 2, 1},
    {1, {0}, 1, 63, 3, 2}, {1, {0}, 1, 20, 2, 1}, {1, {0}, 21, 63, 2, 1}, {1, {0}, 0, 0, 1, 0},
    {1, {0}, 1, 63, 1, 0},
};

Bytes PeerEncode(const Picture& p, const PeerSettings& set) {
    jpeg_compress_struct info;
    PeerError error;
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = &PeerError::Exit;
    unsigned char* data = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(data);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = JDIMENSION(p.width);
    info.image_height = JDIMENSION(p.height);
    info.input_components = set.grey ? 1 : 3;
    info.in_color_space = set.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, set.quality, TRUE);
    if (!set.grey) {
        info.comp_info[0].h_samp_factor = set.h;
        info.comp_info[0].v_samp_factor = set.v;
        for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    }
    info.restart_interval = JDIMENSION(set.restart);
    if (set.baseline) {
        // jpeg_set_defaults writes one interleaved sequential scan.
    } else if (set.deepScript) {
        info.scan_info = set.grey ? kDeepGrey : kDeepColour;
        info.num_scans = set.grey ? int(std::size(kDeepGrey)) : int(std::size(kDeepColour));
    } else {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(p.width) * 3);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < p.width; ++x) {
            const uint32_t px = p.At(x, int(info.next_scanline));
            if (set.grey) {
                row[size_t(x)] = uint8_t(px >> 8);
            } else {
                row[size_t(x) * 3] = uint8_t(px >> 16);
                row[size_t(x) * 3 + 1] = uint8_t(px >> 8);
                row[size_t(x) * 3 + 2] = uint8_t(px);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(data, data + size);
    std::free(data);
    return out;
}

const PeerSettings kProgressiveCases[] = {
    {"simple 4:2:0 q75", 75, false, 2, 2, 0, false},
    {"simple 4:2:2 q90", 90, false, 2, 1, 0, false},
    {"simple 4:4:4 q100", 100, false, 1, 1, 0, false},
    {"simple grey q50", 50, true, 1, 1, 0, false},
    {"simple 4:2:0 q30 restart 1", 30, false, 2, 2, 1, false},
    {"simple 4:2:0 q85 restart 3", 85, false, 2, 2, 3, false},
    {"deep 4:2:0 q95", 95, false, 2, 2, 0, true},
    {"deep 4:4:4 q100 restart 2", 100, false, 1, 1, 2, true},
    {"deep 4:2:2 q10", 10, false, 2, 1, 0, true},
    {"deep grey q98 restart 5", 98, true, 1, 1, 5, true},
};

// Files the peer writes with each setting, of each picture, decoded against
// the peer's coefficients put through the codec's arithmetic.
void ExpectPeerFilesMatchTheCodecsOwnArithmetic(const PeerSettings* settings, size_t count,
                                                const std::vector<Picture>& pictures) {
    for (const PeerSettings& set : std::vector<PeerSettings>(settings, settings + count))
        for (const Picture& picture : pictures) {
            const std::string what =
                std::string(set.name) + " " + std::to_string(picture.width) + "x" + std::to_string(picture.height);
            const Bytes bytes = PeerEncode(picture, set);
            ASSERT_FALSE(bytes.empty()) << what;
            Coefficients c;
            ASSERT_TRUE(PeerCoefficients(bytes, c)) << what;
            const Picture expected = ReferenceDecode(c);
            const Picture ours = OurDecode(bytes);
            ASSERT_EQ(ours.width, expected.width) << what;
            ASSERT_EQ(ours.height, expected.height) << what;
            size_t differing = 0;
            for (size_t i = 0; i < ours.pixels.size(); ++i) differing += ours.pixels[i] != expected.pixels[i];
            EXPECT_EQ(differing, 0u) << what;
        }
}

TEST(JpegPeer, PeerProgressiveFilesMatchTheCodecsOwnArithmeticExactly) {
    // Every scan kind, bands split across refinements, restarts and partial MCUs.
    const Picture rose = ReadPPM("rose.ppm");
    ExpectPeerFilesMatchTheCodecsOwnArithmetic(
        kProgressiveCases, std::size(kProgressiveCases),
        {rose, Crop(rose, 1, 1), Crop(rose, 9, 17), Crop(rose, 33, 15), Crop(rose, 130, 71)});
}

// Noise of every level: large coefficients, long codes, few blocks of DC alone.
Picture Noise(int width, int height, uint32_t seed) {
    std::mt19937 rng(seed);
    Picture p;
    p.width = width;
    p.height = height;
    for (int i = 0; i < width * height; ++i) p.pixels.push_back(rng() & 0xFFFFFF);
    return p;
}

const PeerSettings kBaselineCases[] = {
    {"baseline 4:2:0 q85", 85, false, 2, 2, 0, false, true},
    {"baseline 4:2:0 q100", 100, false, 2, 2, 0, false, true},
    {"baseline 4:2:0 q5", 5, false, 2, 2, 0, false, true},
    {"baseline 4:2:0 q60 restart 1", 60, false, 2, 2, 1, false, true},
    {"baseline 4:2:2 q90 restart 3", 90, false, 2, 1, 3, false, true},
    {"baseline 4:4:4 q75 restart 2", 75, false, 1, 1, 2, false, true},
    {"baseline 4:4:4 q100", 100, false, 1, 1, 0, false, true},
    {"baseline grey q95 restart 5", 95, true, 1, 1, 5, false, true},
};

TEST(JpegPeer, PeerBaselineFilesMatchTheCodecsOwnArithmeticExactly) {
    // MCUs decoded and stored one by one: each sampling, restarts, widths and
    // heights that cut MCUs, smooth blocks of few coefficients and noise.
    const Picture rose = ReadPPM("rose.ppm");
    ExpectPeerFilesMatchTheCodecsOwnArithmetic(
        kBaselineCases, std::size(kBaselineCases),
        {rose, Crop(rose, 1, 1), Crop(rose, 9, 17), Crop(rose, 33, 15), Crop(rose, 47, 40), Crop(rose, 130, 71),
         Noise(61, 37, 5), Noise(16, 16, 6)});
}

TEST(JpegPeer, PeerProgressiveFilesCutShortAreRefused) {
    const Picture picture = Crop(ReadPPM("rose.ppm"), 61, 45);
    for (const PeerSettings& set : kProgressiveCases) {
        const Bytes whole = PeerEncode(picture, set);
        ASSERT_GT(whole.size(), 400u) << set.name;
        // Cuts through the first scans, the refinements and just before the end.
        for (size_t keep = 300; keep < whole.size() - 2; keep += (whole.size() - 300) / 13 + 1) {
            const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(keep));
            TMemoryStream s(cut.data(), cut.size());
            Buffer b;
            EXPECT_THROW(GFXFile::LoadStream(b, &s, nullptr, nullptr, 0, nullptr), EInvalidImage)
                << set.name << " cut at " << keep;
        }
    }
}

Bytes SaveJpeg(const Picture& p, uint8_t quality, bool progressive, bool grey) {
    Buffer b;
    ToBuffer(p, b);
    TMemoryStream s;
    GFXSaveParams params;
    params.format = GFXFile::GetDefaultFormat("x.jpg");
    params.quality = quality;
    params.interlaced = progressive;
    params.grey = grey;
    EXPECT_TRUE(GFXFile::SaveStream(b, &s, nullptr, &params));
    return s.bytes;
}

TEST(JpegPeer, OurFilesDecodeInLibjpegWithoutWarnings) {
    const Picture rose = ReadPPM("rose.ppm");
    for (const Picture& picture : {rose, Crop(rose, 1, 1), Crop(rose, 10, 10), Crop(rose, 17, 9), Crop(rose, 140, 92)})
        for (int quality : {1, 30, 75, 90, 100})
            for (bool progressive : {false, true})
                for (bool grey : {false, true}) {
                    const Bytes bytes = SaveJpeg(picture, uint8_t(quality), progressive, grey);
                    const PeerImage peer = PeerDecode(bytes);
                    const std::string what = std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                                             " q" + std::to_string(quality) + (progressive ? " progressive" : "") +
                                             (grey ? " grey" : "");
                    ASSERT_TRUE(peer.ok) << what;
                    EXPECT_EQ(peer.warnings, 0) << what;
                    ASSERT_EQ(peer.picture.width, picture.width) << what;
                    ASSERT_EQ(peer.picture.height, picture.height) << what;
                    const Difference d = Compare(OurDecode(bytes), peer.picture);
                    EXPECT_LE(d.max, grey ? kGreyTolerance : kColourTolerance) << what;
                }
}

TEST(JpegPeer, EncoderBlocksAsWritten) {
    // A white 8 x 8 at quality 100: Y = 127 in every sample, no chroma.
    Picture white;
    white.width = white.height = 8;
    white.pixels.assign(64, 0xFFFFFF);
    Coefficients c;
    ASSERT_TRUE(PeerCoefficients(SaveJpeg(white, 100, false, false), c));
    ASSERT_EQ(c.count, 3);
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(c.quant[0][k], 1);
        EXPECT_EQ(c.Block(1, 0, 0)[k], 0);
        EXPECT_EQ(c.Block(2, 0, 0)[k], 0);
        if (k) EXPECT_EQ(c.Block(0, 0, 0)[k], 0);
    }
    EXPECT_EQ(c.Block(0, 0, 0)[0], 1016);  // 127 x 8, the transform's DC of the flat block, exactly
    // A white 10 x 10: four blocks, the parts beyond the image repeating the last
    // column and row, so every block is the flat white one.
    white.width = white.height = 10;
    white.pixels.assign(100, 0xFFFFFF);
    // A black 10 x 10 with a white last column and row: the padding carries the
    // white on, so the edge blocks are brighter than their visible share.
    Picture framed = white;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) framed.pixels[size_t(y) * 10 + x] = 0;
    for (bool progressive : {false, true}) {
        ASSERT_TRUE(PeerCoefficients(SaveJpeg(white, 100, progressive, false), c));
        ASSERT_EQ(c.blocksWide[0], 2);
        ASSERT_EQ(c.blocksHigh[0], 2);
        for (int by = 0; by < 2; ++by)
            for (int bx = 0; bx < 2; ++bx) {
                EXPECT_EQ(c.Block(0, bx, by)[0], 1016) << bx << "," << by;
                for (int k = 1; k < 64; ++k) ASSERT_EQ(c.Block(0, bx, by)[k], 0) << bx << "," << by << " " << k;
                EXPECT_EQ(c.Block(1, bx, by)[0], 0);
            }
        ASSERT_TRUE(PeerCoefficients(SaveJpeg(framed, 100, progressive, false), c));
        // Mean level of a block is DC / 8. Right block: columns 8..9 visible, 9 white,
        // padded with white: 7 of 8 columns white in rows 0..7.
        EXPECT_NEAR(c.Block(0, 1, 0)[0] / 8.0, (56 * 127 - 8 * 128) / 64.0, 1.0);
        EXPECT_NEAR(c.Block(0, 0, 1)[0] / 8.0, (56 * 127 - 8 * 128) / 64.0, 1.0);
        // Corner block: only (8, 8) is black; the white row and column below and
        // right of it fill the rest.
        EXPECT_NEAR(c.Block(0, 1, 1)[0] / 8.0, (63 * 127 - 128) / 64.0, 1.0);
    }
}

// Every coefficient the encoder writes is the one the plain stages give for its
// block (colour conversion, transform and quantisation, written out below with
// the edge repeated): whatever vector code or bit writer the encoder runs, the
// file holds the plain result. Noise at odd sizes gives partial blocks, the
// largest values and many 0xFF bytes to stuff; the widths leave the last pair
// of blocks whole, cut or alone; the qualities run from every entry 1 to the
// coarsest tables.
TEST(JpegPeer, EncoderWritesWhatThePlainStagesGive) {
    std::mt19937 rng(23);
    struct Kind {
        const char* name;
        int width, height;
        std::function<uint32_t(int x, int y)> pixel;
    };
    const Kind kinds[] = {
        {"noise", 29, 19, [&](int, int) { return uint32_t(rng()) & 0xFFFFFF; }},
        {"stripes", 40, 9, [&](int x, int) { return x % 2 ? 0xFFFFFFu : 0u; }},
        {"smooth", 67, 33, [&](int x, int y) { return uint32_t(x * 3) << 16 | uint32_t(y * 7) << 8 | uint32_t(x + y); }},
        // Less than one block; three blocks across (a pair and a lone one); a pair exactly.
        {"tiny", 7, 5, [&](int, int) { return uint32_t(rng()) & 0xFFFFFF; }},
        {"three across", 17, 8, [&](int x, int y) { return uint32_t(x * 15) << 8 | uint32_t(y * 30) | (x + y) % 3 * 0x400000u; }},
        {"one pair", 16, 16, [&](int x, int y) { return (x / 4 + y / 4) % 2 ? 0xE0C040u : 0x102080u; }},
    };
    for (const Kind& kind : kinds) {
        Picture picture;
        picture.width = kind.width;
        picture.height = kind.height;
        for (int y = 0; y < kind.height; ++y)
            for (int x = 0; x < kind.width; ++x) picture.pixels.push_back(kind.pixel(x, y));
        for (const int quality : {100, 85, 20, 1})
            for (const bool grey : {false, true})
                for (const bool progressive : {false, true}) {
                    const std::string what = std::string(kind.name) + " q" + std::to_string(quality) +
                                             (grey ? " grey" : " colour") + (progressive ? " progressive" : " baseline");
                    Coefficients c;
                    ASSERT_TRUE(PeerCoefficients(SaveJpeg(picture, uint8_t(quality), progressive, grey), c)) << what;
                    ASSERT_EQ(c.count, grey ? 1 : 3) << what;
                    jpeg::Divisors divisors[3];
                    for (int comp = 0; comp < c.count; ++comp) {
                        uint8_t zigzag[64];
                        for (int k = 0; k < 64; ++k) zigzag[k] = uint8_t(c.quant[comp][jpeg::kZigZag[k]]);
                        divisors[comp].Set(zigzag);
                    }
                    for (int by = 0; by < (kind.height + 7) / 8; ++by)
                        for (int bx = 0; bx < (kind.width + 7) / 8; ++bx) {
                            uint32_t block[64];
                            for (int r = 0; r < 8; ++r)
                                for (int k = 0; k < 8; ++k)
                                    block[r * 8 + k] = picture.At(std::min(bx * 8 + k, kind.width - 1),
                                                                  std::min(by * 8 + r, kind.height - 1));
                            int16_t plane[3][64];
                            jpeg::ToYCbCrPlain(block, 8, !grey, plane);
                            for (int comp = 0; comp < c.count; ++comp) {
                                int16_t coefficients[64], zz[64];
                                jpeg::ForwardTransformPlain(plane[comp], coefficients);
                                jpeg::QuantisePlain(coefficients, divisors[comp], zz);
                                const int16_t* written = c.Block(comp, bx, by);
                                for (int k = 0; k < 64; ++k)
                                    ASSERT_EQ(written[jpeg::kZigZag[k]], zz[k])
                                        << what << " block " << bx << "," << by << " component " << comp << " " << k;
                            }
                        }
                }
    }
}

}  // namespace
