// The script and configuration bundles on bundles built by the bundle tool: finding the newest copy,
// deciphering it (past the prefix of a repackaged release), serving script files to `require` with chunk
// names that point at the script's own file, the release, a development build's loose files; and the
// bundle classes as scripts use them through the bridge.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "BundleFixture.h"
#include "WebWait.h"
#include "bundles/BindingScriptModules.h"
#include "bundles/DownLoader.h"
#include "bundles/GameUtilsBundles.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/AsyncOperation.h"
#include "engine/script/BindingList.h"
#include "engine/script/LuaEnv.h"

namespace {

using bundletest::BundleTest;

std::string Text(const std::optional<GameUtils::Bytes>& b) {
    return b ? std::string(b->begin(), b->end()) : std::string("<none>");
}

// The message of what `f` throws, or "" when it does not throw.
template <class F>
std::string Thrown(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        // The message is copied into the returned string before the exception object is destroyed.
        // Something thrown that is not a std::exception passes through and fails the test.
        return e.what();
    }
    return {};
}

class ScriptBundlesTest : public BundleTest {
protected:
    // Runs the opening routine on the host until it has finished.
    void Open() {
        // The routine needs frames to advance, so the world is stepped until the handle stops
        // running. That shows only that the routine ended, not that each bundle opened. A failed
        // ASSERT here leaves just this helper, and the calling test goes on.
        engine::RoutineHandle h = _host->StartCoroutine(GameUtils::LoadABBytes());
        ASSERT_TRUE(kestrel::testing::StepUntil(_world, [&] { return !h.IsRunning(); }));
    }
};

TEST_F(ScriptBundlesTest, ModulesComeFromTheDecipheredBundlesUnderTheirOwnFileNamesUntilTheRelease) {
    Build();
    // Starts as the opposite of the expected answer, so the check below proves that the call
    // writes the flag.
    bool isMaJia = true;
    EXPECT_EQ(GameUtils::GetWWWFullPathByMd5("script/lua.bytes", isMaJia),
              AssetDataPath::StreamingAssetsPath + ABDLManager::GetStringByMd5("script/lua.bytes"))
        << "with no repackaging key, the plain hashed name in the package";
    EXPECT_FALSE(isMaJia);

    // Before the opening routine has run, a read gives no value instead of throwing. Once the
    // bundles are open, an unknown name throws, as "Nope" does below.
    EXPECT_EQ(Text(GameUtils::ReadAllBytesByBundle("Launch")), "<none>") << "nothing is open yet";
    Open();
    EXPECT_TRUE(GameUtils::HaveBundle);
    EXPECT_EQ(Text(GameUtils::ReadAllBytesByBundle("Launch")), "return 'launch'");
    // The length is given because the content begins with a zero byte, where a plain C string
    // would end: 2 control bytes and the 5 letters of "table" make 7.
    EXPECT_EQ(Text(GameUtils::ReadAllBytesByBundle("Config/Item")), std::string("\x00\x01table", 7));
    EXPECT_EQ(Thrown([] { GameUtils::ReadAllBytesByBundle("Nope"); }),
              "NotFind: Assets/Script/Lua/Nope.bytes");

    engine::script::LuaEnv env;
    GameUtils::InstallScriptModuleLoader(env);
    // Both errors are caught in the script and handed back as values. `require "Launch"` is not
    // last in the return list, so Lua cuts it to one result and exactly three values arrive.
    auto r = env.DoString(R"(
        local proto = require "Net/Proto"
        local ok, err = pcall(proto.Fail)
        local found, missing = pcall(require, "Nope")
        return require "Launch", err, missing
    )",
                          "test");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].As<std::string>(), "launch");
    EXPECT_EQ(r[1].As<std::string>(), "Assets/Script/Lua/Net/Proto.bytes:3: proto failed")
        << "the chunk is named after the script's file";
    EXPECT_NE(r[2].As<std::string>().find("NotFind: Assets/Script/Lua/Nope.bytes"), std::string::npos)
        << r[2].As<std::string>();

    // Closing must undo both the flag and the open bundle, and bring reads back to the quiet "no
    // value" answer they gave before opening.
    GameUtils::UnLoadABBytes();
    EXPECT_FALSE(GameUtils::HaveBundle);
    EXPECT_FALSE(GameUtils::CodeBundle);
    EXPECT_FALSE(engine::AssetBundle::FindLoaded("script/lua.bytes")) << "the bundle was closed";
    EXPECT_EQ(Text(GameUtils::ReadAllBytesByBundle("Launch")), "<none>") << "no error either";
    EXPECT_EQ(Text(GameUtils::ReadAllBytesByBundle("Config/Item")), "<none>");
    // Launch was already required in this environment, and `require` would answer from
    // package.loaded without asking the loader, so the entry is cleared first.
    auto after = env.DoString(R"(
        package.loaded["Launch"] = nil
        local ok, err = pcall(require, "Launch")
        return ok, err
    )",
                              "test");
    EXPECT_FALSE(after[0].As<bool>());
    EXPECT_NE(after[1].As<std::string>().find("module 'Launch' not found"), std::string::npos)
        << after[1].As<std::string>();
    // With the bundles closed, the loader has to leave the module to Lua's ordinary "not found"
    // error. "NotFind" would mean that it still searched a bundle and threw.
    EXPECT_EQ(after[1].As<std::string>().find("NotFind"), std::string::npos);
}

