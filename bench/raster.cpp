// Raster core timings: fill, keyed copy, scaling, affine transforms, palette
// building and mapping, each beside a peer on the same input in the same run.
// Prints our time / the peer's time for each.
#include <libimagequant.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_table.h"
#include "buffer.h"
#include "palette.h"

namespace {

// Ours and the peer in turns: five runs each after an untimed one.
Turns Time(const std::function<void()>& ours, const std::function<void()>& peer, int = 0) {
    return TakeTurns(ours, peer);
}

void Row(const char* what, double megapixels, const Turns& t, const char* peerName) {
    char note[48];
    std::snprintf(note, sizeof note, "%.2f MP out", megapixels);
    TableRow("raster", what, peerName, t, note);
}

// A photograph-like test picture: smooth shading, edges and some noise.
void Picture(Buffer& b) {
    uint32_t seed = 12345;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28) - 8;
            const double fx = x / 97.0, fy = y / 61.0;
            int r = int(128 + 100 * std::sin(fx) * std::cos(fy * 0.7)) + noise;
            int g = int(128 + 90 * std::sin(fx * 0.5 + fy)) + noise;
            int bl = ((x / 128 + y / 128) & 1) ? 200 - (y & 63) : 40 + (x & 63);
            r = std::clamp(r, 0, 255);
            g = std::clamp(g, 0, 255);
            bl = std::clamp(bl + noise, 0, 255);
            *b.At(x, y) = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(bl);
        }
}

pixman_image_t* Wrap(Buffer& b) {
    return pixman_image_create_bits(PIXMAN_x8r8g8b8, b.Width(), b.Height(), b.pixels, b.stride * 4);
}

// A turn by 30 degrees about the middle of `src` into a target of
// outW x outH, nearest and filtered, beside pixman's nearest and bilinear.
// pixman writes every target pixel; with `fill` ours fills the target first,
// as the picture's turn does, so that both give a whole picture.
void TurnRows(Buffer& src, pixman_image_t* psrc, int outW, int outH, const char* size, bool fill) {
    const int W = src.Width(), H = src.Height();
    const double a = 30 * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
    const Matrix2D m{{{c, -s}, {s, c}}};
    const Pair<int> off{outW / 2, outH / 2};
    Buffer centred(src, Rect::Unbounded(), false);
    centred.bounds = Rect{-W / 2, -H / 2, W - W / 2 - 1, H - H / 2 - 1};
    Buffer out;
    if (!out.Alloc({outW, outH})) throw std::bad_alloc();
    pixman_image_t* pdst = Wrap(out);
    // pixman maps target to source: the inverse of ours, about the centres.
    pixman_f_transform_t ft;
    pixman_f_transform_init_identity(&ft);
    pixman_f_transform_translate(&ft, nullptr, -outW / 2.0, -outH / 2.0);
    // Our row-vector matrix maps (x, y) to (x c + y s, -x s + y c); its inverse is the transpose.
    pixman_f_transform_t rot;
    pixman_f_transform_init_identity(&rot);
    rot.m[0][0] = c;
    rot.m[0][1] = -s;
    rot.m[1][0] = s;
    rot.m[1][1] = c;
    pixman_f_transform_multiply(&ft, &rot, &ft);
    pixman_f_transform_translate(&ft, nullptr, W / 2.0, H / 2.0);
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &ft);
    pixman_image_set_transform(psrc, &t);
    const double mp = double(outW) * outH / 1e6;
    for (int mode : {0, 1}) {
        pixman_image_set_filter(psrc, mode ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
        const Turns times = Time(
            [&] {
                if (fill) out.Box(out.bounds, 0);
                out.XFormLin(centred, m, off, 0xFFFFFFFF, mode);
            },
            [&] { pixman_image_composite32(PIXMAN_OP_SRC, psrc, nullptr, pdst, 0, 0, 0, 0, 0, 0, outW, outH); });
        Row((std::string(mode ? "XFormLin filtered, turn 30 deg, " : "XFormLin nearest, turn 30 deg, ") + size +
             (fill ? " filled" : "")).c_str(),
            mp, times, mode ? "pixman bilinear" : "pixman nearest");
    }
    pixman_image_set_transform(psrc, nullptr);
    pixman_image_unref(pdst);
}

}  // namespace

