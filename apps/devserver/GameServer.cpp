// The game server: one asio thread accepts, reads, answers and writes; what tests look at is kept
// under a mutex.
#include "GameServer.h"

#include <asio.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "game.pb.h"

namespace devserver {
namespace {

using asio::ip::tcp;

// Runs a framed TCP server: each frame is a four-byte big-endian length, an eight-byte sequence
// number, a two-byte id and a body. Accept starts a chain of ReadHead and Handle per connection;
// Handle records the frame and answers through Reply, and Queue and Write send the bytes in order.
// Connections and the stall and drop switches belong to the socket thread, so public methods that
// change them post their work to it. The records are read under the mutex, and WaitFor sleeps
// until Changed reports progress. Calls need a prior Start to have an effect, and Stop discards
// the records.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Connection {
    explicit Connection(tcp::socket s, int number) : socket(std::move(s)), id(number) {}

    tcp::socket socket;
    const int id;
    std::uint8_t head[4] = {};
    std::vector<std::uint8_t> frame;
    // Whole frames waiting to go out. The front one stays here while it is being written, because
    // the socket reads straight from its memory.
    std::deque<std::string> writes;
    bool writing = false;
    bool reading = false;
    bool open = true;
    bool closeWhenWritten = false;
    // Empty until a login is accepted; Handle then uses it as the key of the session.
    std::string account;
    // The last sequence number sent on this connection. Reply raises it first, so the first frame
    // carries 1.
    std::int64_t dlSn = 0;
};

// Kept by account rather than by connection, so a client that reconnects and logs in again
// continues its numbering.
struct Session {
    std::int64_t last = 0;
    std::vector<GameServer::Taken> taken;
};

}  // namespace

struct GameServer::Impl {
    explicit Impl(GameServerOptions o) : options(std::move(o)) {}

    GameServerOptions options;
    // Declared before the acceptor and the timer, which refer to it, so that it is destroyed after
    // them.
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer tick{io};
    std::thread thread;

    // The socket thread's own.
    std::map<int, std::shared_ptr<Connection>> connections;
    int nextId = 1;
    bool stalled = false;
    // Frames still to be handled, over all connections together, before one is closed; 0 means no
    // drop is pending.
    int dropCountdown = 0;
    std::int64_t notices = 0;

    // What tests read.
    mutable std::mutex mutex;
    std::vector<GameServer::Frame> received;
    std::map<std::string, Session> sessions;
    int accepted = 0;
    int openCount = 0;

    mutable std::mutex waitMutex;
    mutable std::condition_variable waitCv;
    // Counts events so that WaitFor can tell whether something happened between its check and its
    // sleep.
    std::uint64_t changes = 0;

    // Called with the records' mutex released. The count is raised under waitMutex, so a waiter
    // cannot miss it between testing the count and going to sleep.
    void Changed() {
        {
            std::lock_guard lock(waitMutex);
            ++changes;
        }
        waitCv.notify_all();
    }

    void Accept() {
        acceptor.async_accept([this](const std::error_code& ec, tcp::socket s) {
            if (ec) {
                // Closing the acceptor aborts the pending accept, which ends the loop; other
                // errors cost one connection and the loop goes on.
                if (ec != asio::error::operation_aborted) {
                    Accept();
                }
                return;
            }
            std::error_code ignored;
            s.set_option(tcp::no_delay(true), ignored);
            auto c = std::make_shared<Connection>(std::move(s), nextId++);
            connections[c->id] = c;
            {
                std::lock_guard lock(mutex);
                ++accepted;
                ++openCount;
            }
            Changed();
            // A connection accepted during a stall is not read yet; Resume starts its reading.
            if (!stalled) {
                ReadHead(c);
            }
            Accept();
        });
    }

    // May be called repeatedly for one connection: a failed read and a failed write can both end
    // here, and the open flag keeps openCount from falling twice. Handlers still pending hold
    // their own shared pointer, so the connection outlives its removal from the map.
    void Close(const std::shared_ptr<Connection>& c) {
        if (!c->open) {
            return;
        }
        c->open = false;
        std::error_code ignored;
        c->socket.shutdown(tcp::socket::shutdown_both, ignored);
        c->socket.close(ignored);
        connections.erase(c->id);
        {
            std::lock_guard lock(mutex);
            --openCount;
        }
        Changed();
    }

