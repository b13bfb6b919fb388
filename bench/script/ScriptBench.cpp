// The bridge's hot paths against the same operations written directly on the Lua C API, side by side in
// one process and one Lua state: a free function, a member call, a field read and write (a member bound by
// Class<>.Field and a member declared with the type registry), returning a new object (and a new value), and
// C++ calling a Lua function. Each benchmark runs its operation kOps times
// per iteration (in a Lua loop, or a C++ loop for calls into Lua); "allocs/op" counts the heap
// allocations per operation, C++ and Lua together. At the end the ratios bridge / raw are printed.
// Run with --benchmark_repetitions=N on a busy machine: the ratios use each benchmark's fastest repetition.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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

// ---- the raw C API versions: what a careful hand-written binding does ----

int RawAdd(lua_State* L) {
    lua_pushinteger(L, luaL_checkinteger(L, 1) + luaL_checkinteger(L, 2));
    return 1;
}

int RawCounterAdd(lua_State* L) {
    auto* c = *static_cast<Counter**>(luaL_checkudata(L, 1, "RawCounter"));
    lua_pushinteger(L, c->Add(luaL_checkinteger(L, 2)));
    return 1;
}

int RawFieldIndex(lua_State* L) {
    auto* c = *static_cast<Counter**>(luaL_checkudata(L, 1, "RawField"));
    const char* key = luaL_checkstring(L, 2);
    if (std::strcmp(key, "value") == 0) {
        lua_pushinteger(L, c->value);
        return 1;
    }
    return luaL_error(L, "no member %s", key);
}

int RawFieldNewIndex(lua_State* L) {
    auto* c = *static_cast<Counter**>(luaL_checkudata(L, 1, "RawField"));
    const char* key = luaL_checkstring(L, 2);
    if (std::strcmp(key, "value") == 0) {
        c->value = luaL_checkinteger(L, 3);
        return 0;
    }
    return luaL_error(L, "no member %s", key);
}

int RawThingGc(lua_State* L) {
    delete *static_cast<Thing**>(luaL_checkudata(L, 1, "RawThing"));
    return 0;
}

int RawMakeThing(lua_State* L) {
    auto** slot = static_cast<Thing**>(lua_newuserdatauv(L, sizeof(Thing*), 0));
    *slot = new Thing();
    luaL_setmetatable(L, "RawThing");
    return 1;
}

// The same with what the bridge adds on purpose: one userdata per object, through a weak-valued table
// (upvalue 1) from the object's address to its userdata.
int RawMakeThingCached(lua_State* L) {
    auto* thing = new Thing();
    lua_pushvalue(L, lua_upvalueindex(1));
    if (lua_rawgetp(L, -1, thing) == LUA_TUSERDATA) {
        return 1;
    }
    lua_pop(L, 1);
    auto** slot = static_cast<Thing**>(lua_newuserdatauv(L, sizeof(Thing*), 0));
    *slot = thing;
    luaL_setmetatable(L, "RawThing");
    lua_pushvalue(L, -1);
    lua_rawsetp(L, -3, thing);
    return 1;
}

int RawMakePair(lua_State* L) {
    auto* p = static_cast<Pair*>(lua_newuserdatauv(L, sizeof(Pair), 0));
    *p = Pair{luaL_checknumber(L, 1), luaL_checknumber(L, 2)};
    luaL_setmetatable(L, "RawPair");
    return 1;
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
        luaL_newmetatable(L, "RawCounter");
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, &RawCounterAdd);
        lua_setfield(L, -2, "Add");
        lua_pop(L, 1);
        *static_cast<Counter**>(lua_newuserdatauv(L, sizeof(Counter*), 0)) = counter.get();
        luaL_setmetatable(L, "RawCounter");
        lua_setglobal(L, "rawCounter");
        luaL_newmetatable(L, "RawField");
        lua_pushcfunction(L, &RawFieldIndex);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, &RawFieldNewIndex);
        lua_setfield(L, -2, "__newindex");
        lua_pop(L, 1);
        *static_cast<Counter**>(lua_newuserdatauv(L, sizeof(Counter*), 0)) = counter.get();
        luaL_setmetatable(L, "RawField");
        lua_setglobal(L, "rawField");
        luaL_newmetatable(L, "RawThing");
        lua_pushcfunction(L, &RawThingGc);
        lua_setfield(L, -2, "__gc");
        lua_pop(L, 1);
        lua_register(L, "RawMakeThing", &RawMakeThing);
        lua_newtable(L);
        lua_newtable(L);
        lua_pushliteral(L, "v");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_pushcclosure(L, &RawMakeThingCached, 1);
        lua_setglobal(L, "RawMakeThingCached");
        luaL_newmetatable(L, "RawPair");
        lua_pop(L, 1);
        lua_register(L, "RawMakePair", &RawMakePair);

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

