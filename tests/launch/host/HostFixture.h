// The fixture of the script-host tests: an entry script (and any modules) built by the bundle tool into
// the package's script bundle, the path registry pointed at the world's directories, the system's
// registrations (the full script bridge for the host's Lua state), and an SDK object that records the
// notifications it is asked to arm and cancel.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Bundler.h"
#include "WebWait.h"
#include "engine/Engine.h"
#include "engine/core/Files.h"
#include "engine/core/WallClock.h"
#include "engine/testing/World.h"
#include "launch/host/TotalManager.h"
#include "launch/paths/AssetDataPath.h"
#include "sdk/SDKBase.h"
#include "sdk/SDKManager.h"
#include "system/SystemTypes.h"

namespace hosttest {

using TimePoint = engine::WallClock::TimePoint;

// A local calendar time (month 1-12).
inline TimePoint Local(int year, int month, int day, int hour, int minute, int second = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

inline std::string Show(TimePoint t) {
    const std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&s, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a %Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// The SDK as the host sees it: every arm and cancel in order.
class RecordingSdk final : public SDKBase {
public:
    struct Armed {
        int id;
        std::string title;
        std::string content;
        TimePoint moment;
        bool daily;
    };
    void NotificationMessage(int id, const std::string& title, const std::string& content, TimePoint newDate,
                             bool isRepeatDay) override {
        calls.push_back("arm " + std::to_string(id));
        armed.push_back({id, title, content, newDate, isRepeatDay});
    }
    void CleanNotification() override {
        calls.push_back("clean");
        armed.clear();
    }
    std::vector<std::string> calls;
    std::vector<Armed> armed;
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSystemTypes();
        _src = _world.Root() + "/src";
        AssetDataPath::SandPath = _world.StreamingAssets();
        AssetDataPath::StreamingAssetsPath = "file://" + _world.StreamingAssets() + "/";
        AssetDataPath::PersistentDataPath = "file://" + _world.PersistentData() + "/";
        AssetDataPath::IsAssetBundle = true;
        AssetDataPath::IsScriptBundle = true;
        AssetDataPath::IsLog = true;
        AssetDataPath::KeyMaJia.clear();
        _sdk = std::make_shared<RecordingSdk>();
        SDKManager::GetInstance()->TesselApi = _sdk;
        engine::WallClock::SetSource([this] { return now; });
    }

    // Writes a script below the tree's Lua folder ("Launch" → Script/Lua/Launch.lua).
    void Script(const std::string& module, const std::string& source) {
        Put("Script/Lua/" + module + ".lua", source);
    }

    void Put(const std::string& rel, const std::string& bytes) {
        const std::string path = _src + "/" + rel;
        engine::files::EnsureDirectory(path.substr(0, path.find_last_of('/')));
        engine::files::WriteAtomic(path, bytes);
    }

    // Builds the tree into the package's streaming assets.
    void Build() {
        Put("map.json", R"({"bundles": [], "scripts": {"lua": "Script/Lua", "config": "Script/Config"}})");
        if (!engine::files::Exists(_src + "/Script/Config")) {
            Put("Script/Config/Empty.lua", "return {}");
        }
        bundler::Options o;
        o.sourceDir = _src;
        o.mapFile = _src + "/map.json";
        o.streamingDir = _world.StreamingAssets();
        o.version = 1;
        bundler::Build(o);
    }

    // Builds the tree, creates the host and runs frames until its start routine has loaded the entry
    // script.
    std::shared_ptr<TotalManager> Start() {
        Build();
        auto host = TotalManager::GetInstance();
        // The script bundles are fetched from the package with the web loader.
        kestrel::testing::StepUntil(_world, [&] { return static_cast<bool>(host->ScriptEnv()); });
        EXPECT_TRUE(host->ScriptEnv()) << "the start routine did not load the entry script";
        return host;
    }

    // A value of the script environment (falling back to the globals), converted to T.
    template <class T>
    T Env(const std::string& name) {
        auto host = TotalManager::GetInstance();
        return host->LuaState()->GetField(host->ScriptEnv(), name).template As<T>();
    }
    // Runs `code` in the script environment.
    void Run(const std::string& code) {
        auto host = TotalManager::GetInstance();
        host->LuaState()->DoString(code, "test", host->ScriptEnv());
    }

    // Lines of the captured log that contain `text`.
    int LogLines(const std::string& text) {
        int n = 0;
        for (const auto& e : _world.Log().Entries()) {
            if (e.message.find(text) != std::string::npos) {
                ++n;
            }
        }
        return n;
    }

    engine::testing::World _world{engine::RegisterEngineTypes};
    std::string _src;
    std::shared_ptr<RecordingSdk> _sdk;
    TimePoint now = Local(2026, 3, 2, 9, 0);  // a Monday
};

}  // namespace hosttest
