// The path registry and the SDK bridge as scripts see them, through the full bridge.
#include <gtest/gtest.h>

#include "engine/script/BindingList.h"
#include "engine/script/LuaEnv.h"
#include "engine/testing/ScriptTest.h"
#include "launch/paths/AssetDataPath.h"
#include "sdk/SDKManager.h"

namespace {

using engine::script::LuaEnv;

// A world and a Lua state with the whole bridge.
class SdkScript : public engine::testing::ScriptTest {
protected:
    // The base fixture takes a list of functions that install bindings. The one entry here brings
    // in the whole bridge, so AssetDataPath, OperatingSystem and SDKManager are globals for the
    // Lua code below.
    SdkScript() : ScriptTest({engine::script::InstallAllBindings}) {}
};

// Two scripts run one after the other in the same Lua state. What they write is then read back
// from C++, which shows that both sides work on the same values and not on copies.
TEST_F(SdkScript, ScriptsReadAndWriteThePathRegistryAndAskTheSdkObject) {
    auto results = env.DoString(R"(
        local registry = AssetDataPath.GetInstance()
        AssetDataPath.IsLog = true
        AssetDataPath.ResVersion = AssetDataPath.ResVersion + 1
        AssetDataPath.KeyMaJia = "ab"
        return registry == AssetDataPath, AssetDataPath.OS == OperatingSystem.WINDOWS,
               AssetDataPath.StreamingAssetsPath
    )",
                                "registry");
    // The check is an ASSERT because the lines after it index into the results.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[0].As<bool>());
    EXPECT_TRUE(results[1].As<bool>());
    EXPECT_EQ(results[2].As<std::string>(), "file://" + world.StreamingAssets() + "/");
    EXPECT_TRUE(AssetDataPath::IsLog);
    // The script added one, so the expected value is the release value plus one, whatever that
    // number is.
    EXPECT_EQ(AssetDataPath::ResVersion, AssetDataPath::ReleaseSwitches().ResVersion + 1);
    EXPECT_EQ(AssetDataPath::KeyMaJia, "ab");
    EXPECT_EQ(AssetDataPath::AppConfigFile, "AppConfig");  // composed once, before the change

    // The text is split at the comma into the key "AppConfig" and the value "12-7".
    SDKManager::GetInstance()->TesselApi->SetDic("AppConfig,12-7");
    // The callback is set before any event is sent, so that it hears them all. The "Logout" event
    // comes back as "LogoutCallBack", the "SetDic" message is stored under "Channel" without
    // reaching the callback, and "Paused" is passed on as it is.
    results = env.DoString(R"(
        local heard = {}
        local bridge = SDKManager.GetInstance()
        bridge.CallBack = function(text) heard[#heard + 1] = text end
        bridge.TesselApi:AfSdk_Event("Logout")
        bridge:JavaEvent("SetDic,Channel,77")
        bridge:JavaEvent("Paused")
        return bridge.TesselApi:GetDic("AppConfig"), bridge.TesselApi:GetDic("Channel"), table.concat(heard, "|"),
               bridge.TesselApi:GetDic("Missing")
    )",
                           "sdk");
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].As<std::string>(), "12-7");
    EXPECT_EQ(results[1].As<std::string>(), "77");
    EXPECT_EQ(results[2].As<std::string>(), "LogoutCallBack|Paused");
    // A key that was never set reads as empty text.
    EXPECT_EQ(results[3].As<std::string>(), "");
}

}  // namespace
