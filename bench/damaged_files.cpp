// Small files that claim a picture of 16000 x 16000 (1 GiB of pixels): the
// damaged ones must cost time and memory in proportion to their own size,
// the legal ones (a tiny GIF on a huge screen, an RLE bitmap that ends at
// once) must still open. Each load runs in a child process of its own, so
// that its peak resident memory is its own; libjpeg-turbo and libpng read
// the same damaged bytes beside us where they read that format.
#include <png.h>
#include <setjmp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

#include "bench_data.h"
#include "buffer.h"
#include "checksum.h"
#include "gfxfile.h"
#include "stream.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kSide = 16000;

void Put16Be(Bytes& b, int v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void Put16Le(Bytes& b, int v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32Le(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
void Put32Be(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }

// A progressive colour JPEG (2 x 2 sampled luma) whose first scan, of the
// DC terms, stops 100 bytes after the frame header.
Bytes CutProgressiveJpeg() {
    Bytes f = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    f.insert(f.end(), 64, 1);
    f.insert(f.end(), {0xFF, 0xC2, 0, 17, 8});
    Put16Be(f, kSide);
    Put16Be(f, kSide);
    f.insert(f.end(), {3, 1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0});
    const size_t frameEnd = f.size();
    // One DC table: a single code of one bit for a difference of 0.
    f.insert(f.end(), {0xFF, 0xC4, 0, 20, 0x00, 1});
    f.insert(f.end(), 15, 0);
    f.push_back(0);
    f.insert(f.end(), {0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 0, 0});
    std::mt19937 rng(46);
    while (f.size() < frameEnd + 100) f.push_back(uint8_t(rng() % 0xFF));  // no 0xFF: no marker
    return f;
}

void PngChunk(Bytes& f, const char* type, const Bytes& data) {
    Put32Be(f, uint32_t(data.size()));
    const size_t start = f.size();
    f.insert(f.end(), type, type + 4);
    f.insert(f.end(), data.begin(), data.end());
    Put32Be(f, Crc32(0, f.data() + start, f.size() - start));
}

// A 1-bit grey PNG whose 31 KB of image data are the first rows of random
// dots, compressed, and then nothing: the stream never ends.
Bytes RandomPng() {
    Bytes f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    Put32Be(ihdr, kSide);
    Put32Be(ihdr, kSide);
    ihdr.insert(ihdr.end(), {1, 0, 0, 0, 0});
    PngChunk(f, "IHDR", ihdr);
    std::mt19937 rng(46);
    Bytes rows;
    for (int y = 0; y < 16; ++y) {
        rows.push_back(0);
        for (int x = 0; x < kSide / 8; ++x) rows.push_back(uint8_t(rng()));
    }
    uLongf packedSize = compressBound(uLong(rows.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, rows.data(), uLong(rows.size()), 9);
    packed.resize(std::min<size_t>(packedSize - 4, 31 * 1024));  // no Adler-32, no final block
    PngChunk(f, "IDAT", packed);
    PngChunk(f, "IEND", {});
    return f;
}

// A 1-bit PCX whose runs of 63 white bytes cover the first half of the
// picture, and then the file ends.
Bytes HalfPcx() {
    Bytes f(128, 0);
    f[0] = 10;
    f[1] = 5;
    f[2] = 1;
    f[3] = 1;
    f[8] = uint8_t((kSide - 1) & 0xFF);
    f[9] = uint8_t((kSide - 1) >> 8);
    f[10] = f[8];
    f[11] = f[9];
    f[65] = 1;
    f[66] = uint8_t((kSide / 8) & 0xFF);
    f[67] = uint8_t((kSide / 8) >> 8);
    f[68] = 1;
    const uint64_t half = uint64_t(kSide / 8) * kSide / 2;
    for (uint64_t done = 0; done < half;) {
        // Runs never cross a line end.
        const uint64_t inLine = kSide / 8 - done % (kSide / 8);
        const int run = int(std::min<uint64_t>(63, inLine));
        f.insert(f.end(), {uint8_t(0xC0 | run), 0xFF});
        done += uint64_t(run);
    }
    return f;
}

// A legal GIF of 35 bytes: one black dot on a screen of 16000 x 16000.
Bytes TinyGif() {
    Bytes f = {'G', 'I', 'F', '8', '9', 'a'};
    Put16Le(f, kSide);
    Put16Le(f, kSide);
    f.insert(f.end(), {0x80, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});
    f.insert(f.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});
    // Code size 2: clear (4), 0, end (5), 3 bits each.
    f.insert(f.end(), {2, 2, 0x44, 0x01, 0, 0x3B});
    return f;
}

// A legal 8-bit RLE bitmap of 16000 x 16000 whose data end at once.
Bytes EmptyRleBmp() {
    Bytes f = {'B', 'M'};
    const uint32_t dataAt = 14 + 40 + 8;
    Put32Le(f, dataAt + 2);
    Put32Le(f, 0);
    Put32Le(f, dataAt);
    Put32Le(f, 40);
    Put32Le(f, kSide);
    Put32Le(f, kSide);
    Put16Le(f, 1);
    Put16Le(f, 8);
    Put32Le(f, 1);  // RLE8
    Put32Le(f, 2);
    Put32Le(f, 2835);
    Put32Le(f, 2835);
    Put32Le(f, 2);
    Put32Le(f, 0);
    f.insert(f.end(), {0, 0, 0, 0, 255, 255, 255, 0});
    f.insert(f.end(), {0, 1});
    return f;
}

// Ours: true when the load completed.
bool OurLoad(const Bytes& file) {
    TMemoryStream stream(file.data(), file.size());
    Buffer image;
    try {
        return GFXFile::LoadStream(image, &stream, nullptr, nullptr, 0, nullptr);
    } catch (const EStreamError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

bool PeerJpeg(const Bytes& file) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
    err.mgr.output_message = [](j_common_ptr) {};
    std::vector<uint8_t> row;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    row.resize(size_t(cinfo.output_width) * cinfo.output_components);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool PeerPng(const Bytes& file) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(PNG_IMAGE_SIZE(image));
    } catch (const std::bad_alloc&) {
        png_image_free(&image);
        return false;
    }
    const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

struct Figures {
    bool loaded = false;
    double milliseconds = 0;
    double peakMiB = 0;
};

// Runs the load in a child and reads its time and peak resident memory.
Figures InChild(const std::function<bool()>& load) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const auto start = std::chrono::steady_clock::now();
        const char result = load() ? 1 : 0;
        const double ms = SecondsSince(start) * 1000;
        char message[sizeof ms + 1];
        message[0] = result;
        std::memcpy(message + 1, &ms, sizeof ms);
        if (write(pipeEnds[1], message, sizeof message) != ssize_t(sizeof message)) _exit(2);
        _exit(0);
    }
    close(pipeEnds[1]);
    Figures f;
    char message[sizeof f.milliseconds + 1] = {};
    const bool got = read(pipeEnds[0], message, sizeof message) == ssize_t(sizeof message);
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!got) {
        std::printf("   (the load ended its process, status %d)\n", status);
        return f;
    }
    f.loaded = message[0] != 0;
    std::memcpy(&f.milliseconds, message + 1, sizeof f.milliseconds);
    f.peakMiB = double(usage.ru_maxrss) / 1024.0;
    return f;
}

void Print(const char* who, const Figures& f) {
    std::printf("   %-6s %-9s %9.1f ms %9.1f MiB peak\n", who, f.loaded ? "opened" : "refused", f.milliseconds,
                f.peakMiB);
}

}  // namespace

int main() {
    struct Case {
        const char* name;
        Bytes file;
        std::function<bool(const Bytes&)> peer;
    } cases[] = {
        {"progressive JPEG cut after its frame header", CutProgressiveJpeg(), PeerJpeg},
        {"1-bit PNG with random image data", RandomPng(), PeerPng},
        {"1-bit PCX whose runs end half way", HalfPcx(), nullptr},
        {"legal GIF: one dot on a huge screen", TinyGif(), nullptr},
        {"legal RLE bitmap that ends at once", EmptyRleBmp(), nullptr},
    };
    // What an empty process costs, for scale.
    Print("none", InChild([] { return true; }));
    for (const Case& c : cases) {
        std::printf("%s (%zu bytes, claims %d x %d)\n", c.name, c.file.size(), kSide, kSide);
        Print("ours", InChild([&] { return OurLoad(c.file); }));
        if (c.peer) Print("peer", InChild([&] { return c.peer(c.file); }));
    }
    return 0;
}
