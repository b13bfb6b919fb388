// The engine's TCP socket against a plain blocking peer on loopback: connecting by name and by address
// over IPv4 and IPv6, the failures a connect reports, sends that go out whole and in order however the
// kernel splits them, the send and receive time-outs, and a close that wakes a blocked receive.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>

#include "engine/net/TcpSocket.h"

namespace {

using engine::net::AddressFamily;
using engine::net::SocketError;
using engine::net::TcpSocket;

// A listening socket on loopback and the one connection it accepts, read and written with blocking calls.
class Peer {
public:
    explicit Peer(bool v6 = false) {
        _listen = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (v6) {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
            ::bind(_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        } else {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        ::listen(_listen, 4);
        sockaddr_storage bound{};
        socklen_t size = sizeof bound;
        ::getsockname(_listen, reinterpret_cast<sockaddr*>(&bound), &size);
        _port = v6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                   : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    }
    ~Peer() {
        if (_conn >= 0) {
            ::close(_conn);
        }
        ::close(_listen);
    }

    int Port() const { return _port; }
    void Accept() { _conn = ::accept(_listen, nullptr, nullptr); }
    void Write(const std::string& bytes) {
        std::size_t off = 0;
        while (off < bytes.size()) {
            ssize_t n = ::send(_conn, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            ASSERT_GT(n, 0);
            off += static_cast<std::size_t>(n);
        }
    }
    std::string Read(std::size_t size) {
        std::string out(size, '\0');
        std::size_t off = 0;
        while (off < size) {
            ssize_t n = ::recv(_conn, out.data() + off, size - off, 0);
            if (n <= 0) {
                out.resize(off);
                return out;
            }
            off += static_cast<std::size_t>(n);
        }
        return out;
    }
    void CloseConnection() {
        ::close(_conn);
        _conn = -1;
    }
    // A port nothing listens on: this one, once the peer is gone.
    int Release() {
        ::close(_listen);
        _listen = ::socket(AF_INET, SOCK_STREAM, 0);
        return _port;
    }

private:
    int _listen = -1;
    int _conn = -1;
    int _port = 0;
};

// Connects `s` and waits for the completion; answers the failure's kind, or nullopt for success.
std::optional<SocketError::Kind> ConnectAndWait(TcpSocket& s, const std::string& host, int port,
                                                std::string* message = nullptr) {
    std::promise<std::optional<SocketError::Kind>> result;
    s.BeginConnect(host, port, [&](TcpSocket& self, const SocketError* error) {
        EXPECT_EQ(&self, &s);
        if (error && message) {
            *message = error->what();
        }
        result.set_value(error ? std::optional(error->GetKind()) : std::nullopt);
    });
    return result.get_future().get();
}

std::string ReceiveExactly(TcpSocket& s, std::size_t size) {
    std::string out(size, '\0');
    std::size_t off = 0;
    while (off < size) {
        std::size_t n = s.Receive(reinterpret_cast<std::uint8_t*>(out.data()) + off, size - off);
        if (n == 0) {
            break;
        }
        off += n;
    }
    out.resize(off);
    return out;
}

TEST(TcpSocket, ConnectsByNameAndAddressOverBothFamiliesAndCarriesBytesBothWays) {
    struct Case {
        bool v6;
        const char* host;
    };
    for (const Case& c : {Case{false, "127.0.0.1"}, Case{false, "localhost"}, Case{true, "::1"}}) {
        SCOPED_TRACE(c.host);
        Peer peer(c.v6);
        auto s = TcpSocket::Create(c.v6 ? AddressFamily::InterNetworkV6 : AddressFamily::InterNetwork);
        EXPECT_FALSE(s->Connected());
        std::thread accept([&] { peer.Accept(); });
        ASSERT_EQ(ConnectAndWait(*s, c.host, peer.Port()), std::nullopt);
        accept.join();
        EXPECT_TRUE(s->Connected());

        std::promise<void> sent;
        s->SetSendCompletion([&](TcpSocket&, const SocketError* error) {
            EXPECT_EQ(error, nullptr);
            sent.set_value();
        });
        s->BeginSend({'p', 'i', 'n', 'g'});
        sent.get_future().get();
        EXPECT_EQ(peer.Read(4), "ping");
        peer.Write("pong");
        EXPECT_EQ(ReceiveExactly(*s, 4), "pong");

        // The peer's end of the stream reads as 0, not as a failure.
        peer.CloseConnection();
        std::uint8_t byte = 0;
        EXPECT_EQ(s->Receive(&byte, 1), 0u);
    }
}

TEST(TcpSocket, ConnectFailuresArriveAtTheCompletionWithTheirKind) {
    Peer gone;
    const int refused = gone.Release();
    struct Case {
        AddressFamily family;
        std::string host;
        int port;
        SocketError::Kind kind;
    };
    const Case cases[] = {
        {AddressFamily::InterNetwork, "127.0.0.1", refused, SocketError::Kind::System},
        {AddressFamily::InterNetwork, "no-such-host.invalid", 5200, SocketError::Kind::Resolve},
        // An IPv6 address is no address of an IPv4 socket.
        {AddressFamily::InterNetwork, "::1", 5200, SocketError::Kind::Resolve},
        {AddressFamily::InterNetwork, "127.0.0.1", 70000, SocketError::Kind::System},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
        auto s = TcpSocket::Create(c.family);
        std::string message;
        EXPECT_EQ(ConnectAndWait(*s, c.host, c.port, &message), c.kind) << message;
        EXPECT_FALSE(message.empty());
        EXPECT_FALSE(s->Connected());
        EXPECT_THROW(s->BeginSend({1}), SocketError);
    }
    auto s = TcpSocket::Create(AddressFamily::InterNetwork);
    s->Close();
    EXPECT_THROW(s->BeginConnect("127.0.0.1", 1, nullptr), SocketError);
}

TEST(TcpSocket, SendsGoOutWholeAndInOrderWhateverTheKernelTakesAtOnce) {
    Peer peer;
    auto s = TcpSocket::Create(AddressFamily::InterNetwork);
    std::thread accept([&] { peer.Accept(); });
    ASSERT_EQ(ConnectAndWait(*s, "127.0.0.1", peer.Port()), std::nullopt);
    accept.join();

    std::mutex m;
    std::condition_variable cv;
    int completed = 0;
    s->SetSendCompletion([&](TcpSocket&, const SocketError* error) {
        EXPECT_EQ(error, nullptr);
        std::lock_guard lock(m);
        ++completed;
        cv.notify_all();
    });
    // Sends far larger than the socket buffers, begun while the peer reads nothing: each takes many
    // partial writes, and small ones queued between them must not slip into their middle.
    std::string expected;
    constexpr int kSends = 12;
    for (int i = 0; i < kSends; ++i) {
        std::vector<std::uint8_t> bytes(i % 2 == 0 ? (3u << 20) + 17 : 5, static_cast<std::uint8_t>('a' + i));
        expected.append(bytes.begin(), bytes.end());
        s->BeginSend(std::move(bytes));
    }
    EXPECT_GT(s->PendingSendBytes(), 0u);
    EXPECT_EQ(peer.Read(expected.size()), expected);
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return completed == kSends; });
    EXPECT_EQ(s->PendingSendBytes(), 0u);
}

TEST(TcpSocket, TimeOutsEndASendOrReceiveThatMakesNoProgress) {
    Peer peer;
    auto s = TcpSocket::Create(AddressFamily::InterNetwork);
    s->SetReceiveTimeout(100);
    s->SetSendTimeout(100);
    std::thread accept([&] { peer.Accept(); });
    ASSERT_EQ(ConnectAndWait(*s, "127.0.0.1", peer.Port()), std::nullopt);
    accept.join();

    std::uint8_t byte = 0;
    try {
        s->Receive(&byte, 1);
        ADD_FAILURE() << "a receive without data returned";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.GetKind(), SocketError::Kind::TimedOut);
        EXPECT_NE(std::string(e.what()).find("timed out after 100 ms"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(s->Connected());

    // A peer that never reads: the send fails once the buffers are full and stay full, which closes the
    // socket; the send queued behind it fails as closed, without a byte written.
    auto t = TcpSocket::Create(AddressFamily::InterNetwork);
    t->SetSendTimeout(100);
    Peer silent;
    std::thread accept2([&] { silent.Accept(); });
    ASSERT_EQ(ConnectAndWait(*t, "127.0.0.1", silent.Port()), std::nullopt);
    accept2.join();
    std::promise<std::vector<SocketError::Kind>> kinds;
    std::vector<SocketError::Kind> seen;
    t->SetSendCompletion([&](TcpSocket&, const SocketError* error) {
        ASSERT_NE(error, nullptr);
        seen.push_back(error->GetKind());
        if (seen.size() == 2) {
            kinds.set_value(seen);
        }
    });
    t->BeginSend(std::vector<std::uint8_t>(64u << 20, 7));
    t->BeginSend({1, 2, 3});
    EXPECT_EQ(kinds.get_future().get(),
              (std::vector<SocketError::Kind>{SocketError::Kind::TimedOut, SocketError::Kind::Closed}));
    EXPECT_FALSE(t->Connected());
    EXPECT_TRUE(t->IsClosed());
}

TEST(TcpSocket, CloseWakesABlockedReceiveOnAnotherThread) {
    Peer peer;
    auto s = TcpSocket::Create(AddressFamily::InterNetwork);
    std::thread accept([&] { peer.Accept(); });
    ASSERT_EQ(ConnectAndWait(*s, "127.0.0.1", peer.Port()), std::nullopt);
    accept.join();

    std::promise<void> entered;
    auto receiving = std::async(std::launch::async, [&] {
        entered.set_value();
        std::uint8_t byte = 0;
        try {
            s->Receive(&byte, 1);
        } catch (const SocketError& e) {
            return e.GetKind();
        }
        return SocketError::Kind::System;
    });
    entered.get_future().get();
    s->Close();
    EXPECT_EQ(receiving.get(), SocketError::Kind::Closed);
    EXPECT_TRUE(s->IsClosed());
    EXPECT_FALSE(s->Connected());
    EXPECT_THROW(s->BeginSend({1}), SocketError);
    // The peer sees the connection end.
    EXPECT_EQ(peer.Read(1), "");
}

}  // namespace
