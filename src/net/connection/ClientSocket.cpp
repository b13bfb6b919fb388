// The game-server connection.
#include "net/connection/ClientSocket.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

#include <kestrel/ReleaseSettings.h>

#include "engine/core/Statics.h"
#include "engine/net/TcpSocket.h"
#include "launch/config/ServerConfig.h"
#include "launch/paths/AssetDataPath.h"
#include "launch/texts/L.h"
#include "net/connection/IPv6Utils.h"

using engine::net::AddressFamily;
using engine::net::SocketError;
using engine::net::TcpSocket;

namespace {

constexpr int kEventsPerHandOver = 10;
// Events are looked at on every third `Run`, so a code may wait up to three frames before the
// scripts hear of it.
constexpr int kEventFrames = 3;
constexpr std::size_t kMessagesPerFrame = 50;
constexpr std::size_t kSendsPerFrame = 50;
// The receive thread reads the stream in pieces of this size and takes every whole frame out of each.
constexpr std::size_t kReadChunk = 64 * 1024;
// Length field, sequence number, message id.
constexpr std::size_t kFrameHead = 14;
// Bodies whose memory is reused: each of at most this capacity, and on each side at most this many and at
// most this much memory together (a read of small frames takes thousands at once).
constexpr std::size_t kSpareBodyCapacity = 4096;
// Both limits are needed: the count bounds the many tiny bodies, the byte total (1 MiB) the larger
// ones. At the full 4096 bytes of capacity, 256 bodies already reach the total.
constexpr std::size_t kSpareBodies = 8192;
constexpr std::size_t kSpareBytes = 1u << 20;

// Takes just the two size bounds from the release; the timeouts keep the defaults of `Settings`.
// It serves both the start of the program and the static reset, so the two give the same limits.
ClientSocket::Settings DefaultSettings() {
    ClientSocket::Settings s;
    s.maxFrameLength = static_cast<std::uint32_t>(release::ClientSocket_MaxFrameLength);
    s.maxPendingBytes = static_cast<std::size_t>(release::ClientSocket_MaxPendingBytes);
    return s;
}

// The owning reference behind `GetInstance`. As a local static it is built on first use, so it
// does not depend on the order in which the statics of different source files are initialised.
std::shared_ptr<ClientSocket>& Owned() {
    static std::shared_ptr<ClientSocket> owned;
    return owned;
}

std::uint32_t Read32(const std::uint8_t* p) {
    // Big-endian, as the frame format demands: 00 00 00 0E gives 14. The bytes are widened to
    // unsigned before the shift, since a first byte of 0x80 or more would otherwise move into the
    // sign bit of an int.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::int64_t Read64(const std::uint8_t* p) {
    // Gathered in an unsigned value because shifting a negative signed one is a trap; the cast at
    // the end brings back negative sequence numbers.
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v = (v << 8) | p[i];
    }
    return static_cast<std::int64_t>(v);
}

int Read16(const std::uint8_t* p) {
    return (int{p[0]} << 8) | p[1];
}

// What a received message holds of the pending-memory bound.
std::size_t Cost(std::size_t bodySize) {
    // The record is counted along with its body, so that even messages with empty bodies use up
    // the bound and a flood of them cannot grow the list without end.
    return bodySize + sizeof(ReceiveProtoMsg);
}

// Splits at every "&&", keeping empty parts.
std::vector<std::string> SplitAtAmpersands(const std::string& text) {
    // "a&&ipv6" gives "a" and "ipv6", and "a&&" gives "a" and an empty part. The result has at
    // least one part, even for an empty text.
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        std::size_t at = text.find("&&", from);
        if (at == std::string::npos) {
            parts.push_back(text.substr(from));
            return parts;
        }
        parts.push_back(text.substr(from, at - from));
        from = at + 2;
    }
}

}  // namespace

ClientSocket::Settings ClientSocket::Limits = DefaultSettings();
LockSlot ClientSocket::RecLocker;
LockSlot ClientSocket::SendLocker;
LockSlot ClientSocket::EventLocker;
// A plain pointer without ownership: the constructor sets it and the destructor clears it. It
// follows whichever object is alive, including one that was not made through `GetInstance`.
ClientSocket* ClientSocket::_live = nullptr;