TEST_F(ScriptBundlesTest, ARepackagedPackageCopyIsReadPastThePrefixAndAPersistentCopyWithout) {
    // The result is kept because the later steps need the plain bytes of the script bundle to play
    // the part of a downloaded copy.
    bundler::Result built = Build("Kx7");
    _updates->allMaJia = true;
    bool isMaJia = false;
    // The key goes in front of the logical name before hashing, so the file is looked up under the
    // hash of "Kx7script/lua.bytes", not that of "script/lua.bytes".
    EXPECT_EQ(GameUtils::GetWWWFullPathByMd5("script/lua.bytes", isMaJia),
              AssetDataPath::StreamingAssetsPath + ABDLManager::GetStringByMd5("Kx7script/lua.bytes"));
    EXPECT_TRUE(isMaJia);
    Open();
    EXPECT_EQ(Text(GameUtils::ReadAllBytesByBundle("Launch")), "return 'launch'");
    // The package copy is closed here so that the second Open below has to find and read a bundle
    // again.
    GameUtils::UnLoadABBytes();

    // The hot update's copy: plain name, no prefix, preferred even in a repackaged release.
    engine::files::WriteAtomic(
        _world.PersistentData() + "/" + ABDLManager::GetStringByMd5("script/lua.bytes"),
        StoreBytes(built, "script/lua.bytes"));
    // The flag is still true from the first lookup, so this call must set it back to false.
    // Otherwise the unprefixed copy would be read as if it had a prefix.
    EXPECT_EQ(GameUtils::GetWWWFullPathByMd5("script/lua.bytes", isMaJia),
              AssetDataPath::PersistentDataPath + "/" + ABDLManager::GetStringByMd5("script/lua.bytes"));
    EXPECT_FALSE(isMaJia);
    // With the package copy deleted, the second Open can get the scripts only from the persistent
    // copy, so a successful read proves which file was used.
    std::filesystem::remove(_world.StreamingAssets() + "/" +
                            ABDLManager::GetStringByMd5("Kx7script/lua.bytes"));
    Open();
    EXPECT_EQ(Text(GameUtils::ReadAllBytesByBundle("Net/Proto")).substr(0, 12), "local M = {}");
}

TEST_F(ScriptBundlesTest, AFailedConfigurationFetchIsLoggedAndItsFilesAreNotFound) {
    Build();
    const std::string file = ABDLManager::GetStringByMd5("script/config.bytes");
    // Removed after the build, so the name is right but the fetch fails.
    std::filesystem::remove(_world.StreamingAssets() + "/" + file);
    Open();
    EXPECT_TRUE(_world.Log().Contains(engine::LogType::Error,
                                      "LoadABBytes:" + AssetDataPath::StreamingAssetsPath + file + ">"));
    // Names starting with "Config/" are looked up directly under "Assets/Script/", while other
    // script names go under "Assets/Script/Lua/". With the script bundle open, the missing
    // configuration is an error, unlike the empty answer after closing everything.
    EXPECT_EQ(Thrown([] { GameUtils::ReadAllBytesByBundle("Config/Item"); }),
              "NotFind: Assets/Script/Config/Item.bytes");
    EXPECT_EQ(Text(GameUtils::ReadAllBytesByBundle("Launch")), "return 'launch'")
        << "the script bundle opened";
}

