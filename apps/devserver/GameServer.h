// The game server of kestrel-devserver: framed TCP on a loopback port, speaking the demo protocol of
// content/demo/proto/game.proto.
//
// Frames, both directions, integers big-endian: length L (4 bytes, = 10 + body length), sequence number
// (8 bytes), message id (2 bytes), body. What it does with a frame from a client:
//
//  - a sequenced frame (sequence number ≠ 0) is taken when its number follows the last one taken from
//    the account (or, before a login, from the connection): its body is recorded in order. Others are
//    not taken (a repeat, or a gap). Either way the server answers ID_ACK (2), an Ack with the last number
//    taken, so that the client can clean its send list;
//  - ID_ECHO (1): the same body comes back under the same id;
//  - ID_LOGIN (3): the connection belongs to the account from now on; ID_LOGIN_REPLY (4) tells the last
//    sequence number taken from it, also over earlier connections;
//  - ID_CHAT_SAY (5): ID_CHAT_MESSAGE (6) goes to every connected client;
//  - every `tickSeconds`, ID_NOTICE (7) goes to every connected client.
//
// The server numbers the frames it sends on each connection 1, 2, 3, … A frame length below 10 or
// above `maxFrameLength` closes the connection.
//
// Fault injection for tests: drop a connection after a number of frames, stall (read and write nothing),
// send any bytes (a frame with a hostile length), close half-way through a frame.
//
// One thread runs the sockets; every method is thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace devserver {

struct GameServerOptions {
    // Loopback address to listen on ("127.0.0.1" or "::1") and port (0: a free one).
    std::string address = "127.0.0.1";
    int port = 0;
    // Seconds between notices; 0 or less sends none.
    double tickSeconds = 5.0;
    std::uint32_t maxFrameLength = 16u << 20;
};

class GameServer {
public:
    // One frame the server received.
    struct Frame {
        int connection = 0;
        std::int64_t sn = 0;
        int id = 0;
        std::string body;
    };
    // A sequenced message the server took from an account.
    struct Taken {
        std::int64_t sn = 0;
        int id = 0;
        std::string body;
    };

    explicit GameServer(GameServerOptions options = {});
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Binds and starts the socket thread; throws std::runtime_error when it cannot listen.
    void Start();
    void Stop();
    int Port() const { return _port; }
    const std::string& Address() const { return _options.address; }

    // ---- what it has seen ----

    // Every frame received, in the order of arrival, over all connections.
    std::vector<Frame> Received() const;
    // The sequenced messages taken from `account`, in order.
    std::vector<Taken> TakenFrom(const std::string& account) const;
    // Connections accepted so far, and those open now.
    int ConnectionsAccepted() const;
    int ConnectionsOpen() const;
    // Waits until `done()` holds (it is checked whenever the server has received, accepted or closed
    // something), at most `timeout`; answers whether it holds.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) const;

    // ---- driving it ----

    // A frame with the next sequence number of each connection, to every connected client.
    void SendToAll(int id, const std::string& body);
    // Bytes as they are, to every connected client.
    void SendRawToAll(const std::string& bytes);
    // Closes the connection that receives the `frames`-th frame from now, once it has been handled and
    // before its answers go out; once.
    void DropAfterFrames(int frames);
    // While stalled the server reads nothing and writes nothing; what it would write waits.
    void SetStalled(bool stalled);
    // Sends every connected client the head and `bodyBytes` bytes of a frame that claims `claimed`
    // bytes after its length field, then closes the connections.
    void CloseMidFrame(std::uint32_t claimed, std::size_t bodyBytes);

    // The frame for a message, as the server writes it.
    static std::string MakeFrame(std::int64_t sn, int id, const std::string& body);

    struct Impl;

private:
    GameServerOptions _options;
    std::shared_ptr<Impl> _impl;
    int _port = -1;
};

}  // namespace devserver
