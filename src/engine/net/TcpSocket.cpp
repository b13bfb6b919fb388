// The TCP socket on POSIX sockets. The descriptor is non-blocking from the start; every wait is a poll
// that also watches the wake pipe, so a close reaches connects, sends and receives alike.
#include "engine/net/TcpSocket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "engine/core/Debug.h"

namespace engine::net {
namespace {

#ifdef MSG_NOSIGNAL
// Runs a stream socket with two threads of its own: BeginConnect starts one that resolves the
// host, tries the addresses in turn until one accepts and then starts the send thread, which takes
// the buffers queued by BeginSend one by one. Receive works on the caller's thread. Each path
// tries the system call first and enters WaitFor only when it would block. Completions run with
// the mutex released, so they may call BeginSend or Close. A socket serves one connect and does
// not reopen once closed.
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
// Where the flag is missing, SO_NOSIGPIPE, if the system has it, does the same job per socket:
// writing to a vanished peer fails with EPIPE and does not raise a signal that ends the process.
constexpr int kSendFlags = 0;
#endif

[[noreturn]] void ThrowSystem(const std::string& what, int code) {
    throw SocketError(SocketError::Kind::System, code, what + ": " + std::strerror(code));
}

[[noreturn]] void ThrowClosed(const char* what) {
    throw SocketError(SocketError::Kind::Closed, ECANCELED, std::string(what) + ": the socket is closed");
}

void SetNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        ThrowSystem("fcntl", errno);
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

int NewStreamSocket(AddressFamily family) {
    int fd = ::socket(family == AddressFamily::InterNetworkV6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd < 0) {
        ThrowSystem("socket", errno);
    }
    try {
        SetNonBlocking(fd);
        // Game traffic is many small frames; waiting to coalesce them only adds latency.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
#ifdef SO_NOSIGPIPE
        ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
    } catch (...) {
        ::close(fd);
        // The caller never learns the descriptor's number on this path, so it has to be closed
        // here or it would leak.
        throw;
    }
    return fd;
}

}  // namespace

std::shared_ptr<TcpSocket> TcpSocket::Create(AddressFamily family) {
    return std::shared_ptr<TcpSocket>(new TcpSocket(family));
}

TcpSocket::TcpSocket(AddressFamily family) : _family(family) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        ThrowSystem("pipe", errno);
    }
    _wakeRead = pipeFds[0];
    _wakeWrite = pipeFds[1];
    try {
        SetNonBlocking(_wakeRead);
        SetNonBlocking(_wakeWrite);
        _fd = NewStreamSocket(family);
    } catch (...) {
        ::close(_wakeRead);
        ::close(_wakeWrite);
        // A constructor that throws gets no destructor call, so both pipe ends are closed by hand
        // before the error goes on.
        throw;
    }
}

TcpSocket::~TcpSocket() {
    // Close comes first because an idle send thread leaves its wait only for work or a close;
    // without it the join would hang. The connect thread is joined before the send thread because
    // it is the one that assigns _sendThread.
    Close();
    JoinOrDetach(_connectThread);
    JoinOrDetach(_sendThread);
    if (_fd >= 0) {
        ::close(_fd);
    }
    ::close(_wakeRead);
    ::close(_wakeWrite);
}

void TcpSocket::JoinOrDetach(std::thread& thread) {
    if (!thread.joinable()) {
        return;
    }
    // The last owner may let go inside one of the socket's own completions; that thread touches nothing
    // of the socket after its completion returns.
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
    } else {
        thread.join();
    }
}

// Shuts the connection down but leaves closing the descriptor to the destructor: a closed number
// could be handed out again by the system while another thread still polls it.
void TcpSocket::Close() {
    if (_closed.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    _connected.store(false, std::memory_order_release);
    {
        // Under the mutex, so that the send thread cannot miss the wake between its check and its wait.
        std::lock_guard lock(_mutex);
        ::shutdown(_fd, SHUT_RDWR);
        char byte = 1;
        // Nothing reads this byte back, so the pipe stays readable and a poll that starts after
        // the close ends at once too.
        [[maybe_unused]] auto written = ::write(_wakeWrite, &byte, 1);
    }
    _sendWake.notify_all();
}

void TcpSocket::WaitFor(short events, int timeoutMs, const char* what) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so interrupted polls do not stretch the wait: with 500 ms and a
    // signal after 200 ms, the next poll gets about 300 ms. It is ignored when timeoutMs is 0 or
    // less.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (IsClosed()) {
            ThrowClosed(what);
        }
        int wait = -1;
        if (timeoutMs > 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // Clamped because poll takes a negative time as "wait without limit", which a deadline
            // just passed would otherwise turn into.
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd fds[2] = {{_fd, events, 0}, {_wakeRead, POLLIN, 0}};
        int n = ::poll(fds, 2, wait);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowSystem(what, errno);
        }
        // Tested before the descriptor's own readiness, since the shutdown in Close makes that
        // ready as well and a close would then pass for a normal wake.
        if (fds[1].revents != 0) {
            ThrowClosed(what);
        }
        if (n == 0) {
            // The cast above cuts fractions, so with 0.4 ms left poll gets 0 and returns early;
            // the clock decides, and the loop goes round until the deadline is really reached.
            if (timeoutMs > 0 && Clock::now() >= deadline) {
                _connected.store(false, std::memory_order_release);
                throw SocketError(
                    SocketError::Kind::TimedOut, ETIMEDOUT,
                    std::string(what) + ": timed out after " + std::to_string(timeoutMs) + " ms");
            }
            continue;
        }
        // Readiness, an error or a hang-up: the operation itself tells which.
        return;
    }
}

