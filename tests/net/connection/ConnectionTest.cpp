// The connection against kestrel-devserver's game server on loopback: frames both ways, the per-frame
// hand-over and its pacing, confirmation and cleaning, the failures that become events (hostile lengths,
// a server that closes or floods, time-outs), large frames, lock objects replaced in traffic, IPv6, the
// login service pointing the client at the game server, and a reconnection that loses nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "ConnectionFixture.h"
#include "LocalServices.h"
#include "WebWait.h"
#include "engine/web/WebRequest.h"
#include "game.pb.h"
#include "launch/paths/AssetDataPath.h"
#include "net/codec/GameUtilsCodec.h"
#include "net/connection/IPv6Utils.h"

namespace {

using kestrel::testing::ConnectionTest;
using kestrel::testing::Received;
using kestrel::testing::ToBytes;
using namespace std::chrono_literals;

std::string Encode(const google::protobuf::Message& m) {
    return m.SerializeAsString();
}

TEST_F(ConnectionTest, MessagesTravelFramedBothWaysAndArriveWithTheirNumbersAndIds) {
    Listen();
    ConnectAndWait();
    EXPECT_EQ(events, std::vector<int>{0});
    EXPECT_TRUE(Socket().IsConnect());

    // An id above 65535 goes out as its low 16 bits: the server sees (and echoes) 1.
    Socket().Send(0, 65536 + game::ID_ECHO, ToBytes("abc"));
    ASSERT_TRUE(StepUntil([&] { return !messages.empty(); }));
    ASSERT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(server.Received()[0].id, game::ID_ECHO);
    EXPECT_EQ(server.Received()[0].sn, 0);
    EXPECT_EQ(server.Received()[0].body, "abc");
    EXPECT_EQ(messages[0].sn, 1);
    EXPECT_EQ(messages[0].id, game::ID_ECHO);
    EXPECT_EQ(messages[0].body, "abc");

    // L = 10 carries an empty body; ids read back unsigned.
    server.SendRawToAll(devserver::GameServer::MakeFrame(77, 65535, ""));
    server.SendRawToAll(devserver::GameServer::MakeFrame(-5, 40000, std::string("\0x\0", 3)));
    ASSERT_TRUE(StepUntil([&] { return messages.size() == 3; }));
    EXPECT_EQ(messages[1].sn, 77);
    EXPECT_EQ(messages[1].id, 65535);
    EXPECT_EQ(messages[1].body, "");
    EXPECT_EQ(messages[2].sn, -5);
    EXPECT_EQ(messages[2].id, 40000);
    EXPECT_EQ(messages[2].body, std::string("\0x\0", 3));
}

TEST_F(ConnectionTest, UnsequencedGoOnceSequencedStayUntilTheScriptsCleanThem) {
    std::int64_t acked = 0;
    Listen([&](const Received& m) {
        if (m.id == game::ID_ACK) {
            game::Ack ack;
            ASSERT_TRUE(ack.ParseFromString(m.body));
            acked = ack.ul_sn();
        }
    });
    ConnectAndWait();
    Socket().Send(7, 20, ToBytes("seven"));
    Socket().Send(0, 21, ToBytes("once"));
    Socket().Send(8, 20, ToBytes("eight"));
    Socket().Send(9, 20, ToBytes("nine"));
    world.Step();
    // The unsequenced message left the list as it went out; the sequenced ones stay, all sent.
    ASSERT_EQ(Socket().SendList().size(), 3u);
    EXPECT_EQ(Socket().SendIndex(), 3);
    ASSERT_TRUE(server.WaitFor([&] { return server.Received().size() == 4; }, 5s));

    // Later frames send nothing again.
    world.StepFrames(5);
    Socket().Send(0, game::ID_ECHO, ToBytes("marker"));
    ASSERT_TRUE(StepUntil([&] {
        return std::any_of(messages.begin(), messages.end(),
                           [](const Received& m) { return m.body == "marker"; });
    }));
    auto frames = server.Received();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[1].body, "once");
    EXPECT_EQ(frames[4].body, "marker");