namespace {
// The owned object goes first. If that was its last reference, its destructor has joined the
// receive threads before the lock objects they use are exchanged.
engine::StaticReset g_reset{[] {
    Owned().reset();
    ClientSocket::Limits = DefaultSettings();
    ClientSocket::RecLocker.Set(std::make_shared<LockObject>());
    ClientSocket::SendLocker.Set(std::make_shared<LockObject>());
    ClientSocket::EventLocker.Set(std::make_shared<LockObject>());
}};
}  // namespace

ClientSocket& ClientSocket::GetInstance() {
    // Tests the live object and not `Owned()`: after a reset a script may still hold the earlier
    // one, and making a second would throw in the constructor. The new object sets `_live` itself,
    // so the dereference below is valid.
    if (_live == nullptr) {
        Owned() = std::make_shared<ClientSocket>();
    }
    return *_live;
}

ClientSocket::ClientSocket() {
    if (_live != nullptr) {
        engine::ThrowSingletonError();
    }
    _live = this;
    // Reserved up front to the most that one hand-over can put in each list, so that filling them
    // does not allocate during a frame.
    _lsRecMsgList.reserve(kMessagesPerFrame);
    _spareBodies.reserve(kSpareBodies);
    _handedBodies.reserve(kMessagesPerFrame);
    _lsEventList.reserve(kEventsPerHandOver);
}

// The order is what keeps callbacks from reaching a dead object: refuse new receivers, close the
// sockets, join the receive threads, then destroy the sockets. Closing comes before joining
// because a receive thread may be waiting for data in `Receive`.
ClientSocket::~ClientSocket() {
    std::vector<std::shared_ptr<TcpSocket>> sockets;
    std::list<Receiver> receivers;
    {
        std::lock_guard lock(_state);
        // Set under the same lock under which `OnConnected` tests it and adds a receiver, so no
        // thread can be added after the list has been taken over here.
        _shuttingDown = true;
        sockets = std::move(_earlier);
        if (_socket) {
            sockets.push_back(std::move(_socket));
        }
        receivers = std::move(_receivers);
    }
    // Cleared before the sockets close, so the failures this causes on the network side do not
    // become events.
    _isConnect = false;
    for (auto& s : sockets) {
        s->Close();
    }
    for (auto& r : receivers) {
        r.thread.join();
    }
    // The sockets join their own threads, whose completions may still look at this object.
    sockets.clear();
    if (_live == this) {
        _live = nullptr;
    }
}

// ---- script-visible members --------------------------------------------------------------------------

void ClientSocket::LuaDispatchEvent(EventUtils::SocketDispatchEvent dispatch, EventUtils::EventWithInt evt) {
    // Either function may be empty. `Run` copies the member before every call, so replacing both
    // from inside a callback is allowed and counts from the next message or event.
    _luaDispatchEvent = std::move(dispatch);
    _luaSocketEvent = std::move(evt);
}

void ClientSocket::ReconnectionReviseProto(std::vector<std::int64_t> list) {
    _reconnectionReviseProto = std::move(list);
}

