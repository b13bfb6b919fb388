// The script host against an entry script built into the script bundle by the bundle tool: the start
// routine and its environment, the order of one frame, the hold of "IsShowRequirePorgress", errors of
// the scripts' per-frame functions, pause and resume, and the scene-start notice.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "GameServer.h"
#include "HostFixture.h"
#include "bundles/GameUtilsBundles.h"
#include "engine/core/Application.h"
#include "engine/core/QualitySettings.h"
#include "engine/core/SceneObject.h"
#include "launch/config/ServerConfig.h"
#include "launch/host/SceneBehaviour.h"
#include "launch/timers/FrameManager.h"
#include "launch/timers/FrameTick.h"
#include "net/connection/ClientSocket.h"

namespace {

using hosttest::HostTest;

// Every frame of the frame-timer manager appends "timer" to the scripts' trace, before anything else.
void TraceTimers(HostTest& test, int frames) {
    // Ends the chain, since each call below passes on one frame less.
    if (frames <= 0) {
        return;
    }
    // Each callback writes one entry and then schedules the next for one frame later, which gives
    // one "timer" per frame. `frames` is captured by value because this call has returned by the
    // time the callback runs.
    FrameTick(1, [&test, frames] {
        auto host = TotalManager::GetInstance();
        host->LuaState()->DoString("trace[#trace + 1] = 'timer'", "timer", host->ScriptEnv());
        TraceTimers(test, frames - 1);
    });
}

// `modules` is filled while the file loads and `lateModule` inside LaunchStart, so the two prove
// require at different moments. `failLate` and `failPause` are not defined here, so they read as
// nil, and the functions succeed until a test sets them in _G.
const char* kEntry = R"(-- The entry script: its globals are the entry functions.
local util = require "Game/Util"
local json = require "rapidjson"
local lpeg = require "lpeg"
local pb = require "protobuf.c"

trace = {}
modules = util.Name() .. "," .. type(json.encode) .. "," .. type(lpeg.match) .. "," .. type(pb)

function LaunchStart()
    trace[#trace + 1] = "start"
    -- The script bundles are still open while the entry script starts.
    lateModule = require("Game/Late").Name()
end

function LaunchUpdate()
    trace[#trace + 1] = "update"
end

function LaunchLateUpdate()
    if failLate then
        error("late failed")
    end
    trace[#trace + 1] = "late"
end

function LaunchCommand(name, paused)
    if failPause then
        error("pause failed")
    end
    trace[#trace + 1] = name .. ":" .. tostring(paused)
end

function SoundPlay(id)
    trace[#trace + 1] = "sound " .. id
end
)";

class TotalManagerTest : public HostTest {
protected:
    void SetUp() override {
        // The base must run first: it sets the source folder that Script writes into.
        HostTest::SetUp();
        Script("Game/Util", "local M = {}\nfunction M.Name() return 'util' end\nreturn M");
        Script("Game/Late", "return {Name = function() return 'late' end}");
        // kEntry does not require this module, so it is not cached. A later require of it shows
        // whether the script bundles are still open.
        Script("Game/Unused", "return {}");
    }

    // Joins the entries with spaces into one line, so a test can compare the order of a whole run
    // at once. An empty trace gives an empty text.
    std::string Trace() {
        auto host = TotalManager::GetInstance();
        auto r = host->LuaState()->DoString("return table.concat(trace, ' ')", "trace", host->ScriptEnv());
        return r.at(0).As<std::string>();
    }
};

TEST_F(TotalManagerTest, StartsTheEntryScriptThenRunsTimersUpdateAndLateUpdateEveryFrame) {
    Script("Launch", kEntry);
    // Starts from a value other than 30, so the check below proves that the host sets the rate
    // itself.
    engine::Application::SetTargetFrameRate(60);
    auto host = Start();
    EXPECT_EQ(engine::Application::TargetFrameRate(), 30);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 0);
    ASSERT_FALSE(_sdk->calls.empty());
    EXPECT_EQ(_sdk->calls.front(), "clean") << "armed notifications are cancelled at start";

    EXPECT_TRUE(host->Initialization());
    EXPECT_EQ(Env<std::string>("modules"), "util,function,function,table")
        << "modules come from the bundle; the three built-in modules are registered";
    EXPECT_EQ(Env<std::string>("lateModule"), "late");
    EXPECT_FALSE(GameUtils::HaveBundle) << "the script bundles are released after LaunchStart";
    EXPECT_THROW(Run("require 'Game/Unused'"), std::exception) << "a file required later is not found";
    // The environment holds the host as "self" and falls back to the globals, where the entry script's
    // functions are.
    Run("assert(self == TotalManager.GetInstance()); assert(rawget(_ENV, 'LaunchUpdate') == nil)");
    Run("assert(LaunchUpdate == _G.LaunchUpdate)");
    EXPECT_TRUE(host->LuaCommand());

    TraceTimers(*this, 2);
    _world.StepFrames(2);
    // "start" stands once at the front, and each of the two frames adds its timer, update and late
    // entries in that order.
    EXPECT_EQ(Trace(), "start timer update late timer update late");

    TotalManager::PlaySound(7);
    EXPECT_EQ(Trace(), "start timer update late timer update late sound 7")
        << "the buttons' sound goes to the global SoundPlay";
}

TEST_F(TotalManagerTest, TheConnectionHandsOverBetweenTheTimersAndLaunchUpdateAndClosesWithTheHost) {
    devserver::GameServerOptions quiet;
    quiet.tickSeconds = 0;
    devserver::GameServer server(quiet);
    server.Start();
    // The address must be set before Start, because the entry script calls Connect while it loads.
    ServerConfig::Ip = server.Address();
    ServerConfig::Port = server.Port();
    Script("Launch", kEntry + std::string(R"(
local socket = ClientSocket.GetInstance()
socket:LuaDispatchEvent(function(sn, id, body) trace[#trace + 1] = "message " .. id .. " " .. body end,
                        function(code) trace[#trace + 1] = "event " .. code end)
socket:Connect()
)"));
    Start();
    ClientSocket& socket = ClientSocket::GetInstance();
    // Connecting takes some frames, so the test steps until the script's event callback has
    // reported code 0.
    ASSERT_TRUE(
        kestrel::testing::StepUntil(_world, [&] { return Trace().find("event 0") != std::string::npos; }));
    Run("ClientSocket.GetInstance():Send(0, 1, 'echo me')");  // the server echoes id 1
    _world.Step();                                            // Run sends it
    // Waits for the echo without running a frame. The message is then ready but not handed over,
    // so the single step below has to deliver it and its place in the frame can be seen.
    ASSERT_TRUE(socket.WaitForActivity(std::chrono::seconds(5)));
    // Trace reads the environment's `trace`, while the entry script's functions write to the
    // global one. Both names must refer to the same new table, or the check would miss their
    // entries.
    Run("trace = {}; _G.trace = trace");
    TraceTimers(*this, 1);
    _world.Step();
    EXPECT_EQ(Trace(), "timer message 1 echo me update late");

    ASSERT_TRUE(socket.IsConnect());
    engine::DestroyImmediate(TotalManager::GetInstance()->GetSceneObject());
    EXPECT_FALSE(socket.IsConnect()) << "the host closes the connection when it goes";
}

TEST_F(TotalManagerTest, TheLateStepTicksTheLuaStateAfterLaunchLateUpdate) {
    Script("Launch", kEntry);
    auto host = Start();
    engine::script::LuaEnv& env = *host->LuaState();
    // A reference dropped off the main thread waits for the state's maintenance tick.
    std::thread([ref = env.NewTable()]() mutable { ref.Reset(); }).join();
    EXPECT_EQ(env.PendingReleases(), 1u);
    _world.Step();
    EXPECT_EQ(env.PendingReleases(), 0u);

    // When LaunchLateUpdate fails, the rest of the late phase (the tick) waits for the next frame.
    Run("_G.failLate = true");
    std::thread([ref = env.NewTable()]() mutable { ref.Reset(); }).join();
    _world.Step();
    // The error leaves the late phase before the tick, so the reference stays queued. It is not
    // lost: the first frame without the error releases it.
    EXPECT_EQ(env.PendingReleases(), 1u);
    EXPECT_EQ(LogLines("TotalManager.LateUpdate: Assets/Script/Lua/Launch.bytes:"), 1);
    Run("_G.failLate = false");
    _world.Step();
    EXPECT_EQ(env.PendingReleases(), 0u);
}

TEST_F(TotalManagerTest, IsShowRequirePorgressHoldsTheLoopUntilTheScriptsInitialise) {
    Script("Launch", kEntry);
    // The switch is given as "key,value" and must be in place before Start, since the host looks
    // at it in its start routine.
    _sdk->SetDic("IsShowRequirePorgress,true");
    auto host = Start();
    // The timers are scheduled while the loop is held, and none fires during the five frames.
    // After the release the first one fires in the first frame, as the final trace shows.
    TraceTimers(*this, 3);
    _world.StepFrames(5);
    EXPECT_FALSE(host->Initialization());
    EXPECT_FALSE(host->LuaCommand());
    EXPECT_EQ(Trace(), "") << "neither LaunchStart, the timers nor the scripts' frame functions ran";
    EXPECT_TRUE(GameUtils::HaveBundle) << "the bundles stay open for the scripts";
    Run("assert(require('Game/Unused'))");

    // The scripts end the hold themselves. The call runs LaunchStart and releases the bundles, and
    // timers, update and late update follow in the next frame.
    Run("self:OnLuaInitialization()");
    EXPECT_TRUE(host->Initialization());
    EXPECT_FALSE(GameUtils::HaveBundle);
    _world.Step();
    EXPECT_EQ(Trace(), "start timer update late");
}

TEST_F(TotalManagerTest, AnErrorInLaunchUpdateIsLoggedEveryFrameWithTheScriptsFileAndLineAndTheLoopGoesOn) {
    Script("Launch", R"(local frames = require "Game/Frames"
function LaunchUpdate()
    frames.count = frames.count + 1
    frames.fail()
end
)");
    Script("Game/Frames",
           "local M = {count = 0}\nfunction M.fail()\n    error('no map loaded')\nend\nreturn M");
    auto host = Start();
    ASSERT_TRUE(host->Initialization());
    int timers = 0;
    // A delay of 3 in a run of three frames fires in the last one, so a count of 1 proves that no
    // frame was dropped because of the script errors.
    FrameTick(3, [&] { ++timers; });
    _world.StepFrames(3);

    EXPECT_EQ(LogLines("TotalManager.Update: Assets/Script/Lua/Game/Frames.bytes:3: no map loaded"), 3)
        << "one line per frame, naming the script's file and line";
    EXPECT_EQ(timers, 1) << "the frame timers still run first every frame";
    // The bundles are closed by now, but this module was loaded by the entry script, so require
    // returns the cached table. Its count is 3 because each frame adds one before it fails.
    auto r = host->LuaState()->DoString("return require('Game/Frames').count", "t");
    EXPECT_EQ(r.at(0).As<int>(), 3);
    EXPECT_EQ(
        LogLines("TotalManager.LateUpdate: the script environment has no function \"LaunchLateUpdate\""), 3)
        << "a missing LaunchLateUpdate fails its phase every frame";
}

TEST_F(TotalManagerTest, AnEntryScriptThatFailsToLoadIsLoggedAndNoLoopStarts) {
    Script("Launch", "local x = \nfunction LaunchUpdate() end");
    Build();
    auto host = TotalManager::GetInstance();
    // Start cannot be used here, as it expects a loaded script environment. The test waits for the
    // logged failure, then runs three more frames to show that it is not repeated.
    kestrel::testing::StepUntil(_world, [&] { return LogLines("TotalManager.Start: ") > 0; });
    _world.StepFrames(3);
    EXPECT_FALSE(host->Initialization());
    EXPECT_EQ(
        LogLines("TotalManager.Start: error loading module 'Launch': Assets/Script/Lua/Launch.bytes:2:"), 1);
}

TEST_F(TotalManagerTest, PauseAndResumeGoToLaunchCommandAndReArmOrCancelTheNotifications) {
    Script("Launch", kEntry);
    auto host = Start();
    Run("self:AddNotificationMessage(4, -1, '20:00', 'Dinner', 'The tavern is open')");
    // Drops the calls made at start and by the registration, so the lists below hold what pause
    // and resume cause.
    _sdk->calls.clear();

    _world.GetPlayer().SetPaused(true);
    EXPECT_EQ(Trace(), "start ApplicationPause:true");
    // Pausing cancels before it arms, so repeated pauses do not pile up the same notification.
    // Resuming cancels and arms nothing.
    EXPECT_EQ(_sdk->calls, (std::vector<std::string>{"clean", "arm 4"}));
    _world.GetPlayer().SetPaused(false);
    EXPECT_EQ(Trace(), "start ApplicationPause:true ApplicationPause:false");
    EXPECT_EQ(_sdk->calls, (std::vector<std::string>{"clean", "arm 4", "clean"}));

    // A failing pause handler is logged; the notifications are armed all the same.
    Run("_G.failPause = true");
    _world.GetPlayer().SetPaused(true);
    EXPECT_EQ(LogLines("TotalManager.OnApplicationPause: Assets/Script/Lua/Launch.bytes:"), 1);
    EXPECT_EQ(_sdk->calls.back(), "arm 4");
    _world.GetPlayer().SetPaused(false);
    EXPECT_EQ(_sdk->calls.back(), "clean");
    _world.GetPlayer().Shutdown();
    EXPECT_EQ(_sdk->calls.back(), "arm 4") << "quitting arms the registered notifications";
}

TEST_F(TotalManagerTest, SceneBehaviourCallsSceneStartOnceAndRemovesItself) {
    Script("Launch", kEntry + std::string("function SceneStart() trace[#trace + 1] = 'scene' end\n"));
    Start();
    auto town = engine::SceneObject::Create("Town");
    town->AddComponent<SceneBehaviour>();
    _world.StepFrames(3);
    // The component is added before the first step, so "scene" comes ahead of that frame's update.
    // In the two later frames it does not appear again.
    EXPECT_EQ(Trace(), "start scene update late update late update late")
        << "SceneStart runs before the scene's first frame step, once";
    EXPECT_EQ(town->GetComponent<SceneBehaviour>(), nullptr);
}

TEST_F(TotalManagerTest, ASceneStartMissingFromTheScriptsIsLogged) {
    Script("Launch", kEntry);
    Start();
    auto town = engine::SceneObject::Create("Town");
    town->AddComponent<SceneBehaviour>();
    _world.Step();
    EXPECT_EQ(LogLines("SceneBehaviour.Start: the script environment has no function \"SceneStart\""), 1);
    // The component removes itself even when the call fails, so the missing function is reported
    // once and not in every frame.
    EXPECT_EQ(town->GetComponent<SceneBehaviour>(), nullptr);
}

TEST_F(TotalManagerTest, DestroyingTheHostClosesItsLuaState) {
    // The script keeps a global reference to the host, and the host owns the Lua state that holds
    // it. Unless the state is closed explicitly, the two would keep each other alive.
    Script("Launch", kEntry + std::string("host = TotalManager.GetInstance()\n"));
    auto host = Start();
    std::weak_ptr<TotalManager> weak = host;
    engine::DestroyImmediate(host->GetSceneObject());
    EXPECT_EQ(host->LuaState(), nullptr);
    // Drops the test's own reference and then the static ones. The weak pointer can expire only if
    // the script's reference is gone as well.
    host.reset();
    engine::ResetStatics();
    EXPECT_TRUE(weak.expired()) << "the script's reference to the host went with the state";
}

}  // namespace
