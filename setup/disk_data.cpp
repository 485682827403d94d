#include "disk_data.h"

#include <cstring>

#include "setup_stream.h"

namespace setup {

void ReadDiskHead(SetupStream& disk) {
    uint8_t head[kDiskHeadSize];
    disk.Seek(0);
    if (disk.Read(head, sizeof head) != sizeof head || std::memcmp(head, kDiskIdentifier, 8) != 0 ||
        GetI32(head + 8) < 0 || uint64_t(GetI32(head + 8)) != disk.Size())
        throw ESourceCorrupted();
}

namespace {

// Hands out the compressed bytes of one file, moving on to the next disk file
// when one ends before the data do.
class DiskReader {
public:
    DiskReader(const DataSource& source, const FileItem& item, const DataLocation& location)
        : source_(source), disk_(location.FirstDisk), lastDisk_(location.LastDisk), offset_(location.Offset),
          left_(item.CompressedSize) {}

    void Open() {
        int64_t offset = offset_;
        if (source_.SlFile) {
            stream_ = source_.SlFile;
            offset += source_.DiskDataOffset;
        } else {
            owned_ = source_.OpenDisk(disk_);
            stream_ = owned_.get();
            ReadDiskHead(*stream_);
        }
        if (offset < 0 || uint64_t(offset) > stream_->Size()) throw ESourceCorrupted();
        stream_->Seek(uint64_t(offset));
        char marker[sizeof kFileDataMarker];
        if (stream_->Read(marker, sizeof marker) != sizeof marker ||
            std::memcmp(marker, kFileDataMarker, sizeof marker) != 0)
            throw ESourceCorrupted();
    }

    size_t Read(uint8_t* buffer, size_t size) {
        size_t done = 0;
        while (done < size && left_ > 0) {
            if (stream_->Remaining() == 0) NextDisk();
            size_t want = size - done;
            if (int64_t(want) > left_) want = size_t(left_);
            if (want > stream_->Remaining()) want = size_t(stream_->Remaining());
            size_t got = stream_->Read(buffer + done, want);
            if (got == 0) throw ESourceCorrupted();
            done += got;
            left_ -= int64_t(got);
        }
        if (source_.OnRead && done > 0) source_.OnRead(done);
        return done;
    }

private:
    void NextDisk() {
        // With "/SL" everything lies in one file; otherwise the data run on
        // only as far as the location's last disk.
        if (source_.SlFile || disk_ >= lastDisk_) throw ESourceCorrupted();
        ++disk_;
        owned_ = source_.OpenDisk(disk_);
        stream_ = owned_.get();
        ReadDiskHead(*stream_);
    }

    const DataSource& source_;
    int32_t disk_;
    int32_t lastDisk_;
    int64_t offset_;
    int64_t left_;
    std::unique_ptr<SetupStream> owned_;
    SetupStream* stream_ = nullptr;
};

} // namespace

void ExtractFileData(const DataSource& source, const FileItem& item, const DataLocation& location,
                     const InflateWriter& write) {
    DiskReader reader(source, item, location);
    reader.Open();
    int64_t written = 0;
    auto limitedWrite = [&](const uint8_t* buffer, size_t size) -> size_t {
        // Output beyond the recorded size is damage: stop at once.
        if (written + int64_t(size) > item.UncompressedSize) return 0;
        size_t taken = write(buffer, size);
        written += int64_t(taken);
        return taken;
    };
    InflateResult result{};
    try {
        result = InflateStream([&](uint8_t* b, size_t n) { return reader.Read(b, n); }, limitedWrite);
    } catch (const EZlibError&) {
        throw ESourceCorrupted();
    }
    if (!result.Complete || written != item.UncompressedSize || result.Checksum != item.Checksum)
        throw ESourceCorrupted();
}

} // namespace setup