    // Reads one frame in two steps, the length and then exactly that many bytes. The reading flag
    // covers both steps, so Resume does not start a second read that would split the stream
    // between two handlers.
    void ReadHead(const std::shared_ptr<Connection>& c) {
        c->reading = true;
        asio::async_read(c->socket, asio::buffer(c->head), [this, c](const std::error_code& ec, std::size_t) {
            if (ec) {
                c->reading = false;
                Close(c);
                return;
            }
            const std::uint32_t length = (std::uint32_t{c->head[0]} << 24) |
                                         (std::uint32_t{c->head[1]} << 16) |
                                         (std::uint32_t{c->head[2]} << 8) | c->head[3];
            // The length counts the 8 bytes of sequence number, the 2 of id and the body, so 10 is
            // an empty body and the bytes 00 00 00 0C mean a body of 2. The check comes before the
            // resize, so a claimed length cannot force a larger buffer than the options allow.
            if (length < 10 || length > options.maxFrameLength) {
                std::fprintf(stderr, "kestrel-devserver: game connection %d: frame length %u refused\n",
                             c->id, length);
                c->reading = false;
                Close(c);
                return;
            }
            c->frame.resize(length);
            asio::async_read(c->socket, asio::buffer(c->frame),
                             [this, c](const std::error_code& ec2, std::size_t) {
                                 c->reading = false;
                                 if (ec2) {
                                     Close(c);
                                     return;
                                 }
                                 Handle(c);
                                 // Handle may have closed the connection. During a stall the chain
                                 // stops here, after the frame that was already being read.
                                 if (c->open && !stalled) {
                                     ReadHead(c);
                                 }
                             });
        });
    }

    void Queue(const std::shared_ptr<Connection>& c, std::string bytes) {
        if (!c->open) {
            return;
        }
        c->writes.push_back(std::move(bytes));
        Write(c);
    }

    void Reply(const std::shared_ptr<Connection>& c, int id, const std::string& body) {
        Queue(c, GameServer::MakeFrame(++c->dlSn, id, body));
    }

    void Write(const std::shared_ptr<Connection>& c) {
        // One write at a time, since two running together could mix the bytes of their frames. A
        // stall holds back the next write, while one already started runs on.
        if (c->writing || stalled || !c->open || c->writes.empty()) {
            return;
        }
        c->writing = true;
        asio::async_write(c->socket, asio::buffer(c->writes.front()),
                          [this, c](const std::error_code& ec, std::size_t) {
                              c->writing = false;
                              if (ec) {
                                  Close(c);
                                  return;
                              }
                              c->writes.pop_front();
                              // Only an emptied queue triggers the close, so everything queued
                              // earlier goes out first.
                              if (c->writes.empty() && c->closeWhenWritten) {
                                  Close(c);
                                  return;
                              }
                              Write(c);
                          });
    }

    // Each connection numbers its copy with its own counter, so the same message can carry
    // different sequence numbers.
    void Broadcast(int id, const std::string& body) {
        // A copy: a write failure closes a connection, which leaves the map.
        auto all = connections;
        for (auto& [number, c] : all) {
            Reply(c, id, body);
        }
    }

