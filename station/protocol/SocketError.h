#pragma once

#include <stdexcept>
#include <string>

// A failure of the socket layer; what() is the system's message for the error.
class SocketError : public std::runtime_error {
public:
    explicit SocketError(int code);
    SocketError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};
