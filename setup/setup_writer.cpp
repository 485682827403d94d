/*
 * Packs the collected entries and file contents into a list of byte buffers: the setup data first,
 * then the disk files. Build compresses each file and lets DiskLayout place it, because the sizes
 * and locations found that way are part of the setup data written afterwards. Entries are encoded
 * to bytes and go out as checked blocks, each with checksums over its head and its data. Build
 * works on copies of the header and file list, so the writer itself stays unchanged.
 */
#include "setup_writer.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include <zlib.h>

#include "setup_stream.h"
#include "zinflate.h"

namespace setup {

namespace {

// A disk no bigger than its own header would have no room for data, and the loop in
// DiskLayout::Add would never advance.
constexpr int64_t kMinDiskSize = 64;

// Sizes are stored as signed 32-bit numbers, so anything above 2147483647 is refused instead of
// wrapping to a negative value.
int32_t CheckedSize(size_t size, const char* what) {
    if (size > size_t(std::numeric_limits<int32_t>::max()))
        throw std::runtime_error(std::string(what) + " is too large for the setup data");
    return int32_t(size);
}

// No count is written here; the reader has to take it from Counts in the header.
template <typename Record>
void WriteList(Bytes& out, const std::vector<Record>& list, bool compress) {
    for (const Record& r : list) WriteSetupEntry(out, r, compress);
}

// Lays the file data out over the disk files, each at most diskSize bytes.
class DiskLayout {
public:
    // A diskSize of 0 means no limit: everything goes to a single disk.
    explicit DiskLayout(int64_t diskSize) : diskSize_(diskSize) {}

    DataLocation Add(const Bytes& stream) {
        // The marker is never split between disks, and a disk is used only if at least one byte of
        // data fits behind it.
        if (disks_.empty() || (diskSize_ > 0 && Room() < int64_t(sizeof kFileDataMarker) + 1)) NewDisk();
        DataLocation location;
        // Disk numbers start at 1, as the size is taken after the disk was added. Offset points at
        // the marker, not at the data behind it.
        location.FirstDisk = int32_t(disks_.size());
        location.Offset = CheckedSize(disks_.back().size(), "A disk file");
        Append(reinterpret_cast<const uint8_t*>(kFileDataMarker), sizeof kFileDataMarker);
        size_t done = 0;
        while (done < stream.size()) {
            // With 10 bytes of room, a 25-byte stream puts 10 on this disk and carries on with 15
            // on the next, right after that disk's header and without a second marker.
            if (diskSize_ > 0 && Room() == 0) NewDisk();
            size_t step = stream.size() - done;
            if (diskSize_ > 0 && int64_t(step) > Room()) step = size_t(Room());
            Append(stream.data() + done, step);
            done += step;
        }
        location.LastDisk = int32_t(disks_.size());
        return location;
    }

    // Call this once, after the last Add, since it moves the disks out.
    std::vector<Bytes> Finish() {
        for (Bytes& disk : disks_) {
            int32_t total = CheckedSize(disk.size(), "A disk file");
            // A disk's length is known only now, so it replaces the zero NewDisk left at bytes 8
            // to 11. It counts the header too, and is little-endian: 300 is stored as 2C 01 00 00.
            for (int i = 0; i < 4; ++i) disk[8 + i] = uint8_t(uint32_t(total) >> (8 * i));
        }
        return std::move(disks_);
    }

private:
    int64_t Room() const { return diskSize_ - int64_t(disks_.back().size()); }
    void NewDisk() {
        disks_.emplace_back(kDiskIdentifier, kDiskIdentifier + sizeof kDiskIdentifier);
        PutI32(disks_.back(), 0);
    }
    void Append(const uint8_t* data, size_t size) { disks_.back().insert(disks_.back().end(), data, data + size); }

