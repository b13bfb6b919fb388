// Lua functions reached from the frame loop, 10,000 per frame, against a plain Lua loop calling the
// same closures: script behaviours (their update functions), behaviours of C++ that call a script
// function in their Update, number tweens made by scripts (their setter runs every frame), tweens whose
// update callback is a script function, and routines that call a script function every frame; and a C++
// loop calling the same closures through plain lua_pcall, the least a C++ caller pays. Each iteration is
// one frame (Player::Step) or one pass of a plain loop; "per_update" is the time per script function
// called.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/script/BindingList.h"
#include "engine/script/LuaEnv.h"
#include "engine/testing/World.h"

namespace {

using engine::script::LuaEnv;
using engine::script::LuaFunction;
using engine::script::LuaRef;

constexpr int kUpdates = 10000;
constexpr double kFrame = 1.0 / 30.0;

// Every case calls the same kind of closure: one per update, each with its own upvalue.
constexpr const char* kClosures = R"(
    local n = ...
    local fs = {}
    for i = 1, n do
        local t = 0
        fs[i] = function(dt) t = t + dt end
    end
    return fs
)";

// The measured bodies, kept out of line so that callgrind can count exactly them.
[[gnu::noinline]] void MeasuredFrame(engine::testing::World& world) {
    world.Step(kFrame);
}
[[gnu::noinline]] void MeasuredLoop(const LuaRef& loop, const LuaRef& closures) {
    loop.Call(closures, static_cast<float>(kFrame));
}
[[gnu::noinline]] void MeasuredCalls(lua_State* L, const std::vector<int>& refs) {
    for (int ref : refs) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushnumber(L, static_cast<float>(kFrame));
        if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
            std::abort();
        }
    }
}

// Calls each closure with lua_call: run inside one protected call, so an error ends the whole run. Nothing
// in this frame has a destructor, which is what lets Lua's longjmp leave it.
int CallEach(lua_State* L) {
    const auto* refs = static_cast<const std::vector<int>*>(lua_touserdata(L, 1));
    for (int ref : *refs) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushnumber(L, static_cast<float>(kFrame));
        lua_call(L, 1, 0);
    }
    return 0;
}
[[gnu::noinline]] void MeasuredBatchedCalls(lua_State* L, const std::vector<int>& refs) {
    lua_pushcfunction(L, &CallEach);
    lua_pushlightuserdata(L, const_cast<std::vector<int>*>(&refs));
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
        std::abort();
    }
}

// KESTREL_BENCH_ITERATIONS fixes the number of iterations (for counting instructions).
void Iterations(benchmark::internal::Benchmark* b) {
    if (const char* fixed = std::getenv("KESTREL_BENCH_ITERATIONS")) {
        b->Iterations(std::atoi(fixed));
    }
}

struct Scene {
    engine::testing::World world{engine::RegisterEngineTypes};
    LuaEnv env;
    LuaRef closures;

