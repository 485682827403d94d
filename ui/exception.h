#pragma once
#include <stdexcept>
#include <string>

// Root of the class library's exception family. Carries the text the
// exception box shows.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A Windows call failed; the text names the call and the system error.
class EWin32Error : public Exception {
public:
    using Exception::Exception;
    static EWin32Error FromLastError(const std::string& call);
};

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// An index outside a list.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// Ends the running command silently: the message loop drops it without a box.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};
[[noreturn]] inline void Abort() { throw EAbort(); }
