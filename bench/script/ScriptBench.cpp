// The bridge's hot paths against the same operations written directly on the Lua C API, side by side in
// one process and one Lua state: a free function, a member call, a field read, a field write (of a member
// bound by Class<>.Field, and of one declared with the type registry, as components' authored members
// are), returning a new object (and a new value), and C++ calling a Lua function. Each benchmark runs its
// operation kOps times per iteration (in a Lua loop, or a C++ loop for calls into Lua); "allocs/op" counts
// the heap allocations per operation, C++ and Lua together. bench/pairs.txt pairs each bridge benchmark with
// its raw reference; ./dev bench prints their ratios, and count-instructions.sh counts the instructions of
// each pair.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/TypeRegistry.h"
#include "engine/script/Binder.h"

namespace {

std::atomic<std::size_t> g_cppAllocations{0};

}  // namespace

// Counting every C++ allocation of the process (the replaced global operators pair with each other).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    g_cppAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using engine::script::LuaEnv;

constexpr int kOps = 1000;

class Counter final : public engine::Object {
public:
    Counter() : Object("counter") {}
    int64_t Add(int64_t d) { return value += d; }
    int64_t value = 0;
    int64_t declared = 0;  // declared with the type registry, as components' authored members are
};

class Thing final : public engine::Object {
public:
    Thing() : Object("thing") {}
    int64_t id = 0;
};

struct Pair {
    double x = 0;
    double y = 0;
};

int64_t Add(int64_t a, int64_t b) {
    return a + b;
}

// ---- the raw C API versions: the tightest reasonable hand-written binding of the same classes ----
//
// Nothing is looked up by name while the benchmarks run: each function keeps what it needs as an upvalue
// (the counter's members, a metatable) or in a variable set once at start (the metatable that tells a
// counter's userdata apart, compared by address, as a careful binding checks its argument). Keys are
// looked up in a table, never compared with strcmp. The counter has a field beside its method, as the
// bound Counter has, so its __index must be a function (a table could not read the field): one lookup of
// the key in its members table finds the method or the field.

const void* g_counterMetatable = nullptr;
// The members table's value for the field "value" (a light userdata of this address).
char g_valueField;

// The counter in the userdata at `idx`, else a Lua error.
Counter* RawCheckCounter(lua_State* L, int idx) {
    void* p = lua_touserdata(L, idx);
    if (p != nullptr && lua_getmetatable(L, idx)) {
        const bool same = lua_topointer(L, -1) == g_counterMetatable;
        lua_pop(L, 1);
        if (same) {
            return *static_cast<Counter**>(p);
        }
    }
    luaL_typeerror(L, idx, "Counter");
    return nullptr;
}

int RawAdd(lua_State* L) {
    lua_pushinteger(L, luaL_checkinteger(L, 1) + luaL_checkinteger(L, 2));
    return 1;
}

int RawCounterAdd(lua_State* L) {
    Counter* c = RawCheckCounter(L, 1);
    lua_pushinteger(L, c->Add(luaL_checkinteger(L, 2)));
    return 1;
}

// Upvalue 1: the members ("Add" → the method, "value" → the field's light userdata).
int RawCounterIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    const int t = lua_rawget(L, lua_upvalueindex(1));
    if (t == LUA_TFUNCTION) {
        return 1;
    }
    if (t == LUA_TLIGHTUSERDATA) {
        lua_pushinteger(L, RawCheckCounter(L, 1)->value);
        return 1;
    }
    return luaL_error(L, "no member %s", luaL_tolstring(L, 2, nullptr));
}

int RawCounterNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
        RawCheckCounter(L, 1)->value = luaL_checkinteger(L, 3);
        return 0;
    }
    return luaL_error(L, "no field %s", luaL_tolstring(L, 2, nullptr));
}

int RawThingGc(lua_State* L) {
    delete *static_cast<Thing**>(lua_touserdata(L, 1));
    return 0;
}