    Scene() {
        engine::script::InstallAllBindings(env);
        closures = std::move(env.Load(kClosures, "closures").Call<LuaRef>(kUpdates));
    }
    LuaFunction<void(float)> Closure(int i) const { return LuaFunction<void(float)>(closures.Get(i + 1)); }
    void Frames(benchmark::State& state) {
        world.Step(kFrame);  // everything has started
        env.FullCollect();
        for (auto _ : state) {
            MeasuredFrame(world);
        }
        PerUpdate(state);
    }
    static void PerUpdate(benchmark::State& state) {
        state.counters["per_update"] = benchmark::Counter(
            kUpdates, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
};

// The reference: one Lua loop over the closures, as a script calls its own per-frame functions.
void BM_PlainLuaLoop(benchmark::State& state) {
    Scene s;
    LuaRef loop = s.env.Load("local fs, dt = ... for i = 1, #fs do fs[i](dt) end", "loop");
    s.env.FullCollect();
    for (auto _ : state) {
        MeasuredLoop(loop, s.closures);
    }
    Scene::PerUpdate(state);
}
BENCHMARK(BM_PlainLuaLoop)->Unit(benchmark::kMicrosecond)->Apply(Iterations);

// Runs `measured` over the closures held by registry references, as plain C API code holds its functions.
void RegistryCalls(benchmark::State& state, void (*measured)(lua_State*, const std::vector<int>&)) {
    Scene s;
    lua_State* L = s.env.State();
    std::vector<int> refs;
    for (int i = 0; i < kUpdates; ++i) {
        s.closures.Get(i + 1).Push(L);
        refs.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    }
    s.env.FullCollect();
    for (auto _ : state) {
        measured(L, refs);
    }
    for (int ref : refs) {
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
    }
    Scene::PerUpdate(state);
}

// The least any C++ caller pays: a C++ loop calling each closure through the plain C API, one protected
// call each (the function from the registry, the number pushed, lua_pcall).
void BM_PlainProtectedCalls(benchmark::State& state) {
    RegistryCalls(state, &MeasuredCalls);
}
BENCHMARK(BM_PlainProtectedCalls)->Unit(benchmark::kMicrosecond)->Apply(Iterations);

// The least a C++ caller pays when it gathers the calls and makes them in one protected call: the same C++
// loop, with lua_call inside a single lua_pcall. This is the floor of any scheme that batches the calls of
// C++ code (routines, say) into one entry into the state, before the cost of gathering them.
void BM_PlainCallsInOneProtectedCall(benchmark::State& state) {
    RegistryCalls(state, &MeasuredBatchedCalls);
}
BENCHMARK(BM_PlainCallsInOneProtectedCall)->Unit(benchmark::kMicrosecond)->Apply(Iterations);

// A behaviour of C++ whose Update calls its script function with the frame's delta time.
class ScriptUpdate final : public engine::Behaviour {
public:
    LuaFunction<void(float)> update;
    void Update() override { update(engine::Time::DeltaTime()); }
};

void BM_FrameBehaviourUpdates(benchmark::State& state) {
    Scene s;
    std::vector<std::shared_ptr<engine::SceneObject>> objects;
    for (int i = 0; i < kUpdates; ++i) {
        auto o = engine::SceneObject::Create("o");
        o->AddComponent<ScriptUpdate>()->update = s.Closure(i);
        objects.push_back(o);
    }
    s.Frames(state);
}
BENCHMARK(BM_FrameBehaviourUpdates)->Unit(benchmark::kMicrosecond)->Apply(Iterations);

// Script behaviours made by a script, each with its update function.
void BM_FrameScriptBehaviours(benchmark::State& state) {
    Scene s;
    s.env
        .Load(R"(
            local fs = ...
            for i = 1, #fs do
                SceneObject("o"):AddComponent("ScriptBehaviour").update = fs[i]
            end
        )",
              "behaviours")
        .Call(s.closures);
    s.Frames(state);
}
BENCHMARK(BM_FrameScriptBehaviours)->Unit(benchmark::kMicrosecond)->Apply(Iterations);

// Number tweens made by a script, each handing its value to its closure every frame.
void BM_FrameTweenSetters(benchmark::State& state) {
    Scene s;
    s.env.Load("local fs = ... for i = 1, #fs do Tweens.Float(0, 1, 1e9, fs[i]) end", "tweens")
        .Call(s.closures);
    s.Frames(state);
}
BENCHMARK(BM_FrameTweenSetters)->Unit(benchmark::kMicrosecond)->Apply(Iterations);

// Tweens of a canvas group's alpha made by a script, each calling its update callback every frame. Update
// callbacks take no arguments, so these closures count calls instead of adding up a number.
void BM_FrameTweenUpdateCallbacks(benchmark::State& state) {
    Scene s;
    s.env
        .Load(R"(
            local n = ...
            local group = SceneObject("panel"):AddComponent("CanvasGroup")
            for i = 1, n do
                local t = 0
                Tweens.Fade(group, 0, 1e9):OnUpdate(function() t = t + 1 end)
            end
        )",
              "tweens")
        .Call(kUpdates);
    s.Frames(state);
}
BENCHMARK(BM_FrameTweenUpdateCallbacks)->Unit(benchmark::kMicrosecond)->Apply(Iterations);

// Routines that call their script function once per frame.
engine::Routine EveryFrame(LuaFunction<void(float)> f) {
    for (;;) {
        f(engine::Time::DeltaTime());
        co_await engine::NextFrame{};
    }
}

void BM_FrameRoutineCallbacks(benchmark::State& state) {
    Scene s;
    auto host = engine::SceneObject::Create("host")->AddComponent<ScriptUpdate>();
    host->update = s.Closure(0);
    for (int i = 0; i < kUpdates - 1; ++i) {
        host->StartCoroutine(EveryFrame(s.Closure(i + 1)));
    }
    s.Frames(state);
}
BENCHMARK(BM_FrameRoutineCallbacks)->Unit(benchmark::kMicrosecond)->Apply(Iterations);

}  // namespace

BENCHMARK_MAIN();
