// The server configuration as scripts see it, through the full bridge: a script reads the server's
// answer and the build configuration, reads and writes the fields, follows the configuration address,
// and gets the errors of malformed answers and of an invalid game-server address.
#include <gtest/gtest.h>

#include "engine/script/BindingList.h"
#include "engine/script/LuaEnv.h"
#include "engine/testing/ScriptTest.h"
#include "launch/config/ServerConfig.h"
#include "launch/paths/AssetDataPath.h"
#include "sdk/SDKManager.h"

namespace {

using engine::script::LuaEnv;
using engine::script::LuaError;

// The constructor hands InstallAllBindings to ScriptTest, so Lua code run through `env` works on
// the same static fields that the C++ assertions read. A value can therefore be written on one
// side and checked on the other.
class LaunchScriptTest : public engine::testing::ScriptTest {
protected:
    LaunchScriptTest() : ScriptTest({engine::script::InstallAllBindings}) { chunkName = "config"; }
    // The returned instance is dropped: the call is made for its effect on AssetDataPath, whose
    // fields the scripts go on to read and change.
    void SetUp() override { AssetDataPath::GetInstance(); }
};

TEST_F(LaunchScriptTest, ScriptsReadTheConfigurationsAndItsFields) {
    ServerConfig::LoginService = "https://login.test:88";
    // The order inside the script matters. ReadAppConfig comes first because the configuration
    // address contains the two ids. `onChannel` is taken before ChannelStatus becomes 4 and
    // `inPackage` after it, so one run sees both the remote address and the package's.
    auto results = env.DoString(R"(
        ServerConfig.ReadAppConfig("<config><plat_id>12</plat_id><ditch_id>7</ditch_id><sdk_log>1</sdk_log></config>")
        ServerConfig.ReadServerConfig(
            [[{"ResVersion":"1000010","ClientVersion":"4","Resource":"http:\/\/res.test\/store\/","flags":"0",]] ..
            [[ "Zone":"east"}]])
        local onChannel = ServerConfig.SeverConfigUrl
        AssetDataPath.ChannelStatus = 4
        local inPackage = ServerConfig.SeverConfigUrl
        ServerConfig.ResVersion = ServerConfig.ResVersion + 1
        ServerConfig.ChangeServerInfo("10.0.0.5", 5300)
        ServerConfig.ChangeServerInfo("", 5400)
        ServerConfig.ChangeServerInfo("10.0.0.6", 0)
        return ServerConfig.PlatId, ServerConfig.DitchId, ServerConfig.ClientVersion, ServerConfig.Resource,
               ServerConfig.Flags, GameUtils.GetJson("Zone", ServerConfig.ServerConfigParams), onChannel,
               inPackage == AssetDataPath.StreamingAssetsPath .. "ServerConfig", ServerConfig.Ip, ServerConfig.Port,
               ServerConfig.UpdateNotice
    )",
                                "config");
    ASSERT_EQ(results.size(), 11u);
    EXPECT_EQ(results[0].As<std::string>(), "12");
    EXPECT_EQ(results[1].As<std::string>(), "7");
    EXPECT_EQ(results[2].As<int>(), 4);
    EXPECT_EQ(results[3].As<std::string>(), "http://res.test/store/");
    // The answer's "0" differs from the build's flags, so the comparison yields false and the
    // versions come from the answer: ClientVersion is 4 above.
    EXPECT_FALSE(results[4].As<bool>());
    // "Zone" has no field of its own. A script gets it by searching the kept answer text with
    // GetJson.
    EXPECT_EQ(results[5].As<std::string>(), "east");
    EXPECT_EQ(results[6].As<std::string>(),
              "https://login.test:88/login/getLoginParams?plat_id=12&ditch_id=7");
    EXPECT_TRUE(results[7].As<bool>());
    EXPECT_EQ(results[8].As<std::string>(), "10.0.0.5");
    EXPECT_EQ(results[9].As<int>(), 5300);
    EXPECT_EQ(results[10].As<std::string>(), "") << "unset texts read as empty";
    // The script added 1 to the 1000010 it had read, so the assignment reached the C++ field and
    // not a copy on the Lua side.
    EXPECT_EQ(ServerConfig::ResVersion, 1000011);
    EXPECT_EQ(SDKManager::GetInstance()->TesselApi->GetDic("sdk_log"), "1");
    int refused = 0;
    for (const auto& e : world.Log().Entries()) {
        refused += e.type == engine::LogType::Error && e.message.find("Ip地址无效") != std::string::npos;
    }
    EXPECT_EQ(refused, 2);
}

TEST_F(LaunchScriptTest, MalformedConfigurationsRaiseErrorsThatScriptsCanCatch) {
    struct Case {
        const char* call;
        const char* expected;
    };
    // `expected` is a fragment the message must contain, so a script author can tell which key,
    // function or field was at fault. The last case fails in the conversion of a text to the
    // integer field, not in a parser.
    const Case cases[] = {
        {R"(ServerConfig.ReadServerConfig('{"ResVersion":1000010,"ClientVersion":"4"}'))", "ResVersion"},
        {R"(ServerConfig.ReadServerConfig('{"ResVersion":"7"}'))", "ClientVersion"},
        {R"(ServerConfig.ReadAppConfig("<config><plat_id>1"))", "ServerConfig.ReadAppConfig"},
        {R"(ServerConfig.ReadAppConfig("<c><date_ticks>soon</date_ticks></c>"))", "date_ticks"},
        {R"(ServerConfig.Port = "high")", "ServerConfig.Port"},
    };
    for (const Case& c : cases) {
        // The call is wrapped in a function because one case is an assignment, which Lua does not
        // accept as an expression. On failure pcall returns exactly two values, false and the
        // message.
        auto results = env.DoString(std::string("return pcall(function() ") + c.call + " end)", "config");
        ASSERT_EQ(results.size(), 2u) << c.call;
        EXPECT_FALSE(results[0].As<bool>()) << c.call;
        EXPECT_NE(results[1].As<std::string>().find(c.expected), std::string::npos)
            << c.call << ": " << results[1].As<std::string>();
    }
    EXPECT_NE(ErrorOf("ServerConfig.SeverConfigUrl = 'x'")
                  .find("property 'ServerConfig.SeverConfigUrl' is read-only"),
              std::string::npos);
}

}  // namespace