// ---- connect -----------------------------------------------------------------------------------------

void TcpSocket::BeginConnect(std::string host, int port, Completion done) {
    std::lock_guard lock(_mutex);
    if (IsClosed()) {
        ThrowClosed("connect");
    }
    // This flag is not cleared after a failure, so another attempt needs a new socket.
    if (_connectBegun) {
        throw SocketError(SocketError::Kind::System, EALREADY,
                          "connect: a connect was begun on this socket already");
    }
    _connectBegun = true;
    _connectPending.store(true, std::memory_order_release);
    _connectThread = std::thread([this, host = std::move(host), port, done = std::move(done)]() mutable {
        Connecting(std::move(host), port, std::move(done));
    });
}

void TcpSocket::Connecting(std::string host, int port, Completion done) {
    try {
        // Accepts 1 to 65535. The check runs on the connect thread, so a bad port such as 65536
        // reaches the completion and is not thrown from BeginConnect.
        if (port <= 0 || port > 65535) {
            throw SocketError(SocketError::Kind::System, EINVAL,
                              "connect: port " + std::to_string(port) + " is out of range");
        }
        addrinfo hints{};
        hints.ai_family = _family == AddressFamily::InterNetworkV6 ? AF_INET6 : AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* found = nullptr;
        int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
        if (rc != 0) {
            throw SocketError(
                SocketError::Kind::Resolve, rc,
                "connect: cannot resolve \"" + Debug::Quote(host) + "\": " + ::gai_strerror(rc));
        }
        std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, &::freeaddrinfo);
        // Stands only if the address list is empty; otherwise the failure of the address tried
        // last replaces it.
        SocketError last(SocketError::Kind::Resolve, EAI_NONAME, "connect: \"" + host + "\" has no address");
        bool connected = false;
        bool first = true;
        for (addrinfo* a = addresses.get(); a != nullptr && !connected; a = a->ai_next) {
            try {
                // A descriptor whose connect failed cannot try again.
                if (!first) {
                    ReplaceDescriptor();
                }
                first = false;
                ConnectTo(a->ai_addr, static_cast<unsigned>(a->ai_addrlen));
                connected = true;
            } catch (const SocketError& e) {
                // A close ends the whole attempt, while other failures move on to the next
                // address.
                if (e.GetKind() == SocketError::Kind::Closed) {
                    throw;
                }
                last = e;
            }
        }
        if (!connected) {
            throw last;
        }
        {
            std::lock_guard lock(_mutex);
            if (IsClosed()) {
                ThrowClosed("connect");
            }
            // Set before the completion runs, because BeginSend refuses an unconnected socket and
            // the completion may want to send straight away.
            _connected.store(true, std::memory_order_release);
            _sendThread = std::thread([this] { Sending(); });
        }
    } catch (const SocketError& e) {
        Complete(done, &e);
        _connectPending.store(false, std::memory_order_release);
        return;
    }
    Complete(done, nullptr);
    _connectPending.store(false, std::memory_order_release);
}

void TcpSocket::Complete(const Completion& done, const SocketError* error) {
    if (!done) {
        return;
    }
    // A completion runs on a thread of the socket, where nothing could catch what it throws.
    try {
        done(*this, error);
    } catch (...) {
        Debug::LogCurrentException("TcpSocket: a completion failed: ");
    }
}

void TcpSocket::ReplaceDescriptor() {
    int fresh = NewStreamSocket(_family);
    std::lock_guard lock(_mutex);
    // dup2 keeps the descriptor's number, which Close and the polls already know.
    if (::dup2(fresh, _fd) < 0) {
        // Saved first, as the close that follows may overwrite errno.
        int code = errno;
        ::close(fresh);
        ThrowSystem("connect", code);
    }
    ::close(fresh);
    // A Close that came before the swap shut down the old connection endpoint, not this fresh one,
    // so the shutdown is repeated here.
    if (IsClosed()) {
        ::shutdown(_fd, SHUT_RDWR);
        ThrowClosed("connect");
    }
}