// Upvalue 1: the metatable of things.
int RawMakeThing(lua_State* L) {
    auto** slot = static_cast<Thing**>(lua_newuserdatauv(L, sizeof(Thing*), 0));
    *slot = new Thing();
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_setmetatable(L, -2);
    return 1;
}

// The same with what the bridge adds on purpose: one userdata per object, through a weak-valued table
// (upvalue 2) from the object's address to its userdata. The object is new, so it has no userdata to look
// up: the new one is entered.
int RawMakeThingCached(lua_State* L) {
    auto* thing = new Thing();
    auto** slot = static_cast<Thing**>(lua_newuserdatauv(L, sizeof(Thing*), 0));
    *slot = thing;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, lua_upvalueindex(2), thing);
    return 1;
}

// Upvalue 1: the metatable of pairs.
int RawMakePair(lua_State* L) {
    const Pair value{luaL_checknumber(L, 1), luaL_checknumber(L, 2)};
    *static_cast<Pair*>(lua_newuserdatauv(L, sizeof(Pair), 0)) = value;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_setmetatable(L, -2);
    return 1;
}

// Sets global `name` to a userdata holding `object` with metatable `mt` (an index of the stack).
void RawGlobal(lua_State* L, const char* name, Counter* object, int mt) {
    *static_cast<Counter**>(lua_newuserdatauv(L, sizeof(Counter*), 0)) = object;
    lua_pushvalue(L, mt);
    lua_setmetatable(L, -2);
    lua_setglobal(L, name);
}

struct Fixture {
    LuaEnv env;
    std::shared_ptr<Counter> counter = std::make_shared<Counter>();
    engine::script::LuaRef frameFunction;

    Fixture() {
        namespace s = engine::script;
        lua_State* L = env.State();
        // Raw.
        lua_register(L, "RawAdd", &RawAdd);
        // The counter: its metatable, with __index and __newindex over its members table.
        lua_newtable(L);
        const int counterMt = lua_gettop(L);
        g_counterMetatable = lua_topointer(L, counterMt);
        lua_newtable(L);
        const int members = lua_gettop(L);
        lua_pushcfunction(L, &RawCounterAdd);
        lua_setfield(L, members, "Add");
        lua_pushlightuserdata(L, &g_valueField);
        lua_setfield(L, members, "value");
        lua_pushvalue(L, members);
        lua_pushcclosure(L, &RawCounterIndex, 1);
        lua_setfield(L, counterMt, "__index");
        lua_pushvalue(L, members);
        lua_pushcclosure(L, &RawCounterNewIndex, 1);
        lua_setfield(L, counterMt, "__newindex");
        RawGlobal(L, "rawCounter", counter.get(), counterMt);
        lua_pop(L, 2);
        // Things, without and with the identity table.
        lua_newtable(L);
        lua_pushcfunction(L, &RawThingGc);
        lua_setfield(L, -2, "__gc");
        lua_pushvalue(L, -1);
        lua_pushcclosure(L, &RawMakeThing, 1);
        lua_setglobal(L, "RawMakeThing");
        lua_newtable(L);
        lua_newtable(L);
        lua_pushliteral(L, "v");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_pushcclosure(L, &RawMakeThingCached, 2);
        lua_setglobal(L, "RawMakeThingCached");
        // Pairs.
        lua_newtable(L);
        lua_pushcclosure(L, &RawMakePair, 1);
        lua_setglobal(L, "RawMakePair");

        // Through the bridge.
        engine::TypeBuilder<Counter, engine::Object>("BenchCounter").Field("declared", &Counter::declared);
        s::Class<engine::Object>(env, "Object");
        s::Class<Counter, engine::Object>(env, "Counter")
            .Method("Add", &Counter::Add)
            .Field("value", &Counter::value);
        s::Class<Thing, engine::Object>(env, "Thing").Field("id", &Thing::id);
        s::Class<Pair>(env, "Pair").Field("x", &Pair::x).Field("y", &Pair::y);
        s::Namespace(env, "Bench")
            .Function("Add", &Add)
            .Function("MakeThing", [] { return std::make_shared<Thing>(); })
            .Function("MakePair", [](double x, double y) {
                return Pair{x, y};
            });
        env.Globals().Set("counter", counter);
        frameFunction = std::move(env.DoString("local n = 0 return function() n = n + 1 end", "frame")[0]);
    }
};