    int64_t diskSize_;
    std::vector<Bytes> disks_;
};

} // namespace

Bytes DeflateData(const uint8_t* data, size_t size) {
    // compressBound gives the worst case, so the buffer can't prove too small. outSize goes in as
    // the capacity and comes back as the length used.
    uLong bound = compressBound(uLong(size));
    Bytes out(bound);
    uLongf outSize = bound;
    if (compress2(out.data(), &outSize, data, uLong(size), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("Compression failed");
    out.resize(outSize);
    return out;
}

// Layout: checksum of the head, the head (stored size or the uncompressed mark, plain size,
// checksum of the plain data), then the data. The head has its own checksum so that a reader can
// verify the sizes before using them.
void WriteCheckedBlock(Bytes& out, const uint8_t* data, size_t size, bool compress) {
    Bytes stored;
    if (compress) stored = DeflateData(data, size);
    Bytes head;
    PutI32(head, compress ? CheckedSize(stored.size(), "A block") : kStoredUncompressed);
    PutI32(head, CheckedSize(size, "A block"));
    PutU32(head, Adler32(1, data, size));
    PutU32(out, Adler32(1, head.data(), head.size()));
    out.insert(out.end(), head.begin(), head.end());
    if (compress)
        out.insert(out.end(), stored.begin(), stored.end());
    else
        out.insert(out.end(), data, data + size);
}

// Texts come first, each behind its 32-bit length, then the fixed fields: "abc" is written as 03
// 00 00 00 61 62 63.
template <typename Record>
Bytes EncodeSetupEntry(const Record& record) {
    Record copy = record;
    Bytes data;
    for (const std::string* text : copy.Texts()) {
        PutI32(data, CheckedSize(text->size(), "A text"));
        data.insert(data.end(), text->begin(), text->end());
    }
    record.EncodeFixed(data);
    return data;
}

// The template's body is visible only in this file, so a new record type needs its own line here
// or other files won't link.
template Bytes EncodeSetupEntry(const InstallHeader&);
template Bytes EncodeSetupEntry(const DirItem&);
template Bytes EncodeSetupEntry(const FileItem&);
template Bytes EncodeSetupEntry(const IconItem&);
template Bytes EncodeSetupEntry(const IniItem&);
template Bytes EncodeSetupEntry(const RegItem&);
template Bytes EncodeSetupEntry(const EraseItem&);
template Bytes EncodeSetupEntry(const ExecItem&);

// The size and checksum describe the uncompressed content and replace whatever the item held.
// files_ and contents_ must stay in step, because Build pairs them by index.
void SetupWriter::AddFile(const FileItem& item, Bytes content) {
    FileItem f = item;
    f.UncompressedSize = CheckedSize(content.size(), "A file");
    f.Checksum = Adler32(1, content.data(), content.size());
    files_.push_back(f);
    contents_.push_back(std::move(content));
}

std::vector<Bytes> SetupWriter::Build() const {
    if (DiskSize != 0 && DiskSize < kMinDiskSize) throw std::runtime_error("The disk size is too small");

    std::vector<FileItem> files = files_;
    std::vector<DataLocation> locations;
    DiskLayout layout(DiskSize);
    // Each file gets exactly one location, in list order. An empty file gets one too, as its zlib
    // stream still has a few bytes.
    for (size_t i = 0; i < files.size(); ++i) {
        Bytes stream = DeflateData(contents_[i].data(), contents_[i].size());
        files[i].CompressedSize = CheckedSize(stream.size(), "A compressed file");
        locations.push_back(layout.Add(stream));
    }
    std::vector<Bytes> result;
    // Slot 0 is kept for the setup data, so that disk n lands at result[n], matching the numbers
    // in the locations.
    result.emplace_back();
    for (Bytes& disk : layout.Finish()) result.push_back(std::move(disk));

    InstallHeader h = Header;
    // The counts follow the order in which the lists are written below; a new list has to be added
    // in both places.
    h.Counts = {CheckedSize(Dirs.size(), "The folder list"), CheckedSize(files.size(), "The file list"),
                CheckedSize(Icons.size(), "The icon list"), CheckedSize(IniEntries.size(), "The INI list"),
                CheckedSize(RegEntries.size(), "The registry list"),
                CheckedSize(DeleteBeforeInstall.size(), "The delete list"),
                CheckedSize(DeleteAtUninstall.size(), "The delete list"),
                CheckedSize(RunAfterInstall.size(), "The run list"),
                CheckedSize(RunAtUninstall.size(), "The run list")};
    h.LicenseSize = CheckedSize(LicenseText.size(), "The licence text");
    h.InfoBeforeSize = CheckedSize(InfoBeforeText.size(), "The information text");
    h.InfoAfterSize = CheckedSize(InfoAfterText.size(), "The information text");

    // The reference stays valid because result doesn't grow any more.
    Bytes& out = result[0];
    out.assign(kSetupIdentifier, kSetupIdentifier + sizeof kSetupIdentifier);
    WriteSetupEntry(out, h, CompressBlocks);
    // An empty text gets no block at all; its zero size in the header is what tells a reader so.
    for (const std::string* text : {&LicenseText, &InfoBeforeText, &InfoAfterText})
        if (!text->empty())
            WriteCheckedBlock(out, reinterpret_cast<const uint8_t*>(text->data()), text->size(), CompressBlocks);
    WriteList(out, Dirs, CompressBlocks);
    WriteList(out, files, CompressBlocks);
    // The locations have no count of their own, as there is one for each file.
    for (const DataLocation& location : locations) {
        Bytes raw;
        location.Encode(raw);
        WriteCheckedBlock(out, raw.data(), raw.size(), CompressBlocks);
    }
    WriteList(out, Icons, CompressBlocks);
    WriteList(out, IniEntries, CompressBlocks);
    WriteList(out, RegEntries, CompressBlocks);
    WriteList(out, DeleteBeforeInstall, CompressBlocks);
    WriteList(out, DeleteAtUninstall, CompressBlocks);
    WriteList(out, RunAfterInstall, CompressBlocks);
    WriteList(out, RunAtUninstall, CompressBlocks);
    return result;
}

} // namespace setup
