// Exceptions of the installer. Every failure the installer reports is one of
// these; the program entry shows the text (or nothing, for EAbort).
#pragma once

#include <stdexcept>
#include <string>

namespace setup {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Ends an operation silently: the user cancelled, or a box was already shown.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Out of memory") {}
};

class EInOutError : public Exception {
public:
    using Exception::Exception;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class EZlibError : public Exception {
public:
    using Exception::Exception;
};

// The compressed data (or the checked block around it) is damaged.
class EZlibDataError : public EZlibError {
public:
    EZlibDataError() : EZlibError("zlib: Compressed data is corrupted") {}
};

class EZlibInternalError : public EZlibError {
public:
    explicit EZlibInternalError(int code)
        : EZlibError("zlib: Internal error. Code " + std::to_string(code)), Code(code) {}
    int Code;
};

// Start-up stops with a fixed text: the entry shows it in the installer's own
// error box and ends without a second box.
class ESetupStop : public Exception {
public:
    using Exception::Exception;
};

} // namespace setup