// Runs `loop` (a Lua chunk taking the number of operations) once per iteration.
void RunLua(benchmark::State& state, const char* loop) {
    Fixture& f = F();
    auto chunk = f.env.Load(loop, "bench");
    chunk.Call(10);  // warm up: caches, metatables, the collector's pace
    f.env.FullCollect();
    const std::size_t cpp0 = g_cppAllocations.load();
    const std::size_t lua0 = f.env.AllocationCount();
    for (auto _ : state) {
        MeasuredLuaLoop(chunk);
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
void Raw_FieldReadWrite(benchmark::State& s) {
    RunLua(s, "local n = ... local c = rawField for i = 1, n do c.value = c.value + 1 end");
}
void Bridge_FieldReadWrite(benchmark::State& s) {
    RunLua(s, "local n = ... local c = counter for i = 1, n do c.value = c.value + 1 end");
}
void Declared_FieldReadWrite(benchmark::State& s) {
    RunLua(s, "local n = ... local c = counter for i = 1, n do c.declared = c.declared + 1 end");
}
void Raw_ObjectReturn(benchmark::State& s) {
    RunLua(s, "local n = ... local make = RawMakeThing for i = 1, n do local t = make() end");
}
void RawCache_ObjectReturn(benchmark::State& s) {
    RunLua(s, "local n = ... local make = RawMakeThingCached for i = 1, n do local t = make() end");
}
void Bridge_ObjectReturn(benchmark::State& s) {
    RunLua(s, "local n = ... local make = Bench.MakeThing for i = 1, n do local t = make() end");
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
        {"Raw_FieldReadWrite", &Raw_FieldReadWrite},
        {"Bridge_FieldReadWrite", &Bridge_FieldReadWrite},
        {"Declared_FieldReadWrite", &Declared_FieldReadWrite},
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

// Prints each benchmark as usual, then the ratio bridge / raw of every pair with the goal beside it.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // With --benchmark_repetitions the fastest repetition counts: the least disturbed by the machine.
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                const double ns = r.GetAdjustedRealTime() / kOps;
                auto [it, fresh] = _ns.emplace(r.benchmark_name(), ns);
                if (!fresh && ns < it->second) {
                    it->second = ns;
                }
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const std::pair<const char*, const char*> goals[] = {
            {"FreeFunction", "1.10"}, {"MemberCall", "1.20"}, {"FieldReadWrite", "1.50"},
            {"ObjectReturn", "1.20"}, {"ValueReturn", "-"},   {"CallFromCpp", "1.05"},
        };
        std::printf("\n%-16s %10s %10s %8s %6s\n", "operation", "raw ns/op", "bridge ns", "ratio", "goal");
        for (const auto& [name, goal] : goals) {
            auto raw = _ns.find(std::string("Raw_") + name);
            auto bridge = _ns.find(std::string("Bridge_") + name);
            if (raw != _ns.end() && bridge != _ns.end()) {
                std::printf("%-16s %10.2f %10.2f %8.3f %6s\n", name, raw->second, bridge->second,
                            bridge->second / raw->second, goal);
            }
        }
        // A member declared with the type registry (read and written through its value form) against the raw
        // field.
        auto rawField = _ns.find("Raw_FieldReadWrite");
        auto declared = _ns.find("Declared_FieldReadWrite");
        if (rawField != _ns.end() && declared != _ns.end()) {
            std::printf("%-16s %10.2f %10.2f %8.3f %6s  (a member declared with the type registry)\n",
                        "FieldReadWrite", rawField->second, declared->second,
                        declared->second / rawField->second, "-");
        }
        // Returning a new object against a raw binding that keeps the same one-userdata-per-object table:
        // the part of the cost that is the bridge's own.
        auto cached = _ns.find("RawCache_ObjectReturn");
        auto bridge = _ns.find("Bridge_ObjectReturn");
        if (cached != _ns.end() && bridge != _ns.end()) {
            std::printf("%-16s %10.2f %10.2f %8.3f %6s  (raw with the same weak-valued identity table)\n",
                        "ObjectReturn", cached->second, bridge->second, bridge->second / cached->second, "-");
        }
    }

private:
    std::map<std::string, double> _ns;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    F();  // the fixture is built before any measurement
    RegisterAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
