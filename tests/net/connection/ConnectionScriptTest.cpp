// The connection as scripts see it, through the full bridge, against kestrel-devserver's game server: a
// script logs in, chats and cleans its send list with message bodies it encodes and decodes with
// "protobuf.c" from the demo protocol's descriptor set, receives the server's notices, replaces the lock
// objects, and uses the message records.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ConnectionFixture.h"
#include "engine/script/BindingList.h"
#include "engine/script/LuaEnv.h"

namespace {

using engine::script::LuaEnv;

// Drives ClientSocket from Lua chunks and checks the outcome partly in the script's globals,
// partly in the C++ socket and the server. The inherited fixture starts the server and the world
// first, then the constructor installs the bindings and loads the schema. The chunks of one test
// share one environment, so callbacks and tables set by one are there for the next. Script
// callbacks fire while frames are stepped, so a test sends, steps until a Lua condition holds,
// then reads the results.
class ConnectionScriptTest : public kestrel::testing::ConnectionTest {
protected:
    // The descriptor set is read in binary mode and passed as one string with its length, so zero
    // bytes and line ends reach the script unchanged.
    ConnectionScriptTest() : ConnectionTest(Ticking()) {
        engine::script::InstallAllBindings(env);
        std::ifstream in(GAME_PROTO_SET, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        env.Globals().Set("schema", bytes.str());
    }

    // Static because it is evaluated as the base constructor's argument, before this class's
    // members exist. Quiet sets the tick to 0; 50 ms makes notices arrive unasked.
    static devserver::GameServerOptions Ticking() {
        auto o = Quiet();
        o.tickSeconds = 0.05;
        return o;
    }

    std::vector<engine::script::LuaRef> Run(const std::string& code) {
        return env.DoString(code, "connection");
    }
    // The condition is pasted after "return", so it must be one Lua expression; longer checks wrap
    // their statements in a function called on the spot.
    bool Holds(const std::string& condition) { return Run("return " + condition)[0].As<bool>(); }
    bool StepUntilScript(const std::string& condition) {
        return StepUntil([&] { return Holds(condition); });
    }

    // As a member of the derived class it is built after the fixture's server and world and
    // destroyed before them.
    LuaEnv env;
};

// The message callback keeps everything in got and answers each Ack (id 2) by cleaning the number
// it confirms. encode writes fields for Login and ChatSay only, as strings; those of another type
// are skipped.
TEST_F(ConnectionScriptTest, AScriptLogsInChatsAndCleansItsSendListThroughTheBridge) {
    Run(R"(
        pb = require "protobuf.c"
        game = pb._env_new()
        pb._env_register(game, schema)
        function encode(type, fields)
            local w = pb._wmessage_new(game, type)
            for k, v in pairs(fields) do
                if type == "game.Login" or type == "game.ChatSay" then pb._wmessage_string(w, k, v) end
            end
            return pb._wmessage_buffer_string(w)
        end
        events, got = {}, {}
        socket = ClientSocket.GetInstance()
        socket:LuaDispatchEvent(function(sn, id, body)
            got[#got + 1] = {sn = sn, id = id, body = body}
            if id == 2 then
                local ack = pb._rmessage_new(game, "game.Ack", body)
                socket:ProtoClean(pb._rmessage_int(ack, "ul_sn"))
            end
        end, function(code) events[#events + 1] = code end)
        socket:Connect()
    )");
    ASSERT_TRUE(StepUntilScript("#events == 1"));
    EXPECT_TRUE(Holds("events[1] == 0"));
    EXPECT_TRUE(Holds("rawequal(ClientSocket.GetInstance(), socket)"));

    // The login carries number 0, so it leaves the send list once sent; the chat line carries 1
    // and stays until ProtoClean.
    Run(R"(
        socket:Send(0, 3, encode("game.Login", {account = "lua-hero"}))
        socket:Send(1, 5, encode("game.ChatSay", {text = "hello from Lua"}))
    )");
    ASSERT_TRUE(StepUntilScript(R"((function()
        local seen = {}
        for _, m in ipairs(got) do seen[m.id] = m end
        return seen[2] ~= nil and seen[4] ~= nil and seen[6] ~= nil and seen[7] ~= nil
    end)())"));
    // Keeps the first message of each id, however many notices have come in. The last check wants
    // the sequence number as a Lua integer, because a float is not exact for every 64-bit value.
    auto answers = Run(R"(
        local seen = {}
        for _, m in ipairs(got) do seen[m.id] = seen[m.id] or m end
        local reply = pb._rmessage_new(game, "game.LoginReply", seen[4].body)
        local chat = pb._rmessage_new(game, "game.ChatMessage", seen[6].body)
        local notice = pb._rmessage_new(game, "game.Notice", seen[7].body)
        return pb._rmessage_string(reply, "account"), pb._rmessage_int(reply, "last_ul_sn"),
               pb._rmessage_string(chat, "from"), pb._rmessage_string(chat, "text"),
               pb._rmessage_int(notice, "count") >= 1, seen[4].sn >= 1, math.type(seen[4].sn)
    )");
    ASSERT_EQ(answers.size(), 7u);
    EXPECT_EQ(answers[0].As<std::string>(), "lua-hero");
    EXPECT_EQ(answers[1].As<std::int64_t>(), 0);
    EXPECT_EQ(answers[2].As<std::string>(), "lua-hero");
    EXPECT_EQ(answers[3].As<std::string>(), "hello from Lua");
    EXPECT_TRUE(answers[4].As<bool>());
    EXPECT_TRUE(answers[5].As<bool>());
    EXPECT_EQ(answers[6].As<std::string>(), "integer");
    // The server confirmed sequence number 1 and the script's ProtoClean dropped it.
    EXPECT_TRUE(Socket().SendList().empty());
    // Two messages went out, but only the sequenced chat line counts as taken.
    EXPECT_EQ(server.TakenFrom("lua-hero").size(), 1u);

    Run("socket:Closed()");
    ASSERT_TRUE(server.WaitFor([&] { return server.ConnectionsOpen() == 0; }, std::chrono::seconds(5)));
}

TEST_F(ConnectionScriptTest, ScriptsReplaceTheLockObjectsButNeverWithNothing) {
    // The lockers are compared after the failed nil assignment, so the third result also shows
    // that EventLocker kept its object.
    auto results = Run(R"(
        local before = ClientSocket.RecLocker
        local fresh = LockObject()
        ClientSocket.RecLocker = fresh
        ClientSocket.SendLocker = ClientSocket.EventLocker
        local ok, err = pcall(function() ClientSocket.EventLocker = nil end)
        return rawequal(ClientSocket.RecLocker, fresh), not rawequal(before, fresh),
               rawequal(ClientSocket.SendLocker, ClientSocket.EventLocker), ok, err
    )");
    EXPECT_TRUE(results[0].As<bool>());
    EXPECT_TRUE(results[1].As<bool>());
    EXPECT_TRUE(results[2].As<bool>());
    EXPECT_FALSE(results[3].As<bool>());
    EXPECT_NE(results[4].As<std::string>().find("a lock object cannot be nil"), std::string::npos);

    // The connection works on the replaced objects.
    Run(R"(
        got = {}
        ClientSocket.GetInstance():LuaDispatchEvent(function(sn, id, body) got[#got + 1] = body end, nil)
        ClientSocket.GetInstance():Connect()
    )");
    // No event callback was given, so the test polls the socket itself, without running frames.
    ASSERT_TRUE(WaitUntil([&] { return Socket().IsConnect(); }));
    // The client can count as connected before the server has taken it in, and SendToAll would
    // then miss it.
    ASSERT_TRUE(server.WaitFor([&] { return server.ConnectionsOpen() == 1; }, std::chrono::seconds(5)));
    server.SendToAll(9, "after the swap");
    ASSERT_TRUE(StepUntilScript("got[1] == 'after the swap'"));
}

TEST_F(ConnectionScriptTest, ScriptsReadAndBuildMessageRecords) {
    // The frame is read before UlSn changes, so it holds 5. Its length 13 is 8 number bytes, 2 id
    // bytes and 3 body bytes, without the 4 length bytes; the id is 3 * 256 + 233 = 1001. Nothing
    // connects here, so the four sent messages stay listed for ReconnectionRevise.
    auto results = Run(R"(
        local m = SendProtoMsg(5, 1001, "\1\2\3")
        local frame = m.SendStream
        m.UlSn = 6
        local r = ReceiveProtoMsg("\0\0\0\0\0\0\0\42\3\233hi")
        local ok = pcall(ReceiveProtoMsg, "short")
        ClientSocket.LogBytes("\1\2\255")
        local socket = ClientSocket.GetInstance()
        socket:ReconnectionReviseProto({10})
        for _, sn in ipairs({7, 8, 9, 10}) do socket:Send(sn, 1, "x") end
        return frame == "\0\0\0\13\0\0\0\0\0\0\0\5\3\233\1\2\3", m.UlSn, r.Bytes, r.DlSn, r.ProtoId,
               ReceiveProtoMsg.ReadBytesLong("\1\2", 0, 2), ok, socket:ReconnectionRevise(8)
    )");
    ASSERT_EQ(results.size(), 8u);
    EXPECT_TRUE(results[0].As<bool>());
    EXPECT_EQ(results[1].As<std::int64_t>(), 6);
    EXPECT_EQ(results[2].As<std::string>(), "hi");
    EXPECT_EQ(results[3].As<std::int64_t>(), 42);
    EXPECT_EQ(results[4].As<int>(), 1001);
    // High byte first: 1 * 256 + 2.
    EXPECT_EQ(results[5].As<std::int64_t>(), 258);
    // Five bytes cannot hold the 10 bytes of number and id, so the constructor raises an error.
    EXPECT_FALSE(results[6].As<bool>());
    EXPECT_EQ(results[7].As<std::int64_t>(), 9);
    // LogBytes writes 1, 2 and 255 in decimal with nothing between them.
    EXPECT_TRUE(world.Log().Contains(engine::LogType::Error, "12255"));
}

}  // namespace
