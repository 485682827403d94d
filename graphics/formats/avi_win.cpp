// AVI frames through the system's AVI file library.
#include <windows.h>
#include <vfw.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "colconv.h"
#include "utf8.h"
#include "wmf.h"

namespace {

// The library's init and exit, the file, its first video stream and its format.
class AviVideo {
public:
    explicit AviVideo(const std::string& fileName) {
        AVIFileInit();
        if (AVIFileOpenW(&file_, Utf8ToWide(fileName).c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr) != 0) file_ = nullptr;
    }
    ~AviVideo() {
        if (stream_) AVIStreamRelease(stream_);
        if (file_) AVIFileRelease(file_);
        AVIFileExit();
    }
    AviVideo(const AviVideo&) = delete;
    AviVideo& operator=(const AviVideo&) = delete;

    bool Opened() const { return file_ != nullptr; }
    // Finds the first video stream and reads its format.
    bool OpenVideo() {
        if (!file_ || AVIFileGetStream(file_, &stream_, streamtypeVIDEO, 0) != 0) {
            stream_ = nullptr;
            return false;
        }
        LONG size = sizeof format;
        std::memset(&format, 0, sizeof format);
        if (AVIStreamReadFormat(stream_, AVIStreamStart(stream_), &format, &size) != 0 || size < LONG(sizeof format)) {
            // A shorter header cannot be a bitmap header.
            return false;
        }
        return format.biWidth > 0 && format.biHeight != 0 && format.biHeight != INT32_MIN;
    }
    // Whether the stored sample at `pos` holds a whole frame. The system hands
    // an uncompressed sample on as the frame without looking at its length.
    bool HoldsWholeFrame(LONG pos) const {
        if (format.biCompression != BI_RGB && format.biCompression != BI_BITFIELDS) return true;
        const int64_t rowBytes = (int64_t(format.biWidth) * format.biBitCount + 31) / 32 * 4;
        LONG bytes = 0, samples = 0;
        if (AVIStreamRead(stream_, pos, 1, nullptr, 0, &bytes, &samples) != 0) return false;
        return int64_t(bytes) >= rowBytes * std::abs(int64_t(format.biHeight));
    }
    int32_t Length() const { return std::max<LONG>(AVIStreamLength(stream_), 0); }
    int32_t Start() const { return std::max<LONG>(AVIStreamStart(stream_), 0); }
    PAVISTREAM Stream() const { return stream_; }

    BITMAPINFOHEADER format{};

private:
    PAVIFILE file_ = nullptr;
    PAVISTREAM stream_ = nullptr;
};

class FrameReader {
public:
    FrameReader(PAVISTREAM stream, BITMAPINFOHEADER* wanted) : frames_(AVIStreamGetFrameOpen(stream, wanted)) {}
    ~FrameReader() {
        if (frames_) AVIStreamGetFrameClose(frames_);
    }
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;
    PGETFRAME frames_;
};

constexpr int kMaxSide = 32767;

}  // namespace

AVIFile::AVIFile() : GFXFile("AVI", "*.AVI", 0, 0, false, 0) {}

int AVIFile::Test(TStream* stream, GFXFileDesc* desc) {
    AviVideo video(stream->name);
    if (!video.Opened()) return 0;
    if (!desc) return -1;
    desc->ClearKeepingPalette();
    if (!video.OpenVideo()) return -1;
    desc->width = video.format.biWidth;
    desc->height = std::abs(video.format.biHeight);
    desc->colour = 1;
    desc->bpp = uint8_t(std::min<int>(video.format.biBitCount, 255));
    desc->palette = video.format.biBitCount <= 8 ? 1 : 0;
    desc->bitsPerChannel = 8;
    desc->images = video.Length();
    return 1;
}

bool AVIFile::Load(Buffer& image, TStream* stream, int index, GFXtra32*, GFXFileDesc*) {
    AviVideo video(stream->name);
    if (!video.OpenVideo()) throw EInvalidImage();
    const int w = video.format.biWidth, h = std::abs(video.format.biHeight);
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) throw EInvalidImage();
    // Before the system is asked for a frame of that size, which it would
    // make whole in its own memory.
    CheckFilePictureSize(w, h);
    // A frame that does not exist is an error, not a black picture.
    const int32_t length = video.Length();
    if (index < 0 || index >= length) throw EInvalidImage();
    if (PrStep && !PrStep(50)) return false;

    BITMAPINFOHEADER wanted{};
    wanted.biSize = sizeof wanted;
    wanted.biWidth = w;
    wanted.biHeight = h;
    wanted.biPlanes = 1;
    wanted.biBitCount = 24;
    wanted.biCompression = BI_RGB;
    if (!video.HoldsWholeFrame(video.Start() + index)) throw EInvalidImage();
    FrameReader reader(video.Stream(), &wanted);
    if (!reader.frames_) throw EInvalidImage();
    const auto* frame = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(reader.frames_, video.Start() + index));
    if (!frame || frame->biSize < sizeof(BITMAPINFOHEADER) || frame->biBitCount != 24 || frame->biWidth != w ||
        std::abs(frame->biHeight) != h || frame->biCompression != BI_RGB)
        throw EInvalidImage();
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(frame) + frame->biSize;
    const size_t rowBytes = (size_t(w) * 3 + 3) & ~size_t(3);

    if (image.Empty()) AllocFilePicture(image, w, h);
    image.Box({0, 0, w - 1, h - 1}, 0);
    const int vw = std::min(w, image.bounds.right + 1), vh = std::min(h, image.bounds.bottom + 1);
    const bool bottomUp = frame->biHeight > 0;
    for (int y = 0; y < vh; ++y) {
        const uint8_t* row = bits + rowBytes * size_t(bottomUp ? h - 1 - y : y);
        Colconv::RGB24RGB32s(row, image.At(0, y), vw);
    }
    return true;
}