void ClientSocket::Connect() {
    std::string host = ServerConfig::Ip;
    int port = ServerConfig::Port;
    AddressFamily family = AddressFamily::InterNetwork;
    // On iOS the host may have to be reached over IPv6. The lookup answers parts joined by "&&",
    // address first and family second; anything other than "ipv6" in second place, or an
    // exception, leaves the configured host with IPv4.
    if (AssetDataPath::OS == OperatingSystem::IOS) {
        try {
            std::vector<std::string> parts =
                SplitAtAmpersands(IPv6Utils::GetIPv6(host, std::to_string(port)));
            if (parts.size() >= 2 && parts[1] == "ipv6") {
                host = parts[0];
                family = AddressFamily::InterNetworkV6;
            }
        } catch (const std::exception& e) {
            L::LogError(e.what());
        }
    }

    std::shared_ptr<TcpSocket> socket = TcpSocket::Create(family);
    // A copy that travels with this attempt and its receive thread, so a later change of `Limits`
    // affects new connections and not a running one.
    const Settings limits = Limits;
    socket->SetSendTimeout(limits.sendTimeoutMs);
    socket->SetReceiveTimeout(limits.receiveTimeoutMs);
    socket->SetSendCompletion([this](TcpSocket& s, const SocketError* error) { OnSent(s, error); });

    // Earlier sockets that nothing uses any more, and receive threads that have ended, go now; outside
    // the state lock, since a socket's end waits for its completions, which take that lock.
    std::vector<std::shared_ptr<TcpSocket>> unused;
    std::list<Receiver> ended;
    {
        std::lock_guard lock(_state);
        // The next position is taken before the splice, since the node then belongs to the other
        // list and stepping on from it would walk through `ended`.
        for (auto it = _receivers.begin(); it != _receivers.end();) {
            auto next = std::next(it);
            if (it->finished->load()) {
                ended.splice(ended.end(), _receivers, it);
            }
            it = next;
        }
        if (_socket) {
            _earlier.push_back(std::move(_socket));
        }
        // An earlier socket stays while a receive thread holds it (use count above 1), while its
        // attempt is pending or while it is connected. It is not closed here, and messages it
        // still receives go to the same list as those of the new connection.
        auto kept = std::stable_partition(_earlier.begin(), _earlier.end(), [](const auto& s) {
            return s.use_count() > 1 || s->ConnectPending() || s->Connected();
        });
        std::move(kept, _earlier.end(), std::back_inserter(unused));
        _earlier.erase(kept, _earlier.end());
        // Made current before `BeginConnect`: a completion that came first would not find its
        // socket here and would close it as abandoned.
        _socket = socket;
    }
    // These threads have set their flag as nearly their last step, so the join is short. It cannot
    // be left out, because destroying a joinable `std::thread` ends the program.
    for (auto& r : ended) {
        r.thread.join();
    }
    unused.clear();

    socket->BeginConnect(host, port, [this, limits](TcpSocket& s, const SocketError* error) {
        OnConnected(s, error, limits);
    });
}

// The flag goes first, so that sends and reads broken off by the close find the connection no
// longer counted as open and queue no event. `_socket` is read without the state lock, so this
// belongs on the thread that calls `Connect`.
void ClientSocket::Closed() {
    _isConnect = false;
    if (_socket) {
        _socket->Close();
    }
}

// The lists are emptied under their own locks, one after the other and never nested, because
// scripts may have given two lists the same lock object. `_inbox` and `_handedBodies` need no
// lock, as they belong to the thread that calls `Run`.
void ClientSocket::OnDestroy() {
    Closed();
    _luaDispatchEvent = nullptr;
    _luaSocketEvent = nullptr;
    _inbox.clear();
    _inboxNext = 0;
    _handedBodies.clear();
    {
        auto inside = RecLocker.Lock();
        // Swapping with an empty vector gives the memory back; `clear` would keep the capacity.
        std::vector<ReceiveProtoMsg>().swap(_recMsgList);
        _recBytes = 0;
        _spareBodies.clear();
        _spareBytes = 0;
    }
    {
        auto inside = SendLocker.Lock();
        _sendMsgList.clear();
        _sendMsgIndex = 0;
    }
}

// Touches no socket, so it works before a connection exists: the message waits in the list until a
// `Run` finds the connection open and the send position reaches it.
void ClientSocket::Send(std::int64_t ul, int protoId, EventUtils::Bytes bytes) {
    auto inside = SendLocker.Lock();
    _sendMsgList.emplace_back(ul, protoId, std::move(bytes));
}