    // ProtoClean(8) over the sent 7, 8, 9: only 9 is left, and the send position moves back by two.
    Socket().ProtoClean(8);
    ASSERT_EQ(Socket().SendList().size(), 1u);
    EXPECT_EQ(Socket().SendList()[0].UlSn(), 9);
    EXPECT_EQ(Socket().SendIndex(), 1);
    Socket().ProtoClean(42);  // no such message: nothing changes
    EXPECT_EQ(Socket().SendList().size(), 1u);

    // ProtoCount moves the position just past its message and always logs.
    Socket().Send(10, 20, ToBytes("ten"));
    Socket().ProtoCount(10);
    EXPECT_EQ(Socket().SendIndex(), 2);
    EXPECT_TRUE(world.Log().Contains(engine::LogType::Error, "ProtoCount 10"));
    Socket().ProtoCount(9);
    EXPECT_EQ(Socket().SendIndex(), 1);
    Socket().ProtoCount(99);
    EXPECT_EQ(Socket().SendIndex(), 1);

    // The server did not take 7 to 9 (its numbers start at 1), so it confirms 0.
    EXPECT_EQ(acked, 0);
    Socket().ProtoClean(0);
    EXPECT_TRUE(Socket().SendList().empty());
    EXPECT_EQ(Socket().SendIndex(), 0);
}

TEST_F(ConnectionTest, AtMostFiftyMessagesAFrameAreHandedOverAndFiftySent) {
    Listen();
    ConnectAndWait();
    // A frame's messages are recorded with the number of frames that ran before it.
    const int first = host->frames;
    for (int i = 0; i < 120; ++i) {
        server.SendToAll(30, "m" + std::to_string(i));
    }
    ASSERT_TRUE(WaitUntil([&] { return Socket().ReceivedCount() == 120; })) << Socket().ReceivedCount();
    world.StepFrames(3);
    ASSERT_EQ(messages.size(), 120u);
    std::vector<int> perFrame(3, 0);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].body, "m" + std::to_string(i));
        ++perFrame[static_cast<std::size_t>(messages[i].frame - first)];
    }
    EXPECT_EQ(perFrame, (std::vector<int>{50, 50, 20}));

    for (int i = 1; i <= 120; ++i) {
        Socket().Send(0, 31, ToBytes(std::to_string(i)));
    }
    std::vector<std::size_t> left;
    for (int f = 0; f < 3; ++f) {
        world.Step();
        left.push_back(Socket().SendList().size());
    }
    EXPECT_EQ(left, (std::vector<std::size_t>{70, 20, 0}));
    ASSERT_TRUE(server.WaitFor([&] { return server.Received().size() == 120; }, 5s));
    EXPECT_EQ(server.Received().back().body, "120");
}

TEST_F(ConnectionTest, EventsAreHandedOverOnEveryThirdFrame) {
    std::vector<int> eventFrames;
    Listen({}, [&](int) { eventFrames.push_back(host->frames); });
    ConnectAndWait();
    const int handOver = eventFrames.back();
    // Right after that hand-over the server closes: event 2 waits for the third frame.
    server.CloseMidFrame(100, 0);
    ASSERT_TRUE(WaitUntil([&] { return !Socket().PendingEvents().empty(); }));
    world.StepFrames(2);
    EXPECT_EQ(events, std::vector<int>{0});
    world.Step();
    EXPECT_EQ(events, (std::vector<int>{0, 2}));
    EXPECT_EQ(eventFrames.back(), handOver + 3);
    // The connection still counts as open until the scripts close it.
    EXPECT_TRUE(Socket().IsConnect());
}

TEST_F(ConnectionTest, FailuresOfTheSameKindBeforeAHandOverArriveAsOneEvent) {
    Listen();
    // Two connections, each closed by the server half-way through a frame, while no frame runs.
    for (int i = 1; i <= 2; ++i) {
        Socket().Connect();
        ASSERT_TRUE(server.WaitFor([&] { return server.ConnectionsOpen() == 1; }, 5s));
        ASSERT_TRUE(WaitUntil([&] { return Socket().IsConnect() && Socket().ReceiveThreadsRunning() == 1; }));
        server.CloseMidFrame(100, 20);
        ASSERT_TRUE(WaitUntil([&] { return Socket().ReceiveThreadsRunning() == 0; }));
    }
    EXPECT_EQ(Socket().PendingEvents(), (std::vector<int>{0, 2}));
    world.StepFrames(3);
    EXPECT_EQ(events, (std::vector<int>{0, 2}));
    std::size_t lines = 0;
    for (const auto& e : world.Log().Entries()) {
        lines += e.message.find("ClientSocket.ReceiveSorket: the server closed the connection") !=
                 std::string::npos;
    }
    EXPECT_EQ(lines, 2u);
}

