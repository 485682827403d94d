// JPEG decode and encode time against libjpeg-turbo on the same pictures, the
// peer with its SIMD code and without it.
//
// libjpeg-turbo reads JSIMD_FORCENONE once per process, so the comparisons run in
// two child runs of this program ("--peer", with and without the variable), each
// timing ours and the peer in turns.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>  // needs size_t and FILE first
#include <malloc.h>

#include "bench_data.h"
#include "bench_screen.h"
#include "bench_memory.h"
#include "bench_table.h"
#include "gfxfile.h"
#include "stream.h"

namespace {

using Bytes = std::vector<uint8_t>;
const int kWidth = BenchPictureSize().width, kHeight = BenchPictureSize().height;
// The quality of the files both decoders read.
constexpr int kQuality = 85;

// --- the peer -------------------------------------------------------------------

Bytes PeerEncode(const Bytes& rgb, bool progressive, bool subsample, int quality = kQuality) {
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
    jpeg_set_quality(&c, quality, TRUE);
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
    const char* name;
    Bytes rgb, baseline, full, progressive;
};
Inputs MakeInputs(int picture) {
    Inputs in;
    in.name = picture == 0 ? "photo" : picture == 1 ? "noisy photo" : "screen";
    in.rgb = picture == 0   ? BenchPhoto(kWidth, kHeight)
             : picture == 1 ? BenchPhoto(kWidth, kHeight, kBenchSensorNoise)
                            : BenchScreen(kWidth, kHeight);
    in.baseline = PeerEncode(in.rgb, false, true);
    in.full = PeerEncode(in.rgb, false, false);
    in.progressive = PeerEncode(in.rgb, true, true);
    return in;
}

// --- ours -----------------------------------------------------------------------

GFXFile* Jpeg() { return GFXFile::GetDefaultFormat("x.jpg"); }

void OurDecode(const Bytes& file, Buffer& image) {
    TMemoryStream s(file.data(), file.size());
    if (!Jpeg()->Load(image, &s, 0, nullptr, nullptr)) std::abort();
}

Bytes OurEncode(Buffer& image, bool progressive, int quality = kQuality) {
    TMemoryStream s;
    GFXSaveParams params;
    params.quality = quality;
    params.interlaced = progressive;
    params.bpp = 24;
    if (!Jpeg()->Save(image, &s, &params, nullptr)) std::abort();
    return s.bytes;
}

std::string SizeNote(const char* what, size_t ours, size_t theirs) {
    char note[128];
    std::snprintf(note, sizeof note, "%s; size ours/peer %.3f (%zu / %zu B)", what, double(ours) / double(theirs), ours,
                  theirs);
    return note;
}

// Ours and the peer in turns on the three pictures; the peer is what this
// process's JSIMD_FORCENONE makes of libjpeg-turbo.
int PeerRun(bool simd) {
    // Working memory warm on both sides too: a progressive decode's
    // coefficients are one large block on our side (which the C library
    // would map afresh, page faults and all, for every turn) and many small
    // ones on the peer's (reused from its heap). Kept in the heap, both reuse.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const std::string peer = simd ? "libjpeg-turbo SIMD" : "libjpeg-turbo C";
    for (int picture : {0, 1, 2}) {
        const Inputs in = MakeInputs(picture);
        Buffer image;
        if (!image.Alloc({kWidth, kHeight})) throw std::bad_alloc();
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
            image.pixels[i] = uint32_t(in.rgb[i * 3]) << 16 | uint32_t(in.rgb[i * 3 + 1]) << 8 | in.rgb[i * 3 + 2];
        const std::string name = in.name;
        {
            // Both sides decode into warm memory: the peer into the vector of
            // its last turn, ours into the block its last turn freed.
            const WarmPixelHeap warm;
            Buffer target;
            std::vector<uint8_t> pixels;
            const char* how = "q85, islow, no fancy upsampling, warm memory both sides";
            TableRow("jpeg", "decode 4:2:0 baseline " + name, peer,
                     TakeTurns([&] { OurDecode(in.baseline, target); }, [&] { PeerDecode(in.baseline, pixels); }), how);
            TableRow("jpeg", "decode 4:4:4 baseline " + name, peer,
                     TakeTurns([&] { OurDecode(in.full, target); }, [&] { PeerDecode(in.full, pixels); }), how);
            TableRow("jpeg", "decode 4:2:0 progressive " + name, peer,
                     TakeTurns([&] { OurDecode(in.progressive, target); }, [&] { PeerDecode(in.progressive, pixels); }),
                     how);
        }
        // Encoded as the codec writes: no chroma subsampling, beside the peer
        // with the same sampling; then, as information, the peer's own default
        // (4:2:0), which writes a quarter of the chroma blocks.
        for (int quality : {75, 85, 90}) {
            Bytes ours, theirs;
            const std::string q = "q" + std::to_string(quality);
            const Turns same = TakeTurns([&] { ours = OurEncode(image, false, quality); },
                                         [&] { theirs = PeerEncode(in.rgb, false, false, quality); });
            TableRow("jpeg", "encode 4:4:4 baseline " + q + " " + name, peer, same,
                     SizeNote("to memory, same sampling", ours.size(), theirs.size()));
            const Turns sub = TakeTurns([&] { ours = OurEncode(image, false, quality); },
                                        [&] { theirs = PeerEncode(in.rgb, false, true, quality); });
            TableRow("jpeg", "encode 4:4:4 baseline " + q + " " + name, peer + " 4:2:0", sub,
                     SizeNote("information: the peer's default sampling", ours.size(), theirs.size()));
        }
        Bytes ours, theirs;
        TableRow("jpeg", "encode 4:4:4 progressive q85 " + name, peer,
                 TakeTurns([&] { ours = OurEncode(image, true); }, [&] { theirs = PeerEncode(in.rgb, true, false); }),
                 SizeNote("to memory; peer optimises its tables", ours.size(), theirs.size()));
    }
    return 0;
}

bool ChildRun(const char* self, bool simd) {
    const std::string command = std::string(simd ? "env -u JSIMD_FORCENONE " : "env JSIMD_FORCENONE=1 ") + "'" +
                                self + "' --peer";
    std::fflush(stdout);
    return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--peer") == 0) return PeerRun(std::getenv("JSIMD_FORCENONE") == nullptr);
    if (!ChildRun(argv[0], true) || !ChildRun(argv[0], false)) {
        std::fprintf(stderr, "bench_jpeg: a child run failed\n");
        return 1;
    }
    return 0;
}
