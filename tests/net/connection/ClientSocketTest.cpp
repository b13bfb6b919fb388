// The connection's records and lists without a server: the frame a message goes out in, a received frame
// read back, the renumbering after a reconnection, the lock objects that scripts may replace while other
// threads use them, and the singleton rule.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/testing/World.h"
#include "net/connection/ClientSocket.h"
#include "net/connection/IPv6Utils.h"
#include "net/connection/LockSlot.h"
#include "net/connection/ReceiveProtoMsg.h"
#include "net/connection/SendProtoMsg.h"

namespace {

using EventUtils::Bytes;

TEST(SendProtoMsg, FramesTheBodyBehindLengthSequenceNumberAndTheLow16BitsOfTheId) {
    struct Case {
        std::int64_t sn;
        int protoId;
        Bytes body;
        Bytes frame;
    };
    const Case cases[] = {
        {5,
         1001,
         {0xAA, 0xBB, 0xCC},
         {0x00, 0x00, 0x00, 0x0D, 0, 0, 0, 0, 0, 0, 0, 0x05, 0x03, 0xE9, 0xAA, 0xBB, 0xCC}},
        // Above 65535 only the low 16 bits go out.
        {0, 65536 + 1001, {}, {0x00, 0x00, 0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0xE9}},
        {-2,
         -1,
         {0x01},
         {0x00, 0x00, 0x00, 0x0B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0x01}},
        {0x0102030405060708, 0x12345, {}, {0x00, 0x00, 0x00, 0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 0x23, 0x45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sn);
        EXPECT_EQ(SendProtoMsg(c.sn, c.protoId, c.body).SendStream(), c.frame);
    }
    SendProtoMsg msg(7, 1, {});
    msg.SetUlSn(9);
    EXPECT_EQ(msg.SendStream()[11], 9);
}

TEST(ReceiveProtoMsg, ReadsSequenceNumberUnsignedIdAndBodyFromTheBytesAfterTheLength) {
    ReceiveProtoMsg empty(Bytes{0, 0, 0, 0, 0, 0, 0, 42, 0x03, 0xE9});
    EXPECT_EQ(empty.DlSn(), 42);
    EXPECT_EQ(empty.ProtoId(), 1001);
    EXPECT_TRUE(empty.Bytes().empty());

    ReceiveProtoMsg full(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 'h', 'i'});
    EXPECT_EQ(full.DlSn(), -1);
    EXPECT_EQ(full.ProtoId(), 65534);
    EXPECT_EQ(full.Bytes(), (Bytes{'h', 'i'}));

    EXPECT_THROW(ReceiveProtoMsg(Bytes(9, 0)), std::invalid_argument);

    const Bytes b{0x80, 0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(ReceiveProtoMsg::ReadBytesInt(b, 1, 2), 0x0102);
    EXPECT_EQ(ReceiveProtoMsg::ReadBytesInt(b, 0, 4), static_cast<int>(0x80010203u));
    EXPECT_EQ(ReceiveProtoMsg::ReadBytesLong(b, 0, 5), 0x8001020304);
    EXPECT_EQ(ReceiveProtoMsg::ReadBytesLong(b, 3, 0), 0);
    EXPECT_EQ(ReceiveProtoMsg::ReadBytesInt(b, 3, -1), 0);
    EXPECT_THROW(ReceiveProtoMsg::ReadBytesLong(b, 3, 3), std::out_of_range);
    EXPECT_THROW(ReceiveProtoMsg::ReadBytesInt(b, -1, 2), std::out_of_range);
}

class SendListTest : public ::testing::Test {
protected:
    std::vector<std::int64_t> Numbers() {
        std::vector<std::int64_t> out;
        for (const auto& m : ClientSocket::GetInstance().SendList()) {
            out.push_back(m.UlSn());
        }
        return out;
    }
    engine::testing::World world;
};

TEST_F(SendListTest, ReconnectionReviseKeepsTheUnconfirmedAfterTheNumberAndRenumbersThem) {
    struct Case {
        std::vector<std::int64_t> sent;
        std::vector<std::int64_t> revise;
        std::int64_t ul;
        std::vector<std::int64_t> kept;
        std::int64_t answer;
    };
    const Case cases[] = {
        {{7, 8, 9, 10}, {10}, 8, {9}, 9},
        // Unsequenced messages never survive; gaps close up.
        {{0, 12, 0, 15, 20}, {}, 10, {11, 12, 13}, 13},
        {{3, 4}, {}, 4, {}, 4},
        {{}, {}, 0, {}, 0},
    };
    for (const Case& c : cases) {
        auto& socket = ClientSocket::GetInstance();
        socket.ProtoClean(0);
        for (std::int64_t sn : c.sent) {
            socket.Send(sn, 1, {static_cast<std::uint8_t>(sn)});
        }
        socket.ReconnectionReviseProto(c.revise);
        EXPECT_EQ(socket.ReconnectionRevise(c.ul), c.answer);
        EXPECT_EQ(Numbers(), c.kept);
        EXPECT_EQ(socket.SendIndex(), 0);
    }
    // The bodies travel with their messages.
    auto& socket = ClientSocket::GetInstance();
    socket.ProtoClean(0);
    socket.Send(5, 1, {'a'});
    socket.Send(6, 1, {'b'});
    socket.ReconnectionReviseProto({});
    socket.ReconnectionRevise(5);
    ASSERT_EQ(socket.SendList().size(), 1u);
    EXPECT_EQ(socket.SendList()[0].GetBytes(), (Bytes{'b'}));
}

TEST_F(SendListTest, LogBytesWritesTheDecimalValuesWithoutSeparators) {
    ClientSocket::LogBytes({1, 2, 255, 0});
    EXPECT_TRUE(world.Log().Contains(engine::LogType::Error, "122550"));
}

TEST_F(SendListTest, ASecondConnectionObjectIsRefused) {
    ClientSocket& first = ClientSocket::GetInstance();
    EXPECT_EQ(&ClientSocket::GetInstance(), &first);
    try {
        ClientSocket second;
        ADD_FAILURE() << "a second instance was made";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "单件实例错误");
    }
}

TEST(IPv6Utils, AnswersTheHostAsIPv4UnlessThePlatformKnowsBetter) {
    engine::testing::World world;
    EXPECT_EQ(IPv6Utils::GetIPv6("game.example", "5200"), "game.example&&ipv4");
    IPv6Utils::SetPlatformLookup([](const std::string& host, const std::string& port) {
        return "64:ff9b::" + host + ":" + port + "&&ipv6";
    });
    EXPECT_EQ(IPv6Utils::GetIPv6("a", "1"), "64:ff9b::a:1&&ipv6");
}

// Threads that enter a list through a slot while another thread keeps replacing the slot's object (with
// fresh objects and with the object of another slot, as a script might): never two inside at once.
TEST(LockSlot, ReplacingTheObjectNeverLetsTwoThreadsIntoTheList) {
    LockSlot slot;
    LockSlot other;
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::atomic<bool> stop{false};
    std::atomic<long> entries{0};
    long unguarded = 0;  // a plain counter: only correct if the slot excludes

    auto worker = [&] {
        while (!stop.load()) {
            auto held = slot.Lock();
            int now = inside.fetch_add(1) + 1;
            int seen = mostInside.load();
            while (now > seen && !mostInside.compare_exchange_weak(seen, now)) {
            }
            ++unguarded;
            entries.fetch_add(1);
            inside.fetch_sub(1);
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back(worker);
    }
    // Replacements go on until the workers have been inside many times while they happened.
    for (int i = 0; i < 2000 || entries.load() < 20000; ++i) {
        slot.Set(i % 3 == 0 ? other.Get() : std::make_shared<LockObject>());
        if (i % 3 == 1) {
            // Another thread in the other slot's list shares its object now and then.
            auto held = other.Lock();
        }
    }
    stop = true;
    for (auto& t : workers) {
        t.join();
    }
    EXPECT_EQ(mostInside.load(), 1);
    EXPECT_EQ(unguarded, entries.load());
    EXPECT_GT(entries.load(), 0);
    EXPECT_THROW(slot.Set(nullptr), std::invalid_argument);
}

}  // namespace