    // Records the frame, acknowledges it if it is numbered, then acts on its id. The records are
    // complete before Changed wakes the waiters, and the acknowledgement is queued ahead of the
    // answer.
    void Handle(const std::shared_ptr<Connection>& c) {
        const std::uint8_t* p = c->frame.data();
        std::uint64_t sn = 0;
        for (int i = 0; i < 8; ++i) {
            sn = (sn << 8) | p[i];
        }
        const int id = (int{p[8]} << 8) | p[9];
        std::string body(reinterpret_cast<const char*>(p + 10), c->frame.size() - 10);
        const auto seq = static_cast<std::int64_t>(sn);
        // Before a login the frames count under a key such as "#3", made from the connection's
        // number.
        const std::string key = c->account.empty() ? "#" + std::to_string(c->id) : c->account;

        std::int64_t last = 0;
        {
            std::lock_guard lock(mutex);
            received.push_back(GameServer::Frame{c->id, seq, id, body});
            if (seq != 0) {
                Session& s = sessions[key];
                // Only the next number in order is taken. With last at 4, frame 5 is taken and
                // last becomes 5; a repeated 5 or an early 7 changes nothing, and the
                // acknowledgement says 5 again.
                if (seq == s.last + 1) {
                    s.last = seq;
                    s.taken.push_back(GameServer::Taken{seq, id, body});
                }
                last = s.last;
            }
        }
        // The number 0 marks a frame outside the sequence: it is recorded as received but neither
        // taken nor acknowledged.
        if (seq != 0) {
            game::Ack ack;
            ack.set_ul_sn(last);
            Reply(c, game::ID_ACK, ack.SerializeAsString());
        }

        switch (id) {
            case game::ID_ECHO:
                Reply(c, game::ID_ECHO, body);
                break;
            case game::ID_LOGIN: {
                game::Login login;
                if (!login.ParseFromString(body) || login.account().empty()) {
                    break;
                }
                c->account = login.account();
                game::LoginReply reply;
                reply.set_account(c->account);
                {
                    std::lock_guard lock(mutex);
                    // Tells the client where its account's sequence stands, so its next numbered
                    // frame must carry this value plus one. An unknown account gets a new session,
                    // which answers 0.
                    reply.set_last_ul_sn(sessions[c->account].last);
                }
                reply.set_server_time_ms(NowMs());
                Reply(c, game::ID_LOGIN_REPLY, reply.SerializeAsString());
                break;
            }
            case game::ID_CHAT_SAY: {
                game::ChatSay say;
                if (!say.ParseFromString(body)) {
                    break;
                }
                game::ChatMessage message;
                message.set_from(c->account);
                message.set_text(say.text());
                message.set_server_time_ms(NowMs());
                Broadcast(game::ID_CHAT_MESSAGE, message.SerializeAsString());
                break;
            }
            default:
                break;
        }
        Changed();

        // After a count of 2, the first frame leaves 1 and the second closes the connection it
        // came on. Close does not wait for the queue, so answers still unsent are lost.
        if (dropCountdown > 0 && --dropCountdown == 0) {
            Close(c);
        }
    }

    // Arms the timer for one notice; the handler arms it again after sending. A period of 0 or
    // less means no notices, and cancelling the timer ends the chain.
    void Tick() {
        if (options.tickSeconds <= 0) {
            return;
        }
        tick.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(options.tickSeconds)));
        tick.async_wait([this](const std::error_code& ec) {
            if (ec) {
                return;
            }
            game::Notice notice;
            notice.set_count(++notices);
            notice.set_server_time_ms(NowMs());
            notice.set_text("notice " + std::to_string(notices));
            Broadcast(game::ID_NOTICE, notice.SerializeAsString());
            Tick();
        });
    }

    // Restarts what the stall held back. Connections whose read is still pending are left alone,
    // and Write itself skips those with nothing to send.
    void Resume() {
        auto all = connections;
        for (auto& [number, c] : all) {
            if (c->open && !c->reading) {
                ReadHead(c);
            }
            Write(c);
        }
    }
};

GameServer::GameServer(GameServerOptions options) : _options(std::move(options)) {}

GameServer::~GameServer() {
    Stop();
}

void GameServer::Start() {
    if (_impl) {
        return;
    }
    auto impl = std::make_shared<Impl>(_options);
    try {
        tcp::endpoint endpoint(asio::ip::make_address(_options.address),
                               static_cast<unsigned short>(_options.port));
        impl->acceptor.open(endpoint.protocol());
        impl->acceptor.set_option(tcp::acceptor::reuse_address(true));
        impl->acceptor.bind(endpoint);
        impl->acceptor.listen();
        // Asks the socket for its port, because port 0 in the options lets the system choose one.
        _port = impl->acceptor.local_endpoint().port();
    } catch (const std::exception& e) {
        throw std::runtime_error("kestrel-devserver: the game server cannot listen on " + _options.address +
                                 ":" + std::to_string(_options.port) + ": " + e.what());
    }
    Impl* p = impl.get();
    // The accept is queued before the thread starts, since run() returns at once when it has no
    // work.
    p->Accept();
    p->Tick();
    p->thread = std::thread([p] { p->io.run(); });
    // Set only after all steps worked, so a failed Start leaves the server stopped and can be
    // tried again.
    _impl = std::move(impl);
}

void GameServer::Stop() {
    if (!_impl) {
        return;
    }
    Impl* p = _impl.get();
    // The sockets are closed on their own thread, and the join makes sure no handler still uses
    // Impl when it is freed.
    asio::post(p->io, [p] {
        std::error_code ignored;
        p->acceptor.close(ignored);
        p->tick.cancel();
        auto all = p->connections;
        for (auto& [number, c] : all) {
            p->Close(c);
        }
        p->io.stop();
    });
    p->thread.join();
    _impl.reset();
    _port = -1;
}