TEST_F(ScriptBundlesTest, ADevelopmentBuildReadsTheLooseFilesByTheirExactNames) {
    const std::string project = _world.Root() + "/project";
    engine::files::EnsureDirectory(project + "/Assets/Script/Lua/Net");
    engine::files::EnsureDirectory(project + "/Assets/Script/Config");
    engine::files::WriteAtomic(project + "/Assets/Script/Lua/Net/Proto.bytes", "return 1");
    engine::files::WriteAtomic(project + "/Assets/Script/Lua/notes.txt", "not a script");
    engine::files::WriteAtomic(project + "/Assets/Script/Config/Item.bytes", "item");
    const auto cwd = std::filesystem::current_path();
    // The loose files are found by paths relative to the working directory, so the process has to
    // stand in the project folder while they are listed and read.
    std::filesystem::current_path(project);
    AssetDataPath::IsScriptBundle = false;
    Open();
    // Restored before the ASSERT below, which could leave the test early and strand later tests in
    // this folder.
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(GameUtils::CodeFileName);
    // Only the .bytes file under the Lua folder is listed: notes.txt has another extension, and
    // Config/Item.bytes lies outside that folder though it can still be read.
    EXPECT_EQ(*GameUtils::CodeFileName, std::vector<std::string>{"Assets/Script/Lua/Net/Proto.bytes"});
    std::filesystem::current_path(project);
    EXPECT_EQ(Text(GameUtils::ReadAllBytesByBundle("Net/Proto")), "return 1");
    EXPECT_EQ(Text(GameUtils::ReadAllBytesByBundle("Config/Item")), "item");
    // On a file system that ignores case, simply opening this path would succeed. The expected
    // error therefore requires a comparison with the exact file name.
    const std::string wrongCase = Thrown([] { GameUtils::ReadAllBytesByBundle("net/proto"); });
    std::filesystem::current_path(cwd);
    EXPECT_EQ(wrongCase, "NotFind: Assets/Script/Lua/net/proto.bytes");
}

TEST_F(ScriptBundlesTest, ScriptsLoadBundlesBatchesAndTheScriptSourceThroughTheBridge) {
    Build();
    engine::script::LuaEnv env;
    engine::script::InstallAllBindings(env);
    // No frame is stepped while this chunk runs, so the loads must finish and call back before it
    // returns. The second batch:Load passes no callbacks and must neither fail nor add to `heard`.
    auto r = env.DoString(R"(
        local m = ABDLManager.GetInstance()
        m:WriteDependencies()
        local order = table.concat(m:GetDependencies({"ui/a.prefab"}, true), ",")
        local window = m:GetAsset("ui/a.prefab", "win").name
        local heard = {}
        local loader = m:DownLoader("data/1.txt")
        loader:Load(function(d) heard[#heard + 1] = d.Path end, false, "s")
        local batch = ABDownLoader({"data/2.txt", "data/3.txt"}, "b", false)
        local progress = {}
        batch:Load(function() heard[#heard + 1] = "batch" end, function(p) progress[#progress + 1] = p end)
        batch:Load(nil, nil)
        local ok = pcall(function() return loader.IsLoadAll end)
        m:UnLoadAsset({"ui/a.prefab"}, "win")
        return order, window, table.concat(heard, ","), #progress, batch.State == DownLoaderState.Complete,
               loader.State == DownLoaderState.Complete, m:DownLoader("ui/a.prefab").State == DownLoaderState.None, ok
    )",
                          "bundles");
    ASSERT_EQ(r.size(), 8u);
    // Dependencies come before whatever needs them, and the requested bundle is last, so loading
    // in this order never meets a missing dependency.
    EXPECT_EQ(r[0].As<std::string>(), "tex/c,mats/b,ui/a.prefab");
    EXPECT_EQ(r[1].As<std::string>(), "A");
    EXPECT_EQ(r[2].As<std::string>(), "data/1.txt,batch");
    // The batch holds two files and reports progress twice.
    EXPECT_EQ(r[3].As<int>(), 2);
    EXPECT_TRUE(r[4].As<bool>());
    EXPECT_TRUE(r[5].As<bool>());
    // Unloading the window puts its loader back to None, although GetAsset had loaded it earlier
    // in the same chunk.
    EXPECT_TRUE(r[6].As<bool>());
    EXPECT_FALSE(r[7].As<bool>()) << "IsLoadAll can only be set";

    // Opening takes frames, which a running chunk cannot step. The script therefore returns the
    // operation, the test steps the world until it is done, and a second chunk reads the result.
    auto open = env.DoString(R"(
        local op = GameUtils.LoadABBytes()
        return op
    )",
                             "open");
    auto op = open.at(0).As<std::shared_ptr<engine::AsyncOperation>>();
    ASSERT_TRUE(op);
    ASSERT_TRUE(kestrel::testing::StepUntil(_world, [&] { return op->IsDone(); }));
    // The bytes are read before the unload and returned after it, so they must not depend on the
    // open bundle. A read without a value reaches the script as nil.
    auto read = env.DoString(R"(
        local bytes = GameUtils.ReadAllBytesByBundle("Launch")
        GameUtils.UnLoadABBytes()
        return bytes, GameUtils.ReadAllBytesByBundle("Launch") == nil
    )",
                             "read");
    EXPECT_EQ(read[0].As<std::string>(), "return 'launch'");
    EXPECT_TRUE(read[1].As<bool>());
}

}  // namespace