void ClientSocket::ProtoCount(int count) {
    L::LogError("ProtoCount " + std::to_string(count));
    auto inside = SendLocker.Lock();
    // With 7, 8 and 9 in the list, 8 sets the position to 2 and 9 is the next to go out. A number
    // that is not in the list leaves the position as it was.
    for (std::size_t i = 0; i < _sendMsgList.size(); ++i) {
        if (_sendMsgList[i].UlSn() == count) {
            _sendMsgIndex = static_cast<int>(i) + 1;
            return;
        }
    }
}

void ClientSocket::ProtoClean(int count) {
    auto inside = SendLocker.Lock();
    if (count == 0) {
        _sendMsgList.clear();
        _sendMsgIndex = 0;
        return;
    }
    // The position moves back by the number of messages removed, so it still points at the same
    // next message. For 7, 8, 9 with position 3, confirming 8 leaves 9 and position 1; with
    // position 1 the result is held at 0. A number that is not in the list changes nothing.
    for (std::size_t i = 0; i < _sendMsgList.size(); ++i) {
        if (_sendMsgList[i].UlSn() == count) {
            _sendMsgList.erase(_sendMsgList.begin(),
                               _sendMsgList.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            _sendMsgIndex = std::max(0, _sendMsgIndex - static_cast<int>(i + 1));
            return;
        }
    }
}

// Example: the list holds 5, 6, 0, 7, 8, the server has 5, and the revise list names 7. Then 6
// stays 6, 8 becomes 7, the rest is dropped and the answer is 7. The numbers after `ul` thus run
// on without a gap.
std::int64_t ClientSocket::ReconnectionRevise(std::int64_t ul) {
    auto inside = SendLocker.Lock();
    std::deque<SendProtoMsg> kept;
    std::int64_t next = ul;
    for (auto& msg : _sendMsgList) {
        // The old number is kept for the comparisons, since the revise list refers to the numbers
        // the messages had before this renumbering.
        const std::int64_t sn = msg.UlSn();
        if (sn == 0 || sn <= ul ||
            std::find(_reconnectionReviseProto.begin(), _reconnectionReviseProto.end(), sn) !=
                _reconnectionReviseProto.end()) {
            continue;
        }
        msg.SetUlSn(++next);
        kept.push_back(std::move(msg));
    }
    _sendMsgList = std::move(kept);
    _sendMsgIndex = 0;
    return next;
}

void ClientSocket::Run() {
    // A callback that runs Run again would pull the lists from under the loop that called it.
    if (_running) {
        return;
    }
    _running = true;
    // Clears the flag on every way out, including the early return when there is no connection. A
    // flag left set would turn all later calls into no-ops.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{_running};

    // 1. Events, on every third frame.
    if (++_lsEventFrame >= kEventFrames) {
        _lsEventFrame = 0;
        {
            // The codes are copied out and the lock released before any callback runs, so a
            // callback may call back into the connection and network threads can go on queueing
            // meanwhile.
            auto inside = EventLocker.Lock();
            const std::size_t n = std::min<std::size_t>(kEventsPerHandOver, _eventList.size());
            _lsEventList.assign(_eventList.begin(), _eventList.begin() + static_cast<std::ptrdiff_t>(n));
            _eventList.erase(_eventList.begin(), _eventList.begin() + static_cast<std::ptrdiff_t>(n));
        }
        for (int code : _lsEventList) {
            // A copy for each call: a callback may replace or forget the callbacks, and what follows
            // goes to the callback of that moment.
            EventUtils::EventWithInt evt = _luaSocketEvent;
            // With no event function the codes taken in this round are dropped, not kept for a
            // later one.
            if (!evt) {
                break;
            }
            try {
                evt(code);
            } catch (const std::exception& e) {
                L::LogError(std::string("ClientSocket.Run: ") + e.what());
            }
        }
        _lsEventList.clear();
    }

    // 2. Received messages.
    _lsRecMsgList.clear();
    {
        auto inside = RecLocker.Lock();
        // Bodies emptied in the previous `Run` go back to the pool under the lock needed anyway
        // for the swap. Those beyond the limits are freed after the lock is released.
        for (EventUtils::Bytes& body : _handedBodies) {
            if (_spareBodies.size() == kSpareBodies || _spareBytes + body.capacity() > kSpareBytes) {
                break;
            }
            _spareBytes += body.capacity();
            _spareBodies.push_back(std::move(body));
        }
        // The receivers' whole list is taken by a swap, and only when the inbox is used up, so the
        // lock is held briefly whatever the backlog. With 120 messages in the inbox three calls
        // deliver 50, 50 and 20; newer ones wait for the fourth, which keeps the order of arrival.
        if (_inboxNext == _inbox.size()) {
            _inbox.clear();
            _inboxNext = 0;
            _inbox.swap(_recMsgList);
        }
    }
    _handedBodies.clear();
    std::size_t taken = 0;
    while (_lsRecMsgList.size() < kMessagesPerFrame && _inboxNext < _inbox.size()) {
        _lsRecMsgList.push_back(std::move(_inbox[_inboxNext++]));
        taken += Cost(_lsRecMsgList.back().Bytes().size());
    }
    // Messages still in the inbox keep counting against the pending bound; they are released here
    // as they leave it. This comes before the callbacks, because one of them may call `OnDestroy`,
    // which sets the total to zero.
    _recBytes -= taken;
    if (!_lsRecMsgList.empty()) {
        for (const ReceiveProtoMsg& msg : _lsRecMsgList) {
            EventUtils::SocketDispatchEvent dispatch = _luaDispatchEvent;
            if (!dispatch) {
                break;
            }
            try {
                dispatch(msg.DlSn(), msg.ProtoId(), msg.Bytes());
            } catch (const std::exception& e) {
                L::LogError(std::string("ClientSocket.Run: ") + e.what());
            }
        }
        // The bodies are taken back after all callbacks have run, since `dispatch` is given the
        // message's own bytes. Larger ones are freed, so one big message does not hold its memory
        // in the pool.
        for (ReceiveProtoMsg& msg : _lsRecMsgList) {
            EventUtils::Bytes body = msg.ReleaseBytes();
            if (body.capacity() > 0 && body.capacity() <= kSpareBodyCapacity) {
                _handedBodies.push_back(std::move(body));
            }
        }
        _lsRecMsgList.clear();
    }

    // 3. Sending.
    if (!IsConnect()) {
        return;
    }
    // The local reference keeps the socket alive through the loop.
    std::shared_ptr<TcpSocket> socket = _socket;
    auto inside = SendLocker.Lock();
    const std::size_t n = std::min(kSendsPerFrame, _sendMsgList.size());
    for (std::size_t i = 0; i < n && socket && socket->Connected(); ++i) {
        if (static_cast<std::size_t>(_sendMsgIndex) >= _sendMsgList.size()) {
            break;
        }
        const SendProtoMsg& msg = _sendMsgList[static_cast<std::size_t>(_sendMsgIndex)];
        try {
            socket->BeginSend(msg.SendStream());
        } catch (const std::exception& e) {
            L::LogError(std::string("ClientSocket.Run: ") + e.what());
        }
        // A sequenced message stays for a possible resend and the position steps over it; one with
        // number 0 is erased and the next slides into its place, so the position must not move.
        // For 5, 0, 6 from position 0, three rounds send all three and leave 5 and 6 with position
        // 2. The same step follows a `BeginSend` that threw.
        if (msg.UlSn() != 0) {
            ++_sendMsgIndex;
        } else {
            _sendMsgList.erase(_sendMsgList.begin() + _sendMsgIndex);
        }
    }
}

void ClientSocket::LogBytes(const EventUtils::Bytes& bytes) {
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        text += std::to_string(b);
    }
    L::LogError(text);
}

