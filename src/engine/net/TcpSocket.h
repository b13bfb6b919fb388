// A TCP stream socket of one address family (IPv4 or IPv6) with an asynchronous connect and send and a
// blocking receive with a time-out, on POSIX sockets.
//
//   auto s = engine::net::TcpSocket::Create(engine::net::AddressFamily::InterNetwork);
//   s->SetSendCompletion([](TcpSocket& s, const SocketError* error) { ... });
//   s->BeginConnect("127.0.0.1", 5200, [](TcpSocket& s, const SocketError* error) { ... });
//   ... s->BeginSend(bytes); ... std::size_t n = s->Receive(buffer, sizeof buffer);
//
// Threads. The connect (name resolution included) runs on a thread of the socket and calls its completion
// there. Sends are queued and written by one send thread per socket, whole and in the order they were
// begun, however many partial writes each takes; the send completion runs on that thread once per send.
// Receive blocks the calling thread. Close may be called from any thread: it wakes every wait of the
// socket (connect, send, receive), which then fails with SocketError::Kind::Closed.
//
// Ownership: held by std::shared_ptr. The destructor closes the socket and joins its threads; completions
// get the socket by reference and must not keep it alive through a shared_ptr of their own making past
// their return. A name resolution in progress cannot be interrupted, so a destructor that runs while one
// is under way waits for it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/SocketError.h"

namespace engine::net {

enum class AddressFamily { InterNetwork, InterNetworkV6 };

class TcpSocket {
public:
    // Called with nullptr on success, else with the failure.
    using Completion = std::function<void(TcpSocket&, const SocketError*)>;

    // A new, unconnected socket. Throws SocketError when the system has no socket to give.
    static std::shared_ptr<TcpSocket> Create(AddressFamily family);

    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    AddressFamily Family() const { return _family; }

    // Time-outs in milliseconds (0 or less: wait without limit). A send fails when no byte of it could
    // be written for this long; a receive when nothing arrived for this long.
    void SetSendTimeout(int milliseconds) { _sendTimeoutMs = milliseconds; }
    void SetReceiveTimeout(int milliseconds) { _receiveTimeoutMs = milliseconds; }
    int SendTimeout() const { return _sendTimeoutMs; }
    int ReceiveTimeout() const { return _receiveTimeoutMs; }

    // Resolves `host` (a name or a numeric address) within this socket's family and connects to the first
    // address that accepts, on the socket's connect thread, then calls `done` there. Throws SocketError
    // when the socket is closed or a connect was begun before.
    void BeginConnect(std::string host, int port, Completion done);

    // The completion of every later send (none by default).
    void SetSendCompletion(Completion done);

    // Queues `bytes` for the send thread. Throws SocketError when the socket is not connected. A send
    // that fails closes the socket, since the stream has lost its place in what it carries: the sends
    // queued behind it complete with a SocketError::Kind::Closed, without a byte written.
    void BeginSend(std::vector<std::uint8_t> bytes);

    // Reads what has arrived, at most `size` bytes, waiting up to the receive time-out for the first.
    // Answers 0 when the peer has closed its side. Throws SocketError on a failure, the time-out, or a
    // close of this socket.
    std::size_t Receive(std::uint8_t* buffer, std::size_t size);

    // True from a successful connect until the socket is closed or an operation on it fails; safe to
    // read on any thread.
    bool Connected() const { return _connected.load(std::memory_order_acquire); }
    // True once Close has been called.
    bool IsClosed() const { return _closed.load(std::memory_order_acquire); }
    // True from BeginConnect until its completion has returned.
    bool ConnectPending() const { return _connectPending.load(std::memory_order_acquire); }

    // Closes the socket: the connection is shut down both ways and every wait on it ends. Idempotent.
    void Close();

    // Bytes queued or being written by the send thread.
    std::size_t PendingSendBytes() const;

private:
    explicit TcpSocket(AddressFamily family);

    void Connecting(std::string host, int port, Completion done);
    void ConnectTo(const void* address, unsigned length);
    void Sending();
    void WriteAll(const std::vector<std::uint8_t>& bytes);
    // Waits until the descriptor is ready for `events` (poll flags), or throws on the time-out or a close.
    void WaitFor(short events, int timeoutMs, const char* what);
    void ReplaceDescriptor();
    void JoinOrDetach(std::thread& thread);
    void Complete(const Completion& done, const SocketError* error);

    const AddressFamily _family;
    int _fd = -1;
    // A pipe whose read end becomes readable when the socket is closed: every poll of the socket also
    // watches it, so a close wakes them all.
    int _wakeRead = -1;
    int _wakeWrite = -1;

    std::atomic<int> _sendTimeoutMs{0};
    std::atomic<int> _receiveTimeoutMs{0};
    std::atomic<bool> _connected{false};
    std::atomic<bool> _closed{false};
    std::atomic<bool> _connectPending{false};

    mutable std::mutex _mutex;  // guards what follows
    std::condition_variable _sendWake;
    std::deque<std::vector<std::uint8_t>> _sendQueue;
    std::size_t _pendingBytes = 0;
    Completion _sendDone;
    bool _connectBegun = false;
    std::thread _connectThread;
    std::thread _sendThread;
};

}  // namespace engine::net
