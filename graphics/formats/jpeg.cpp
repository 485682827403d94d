/*
 * Joins the registry's streams, callbacks and save parameters to the JPEG codec, which does the
 * actual parsing and coding. Reading goes through a buffered window that the decoder drains and
 * asks to refill; writing passes straight to the stream. Testing restores the stream position
 * afterwards, while loading and saving leave it where the work ended.
 */
#include "jpeg.h"

#include "jpeg_decoder.h"
#include "jpeg_encoder.h"
#include "streambuf.h"

namespace {

constexpr int kReadBlock = 2048;

// The decoder's bytes through a StreamBuf over the registry's stream.
class StreamInput : public jpeg::Input {
public:
    explicit StreamInput(TStream* stream) : buffer_(stream, kReadBlock) {}

    // A read error becomes a false return here, so the decoder sees running out of data as a
    // result and not as an exception; other exceptions pass through.
    bool Refill() override {
        buffer_.position = buffer_.count;  // the window was used up
        try {
            buffer_.PreLoad();
        } catch (const EReadError&) {
            return false;
        }
        pos = buffer_.data;
        end = buffer_.data + buffer_.count;
        return true;
    }
    int64_t Remaining() const override {
        // Bytes not yet fetched plus those still unused in the window: size 5000, position 2048
        // and 2000 unused give 4952.
        return buffer_.stream->Size() - buffer_.stream->Position() + (end - pos);
    }

private:
    StreamBuf buffer_;
};

class StreamOutput : public jpeg::Output {
public:
    explicit StreamOutput(TStream* stream) : stream_(stream) {}
    void Write(const uint8_t* data, size_t size) override { stream_->WriteBuffer(data, int64_t(size)); }

private:
    TStream* stream_;
};

// Puts the stream back where it was, whatever happens.
class PositionKeeper {
public:
    explicit PositionKeeper(TStream* stream) : stream_(stream), position_(stream->Position()) {}
    ~PositionKeeper() {
        try {
            // An exception leaving a destructor would end the program, so a failed seek is
            // dropped.
            stream_->SetPosition(position_);
        } catch (...) {
        }
    }
    PositionKeeper(const PositionKeeper&) = delete;
    PositionKeeper& operator=(const PositionKeeper&) = delete;

private:
    TStream* stream_;
    int64_t position_;
};

struct LoadProgress {
    TStream* stream;
    int64_t size;
    static bool Step(void* context) {
        auto* self = static_cast<LoadProgress*>(context);
        if (!GFXFile::PrStep) return true;
        return GFXFile::Progress(self->stream->Position(), self->size);
    }
};

bool SaveProgress(void*, int percent) { return !GFXFile::PrStep || GFXFile::PrStep(percent); }

}  // namespace

JPGFile::JPGFile() : GFXFile("JPEG", "*.JPG;*.JPEG;*.JFIF", 0x800000, 0x80, true, 1) {
    maxWidth = 65535;
    maxHeight = 65535;
}

int JPGFile::Test(TStream* stream, GFXFileDesc* desc) {
    // Needed because buffering reads ahead, past the bytes the test really uses.
    PositionKeeper keep(stream);
    StreamInput in(stream);
    jpeg::FileInfo info;
    const int result = jpeg::TestFile(in, desc ? &info : nullptr);
    if (result != 0 && desc) {
        desc->ClearKeepingPalette();
        desc->width = info.width;
        desc->height = info.height;
        desc->colour = info.colour;
        desc->bpp = info.bpp;
        desc->bitsPerChannel = info.bpp ? 8 : 0;
        // A nonzero result other than 1 still fills the description, but reports no images.
        desc->images = result == 1 ? 1 : 0;
    }
    return result;
}

bool JPGFile::Load(Buffer& image, TStream* stream, int, GFXtra32*, GFXFileDesc* desc) {
    // The size stays 0 without a callback, as Step then returns before using it.
    LoadProgress progress{stream, GFXFile::PrStep ? stream->Size() : 0};
    StreamInput in(stream);
    jpeg::Decoder decoder(in, image, &LoadProgress::Step, &progress);
    return decoder.Decode(desc ? &desc->interlaced : nullptr);
}

bool JPGFile::Save(Buffer& image, TStream* stream, GFXSaveParams* params, GFXtra32*) {
    jpeg::Encoder::Options options;
    if (params) {
        options.grey = params->grey;
        // Out-of-range values such as 0 or 101 become 75; without params the encoder's own
        // defaults stand.
        options.quality = params->quality >= 1 && params->quality <= 100 ? params->quality : 75;
        options.progressive = params->interlaced;
    }
    StreamOutput out(stream);
    jpeg::Encoder encoder(out, &SaveProgress);
    return encoder.Encode(image, options);
}
