// `ClientSocket`: the client's one TCP connection to the game server.
//
// It frames the messages the scripts give it (`Send`) and sends them from `Run`, which the script host
// calls once per frame; it reads the server's frames on a receive thread, one per connection, and hands
// them to the scripts' dispatch callback from `Run`, at most 50 a frame; it queues connection events
// (0 connected, 1 an attempt failed while an earlier connection was considered open, 2 receiving or
// sending failed) and hands them over on every third frame, at most 10 at a time. Sequenced messages
// stay in the send list until the scripts confirm them (`ProtoClean`), so that after a reconnection the
// unconfirmed ones can be renumbered (`ReconnectionRevise`) and sent again.
//
// Frame, both directions, integers big-endian: length L (4 bytes, = 10 + body length), sequence number
// (8 bytes, signed), message id (2 bytes), body. docs/formats/game-frame.md describes it.
//
// Threads: the main thread calls every public member; connect and send completions run on the socket's
// threads; each connection has its receive thread. Three locks, `RecLocker` (received messages),
// `SendLocker` (send list and position) and `EventLocker` (events), are never held together and never
// while script code runs. A frame length below 10 or above `Limits.maxFrameLength`, a server that closes
// the connection, and received messages past `Limits.maxPendingBytes` end the receive loop with event 2.
//
// Ownership: a plain singleton for the process (`GetInstance`); the reset of process state destroys it,
// which closes every socket and joins every thread it started.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "launch/shared/EventUtils.h"
#include "net/connection/LockSlot.h"
#include "net/connection/ReceiveProtoMsg.h"
#include "net/connection/SendProtoMsg.h"

namespace engine::net {
class TcpSocket;
class SocketError;
}  // namespace engine::net

class ClientSocket : public std::enable_shared_from_this<ClientSocket> {
public:
    // The connection's bounds and time-outs. Not visible to scripts; the reset of process state puts
    // them back to these defaults.
    struct Settings {
        int sendTimeoutMs = 10000;
        int receiveTimeoutMs = 30000;
        // The largest length field accepted (release setting ClientSocket_MaxFrameLength).
        std::uint32_t maxFrameLength = 0;
        // The most memory received messages may hold until handed over (ClientSocket_MaxPendingBytes):
        // each counts its body plus the size of its record.
        std::size_t maxPendingBytes = 0;
    };
    static Settings Limits;

    // The connection, created on first use.
    static ClientSocket& GetInstance();

    // Throws std::logic_error("单件实例错误") while another connection object lives.
    ClientSocket();
    ~ClientSocket();
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    // The lock objects of the received messages, the send list and the events. Scripts may read and
    // replace them; a replacement takes effect once no thread is inside the list.
    static LockSlot RecLocker;
    static LockSlot SendLocker;
    static LockSlot EventLocker;

    // The scripts' callbacks: one call per received message (sequence number, message id, body) and
    // one per connection event.
    void LuaDispatchEvent(EventUtils::SocketDispatchEvent dispatch, EventUtils::EventWithInt evt);
    // Sequence numbers that ReconnectionRevise drops instead of resending.
    void ReconnectionReviseProto(std::vector<std::int64_t> list);

    // Opens a new connection to ServerConfig::Ip and ServerConfig::Port (on the phones of IPv6-only
    // networks, to what IPv6Utils::GetIPv6 answers). The earlier socket is left as it is.
    void Connect();
    // Marks the connection closed and closes the current socket.
    void Closed();
    // Closes, forgets both callbacks and empties the received list and the send list.
    void OnDestroy();

    // Appends a message to the send list; a later Run sends it.
    void Send(std::int64_t ul, int protoId, EventUtils::Bytes bytes);
    // Logs "ProtoCount " + count as an error line, then moves the send position to just after the
    // message with sequence number `count` (nothing changes when there is none).
    void ProtoCount(int count);
    // Drops the messages up to and including the one with sequence number `count`, or all for 0.
    void ProtoClean(int count);
    // Keeps the sequenced messages after `ul` that are not in the revise list, renumbers them from
    // ul + 1, resends them from the start, and answers the last number given (ul when none).
    std::int64_t ReconnectionRevise(std::int64_t ul);

