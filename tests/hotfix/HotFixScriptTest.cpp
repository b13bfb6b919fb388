// The hot-update manager as scripts see it, through the full bridge: the size texts, the repackaging
// rule, and the download-while-playing task (asking for a file now, the failure callback, completion).
#include <gtest/gtest.h>

#include "DevServer.h"
#include "HotFixFixture.h"
#include "engine/script/BindingList.h"
#include "engine/script/LuaEnv.h"
#include "hotfix/HotFixWork.h"
#include "launch/paths/AssetDataPath.h"

namespace {

using engine::script::LuaEnv;
using hotfixtest::File;

// Runs one Lua state through a whole download-while-playing session, with C++ playing the frames
// and the store. The first chunk registers the failure callback and asks for cc02, which also
// starts the task. Later chunks poll Lua globals between frames, then the store is made to fail,
// repaired, and the task started again until the version file equals the store's. The order
// matters: the failure callback has to be registered before the store breaks, or code 2 would go
// unheard.
TEST(HotFixScript, ScriptsAskForFilesAndHearOfFailures) {
    hotfixtest::Fixture fx;
    AssetDataPath::HotFixPlayAndDown = true;
    HotFixWork::FilesInFlight = 1;
    std::vector<File> files = {{"cc01", "first"}, {"cc02", "second file"}, {"cc03", "third"}};
    fx.Package(1, {});
    fx.Publish(2, files);
    ASSERT_TRUE(fx.RunUpdate());
    ASSERT_TRUE(fx.Launched());

    LuaEnv env;
    engine::script::InstallAllBindings(env);
    // codes and arrived are globals on purpose, so that the separate chunks below can read what
    // the callbacks stored.
    auto results = env.DoString(R"(
        local m = HotFixManager.GetInstance()
        codes = {}
        arrived = {}
        m:LuaPlayAndDownEvent(function(code) codes[#codes + 1] = code end)
        m:LoadHoxFixFile("cc02", function(event, bytes)
            arrived[#arrived + 1] = (event == HotFixEvent.Complete and "ok:" or "error:") .. bytes
        end)
        return HotFixManager.GetSizeString(1536), m:IsMaJia("cc01"), m:IsHotFixFile("cc02"),
               m:IsHoxFixComplete()
    )",
                                "ask");
    ASSERT_EQ(results.size(), 4u);
    // 1536 / 1024 = 1.5, shown with one decimal and no space before the unit.
    EXPECT_EQ(results[0].As<std::string>(), "1.5KB");
    EXPECT_FALSE(results[1].As<bool>());
    EXPECT_TRUE(results[2].As<bool>());
    EXPECT_FALSE(results[3].As<bool>());
    ASSERT_TRUE(fx.Step([&] { return env.DoString("return #arrived", "poll")[0].As<int64_t>() == 1; }));
    EXPECT_EQ(env.DoString("return arrived[1]", "read")[0].As<std::string>(), "ok:second file");

    // A store that fails every request: the scripts hear code 2, then start the task again.
    devserver::Faults faults;
    faults.failEveryNth = 1;
    fx.Services().Server().SetFaults(faults);
    env.DoString("HotFixManager.GetInstance():StartPlayAndDown()", "start");
    ASSERT_TRUE(fx.Step([&] { return env.DoString("return #codes", "poll")[0].As<int64_t>() == 1; }));
    EXPECT_EQ(env.DoString("return codes[1]", "read")[0].As<int64_t>(), 2);
    // Clears the faults before restarting; otherwise the next request would fail again and the
    // task would never complete.
    fx.Services().Server().SetFaults({});
    env.DoString("HotFixManager.GetInstance():StartPlayAndDown()", "again");
    ASSERT_TRUE(fx.Step([&] {
        return env.DoString("return HotFixManager.GetInstance():IsHoxFixComplete()", "poll")[0].As<bool>();
    }));
    EXPECT_EQ(fx.PersistentVersion(), fx.StoreVersionText());
}

}  // namespace
