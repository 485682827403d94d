// Deflate and inflate against zlib on the same data in the same run.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "bench_data.h"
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

void Run(const char* name, const Bytes& data) {
    const double mb = double(data.size()) / 1e6;
    Bytes zs;
    double zDeflate = BestSeconds(3, [&] {
        uLongf n = compressBound(uLong(data.size()));
        zs.resize(n);
        compress2(zs.data(), &n, data.data(), uLong(data.size()), Z_DEFAULT_COMPRESSION);
        zs.resize(n);
    });
    Bytes ours;
    double oDeflate = BestSeconds(3, [&] {
        Sink sink;
        Deflater d(sink);
        d.Put(data.data(), data.size());
        d.Finish();
        ours = std::move(sink.bytes);
    });
    Bytes raw(zs.begin() + 2, zs.end() - 4);  // our inflater reads raw deflate data
    Bytes out(data.size());
    double zInflate = BestSeconds(7, [&] {
        uLongf n = uLongf(out.size());
        uncompress(out.data(), &n, zs.data(), uLong(zs.size()));
    });
    double oInflate = BestSeconds(7, [&] {
        Source src(raw);
        Inflater inf(src);
        inf.Read(out.data(), out.size());
        if (inf.Adler() != adler32(1, data.data(), uInt(data.size()))) std::printf("  ADLER MISMATCH\n");
    });
    double oInflateOwn = BestSeconds(7, [&] {
        Source src(ours);
        Inflater inf(src);
        inf.Read(out.data(), out.size());
    });
    bool same = out == data;
    std::printf("%-16s %6.2f MB  deflate: zlib-6 %7.1f MB/s %9zu B | ours %7.1f MB/s %9zu B | size ours/zlib %.3f speed ours/zlib %.2f\n",
                name, mb, mb / zDeflate, zs.size(), mb / oDeflate, ours.size() + 6, double(ours.size() + 6) / double(zs.size()),
                zDeflate / oDeflate);
    std::printf("%-16s %6.2f MB  inflate: zlib %7.1f MB/s | ours %7.1f MB/s (own stream %7.1f MB/s) | speed ours/zlib %.2f %s\n",
                name, mb, mb / zInflate, mb / oInflate, mb / oInflateOwn, zInflate / oInflate, same ? "" : "OUTPUT MISMATCH");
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
    const int w = 1600, h = 1200;
    Bytes photo = BenchPhoto(w, h), screen = BenchScreen(w, h);
    std::printf("Deflate/inflate against zlib (ratios > 1 mean ours is faster; size ratio < 1 means smaller)\n");
    Run("photo raw", photo);
    Run("photo filtered", Filtered(photo, w));
    Run("screen raw", screen);
    Run("screen filtered", Filtered(screen, w));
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
