#pragma once
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "qgfx_api.h"

// Why the system refused a file operation, as far as a user can act on it.
enum class StreamFault : uint8_t {
    Unknown,
    DiskFull,  // the medium has no room left
    NoAccess,  // the folder or file may not be changed (rights, write protection)
    InUse,     // another program holds the file
};
// The fault of the system call that failed last on this thread.
QGFX_API StreamFault LastSystemFault();

// Stream errors. A stream that cannot deliver or take what was asked raises
// one of these; callers catch EStreamError for all of them.
class QGFX_API EStreamError : public std::runtime_error {
public:
    explicit EStreamError(const std::string& message, StreamFault fault = StreamFault::Unknown)
        : std::runtime_error(message), fault_(fault) {}
    StreamFault Fault() const { return fault_; }

private:
    StreamFault fault_;
};
class QGFX_API EFilerError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
// Data ended before the reader had what it needed.
class QGFX_API EReadError : public EFilerError {
public:
    EReadError() : EFilerError("Stream read error") {}
};
// The medium took fewer bytes than were written (disk full, device error).
class QGFX_API EWriteError : public EFilerError {
public:
    explicit EWriteError(StreamFault fault = StreamFault::Unknown) : EFilerError("Stream write error", fault) {}
};
class QGFX_API EFOpenError : public EStreamError {
public:
    explicit EFOpenError(const std::string& fileName, StreamFault fault = StreamFault::Unknown)
        : EStreamError("Cannot open file " + fileName, fault) {}
};
class QGFX_API EFCreateError : public EStreamError {
public:
    explicit EFCreateError(const std::string& fileName, StreamFault fault = StreamFault::Unknown)
        : EStreamError("Cannot create file " + fileName, fault) {}
};

// Memory ran out. A std::bad_alloc, so one handler serves both this and a
// failed new; it carries a message where the caller has one.
class QGFX_API EOutOfMemory : public std::bad_alloc {
public:
    explicit EOutOfMemory(const char* message = "Out of memory") : message_(message) {}
    const char* what() const noexcept override { return message_; }

private:
    const char* message_;  // a literal
};

// A seekable byte stream. Counts and positions are 64-bit; negative ones are refused.
class QGFX_API TStream {
public:
    enum Origin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

    // The file the data belongs to (UTF-8); empty when there is none. Codecs
    // that depend on the name (".RLE" bitmaps) read it here.
    std::string name;

    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    virtual ~TStream();

    // Up to count bytes; fewer only at the end of the data (0 there).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Bytes taken; fewer than count means the medium is full or failing.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Returns the new position; a negative target raises EStreamError.
    virtual int64_t Seek(int64_t offset, Origin origin) = 0;

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t position) { Seek(position, soBeginning); }
    int64_t Size();

    // Exactly count bytes, or EReadError / EWriteError.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);

    // Why the last write, flush or close failed, where the medium tells.
    virtual StreamFault WriteFault() const { return StreamFault::Unknown; }

protected:
    static void CheckCount(int64_t count);
    static int64_t CheckedTarget(int64_t base, int64_t offset);
};

// Bytes in memory; grows on write. Used for clipboard data and in tests.
class QGFX_API TMemoryStream : public TStream {
public:
    std::vector<uint8_t> bytes;

    TMemoryStream() = default;
    TMemoryStream(const void* data, size_t size);

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, Origin origin) override;

private:
    int64_t position_ = 0;
};

// A file on disk. The handle is closed by the destructor.
class QGFX_API TFileStream : public TStream {
public:
    enum Mode {
        OpenRead,   // others may read but not write meanwhile
        Create,     // create or truncate
        CreateNew,  // create; fails when the file exists
    };

    // Raises EFOpenError (OpenRead) or EFCreateError naming the file.
    TFileStream(const std::string& fileName, Mode mode);
    ~TFileStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, Origin origin) override;

    // Pushes written data to the medium; false when that fails.
    bool Flush();
    // Closes the handle early; false when the system reports a failure.
    bool Close();

    StreamFault WriteFault() const override { return writeFault_; }

private:
    intptr_t handle_;
    StreamFault writeFault_ = StreamFault::Unknown;
};
