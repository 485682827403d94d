// A setup file opened read-only, others allowed to read but not to write.
#pragma once

#include <memory>
#include <string>

#include "setup_stream.h"

namespace setup {

class Win32FileStream : public SetupStream {
public:
    // Raises EInOutError when the file cannot be opened.
    explicit Win32FileStream(const std::string& path);
    ~Win32FileStream() override;
    Win32FileStream(const Win32FileStream&) = delete;
    Win32FileStream& operator=(const Win32FileStream&) = delete;

    size_t Read(void* buffer, size_t size) override;
    uint64_t Position() const override { return pos_; }
    void Seek(uint64_t position) override;
    uint64_t Size() const override { return size_; }
    std::string Name() const override { return path_; }

private:
    void* handle_;
    std::string path_;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
};

// Disk file n of the setup: "SETUP.n" in the folder.
std::unique_ptr<SetupStream> OpenDiskFile(const std::string& folder, int32_t disk);

} // namespace setup
