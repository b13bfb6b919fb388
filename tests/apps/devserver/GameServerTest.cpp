// kestrel-devserver's game server, spoken to over plain sockets: login and the last number it has taken,
// chat to every connected client, notices, the sequence rule with its confirmations, and a client frame
// with a hostile length.
#include <gtest/gtest.h>

#include <future>

#include "GameServer.h"
#include "engine/net/TcpSocket.h"
#include "game.pb.h"

namespace {

using devserver::GameServer;
using engine::net::AddressFamily;
using engine::net::SocketError;
using engine::net::TcpSocket;

// One decoded frame. Next fills sn from the eight bytes after the length, id from the following
// two, and body with what is left, which may be empty or hold zero bytes.
struct Frame {
    std::int64_t sn;
    int id;
    std::string body;
};

// One client: frames out with the server's own framing, frames in read whole.
class Client {
public:
    explicit Client(int port) : _socket(TcpSocket::Create(AddressFamily::InterNetwork)) {
        // Bounds the blocking reads, so that Next and Closed do not wait without limit on a silent
        // server.
        _socket->SetReceiveTimeout(5000);
        std::promise<bool> done;
        // The callback refers to the local promise, which stays alive because the constructor
        // blocks on its future below.
        _socket->BeginConnect("127.0.0.1", port, [&](TcpSocket&, const SocketError* error) {
            done.set_value(error == nullptr);
        });
        EXPECT_TRUE(done.get_future().get());
    }
    void Send(std::int64_t sn, int id, const std::string& body) {
        std::string frame = GameServer::MakeFrame(sn, id, body);
        _socket->BeginSend(std::vector<std::uint8_t>(frame.begin(), frame.end()));
    }
    void SendRaw(const std::string& bytes) {
        // Sends the bytes without framing, so a test can send a length with nothing after it.
        _socket->BeginSend(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    // The next frame; one of `id` when given (others are skipped).
    Frame Next(int id = -1) {
        // Frames with another id are consumed and dropped, so a caller cannot ask for them later.
        for (;;) {
            std::string head = Read(4);
            // The length is big-endian: 0, 0, 4, 1 gives 1025. Each char becomes unsigned first,
            // as a signed one from 0x80 up would spread its sign bit over the higher bytes.
            const std::uint32_t length = (std::uint32_t{static_cast<std::uint8_t>(head[0])} << 24) |
                                         (std::uint32_t{static_cast<std::uint8_t>(head[1])} << 16) |
                                         (std::uint32_t{static_cast<std::uint8_t>(head[2])} << 8) |
                                         static_cast<std::uint8_t>(head[3]);
            // The length leaves out its own four bytes but counts the ten of sn and id, so an
            // empty body has length 10.
            std::string rest = Read(length);
            std::uint64_t sn = 0;
            for (int i = 0; i < 8; ++i) {
                sn = (sn << 8) | static_cast<std::uint8_t>(rest[static_cast<std::size_t>(i)]);
            }
            Frame f{static_cast<std::int64_t>(sn),
                    (static_cast<std::uint8_t>(rest[8]) << 8) | static_cast<std::uint8_t>(rest[9]),
                    rest.substr(10)};
            if (id < 0 || f.id == id) {
                return f;
            }
        }
    }
    // True once the server has closed the connection.
    bool Closed() {
        std::uint8_t byte = 0;
        try {
            // Zero bytes mean an orderly close. A byte that was still waiting would make this
            // answer false.
            return _socket->Receive(&byte, 1) == 0;
        } catch (const SocketError&) {
            return true;
        }
    }

private:
    // Receive may return fewer bytes than asked for, so the loop collects pieces until size is
    // reached. A size of zero returns at once.
    std::string Read(std::size_t size) {
        std::string out(size, '\0');
        std::size_t off = 0;
        while (off < size) {
            std::size_t n = _socket->Receive(reinterpret_cast<std::uint8_t*>(out.data()) + off, size - off);
            // Without this check a closed connection would keep the loop running forever, as off
            // would no longer grow.
            if (n == 0) {
                throw std::runtime_error("the server closed the connection");
            }
            off += n;
        }
        return out;
    }
    std::shared_ptr<TcpSocket> _socket;
};

std::string Login(const std::string& account) {
    game::Login l;
    l.set_account(account);
    return l.SerializeAsString();
}

// EXPECT is used because ASSERT needs a void function; a body that does not parse fails the test
// but still returns a number.
std::int64_t AckOf(const Frame& f) {
    game::Ack ack;
    EXPECT_TRUE(ack.ParseFromString(f.body));
    return ack.ul_sn();
}

TEST(GameServer, LogsInChatsToEveryoneAndSendsNotices) {
    devserver::GameServerOptions options;
    options.tickSeconds = 0.05;
    GameServer server(options);
    server.Start();
    Client a(server.Port());
    // This client never logs in, yet the chat below must reach it too.
    Client b(server.Port());

    a.Send(0, game::ID_LOGIN, Login("alice"));
    game::LoginReply reply;
    Frame f = a.Next(game::ID_LOGIN_REPLY);
    ASSERT_TRUE(reply.ParseFromString(f.body));
    EXPECT_EQ(reply.account(), "alice");
    EXPECT_EQ(reply.last_ul_sn(), 0);
    EXPECT_EQ(f.sn, 1);  // the server numbers what it sends on each connection

    game::ChatSay say;
    say.set_text("hi all");
    a.Send(0, game::ID_CHAT_SAY, say.SerializeAsString());
    // Each client has its own socket, so b's frame simply waits while a is read.
    for (Client* c : {&a, &b}) {
        game::ChatMessage chat;
        ASSERT_TRUE(chat.ParseFromString(c->Next(game::ID_CHAT_MESSAGE).body));
        EXPECT_EQ(chat.from(), "alice");
        EXPECT_EQ(chat.text(), "hi all");
    }
    for (Client* c : {&a, &b}) {
        game::Notice notice;
        // Waiting for the chat may have skipped earlier notices, so the count has only a lower
        // bound.
        ASSERT_TRUE(notice.ParseFromString(c->Next(game::ID_NOTICE).body));
        EXPECT_GE(notice.count(), 1);
    }
    // The explicit size keeps the leading zero byte, which would otherwise end the string at once.
    b.Send(0, game::ID_ECHO, std::string("\0echo\xff", 6));
    EXPECT_EQ(b.Next(game::ID_ECHO).body, std::string("\0echo\xff", 6));
}

TEST(GameServer, TakesSequencedMessagesOnlyInOrderAndConfirmsTheLastOneTaken) {
    GameServer server(devserver::GameServerOptions{"127.0.0.1", 0, 0});
    server.Start();
    {
        Client a(server.Port());
        a.Send(0, game::ID_LOGIN, Login("bob"));
        a.Next(game::ID_LOGIN_REPLY);
        // 1 and 2 are taken, the second 2 is a repeat, 4 leaves a gap after 2, and 3 is next in
        // order. Refused messages are confirmed too, with the last number taken.
        const std::int64_t sent[] = {1, 2, 2, 4, 3};
        const std::int64_t acks[] = {1, 2, 2, 2, 3};
        for (std::size_t i = 0; i < 5; ++i) {
            // The body carries the index, not the number, which tells the two messages numbered 2
            // apart. Waiting for each confirmation before the next send pairs them up.
            a.Send(sent[i], 40, "body " + std::to_string(i));
            EXPECT_EQ(AckOf(a.Next(game::ID_ACK)), acks[i]) << "after " << sent[i];
        }
    }
    auto taken = server.TakenFrom("bob");
    // Indexes 0, 1 and 4 were taken. ASSERT stops the test before the elements are read if the
    // size is wrong.
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].body, "body 0");
    EXPECT_EQ(taken[1].body, "body 1");
    EXPECT_EQ(taken[2].body, "body 4");

