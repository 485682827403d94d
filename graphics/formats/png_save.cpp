// Writing PNG files: palette images of 1, 2, 4 and 8 bits or 24-bit RGB, in one
// IDAT chunk whose length is filled in at the end.
#include <cmath>
#include <cstring>
#include <vector>

#include "checksum.h"
#include "deflate.h"
#include "pngfile.h"
#include "png_chunks.h"

using namespace png;

namespace {

// Writes a complete chunk: big-endian length, type, data, CRC. `data` may be null when `length` is
// 0, as for IEND. The image data does not go through here because its length is unknown until the
// deflater has finished.
void WriteChunk(TStream* s, uint32_t type, const uint8_t* data, uint32_t length) {
    uint8_t head[8];
    PutU32(head, length);
    PutU32(head + 4, type);
    s->WriteBuffer(head, 8);
    if (length) s->WriteBuffer(data, length);
    uint8_t crc[4];
    // The CRC runs over the type name and then the data; the length field is not part of it.
    PutU32(crc, Crc32(Crc32(0, head + 4, 4), data, length));
    s->WriteBuffer(crc, 4);
}

// Writes the deflater's output into the one IDAT chunk and runs its CRC.
class IdatSink : public DeflateSink {
public:
    explicit IdatSink(TStream* stream) : stream_(stream) {}
    void Write(const uint8_t* data, size_t count) override {
        stream_->WriteBuffer(data, int64_t(count));
        crc = Crc32(crc, data, count);
    }
    // Public because Save seeds it with the bytes it writes ahead of the sink and reads it once
    // the Adler sum has gone through.
    uint32_t crc = 0;

private:
    TStream* stream_;
};

// Filters 0 (none), 1 (sub) and 2 (up) are tried on every RGB row; the one
// whose residuals spread least wins.
class FilterChooser {
public:
    // Filter 0 sets the first score. An equal spread goes to the filter with more zero residuals,
    // and a full tie keeps the lower number.
    int Choose(const uint8_t* row, const uint8_t* above, size_t n) {
        Score best{};
        int chosen = 0;
        for (int filter = 0; filter <= 2; ++filter) {
            Score s = Measure(filter, row, above, n);
            if (filter == 0 || s.value < best.value || (s.value == best.value && s.zeros > best.zeros)) {
                best = s;
                chosen = filter;
            }
        }
        return chosen;
    }
    // Differences wrap modulo 256, which a reader undoes by adding. The left neighbour is 3 bytes
    // back, the same sample of the previous RGB pixel, and counts as 0 for the first pixel.
    static uint8_t Residual(int filter, const uint8_t* row, const uint8_t* above, size_t i) {
        switch (filter) {
            case 1: return uint8_t(row[i] - (i >= 3 ? row[i - 3] : 0));
            case 2: return uint8_t(row[i] - above[i]);
            default: return row[i];
        }
    }

private:
    struct Score {
        double value = 0;
        int64_t zeros = 0;
    };
    static Score Measure(int filter, const uint8_t* row, const uint8_t* above, size_t n) {
        int64_t sum = 0, squares = 0, zeros = 0;
        for (size_t i = 0; i < n; ++i) {
            // Read as signed, so a residual of 255 counts as -1, a small step down.
            int r = int8_t(Residual(filter, row, above, i));
            sum += r;
            squares += int64_t(r) * r;
            zeros += r == 0;
        }
        const double S = double(sum), Q = double(squares), count = double(n);
        // The standard deviation of the residuals, rounded to a whole number: 1, -1, 1, -1 gives S
        // = 0, Q = 4 and a score of 1. Equal residuals score 0 whatever their value. The 0.01
        // keeps a slight rounding error from putting a negative number under the root.
        return {std::floor(std::sqrt((Q - S * (S / count) + 0.01) / count) + 0.5), zeros};
    }
};

}  // namespace

