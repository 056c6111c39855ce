#pragma once

#include <exception>
#include <string>

namespace orcev {

// Base of every exception the system raises on purpose. The message is the
// text a person reads; the UI driver shows it as it stands.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }
    // The user has been told of this failure already (a server that stopped
    // answering is said once, not at every row move): the guarded entry ends
    // the action without showing it, as it does the silent abort, while the
    // handlers it unwinds through still see it for what it is.
    bool AlreadyTold() const noexcept { return told_; }
    void SetAlreadyTold() noexcept { told_ = true; }

private:
    std::string message_;
    bool told_ = false;
};

// The silent abort: ends the current action with nothing shown. The guarded
// entry of the application object swallows it.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operação abortada") {}
};

// A value that cannot be read as the kind asked for ("abc" as a number, a
// 31st of February as a date).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An error that came from the application server: its code (DESIGN.md's
// JSON-RPC codes) and the server's message, shown to the user unchanged.
class EServerError : public Exception {
public:
    EServerError(int code, std::string message) : Exception(std::move(message)), code_(code) {}
    int Code() const noexcept { return code_; }

private:
    int code_;
};

// Raises the silent abort.
[[noreturn]] void Abort();

}  // namespace orcev