    // A later connection of the account learns where it stands.
    Client again(server.Port());
    again.Send(0, game::ID_LOGIN, Login("bob"));
    game::LoginReply reply;
    ASSERT_TRUE(reply.ParseFromString(again.Next(game::ID_LOGIN_REPLY).body));
    // The number belongs to the account, so it outlives the connection closed at the end of the
    // block above.
    EXPECT_EQ(reply.last_ul_sn(), 3);
}

TEST(GameServer, AFrameWithAHostileLengthClosesThatConnectionOnly) {
    GameServer server(devserver::GameServerOptions{"127.0.0.1", 0, 0, 1024});
    server.Start();
    Client good(server.Port());
    // 9 is one less than the ten bytes of sn and id; 1025 is one more than the 1024 in the
    // options.
    for (std::uint32_t length : {9u, 1025u}) {
        Client bad(server.Port());
        // No body follows, so the server has to refuse on the length alone.
        bad.SendRaw(std::string{static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                                static_cast<char>(length >> 8), static_cast<char>(length)});
        EXPECT_TRUE(bad.Closed()) << length;
    }
    good.Send(0, game::ID_ECHO, "still here");
    EXPECT_EQ(good.Next(game::ID_ECHO).body, "still here");
    // The server may register the closes a little later, hence the wait. The accepted count still
    // includes both bad clients.
    EXPECT_TRUE(server.WaitFor([&] { return server.ConnectionsOpen() == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(server.ConnectionsAccepted(), 3);
}

}  // namespace
