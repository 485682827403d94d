/*
 * Byte streams over memory and over files, the file part written once for Windows and once for
 * POSIX. Read and Write may move fewer bytes than asked; ReadBuffer and WriteBuffer repeat them
 * until the whole count is done or throw. A failed file read throws at once, while a failed file
 * write returns 0 and notes its cause in writeFault_, from which the EWriteError is made. Flush
 * and Close report failure as false, so a caller who must know that the data arrived has to call
 * them and check, as SafeSaveFile::Commit does before it replaces the target.
 */
#include "stream.h"

#include <cstring>
#include <limits>

#include "fileops.h"
#include "utf8.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

TStream::~TStream() = default;

void TStream::CheckCount(int64_t count) {
    if (count < 0) throw EStreamError("Invalid stream count");
}

// Tests for overflow before adding; the short circuit keeps the sum from being formed when it
// would not fit. The base must not be negative. Base 10 with offset -11 gives -1 and throws, while
// positions past the end pass.
int64_t TStream::CheckedTarget(int64_t base, int64_t offset) {
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
        throw EStreamError("Invalid stream position");
    return base + offset;
}

// Measures by seeking to the end and back, so the stream must be seekable; the position is
// restored afterwards.
int64_t TStream::Size() {
    const int64_t here = Seek(0, soCurrent);
    const int64_t size = Seek(0, soEnd);
    Seek(here, soBeginning);
    return size;
}

// All or nothing for the caller: reaching the end early throws EReadError, though the bytes read
// so far are already in the buffer.
void TStream::ReadBuffer(void* buffer, int64_t count) {
    CheckCount(count);
    auto* to = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const int64_t got = Read(to, count);
        // A count above the request would turn the remainder negative and run past the buffer, so
        // it is treated as a failure too.
        if (got <= 0 || got > count) throw EReadError();
        to += got;
        count -= got;
    }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    CheckCount(count);
    const auto* from = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        const int64_t put = Write(from, count);
        // A write of 0 bytes must end the loop, or a full disk would keep it spinning.
        if (put <= 0 || put > count) throw EWriteError(WriteFault());
        from += put;
        count -= put;
    }
}

TMemoryStream::TMemoryStream(const void* data, size_t size)
    : bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    CheckCount(count);
    const int64_t size = int64_t(bytes.size());
    // The position may lie beyond the end after a Seek, which reads as 0 bytes. Comparing with the
    // remainder avoids adding position and count: size 10, position 8 and count 5 give 2.
    const int64_t n = position_ >= size ? 0 : (count < size - position_ ? count : size - position_);
    if (n > 0) std::memcpy(buffer, bytes.data() + position_, size_t(n));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    CheckCount(count);
    // Returns before the resize, so an empty write past the end does not lengthen the data.
    if (count == 0) return 0;
    const int64_t end = CheckedTarget(position_, count);
    // Overwrites in place and grows only when needed. A gap left by seeking past the end is filled
    // with zeros: with 4 bytes, writing 2 at position 6 makes 8, and bytes 4 and 5 are 0.
    if (uint64_t(end) > bytes.size()) bytes.resize(size_t(end));
    std::memcpy(bytes.data() + position_, buffer, size_t(count));
    position_ = end;
    return count;
}

// Going past the end is allowed and does not change the size; only a later Write does.
int64_t TMemoryStream::Seek(int64_t offset, Origin origin) {
    const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : int64_t(bytes.size());
    position_ = CheckedTarget(base, offset);
    return position_;
}

#ifdef _WIN32
namespace {
// handle_ is stored as an integer, so each Windows call needs it turned back into a HANDLE.
HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
}  // namespace

// Must be called right after the failing call, since later system calls can overwrite the error
// code.
StreamFault LastSystemFault() {
    switch (GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return StreamFault::DiskFull;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED: return StreamFault::NoAccess;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return StreamFault::InUse;
    default: return StreamFault::Unknown;
    }
}

TFileStream::TFileStream(const std::string& fileName, Mode mode) {
    name = fileName;
    const std::wstring wide = Utf8ToWide(fileName);
    HANDLE h;
    // A reader lets others read but not write or delete the file; a writer shares it with nobody.
    // CREATE_NEW fails when the name exists, which lets SafeSaveFile try another one without
    // touching a stranger's file.
    if (mode == OpenRead)
        h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    else
        h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                        mode == Create ? CREATE_ALWAYS : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Fetched before the exception is built, as allocating its text might change the last
        // error.
        const StreamFault fault = LastSystemFault();
        if (mode == OpenRead) throw EFOpenError(fileName, fault);
        throw EFCreateError(fileName, fault);
    }
    handle_ = reinterpret_cast<intptr_t>(h);
}

TFileStream::~TFileStream() { Close(); }

// Can be called repeatedly: the invalid handle marks a closed stream, and it is set even after a
// failure so that the destructor does not close again.
bool TFileStream::Close() {
    if (handle_ == reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE)) return true;
    const bool ok = CloseHandle(H(handle_)) != 0;
    if (!ok) writeFault_ = LastSystemFault();
    handle_ = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
    return ok;
}