TEST_F(ConnectionTest, HostileLengthsAndAClosedConnectionEndTheReceiveLoopWithEventTwo) {
    struct Case {
        std::string name;
        std::function<void()> fault;
        std::string logged;
    };
    const std::uint32_t bound = ClientSocket::Limits.maxFrameLength;
    auto head = [](std::uint32_t length) {
        return std::string{static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                           static_cast<char>(length >> 8), static_cast<char>(length)};
    };
    const Case cases[] = {
        {"L = 0", [&] { server.SendRawToAll(head(0)); }, "frame length 0 is outside 10 to 16777216"},
        {"L = 9", [&] { server.SendRawToAll(head(9) + std::string(9, 'x')); }, "frame length 9 is outside"},
        {"L above the bound", [&] { server.SendRawToAll(head(bound + 1)); },
         "frame length 16777217 is outside"},
        // 4 GiB would be reserved before a byte of it arrived if the length were trusted.
        {"L = 4294967295", [&] { server.SendRawToAll(head(0xFFFFFFFFu)); },
         "frame length 4294967295 is outside"},
        {"closed half-way", [&] { server.CloseMidFrame(110, 30); }, "the server closed the connection"},
        {"closed between frames",
         [&] {
             server.DropAfterFrames(1);
             Socket().Send(0, 45, ToBytes("last"));
         },
         "the server closed the connection"},
    };
    Listen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        messages.clear();
        world.Log().Clear();
        ConnectAndWait();
        // A whole frame before the fault still arrives.
        server.SendToAll(41, "before");
        c.fault();
        ASSERT_TRUE(StepUntil([&] { return Count(2) == 1; }));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].body, "before");
        EXPECT_TRUE(world.Log().Contains(engine::LogType::Error, "ClientSocket.ReceiveSorket: " + c.logged));
        Socket().Closed();
        EXPECT_FALSE(Socket().IsConnect());
    }
}

TEST_F(ConnectionTest, AServerThatFloodsPastThePendingBoundEndsTheConnection) {
    ClientSocket::Limits.maxPendingBytes = 64 * 1024;
    Listen();
    ConnectAndWait();
    // No frame runs while 200 messages of 1 KiB arrive: past 64 KiB the receive loop gives up.
    for (int i = 0; i < 200; ++i) {
        server.SendToAll(50, std::string(1024, static_cast<char>('a' + i % 26)));
    }
    ASSERT_TRUE(WaitUntil([&] { return Socket().ReceiveThreadsRunning() == 0; }));
    const std::size_t held = Socket().ReceivedCount();
    EXPECT_GT(held, 0u);
    EXPECT_LE(held * (1024 + sizeof(ReceiveProtoMsg)), 64u * 1024);
    ASSERT_TRUE(StepUntil([&] { return Count(2) == 1; }));
    EXPECT_TRUE(
        world.Log().Contains(engine::LogType::Error,
                             "ClientSocket.ReceiveSorket: received messages not yet handed over would hold "
                             "more than 65536 bytes"));
    // What was held is still handed over, in order.
    ASSERT_TRUE(StepUntil([&] { return messages.size() == held; }));
    for (std::size_t i = 0; i < held; ++i) {
        EXPECT_EQ(messages[i].body[0], static_cast<char>('a' + i % 26));
    }
    ASSERT_TRUE(server.WaitFor([&] { return server.ConnectionsOpen() == 0; }, 5s));
}

