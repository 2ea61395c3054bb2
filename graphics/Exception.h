#pragma once
// The error kinds that toolkit operations raise. An error that escapes a
// handler reaches the application's default error report, which shows its
// Message in a modal box and lets the program go on.

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A fatal libjpeg error: "JPEG error #%d" with libjpeg's message code.
class EJPEG : public Exception {
public:
    explicit EJPEG(int code) : Exception("JPEG error #" + std::to_string(code)), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};

// A picture file that cannot be read (a malformed BMP, an unknown format).
class EInvalidGraphic : public Exception {
    using Exception::Exception;
};

// A printing failure: no default printer, an invalid printer, a job already open.
class EPrinter : public Exception {
    using Exception::Exception;
};

// Memory for a picture or an image ran out.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Out of memory") {}
};

// A failing operating-system call, in the platform's wording.
class EOSError : public Exception {
    using Exception::Exception;
};
