#pragma once
// Failures carry a message; the standard error box shows it. Messages are
// Windows-1250 byte strings, like every other engine text.

#include <stdexcept>
#include <string>

namespace text {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) { }
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

class EThreadError : public Exception {
public:
    using Exception::Exception;
};

} // namespace text