Fixture& F() {
    static Fixture fixture;
    return fixture;
}

// The measured bodies, kept out of line so that count-instructions.sh can count exactly them.
[[gnu::noinline]] void MeasuredLuaLoop(const engine::script::LuaRef& chunk) {
    chunk.Call(kOps);
}
[[gnu::noinline]] void MeasuredRawCalls(lua_State* L, int ref) {
    for (int i = 0; i < kOps; ++i) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
            std::abort();
        }
    }
}
[[gnu::noinline]] void MeasuredBridgeCalls(const engine::script::LuaFunction<void()>& frame) {
    for (int i = 0; i < kOps; ++i) {
        frame();
    }
}

// Runs `loop` (a Lua chunk taking the number of operations) once per iteration. With `collectBetween`,
// a full collection runs between iterations, outside the measured time: the benchmarks that make
// finalizable objects use it on every side. Lua runs finalizers at a bounded rate per collection step,
// so in a loop that makes nothing else they fall behind, the heap grows all through a repetition and
// the times measure page faults and the collector's lag more than the calls.
void RunLua(benchmark::State& state, const char* loop, bool collectBetween = false) {
    Fixture& f = F();
    auto chunk = f.env.Load(loop, "bench");
    chunk.Call(10);  // warm up: caches, metatables, the collector's pace
    f.env.FullCollect();
    const std::size_t cpp0 = g_cppAllocations.load();
    const std::size_t lua0 = f.env.AllocationCount();
    for (auto _ : state) {
        MeasuredLuaLoop(chunk);
        if (collectBetween) {
            state.PauseTiming();
            f.env.FullCollect();
            state.ResumeTiming();
        }
    }
    const double ops = static_cast<double>(state.iterations()) * kOps;
    state.counters["allocs/op"] =
        static_cast<double>(g_cppAllocations.load() - cpp0 + f.env.AllocationCount() - lua0) / ops;
    state.SetItemsProcessed(static_cast<int64_t>(ops));
}

void Raw_FreeFunction(benchmark::State& s) {
    RunLua(s, "local n = ... local add = RawAdd local x = 0 for i = 1, n do x = add(x, 1) end");
}
void Bridge_FreeFunction(benchmark::State& s) {
    RunLua(s, "local n = ... local add = Bench.Add local x = 0 for i = 1, n do x = add(x, 1) end");
}
void Raw_MemberCall(benchmark::State& s) {
    RunLua(s, "local n = ... local c = rawCounter for i = 1, n do c:Add(1) end");
}
void Bridge_MemberCall(benchmark::State& s) {
    RunLua(s, "local n = ... local c = counter for i = 1, n do c:Add(1) end");
}
void Raw_FieldRead(benchmark::State& s) {
    RunLua(s, "local n = ... local c = rawCounter for i = 1, n do local v = c.value end");
}
void Bridge_FieldRead(benchmark::State& s) {
    RunLua(s, "local n = ... local c = counter for i = 1, n do local v = c.value end");
}
void Raw_FieldWrite(benchmark::State& s) {
    RunLua(s, "local n = ... local c = rawCounter for i = 1, n do c.value = i end");
}
void Bridge_FieldWrite(benchmark::State& s) {
    RunLua(s, "local n = ... local c = counter for i = 1, n do c.value = i end");
}
void Declared_FieldRead(benchmark::State& s) {
    RunLua(s, "local n = ... local c = counter for i = 1, n do local v = c.declared end");
}
void Declared_FieldWrite(benchmark::State& s) {
    RunLua(s, "local n = ... local c = counter for i = 1, n do c.declared = i end");
}
void Raw_ObjectReturn(benchmark::State& s) {
    RunLua(s, "local n = ... local make = RawMakeThing for i = 1, n do local t = make() end", true);
}
void RawCache_ObjectReturn(benchmark::State& s) {
    RunLua(s, "local n = ... local make = RawMakeThingCached for i = 1, n do local t = make() end", true);
}
void Bridge_ObjectReturn(benchmark::State& s) {
    RunLua(s, "local n = ... local make = Bench.MakeThing for i = 1, n do local t = make() end", true);
}
void Raw_ValueReturn(benchmark::State& s) {
    RunLua(s, "local n = ... local make = RawMakePair for i = 1, n do local p = make(i, 2) end");
}
void Bridge_ValueReturn(benchmark::State& s) {
    RunLua(s, "local n = ... local make = Bench.MakePair for i = 1, n do local p = make(i, 2) end");
}

