// Connections of the devserver's listeners: bounded reads, a thread per connection, TLS.
#include "GuardedServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace devserver {
namespace {

using Clock = std::chrono::steady_clock;

thread_local Clock::time_point t_requestStart;

// Threads made as connections arrive, up to a bound; idle threads take the next connection.
class ConnectionPool final : public httplib::TaskQueue {
public:
    explicit ConnectionPool(std::size_t maxThreads) : _maxThreads(std::max<std::size_t>(1, maxThreads)) {}

    void enqueue(std::function<void()> job) override {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
        if (_idle == 0 && _threads.size() < _maxThreads) {
            _threads.emplace_back([this] { Work(); });
        } else {
            _wake.notify_one();
        }
    }

    void shutdown() override {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        for (auto& t : _threads) {
            t.join();
        }
        _threads.clear();
    }

private:
    void Work() {
        std::unique_lock lock(_mutex);
        for (;;) {
            ++_idle;
            _wake.wait(lock, [this] { return !_jobs.empty() || _stopping; });
            --_idle;
            if (_jobs.empty()) {
                return;
            }
            auto job = std::move(_jobs.front());
            _jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    const std::size_t _maxThreads;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    std::vector<std::thread> _threads;
    std::size_t _idle = 0;
    bool _stopping = false;
};

// The listening socket: like the library's default, but without port sharing, so that a second server on
// a port in use fails to bind instead of taking half of the first one's connections.
void ListenSocketOptions(socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// One connection, plain or TLS, on a non-blocking socket; every wait is a poll bounded by the limits.
class Connection final : public httplib::Stream {
public:
    Connection(socket_t sock, SSL_CTX* tls, const GuardedServer::Limits& limits,
               const std::atomic<socket_t>& listener)
        : _sock(sock), _limits(limits), _listener(listener), _wantTls(tls != nullptr) {
        ::fcntl(_sock, F_SETFL, ::fcntl(_sock, F_GETFL, 0) | O_NONBLOCK);
        if (tls != nullptr) {
            _ssl = SSL_new(tls);
            if (_ssl != nullptr) {
                SSL_set_fd(_ssl, _sock);
            }
        }
    }

    ~Connection() override {
        if (_ssl != nullptr) {
            if (_handshakeDone) {
                SSL_shutdown(_ssl);
            }
            SSL_free(_ssl);
        }
        ::shutdown(_sock, SHUT_RDWR);
        ::close(_sock);
    }

    // The TLS handshake (nothing for plain HTTP), bounded like a request.
    bool Handshake() {
        if (!_wantTls) {
            return true;
        }
        if (_ssl == nullptr) {
            return false;
        }
        _deadline = Clock::now() + std::chrono::milliseconds(_limits.requestTimeoutMs);
        for (;;) {
            ERR_clear_error();
            const int r = SSL_accept(_ssl);
            if (r == 1) {
                _handshakeDone = true;
                return true;
            }
            if (!WaitFor(SSL_get_error(_ssl, r), _limits.requestTimeoutMs)) {
                return false;
            }
        }
    }

    // Waits for the first byte of the next request: false after `timeoutMs` of silence or when the
    // server stops.
    bool WaitForRequest(int timeoutMs) {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (_pos == _end && (_ssl == nullptr || SSL_pending(_ssl) == 0)) {
            if (_listener == INVALID_SOCKET) {
                return false;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            // Short steps, so that a stopping server does not wait for its idle connections.
            pollfd p{_sock, POLLIN, 0};
            const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
            if (r > 0) {
                break;
            }
            if (r < 0 && errno != EINTR) {
                return false;
            }
        }
        return true;
    }

    void BeginRequest() {
        const auto now = Clock::now();
        t_requestStart = now;
        _deadline = now + std::chrono::milliseconds(_limits.requestTimeoutMs);
        _budget = _limits.maxRequestBytes;
    }

    bool is_readable() const override {
        if (_pos < _end || (_ssl != nullptr && SSL_pending(_ssl) > 0)) {
            return true;
        }
        pollfd p{_sock, POLLIN, 0};
        return ::poll(&p, 1, ReadWaitMs()) > 0;
    }

    bool is_writable() const override {
        pollfd p{_sock, POLLOUT, 0};
        return ::poll(&p, 1, _limits.writeTimeoutMs) > 0;
    }

    ssize_t read(char* ptr, size_t size) override {
        if (_budget == 0) {
            return -1;  // the request is larger than a request may be
        }
        if (_pos == _end && !Fill()) {
            return -1;
        }
        const std::size_t n = std::min({size, _end - _pos, _budget});
        std::memcpy(ptr, _buffer + _pos, n);
        _pos += n;
        _budget -= n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        std::size_t done = 0;
        while (done < size) {
            if (_ssl != nullptr) {
                ERR_clear_error();
                const int chunk = static_cast<int>(std::min<std::size_t>(size - done, 1 << 20));
                const int r = SSL_write(_ssl, ptr + done, chunk);
                if (r > 0) {
                    done += static_cast<std::size_t>(r);
                } else if (!WaitFor(SSL_get_error(_ssl, r), _limits.writeTimeoutMs)) {
                    return -1;
                }
                continue;
            }
            const ssize_t r = ::send(_sock, ptr + done, size - done, MSG_NOSIGNAL);
            if (r > 0) {
                done += static_cast<std::size_t>(r);
            } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                if (!WaitFor(SSL_ERROR_WANT_WRITE, _limits.writeTimeoutMs)) {
                    return -1;
                }
            } else {
                return -1;
            }
        }
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        Address(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        Address(::getsockname, ip, port);
    }
    socket_t socket() const override { return _sock; }

private:
    // Milliseconds a read may wait: the read time-out, cut to what is left of the request's time.
    int ReadWaitMs() const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(_deadline - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left, 0, _limits.readTimeoutMs));
    }

    // Waits until the socket can do what TLS (or a plain read or write) asks for; false on time-out or
    // on any other error.
    bool WaitFor(int sslError, int timeoutMs) const {
        short events = 0;
        if (sslError == SSL_ERROR_WANT_READ) {
            events = POLLIN;
        } else if (sslError == SSL_ERROR_WANT_WRITE) {
            events = POLLOUT;
        } else {
            return false;
        }
        const int wait = events == POLLIN ? std::min(timeoutMs, ReadWaitMs()) : timeoutMs;
        if (wait <= 0) {
            return false;
        }
        pollfd p{_sock, events, 0};
        return ::poll(&p, 1, wait) > 0;
    }

    bool Fill() {
        _pos = _end = 0;
        for (;;) {
            if (_ssl != nullptr) {
                ERR_clear_error();
                const int r = SSL_read(_ssl, _buffer, sizeof _buffer);
                if (r > 0) {
                    _end = static_cast<std::size_t>(r);
                    return true;
                }
                if (!WaitFor(SSL_get_error(_ssl, r), _limits.readTimeoutMs)) {
                    return false;
                }
                continue;
            }
            const ssize_t r = ::recv(_sock, _buffer, sizeof _buffer, 0);
            if (r > 0) {
                _end = static_cast<std::size_t>(r);
                return true;
            }
            if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                return false;
            }
            if (!WaitFor(SSL_ERROR_WANT_READ, _limits.readTimeoutMs)) {
                return false;
            }
        }
    }

    template <class F>
    void Address(F query, std::string& ip, int& port) const {
        sockaddr_storage addr{};
        socklen_t length = sizeof addr;
        ip.clear();
        port = 0;
        if (query(_sock, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
            return;
        }
        char text[INET6_ADDRSTRLEN] = {};
        if (addr.ss_family == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(&addr);
            ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
            port = ntohs(a->sin_port);
        } else if (addr.ss_family == AF_INET6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
            ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
            port = ntohs(a->sin6_port);
        }
        ip = text;
    }

    socket_t _sock;
    const GuardedServer::Limits& _limits;
    const std::atomic<socket_t>& _listener;
    const bool _wantTls;
    SSL* _ssl = nullptr;
    bool _handshakeDone = false;
    Clock::time_point _deadline = Clock::now();
    std::size_t _budget = 0;
    char _buffer[16384];
    std::size_t _pos = 0;
    std::size_t _end = 0;
};

}  // namespace

GuardedServer::GuardedServer(Limits limits, std::shared_ptr<SSL_CTX> tls)
    : _limits(limits), _tls(std::move(tls)) {
    // TLS writes go through the socket without MSG_NOSIGNAL: a client that hangs up mid-answer must not
    // end the process.
    static std::once_flag ignorePipe;
    std::call_once(ignorePipe, [] { std::signal(SIGPIPE, SIG_IGN); });
    const std::size_t maxConnections = _limits.maxConnections;
    new_task_queue = [maxConnections] { return new ConnectionPool(maxConnections); };
    set_socket_options(ListenSocketOptions);
}

int GuardedServer::Bind(const std::string& host, int port) {
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    // The library listens with a backlog of a few connections, so a burst of clients waits for the
    // kernel's retries; listening again on the same socket only deepens the queue.
    if (bound >= 0) {
        ::listen(svr_sock_, SOMAXCONN);
    }
    return bound;
}

std::chrono::steady_clock::time_point GuardedServer::RequestStart() {
    return t_requestStart;
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    Connection connection(sock, _tls.get(), _limits, svr_sock_);
    if (!connection.Handshake()) {
        return false;
    }
    bool ok = true;
    for (std::size_t count = std::max<std::size_t>(1, keep_alive_max_count_); count > 0; --count) {
        const bool first = count == std::max<std::size_t>(1, keep_alive_max_count_);
        if (!connection.WaitForRequest(first ? _limits.requestTimeoutMs : _limits.keepAliveTimeoutMs)) {
            break;
        }
        connection.BeginRequest();
        bool closed = false;
        ok = process_request(connection, count == 1, closed, nullptr);
        if (!ok || closed) {
            break;
        }
    }
    return ok;
}

}  // namespace devserver