// Asks Windows to write its cached data to the device; needs an open handle.
bool TFileStream::Flush() {
    if (FlushFileBuffers(H(handle_))) return true;
    writeFault_ = LastSystemFault();
    return false;
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    CheckCount(count);
    // ReadFile takes a 32-bit count, so one call moves at most 1 GiB; ReadBuffer fetches the rest
    // in further rounds.
    const DWORD chunk = count > 0x40000000 ? 0x40000000 : DWORD(count);
    DWORD got = 0;
    if (count > 0 && !ReadFile(H(handle_), buffer, chunk, &got, nullptr)) throw EReadError();
    return int64_t(got);
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    CheckCount(count);
    const DWORD chunk = count > 0x40000000 ? 0x40000000 : DWORD(count);
    DWORD put = 0;
    if (count > 0 && !WriteFile(H(handle_), buffer, chunk, &put, nullptr)) {
        writeFault_ = LastSystemFault();
        // Returning 0 lets WriteBuffer throw with the fault just noted.
        return 0;
    }
    return int64_t(put);
}

int64_t TFileStream::Seek(int64_t offset, Origin origin) {
    LARGE_INTEGER base{}, result{};
    const DWORD method = origin == soBeginning ? FILE_BEGIN : origin == soCurrent ? FILE_CURRENT : FILE_END;
    // Moving by 0 first yields the current position or the end as base, so the target can be
    // checked before the absolute move below.
    if (!SetFilePointerEx(H(handle_), base, &result, method)) throw EStreamError("Stream seek error");
    LARGE_INTEGER target;
    target.QuadPart = CheckedTarget(origin == soBeginning ? 0 : result.QuadPart, offset);
    if (!SetFilePointerEx(H(handle_), target, &result, FILE_BEGIN)) throw EStreamError("Stream seek error");
    return result.QuadPart;
}
#else
// Reads errno, so no other library call may come between the failure and this one.
StreamFault LastSystemFault() {
    switch (errno) {
    case ENOSPC:
    case EDQUOT: return StreamFault::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return StreamFault::NoAccess;
    case EBUSY:
    case ETXTBSY: return StreamFault::InUse;
    default: return StreamFault::Unknown;
    }
}

TFileStream::TFileStream(const std::string& fileName, Mode mode) {
    name = fileName;
    int flags = O_RDONLY;
    if (mode == Create) flags = O_RDWR | O_CREAT | O_TRUNC;
    // O_EXCL makes creation fail if the name exists, in one step with the test, so two programs
    // cannot both get it.
    if (mode == CreateNew) flags = O_RDWR | O_CREAT | O_EXCL;
    // O_CLOEXEC keeps the descriptor out of programs started later; the umask reduces mode 0666.
    handle_ = ::open(fileName.c_str(), flags | O_CLOEXEC, 0666);
    if (handle_ < 0) {
        const StreamFault fault = LastSystemFault();
        if (mode == OpenRead) throw EFOpenError(fileName, fault);
        throw EFCreateError(fileName, fault);
    }
}

TFileStream::~TFileStream() { Close(); }

bool TFileStream::Close() {
    if (handle_ < 0) return true;
    const bool ok = ::close(int(handle_)) == 0;
    if (!ok) writeFault_ = LastSystemFault();
    // Cleared even when close fails: the number may already belong to another file, which a second
    // close would hit.
    handle_ = -1;
    return ok;
}

// fsync waits until the system has handed the data to the device, so late write errors can still
// surface here.
bool TFileStream::Flush() {
    if (::fsync(int(handle_)) == 0) return true;
    writeFault_ = LastSystemFault();
    return false;
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    CheckCount(count);
    const size_t chunk = count > 0x40000000 ? 0x40000000 : size_t(count);
    for (;;) {
        const ssize_t got = ::read(int(handle_), buffer, chunk);
        if (got >= 0) return int64_t(got);
        // A signal that arrives before any data was read is no error; the read is simply repeated.
        if (errno != EINTR) throw EReadError();
    }
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    CheckCount(count);
    const size_t chunk = count > 0x40000000 ? 0x40000000 : size_t(count);
    for (;;) {
        const ssize_t put = ::write(int(handle_), buffer, chunk);
        if (put >= 0) return int64_t(put);
        // An interrupted write is repeated; other errors end as a noted fault and 0, as on
        // Windows.
        if (errno != EINTR) {
            writeFault_ = LastSystemFault();
            return 0;
        }
    }
}

int64_t TFileStream::Seek(int64_t offset, Origin origin) {
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    // Finds the base first, so CheckedTarget can reject a negative or overflowing target; the
    // final move is then absolute.
    const off_t base = origin == soBeginning ? 0 : ::lseek(int(handle_), 0, whence);
    if (base < 0) throw EStreamError("Stream seek error");
    const off_t result = ::lseek(int(handle_), off_t(CheckedTarget(base, offset)), SEEK_SET);
    if (result < 0) throw EStreamError("Stream seek error");
    return int64_t(result);
}
#endif