void Raw_CallFromCpp(benchmark::State& state) {
    Fixture& f = F();
    lua_State* L = f.env.State();
    f.frameFunction.Push(L);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    const std::size_t cpp0 = g_cppAllocations.load();
    const std::size_t lua0 = f.env.AllocationCount();
    for (auto _ : state) {
        MeasuredRawCalls(L, ref);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    const double ops = static_cast<double>(state.iterations()) * kOps;
    state.counters["allocs/op"] =
        static_cast<double>(g_cppAllocations.load() - cpp0 + f.env.AllocationCount() - lua0) / ops;
    state.SetItemsProcessed(static_cast<int64_t>(ops));
}

void Bridge_CallFromCpp(benchmark::State& state) {
    Fixture& f = F();
    engine::script::LuaFunction<void()> frame(f.frameFunction.Copy());
    const std::size_t cpp0 = g_cppAllocations.load();
    const std::size_t lua0 = f.env.AllocationCount();
    for (auto _ : state) {
        MeasuredBridgeCalls(frame);
    }
    const double ops = static_cast<double>(state.iterations()) * kOps;
    state.counters["allocs/op"] =
        static_cast<double>(g_cppAllocations.load() - cpp0 + f.env.AllocationCount() - lua0) / ops;
    state.SetItemsProcessed(static_cast<int64_t>(ops));
}

// Every pair, raw first. KESTREL_BENCH_ITERATIONS fixes the iteration count (count-instructions.sh).
void RegisterAll() {
    const std::pair<const char*, void (*)(benchmark::State&)> all[] = {
        {"Raw_FreeFunction", &Raw_FreeFunction},
        {"Bridge_FreeFunction", &Bridge_FreeFunction},
        {"Raw_MemberCall", &Raw_MemberCall},
        {"Bridge_MemberCall", &Bridge_MemberCall},
        {"Raw_FieldRead", &Raw_FieldRead},
        {"Bridge_FieldRead", &Bridge_FieldRead},
        {"Raw_FieldWrite", &Raw_FieldWrite},
        {"Bridge_FieldWrite", &Bridge_FieldWrite},
        {"Declared_FieldRead", &Declared_FieldRead},
        {"Declared_FieldWrite", &Declared_FieldWrite},
        {"Raw_ObjectReturn", &Raw_ObjectReturn},
        {"RawCache_ObjectReturn", &RawCache_ObjectReturn},
        {"Bridge_ObjectReturn", &Bridge_ObjectReturn},
        {"Raw_ValueReturn", &Raw_ValueReturn},
        {"Bridge_ValueReturn", &Bridge_ValueReturn},
        {"Raw_CallFromCpp", &Raw_CallFromCpp},
        {"Bridge_CallFromCpp", &Bridge_CallFromCpp},
    };
    const char* fixed = std::getenv("KESTREL_BENCH_ITERATIONS");
    for (const auto& [name, fn] : all) {
        auto* b = benchmark::RegisterBenchmark(name, fn);
        if (fixed != nullptr) {
            b->Iterations(std::atoi(fixed));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    F();  // the fixture is built before any measurement
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
