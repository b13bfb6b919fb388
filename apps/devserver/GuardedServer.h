// The HTTP server under kestrel-devserver's listeners: the server library's request handling over
// connections that this class reads and writes itself, so that a client cannot hold the server:
//
//  - a request (request line, header fields and body, chunked or not) must arrive within
//    `requestTimeoutMs` of its first byte, with no silence longer than `readTimeoutMs`, and may not be
//    larger than `maxRequestBytes`; past any of these the connection is closed;
//  - each connection is served on a thread of its own, up to `maxConnections` at once, so a few slow
//    clients do not wait in front of everyone else; further connections wait for a free thread;
//  - a kept connection that sends nothing more is closed after `keepAliveTimeoutMs`, and at once when the
//    server stops;
//  - with a TLS context the connection is HTTPS, the handshake bounded like a request.
//
// The listening socket refuses a port that another socket listens on (no port sharing).
#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace devserver {

class GuardedServer final : public httplib::Server {
public:
    struct Limits {
        int readTimeoutMs = 5000;
        int writeTimeoutMs = 5000;
        int requestTimeoutMs = 10000;
        int keepAliveTimeoutMs = 5000;
        std::size_t maxRequestBytes = std::size_t{32} << 20;
        std::size_t maxConnections = 128;
    };

    // `tls`: the TLS context of an HTTPS server (null: plain HTTP); the server shares its ownership.
    GuardedServer(Limits limits, std::shared_ptr<SSL_CTX> tls);

    // Binds to `port` of `host` (0: a free port) and listens with a backlog deep enough for a burst of
    // connections; returns the port, or -1 when it cannot.
    int Bind(const std::string& host, int port);

    // When the request being answered on the calling thread began (its first byte), for the request log.
    static std::chrono::steady_clock::time_point RequestStart();

private:
    bool process_and_close_socket(socket_t sock) override;

    Limits _limits;
    std::shared_ptr<SSL_CTX> _tls;
};

}  // namespace devserver