    // The per-frame hand-over: events (every third frame), received messages, sends.
    void Run();

    // Logs the decimal values of the bytes, one after another, as an error line.
    static void LogBytes(const EventUtils::Bytes& bytes);

    // ---- not visible to scripts ----

    bool IsConnect() const { return _isConnect.load(std::memory_order_acquire); }
    // A copy of the send list and the send position.
    std::vector<SendProtoMsg> SendList() const;
    int SendIndex() const;
    // Received messages not yet handed over (main thread), and events not yet handed over.
    std::size_t ReceivedCount() const;
    std::vector<int> PendingEvents() const;
    // Receive threads that have not ended yet.
    int ReceiveThreadsRunning() const;
    // Waits until a received message or an event is waiting for Run, or a receive thread has ended, at
    // most `timeout`; true when a message or an event is waiting.
    bool WaitForActivity(std::chrono::milliseconds timeout) const;

private:
    struct Receiver {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void QueueEvent(int code);
    void Signal();
    bool IsCurrent(const engine::net::TcpSocket& s) const;
    void OnConnected(engine::net::TcpSocket& s, const engine::net::SocketError* error,
                     const Settings& limits);
    void OnSent(engine::net::TcpSocket& s, const engine::net::SocketError* error);
    void ReceiveSorket(const std::shared_ptr<engine::net::TcpSocket>& s, const Settings& limits);
    void Hand(std::vector<ReceiveProtoMsg>& batch, std::size_t cost, std::size_t maxPending,
              std::vector<EventUtils::Bytes>& spares);

    static ClientSocket* _live;

    // The current socket and the earlier ones still in use, with the receive threads. `_socket` is
    // written on the main thread only, under `_state`; other threads read it under `_state`.
    mutable std::mutex _state;
    std::shared_ptr<engine::net::TcpSocket> _socket;
    std::vector<std::shared_ptr<engine::net::TcpSocket>> _earlier;
    std::list<Receiver> _receivers;
    bool _shuttingDown = false;

    std::atomic<bool> _isConnect{false};
    EventUtils::SocketDispatchEvent _luaDispatchEvent;
    EventUtils::EventWithInt _luaSocketEvent;

    // Under RecLocker: what the receive threads have read, in order. Run takes all of it at once into
    // `_inbox` (swapping the two lists, so the lock is held only for a moment on either side) and hands
    // over at most 50 a frame from there.
    std::vector<ReceiveProtoMsg> _recMsgList;
    // What the messages not yet handed over hold, in _recMsgList and in _inbox.
    std::atomic<std::size_t> _recBytes{0};
    // Main thread only.
    std::vector<ReceiveProtoMsg> _inbox;
    std::size_t _inboxNext = 0;
    std::vector<ReceiveProtoMsg> _lsRecMsgList;
    // Small bodies already handed over, for the receive thread to fill again, so that a steady stream of
    // messages allocates nothing: a bounded number, under RecLocker; and those of the last hand-over,
    // on the main thread, until the next one takes the lock.
    std::vector<EventUtils::Bytes> _spareBodies;
    std::size_t _spareBytes = 0;
    std::vector<EventUtils::Bytes> _handedBodies;

    // Under SendLocker.
    std::deque<SendProtoMsg> _sendMsgList;
    int _sendMsgIndex = 0;

    // Main thread only.
    std::vector<std::int64_t> _reconnectionReviseProto;

    // Under EventLocker: each code at most once.
    std::vector<int> _eventList;
    // Main thread only.
    std::vector<int> _lsEventList;
    int _lsEventFrame = 0;
    bool _running = false;

    // Wakes WaitForActivity when a message or an event arrives.
    mutable std::mutex _activityMutex;
    mutable std::condition_variable _activity;
    std::uint64_t _activitySeq = 0;
};