// Returns a copy, as the socket thread may append at any time; after Stop the result is empty.
std::vector<GameServer::Frame> GameServer::Received() const {
    if (!_impl) {
        return {};
    }
    std::lock_guard lock(_impl->mutex);
    return _impl->received;
}

std::vector<GameServer::Taken> GameServer::TakenFrom(const std::string& account) const {
    if (!_impl) {
        return {};
    }
    std::lock_guard lock(_impl->mutex);
    auto it = _impl->sessions.find(account);
    return it == _impl->sessions.end() ? std::vector<Taken>{} : it->second.taken;
}

int GameServer::ConnectionsAccepted() const {
    if (!_impl) {
        return 0;
    }
    std::lock_guard lock(_impl->mutex);
    return _impl->accepted;
}

int GameServer::ConnectionsOpen() const {
    if (!_impl) {
        return 0;
    }
    std::lock_guard lock(_impl->mutex);
    return _impl->openCount;
}

// Calls the condition with no lock held, so it may use the other reading methods. It is checked at
// least once, even with a timeout of zero.
bool GameServer::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) const {
    if (!_impl) {
        return done();
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::unique_lock lock(_impl->waitMutex);
        // Noted before the check: an event that arrives while done() runs changes the count, so
        // the wait below returns at once instead of sleeping through it.
        const std::uint64_t seen = _impl->changes;
        lock.unlock();
        if (done()) {
            return true;
        }
        lock.lock();
        if (!_impl->waitCv.wait_until(lock, deadline, [&] { return _impl->changes != seen; })) {
            lock.unlock();
            return done();
        }
    }
}

void GameServer::SendToAll(int id, const std::string& body) {
    if (!_impl) {
        return;
    }
    Impl* p = _impl.get();
    asio::post(p->io, [p, id, body] { p->Broadcast(id, body); });
}

// Adds no length, number or id and leaves the sequence counters alone, so malformed frames can be
// sent.
void GameServer::SendRawToAll(const std::string& bytes) {
    if (!_impl) {
        return;
    }
    Impl* p = _impl.get();
    asio::post(p->io, [p, bytes] {
        auto all = p->connections;
        for (auto& [number, c] : all) {
            p->Queue(c, bytes);
        }
    });
}

// Replaces any countdown still running; 0 switches it off.
void GameServer::DropAfterFrames(int frames) {
    if (!_impl) {
        return;
    }
    Impl* p = _impl.get();
    asio::post(p->io, [p, frames] { p->dropCountdown = frames; });
}

void GameServer::SetStalled(bool stalled) {
    if (!_impl) {
        return;
    }
    Impl* p = _impl.get();
    asio::post(p->io, [p, stalled] {
        p->stalled = stalled;
        if (!stalled) {
            p->Resume();
        }
    });
}

// Announces one length and delivers another: with 100 claimed and 20 body bytes, the client reads
// 20 bytes of the 100 and then sees the connection end.
void GameServer::CloseMidFrame(std::uint32_t claimed, std::size_t bodyBytes) {
    if (!_impl) {
        return;
    }
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        // Highest byte first: 300 becomes 00 00 01 2C.
        bytes.push_back(static_cast<char>(claimed >> (24 - 8 * i)));
    }
    bytes.append(bodyBytes, '\x5a');
    Impl* p = _impl.get();
    asio::post(p->io, [p, bytes] {
        auto all = p->connections;
        for (auto& [number, c] : all) {
            c->closeWhenWritten = true;
            p->Queue(c, bytes);
        }
    });
}

std::string GameServer::MakeFrame(std::int64_t sn, int id, const std::string& body) {
    // The length leaves out its own four bytes: a body of 2 gives 12 here and a frame of 16 bytes
    // in all.
    const auto length = static_cast<std::uint32_t>(10 + body.size());
    const auto usn = static_cast<std::uint64_t>(sn);
    std::string frame;
    frame.reserve(14 + body.size());
    for (int i = 0; i < 4; ++i) {
        frame.push_back(static_cast<char>(length >> (24 - 8 * i)));
    }
    for (int i = 0; i < 8; ++i) {
        frame.push_back(static_cast<char>(usn >> (56 - 8 * i)));
    }
    frame.push_back(static_cast<char>((id >> 8) & 0xFF));
    frame.push_back(static_cast<char>(id & 0xFF));
    frame += body;
    return frame;
}

}  // namespace devserver
