// JPEG decode and encode time per megapixel against libjpeg-turbo on the same
// pictures in the same run, the peer with its SIMD code and without it.
//
// libjpeg-turbo reads JSIMD_FORCENONE once per process, so the peer's figures come
// from two child runs of this program ("--peer", with and without the variable).
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>  // needs size_t and FILE first

#include "bench_data.h"
#include "gfxfile.h"
#include "stream.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kWidth = 2048, kHeight = 1536, kQuality = 85, kRuns = 7;
constexpr double kMegapixels = kWidth * double(kHeight) / 1e6;

double BestMsPerMP(const std::function<void()>& work) { return BestSeconds(kRuns, work) * 1000.0 / kMegapixels; }

// --- the peer -------------------------------------------------------------------

Bytes PeerEncode(const Bytes& rgb, bool progressive, bool subsample) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, kQuality, TRUE);
    const int h = subsample ? 2 : 1;
    c.comp_info[0].h_samp_factor = h;
    c.comp_info[0].v_samp_factor = h;
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t(c.next_scanline) * kWidth * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

// Decoded as the codec does it: integer transform, chroma replicated, 32-bit pixels.
void PeerDecode(const Bytes& file, std::vector<uint8_t>& pixels) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    d.dct_method = JDCT_ISLOW;
    d.do_fancy_upsampling = FALSE;
    d.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&d);
    pixels.resize(size_t(d.output_width) * d.output_height * 4);
    while (d.output_scanline < d.output_height) {
        JSAMPROW rows[4];
        for (int i = 0; i < 4; ++i)
            rows[i] = &pixels[size_t(std::min(d.output_scanline + i, d.output_height - 1)) * d.output_width * 4];
        jpeg_read_scanlines(&d, rows, 4);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
}

// The files both decoders read: what a camera or an editor writes.
struct Inputs {
    Bytes rgb, baseline, progressive;
};
Inputs MakeInputs() {
    Inputs in;
    in.rgb = BenchPhoto(kWidth, kHeight);
    in.baseline = PeerEncode(in.rgb, false, true);
    in.progressive = PeerEncode(in.rgb, true, true);
    return in;
}

// Peer figures, one per line: decode baseline, decode progressive, encode baseline, encode progressive.
int PeerRun() {
    const Inputs in = MakeInputs();
    std::vector<uint8_t> pixels;
    std::printf("%f\n", BestMsPerMP([&] { PeerDecode(in.baseline, pixels); }));
    std::printf("%f\n", BestMsPerMP([&] { PeerDecode(in.progressive, pixels); }));
    // Encoded as the codec writes: no chroma subsampling.
    std::printf("%f\n", BestMsPerMP([&] { PeerEncode(in.rgb, false, false); }));
    std::printf("%f\n", BestMsPerMP([&] { PeerEncode(in.rgb, true, false); }));
    return 0;
}

bool PeerFigures(const char* self, bool simd, double figures[4]) {
    const std::string command = std::string(simd ? "env -u JSIMD_FORCENONE " : "env JSIMD_FORCENONE=1 ") + "'" +
                                self + "' --peer";
    FILE* child = popen(command.c_str(), "r");
    if (!child) return false;
    bool ok = true;
    for (int i = 0; i < 4; ++i) ok = ok && std::fscanf(child, "%lf", &figures[i]) == 1;
    return pclose(child) == 0 && ok;
}

// --- ours -----------------------------------------------------------------------

GFXFile* Jpeg() { return GFXFile::GetDefaultFormat("x.jpg"); }

void OurDecode(const Bytes& file, Buffer& image) {
    TMemoryStream s(file.data(), file.size());
    if (!Jpeg()->Load(image, &s, 0, nullptr, nullptr)) std::abort();
}

Bytes OurEncode(Buffer& image, bool progressive) {
    TMemoryStream s;
    GFXSaveParams params;
    params.quality = kQuality;
    params.interlaced = progressive;
    params.bpp = 24;
    if (!Jpeg()->Save(image, &s, &params, nullptr)) std::abort();
    return s.bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--peer") == 0) return PeerRun();

    const Inputs in = MakeInputs();
    Buffer image;
    if (!image.Alloc({kWidth, kHeight})) throw std::bad_alloc();
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
        image.pixels[i] = uint32_t(in.rgb[i * 3]) << 16 | uint32_t(in.rgb[i * 3 + 1]) << 8 | in.rgb[i * 3 + 2];

    double ours[4];
    Buffer target;
    if (!target.Alloc({kWidth, kHeight})) throw std::bad_alloc();
    ours[0] = BestMsPerMP([&] { OurDecode(in.baseline, target); });
    ours[1] = BestMsPerMP([&] { OurDecode(in.progressive, target); });
    ours[2] = BestMsPerMP([&] { OurEncode(image, false); });
    ours[3] = BestMsPerMP([&] { OurEncode(image, true); });

    double simd[4], plain[4];
    if (!PeerFigures(argv[0], true, simd) || !PeerFigures(argv[0], false, plain)) {
        std::fprintf(stderr, "bench_jpeg: the peer runs failed\n");
        return 1;
    }

    std::printf("JPEG, %d x %d photo-like picture, quality %d, ms per megapixel (best of %d)\n", kWidth, kHeight,
                kQuality, kRuns);
    std::printf("decoding libjpeg-turbo's 4:2:0 files (both: integer IDCT, replicated chroma, 32-bit pixels);\n");
    std::printf("encoding 4:4:4 (the codec's only sampling), Annex K tables / optimised progressive tables\n\n");
    std::printf("%-22s %9s %11s %9s %11s %9s\n", "", "ours", "turbo SIMD", "ratio", "turbo C", "ratio");
    const char* names[4] = {"decode baseline", "decode progressive", "encode baseline", "encode progressive"};
    for (int i = 0; i < 4; ++i)
        std::printf("%-22s %9.2f %11.2f %8.2fx %11.2f %8.2fx\n", names[i], ours[i], simd[i], ours[i] / simd[i], plain[i],
                    ours[i] / plain[i]);
    std::printf("\nratio = our time / libjpeg-turbo's time (below 1: we are faster)\n");
    return 0;
}
