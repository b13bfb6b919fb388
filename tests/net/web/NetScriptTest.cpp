// The networking subsystem as scripts see it, through the full bridge: the hash, encoding and token
// functions of GameUtils, and PostWebRequest fetching from the local web services while the test steps
// frames, with its callbacks written in Lua.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "LocalServices.h"
#include "WebWait.h"
#include "engine/script/BindingList.h"
#include "engine/script/LuaEnv.h"
#include "engine/testing/ScriptTest.h"
#include "engine/web/WebRequest.h"
#include "launch/paths/AssetDataPath.h"

namespace {

using engine::script::LuaEnv;
using engine::script::LuaError;
using kestrel::testing::LocalServices;
using kestrel::testing::StepUntil;

// Runs Lua chunks against local web services with the script bindings installed, so the tests see
// what a game script sees. Run executes a chunk and returns its values in order, and the tests
// check them by index from C++. Lua globals outlive a chunk: a first chunk starts requests and
// stores them in globals, C++ steps frames until Holds finds a condition on those globals true,
// and a second chunk returns what the callbacks left behind.
class NetScriptTest : public engine::testing::ScriptTest {
protected:
    NetScriptTest() : ScriptTest({engine::script::InstallAllBindings}) { chunkName = "net"; }
    void SetUp() override {
        services.TrustAuthority();
        // Scripts build their addresses by appending to this global, as in base .. "/notice.txt",
        // so it has to be set before the first chunk runs and carries no slash at its end.
        env.Globals().Set("base", services.Server().HttpUrl());
    }