// ---- observers ---------------------------------------------------------------------------------------

std::vector<SendProtoMsg> ClientSocket::SendList() const {
    auto inside = SendLocker.Lock();
    return {_sendMsgList.begin(), _sendMsgList.end()};
}

int ClientSocket::SendIndex() const {
    auto inside = SendLocker.Lock();
    return _sendMsgIndex;
}

// Counts both halves of the queue: what the receivers have handed in and what `Run` has taken over
// but not delivered. The inbox belongs to the thread of `Run`, so this is to be called from there.
std::size_t ClientSocket::ReceivedCount() const {
    auto inside = RecLocker.Lock();
    return _recMsgList.size() + (_inbox.size() - _inboxNext);
}

std::vector<int> ClientSocket::PendingEvents() const {
    auto inside = EventLocker.Lock();
    return _eventList;
}

int ClientSocket::ReceiveThreadsRunning() const {
    std::lock_guard lock(_state);
    int running = 0;
    for (const Receiver& r : _receivers) {
        running += r.finished->load() ? 0 : 1;
    }
    return running;
}

// The counter is read before the lists are checked. Activity that arrives between the check and
// the wait has then already changed it, and the wait returns at once instead of missing the
// signal.
bool ClientSocket::WaitForActivity(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(_activityMutex);
    const std::uint64_t seen = _activitySeq;
    lock.unlock();
    auto waiting = [this] { return ReceivedCount() > 0 || !PendingEvents().empty(); };
    if (waiting()) {
        return true;
    }
    lock.lock();
    _activity.wait_for(lock, timeout, [&] { return _activitySeq != seen; });
    lock.unlock();
    // Checked afresh, because a receive thread that ends also signals: the wait can finish before
    // the timeout with nothing to collect, and the answer is then false.
    return waiting();
}

