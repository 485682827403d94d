/*
 * Reads one installed file's compressed data from numbered disk files, or from a single "/SL"
 * file, and inflates it under checks. ExtractFileData opens a DiskReader, then lets InflateStream
 * pull input through DiskReader::Read and push output through a size-limiting wrapper around the
 * caller's writer. Open must come before Read, because it chooses the stream and places it just
 * after the marker. A setup file that is too short is reported apart from damaged content.
 */
#include "disk_data.h"

#include <cstdio>
#include <cstring>

#include "setup_stream.h"

namespace setup {

namespace {

std::string SizeText(uint64_t bytes) {
    char text[32];
    if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
    return text;
}

std::string IncompleteText(const std::string& file, uint64_t held, uint64_t expected) {
    std::string text = "The setup data are incomplete: the setup file \"" + file + "\" ";
    text += expected ? "holds only " + SizeText(held) + " of its " + SizeText(expected) + "."
                     : "ends after " + SizeText(held) + ", before the data it should hold.";
    return text + " It was cut short, probably while it was copied or downloaded. Please obtain a complete copy "
                  "of the setup files.";
}

std::string NameOf(const SetupStream& stream, const std::string& otherwise) {
    std::string name = stream.Name();
    return name.empty() ? otherwise : name;
}

} // namespace

ESetupDataIncomplete::ESetupDataIncomplete(const std::string& file, uint64_t held, uint64_t expected)
    : Exception(IncompleteText(file, held, expected)) {}

void ReadDiskHead(SetupStream& disk, const std::string& name) {
    uint8_t head[kDiskHeadSize];
    disk.Seek(0);
    // A negative size is refused here, because the unsigned cast below would make it huge and the
    // file would be reported as cut short.
    if (disk.Read(head, sizeof head) != sizeof head || std::memcmp(head, kDiskIdentifier, 8) != 0 ||
        GetI32(head + 8) < 0)
        throw ESourceCorrupted();
    const uint64_t expected = uint64_t(GetI32(head + 8));
    // With a recorded size of 1000, a file of 900 bytes is incomplete, while one of 1100 is
    // corrupted.
    if (expected > disk.Size()) throw ESetupDataIncomplete(NameOf(disk, name), disk.Size(), expected);
    if (expected != disk.Size()) throw ESourceCorrupted();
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
            // This proves that the file is as long as its head says, so running out of data later
            // means damage and not a short copy.
            ReadDiskHead(*stream_, DiskName());
        }
        if (offset < 0) throw ESourceCorrupted();
        // The whole marker must fit before the end, not just its first byte.
        if (uint64_t(offset) + sizeof kFileDataMarker > stream_->Size()) EndedEarly();
        stream_->Seek(uint64_t(offset));
        char marker[sizeof kFileDataMarker];
        if (stream_->Read(marker, sizeof marker) != sizeof marker ||
            std::memcmp(marker, kFileDataMarker, sizeof marker) != 0)
            throw ESourceCorrupted();
    }

    // Fills the buffer across disk borders and returns less than size only when the item's data
    // run out, so 0 marks the end of input. With 100 bytes left, 40 of them on this disk, a
    // request for 64 takes 40 here and 24 from the next disk, leaving 36.
    size_t Read(uint8_t* buffer, size_t size) {
        size_t done = 0;
        while (done < size && left_ > 0) {
            if (stream_->Remaining() == 0) NextDisk();
            size_t want = size - done;
            if (int64_t(want) > left_) want = size_t(left_);
            if (want > stream_->Remaining()) want = size_t(stream_->Remaining());
            size_t got = stream_->Read(buffer + done, want);
            // Without this, a read that yields nothing would repeat with no progress. A disk file
            // with nothing after its head also ends here, with want at 0.
            if (got == 0) throw ESourceCorrupted();
            done += got;
            left_ -= int64_t(got);
        }
        // Called once per Read with the total, even when the bytes came from two disks.
        if (source_.OnRead && done > 0) source_.OnRead(done);
        return done;
    }

private:
    std::string DiskName() const { return "SETUP." + std::to_string(disk_); }

    // The data go on past the end of the stream: a "/SL" file (which says
    // nothing of its length) was cut short; a disk file that is as long as
    // its head says is damaged instead.
    [[noreturn]] void EndedEarly() {
        if (source_.SlFile) throw ESetupDataIncomplete(NameOf(*stream_, "SETUP.0"), stream_->Size(), 0);
        throw ESourceCorrupted();
    }

    void NextDisk() {
        // With "/SL" everything lies in one file; otherwise the data run on
        // only as far as the location's last disk.
        if (source_.SlFile || disk_ >= lastDisk_) EndedEarly();
        ++disk_;
        owned_ = source_.OpenDisk(disk_);
        stream_ = owned_.get();
        // Checking the head leaves the position just behind it, where the data continue; a
        // follow-on disk has no marker to skip.
        ReadDiskHead(*stream_, DiskName());
    }

    // Held by reference, so the source must outlive the reader.
    const DataSource& source_;
    int32_t disk_;
    int32_t lastDisk_;
    int64_t offset_;
    // Compressed bytes still to be handed out, counted over all disks.
    int64_t left_;
    std::unique_ptr<SetupStream> owned_;
    // Points at owned_ or at the source's "/SL" file, which the reader does not own.
    SetupStream* stream_ = nullptr;
};

} // namespace

void ExtractFileData(const DataSource& source, const FileItem& item, const DataLocation& location,
                     const InflateWriter& write) {
    DiskReader reader(source, item, location);
    reader.Open();
    int64_t written = 0;
    // A block that would pass the limit is refused whole: with 90 of 100 bytes written, a block of
    // 20 returns 0 and the writer sees none of it.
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
        // Inflate errors are translated; ESetupDataIncomplete from the reader keeps its type, so
        // the user still learns that the file was cut short.
        throw ESourceCorrupted();
    }
    // The writer has already received the output by now, so a caller must discard what it wrote
    // when this raises.
    if (!result.Complete || written != item.UncompressedSize || result.Checksum != item.Checksum)
        throw ESourceCorrupted();
}

} // namespace setup