    // googletest builds a new fixture for every test, so uploads made in one test are not found in
    // another; the lookups of role-2002 rely on that. As a member of the derived class it is
    // destroyed before the inherited world and env.
    LocalServices services;
};

TEST_F(NetScriptTest, ScriptsComputeTokensDigestsAndEncodings) {
    // The raw string hands escapes to Lua untouched. Results are checked by position, so a value
    // added in the middle shifts the indexes below. The second argument of AuthCode picks the
    // direction, true to make a token and false to read one. The first token is made with a fixed
    // time so that it can be compared with a literal; the one made with os.time() differs from run
    // to run and is only checked by reading it back.
    auto results = Run(R"(
        local key = "kestrel-demo-key"
        local token = GameUtils.AuthCode("uid=10086&server=3", true, key, 3600, 1700000000)
        local spaced = GameUtils.AuthCode("role 7 / 中文", true, key, 60, os.time())
        return token, GameUtils.AuthCode(token, false, key, 0, 0), GameUtils.AuthCode(token, false, "other key", 0, 0),
               GameUtils.AuthCode(spaced, false, key, 0, 0), GameUtils.AuthCode("short", false, key, 0, 0),
               GameUtils.GetSHA256("abc"), ServerConfig.GetMD5HashFromString("abc"),
               ServerConfig.GetMD5HashFromString("ab", "c"),
               GameUtils.GetStrX2(GameUtils.GetHMACSHA256("what do ya want for nothing?", "Jefe")),
               GameUtils.GetStrX2("\0\171"), GameUtils.GetBase64(GameUtils.GetStrByte("foob\0r")),
               GameUtils.GetBase64_Byte("Zm9vYgBy"), GameUtils.GetJson("Resource", [[{"Resource":"http:\/\/cdn\/a"}]]),
               GameUtils.GetJson("Resource", nil)
    )");
    ASSERT_EQ(results.size(), 14u);
    // The token the game's web services issue for these inputs (tests/net/authcode_reference.py).
    EXPECT_EQ(results[0].As<std::string>(),
              "0061w5nCuXjDk0BbTsOtwozDpXTDmHrDrMKjwq3DvMOVwofCmMOzwo9TK1vCm2rCtV3CoMKGw4Z3wrp-"
              "aMKBw4HCscKpLzQrBcKfwr1NKQ4V");
    EXPECT_EQ(results[1].As<std::string>(), "uid=10086&server=3");
    // A wrong key gives an empty string, not a Lua error, while "short" below comes back
    // unchanged. A script therefore cannot take a non-empty answer as proof that its input was a
    // token.
    EXPECT_EQ(results[2].As<std::string>(), "");
    EXPECT_EQ(results[3].As<std::string>(), "role 7 / 中文");
    EXPECT_EQ(results[4].As<std::string>(), "short");
    EXPECT_EQ(results[5].As<std::string>(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(results[6].As<std::string>(), "900150983cd24fb0d6963f7d28e17f72");
    // The two arguments are hashed as one joined text, so "ab" and "c" give the digest of "abc".
    EXPECT_EQ(results[7].As<std::string>(), "900150983cd24fb0d6963f7d28e17f72");
    // The message comes first and the key second. GetHMACSHA256 returns raw bytes, which GetStrX2
    // turns into lower-case hex.
    EXPECT_EQ(results[8].As<std::string>(),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // Lua reads \171 as a decimal escape, which is hex ab. The zero byte before it must neither
    // end the string nor lose its leading digit, hence "00ab".
    EXPECT_EQ(results[9].As<std::string>(), "00ab");
    EXPECT_EQ(results[10].As<std::string>(), "Zm9vYgBy");
    // The length 6 is needed because a plain literal would end at the zero byte and compare only
    // "foob".
    EXPECT_EQ(results[11].As<std::string>(), std::string("foob\0r", 6));
    EXPECT_EQ(results[12].As<std::string>(), "http://cdn/a");
    EXPECT_EQ(results[13].As<std::string>(), "");
    // Text that is not Base64 raises a Lua error naming the function, unlike the wrong key and the
    // nil JSON above, which give an empty string.
    EXPECT_NE(ErrorOf("GameUtils.GetBase64_Byte('!!!!')").find("GameUtils.GetBase64_Byte"),
              std::string::npos);
    EXPECT_EQ(world.Log().Count(engine::LogType::Error), 0u);
}

TEST_F(NetScriptTest, ScriptFetchesThroughPostWebRequestWhileFramesRun) {
    services.WriteFile("notice.txt", "更新公告");
    std::ofstream(world.StreamingAssets() + "/data.bin", std::ios::binary) << std::string("\x01\x00\x02", 3);
    env.Globals().Set("package", "file://" + world.StreamingAssets() + "/");

    // The names are globals because Holds and the second chunk read them later. The number after
    // the address selects the field to fill: 0 gives text, 1 gives data. rawequal makes sure the
    // callback receives the very object the script created and not a second wrapper around it.
    auto results = Run(R"(
        web = PostWebRequest()
        heard = nil
        fetch = web:Get(base .. "/notice.txt", 0, function(w) heard = rawequal(w, web) and w.text end)

        -- The polled form: the request is the object's Http until GetIn2 collects it.
        poll = PostWebRequest()
        req = poll:GetIn(package .. "data.bin", 1)
        req.certificateHandler = AssetDataPath.PassCer

        missing = PostWebRequest()
        missed = missing:Get(package .. "missing.bin", 1)
        return fetch.isDone, rawequal(poll.Http, req), req.isDone
    )");
    ASSERT_EQ(results.size(), 3u);
    // No frame has been stepped since the chunk started the fetch, so it must still be running;
    // starting a request may not block the script.
    EXPECT_FALSE(results[0].As<bool>());
    EXPECT_TRUE(results[1].As<bool>());
    EXPECT_FALSE(results[2].As<bool>());
    auto request = env.Globals().Get<std::shared_ptr<engine::WebRequest>>("req");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->certificateHandler, AssetDataPath::PassCer);

    // The condition covers all three requests. For the polled one, isDone only says that the
    // answer has arrived; poll.data is filled by GetIn2 in the next chunk.
    ASSERT_TRUE(StepUntil(world, [&] { return Holds("fetch.isDone and req.isDone and missed.isDone"); }));
    results = Run(R"(
        local code, kind = req.responseCode, req.error
        poll:GetIn2()
        return heard, web.text, web.error, web.data == nil, web.Http == nil, poll.data, poll.Http == nil,
               missing.error ~= "", missing.data == nil, kind, code
    )");
    ASSERT_EQ(results.size(), 11u);
    EXPECT_EQ(results[0].As<std::string>(), "更新公告")
        << "the callback ran with the object, its fields filled";
    EXPECT_EQ(results[1].As<std::string>(), "更新公告");
    EXPECT_EQ(results[2].As<std::string>(), "");
    EXPECT_TRUE(results[3].As<bool>());
    // The form with a callback releases Http by itself, whereas the polled object needs GetIn2 for
    // that.
    EXPECT_TRUE(results[4].As<bool>());
    EXPECT_EQ(results[5].As<std::string>(), std::string("\x01\x00\x02", 3));
    EXPECT_TRUE(results[6].As<bool>());
    EXPECT_TRUE(results[7].As<bool>());
    EXPECT_TRUE(results[8].As<bool>());
    EXPECT_EQ(results[9].As<std::string>(), "");
    EXPECT_EQ(results[10].As<int>(), 0) << "file:// answers have no HTTP status";
}

TEST_F(NetScriptTest, SignedRequestsAndGeneralRequestsCallLuaBack) {
    // The service address ends in "?" because the request appends its query directly. The download
    // of role-1001 starts inside the upload's callback, since side by side it could reach the
    // server before the bytes are stored. In the sign text only the ASCII comma separates: the
    // wide comma stays inside the value and becomes an ordinary one, and X-Unpaired has no value
    // and is left out.
    auto results = Run(R"(
        ServerConfig.PostWebRequestURL = base .. "/webapi?"
        api = PostWebRequest()
        calls = {}
        api:OnPut("\0\1\2\255", "role-1001", function(code)
            calls.put = code
            api:OnGet("role-1001", function(c, bytes) calls.get = c calls.bytes = bytes end)
        end)
        api:OnGet("role-2002", function(c, bytes) calls.unknown = c calls.unknownBytes = bytes end)
        routine = api:OnAsyncGet("role-2002", function(c) calls.routine = c end)
        api:PostWebForStr(base .. "/devserver/echo", '{"role":7}', "X-Sign,a，b,X-Unpaired",
                          function(answer) calls.echo = answer end)

        dropped = PostWebRequest()
        dropped:OnPut("x", "role-3003", function(code) calls.dropped = code end)
        dropped:OnDestroy()
        return PostWebRequest.PhotoInspectBloods[2], #PostWebRequest.PhotoInspectSexs
    )");
    ASSERT_EQ(results.size(), 2u);
    // Lua counts from 1, so this is the second entry of the C++ table.
    EXPECT_EQ(results[0].As<std::string>(), "knife");
    EXPECT_EQ(results[1].As<int>(), 5);

    // calls.put needs no condition of its own, as calls.get can only be set after it. The dropped
    // upload is not waited for because its callback must not come.
    ASSERT_TRUE(StepUntil(world, [&] {
        return Holds("calls.get ~= nil and calls.unknown ~= nil and calls.echo ~= nil and routine.isDone");
    }));
    // A few more frames give a callback of the destroyed object the chance to show itself before
    // it is checked for nil.
    world.StepFrames(3);
    results = Run(R"(
        return calls.put, calls.get, calls.bytes, calls.unknown, calls.unknownBytes, calls.routine, calls.echo,
               calls.dropped == nil
    )");
    ASSERT_EQ(results.size(), 8u);
    EXPECT_EQ(results[0].As<int>(), 0);
    EXPECT_EQ(results[1].As<int>(), 0);
    EXPECT_EQ(results[2].As<std::string>(), std::string("\0\1\2\xff", 4));
    EXPECT_EQ(services.Server().Stored("role-1001"), std::string("\0\1\2\xff", 4));
    EXPECT_EQ(results[3].As<int>(), 4) << "nothing stored under that uuid";
    // The server did answer, so the callback gets an empty string for the bytes and not nil.
    EXPECT_EQ(results[4].As<std::string>(), "");
    EXPECT_EQ(results[5].As<int>(), 4);
    const std::string echo = results[6].As<std::string>();
    EXPECT_NE(echo.find(R"("X-Sign":"a,b")"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("X-Unpaired"), std::string::npos) << echo;
    EXPECT_NE(echo.find(R"("body":"{\"role\":7}")"), std::string::npos) << echo;
    EXPECT_TRUE(results[7].As<bool>()) << "after OnDestroy a running request calls nothing";
}

}  // namespace