void ClientSocket::Signal() {
    {
        std::lock_guard lock(_activityMutex);
        ++_activitySeq;
    }
    _activity.notify_all();
}

// ---- the network side (socket threads and receive threads) -------------------------------------------

void ClientSocket::QueueEvent(int code) {
    {
        auto inside = EventLocker.Lock();
        // Search and append share one lock, so two threads that fail together cannot both add the
        // same code. A repeated code causes no signal either, as the first one already did.
        if (std::find(_eventList.begin(), _eventList.end(), code) != _eventList.end()) {
            return;
        }
        _eventList.push_back(code);
    }
    Signal();
}

// Takes the state lock itself, so it must not be called with that lock held; `OnConnected`
// compares the pointers directly for this reason.
bool ClientSocket::IsCurrent(const TcpSocket& s) const {
    std::lock_guard lock(_state);
    return _socket.get() == &s;
}

// Runs when an attempt ends. A failed one is ignored if a newer `Connect` has replaced it;
// otherwise it is logged, and it becomes event 1 if an earlier connection still counts as open. A
// first attempt that fails therefore leaves just the log line.
void ClientSocket::OnConnected(TcpSocket& s, const SocketError* error, const Settings& limits) {
    if (error != nullptr) {
        if (!IsCurrent(s)) {
            return;
        }
        L::LogError(std::string("ConnectCallback:") + error->what());
        if (IsConnect() && IsCurrent(s)) {
            QueueEvent(1);
        }
        return;
    }
    bool abandoned = false;
    {
        // Held from the check to the entry in `_receivers`, so neither a newer `Connect` nor the
        // destructor can come in between. The event lock is taken inside this one, so code that
        // holds the event lock must not ask for the state lock.
        std::lock_guard lock(_state);
        if (_socket.get() != &s || _shuttingDown) {
            abandoned = true;
        } else {
            _isConnect = true;
            // Queued before the receive thread starts, so that its failure can only come after.
            QueueEvent(0);
            auto finished = std::make_shared<std::atomic<bool>>(false);
            // The thread's own reference keeps the socket alive and raises its use count, which
            // stops `Connect` from discarding it. The flag is set after the loop has returned, and
            // the signal wakes anyone waiting for activity.
            std::thread thread([this, socket = _socket, finished, limits] {
                ReceiveSorket(socket, limits);
                finished->store(true);
                Signal();
            });
            _receivers.push_back(Receiver{std::move(thread), std::move(finished)});
        }
    }
    // A connection that completed after a newer Connect would never be read or written: it is closed.
    if (abandoned) {
        s.Close();
    }
}