int main() {
    const int W = 2048, H = 2048;
    const double mp = double(W) * H / 1e6;
    Buffer src, dst;
    if (!src.Alloc({W, H})) throw std::bad_alloc();
    if (!dst.Alloc({W, H})) throw std::bad_alloc();
    Picture(src);
    // A key colour on about one pixel in eight.
    for (int i = 0; i < W * H; i += 8) src.pixels[i] = 0x00FF00FF;
    dst.Box(Rect::Unbounded(), 0);
    const size_t bytes = size_t(W) * H * 4;

    std::printf("raster benchmark, %dx%d pixels (lower ratio is better for us)\n\n", W, H);

    // Fill beside pixman's fill; copy beside memcpy of the same bytes; the
    // keyed copy beside a plain loop that skips the same key (neither memcpy
    // nor pixman_blt knows a key, so they do less work).
    auto memcpyAll = [&] { std::memcpy(dst.pixels, src.pixels, bytes); };
    auto fill = [&] { dst.Box(Rect::Unbounded(), 0x00123456); };
    Row("Box fill", mp, Time(fill, [&] { pixman_fill(dst.pixels, dst.stride, 32, 0, 0, W, H, 0x00123456); }),
        "pixman_fill");
    auto copy = [&] { dst.Copy(src, {0, 0}, 0xFFFFFFFF); };
    auto keyed = [&] { dst.Copy(src, {0, 0}, 0x00FF00FF); };
    auto plainKeyed = [&] {
        for (int y = 0; y < H; ++y) {
            const uint32_t* s = src.At(0, y);
            uint32_t* d = dst.At(0, y);
            for (int x = 0; x < W; ++x)
                if (s[x] != 0x00FF00FF) d[x] = s[x];
        }
    };
    Row("Copy without key", mp, Time(copy, memcpyAll), "memcpy");
    Row("Copy with key", mp, Time(keyed, plainKeyed), "plain keyed loop -O2");
    std::printf("\n");

    // Scaling: the output sizes keep the work comparable; pixman's nearest
    // and bilinear filters are the peers of our nearest and 2 x 2 averaging.
    pixman_image_t* psrc = Wrap(src);
    struct ScaleCase {
        const char* name;
        int w, h, mode;
        pixman_filter_t filter;
    } scales[] = {
        {"Scale nearest 2048->2662 (1.3x)", 2662, 2662, 0, PIXMAN_FILTER_NEAREST},
        {"Scale nearest 2048->1536 (0.75x)", 1536, 1536, 0, PIXMAN_FILTER_NEAREST},
        {"Scale averaging 2048->1024 (0.5x)", 1024, 1024, 1, PIXMAN_FILTER_BILINEAR},
        {"Scale averaging 2048->3072 (1.5x)", 3072, 3072, 1, PIXMAN_FILTER_BILINEAR},
    };
    for (const auto& s : scales) {
        Buffer out;
        if (!out.Alloc({s.w, s.h})) throw std::bad_alloc();
        const double omp = double(s.w) * s.h / 1e6;
        pixman_image_t* pdst = Wrap(out);
        pixman_transform_t t;
        pixman_transform_init_scale(&t, pixman_double_to_fixed(double(W) / s.w), pixman_double_to_fixed(double(H) / s.h));
        pixman_image_set_transform(psrc, &t);
        pixman_image_set_filter(psrc, s.filter, nullptr, 0);
        const Turns times = Time([&] { out.Scale(src, {s.w, s.h}, {0, 0}, 0xFFFFFFFF, s.mode); }, [&] {
            pixman_image_composite32(PIXMAN_OP_SRC, psrc, nullptr, pdst, 0, 0, 0, 0, 0, 0, s.w, s.h);
        });
        pixman_image_unref(pdst);
        Row(s.name, omp, times, s.filter == PIXMAN_FILTER_NEAREST ? "pixman nearest" : "pixman bilinear");
    }
    pixman_image_set_transform(psrc, nullptr);
    std::printf("\n");

    // Affine transform: a turn by 30 degrees about the centre, of the square
    // into a target of its size, and of a camera's 4000 x 3000 picture into
    // the box around the turned picture, as the picture's turn makes it.
    TurnRows(src, psrc, W, H, "2048 x 2048", false);
    {
        Buffer photo;
        if (!photo.Alloc({4000, 3000})) throw std::bad_alloc();
        Picture(photo);
        pixman_image_t* pphoto = Wrap(photo);
        const double a = 30 * 3.14159265358979 / 180;
        TurnRows(photo, pphoto, int(4000 * std::cos(a) + 3000 * std::sin(a)),
                 int(4000 * std::sin(a) + 3000 * std::cos(a)), "4000 x 3000", true);
        pixman_image_unref(pphoto);
    }
    pixman_image_unref(psrc);
    std::printf("\n");

    // Palettes: 256 colours for a 1024 x 1024 picture, then mapping it.
    {
        const int PW = 1024, PH = 1024;
        const double pmp = double(PW) * PH / 1e6;
        Buffer pic;
        if (!pic.Alloc({PW, PH})) throw std::bad_alloc();
        Picture(pic);
        std::vector<unsigned char> rgba(size_t(PW) * PH * 4);
        for (int i = 0; i < PW * PH; ++i) {
            const uint32_t p = pic.pixels[i];
            rgba[size_t(i) * 4 + 0] = uint8_t(p >> 16);
            rgba[size_t(i) * 4 + 1] = uint8_t(p >> 8);
            rgba[size_t(i) * 4 + 2] = uint8_t(p);
            rgba[size_t(i) * 4 + 3] = 255;
        }
        std::vector<unsigned char> pal(768);
        liq_attr* attr = liq_attr_create();
        liq_set_max_colors(attr, 256);
        // Its fastest setting: one pass of box splitting like ours, without
        // the refinement rounds that make its default take many seconds.
        liq_set_speed(attr, 10);
        liq_image* img = liq_image_create_rgba(attr, rgba.data(), PW, PH, 0);
        liq_result* res = nullptr;
        const Turns build = Time([&] { CreatePalette(pic, pal.data(), 256, 0xFFFFFFFF, nullptr); }, [&] {
            if (res) liq_result_destroy(res);
            res = nullptr;
            if (liq_image_quantize(img, attr, &res) != LIQ_OK) res = nullptr;
        }, 3);
        Row("CreatePalette 256 colours", pmp, build, "libimagequant quantize (10)");

        std::vector<unsigned char> index(size_t(PW) * PH), liqIndex(size_t(PW) * PH);
        for (bool dither : {false, true}) {
            liq_set_dithering_level(res, dither ? 1.0f : 0.0f);
            const Turns times =
                Time([&] { Quantize(pic, pal.data(), 256, 0xFFFFFFFF, dither, index.data(), PW); },
                     [&] { liq_write_remapped_image(res, img, liqIndex.data(), liqIndex.size()); }, 5);
            Row(dither ? "Quantize 256, dithered" : "Quantize 256, no dither", pmp, times,
                dither ? "libimagequant remap, dithered" : "libimagequant remap");
        }
        // Quality beside the speed: mean squared error of the undithered mapping.
        auto mse = [&](const std::vector<unsigned char>& idx, const unsigned char* p, int stride) {
            double e = 0;
            for (int i = 0; i < PW * PH; ++i) {
                const unsigned char* c = p + idx[size_t(i)] * stride;
                for (int k = 0; k < 3; ++k) {
                    const double d = double(rgba[size_t(i) * 4 + k]) - c[k];
                    e += d * d;
                }
            }
            return e / (double(PW) * PH * 3);
        };
        Quantize(pic, pal.data(), 256, 0xFFFFFFFF, false, index.data(), PW);
        liq_set_dithering_level(res, 0.0f);
        liq_write_remapped_image(res, img, liqIndex.data(), liqIndex.size());
        const liq_palette* lp = liq_get_palette(res);
        std::vector<unsigned char> lpal(size_t(lp->count) * 4);
        for (unsigned i = 0; i < lp->count; ++i) {
            lpal[i * 4] = lp->entries[i].r;
            lpal[i * 4 + 1] = lp->entries[i].g;
            lpal[i * 4 + 2] = lp->entries[i].b;
        }
        std::printf("%-34s ours %.2f, libimagequant %.2f (mean squared error per channel)\n", "Palette quality",
                    mse(index, pal.data(), 3), mse(liqIndex, lpal.data(), 4));
        liq_result_destroy(res);
        liq_image_destroy(img);
        liq_attr_destroy(attr);
    }
    return 0;
}
