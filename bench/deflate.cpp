// Deflate and inflate against zlib on the same data in the same run.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_photos.h"
#include "bench_screen.h"
#include "bench_table.h"
#include "checksum.h"
#include "deflate.h"
#include "inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Sink : public DeflateSink {
public:
    void Write(const uint8_t* data, size_t count) override { bytes.insert(bytes.end(), data, data + count); }
    Bytes bytes;
};

class Source : public InflateSource {
public:
    explicit Source(const Bytes& b) : b_(b) {}
    size_t Next(const uint8_t*& data) override {
        size_t n = std::min<size_t>(2048, b_.size() - pos_);
        data = b_.data() + pos_;
        pos_ += n;
        return n;
    }

private:
    const Bytes& b_;
    size_t pos_ = 0;
};

// PNG-like input: each row with the "sub" filter applied, behind a filter byte.
Bytes Filtered(const Bytes& rgb, int width) {
    size_t row = size_t(width) * 3;
    Bytes out;
    for (size_t y = 0; y * row < rgb.size(); ++y) {
        out.push_back(1);
        const uint8_t* r = &rgb[y * row];
        for (size_t i = 0; i < row; ++i) out.push_back(uint8_t(r[i] - (i >= 3 ? r[i - 3] : 0)));
    }
    return out;
}

// zlib's whole-buffer deflate at a level, into memory as ours writes.
Bytes Zlib(const Bytes& data, int level) {
    uLongf n = compressBound(uLong(data.size()));
    Bytes zs(n);
    compress2(zs.data(), &n, data.data(), uLong(data.size()), level);
    zs.resize(n);
    return zs;
}

// The blocks of a zlib stream, as zlib's inflate counts them.
int BlockCount(const Bytes& zs) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return -1;
    Bytes out(1 << 20);
    z.next_in = const_cast<Bytef*>(zs.data());
    z.avail_in = uInt(zs.size());
    int blocks = 0;
    for (;;) {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        const int r = inflate(&z, Z_BLOCK);
        if (r == Z_STREAM_END) break;
        if (r != Z_OK && r != Z_BUF_ERROR) {
            blocks = -1;
            break;
        }
        // Stops after the header and after each block but the last.
        if ((z.data_type & 128) && !(z.data_type & 64)) ++blocks;
    }
    inflateEnd(&z);
    return blocks;
}

// Our raw deflate data in zlib's wrapper, for zlib to read.
Bytes Wrapped(const Bytes& raw, const Bytes& data) {
    Bytes zs{0x78, 0x9C};
    zs.insert(zs.end(), raw.begin(), raw.end());
    const uLong adler = adler32(1, data.data(), uInt(data.size()));
    for (int shift = 24; shift >= 0; shift -= 8) zs.push_back(uint8_t(adler >> shift));
    return zs;
}

std::string SizeNote(size_t ours, size_t theirs) {
    char note[96];
    std::snprintf(note, sizeof note, "size ours/zlib %.3f (%zu / %zu B)", double(ours) / double(theirs), ours, theirs);
    return note;
}

void Run(const char* name, const Bytes& data) {
    char what[64];
    Bytes ours;
    auto deflate = [&] {
        Sink sink;
        Deflater d(sink);
        d.Put(data.data(), data.size());
        d.Finish();
        ours = std::move(sink.bytes);
    };
    Bytes z6, z9;
    const std::vector<Turns> levels =
        TakeTurns(deflate, {[&] { z6 = Zlib(data, 6); }, [&] { z9 = Zlib(data, 9); }});
    std::snprintf(what, sizeof what, "deflate %s (%.1f MB)", name, double(data.size()) / 1e6);
    // Both streams carry zlib's 2-byte header and 4-byte checksum.
    TableRow("deflate", what, "zlib level 6", levels[0], SizeNote(ours.size() + 6, z6.size()));
    TableRow("deflate", what, "zlib level 9", levels[1], SizeNote(ours.size() + 6, z9.size()));
    // Each inflater on the same stream: zlib's, then ours.
    const Bytes wrapped = Wrapped(ours, data);
    for (const Bytes* zs : {static_cast<const Bytes*>(&z6), &wrapped}) {
        const Bytes raw(zs->begin() + 2, zs->end() - 4);  // our inflater reads raw deflate data
        Bytes out(data.size()), theirs(data.size());
        bool adler = true;
        const Turns t = TakeTurns(
            [&] {
                Source src(raw);
                Inflater inf(src);
                inf.Read(out.data(), out.size());
                adler = adler && inf.Adler() == adler32(1, data.data(), uInt(data.size()));
            },
            [&] {
                uLongf n = uLongf(theirs.size());
                if (uncompress(theirs.data(), &n, zs->data(), uLong(zs->size())) != Z_OK) theirs.clear();
            });
        const bool same = out == data && theirs == data;
        const bool own = zs == &wrapped;
        std::snprintf(what, sizeof what, "inflate %s, %s stream", name, own ? "our" : "zlib's");
        char note[96];
        std::snprintf(note, sizeof note, "%s, %d blocks", own ? "our deflate" : "zlib level 6", BlockCount(*zs));
        TableRow("deflate", what, "zlib uncompress", t,
                 !adler ? "ADLER MISMATCH" : same ? note : "OUTPUT MISMATCH");
    }
}

Bytes TextData(size_t n) {
    static const char* words[] = {"pixel ", "raster ", "the ", "image ", "and ", "of ", "colour\n", "palette ", "window ", "brush "};
    std::mt19937 rng(7);
    Bytes b;
    while (b.size() < n) {
        const char* w = words[rng() % 10];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    return b;
}

}  // namespace

int main() {
    const auto [w, h] = BenchPictureSize();
    // Every picture raw and as PNG rows; the worst row among them is the figure.
    const struct {
        const char* name;
        Bytes rgb;
    } pictures[] = {{"photo", BenchPhoto(w, h)},
                    {"noisy photo", BenchPhoto(w, h, kBenchSensorNoise)},
                    {"meadow", BenchMeadow(w, h)},
                    {"noisy meadow", BenchMeadow(w, h, kBenchMeadowNoise)},
                    {"street", BenchStreet(w, h)},
                    {"screen", BenchScreen(w, h)}};
    for (const auto& picture : pictures) {
        Run((std::string(picture.name) + " raw").c_str(), picture.rgb);
        Run((std::string(picture.name) + " filtered").c_str(), Filtered(picture.rgb, w));
    }
    Run("text", TextData(4000000));
    // Pathological input for the match search: long runs and short periods.
    Run("one byte", Bytes(4000000, 0x80));
    Bytes runs;
    for (int i = 0; runs.size() < 4000000; ++i) {
        runs.insert(runs.end(), 11, 0xEE);
        runs.push_back(uint8_t(i * 131));
    }
    Run("runs of 11", runs);
    return 0;
}