void ClientSocket::OnSent(TcpSocket& s, const SocketError* error) {
    if (error == nullptr) {
        return;
    }
    // Sends that were queued when the socket was closed on purpose.
    if (error->GetKind() == SocketError::Kind::Closed && s.IsClosed()) {
        return;
    }
    // A failed send is logged for any socket, but it becomes event 2 only when the socket is the
    // current one and the connection still counts as open.
    L::LogError(std::string("ClientSocket.SendCallback: ") + error->what());
    if (IsConnect() && IsCurrent(s)) {
        QueueEvent(2);
    }
}

// Moves a batch to the shared list and fetches spare bodies in the same locked step. The bound is
// tested before anything changes, so on a throw the list and its total stay as they were and the
// receive loop ends the connection.
void ClientSocket::Hand(std::vector<ReceiveProtoMsg>& batch, std::size_t cost, std::size_t maxPending,
                        std::vector<EventUtils::Bytes>& spares) {
    {
        auto inside = RecLocker.Lock();
        if (_recBytes + cost > maxPending) {
            throw std::runtime_error("received messages not yet handed over would hold more than " +
                                     std::to_string(maxPending) + " bytes");
        }
        // An empty list takes the batch by a swap, without moving single messages; otherwise they
        // are appended behind those already waiting.
        if (_recMsgList.empty()) {
            _recMsgList.swap(batch);
        } else {
            _recMsgList.insert(_recMsgList.end(), std::make_move_iterator(batch.begin()),
                               std::make_move_iterator(batch.end()));
        }
        _recBytes += cost;
        // The pool's limits hold for what the receive thread keeps too: it takes only from the pool.
        while (spares.size() < kSpareBodies && !_spareBodies.empty()) {
            _spareBytes -= _spareBodies.back().capacity();
            spares.push_back(std::move(_spareBodies.back()));
            _spareBodies.pop_back();
        }
    }
    // The batch may now be the list's earlier storage, of any size.
    batch.clear();
    batch.reserve(kReadChunk / kFrameHead + 1);
    Signal();
}