TEST_F(ConnectionTest, LargeFramesGoOutWholeAndInOrderAndComeBackWhole) {
    Listen();
    ConnectAndWait();
    // The server reads nothing for a while, so the large frames go out in many partial writes, with
    // small frames queued between them.
    server.SetStalled(true);
    std::vector<std::string> bodies;
    for (int i = 1; i <= 12; ++i) {
        std::string body =
            i % 3 == 0 ? std::string("small ") + std::to_string(i)
                       : std::string((3u << 20) + static_cast<unsigned>(i), static_cast<char>('A' + i));
        bodies.push_back(body);
        Socket().Send(i, 60, ToBytes(body));
    }
    world.StepFrames(3);
    EXPECT_EQ(Socket().SendIndex(), 12);
    server.SetStalled(false);
    ASSERT_TRUE(server.WaitFor([&] { return server.TakenFrom("#1").size() == 12; }, 20s));
    auto taken = server.TakenFrom("#1");
    for (std::size_t i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(taken[i].sn, static_cast<std::int64_t>(i + 1));
        EXPECT_TRUE(taken[i].body == bodies[i]) << "frame " << i + 1 << " differs";
    }

    // A frame larger than the receive buffer is read straight into its body; one at the bound is accepted.
    std::string big(ClientSocket::Limits.maxFrameLength - 10, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 7 + i / 4096);
    }
    messages.clear();
    server.SendToAll(61, big);
    server.SendToAll(62, "after");
    ASSERT_TRUE(StepUntil([&] {
        return std::count_if(messages.begin(), messages.end(),
                             [](const Received& m) { return m.id >= 61; }) == 2;
    }));
    auto it = std::find_if(messages.begin(), messages.end(), [](const Received& m) { return m.id == 61; });
    EXPECT_TRUE(it->body == big);
    EXPECT_EQ(std::next(it)->body, "after");
    EXPECT_EQ(Count(2), 0u);
}

TEST_F(ConnectionTest, ASilentServerTimesTheReceiveOut) {
    ClientSocket::Limits.receiveTimeoutMs = 200;
    Listen();
    ConnectAndWait();
    ASSERT_TRUE(StepUntil([&] { return Count(2) == 1; }));
    EXPECT_TRUE(world.Log().Contains(engine::LogType::Error,
                                     "ClientSocket.ReceiveSorket: receive: timed out after 200 ms"));
}

TEST_F(ConnectionTest, AConnectThatFailsRaisesEventOneOnlyWhileAnEarlierConnectionCountsAsOpen) {
    Listen();
    devserver::GameServer gone(Quiet());
    gone.Start();
    const int refused = gone.Port();
    gone.Stop();

    // A first attempt that fails: logged, no event.
    ServerConfig::Port = refused;
    Socket().Connect();
    ASSERT_TRUE(StepUntil([&] { return world.Log().Contains(engine::LogType::Error, "ConnectCallback:"); }));
    world.StepFrames(3);
    EXPECT_TRUE(events.empty());

    ServerConfig::Port = server.Port();
    ConnectAndWait();
    ServerConfig::Port = refused;
    Socket().Connect();
    ASSERT_TRUE(StepUntil([&] { return Count(1) == 1; }));
    EXPECT_EQ(events, (std::vector<int>{0, 1}));
}

TEST_F(ConnectionTest, ClosedEndsTheConnectionQuietlyAndOnDestroyForgetsEverything) {
    Listen();
    ConnectAndWait();
    Socket().Closed();
    ASSERT_TRUE(server.WaitFor([&] { return server.ConnectionsOpen() == 0; }, 5s));
    ASSERT_TRUE(WaitUntil([&] { return Socket().ReceiveThreadsRunning() == 0; }));
    // Messages queued while closed stay for a later connection.
    Socket().Send(1, 70, ToBytes("later"));
    Socket().Send(0, 70, ToBytes("later too"));
    world.StepFrames(6);
    EXPECT_EQ(events, std::vector<int>{0});
    EXPECT_FALSE(world.Log().Contains("ReceiveSorket"));
    EXPECT_EQ(Socket().SendList().size(), 2u);

    ConnectAndWait();
    ASSERT_TRUE(server.WaitFor([&] { return server.Received().size() == 2; }, 5s));
    EXPECT_EQ(server.Received()[0].body, "later");
    EXPECT_EQ(server.Received()[1].body, "later too");

    server.SendToAll(71, "dropped");
    ASSERT_TRUE(WaitUntil([&] { return Socket().ReceivedCount() > 0; }));
    const std::size_t before = messages.size();
    Socket().OnDestroy();
    EXPECT_FALSE(Socket().IsConnect());
    EXPECT_EQ(Socket().ReceivedCount(), 0u);
    EXPECT_TRUE(Socket().SendList().empty());
    EXPECT_EQ(Socket().SendIndex(), 0);
    world.StepFrames(3);
    EXPECT_EQ(messages.size(), before);
}