void TcpSocket::ConnectTo(const void* address, unsigned length) {
    if (::connect(_fd, static_cast<const sockaddr*>(address), static_cast<socklen_t>(length)) == 0) {
        return;
    }
    // Both codes mean the connect goes on in the background, so it must be waited for and not
    // called again.
    if (errno != EINPROGRESS && errno != EINTR) {
        ThrowSystem("connect", errno);
    }
    // No time limit applies here: the wait ends when the system settles the connect or the socket
    // is closed. Writable does not yet mean connected, as a refused connect wakes the poll too;
    // SO_ERROR tells them apart.
    WaitFor(POLLOUT, 0, "connect");
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        ThrowSystem("connect", errno);
    }
    if (error != 0) {
        ThrowSystem("connect", error);
    }
}

// ---- send --------------------------------------------------------------------------------------------

void TcpSocket::SetSendCompletion(Completion done) {
    std::lock_guard lock(_mutex);
    _sendDone = std::move(done);
}

void TcpSocket::BeginSend(std::vector<std::uint8_t> bytes) {
    {
        std::lock_guard lock(_mutex);
        if (IsClosed()) {
            ThrowClosed("send");
        }
        if (!Connected()) {
            throw SocketError(SocketError::Kind::System, ENOTCONN, "send: the socket is not connected");
        }
        // Counted before the move, which leaves the vector empty.
        _pendingBytes += bytes.size();
        _sendQueue.push_back(std::move(bytes));
    }
    _sendWake.notify_one();
}

std::size_t TcpSocket::PendingSendBytes() const {
    std::lock_guard lock(_mutex);
    return _pendingBytes;
}

void TcpSocket::Sending() {
    for (;;) {
        std::vector<std::uint8_t> bytes;
        Completion done;
        {
            std::unique_lock lock(_mutex);
            _sendWake.wait(lock, [&] { return !_sendQueue.empty() || IsClosed(); });
            // A close alone does not end the loop: with three sends queued it still takes all
            // three, so each gets its completion, and returns once the queue is empty.
            if (_sendQueue.empty()) {
                return;
            }
            bytes = std::move(_sendQueue.front());
            _sendQueue.pop_front();
            // Copied under the lock and called outside it, so a completion can queue another send
            // without deadlocking on the mutex.
            done = _sendDone;
        }
        const std::size_t size = bytes.size();
        std::unique_ptr<SocketError> failure;
        try {
            WriteAll(bytes);
        } catch (const SocketError& e) {
            failure = std::make_unique<SocketError>(e);
        }
        {
            std::lock_guard lock(_mutex);
            // Lowered before the completion runs, so PendingSendBytes called from there no longer
            // counts this send.
            _pendingBytes -= size;
        }
        // A frame cut short leaves the stream without its place: nothing more may follow it.
        if (failure && failure->GetKind() != SocketError::Kind::Closed) {
            Close();
        }
        Complete(done, failure.get());
    }
}

void TcpSocket::WriteAll(const std::vector<std::uint8_t>& bytes) {
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        if (IsClosed()) {
            ThrowClosed("send");
        }
        ssize_t n = ::send(_fd, bytes.data() + offset, bytes.size() - offset, kSendFlags);
        if (n > 0) {
            // A send may take only part: of 10000 bytes the system accepts 4096, offset becomes
            // 4096 and the next call offers the remaining 5904.
            offset += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Each wait starts a fresh time-out, so the limit applies to a stretch without
            // progress and not to the whole buffer; a slow but moving send can take longer.
            WaitFor(POLLOUT, _sendTimeoutMs, "send");
            continue;
        }
        // A result of 0 sets no errno, so EPIPE stands in for it.
        ThrowSystem("send", n < 0 ? errno : EPIPE);
    }
}

// ---- receive -----------------------------------------------------------------------------------------

std::size_t TcpSocket::Receive(std::uint8_t* buffer, std::size_t size) {
    // Answered before the closed check, so a request for no bytes gives 0 even on a closed socket;
    // that 0 says nothing about the peer.
    if (size == 0) {
        return 0;
    }
    for (;;) {
        if (IsClosed()) {
            ThrowClosed("receive");
        }
        ssize_t n = ::recv(_fd, buffer, size, 0);
        if (n >= 0) {
            // After our own shutdown a read also answers 0; that is a close, not the peer's end.
            if (n == 0 && IsClosed()) {
                ThrowClosed("receive");
            }
            return static_cast<std::size_t>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            WaitFor(POLLIN, _receiveTimeoutMs, "receive");
            continue;
        }
        int code = errno;
        // After a hard receive error BeginSend refuses new data, but the socket is not closed by
        // this: the owner still has to call Close or let it go.
        _connected.store(false, std::memory_order_release);
        ThrowSystem("receive", code);
    }
}

}  // namespace engine::net
