// Writes setup data: "SETUP.0" with its checked blocks and records, and the
// disk files "SETUP.1", "SETUP.2", ... holding the compressed file contents.
// The build uses it (through the setup description, setup_script.h) to make
// the setup data of the program; the tests use it to make their cases.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "setup_data.h"

namespace setup {

using Bytes = std::vector<uint8_t>;

// One checked block; compressed as a zlib stream, or stored (size -1).
void WriteCheckedBlock(Bytes& out, const uint8_t* data, size_t size, bool compress);
// The data of an entry record: its texts, each an int32 length and its bytes, then the fixed part.
template <typename Record>
Bytes EncodeSetupEntry(const Record& record);
template <typename Record>
void WriteSetupEntry(Bytes& out, const Record& record, bool compress) {
    Bytes data = EncodeSetupEntry(record);
    WriteCheckedBlock(out, data.data(), data.size(), compress);
}
Bytes DeflateData(const uint8_t* data, size_t size);

class SetupWriter {
public:
    bool CompressBlocks = true;
    int64_t DiskSize = 0;  // largest disk file in bytes; 0 = all data in "SETUP.1"

    // The header's counts and text sizes are filled in by Build.
    InstallHeader Header;
    std::string LicenseText, InfoBeforeText, InfoAfterText;
    std::vector<DirItem> Dirs;
    std::vector<IconItem> Icons;
    std::vector<IniItem> IniEntries;
    std::vector<RegItem> RegEntries;
    std::vector<EraseItem> DeleteBeforeInstall, DeleteAtUninstall;
    std::vector<ExecItem> RunAfterInstall, RunAtUninstall;

    // The item's sizes and checksum are filled in from the content.
    void AddFile(const FileItem& item, Bytes content);
    const std::vector<FileItem>& Files() const { return files_; }

    // Element 0 is "SETUP.0", element n is "SETUP.n". Raises std::runtime_error
    // for data the format cannot hold.
    std::vector<Bytes> Build() const;

private:
    std::vector<FileItem> files_;
    std::vector<Bytes> contents_;
};

} // namespace setup