TEST_F(ConnectionTest, AFailingCallbackIsLoggedAndTheNextMessageStillArrives) {
    Listen([&](const Received& m) {
        if (m.body == "bad") {
            throw std::runtime_error("script error in dispatch");
        }
        if (m.body == "stop") {
            Socket().OnDestroy();
        }
    });
    ConnectAndWait();
    server.SendToAll(80, "bad");
    server.SendToAll(80, "good");
    ASSERT_TRUE(StepUntil([&] { return messages.size() == 2; }));
    EXPECT_EQ(messages[1].body, "good");
    EXPECT_TRUE(world.Log().Contains(engine::LogType::Error, "ClientSocket.Run: script error in dispatch"));

    // A callback that ends everything: the rest of that frame's messages go nowhere.
    server.SendToAll(80, "stop");
    server.SendToAll(80, "never");
    ASSERT_TRUE(WaitUntil([&] { return Socket().ReceivedCount() == 2; }));
    world.StepFrames(2);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2].body, "stop");
}

TEST_F(ConnectionTest, LockObjectsReplacedInTrafficLoseAndDuplicateNothing) {
    Listen();
    ConnectAndWait();
    constexpr int kMessages = 3000;
    std::thread flood([&] {
        for (int i = 0; i < kMessages; ++i) {
            server.SendToAll(90, std::to_string(i));
        }
    });
    // Replaced while the receive thread appends: fresh objects, and the objects of the other lists.
    for (int i = 0; messages.size() < kMessages && i < 5000; ++i) {
        switch (i % 4) {
            case 0:
                ClientSocket::RecLocker.Set(std::make_shared<LockObject>());
                break;
            case 1:
                ClientSocket::RecLocker.Set(ClientSocket::EventLocker.Get());
                break;
            case 2:
                ClientSocket::EventLocker.Set(ClientSocket::SendLocker.Get());
                break;
            default:
                ClientSocket::SendLocker.Set(std::make_shared<LockObject>());
                break;
        }
        Socket().Send(0, game::ID_ECHO, ToBytes("e"));
        world.Step();
        Socket().WaitForActivity(1ms);
    }
    flood.join();
    ASSERT_TRUE(StepUntil([&] {
        return std::count_if(messages.begin(), messages.end(),
                             [](const Received& m) { return m.id == 90; }) == kMessages;
    }));
    int next = 0;
    for (const Received& m : messages) {
        if (m.id == 90) {
            EXPECT_EQ(m.body, std::to_string(next));
            ++next;
        }
    }
    EXPECT_EQ(Count(2), 0u);
}

TEST_F(ConnectionTest, TheLoginServicePointsTheClientAtTheGameServer) {
    kestrel::testing::LocalServices services;
    services.TrustAuthority();
    ServerConfig::Ip.clear();
    ServerConfig::Port = 0;
    auto request =
        engine::WebRequest::Get(services.Server().HttpUrl() + "/login/getLoginParams?plat_id=1&ditch_id=1");
    request->SendWebRequest();
    ASSERT_TRUE(kestrel::testing::StepUntil(world, [&] { return request->IsDone(); }));
    const std::string answer = request->Text();
    ServerConfig::ChangeServerInfo(GameUtils::GetJson("Ip", answer),
                                   std::stoi(GameUtils::GetJson("Port", answer)));
    EXPECT_EQ(ServerConfig::Port, services.Server().GamePort());

    Listen();
    ConnectAndWait(services.Server().Game());
    Socket().Send(0, game::ID_ECHO, ToBytes("through the login service"));
    ASSERT_TRUE(StepUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages[0].body, "through the login service");
    EXPECT_EQ(services.Server().Game()->ConnectionsAccepted(), 1);
}

// On the phones the platform may answer an IPv6 address for an IPv6-only network.
class ConnectionOverIPv6Test : public ConnectionTest {
protected:
    ConnectionOverIPv6Test() : ConnectionTest(V6()) {}
    static devserver::GameServerOptions V6() {
        auto o = Quiet();
        o.address = "::1";
        return o;
    }
};