// One thread runs this per connection. It fills the buffer, takes out every whole frame, hands
// them over as one batch and reads on. It ends quietly when the socket is no longer connected or
// was closed on this side; other failures are logged, reported as event 2 for the current
// connection, and close the socket.
void ClientSocket::ReceiveSorket(const std::shared_ptr<TcpSocket>& s, const Settings& limits) {
    std::vector<std::uint8_t> buffer(kReadChunk);
    std::size_t begin = 0;  // the bytes of [begin, end) are read and not yet taken
    std::size_t end = 0;
    std::vector<ReceiveProtoMsg> batch;
    // The smallest frame takes 14 bytes, so a full buffer of 65536 holds at most 4681 of them and
    // the batch does not grow while it is filled.
    batch.reserve(kReadChunk / kFrameHead + 1);
    std::size_t batchCost = 0;
    std::vector<EventUtils::Bytes> spares;
    spares.reserve(kSpareBodies);
    // A body from the spares when there is one (its memory is reused), else a new one.
    auto bodyOf = [&](const std::uint8_t* from, std::size_t size) {
        EventUtils::Bytes body;
        // An empty body needs no memory, so it leaves the spares to those that do.
        if (size > 0 && !spares.empty()) {
            body = std::move(spares.back());
            spares.pop_back();
        }
        body.assign(from, from + size);
        return body;
    };

    // Reads exactly `size` bytes into `to`; false when the socket stopped being connected in between.
    auto readExactly = [&](std::uint8_t* to, std::size_t size) {
        while (size > 0) {
            if (!s->Connected()) {
                return false;
            }
            std::size_t n = s->Receive(to, size);
            if (n == 0) {
                throw std::runtime_error("the server closed the connection");
            }
            to += n;
            size -= n;
        }
        return true;
    };

    try {
        while (s->Connected()) {
            std::string fault;
            bool large = false;
            std::uint32_t length = 0;
            while (end - begin >= 4) {
                const std::uint8_t* p = buffer.data() + begin;
                // The length covers what follows its own 4 bytes: 8 for the sequence number, 2 for
                // the id, then the body. A body of 4 bytes gives 14 and takes 18 bytes of the
                // stream.
                length = Read32(p);
                // Checked before anything is reserved for the frame.
                if (length < 10 || length > limits.maxFrameLength) {
                    fault = "frame length " + std::to_string(length) + " is outside 10 to " +
                            std::to_string(limits.maxFrameLength);
                    break;
                }
                // The loop condition guarantees 4 bytes, so the subtraction cannot wrap below
                // zero.
                if (end - begin - 4 < length) {
                    // A frame larger than the buffer is read straight into its body once its head is in.
                    large = 4 + std::size_t{length} > buffer.size() && end - begin >= kFrameHead;
                    break;
                }
                batch.emplace_back(Read64(p + 4), Read16(p + 12), bodyOf(p + kFrameHead, length - 10));
                batchCost += Cost(length - 10);
                begin += 4 + std::size_t{length};
            }
            // What came before a fault or a large frame is handed over first, in order.
            if (!batch.empty()) {
                Hand(batch, batchCost, limits.maxPendingBytes, spares);
                batchCost = 0;
            }
            if (!fault.empty()) {
                throw std::runtime_error(fault);
            }
            if (large) {
                const std::uint8_t* p = buffer.data() + begin;
                const std::size_t bodySize = length - 10;
                {
                    // Tested before the body is allocated, so a large announced length cannot
                    // claim memory beyond the bound. The lock is released again before the rest is
                    // read, which may take long; `Hand` repeats the test because the total may
                    // have grown by then.
                    auto inside = RecLocker.Lock();
                    if (_recBytes + Cost(bodySize) > limits.maxPendingBytes) {
                        throw std::runtime_error(
                            "received messages not yet handed over would hold more than " +
                            std::to_string(limits.maxPendingBytes) + " bytes");
                    }
                }
                EventUtils::Bytes body(bodySize);
                // Less than the whole body, since the frame was found incomplete, so every byte
                // left in the buffer belongs to this frame. That is why the buffer can be marked
                // empty below, and `readExactly` stops where the next frame begins.
                const std::size_t have = end - begin - kFrameHead;
                std::memcpy(body.data(), p + kFrameHead, have);
                const std::int64_t sn = Read64(p + 4);
                const int id = Read16(p + 12);
                begin = end = 0;
                if (!readExactly(body.data() + have, bodySize - have)) {
                    return;
                }
                batch.emplace_back(sn, id, std::move(body));
                Hand(batch, Cost(bodySize), limits.maxPendingBytes, spares);
                continue;
            }
            // The unfinished frame moves to the front, where the next read continues it.
            if (begin == end) {
                begin = end = 0;
            } else if (begin > 0) {
                // The two ranges may overlap, which `memcpy` does not allow.
                std::memmove(buffer.data(), buffer.data() + begin, end - begin);
                end -= begin;
                begin = 0;
            }
            // There is room left here: a frame that fits would have been taken out once complete,
            // and one that does not fit left by the branch above as soon as its head was in. A
            // read of zero bytes therefore means the end of the stream and not a full buffer.
            std::size_t n = s->Receive(buffer.data() + end, buffer.size() - end);
            if (n == 0) {
                throw std::runtime_error("the server closed the connection");
            }
            end += n;
        }
    } catch (const SocketError& e) {
        // Closed by the client: Closed, or a newer connection object.
        if (e.GetKind() == SocketError::Kind::Closed && s->IsClosed()) {
            return;
        }
        L::LogError(std::string("ClientSocket.ReceiveSorket: ") + e.what());
        // The event is queued before the socket is closed, and a socket that has been replaced
        // ends without one.
        if (IsConnect() && IsCurrent(*s)) {
            QueueEvent(2);
        }
        s->Close();
    } catch (const std::exception& e) {
        L::LogError(std::string("ClientSocket.ReceiveSorket: ") + e.what());
        if (IsConnect() && IsCurrent(*s)) {
            QueueEvent(2);
        }
        // The stream has lost its place among the frames: nothing more can be read from it.
        s->Close();
    }
}
