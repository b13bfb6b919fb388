// The script host's own cost per frame with empty script functions: its update (frame timers, the idle
// connection's hand-over, "LaunchUpdate") and late update ("LaunchLateUpdate", the Lua state's
// maintenance tick), beside the floor of the same two empty Lua functions of the same state called with
// plain lua_pcall and one incremental collection step. And the host's update when "LaunchUpdate" calls
// 10,000 per-frame functions of the scripts, beside the same Lua loop called with plain lua_pcall.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Bundler.h"
#include "engine/Engine.h"
#include "engine/core/Files.h"
#include "engine/testing/World.h"
#include "launch/host/TotalManager.h"
#include "launch/paths/AssetDataPath.h"
#include "system/SystemTypes.h"

namespace {

const char* kEntry = R"(
function LaunchUpdate() end
function LaunchLateUpdate() end
)";

// An entry script whose "LaunchUpdate" calls 10,000 script functions, as a game's scripts call their
// windows' and systems' per-frame functions: one closure each, with an upvalue of its own.
const char* kEntryWithUpdates = R"(
local fs = {}
for i = 1, 10000 do
    local t = 0
    fs[i] = function(dt) t = t + dt end
end
local dt = 1 / 30
function LaunchUpdate()
    for i = 1, #fs do fs[i](dt) end
end
function LaunchLateUpdate() end
)";

// A world whose host has started an entry script (of empty functions unless given) from a script bundle.
struct HostWorld {
    engine::testing::World world{engine::RegisterEngineTypes};
    std::shared_ptr<TotalManager> host;

    explicit HostWorld(const char* entry = kEntry) {
        RegisterSystemTypes();
        const std::string src = world.Root() + "/src";
        engine::files::EnsureDirectory(src + "/Script/Lua");
        engine::files::EnsureDirectory(src + "/Script/Config");
        engine::files::WriteAtomic(src + "/Script/Lua/Launch.lua", entry);
        engine::files::WriteAtomic(src + "/Script/Config/Empty.lua", "return {}");
        engine::files::WriteAtomic(
            src + "/map.json",
            R"({"bundles": [], "scripts": {"lua": "Script/Lua", "config": "Script/Config"}})");
        bundler::Options o;
        o.sourceDir = src;
        o.mapFile = src + "/map.json";
        o.streamingDir = world.StreamingAssets();
        o.version = 1;
        bundler::Build(o);
        AssetDataPath::SandPath = world.StreamingAssets();
        AssetDataPath::StreamingAssetsPath = "file://" + world.StreamingAssets() + "/";
        AssetDataPath::PersistentDataPath = "file://" + world.PersistentData() + "/";
        AssetDataPath::IsAssetBundle = true;
        AssetDataPath::IsScriptBundle = true;
        host = TotalManager::GetInstance();
        // The script bundles come through the web loader's file fetches.
        for (int i = 0; i < 2000 && !host->Initialization(); ++i) {
            world.Step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Whether the host started; a benchmark whose host did not start is skipped with the reason.
    bool Started(benchmark::State& state) const {
        if (!host->Initialization()) {
            state.SkipWithError("the host did not start");
            return false;
        }
        return true;
    }
};

void BM_HostFrameWithEmptyScriptFunctions(benchmark::State& state) {
    HostWorld w;
    if (!w.Started(state)) {
        return;
    }
    for (auto _ : state) {
        w.host->Update();
        w.host->LateUpdate();
    }
}
BENCHMARK(BM_HostFrameWithEmptyScriptFunctions);

// The host's update step (frame timers, the connection's hand-over, "LaunchUpdate") of an entry script.
void HostUpdates(benchmark::State& state, const char* entry) {
    HostWorld w(entry);
    if (!w.Started(state)) {
        return;
    }
    for (auto _ : state) {
        w.host->Update();
    }
}

// "LaunchUpdate" of the same entry script in the host's own state, called with plain lua_pcall.
void PlainCallsOfLaunchUpdate(benchmark::State& state, const char* entry) {
    HostWorld w(entry);
    if (!w.Started(state)) {
        return;
    }
    lua_State* L = w.host->LuaState()->State();
    const int top = lua_gettop(L);
    lua_getglobal(L, "LaunchUpdate");
    const int update = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, update);
        lua_pcall(L, 0, 0, 0);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, update);
    lua_settop(L, top);
}

// The update step alone, whose floor is one lua_pcall: what the host adds around the scripts without the
// collection step.
void BM_HostUpdateStep(benchmark::State& state) {
    HostUpdates(state, kEntry);
}
BENCHMARK(BM_HostUpdateStep);

void BM_PlainLuaCallOfLaunchUpdate(benchmark::State& state) {
    PlainCallsOfLaunchUpdate(state, kEntry);
}
BENCHMARK(BM_PlainLuaCallOfLaunchUpdate);

void BM_HostUpdate10000ScriptFunctions(benchmark::State& state) {
    HostUpdates(state, kEntryWithUpdates);
}
BENCHMARK(BM_HostUpdate10000ScriptFunctions)->Unit(benchmark::kMicrosecond);

// The reference: the scripts' loop over the same closures, called with plain lua_pcall.
void BM_PlainLuaLoop10000ScriptFunctions(benchmark::State& state) {
    PlainCallsOfLaunchUpdate(state, kEntryWithUpdates);
}
BENCHMARK(BM_PlainLuaLoop10000ScriptFunctions)->Unit(benchmark::kMicrosecond);

// The floor: the same two functions of the host's own Lua state (with every script-visible class
// registered, so its collection steps walk the same heap) through lua_pcall, and one incremental
// collection step, as the maintenance tick makes.
void BM_PlainLuaCallsOfTheSameFunctions(benchmark::State& state) {
    HostWorld w;
    if (!w.Started(state)) {
        return;
    }
    lua_State* L = w.host->LuaState()->State();
    const int top = lua_gettop(L);
    lua_getglobal(L, "LaunchUpdate");
    const int update = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_getglobal(L, "LaunchLateUpdate");
    const int late = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, update);
        lua_pcall(L, 0, 0, 0);
        lua_rawgeti(L, LUA_REGISTRYINDEX, late);
        lua_pcall(L, 0, 0, 0);
        lua_gc(L, LUA_GCSTEP, 0);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, update);
    luaL_unref(L, LUA_REGISTRYINDEX, late);
    lua_settop(L, top);
}
BENCHMARK(BM_PlainLuaCallsOfTheSameFunctions);

}  // namespace

BENCHMARK_MAIN();