TEST_F(ConnectionOverIPv6Test, TheIPv6AnswerOfThePlatformIsUsedOnlyOnIOS) {
    Listen();
    ServerConfig::Ip = "game.example";
    std::vector<std::string> asked;
    IPv6Utils::SetPlatformLookup([&](const std::string& host, const std::string& port) {
        asked.push_back(host + " " + port);
        return std::string("::1&&ipv6");
    });
    AssetDataPath::OS = OperatingSystem::IOS;
    ConnectAndWait();
    EXPECT_EQ(asked, std::vector<std::string>{"game.example " + std::to_string(server.Port())});
    Socket().Send(0, game::ID_ECHO, ToBytes("v6"));
    ASSERT_TRUE(StepUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages[0].body, "v6");

    // Elsewhere the platform is not asked; a failing lookup leaves IPv4 (which "::1" is not).
    asked.clear();
    AssetDataPath::OS = OperatingSystem::ANDROID;
    ServerConfig::Ip = "::1";
    Socket().Connect();
    ASSERT_TRUE(StepUntil([&] { return Count(1) == 1; }));
    EXPECT_TRUE(asked.empty());
    AssetDataPath::OS = OperatingSystem::IOS;
    IPv6Utils::SetPlatformLookup([](const std::string&, const std::string&) -> std::string {
        throw std::runtime_error("no NAT64 prefix");
    });
    world.Log().Clear();
    Socket().Connect();
    ASSERT_TRUE(StepUntil([&] { return world.Log().Contains(engine::LogType::Error, "ConnectCallback:"); }));
    EXPECT_TRUE(world.Log().Contains(engine::LogType::Error, "no NAT64 prefix"));
}

// The reconnection: 1,000 sequenced messages; the server drops the connection part-way; the client,
// acting as the scripts do, cleans what the server confirms, reconnects, logs in again, renumbers what
// is left after the server's last number and sends it again. The server ends with every body once, in
// order.
TEST_F(ConnectionTest, AReconnectionLosesAndRepeatsNothing) {
    constexpr int kMessages = 1000;
    const std::string account = "hero";
    auto login = [&] {
        game::Login l;
        l.set_account(account);
        Socket().Send(0, game::ID_LOGIN, ToBytes(Encode(l)));
    };
    int logins = 0;
    std::int64_t revised = -1;
    bool loggedIn = false;
    Listen(
        [&](const Received& m) {
            if (m.id == game::ID_ACK) {
                game::Ack ack;
                ASSERT_TRUE(ack.ParseFromString(m.body));
                if (ack.ul_sn() > 0) {
                    Socket().ProtoClean(static_cast<int>(ack.ul_sn()));
                }
            } else if (m.id == game::ID_LOGIN_REPLY) {
                game::LoginReply reply;
                ASSERT_TRUE(reply.ParseFromString(m.body));
                ++logins;
                loggedIn = true;
                if (logins > 1) {
                    revised = Socket().ReconnectionRevise(reply.last_ul_sn());
                }
            }
        },
        [&](int code) {
            // A failure reported once more while the reconnection is under way changes nothing.
            if (code == 2 && loggedIn) {
                loggedIn = false;
                Socket().Closed();
                Socket().Connect();
            } else if (code == 0) {
                // Nothing old goes out before the server has said what it has.
                auto list = Socket().SendList();
                if (!list.empty()) {
                    Socket().ProtoCount(static_cast<int>(list.back().UlSn()));
                }
                login();
            }
        });
    ConnectAndWait();
    ASSERT_TRUE(StepUntil([&] { return loggedIn; }));
    server.DropAfterFrames(400);
    for (int i = 1; i <= kMessages; ++i) {
        Socket().Send(i, 100, ToBytes("message " + std::to_string(i)));
    }
    ASSERT_TRUE(StepUntil([&] { return server.TakenFrom(account).size() == kMessages; }, 3000));
    EXPECT_EQ(server.ConnectionsAccepted(), 2) << ::testing::PrintToString(events);
    EXPECT_EQ(logins, 2);
    EXPECT_EQ(revised, kMessages);

    auto taken = server.TakenFrom(account);
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_EQ(taken[static_cast<std::size_t>(i)].body, "message " + std::to_string(i + 1));
        ASSERT_EQ(taken[static_cast<std::size_t>(i)].sn, i + 1);
    }
    // The confirmations empty the send list.
    ASSERT_TRUE(StepUntil([&] { return Socket().SendList().empty(); }));
}

}  // namespace