bool PNGFile::Save(Buffer& image, TStream* stream, GFXSaveParams* params, GFXtra32* extra) {
    // Without parameters the picture is saved as plain 24-bit RGB, neither interlaced nor
    // transparent.
    const int bpp = params ? params->bpp : 24;
    const bool indexed = bpp >= 1 && bpp <= 8;
    if (indexed ? (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8) : bpp != 24) throw EInvalidImage();
    if (indexed && (!params || !params->palette)) throw EInvalidImage();
    const int depth = indexed ? bpp : 8;
    const bool transparent = params && params->transparent;
    const bool interlaced = params && params->interlaced;
    const Rect bounds = image.bounds;
    const int64_t width = int64_t(bounds.right) - bounds.left + 1;
    const int64_t height = int64_t(bounds.bottom) - bounds.top + 1;

    stream->WriteBuffer(kSignature, 8);
    uint8_t ihdr[13];
    PutU32(ihdr, uint32_t(width));
    PutU32(ihdr + 4, uint32_t(height));
    ihdr[8] = uint8_t(depth);
    ihdr[9] = indexed ? 3 : 2;
    ihdr[10] = 0;
    ihdr[11] = 0;
    ihdr[12] = interlaced ? 1 : 0;
    WriteChunk(stream, kIHDR, ihdr, 13);
    static const char software[16] = {'S', 'o', 'f', 't', 'w', 'a', 'r', 'e', 0, 'B', 'r', 'e', 'n', 'm', 'o', 'r'};
    WriteChunk(stream, ktEXt, reinterpret_cast<const uint8_t*>(software), 16);
    if (indexed) {
        int colours = 1 << depth;
        // A smaller palette shortens PLTE: 10 colours at depth 4 give 30 bytes instead of 48.
        if (params->colours > 0 && params->colours < colours) colours = params->colours;
        WriteChunk(stream, kPLTE, params->palette, uint32_t(3 * colours));
    }
    // Three 16-bit samples with a high byte of 0, so colour 0x102030 becomes 00 10 00 20 00 30.
    // bKGD and tRNS share it; both must come after PLTE and before IDAT.
    uint8_t key[6] = {};
    if (extra) {
        const uint32_t c = extra->background;
        key[1] = uint8_t(c >> 16);
        key[3] = uint8_t(c >> 8);
        key[5] = uint8_t(c);
        if (indexed) {
            // For palette images the top byte of `background` carries the palette index.
            const uint8_t index = uint8_t(c >> 24);
            WriteChunk(stream, kbKGD, &index, 1);
        } else {
            WriteChunk(stream, kbKGD, key, 6);
        }
    }
    if (transparent) {
        // Palette: entry 0 transparent, the others opaque. RGB: the key colour,
        // which only the extra data can give.
        const uint8_t zero = 0;
        if (indexed) WriteChunk(stream, ktRNS, &zero, 1);
        else if (extra) WriteChunk(stream, ktRNS, key, 6);
    }
    if (image.Empty()) {
        WriteChunk(stream, kIEND, nullptr, 0);
        return true;
    }

    IdatSink sink(stream);
    Deflater deflater(sink);
    // The extra byte holds a partly filled last byte in palette rows (9 pixels at depth 1 need 2
    // bytes) and the filter number in RGB rows.
    const uint64_t fullRow = uint64_t(width) * (indexed ? uint64_t(depth) : 24) / 8 + 1;
    std::vector<uint8_t> rows(size_t(2 * fullRow));
    uint8_t* current = rows.data();
    uint8_t* previous = current + fullRow;
    std::vector<uint8_t> filtered(indexed ? 0 : size_t(fullRow));
    FilterChooser chooser;

    const int64_t lengthAt = stream->Position();
    const uint8_t start[10] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x78, 0x9C};
    stream->WriteBuffer(start, 10);
    // The CRC starts with the chunk name and the two zlib header bytes, which bypass the sink; the
    // four length bytes stay out.
    sink.crc = Crc32(0, start + 4, 6);

    const int passes = interlaced ? 7 : 1;
    for (int k = 0; k < passes; ++k) {
        const Pass pass = interlaced ? kAdam7[k] : kSinglePass;
        // A narrow image has no pixels in some passes, and these write nothing, not even filter
        // bytes.
        if (pass.firstColumn < width) {
            // Rounded up: width 10 with first column 2 and step 4 gives 2 columns, 2 and 6.
            const int64_t columns = (width - pass.firstColumn + pass.columnStep - 1) / pass.columnStep;
            const size_t rowBytes = size_t((uint64_t(columns) * (indexed ? uint64_t(depth) : 24) + 7) / 8);
            // Each pass is filtered as an image of its own, so its first row has zeros above it,
            // not the last row of the pass before.
            std::memset(previous, 0, rowBytes);
            for (int64_t y = int64_t(bounds.top) + pass.firstRow; y <= bounds.bottom; y += pass.rowStep) {
                const int64_t x0 = int64_t(bounds.left) + pass.firstColumn;
                if (indexed) {
                    // Palette pixels are single bytes, so the column offset is applied to the byte
                    // pointer below and not through At.
                    const uint8_t* indices = reinterpret_cast<const uint8_t*>(image.At(bounds.left, int(y)));
                    std::memset(current, 0, rowBytes);
                    const unsigned mask = (1u << depth) - 1;
                    for (int64_t i = 0; i < columns; ++i) {
                        const unsigned v = indices[pass.firstColumn + i * pass.columnStep] & mask;
                        const int64_t bit = i * depth;
                        // The leftmost pixel takes the highest bits: at depth 2, pixel 1 starts at
                        // bit 2 and is shifted left by 4. The OR relies on the row having been
                        // cleared.
                        current[bit / 8] |= uint8_t(v << (8 - depth - bit % 8));
                    }
                    const uint8_t none = 0;
                    deflater.Put(&none, 1);
                    deflater.Put(current, rowBytes);
                } else {
                    const uint32_t* pixels = image.At(int(x0), int(y));
                    for (int64_t i = 0; i < columns; ++i) {
                        const uint32_t p = pixels[i * pass.columnStep];
                        current[3 * i] = uint8_t(p >> 16);
                        current[3 * i + 1] = uint8_t(p >> 8);
                        current[3 * i + 2] = uint8_t(p);
                    }
                    const int filter = chooser.Choose(current, previous, rowBytes);
                    filtered[0] = uint8_t(filter);
                    // Residuals go to a separate buffer because `current` must stay unfiltered:
                    // after the swap it is the row above for the next one.
                    for (size_t i = 0; i < rowBytes; ++i)
                        filtered[i + 1] = FilterChooser::Residual(filter, current, previous, i);
                    deflater.Put(filtered.data(), rowBytes + 1);
                }
                std::swap(current, previous);
                if (!interlaced && GFXFile::PrStep &&
                    !GFXFile::PrStep(int((y - bounds.top) * 100 / height)))
                    return false;
            }
        }
        // Interlaced saves report once per pass, from 0 to 84, instead of per row.
        if (interlaced && GFXFile::PrStep && !GFXFile::PrStep(14 * k)) return false;
    }

    deflater.Finish();
    uint8_t tail[8];
    PutU32(tail, deflater.Adler());
    // The Adler sum is chunk data and goes through the sink so that the CRC covers it; the CRC
    // itself is written directly.
    sink.Write(tail, 4);
    PutU32(tail + 4, sink.crc);
    stream->WriteBuffer(tail + 4, 4);
    const int64_t end = stream->Position();
    // The 12 bytes are the length, type and CRC fields, which a chunk's length does not count.
    const int64_t length = end - lengthAt - 12;
    // One IDAT chunk holds at most 2^31 - 1 bytes; a larger one would be unreadable.
    if (length > int64_t(kMaxLength)) throw EInvalidImage();
    WriteChunk(stream, kIEND, nullptr, 0);
    const int64_t fileEnd = stream->Position();
    uint8_t size[4];
    PutU32(size, uint32_t(length));
    // Fills in the length left as 0 earlier, then returns to the end so the stream stands behind
    // IEND. The stream must therefore allow seeking.
    stream->SetPosition(lengthAt);
    stream->WriteBuffer(size, 4);
    stream->SetPosition(fileEnd);
    return true;
}
