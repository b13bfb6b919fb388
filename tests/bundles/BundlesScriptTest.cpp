// The bundle subsystem as scripts see it, through the full bridge: a script finds a repackaged script
// bundle by its hashed name, deciphers it, opens it and runs the entry script it carries.
#include <gtest/gtest.h>

#include <string>

#include "bundles/ABDLManager.h"
#include "bundles/GameUtilsBundles.h"
#include "engine/assets/AssetData.h"
#include "engine/assets/BundleFile.h"
#include "engine/core/Files.h"
#include "engine/script/BindingList.h"
#include "engine/script/LuaEnv.h"
#include "engine/testing/ScriptTest.h"
#include "launch/paths/AssetDataPath.h"

namespace {

// A world and a Lua state with the whole bridge.
class BundlesScript : public engine::testing::ScriptTest {
protected:
    BundlesScript() : ScriptTest({engine::script::InstallAllBindings}) {}
};

TEST_F(BundlesScript, ScriptDeciphersARepackagedScriptBundleAndRunsItsEntryScript) {
    AssetDataPath::KeyMaJia = "ab";

    engine::BundleWriter w("script/lua.bytes");
    w.Add("Assets/Script/Lua/Launch.bytes",
          engine::AssetData{engine::AssetKind::Text,
                            engine::TextData{"return 'launched ' .. select('#', ...)"}});
    const std::string bundle = w.Finish();
    const GameUtils::Bytes enciphered =
        GameUtils::ABDecryption(GameUtils::Bytes(bundle.begin(), bundle.end()), false);
    // A packaged copy of a repackaged release: the key's length in prefix bytes, then the cipher text.
    const std::string stored = "XY" + std::string(enciphered.begin(), enciphered.end());
    engine::files::WriteAtomic(
        world.StreamingAssets() + "/" + ABDLManager::GetStringByMd5("ab" + std::string("script/lua.bytes")),
        stored);
    env.Globals().Set("dir", world.StreamingAssets());

    auto results = env.DoString(R"(
        local name = ABDLManager.GetStringByMd5(AssetDataPath.KeyMaJia .. "Script/Lua.bytes")
        local f = assert(io.open(dir .. "/" .. name, "rb"))
        local stored = f:read("a")
        f:close()
        local plain = GameUtils.ABDecryption(stored, true)
        local scripts = AssetBundle.LoadFromMemory(plain)
        local entry = scripts:LoadAsset("Assets/Script/Lua/Launch.bytes", "TextAsset")
        local run = load(entry.text, "Launch")
        scripts:Unload(true)
        -- Without skipping the prefix the key is out of step and nothing opens.
        local skewed = AssetBundle.LoadFromMemory(GameUtils.ABDecryption(stored, false))
        return name, #stored - #plain, run(1, 2), skewed == nil, GameUtils.ABDecryption("x", true)
    )",
                                "bundles");
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].As<std::string>(), ABDLManager::GetStringByMd5("abscript/lua.bytes"));
    EXPECT_EQ(results[1].As<int>(), 2);
    EXPECT_EQ(results[2].As<std::string>(), "launched 2");
    EXPECT_TRUE(results[3].As<bool>());
    EXPECT_EQ(results[4].As<std::string>(), "") << "an input no longer than the prefix deciphers to nothing";
}

}  // namespace
