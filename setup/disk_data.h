// The compressed data of the installed files: "SETUP.%d" disk files with
// their heads, data that runs on from one disk file into the next, and the
// checked extraction of one file's content. The installation engine supplies
// the disk opener (which may ask for the next disk) and the output.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "setup_data.h"
#include "setup_errors.h"
#include "zinflate.h"

namespace setup {

class SetupStream;

class ESourceCorrupted : public Exception {
public:
    ESourceCorrupted() : Exception("The source file is corrupted") {}
};

// A setup file that ends before its data do: it was cut short (copied or
// downloaded in part), which is no damage to any one installed file.
// `expected` is 0 when the file does not say how long it should be.
class ESetupDataIncomplete : public Exception {
public:
    ESetupDataIncomplete(const std::string& file, uint64_t held, uint64_t expected);
};

// Opens disk file n; raises (or EAbort) when it cannot.
using DiskOpener = std::function<std::unique_ptr<SetupStream>(int32_t disk)>;

// Checks the 12-byte head of a disk file at its start: identifier and a total
// size equal to the file's real size. Raises ESetupDataIncomplete for a file
// shorter than its head says (`name` names it when the stream has no name),
// ESourceCorrupted for any other fault.
void ReadDiskHead(SetupStream& disk, const std::string& name = "SETUP.1");

// Where the data of the installed files lie.
struct DataSource {
    DiskOpener OpenDisk;           // disk files "SETUP.%d"
    SetupStream* SlFile = nullptr; // with "/SL": the one file holding everything
    int64_t DiskDataOffset = 0;    // with "/SL": added to every location's offset
    // Told of every block of compressed bytes read (progress, cancel).
    std::function<void(size_t bytes)> OnRead;
};

// Inflates one file's data to the writer, checking the marker, the size and
// the checksum of the content. Raises ESourceCorrupted for damaged or
// truncated data (ESetupDataIncomplete where a setup file is shorter than it
// says, or a "/SL" file ends within the data); the writer's own exceptions
// pass through.
void ExtractFileData(const DataSource& source, const FileItem& item, const DataLocation& location,
                     const InflateWriter& write);

} // namespace setup
