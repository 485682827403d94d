/*
 * Implements the two byte sources, one over memory the caller keeps alive and one over a C library
 * file. Both track their own position, return short counts at the end and raise EInOutError for a
 * seek past it.
 */
#include "setup_stream.h"

#include <cstring>

#include "setup_errors.h"

namespace setup {

namespace {
// Plain fseek takes a long, which has 32 bits on Windows.
int SeekFile(std::FILE* f, uint64_t pos, int whence) {
#ifdef _WIN32
    return _fseeki64(f, int64_t(pos), whence);
#else
    return fseeko(f, off_t(pos), whence);
#endif
}
int64_t TellFile(std::FILE* f) {
#ifdef _WIN32
    return _ftelli64(f);
#else
    return int64_t(ftello(f));
#endif
}
} // namespace

size_t MemoryStream::Read(void* buffer, size_t size) {
    // Seek and Read keep pos_ within size_, so the subtraction can't wrap. At position 8 of 10, a
    // request for 5 bytes gives 2.
    size_t n = size < size_ - pos_ ? size : size_ - pos_;
    if (n) std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return n;
}

void MemoryStream::Seek(uint64_t position) {
    if (position > size_) throw EInOutError("Seek beyond the end of the data");
    pos_ = size_t(position);
}

StdFileStream::StdFileStream(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
    if (!file_) throw EInOutError("Cannot open file \"" + path + "\"");
    if (SeekFile(file_, 0, SEEK_END) != 0) {
        // The destructor doesn't run when a constructor throws.
        std::fclose(file_);
        throw EInOutError("Cannot read file \"" + path + "\"");
    }
    int64_t end = TellFile(file_);
    SeekFile(file_, 0, SEEK_SET);
    size_ = end > 0 ? uint64_t(end) : 0;
}

StdFileStream::~StdFileStream() { std::fclose(file_); }

size_t StdFileStream::Read(void* buffer, size_t size) {
    size_t n = std::fread(buffer, 1, size, file_);
    if (n < size && std::ferror(file_)) throw EInOutError("Read error");
    pos_ += n;
    return n;
}

void StdFileStream::Seek(uint64_t position) {
    // The C library accepts seeks past the end, hence the size test.
    if (position > size_ || SeekFile(file_, position, SEEK_SET) != 0)
        throw EInOutError("Seek beyond the end of the file");
    pos_ = position;
}

} // namespace setup
