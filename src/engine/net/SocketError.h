// The failure of a socket operation: what kind of failure, the system's error code and a readable text.
#pragma once

#include <stdexcept>
#include <string>

namespace engine::net {

class SocketError : public std::runtime_error {
public:
    enum class Kind {
        System,    // the operating system refused or broke the operation (the code is an errno value)
        Resolve,   // the host name did not resolve (the code is a getaddrinfo error)
        TimedOut,  // nothing could be sent or received within the socket's time-out
        Closed,    // the socket was closed by its owner, before or during the operation
    };

    SocketError(Kind kind, int code, const std::string& message)
        : std::runtime_error(message), _kind(kind), _code(code) {}

    Kind GetKind() const { return _kind; }
    int Code() const { return _code; }

private:
    Kind _kind;
    int _code;
};

}  // namespace engine::net
